#include "debug/ScopeView.h"

#include "base/Dialogs.h"
#include "base/Wait.h"
#include "debug/ScopeChart.h"
#include "debug/ScopeCsv.h"
#include "debug/ScopeCursors.h"
#include "debug/ScopePicture.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <qcustomplot.h>

namespace {

using qh::MsgIcon;
using qh::Reply;
using qh::TheDialogs;

// Colours are given as the board tools write them: 0x00BBGGRR.
QColor FromBgr(uint32_t bgr) {
    return QColor::fromRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
constexpr uint32_t NavyBgr = 0x800000;
constexpr uint32_t NavyReplacementBgr = 0x0080FF;
constexpr uint32_t Series15Bgr = 0xC08080;
constexpr int Series15 = 15;

const QColor Silver = FromBgr(0xC0C0C0);
const QColor Grey = FromBgr(0x808080);
const QColor GridColour(60, 60, 60);

// Sixteen colours that stay apart on black; channel c >= 16 repeats c - 16.
const std::array<QColor, 16> Palette = {
    QColor(255, 64, 64),   QColor(64, 220, 64),   QColor(255, 255, 64),  QColor(64, 140, 255),
    QColor(255, 255, 255), QColor(160, 160, 160), QColor(255, 64, 255),  QColor(0, 200, 200),
    QColor(255, 150, 40),  QColor(170, 110, 60),  QColor(150, 255, 40),  QColor(190, 190, 0),
    QColor(170, 90, 255),  QColor(255, 150, 190), QColor(100, 255, 255), FromBgr(Series15Bgr),
};

const QString CsvFilter = QStringLiteral("*.csv|*.csv|*.*|*.*");
// While following, the scroll bar is this far behind the record at most.
constexpr qint64 ScrollBarRefreshMs = 5000;
// Beyond a sample's strip: the pen's width and the rounding of both ends.
constexpr int StripMarginPixels = 2;

qint64 TruncToward0(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<qint64>(std::clamp(std::trunc(v), -9.0e18, 9.0e18));
}

QString CannotCreate(const QString& path, const QString& why) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

QWidget* ScopeView::ChartWidget() const {
    return chart;
}

ScopeView::ScopeView(QWidget* owner) : QObject(owner), decimalSeparator(qh::SystemDecimalSeparator()) {
    chartArea = new QWidget(owner);
    auto* layout = new QVBoxLayout(chartArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* plot = new ScopeChart(this, chartArea);
    chart = plot;
    chart->setObjectName(QStringLiteral("chart"));
    scrollBar = new QScrollBar(Qt::Horizontal, chartArea);
    scrollBar->setObjectName(QStringLiteral("scrollBar"));
    scrollBar->setAccessibleName(tr("Aufzeichnung durchblättern"));
    scrollBar->setSingleStep(1);
    scrollBar->setPageStep(20);
    scrollBar->setRange(1, 1);
    layout->addWidget(chart, 1);
    layout->addWidget(scrollBar);
    fullScreenButton = new QPushButton(QStringLiteral("BACK"), chart);
    fullScreenButton->setObjectName(QStringLiteral("fullScreenButton"));
    fullScreenButton->hide();

    // Look: black, no title, silver labels, grey right axis, left axis hidden.
    chart->setBackground(Qt::black);
    chart->setCursor(Qt::CrossCursor);
    // The paint event fills the whole chart first; opaque, the plot can be scrolled in place.
    chart->setAttribute(Qt::WA_OpaquePaintEvent);
    chart->setMouseTracking(true);
    chart->setContextMenuPolicy(Qt::PreventContextMenu);
    chart->setAutoAddPlottableToLegend(false);
    chart->setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
    // One paint buffer for everything: a second one (the overlay) costs a full-size blend per redraw.
    chart->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    chart->setNotAntialiasedElements(QCP::aePlottables);
    chart->setInteractions(QCP::Interactions());
    // The plot area and the legend stay unfilled: the chart's black shows through them
    // (on screen and in saved pictures), and each fill would be another pass per redraw.
    auto styleAxis = [](QCPAxis* a, const QColor& line) {
        a->setBasePen(QPen(line));
        a->setTickPen(QPen(line));
        a->setSubTickPen(QPen(line));
        a->setTickLabelColor(Silver);
        a->setLabelColor(Silver);
        a->grid()->setPen(QPen(GridColour, 0, Qt::DotLine));
        a->grid()->setZeroLinePen(QPen(GridColour, 0, Qt::DotLine));
        a->grid()->setSubGridVisible(false);
    };
    styleAxis(chart->xAxis, Grey);
    styleAxis(chart->yAxis2, Grey);
    chart->yAxis->setVisible(false);
    chart->yAxis->grid()->setVisible(false);
    chart->yAxis2->setVisible(true);
    chart->yAxis2->grid()->setVisible(true);
    chart->xAxis->setRange(1, record.Points());
    chart->yAxis2->setRange(-1, 1);

    // Legend outside the plot, right of the right axis, top-aligned.
    QCPLegend* legend = chart->legend;
    legend->setVisible(true);
    legend->setBrush(Qt::NoBrush);
    legend->setBorderPen(Qt::NoPen);
    legend->setTextColor(Silver);
    legend->setIconSize(18, 8);
    legend->setRowSpacing(-2);
    chart->axisRect()->insetLayout()->take(legend);
    auto* side = new QCPLayoutGrid;
    chart->plotLayout()->addElement(0, 1, side);
    side->addElement(0, 0, legend);
    side->addElement(1, 0, new QCPLayoutElement(chart));
    side->setRowStretchFactor(0, 0.001);
    side->setRowStretchFactor(1, 1);
    chart->plotLayout()->setColumnStretchFactor(1, 0.001);

    chart->setSelectionRectMode(QCP::srmCustom);
    chart->selectionRect()->setPen(QPen(Silver, 0, Qt::DashLine));
    chart->selectionRect()->setBrush(QColor(192, 192, 192, 40));
    connect(chart->selectionRect(), &QCPSelectionRect::accepted, this,
            [this, plot](const QRect&, QMouseEvent* e) { ZoomRect(plot->zoomStart, e->pos()); });
    connect(chart, &QCustomPlot::beforeReplot, this, [this] { UpdateRightAxis(); });
    connect(scrollBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (!settingScrollBar) ScrollBarMoved(v);
    });
    connect(fullScreenButton, &QPushButton::clicked, this, [this] { LeaveFullScreen(); });
    chart->installEventFilter(this);

    listBox = new QListWidget(owner);
    listBox->setObjectName(QStringLiteral("listBox"));
    listBox->setAccessibleName(tr("Kanäle der Aufzeichnung"));
    listBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listBox->setEditTriggers(QAbstractItemView::NoEditTriggers); // F2 only, see ListKeyPressed
    QPalette pal = listBox->palette();
    pal.setColor(QPalette::Base, Qt::black);
    // Window stays light: the style draws the tick boxes' frames from it.
    pal.setColor(QPalette::Text, Silver);
    listBox->setPalette(pal);
    connect(listBox, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { ListItemChanged(listBox->row(item)); });
    listBox->installEventFilter(this);
    cursors = new qh::ScopeCursors(this);
}

ScopeView::~ScopeView() {
    delete cursors;
    static_cast<ScopeChart*>(chart)->scope = nullptr;
    chart->removeEventFilter(this);
    listBox->removeEventFilter(this);
    delete listBox;
    delete chartArea;
}

QWidget* ScopeView::ListBox() const {
    return listBox;
}

// ---------------------------------------------------------------- series

void ScopeView::BuildSeries(uint32_t activeMask) {
    if (built) return;
    built = true;
    for (int c = 0; c < AnalogCount; ++c) {
        QCPGraph* g = MakeScopeGraph(chart->xAxis, chart->yAxis2);
        g->setName(QStringLiteral("Analog%1").arg(c));
        g->setPen(QPen(Palette[c % 16], 1));
        g->setAdaptiveSampling(true);
        g->setVisible((activeMask >> c) & 1u);
        legendFlags[size_t(c)] = true;
    }
    ApplyColourReplacements();
    RebuildLegend();
    ReattachListBox();
    Replot();
}

int ScopeView::SeriesCount() const {
    return chart->graphCount();
}
QCPGraph* ScopeView::Series(int c) const {
    return c >= 0 && c < SeriesCount() ? chart->graph(c) : nullptr;
}
QString ScopeView::Title(int c) const {
    return Series(c) ? Series(c)->name() : QString();
}
bool ScopeView::Active(int c) const {
    return Series(c) && Series(c)->visible();
}
bool ScopeView::InLegend(int c) const {
    return Series(c) && legendFlags[size_t(c)] && Active(c);
}
int ScopeView::PointCount(int c) const {
    return Series(c) ? Series(c)->data()->size() : 0;
}

void ScopeView::SetTitle(int c, const QString& title) {
    QCPGraph* g = Series(c);
    if (!g) return;
    g->setName(title);
    if (QListWidgetItem* item = listBox->item(c)) {
        fillingListBox = true;
        item->setText(title);
        fillingListBox = false;
    }
    Replot();
}

void ScopeView::SetActive(int c, bool on) {
    QCPGraph* g = Series(c);
    if (!g || g->visible() == on) return;
    g->setVisible(on);
    if (QListWidgetItem* item = listBox->item(c)) {
        fillingListBox = true;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        fillingListBox = false;
    }
    RebuildLegend();
    Replot();
}

uint32_t ScopeView::ActiveMask() const {
    uint32_t mask = 0;
    for (int c = 0; c < SeriesCount() && c < AnalogCount; ++c)
        if (Active(c)) mask |= 1u << c;
    return mask;
}

QColor ScopeView::SeriesColour(int c) const {
    return Series(c) ? Series(c)->pen().color() : QColor(Qt::white);
}

void ScopeView::ApplyColourReplacements() {
    for (int c = 0; c < SeriesCount(); ++c) {
        QCPGraph* g = chart->graph(c);
        QPen pen = g->pen();
        if (c == Series15)
            pen.setColor(FromBgr(Series15Bgr));
        else if (pen.color() == FromBgr(NavyBgr))
            pen.setColor(FromBgr(NavyReplacementBgr));
        g->setPen(pen);
    }
}

void ScopeView::RebuildLegend() {
    QCPLegend* legend = chart->legend;
    legend->clearItems();
    // Inverted: the last channel on top.
    for (int c = SeriesCount() - 1; c >= 0; --c)
        if (InLegend(c)) legend->addItem(MakeScopeLegendItem(legend, chart->graph(c)));
}

void ScopeView::ReattachListBox() {
    fillingListBox = true;
    listBox->clear();
    for (int c = 0; c < SeriesCount(); ++c) {
        auto* item = new QListWidgetItem(Title(c), listBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsEditable);
        item->setCheckState(Active(c) ? Qt::Checked : Qt::Unchecked);
    }
    fillingListBox = false;
}

void ScopeView::ListItemChanged(int row) {
    if (fillingListBox) return;
    QCPGraph* g = Series(row);
    QListWidgetItem* item = listBox->item(row);
    if (!g || !item) return;
    g->setName(item->text());
    const bool on = item->checkState() == Qt::Checked;
    if (g->visible() != on) {
        g->setVisible(on);
        RebuildLegend();
    }
    Replot();
    ListItemsChanged();
}

void ScopeView::ListKeyPressed(int key) {
    if (key == Qt::Key_F2 && listBox->currentItem()) listBox->editItem(listBox->currentItem());
}
void ScopeView::ListItemsChanged() {
    if (onTitlesChanged) onTitlesChanged();
}
void ScopeView::ListLeft() {
    if (onTitlesChanged) onTitlesChanged();
}

void ScopeView::Replot() {
    chart->update(); // the paint event draws the chart
}

void ScopeView::UpdateRightAxis() {
    if (!record.AutomaticRightAxis()) return;
    if (const auto range = record.RightAxis(ActiveMask()))
        chart->yAxis2->setRange(range->lower, range->upper);
}

void ScopeView::ClearSeries() {
    for (int c = 0; c < SeriesCount(); ++c)
        chart->graph(c)->data()->set(QVector<QCPGraphData>(), true);
}

// ---------------------------------------------------------------- recording

void ScopeView::SetStartCaption(const QString& caption) {
    startCaption = caption;
    if (onStartCaption) onStartCaption(caption);
}

void ScopeView::SetScrollBar(const qh::ScrollBarState& state) {
    settingScrollBar = true;
    scrollBar->setEnabled(state.enabled);
    scrollBar->setRange(1, std::max(1, state.maximum));
    scrollBar->setValue(state.position);
    settingScrollBar = false;
}

// While the view follows the recording the bar stands at the newest end of a record this
// long. It is set every five seconds, not for every sample: each setting costs the
// program about three wakes, and the thumb, pinned to the right end, only shrinks a
// little as the record grows.
void ScopeView::FollowScrollBar(int newest) {
    const qint64 now = qh::TheClock().NowMs();
    if (followedAtMs && !scrollBar->isEnabled() && now - *followedAtMs < ScrollBarRefreshMs) return;
    followedAtMs = now;
    const int end = std::max(1, newest);
    SetScrollBar({false, end, end});
}

void ScopeView::ShowSamples(const qh::AxisRange& range) {
    chart->xAxis->setRange(range.lower, range.upper);
}

// The scroll bar runs through the record: its left end shows the start, its
// right end the newest samples, the visible width stays.
void ScopeView::ScrollBarMoved(int value) {
    const double lo = scrollBar->minimum(), hi = scrollBar->maximum();
    const double width = chart->xAxis->range().size();
    const double travel = std::max(0.0, hi - lo - width);
    const double f = hi > lo ? (value - lo) / (hi - lo) : 0;
    chart->xAxis->setRange(lo + f * travel, lo + f * travel + width);
    Replot();
}

void ScopeView::SyncScrollBar() {
    const double lo = scrollBar->minimum(), hi = scrollBar->maximum();
    const QCPRange r = chart->xAxis->range();
    const double travel = hi - lo - r.size();
    const double f = travel > 0 ? std::clamp((r.lower - lo) / travel, 0.0, 1.0) : 0;
    settingScrollBar = true;
    scrollBar->setValue(int(std::lround(lo + f * (hi - lo))));
    settingScrollBar = false;
}

void ScopeView::StartRecording() {
    if (!record.Recording()) {
        const qh::ScopeRecording::Started started = record.Start();
        if (started.requestLabels && onRequestLabels) onRequestLabels();
        if (started.clear) {
            try {
                legendFlags.fill(true);
                ClearSeries();
                RebuildLegend();
            } catch (const std::exception&) {
                TheDialogs().Message(QStringLiteral("FEHLER1.1"), tr("FEHLER"), MsgIcon::Error);
            }
        }
        try {
            ShowSamples(started.visible);
        } catch (const std::exception&) {
            const bool following = record.Points() < record.SampleCounter();
            TheDialogs().Message(following ? QStringLiteral("FEHLER1") : QStringLiteral("FEHLER2"),
                                 tr("FEHLER"), MsgIcon::Error);
        }
        SetScrollBar(started.scrollBar);
        SetStartCaption(QStringLiteral("PAUSE"));
    } else {
        SetStartCaption(QStringLiteral("START"));
        qh::ProcessMessages();
        SetScrollBar(record.Pause());
    }
    Replot();
}

void ScopeView::StopRecording() {
    SetScrollBar(record.Stop());
    SetStartCaption(QStringLiteral("START"));
}

void ScopeView::ScopeStep() {
    if (!built) return;
    if (const auto range = record.Step(VisibleSamples())) {
        FollowSamples(*range);
        FollowScrollBar(record.SampleCounter());
    }
}

// The range the recording placed, as long as the axis shows it on its pixel grid.
qh::AxisRange ScopeView::VisibleSamples() const {
    const QCPRange r = chart->xAxis->range();
    if (following && r.lower == following->shown.lower && r.upper == following->shown.upper)
        return following->samples;
    return {r.lower, r.upper};
}

namespace {
// The length of a pen's dash pattern in whole pixels (1 for a solid line), 0 when it
// is no whole number.
int PatternPixels(const QPen& pen) {
    if (pen.style() == Qt::SolidLine || pen.style() == Qt::NoPen) return 1;
    double sum = 0;
    for (const qreal dash : pen.dashPattern())
        sum += dash;
    sum *= std::max(1.0, pen.widthF());
    const long whole = std::lround(sum);
    return whole >= 1 && std::abs(sum - double(whole)) < 1e-9 ? int(whole) : 0;
}
} // namespace

// The axis follows the recording on a grid: the plot moves by whole repeats of the
// horizontal grid lines' dot pattern, at most one repeat ahead of the range asked
// for, so that the pixels already shown only move. The grid's offset keeps every
// sample number's position 0.3/span of a pixel beside a rounding boundary, so two
// ranges on the grid round each point alike.
void ScopeView::FollowSamples(const qh::AxisRange& range) {
    const int width = chart->xAxis->axisRect()->rect().width();
    const double span = range.upper - range.lower;
    const int pattern = std::lcm(PatternPixels(chart->yAxis2->grid()->pen()),
                                 PatternPixels(chart->yAxis2->grid()->zeroLinePen()));
    // Beyond two samples per pixel the series are sampled by pixel columns, which a
    // scroll would not carry along.
    const bool gridded =
        pattern > 0 && width > 0 && span > 0 && span == std::round(span) && span + 3 <= 2.0 * width + 2;
    const QCPRange was = chart->xAxis->range();
    if (!gridded) {
        following.reset();
        ShowSamples(range);
        axisMoved = true;
        pendingScroll = -1;
        return;
    }
    const double pixelsPerSample = width / span;
    const double phase = 0.3 / span;
    const auto step = qint64(std::ceil((range.lower * pixelsPerSample - phase) / pattern));
    const double lower = (double(step) * pattern + phase) / pixelsPerSample;
    const bool onGrid = following && following->width == width &&
                        following->samples.upper - following->samples.lower == span &&
                        was.lower == following->shown.lower && was.upper == following->shown.upper;
    const Following now{range, {lower, lower + span}, width, step};
    if (!onGrid)
        pendingScroll = -1;
    else if (pendingScroll >= 0)
        pendingScroll += int(std::min<qint64>(step - following->step, width) * pattern);
    following = now;
    if (was.lower != now.shown.lower || was.upper != now.shown.upper) {
        ShowSamples(now.shown);
        axisMoved = true;
    }
}

// Moves what the plot shows by the pixels the axis moved and marks what a scroll does
// not carry: the uncovered strip with the right axis' ticks beside it, and the bottom
// axis with its labels. False when only a whole redraw shows the new range.
// A drawing of parts of the chart after the axis moved unscrolled leaves the pixels
// of two ranges: only a whole redraw mends that.
void ScopeView::ChartPainted(bool whole) {
    if (whole)
        pendingScroll = 0;
    else if (pendingScroll != 0)
        pendingScroll = -1;
}

bool ScopeView::ScrollPlot(int pixels) {
    const QRect plot = chart->xAxis->axisRect()->rect();
    if (pixels <= 0 || pixels >= plot.width() || !chart->isVisible() || chart->selectionRect()->isActive())
        return false;
    chart->scroll(-pixels, 0, plot);
    const int rightBand = pixels + std::max(chart->yAxis2->tickLengthIn(), chart->yAxis2->subTickLengthIn()) +
                          StripMarginPixels;
    chart->update(QRect(plot.right() - rightBand, plot.top(), rightBand + 1, plot.height()));
    chart->update(QRect(0, plot.bottom() + 1, chart->width(), chart->height() - plot.bottom() - 1));
    return true;
}

void ScopeView::SetPointCount(int count) {
    const auto range = record.SetPoints(count, VisibleSamples());
    if (!range) return;
    ShowSamples(*range);
    SyncScrollBar();
    Replot();
}

void ScopeView::AppendSample(const qh::ScopeRecording::Values& values) {
    if (!built) return;
    const double x = record.SampleCounter();
    for (int c = 0; c < AnalogCount && c < SeriesCount(); ++c) {
        try {
            chart->graph(c)->data()->add(QCPGraphData(x, values[size_t(c)]));
        } catch (const std::exception&) {
            TheDialogs().Message(QStringLiteral("FEHLER1.4"), QString::number(c), MsgIcon::Error);
        }
    }
    ReplotSample(x, record.Add(values));
}

// With both axes as they were, a sample changes only the strip between the previous
// point and its own: the rest of the chart (legend, labels, grid) is not drawn again.
void ScopeView::ReplotSample(double x, bool extentGrew) {
    // Only the extent of a channel shown moves the automatic right axis.
    bool rescaled = false;
    if (extentGrew && record.AutomaticRightAxis()) {
        const QCPRange shown = chart->yAxis2->range();
        const auto range = record.RightAxis(ActiveMask());
        rescaled = range && (range->lower != shown.lower || range->upper != shown.upper);
    }
    // On a fractional scale a strip's edge and a scroll by whole pixels fall between the
    // screen's own pixels: only a whole redraw shows the chart as drawn.
    const double ratio = chart->devicePixelRatioF();
    const bool whole = rescaled || ratio != std::round(ratio) || (axisMoved && !ScrollPlot(pendingScroll));
    axisMoved = false;
    pendingScroll = 0;
    if (whole) {
        Replot();
        return;
    }
    const QCPAxis* axis = chart->xAxis;
    const double from = axis->coordToPixel(x - 1), to = axis->coordToPixel(x);
    const QRect plot = chart->xAxis->axisRect()->rect().adjusted(-1, -1, 1, 1);
    const int left = int(std::floor(std::min(from, to))) - StripMarginPixels;
    const int right = int(std::ceil(std::max(from, to))) + StripMarginPixels;
    const QRect strip = QRect(QPoint(left, plot.top()), QPoint(right, plot.bottom())).intersected(plot);
    if (!strip.isEmpty()) chart->update(strip);
}

// ---------------------------------------------------------------- files

void ScopeView::ExportCsv() {
    if (record.SampleCounter() < 2) {
        TheDialogs().Message(tr("FEHLER / ERROR"), tr("Keine Werte zum Exportieren.\n\nNo data."),
                             MsgIcon::Error);
        return;
    }
    const QString path = TheDialogs().SaveFile(QStringLiteral("Save as..."), CsvFilter, QString(),
                                               QStringLiteral("csv"), true);
    if (path.isEmpty()) return;
    // Yes and No both write the file: only Cancel (Escape, the box closed) writes nothing.
    const Reply reply = TheDialogs().AskYesNoCancel(
        QStringLiteral("Export CSV..."),
        tr("Nur aktive/sichtbare Daten speichern ?  (Save only active/visible data ?) \n\nJA (YES) = nur "
           "sichtbare  (only visible)\nNEIN (NO) = alle Daten (all data)"),
        MsgIcon::Question, Reply::No);
    if (reply == Reply::Cancel) return;
    const bool onlyActive = reply == Reply::Yes;

    std::vector<int> columns;
    QStringList titles;
    for (int c = 0; c < SeriesCount(); ++c) {
        if (onlyActive && !Active(c)) continue;
        columns.push_back(c);
        titles << Title(c);
    }

    std::vector<std::span<const QCPGraphData>> series;
    for (int c = 0; c < SeriesCount(); ++c) {
        const auto& d = chart->graph(c)->data();
        series.push_back(d->isEmpty() ? std::span<const QCPGraphData>()
                                      : std::span<const QCPGraphData>(&*d->constBegin(), size_t(d->size())));
    }
    QByteArray out;
    qh::AppendCsvHeader(out, titles);
    qh::AppendMergedCsvRows(out, series, columns, qh::CsvDecimalByte(decimalSeparator));
    QString error;
    if (!qh::WriteWholeFile(path, out, &error)) TheDialogs().ShowException(CannotCreate(path, error));
}

void ScopeView::LoadCsv() {
    const QString path =
        TheDialogs().OpenFile(QStringLiteral("Load CSV..."), CsvFilter, QString(), QStringLiteral("csv"));
    if (path.isEmpty()) return;
    QByteArray bytes;
    QString error;
    if (!qh::ReadWholeFile(path, qh::MaxCsvFileBytes, bytes, &error)) {
        TheDialogs().ShowException(
            QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), error));
        return;
    }

