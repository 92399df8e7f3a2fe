/*
 * Picks the stretch of samples to evaluate and computes the figures of one column. Describe takes
 * the sum and extremes in one pass and the squared deviations in a second, then calls Quantile
 * with rising q. Those calls share the partly ordered vector and settledFrom, so their order
 * matters.
 */
#include "debug/ChannelStatistics.h"

namespace qh {

SampleSpan StatisticsSpan(AxisRange visible, std::optional<double> a, std::optional<double> b) {
    if (a && b) return {std::min(*a, *b), std::max(*a, *b), true};
    // Rounds inwards: 2.3 to 7.8 gives 3 to 7, while 2.3 to 2.8 gives 3 to 2, which is empty. A
    // single marker is ignored.
    return {std::ceil(visible.lower), std::floor(visible.upper), false};
}

namespace {

// The quantile q of values[begin, end), which hold ranks begin.. of the sorted column:
// nth_element places each rank needed, so three quartiles cost a few partial partitions.
double Quantile(std::vector<float>& v, double q, size_t& settledFrom) {
    const size_t n = v.size();
    // For 1, 2, 3, 4 and q 0.25 the position is 0.75: rank 0 plus 0.75 of the step to rank 1, so
    // 1.75.
    const double position = q * double(n - 1);
    const auto low = size_t(std::floor(position));
    auto from = v.begin() + std::ptrdiff_t(settledFrom);
    std::nth_element(from, v.begin() + std::ptrdiff_t(low), v.end());
    const double lowValue = v[low];
    settledFrom = low;
    const double fraction = position - double(low);
    if (fraction == 0 || low + 1 >= n) return lowValue;
    // Nothing behind low is smaller than it now, so the least of the rest is the next rank.
    const double highValue = *std::min_element(v.begin() + std::ptrdiff_t(low + 1), v.end());
    return lowValue + (highValue - lowValue) * fraction;
}

} // namespace

ColumnDescription Describe(std::vector<float>& values) {
    ColumnDescription d;
    d.count = qint64(values.size());
    // Also keeps n - 1 in Quantile from wrapping at zero.
    if (values.empty()) return d;
    double sum = 0;
    float lo = values.front(), hi = values.front();
    for (const float v : values) {
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    d.mean = sum / double(values.size());
    d.minimum = lo;
    d.maximum = hi;
    if (values.size() > 1) {
        double squares = 0;
        for (const float v : values)
            squares += (v - d.mean) * (v - d.mean);
        d.deviation = std::sqrt(squares / double(values.size() - 1));
    }
    size_t settled = 0;
    d.lowerQuartile = Quantile(values, 0.25, settled);
    d.median = Quantile(values, 0.5, settled);
    d.upperQuartile = Quantile(values, 0.75, settled);
    return d;
}

} // namespace qh
