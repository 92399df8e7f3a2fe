#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace qh {

// Brings a stored window rectangle into the available screens before it is used:
// larger than its screen -> shrunk to that screen; off every screen (a monitor that
// was removed, values out of range) -> moved onto the primary screen; partly off a
// screen -> moved inside it. available holds each screen's available area, the
// primary one at primaryIndex. Position and size come apart, as stored: any int
// is taken, even where their sum would not fit an int. With no screens at all the
// size is only kept positive.
QRect FitToScreens(QPoint topLeft, QSize size, const QList<QRect>& available, int primaryIndex = 0);

// The smallest size a window is given when the stored one is empty or negative.
inline constexpr int MinWindowSide = 50;

} // namespace qh