    std::array<QVector<QCPGraphData>, AnalogCount> data;
    qh::ScopeRecording::Extents found{};
    const qh::CsvLoadInfo info = qh::CsvReader::Parse(
        bytes, qh::CsvDecimalByte(decimalSeparator),
        [&](const qh::CsvLoadInfo& header, int lineHint) {
            for (int c = 0; c < std::min(header.headerFields - 1, int(AnalogCount)); ++c)
                data[size_t(c)].reserve(lineHint);
        },
        [&](int x, const float* values, uint32_t present) {
            while (present) {
                const int c = std::countr_zero(present);
                present &= present - 1;
                data[size_t(c)].append(QCPGraphData(x, values[c]));
                found[size_t(c)].Add(values[c]);
            }
        });
    bytes.clear();

    // A file without data lines changes no series and keeps the record as it is.
    int loaded = 0;
    if (info.lines >= 2) {
        StopRecording();
        const qh::ScrollBarState loadedBar = record.Loaded(info.lines, info.records, found);
        for (int c = 0; c < SeriesCount() && c < AnalogCount; ++c) {
            QCPGraph* g = chart->graph(c);
            const bool inFile = c < info.headerFields - 1;
            legendFlags[size_t(c)] = inFile;
            g->setVisible(inFile);
            if (inFile) g->setName(info.titles.value(c));
            g->data()->set(data[size_t(c)], true);
            data[size_t(c)] = {};
        }
        loaded = info.records;
        RebuildLegend();
        SetScrollBar(loadedBar);
    }
    chart->xAxis->setRange(1, record.Points());
    record.SetAutomaticRightAxis(true);
    scrollBar->setEnabled(true);
    Replot();
    TheDialogs().Message(
        QStringLiteral("Info"),
        QStringLiteral("%1 records loaded.\n%2 values skipped.").arg(loaded).arg(info.skipped),
        MsgIcon::Information);
    ReattachListBox();
    if (onTitlesChanged) onTitlesChanged();
}

