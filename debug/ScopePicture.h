#pragma once
#include <QSize>
#include <QString>

class QCustomPlot;

namespace qh {

// The chart as it stands (visible range, shown series, legend) as a picture, by the
// name's ending: PNG, SVG or PDF. An empty size is the chart's size on screen. Written
// whole or not at all.
bool SaveChartPicture(QCustomPlot* chart, const QString& path, QSize size, QString* error);

// The picture kinds for the save dialog, in the system's filter form.
QString ChartPictureFilter();

} // namespace qh
