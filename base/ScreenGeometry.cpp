#include "base/ScreenGeometry.h"

#include <algorithm>

namespace qh {

namespace {
// 64-bit overlap area, so that stored values near the int range cannot overflow.
qint64 Overlap(QPoint p, QSize size, const QRect& b) {
    const qint64 left = std::max<qint64>(p.x(), b.left());
    const qint64 top = std::max<qint64>(p.y(), b.top());
    const qint64 right = std::min<qint64>(qint64(p.x()) + size.width(), qint64(b.left()) + b.width());
    const qint64 bottom = std::min<qint64>(qint64(p.y()) + size.height(), qint64(b.top()) + b.height());
    if (right <= left || bottom <= top) return 0;
    return (right - left) * (bottom - top);
}

// Places an extent of length size starting at pos inside [lo, lo + room).
int Clamp(qint64 pos, int size, int lo, int room) {
    const qint64 hi = qint64(lo) + room - size;
    return int(std::clamp<qint64>(pos, lo, std::max<qint64>(lo, hi)));
}
} // namespace

QRect FitToScreens(QPoint topLeft, QSize size, const QList<QRect>& available, int primaryIndex) {
    if (available.isEmpty())
        return QRect(topLeft,
                     QSize(std::max(size.width(), MinWindowSide), std::max(size.height(), MinWindowSide)));
    if (primaryIndex < 0 || primaryIndex >= available.size()) primaryIndex = 0;

    // The screen of the window's corner, else the one it mostly lies on; none at
    // all -> the primary one.
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < available.size() && best < 0; ++i)
        if (available[i].contains(topLeft)) best = i;
    if (best < 0) {
        for (int i = 0; i < available.size(); ++i) {
            const qint64 a = Overlap(topLeft, size, available[i]);
            if (a > bestArea) {
                bestArea = a;
                best = i;
            }
        }
    }
    const bool offScreen = best < 0;
    const QRect screen = available[offScreen ? primaryIndex : best];

    const int w = std::clamp(size.width(), std::min(MinWindowSide, screen.width()), screen.width());
    const int h = std::clamp(size.height(), std::min(MinWindowSide, screen.height()), screen.height());
    if (offScreen) {
        // Centred on the primary screen: where a window without stored place opens.
        return QRect(screen.left() + (screen.width() - w) / 2, screen.top() + (screen.height() - h) / 2, w,
                     h);
    }
    return QRect(Clamp(topLeft.x(), w, screen.left(), screen.width()),
                 Clamp(topLeft.y(), h, screen.top(), screen.height()), w, h);
}

} // namespace qh