// ---------------------------------------------------------------- interaction

void ScopeView::ChartDoubleClicked() {
    fullChart = !fullChart;
    fullScreenButton->setVisible(fullChart);
    PlaceFullScreenButton();
    if (onFullScreen) onFullScreen(fullChart);
}

void ScopeView::LeaveFullScreen() {
    fullChart = false;
    fullScreenButton->hide();
    if (onFullScreen) onFullScreen(false);
}

void ScopeView::PlaceFullScreenButton() {
    fullScreenButton->adjustSize();
    fullScreenButton->move(chart->width() - fullScreenButton->width() - 4,
                           chart->height() - fullScreenButton->height() - 4);
    fullScreenButton->raise();
}

void ScopeView::ChartMouseMoved(QPoint pos) {
    if (SeriesCount() == 0 || (hasLastMouse && pos == lastMouse)) return;
    if (!chart->xAxis->axisRect()->rect().contains(pos)) {
        hasLastMouse = false;
        return;
    }
    hasLastMouse = true;
    lastMouse = pos;
    QCPGraph* g = chart->graph(0);
    const qint64 x = TruncToward0(g->keyAxis()->pixelToCoord(pos.x()));
    const qint64 y = TruncToward0(g->valueAxis()->pixelToCoord(pos.y()));
    if (onCaption) onCaption(QStringLiteral("X:%1  Y:%2").arg(x).arg(y));
}

