#pragma once
#include "debug/ChannelStatistics.h"

#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class ScopeView;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace qh {

class ScopeCursors;

// A line of text that changes often: a new text repaints the line alone. A label would
// ask for a new layout each time, and in a tab page that repaints the whole tab widget.
class TextLine : public QWidget {
    Q_OBJECT
public:
    explicit TextLine(QWidget* parent);
    QString Text() const { return text; }
    void SetText(const QString& t);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text;
};

// The scope's measurements: the markers' differences, the statistics of what is in view
// (or between A and B) per shown channel, and the ways out: the table as text, the chart
// as a picture, the samples in view as CSV. It follows the chart at most a few times a
// second and only while it is shown.
class ScopeStatisticsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int UpdateMs = 250;

    ScopeStatisticsPanel(ScopeView* scope, ScopeCursors* cursors, QWidget* parent);

    // The samples the table covers and the range export writes.
    SampleSpan Span() const;
    // The table as tab-separated lines, header first (what "Kopieren" puts on the clipboard).
    QString TableText() const;
    void CopyTable() const;
    void ExportSpanCsv();
    void SavePicture();
    // The X axis' interval in ms, asked when seconds are switched on or the table is filled.
    std::function<double()> intervalMs;
    // Fills the table now (the timer does it on its own).
    void Refresh();

private:
    void Schedule();
    void SecondsToggled(bool on);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    ScopeView* scope;
    ScopeCursors* cursors;
    TextLine* spanLabel = nullptr;
    TextLine* markerLabel = nullptr;
    QTableWidget* table = nullptr;
    QCheckBox* secondsBox = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* pictureButton = nullptr;
    QPushButton* exportButton = nullptr;
    QSpinBox* pictureWidth = nullptr;
    QSpinBox* pictureHeight = nullptr;
    QTimer* timer = nullptr;
    bool stale = true;
    std::array<int, 11> widest{}; // the longest text of each column the columns were fitted to
};

} // namespace qh
