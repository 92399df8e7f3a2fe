#pragma once
#include "debug/ScopeRecording.h"
#include "link/Protocol.h"

#include <QChar>
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QCustomPlot;
class QCPGraph;
class QScrollBar;
class QPushButton;
class QWidget;
class QListWidget;
namespace qh {
class ScopeCursors;
}

// The debug window's scope: the chart with its 32 line series (one per
// analog channel), the scroll bar scrollBar, the full-screen button
// fullScreenButton, the chart's list box and the CSV export and load, drawing the
// recording state that ScopeRecording keeps. The window places ChartArea() and
// ListBox() and binds its START/STOPP buttons and the X-Achse field to the handlers below.
class ScopeView : public QObject {
    Q_OBJECT
public:
    static constexpr int AnalogCount = qh::proto::ChannelCount;

    explicit ScopeView(QWidget* owner);
    ~ScopeView() override;

    QWidget* ChartArea() const { return chartArea; } // chart with scrollBar at its bottom
    QWidget* ChartWidget() const;                    // the chart alone
    QWidget* ListBox() const;                        // the chart's list box, for the "Scope" page
    QCustomPlot* chart = nullptr;
    QScrollBar* scrollBar = nullptr;
    QPushButton* fullScreenButton = nullptr;

    // Series (built once, at the window's first paint)
    void BuildSeries(uint32_t activeMask);
    bool SeriesBuilt() const { return built; }
    int SeriesCount() const;
    QString Title(int c) const;
    void SetTitle(int c, const QString& title);
    bool Active(int c) const;
    void SetActive(int c, bool on);
    uint32_t ActiveMask() const;
    QColor SeriesColour(int c) const;
    void ApplyColourReplacements(); // 0x800000 becomes 0x0080FF, series 15 0xC08080
    void ReattachListBox();         // the list box shows the current titles and states
    void Replot();                  // at most one redraw per pass of the event loop
    bool InLegend(int c) const;
    int PointCount(int c) const;
    QCPGraph* Series(int c) const;

    // recording
    const qh::ScopeRecording& Record() const { return record; }
    int SampleCounter() const { return record.SampleCounter(); }
    bool Recording() const { return record.Recording(); }
    void StartRecording();
    void StopRecording();
    void ScopeStep();
    void SetPointCount(int points);
    // Appends one point per channel at X = sampleCounter (ReceiveDebugData).
    void AppendSample(const qh::ScopeRecording::Values& values);
    QString StartCaption() const { return startCaption; } // "START" or "PAUSE"

    // Files
    void ExportCsv();
    void LoadCsv();
    QChar decimalSeparator; // the user's; tests set their own

    // Chart interaction
    void ChartDoubleClicked();
    void LeaveFullScreen();
    void ChartMouseMoved(QPoint pos);
    void ListKeyPressed(int key);
    void ListItemsChanged();
    void ListLeft();
    void SavePicture(); // "Bild speichern...": PNG, SVG or PDF at pictureSize
    QSize pictureSize;  // empty: the chart's size on screen
    qh::ScopeCursors* Cursors() const { return cursors; }
    bool FullChart() const { return fullChart; }
    void SetAutomaticRightAxis(bool on) { record.SetAutomaticRightAxis(on); }

    // The window's hooks
    std::function<void()> onTitlesChanged;         // RefreshNameLabels
    std::function<void()> onRequestLabels;         // labelRequestIndex := 0, labelRequestPending := true
    std::function<void(const QString&)> onCaption; // the window caption ("X:.. Y:..")
    std::function<void(const QString&)> onStartCaption;
    std::function<void(bool fullChart)> onFullScreen; // hide / show the window's bottom panel

private:
    friend class ScopeChart;
    void SetStartCaption(const QString& caption);
    void SetScrollBar(const qh::ScrollBarState& state);
    void FollowScrollBar(int newest);
    std::optional<qint64> followedAtMs; // when FollowScrollBar last set the bar
    void ReplotSample(double x, bool extentGrew);
    void ShowSamples(const qh::AxisRange& range);
    qh::AxisRange VisibleSamples() const;
    void FollowSamples(const qh::AxisRange& range);
    bool ScrollPlot(int pixels);
    void ChartPainted(bool whole);
    void ScrollBarMoved(int value);
    void SyncScrollBar();
    void ClearSeries();
    void RebuildLegend();
    void UpdateRightAxis();
    void ZoomRect(QPoint from, QPoint to);
    void Pan(int dxPixels);
    void PlaceFullScreenButton();
    void ListItemChanged(int row);
    bool eventFilter(QObject* watched, QEvent* event) override;

    qh::ScopeRecording record;
    QWidget* chartArea = nullptr;
    QListWidget* listBox = nullptr;
    qh::ScopeCursors* cursors = nullptr;
    bool built = false;
    QString startCaption = QStringLiteral("START");
    std::array<bool, AnalogCount> legendFlags{};
    bool fullChart = false;
    bool hasLastMouse = false;
    QPoint lastMouse;
    bool fillingListBox = false;
    bool settingScrollBar = false;
    bool axisMoved = false; // the last step moved the bottom axis: the next sample scrolls or redraws all

    // While the bottom axis follows the recording, it is placed on a grid of whole pixels:
    // consecutive ranges differ by a whole number of the grid's dot pattern, so the plot
    // moves by scrolling what it shows and draws only the newest strip afresh.
    struct Following {
        qh::AxisRange samples; // the range the recording asked for
        qh::AxisRange shown;   // what the axis shows: at most one pattern to the right of it
        int width = 0;         // plot width the grid was made for
        qint64 step = 0;       // position on the grid, in pattern lengths
    };
    std::optional<Following> following;
    int pendingScroll = 0; // pixels the plot has moved since it was last scrolled
};
