#pragma once
#include "debug/ScopeTimeAxis.h"

#include <QObject>
#include <QPoint>
#include <optional>

class ScopeView;
class QCPItemStraightLine;
class QCPItemText;

namespace qh {

class CursorReadout;

// The scope's measuring lines: the tracker follows the mouse (and the arrow keys while
// the chart has the focus) and shows the sample and the shown channels' values beside
// it; the markers A and B are set by a click or the keys A and B, and moved the same way.
// All three stand at sample numbers, so they move with the record as the chart scrolls.
//
// Keys on the chart: Left/Right one sample (with Shift ten), Home/End the ends of the
// view, A and B set a marker at the tracker, Delete takes both markers away.
class ScopeCursors : public QObject {
    Q_OBJECT
public:
    explicit ScopeCursors(ScopeView* scope);
    ~ScopeCursors() override;

    std::optional<double> Tracker() const { return tracker; }
    std::optional<double> MarkerA() const { return markerA; }
    std::optional<double> MarkerB() const { return markerB; }
    void SetTracker(std::optional<double> sample);
    void SetMarkerA(std::optional<double> sample);
    void SetMarkerB(std::optional<double> sample);
    void ClearMarkers();

    ScopeTimeAxis& TimeAxis() { return timeAxis; }
    const ScopeTimeAxis& TimeAxis() const { return timeAxis; }
    // The X axis, the tracker and the markers in seconds (true) or sample numbers.
    void SetSeconds(bool on, double intervalMs);
    // "123" or "123 (1,250 s)" in seconds.
    QString SampleText(double sample) const;

    // A channel's value at a sample; none where it has no point.
    std::optional<double> ValueAt(int channel, double sample) const;
    // The first sample number of the record (0 for an empty one).
    double FirstSample() const;

signals:
    void Changed(); // the tracker or a marker moved

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void Clicked(QPoint pos);
    std::optional<double> SampleAt(QPoint pos) const;
    void Place();

    ScopeView* scope;
    ScopeTimeAxis timeAxis;
    std::optional<double> tracker, markerA, markerB;
    QCPItemStraightLine* trackerLine = nullptr;
    QCPItemStraightLine* markerLines[2] = {};
    QCPItemText* markerLabels[2] = {};
    CursorReadout* readout = nullptr;
    QPoint pressedAt;
    bool pressed = false;
    bool ignoreRelease = false;
    // The markers before the last click: a double click (full screen) sets none.
    std::optional<double> beforeClick[2];
};

} // namespace qh
