#pragma once
#include "debug/ScopeRecording.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace qh {

// What the scope's statistics table shows for one channel over a stretch of samples.
struct ChannelSummary {
    qint64 count = 0;
    double minimum = std::numeric_limits<double>::quiet_NaN();
    double maximum = std::numeric_limits<double>::quiet_NaN();
    double mean = std::numeric_limits<double>::quiet_NaN();
    double deviation = std::numeric_limits<double>::quiet_NaN(); // divisor n - 1, as describe()
    double minimumAt = 0, maximumAt = 0;                         // sample numbers (the first of equals)
};

// The sample numbers the statistics and the range export take: the markers' stretch when
// both are set, else the whole samples in view.
struct SampleSpan {
    double from = 0, to = -1; // inclusive; empty when to < from
    bool betweenMarkers = false;
    bool Empty() const { return to < from; }
    bool operator==(const SampleSpan&) const = default;
};
SampleSpan StatisticsSpan(AxisRange visible, std::optional<double> a, std::optional<double> b);

// The samples of one series (members key and value, sorted by key) with from <= key <= to.
template <class Sample>
std::span<const Sample> SamplesWithin(std::span<const Sample> samples, SampleSpan span) {
    if (span.Empty()) return {};
    const auto lo = std::partition_point(samples.begin(), samples.end(),
                                         [&](const Sample& s) { return s.key < span.from; });
    const auto hi =
        std::partition_point(lo, samples.end(), [&](const Sample& s) { return s.key <= span.to; });
    return samples.subspan(size_t(lo - samples.begin()), size_t(hi - lo));
}

template <class Sample> ChannelSummary Summarise(std::span<const Sample> samples) {
    ChannelSummary s;
    double sum = 0;
    for (const Sample& p : samples) {
        const double v = p.value;
        if (std::isnan(v)) continue;
        if (s.count == 0 || v < s.minimum) {
            s.minimum = v;
            s.minimumAt = p.key;
        }
        if (s.count == 0 || v > s.maximum) {
            s.maximum = v;
            s.maximumAt = p.key;
        }
        sum += v;
        ++s.count;
    }
    if (s.count == 0) return s;
    s.mean = sum / double(s.count);
    // Two passes: the squares of the deviations, not of the values, keep the digits.
    if (s.count > 1) {
        double squares = 0;
        for (const Sample& p : samples)
            if (!std::isnan(double(p.value))) squares += (p.value - s.mean) * (p.value - s.mean);
        s.deviation = std::sqrt(squares / double(s.count - 1));
    }
    return s;
}

// The figures of describe() for one column: count, mean, std (n - 1), min, the quartiles
// (linear between the closest ranks) and max.
struct ColumnDescription {
    qint64 count = 0;
    double mean = std::numeric_limits<double>::quiet_NaN();
    double deviation = std::numeric_limits<double>::quiet_NaN();
    double minimum = std::numeric_limits<double>::quiet_NaN();
    double lowerQuartile = std::numeric_limits<double>::quiet_NaN();
    double median = std::numeric_limits<double>::quiet_NaN();
    double upperQuartile = std::numeric_limits<double>::quiet_NaN();
    double maximum = std::numeric_limits<double>::quiet_NaN();
};
// Reorders values.
ColumnDescription Describe(std::vector<float>& values);

} // namespace qh
