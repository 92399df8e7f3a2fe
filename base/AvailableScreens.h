#pragma once
// For windows only (needs QtGui): the running system's screens for FitToScreens.
#include "base/ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace qh {

// A stored window rectangle brought onto the screens that are there now.
inline QRect FitToAvailableScreens(QPoint topLeft, QSize size) {
    QList<QRect> areas;
    int primary = 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* s : screens) {
        if (s == QGuiApplication::primaryScreen()) primary = int(areas.size());
        areas << s->availableGeometry();
    }
    return FitToScreens(topLeft, size, areas, primary);
}

} // namespace qh
