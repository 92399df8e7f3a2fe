#pragma once
#include <QSharedPointer>
#include <QString>
#include <functional>

class QCustomPlot;
class QCPAxisTicker;

namespace qh {

// The chart's bottom axis in seconds: sample x lies at (x - first sample) * interval.
// The ticks stay at fixed samples, so a scrolled chart shows them where a redraw would.
class ScopeTimeAxis {
public:
    // firstSample: the record's first sample number (it moves with a new record or a load).
    ScopeTimeAxis(QCustomPlot* chart, std::function<double()> firstSample);
    void SetSeconds(bool on, double intervalMs);
    bool Seconds() const { return seconds; }
    double IntervalMs() const { return intervalMs; }
    double SecondsAt(double sample) const;
    double FirstSample() const { return firstSample(); }
    // "1,250 s" in the user's format.
    static QString SecondsText(double seconds);

private:
    QCustomPlot* chart;
    std::function<double()> firstSample;
    QSharedPointer<QCPAxisTicker> sampleTicker, secondsTicker;
    bool seconds = false;
    double intervalMs = 100;
};

} // namespace qh
