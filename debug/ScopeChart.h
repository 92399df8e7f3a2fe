#pragma once
#include "debug/ScopeView.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <optional>
#include <qcustomplot.h>

// The scope's drawing: the chart, its series and its legend entries. While the axis
// follows a recording, the chart scrolls and draws only the new strip; a redraw of
// strips hands each series only the points and segments that reach into them.

// The chart with the mouse handling of the scope: left drag zooms a rectangle
// (dragging up or left un-zooms), right drag pans the bottom axis, a right click
// opens the context menu.
class ScopeChart : public QCustomPlot {
public:
    // A drag shorter than this is a click, not a zoom or a pan.
    static constexpr int MinDragPixels = 4;

    ScopeChart(ScopeView* owner, QWidget* parent) : QCustomPlot(parent), scope(owner) {}
    ScopeView* scope;

protected:
    // The chart is drawn straight onto the window, in the order of its layers. Going
    // through QCustomPlot's paint buffer cost a clear and a blend of the whole chart
    // per redraw; exports draw the same way (QCustomPlot::draw).
    void paintEvent(QPaintEvent* event) override {
        const double ratio = devicePixelRatioF();
        if (!qFuzzyCompare(bufferDevicePixelRatio(), ratio)) setBufferDevicePixelRatio(ratio);
        if (scope) scope->UpdateRightAxis();
        QCPPainter painter(this);
        if (!painter.isActive()) return;
        if (mBackgroundBrush.style() != Qt::NoBrush) painter.fillRect(mViewport, mBackgroundBrush);
        const bool whole = event->region().boundingRect() == rect();
        if (!whole) paintRegion = event->region();
        draw(&painter);
        paintRegion.reset();
        if (scope) scope->ChartPainted(whole);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            panning = true;
            panMoved = false;
            panStart = panLast = e->pos();
            e->accept();
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        zoomStart = e->pos();
        QCustomPlot::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (scope) scope->ChartMouseMoved(e->pos());
        if (panning) {
            if (!panMoved && (e->pos() - panStart).manhattanLength() >= MinDragPixels) panMoved = true;
            if (panMoved && scope) {
                scope->Pan(e->pos().x() - panLast.x());
                panLast = e->pos();
            }
            return;
        }
        QCustomPlot::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            if (panning && !panMoved && scope) ShowMenu(e->globalPosition().toPoint());
            panning = false;
            return;
        }
        QCustomPlot::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QCustomPlot::mouseDoubleClickEvent(e);
        if (e->button() == Qt::LeftButton && scope) scope->ChartDoubleClicked();
    }

private:
    void ShowMenu(QPoint global) {
        QMenu menu(this);
        menu.addAction(ScopeView::tr("Bild speichern..."), this, [this] {
            if (scope) scope->SavePicture();
        });
        menu.exec(global);
    }

public:
    QPoint zoomStart;
    std::optional<QRegion> paintRegion; // while a part of the chart is drawn

private:
    bool panning = false, panMoved = false;
    QPoint panStart, panLast;
};

// A series drawn as the chart draws strips (see ScopeChart), and a legend entry that
// measures its text only when it changed.
QCPGraph* MakeScopeGraph(QCPAxis* keys, QCPAxis* values);
QCPAbstractLegendItem* MakeScopeLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable);
