#pragma once
#include <QList>
#include <QRect>

namespace qh {

// Brings a stored window rectangle into the available screens before it is used:
// larger than its screen -> shrunk to that screen; off every screen (a monitor that
// was removed, values out of range) -> moved onto the primary screen; partly off a
// screen -> moved inside it. available holds each screen's available area, the
// primary one at primaryIndex. The rectangle is the frame (position and size).
// With no screens at all the stored rectangle is returned unchanged.
QRect FitToScreens(const QRect& stored, const QList<QRect>& available, int primaryIndex = 0);

// The smallest size a window is given when the stored one is empty or negative.
inline constexpr int MinWindowSide = 50;

} // namespace qh
