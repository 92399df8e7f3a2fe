/*
 * Keeps the recording's state as plain numbers and tells the caller what to show through the
 * returned axis ranges and scroll bar states. Pause, Stop and Loaded leave flags behind that
 * decide what the next Start clears or requests. In between, Add widens the channel extents, Step
 * advances the counter, and RightAxis turns the extents into a range.
 */
#include "debug/ScopeRecording.h"

#include <algorithm>

namespace qh {

ScopeRecording::Started ScopeRecording::Start() {
    Started s;
    if (!storeActiveSeries) {
        storeActiveSeries = true;
        s.requestLabels = true;
    }
    if (clearOnStart) {
        s.clear = true;
        sampleCounter = 1;
        extents.fill(ValueExtent{});
        automaticRightAxis = true;
    }
    // With 200 points, a counter of 501 shows 301 to 501, and a fresh start shows 1 to 200.
    s.visible = points < sampleCounter ? AxisRange{double(sampleCounter - points), double(sampleCounter)}
                                       : AxisRange{1, double(points)};
    recording = true;
    s.scrollBar = {false, sampleCounter + 1, sampleCounter + 1};
    return s;
}

ScrollBarState ScopeRecording::Pause() {
    recording = false;
    clearOnStart = false;
    return {true, sampleCounter + 1, sampleCounter + 1};
}

ScrollBarState ScopeRecording::Stop() {
    recording = false;
    clearOnStart = true;
    return {true, sampleCounter, sampleCounter};
}

// With 200 points and 1 to 200 visible, reaching 201 changes nothing, since sample 200 still fits.
// Reaching 202 gives 1 to 201, and from then on the range moves by one per step.
std::optional<AxisRange> ScopeRecording::Step(AxisRange visible) {
    ++sampleCounter;
    if (sampleCounter <= visible.upper) return std::nullopt;
    const double upper = sampleCounter - 1;
    double lower = visible.lower;
    if (points < upper || lower >= upper) lower = upper - points;
    if (lower == visible.lower && upper == visible.upper) return std::nullopt;
    return AxisRange{lower, upper};
}

// The |= does not short-circuit, so every channel's extent is updated even after one has grown.
bool ScopeRecording::Add(const Values& values) {
    bool grew = false;
    for (size_t c = 0; c < values.size(); ++c)
        grew |= extents[c].Add(values[c]);
    return grew;
}

// The right edge stays where it is if the points fit: 50 points with an upper end of 500 give 450
// to 500, while 1000 points give 1 to 1000.
std::optional<AxisRange> ScopeRecording::SetPoints(int count, AxisRange visible) {
    points = std::clamp(count, MinPoints, MaxPoints);
    if (recording) return std::nullopt;
    if (points > visible.upper) return AxisRange{1, double(points)};
    return AxisRange{visible.upper - points, visible.upper};
}

AxisRange ScopeRecording::Unzoomed() {
    automaticRightAxis = true;
    const double upper = std::max(double(points), double(sampleCounter - 1));
    return {std::max(1.0, upper - points), upper};
}

ScrollBarState ScopeRecording::Loaded(int lines, int records, const Extents& found) {
    // Has to come before the assignments below: it ends recording and makes the next Start clear
    // the file's data.
    Stop();
    storeActiveSeries = false; // the mask of a file is not the user's
    extents = found;
    sampleCounter = records + 1;
    automaticRightAxis = true;
    return {true, lines - 1, 1};
}

std::optional<AxisRange> ScopeRecording::RightAxis(uint32_t activeMask) const {
    ValueExtent all;
    for (int c = 0; c < ChannelCount; ++c) {
        const ValueExtent& e = extents[size_t(c)];
        if (!e.any || !((activeMask >> c) & 1u)) continue;
        all.Add(e.low);
        all.Add(e.high);
    }
    if (!all.any) return std::nullopt;
    double low = all.low, high = all.high;
    // A flat signal has no height to scale: a constant 5 is shown from 4 to 6 before padding.
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    // The padding is a share of the finished axis, not of the values: 0 to 98 gets 98 * 0.01 /
    // 0.98 = 1 on each side, an axis of length 100.
    const double pad = (high - low) * AxisEdgeShare / (1 - 2 * AxisEdgeShare);
    return AxisRange{low - pad, high + pad};
}

} // namespace qh