void ScopeView::ZoomRect(QPoint from, QPoint to) {
    if (std::abs(to.x() - from.x()) < ScopeChart::MinDragPixels &&
        std::abs(to.y() - from.y()) < ScopeChart::MinDragPixels)
        return;
    if (to.x() < from.x() || to.y() < from.y()) {
        // Dragging up or to the left undoes the zoom: the latest window, automatic scale.
        ShowSamples(record.Unzoomed());
    } else {
        QCPAxis* x = chart->xAxis;
        QCPAxis* y = chart->yAxis2;
        x->setRange(x->pixelToCoord(from.x()), x->pixelToCoord(to.x()));
        y->setRange(y->pixelToCoord(to.y()), y->pixelToCoord(from.y()));
        record.SetAutomaticRightAxis(false);
    }
    SyncScrollBar();
    Replot();
}

void ScopeView::Pan(int dxPixels) {
    if (dxPixels == 0) return;
    QCPAxis* x = chart->xAxis;
    x->moveRange(x->pixelToCoord(0) - x->pixelToCoord(dxPixels));
    SyncScrollBar();
    Replot();
}

void ScopeView::SavePicture() {
    const QString path = TheDialogs().SaveFile(tr("Bild speichern..."), qh::ChartPictureFilter(), QString(),
                                               QStringLiteral("png"), true);
    if (path.isEmpty()) return;
    QString error;
    if (!qh::SaveChartPicture(chart, path, pictureSize, &error))
        TheDialogs().ShowException(CannotCreate(path, error));
}

bool ScopeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chart && event->type() == QEvent::Resize) {
        PlaceFullScreenButton();
    } else if (watched == listBox) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_F2) {
                ListKeyPressed(key);
                return true;
            }
            if (key == Qt::Key_Delete) return true; // series are never deleted here
        } else if (event->type() == QEvent::FocusOut) {
            ListLeft();
        }
    }
    return QObject::eventFilter(watched, event);
}
