#include "base/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qh {
namespace {

// Brings window, at most size, onto the available area of its screen.
void Fit(QWidget* window, QSize size, bool fixed) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The title bar and borders, once the window system has put them on.
    const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size() : QSize(0, 0);
    size = size.boundedTo((area.size() - frame).expandedTo(QSize(1, 1)));
    if (fixed)
        window->setFixedSize(size);
    else if (size != window->size())
        window->resize(size);
    // Left of or above the area, or reaching past it: moved inside it.
    const QSize outer = size + frame;
    QPoint at = window->pos();
    at.setX(qBound(area.left(), at.x(), area.right() + 1 - outer.width()));
    at.setY(qBound(area.top(), at.y(), area.bottom() + 1 - outer.height()));
    if (at != window->pos()) window->move(at);
}

// Fits the window again whenever it is shown: the frame is known then, and the window
// may come up on another screen. The size the user gave it stays where it fits.
class RefitOnShow : public QObject {
public:
    RefitOnShow(QWidget* window, bool fixed) : QObject(window), fixed(fixed) {
        setObjectName(QStringLiteral("RefitOnShow"));
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && watched == parent()) {
            auto* window = static_cast<QWidget*>(watched);
            Fit(window, window->size(), fixed);
        }
        return false;
    }

private:
    bool fixed;
};

} // namespace

void FitWindowToScreen(QWidget* window, const QSize& designed, bool fixed) {
    Fit(window, designed, fixed);
    if (!window->findChild<RefitOnShow*>(QStringLiteral("RefitOnShow"), Qt::FindDirectChildrenOnly))
        window->installEventFilter(new RefitOnShow(window, fixed));
}

} // namespace qh
