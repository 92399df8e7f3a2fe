#pragma once
#include "debug/ChannelModel.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qh {

// A stretch of one of the chart's axes: sample numbers on the bottom axis, values on the right.
struct AxisRange {
    double lower = 0, upper = 0;
    bool operator==(const AxisRange&) const = default;
};

// The scroll bar under the chart: off while recording, through the record once stopped.
struct ScrollBarState {
    bool enabled = false;
    int maximum = 1;
    int position = 1;
};

// The lowest and highest value one channel has shown.
struct ValueExtent {
    double low = 0, high = 0;
    bool any = false;
    // True when the extent grew.
    bool Add(double v) {
        if (!any) {
            low = high = v;
            any = true;
            return true;
        }
        if (v < low) {
            low = v;
            return true;
        }
        if (v > high) {
            high = v;
            return true;
        }
        return false;
    }
};

// The scope's recording, without the chart: the sample counter, whether it records, how
// many samples the bottom axis shows, and the extent of every channel for the automatic
// right axis. Each step says what it changes, so that the chart redraws only that.
class ScopeRecording {
public:
    static constexpr int ChannelCount = channels::AnalogCount;
    static constexpr int MinPoints = 10, MaxPoints = 1000, DefaultPoints = 200;
    // The automatic right axis keeps the values between 1 % and 99 % of the height.
    static constexpr double AxisEdgeShare = 0.01;
    using Values = std::array<int16_t, ChannelCount>;
    using Extents = std::array<ValueExtent, ChannelCount>;

    int SampleCounter() const { return sampleCounter; } // the X of the next sample
    bool Recording() const { return recording; }
    int Points() const { return points; }
    // The active series are the user's (and are stored) until a file is loaded.
    bool StoreActiveSeries() const { return storeActiveSeries; }
    // START after a stop starts over; after a pause it goes on.
    bool ClearsOnStart() const { return clearOnStart; }
    // Off after a rectangle zoom; on again by un-zoom, START or a load.
    bool AutomaticRightAxis() const { return automaticRightAxis; }
    void SetAutomaticRightAxis(bool on) { automaticRightAxis = on; }
    const Extents& ChannelExtents() const { return extents; }

    struct Started {
        bool clear = false;         // the series start empty
        bool requestLabels = false; // a file was shown: the board's titles are fetched again
        AxisRange visible;
        ScrollBarState scrollBar;
    };
    // START while stopped or paused. After a stop the record starts over; after a pause it goes on.
    Started Start();
    ScrollBarState Pause();
    ScrollBarState Stop();
    // A data frame while recording moves the counter on; the bottom axis follows when the
    // new sample would leave it. No value: the axis stays.
    std::optional<AxisRange> Step(AxisRange visible);
    // The current sample's values; true when a channel's extent grew.
    bool Add(const Values& values);
    // The X-axis field; the visible range to show, none while recording (the next step places it).
    std::optional<AxisRange> SetPoints(int count, AxisRange visible);
    // Un-zoom: the latest samples, the automatic right axis.
    AxisRange Unzoomed();
    // A file's records replace the recording.
    ScrollBarState Loaded(int lines, int records, const Extents& found); // lines: the file's, header included
    // The automatic right axis over the channels in activeMask; none when none has a value.
    std::optional<AxisRange> RightAxis(uint32_t activeMask) const;

private:
    int sampleCounter = 1;
    bool recording = false;
    bool clearOnStart = true;
    bool storeActiveSeries = true;
    bool automaticRightAxis = true;
    int points = DefaultPoints;
    Extents extents{};
};

} // namespace qh
