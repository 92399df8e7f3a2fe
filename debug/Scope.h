#pragma once
#include <QChar>
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QCustomPlot;
class QCPGraph;
class QScrollBar;
class QPushButton;
class QWidget;
class QListWidget;

// The debug window's scope: the chart Chart1 with its 32 line series (one per
// analog channel), the scroll bar ChartScrollBar1, the full-screen button
// BFullScreen, the chart list box ChartListBox1, the recording state machine and
// the CSV export and load. The window places ChartArea() and ListBox() and binds
// its START/STOPP buttons and the X-Achse field to the handlers below.
class TScope : public QObject {
    Q_OBJECT
public:
    static constexpr int AnalogCount = 32;

    explicit TScope(QWidget* owner);
    ~TScope() override;

    QWidget* ChartArea() const { return chartArea; } // Chart1 with ChartScrollBar1 at its bottom
    QWidget* ListBox() const;                        // ChartListBox1, for the "Scope" page
    QCustomPlot* Chart1 = nullptr;
    QScrollBar* ChartScrollBar1 = nullptr;
    QPushButton* BFullScreen = nullptr;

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
    void Replot();                  // queued: at most one redraw per pass of the event loop
    bool InLegend(int c) const;
    int PointCount(int c) const;
    QCPGraph* Series(int c) const;

    // Recording
    int SampleCounter = 1;
    bool Recording = false;
    bool ClearOnStart = true;
    bool StoreActiveSeries = true;
    int Points = 200; // SEAnzahlPunkte
    void BStartClick();
    void BStopClick();
    void ScopeStep();
    void SEAnzahlPunkteChange(int points);
    // Appends one point per channel at X = SampleCounter (ReceiveDebugData).
    void AppendSample(const std::array<int16_t, AnalogCount>& values);
    QString StartCaption() const { return startCaption; } // "START" or "PAUSE"

    // Files
    void BExportCSVClick();
    void BLoadCSVClick();
    QChar DecimalSeparator; // the user's; tests set their own

    // Chart interaction
    void Chart1DblClick();
    void BFullScreenClick();
    void Chart1MouseMove(QPoint pos);
    void ChartListBox1KeyDown(int key);
    void ChartListBox1OtherItemsChange();
    void ChartListBox1Exit();
    void SavePicture(); // context menu "Save picture..."
    bool FullChart() const { return fullChart; }
    bool RightAxisAutomatic = true; // off after a rectangle zoom, on again by un-zoom, START or a load

    // The window's hooks
    std::function<void()> onTitlesChanged;         // RefreshNameLabels
    std::function<void()> onRequestLabels;         // LabelRequestIndex := 0, LabelRequestPending := true
    std::function<void(const QString&)> onCaption; // the window caption ("X:.. Y:..")
    std::function<void(const QString&)> onStartCaption;
    std::function<void(bool fullChart)> onFullScreen; // hide / show the window's bottom panel

private:
    friend class ScopeChart;
    void SetStartCaption(const QString& caption);
    void SetScrollBar(bool enabled, int maximum, int position);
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

    struct Extent {
        double low = 0, high = 0;
        bool any = false;
        void Add(double v) {
            if (!any) {
                low = high = v;
                any = true;
            } else if (v < low) {
                low = v;
            } else if (v > high) {
                high = v;
            }
        }
    };

    QWidget* chartArea = nullptr;
    QListWidget* listBox = nullptr;
    bool built = false;
    QString startCaption = QStringLiteral("START");
    std::array<bool, AnalogCount> legendFlags{};
    std::array<Extent, AnalogCount> extents{};
    bool fullChart = false;
    bool hasLastMouse = false;
    QPoint lastMouse;
    bool fillingListBox = false;
    bool settingScrollBar = false;
};
