#include "base/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qh {

void FitWindowToScreen(QWidget* window, const QSize& described, bool fixed) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The title bar and borders, once the window manager has put them on.
    const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size() : QSize(0, 0);
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    const QSize size = described.boundedTo(room);
    if (fixed)
        window->setFixedSize(size);
    else
        window->resize(size);
    // Left or above the area, or reaching past it: moved inside it.
    const QSize outer = size + frame;
    QPoint at = window->pos();
    at.setX(qBound(area.left(), at.x(), area.right() + 1 - outer.width()));
    at.setY(qBound(area.top(), at.y(), area.bottom() + 1 - outer.height()));
    if (at != window->pos()) window->move(at);
}

} // namespace qh
