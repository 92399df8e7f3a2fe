/*
 * Renders a chart in memory as PNG, SVG or PDF and hands the finished bytes to WriteWholeFile. SVG
 * and PDF are drawn through a painter in vector mode, while every other ending, or none, takes the
 * pixmap path and becomes PNG. The target path is not written before the drawing has succeeded, so
 * a failed drawing leaves an existing file as it was.
 */
#include "debug/ScopePicture.h"

#include "base/SafeFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <qcustomplot.h>

namespace qh {

namespace {

// A vector picture drawn by the chart itself onto a painter of the target.
bool DrawVector(QCustomPlot* chart, QPaintDevice* device, QSize size) {
    QCPPainter painter;
    if (!painter.begin(device)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    chart->toPainter(&painter, size.width(), size.height());
    return painter.end();
}

} // namespace

QString ChartPictureFilter() {
    return QStringLiteral("PNG (*.png)|*.png|SVG (*.svg)|*.svg|PDF (*.pdf)|*.pdf");
}

bool SaveChartPicture(QCustomPlot* chart, const QString& path, QSize size, QString* error) {
    // isEmpty is true as soon as one side is 0 or less: 800 x 0 also takes the chart's own size,
    // not a width of 800.
    if (size.isEmpty()) size = chart->size();
    // The automatic right axis follows the shown series at each replot.
    chart->replot(QCustomPlot::rpQueuedRefresh);
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = false;
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QFileInfo(path).completeBaseName());
        drawn = DrawVector(chart, &svg, size);
    } else if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(&buffer);
        // For 1280 x 720 the page is 960 x 540 points, and 960 / 72 * 96 gives the 1280 device
        // pixels that DrawVector fills.
        pdf.setResolution(96);
        pdf.setPageMargins(QMarginsF());
        // A point is 1/72 inch: at 96 dpi the page holds size pixels.
        pdf.setPageSize(QPageSize(QSizeF(size.width() * 72.0 / 96, size.height() * 72.0 / 96),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
        drawn = DrawVector(chart, &pdf, size);
    } else {
        const QPixmap picture = chart->toPixmap(size.width(), size.height());
        drawn = !picture.isNull() && picture.save(&buffer, "PNG");
    }
    buffer.close();
    if (!drawn) {
        if (error) *error = QStringLiteral("The picture could not be drawn.");
        return false;
    }
    return WriteWholeFile(path, bytes, error);
}

} // namespace qh
