/*
 * Lays a tracker line, two markers A and B and a text readout over the scope's chart and moves
 * them by mouse and keyboard. An event filter on the chart turns pixels and keys into whole sample
 * numbers, which are kept as optional values; an empty one hides its line. A change to them ends
 * in Place, which carries the state over to the chart items, refills the readout and emits
 * Changed. Mouse events still go on to the chart, so its zoom and pan work beside the cursors.
 */
#include "debug/ScopeCursors.h"

#include "debug/ScopeView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <cmath>
#include <qcustomplot.h>

namespace qh {

namespace {

const QColor TrackerColour(200, 200, 200);
// Index 0 is marker A and 1 is marker B, for the line as well as its label.
const QColor MarkerColours[2] = {QColor(255, 200, 0), QColor(0, 200, 255)};
const QColor ReadoutBackground(0, 0, 0, 200);
// A press and release closer than this is a click (the chart's zoom takes longer drags).
constexpr int ClickPixels = 4;
// Samples moved per arrow key press while Shift is held; without it the step is 1.
constexpr int ShiftStep = 10;
constexpr int ReadoutGap = 6;
constexpr int ReadoutPadding = 4;

// Seven significant digits in the default locale, without thousands separators: 1234.5 reads
// "1234,5" under a German locale, not "1.234,5".
QString ValueText(double v) {
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'g', 7);
}

} // namespace

