#include "debug/ScopeChart.h"

#include <QPixmap>
#include <QVector>
#include <algorithm>

namespace {

// A series that hands all its segments to the paint engine in one call instead of one
// call per segment. The engine strokes each segment on its own either way, so the
// pixels are those of QCustomPlot's fast path.
class ScopeGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override {
        const QPen& pen = painter->pen();
        const bool oneCall = mParentPlot->plottingHints().testFlag(QCP::phFastPolylines) &&
                             pen.style() == Qt::SolidLine &&
                             !(painter->modes() & (QCPPainter::pmVectorized | QCPPainter::pmNoCaching));
        if (!oneCall) {
            QCPGraph::drawLinePlot(painter, lines);
            return;
        }
        if (pen.color().alpha() == 0) return;
        applyDefaultAntialiasingHint(painter);
        if (painter->antialiasing()) { // the series' own hint asks for smooth lines
            QCPGraph::drawLinePlot(painter, lines);
            return;
        }
        // A NaN point breaks the line, as in drawPolyline.
        auto isNan = [](const QPointF& p) { return qIsNaN(p.x()) || qIsNaN(p.y()); };
        segments.clear();
        segments.reserve(lines.size());
        qsizetype i = 0;
        while (i < lines.size() && isNan(lines[i]))
            ++i;
        bool lastIsNan = false;
        for (++i; i < lines.size(); ++i) {
            if (isNan(lines[i])) {
                lastIsNan = true;
            } else if (lastIsNan) {
                lastIsNan = false;
            } else {
                segments.append(QLineF(lines[i - 1], lines[i]).toLine());
            }
        }
        // A redraw of strips (a new sample, the plot scrolled) draws only the segments that
        // reach into them: each segment is drawn on its own, so the others change no pixel.
        if (const QRegion* only = paintRegion(); only && !segments.isEmpty()) {
            const QRegion& region = *only;
            qsizetype kept = 0;
            for (const QLine& l : std::as_const(segments)) {
                const QRect reach = QRect(l.p1(), l.p2()).normalized().adjusted(-1, -1, 1, 1);
                if (region.intersects(reach)) segments[kept++] = l;
            }
            segments.resize(kept);
        }
        painter->QPainter::drawLines(segments.constData(), int(segments.size()));
    }

    // A redraw of strips takes the points of the strips' stretch of the axis (and one
    // beyond each end) instead of every visible point; a series sampled by pixel
    // columns takes them all, as its columns depend on where the visible points begin.
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override {
        const QRegion* only = paintRegion();
        const QCPAxis* keys = mKeyAxis.data();
        if (!only || !keys || begin == end || keys->orientation() != Qt::Horizontal) {
            QCPGraph::getOptimizedLineData(lineData, begin, end);
            return;
        }
        const double span = std::abs(keys->coordToPixel(begin->key) - keys->coordToPixel((end - 1)->key));
        const QRect reach = only->intersected(keys->axisRect()->rect()).boundingRect();
        if ((mAdaptiveSampling && double(end - begin) > 2 * span + 2) || reach.isEmpty()) {
            QCPGraph::getOptimizedLineData(lineData, reach.isEmpty() ? end : begin, end);
            return;
        }
        double low = keys->pixelToCoord(reach.left() - 2), high = keys->pixelToCoord(reach.right() + 2);
        if (low > high) std::swap(low, high);
        auto from = mDataContainer->findBegin(low), to = mDataContainer->findEnd(high);
        if (from < begin) from = begin;
        if (to > end) to = end;
        QCPGraph::getOptimizedLineData(lineData, from, std::max(from, to));
    }

private:
    const QRegion* paintRegion() const;
    mutable QVector<QLine> segments;
};

// A legend entry that measures and draws its text only when it changed: the legend
// stays the same while recording, and shaping 32 names twice per redraw was a third
// of the chart's cost. Exports (no caching, vector output) draw it afresh.
class ScopeLegendItem : public QCPPlottableLegendItem {
public:
    using QCPPlottableLegendItem::QCPPlottableLegendItem;

    QSize minimumOuterSizeHint() const override {
        const SizeKey key{mPlottable->name(), getFont(), mParentLegend->iconSize(),
                          mParentLegend->iconTextPadding(), mMargins};
        if (!sizeKey || !(*sizeKey == key)) {
            sizeHint = QCPPlottableLegendItem::minimumOuterSizeHint();
            sizeKey = key;
        }
        return sizeHint;
    }

protected:
    void draw(QCPPainter* painter) override {
        if (painter->modes() & (QCPPainter::pmNoCaching | QCPPainter::pmVectorized)) {
            QCPPlottableLegendItem::draw(painter);
            return;
        }
        // All the entry may touch: the layer clips it to this.
        const QRect area = clipRect().translated(0, -1);
        const DrawKey key{mPlottable->name(),
                          mPlottable->pen(),
                          getFont(),
                          getTextColor(),
                          mParentLegend->iconSize(),
                          mParentLegend->iconTextPadding(),
                          mRect,
                          area,
                          painter->device()->devicePixelRatio(),
                          painter->antialiasing()};
        if (!drawKey || !(*drawKey == key)) {
            cache = QPixmap(area.size() * key.ratio);
            cache.setDevicePixelRatio(key.ratio);
            cache.fill(Qt::transparent);
            QCPPainter p(&cache);
            p.translate(-area.topLeft());
            p.setAntialiasing(key.antialiased);
            QCPPlottableLegendItem::draw(&p);
            drawKey = key;
        }
        painter->drawPixmap(area.topLeft(), cache);
    }

private:
    struct SizeKey {
        QString name;
        QFont font;
        QSize iconSize;
        int padding;
        QMargins margins;
        bool operator==(const SizeKey&) const = default;
    };
    struct DrawKey {
        QString name;
        QPen pen;
        QFont font;
        QColor text;
        QSize iconSize;
        int padding;
        QRect rect, area;
        qreal ratio;
        bool antialiased;
        bool operator==(const DrawKey&) const = default;
    };
    mutable std::optional<SizeKey> sizeKey;
    mutable QSize sizeHint;
    std::optional<DrawKey> drawKey;
    QPixmap cache;
};

} // namespace

const QRegion* ScopeGraph::paintRegion() const {
    const auto* chart = dynamic_cast<const ScopeChart*>(mParentPlot);
    return chart && chart->paintRegion ? &*chart->paintRegion : nullptr;
}

QCPGraph* MakeScopeGraph(QCPAxis* keys, QCPAxis* values) {
    return new ScopeGraph(keys, values);
}

QCPAbstractLegendItem* MakeScopeLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable) {
    return new ScopeLegendItem(legend, plottable);
}