// The tracker's text beside its line: one line for the sample, then one per shown channel
// in the channel's colour. Its side of the line is chosen when it is filled, so that a
// scrolled chart and a fresh drawing put it at the same place.
class CursorReadout : public QCPAbstractItem {
public:
    explicit CursorReadout(QCustomPlot* chart)
        : QCPAbstractItem(chart), position(createPosition(QStringLiteral("position"))) {
        // X follows the sample number while Y is a share of the axis rect, 0 being its top, so the
        // box keeps its height on the chart when the value axis is rescaled.
        position->setTypeX(QCPItemPosition::ptPlotCoords);
        position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    QCPItemPosition* const position;
    QStringList lines;
    QList<QColor> colours;
    bool leftOfLine = false;

    // Used by Place to choose the side and by draw to paint, so both work with the same width.
    QSize BoxSize() const {
        const QFontMetrics m(mParentPlot->font());
        int width = 0;
        for (const QString& l : lines)
            width = std::max(width, m.horizontalAdvance(l));
        return {width + 2 * ReadoutPadding, int(lines.size()) * m.height() + 2 * ReadoutPadding};
    }
    // A negative distance means "not hit" to QCustomPlot, so the readout cannot be selected with
    // the mouse.
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override {
        if (lines.isEmpty()) return;
        const QPointF at = position->pixelPosition();
        const QSize box = BoxSize();
        const double left = leftOfLine ? at.x() - ReadoutGap - box.width() : at.x() + ReadoutGap;
        const QRectF r(left, at.y() + ReadoutGap, box.width(), box.height());
        painter->setFont(mParentPlot->font());
        painter->fillRect(r, ReadoutBackground);
        const QFontMetrics m(mParentPlot->font());
        for (int i = 0; i < int(lines.size()); ++i) {
            painter->setPen(colours.value(i, TrackerColour));
            painter->drawText(
                QPointF(r.left() + ReadoutPadding, r.top() + ReadoutPadding + i * m.height() + m.ascent()),
                lines[i]);
        }
    }
};

// The chart must exist already, as the items are created on it and belong to it from then on. They
// start hidden and appear once Place finds a value for them.
ScopeCursors::ScopeCursors(ScopeView* scope)
    : QObject(scope), scope(scope), timeAxis(scope->chart, [this] { return FirstSample(); }) {
    QCustomPlot* chart = scope->chart;
    const QString overlay = QStringLiteral("overlay");
    auto vertical = [&](const QColor& colour) {
        auto* line = new QCPItemStraightLine(chart);
        line->setLayer(overlay);
        line->setPen(QPen(colour, 1));
        line->setVisible(false);
        return line;
    };
    trackerLine = vertical(TrackerColour);
    for (int i = 0; i < 2; ++i) {
        markerLines[i] = vertical(MarkerColours[i]);
        auto* label = new QCPItemText(chart);
        label->setLayer(overlay);
        label->setText(i == 0 ? QStringLiteral("A") : QStringLiteral("B"));
        label->setColor(Qt::black);
        label->setBrush(MarkerColours[i]);
        label->setPadding(QMargins(3, 1, 3, 1));
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->setVisible(false);
        markerLabels[i] = label;
    }
    readout = new CursorReadout(chart);
    readout->setLayer(overlay);
    readout->setVisible(false);
    // A Tab stop for the tracker's keys, named as a sighted user sees it.
    chart->setFocusPolicy(Qt::StrongFocus);
    chart->setAccessibleName(ScopeView::tr("Diagramm"));
    chart->setAccessibleDescription(
        ScopeView::tr("Pfeiltasten: Messlinie, A und B: Marken, Entf: Marken löschen"));
    chart->installEventFilter(this);
}

ScopeCursors::~ScopeCursors() {
    // Reads scope->chart, so the chart has to outlive this object. The items are left to the
    // chart, which deletes them.
    scope->chart->removeEventFilter(this);
}

namespace {
// The lines stand at whole samples: a value is read where a point is.
std::optional<double> Whole(std::optional<double> sample) {
    if (sample) sample = std::round(*sample);
    return sample;
}
} // namespace

// The comparison comes after rounding, so mouse moves within one sample cause neither a repaint
// nor a Changed signal.
void ScopeCursors::SetTracker(std::optional<double> sample) {
    sample = Whole(sample);
    if (sample == tracker) return;
    tracker = sample;
    Place();
}
void ScopeCursors::SetMarkerA(std::optional<double> sample) {
    sample = Whole(sample);
    if (sample == markerA) return;
    markerA = sample;
    Place();
}
void ScopeCursors::SetMarkerB(std::optional<double> sample) {
    sample = Whole(sample);
    if (sample == markerB) return;
    markerB = sample;
    Place();
}
void ScopeCursors::ClearMarkers() {
    if (!markerA && !markerB) return;
    markerA.reset();
    markerB.reset();
    Place();
}

// Places even though no cursor moved, because the readout's first line depends on the time
// setting.
void ScopeCursors::SetSeconds(bool on, double intervalMs) {
    timeAxis.SetSeconds(on, intervalMs);
    Place();
}

QString ScopeCursors::SampleText(double sample) const {
    const QString number = QString::number(qint64(std::llround(sample)));
    if (!timeAxis.Seconds()) return number;
    return QStringLiteral("%1 (%2)").arg(number, ScopeTimeAxis::SecondsText(timeAxis.SecondsAt(sample)));
}

// Gives a value only for a point exactly at the sample. findBegin returns the first point at or
// after it: with points at 10 and 12, asking for 11 finds 12, whose key differs, so the result is
// empty and not a neighbour's value.
std::optional<double> ScopeCursors::ValueAt(int channel, double sample) const {
    const QCPGraph* g = scope->Series(channel);
    if (!g) return std::nullopt;
    const auto& data = g->data();
    const auto it = data->findBegin(sample, false);
    if (it == data->constEnd() || it->key != sample) return std::nullopt;
    return it->value;
}

// Points are sorted by key, so the first point of each series is enough. Series starting at 5 and
// 3 give 3; with no points at all the result is 0.
double ScopeCursors::FirstSample() const {
    double first = 0;
    bool any = false;
    for (int c = 0; c < scope->SeriesCount(); ++c) {
        const auto& data = scope->Series(c)->data();
        if (data->isEmpty()) continue;
        const double k = data->constBegin()->key;
        if (!any || k < first) first = k;
        any = true;
    }
    return first;
}

// Emits Changed on every call, changed or not. A slot that hands the current value back to
// SetTracker or a marker setter stops at their comparison; SetSeconds has no such check and would
// lead back here.
void ScopeCursors::Place() {
    QCustomPlot* chart = scope->chart;
    auto stand = [](QCPItemStraightLine* line, std::optional<double> x) {
        line->setVisible(bool(x));
        if (!x) return;
        // A straight line item runs on without end through its two points, so the Y values only
        // have to differ.
        line->point1->setCoords(*x, 0);
        line->point2->setCoords(*x, 1);
    };
    stand(trackerLine, tracker);
    const std::optional<double> markers[2] = {markerA, markerB};
    for (int i = 0; i < 2; ++i) {
        stand(markerLines[i], markers[i]);
        markerLabels[i]->setVisible(bool(markers[i]));
        if (markers[i]) markerLabels[i]->position->setCoords(*markers[i], 0);
    }
    readout->setVisible(bool(tracker));
    if (tracker) {
        // Lines and colours are paired by index in draw, so each line added needs its colour added
        // too.
        readout->lines = {SampleText(*tracker)};
        readout->colours = {TrackerColour};
        for (int c = 0; c < scope->SeriesCount(); ++c) {
            if (!scope->Active(c)) continue;
            const auto v = ValueAt(c, *tracker);
            // Both texts go into one arg call, so a title that itself contains "%2" is not filled
            // in. An active channel without a point here keeps its line, with "-".
            readout->lines << QStringLiteral("%1: %2").arg(scope->Title(c),
                                                           v ? ValueText(*v) : QStringLiteral("-"));
            readout->colours << scope->SeriesColour(c);
        }
        readout->position->setCoords(*tracker, 0);
        const QRect plot = chart->xAxis->axisRect()->rect();
        const double x = chart->xAxis->coordToPixel(*tracker);
        // Needs the lines filled first, since they set the width. With the plot ending at 600, the
        // tracker at 500 and a box 120 wide, 500 + 6 + 120 = 626 is too far, so the box goes to
        // the left, starting at 374.
        readout->leftOfLine = x + ReadoutGap + readout->BoxSize().width() > plot.right();
    }
    chart->update();
    emit Changed();
}

std::optional<double> ScopeCursors::SampleAt(QPoint pos) const {
    const QCustomPlot* chart = scope->chart;
    if (!chart->xAxis->axisRect()->rect().contains(pos)) return std::nullopt;
    return std::round(chart->xAxis->pixelToCoord(pos.x()));
}

// Sets A first, then B, then moves whichever is nearer, A on a tie. With A at 100 and B at 200, a
// click at 150 moves A and one at 160 moves B. The old markers are saved before that, for a double
// click to restore.
void ScopeCursors::Clicked(QPoint pos) {
    const auto at = SampleAt(pos);
    if (!at) return;
    beforeClick[0] = markerA;
    beforeClick[1] = markerB;
    if (!markerA)
        markerA = at;
    else if (!markerB)
        markerB = at;
    else if (std::abs(*at - *markerA) <= std::abs(*at - *markerB))
        markerA = at;
    else
        markerB = at;
    tracker = at;
    Place();
}

// Returns true when the key was used, which makes eventFilter swallow it. Without a tracker the
// middle of the view is the start, so the first Right goes to the sample after the middle.
bool ScopeCursors::KeyPressed(int key, Qt::KeyboardModifiers modifiers) {
    const QCPRange view = scope->chart->xAxis->range();
    // Rounded inwards so that Home and End stay inside the view: 10.3 to 20.7 gives 11 and 20.
    const double first = std::ceil(view.lower), last = std::floor(view.upper);
    const double at = tracker ? *tracker : std::round((view.lower + view.upper) / 2);
    const double step = modifiers & Qt::ShiftModifier ? ShiftStep : 1;
    switch (key) {
    case Qt::Key_Left:
        SetTracker(at - step);
        return true;
    case Qt::Key_Right:
        SetTracker(at + step);
        return true;
    case Qt::Key_Home:
        SetTracker(first);
        return true;
    case Qt::Key_End:
        SetTracker(last);
        return true;
    case Qt::Key_A:
        // Written directly and not through the setters, so that both changes share one Place.
        tracker = at;
        markerA = at;
        Place();
        return true;
    case Qt::Key_B:
        tracker = at;
        markerB = at;
        Place();
        return true;
    case Qt::Key_Delete:
        ClearMarkers();
        return true;
    default:
        return false;
    }
}

bool ScopeCursors::eventFilter(QObject* watched, QEvent* event) {
    if (watched != scope->chart) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        // Outside the axis rect there is no sample, and the tracker stays where it was last.
        if (const auto at = SampleAt(static_cast<QMouseEvent*>(event)->pos())) SetTracker(at);
        break;
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        // A press of another button clears this, so a left release after it does not count as a
        // click.
        pressed = e->button() == Qt::LeftButton;
        pressedAt = e->pos();
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && pressed && !ignoreRelease &&
            (e->pos() - pressedAt).manhattanLength() < ClickPixels)
            Clicked(e->pos());
        pressed = false;
        ignoreRelease = false;
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The first release of a double click has already moved a marker through Clicked, so
            // the markers from before it are put back. The tracker is left as it is.
            markerA = beforeClick[0];
            markerB = beforeClick[1];
            ignoreRelease = true;
            Place();
        }
        break;
    case QEvent::KeyPress: {
        const auto* e = static_cast<QKeyEvent*>(event);
        // Shift and the keypad flag are masked out for the test only; KeyPressed still gets Shift
        // for its step. Combinations with Ctrl or Alt pass on to the chart.
        const Qt::KeyboardModifiers m = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (m == Qt::NoModifier && KeyPressed(e->key(), e->modifiers())) return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh
