#include "base/ui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace qh {
namespace {

// The window system's frame, read afresh: the widget's own copy of it is updated only
// when the widget moves, and a window placed before the window manager framed it does not.
QMargins Margins(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return handle && w->isVisible() ? handle->frameMargins() : QMargins();
}

bool Framed(const QWidget* w) {
    return !Margins(w).isNull();
}

// A window is framed only once the window manager has taken it, after its first show;
// until then it will most likely get the frame the program's other windows have.
QMargins FrameMargins(const QWidget* window) {
    if (Framed(window)) return Margins(window);
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (const QWidget* other : windows)
        if (other != window && Framed(other)) return Margins(other);
    return {};
}

// The window is placed by its client area: the frame's corner where the window manager
// has not framed it yet is only expected.
void MoveFrameTo(QWidget* window, QPoint corner, const QMargins& m) {
    const QPoint at = corner + QPoint(m.left(), m.top());
    if (at != window->geometry().topLeft()) window->setGeometry(QRect(at, window->size()));
}

QPoint FrameCorner(const QWidget* window, const QMargins& m) {
    return window->geometry().topLeft() - QPoint(m.left(), m.top());
}

// Brings window, at most size, onto the available area of its screen, frame included;
// with place, its frame's corner goes there (as near as the screen lets it).
void Fit(QWidget* window, QSize size, bool fixed, std::optional<QPoint> place) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins m = FrameMargins(window);
    const QSize frame(m.left() + m.right(), m.top() + m.bottom());
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    size = size.boundedTo(room);
    if (fixed) {
        window->setFixedSize(size);
    } else {
        // A smallest size beyond the screen would hold the window past its edge.
        const QSize smallest = window->minimumSize().boundedTo(room);
        if (smallest != window->minimumSize()) window->setMinimumSize(smallest);
        if (size != window->size()) window->resize(size);
    }
    // Left of or above the area, or reaching past it: moved inside it.
    const QSize outer = window->size() + frame;
    QPoint at = place ? *place : FrameCorner(window, m);
    at.setX(qBound(area.left(), at.x(), area.right() + 1 - outer.width()));
    at.setY(qBound(area.top(), at.y(), area.bottom() + 1 - outer.height()));
    MoveFrameTo(window, at, m);
}

// Fits the window again whenever it is shown, and once more when the window manager has
// framed it (its frame is known only then); the window may come up on another screen.
// The size the user gave it stays where it fits.
class ScreenKeeper : public QObject {
public:
    ScreenKeeper(QWidget* window, bool fixed) : QObject(window), window(window), fixed(fixed) {
        setObjectName(QStringLiteral("ScreenKeeper"));
    }
    void Place(QPoint frameCorner) {
        place = frameCorner;
        if (window->isVisible()) Refit();
    }
    // Installed during the window's first show: its show is under way.
    void Shown() {
        if (window->isVisible()) awaitingFrame = !Framed(window);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != window) return false;
        if (e->type() == QEvent::Show) {
            Refit();
        } else if (awaitingFrame && Framed(window)) {
            // Framed now: what came first of a move, a resize, a paint or the activation.
            switch (e->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Paint:
            case QEvent::UpdateRequest:
            case QEvent::ActivationChange:
                Refit();
                break;
            default:
                break;
            }
        }
        return false;
    }
    void Refit() {
        Fit(window, window->size(), fixed, place);
        awaitingFrame = window->isVisible() && !Framed(window);
        // Asked for once: where the window goes later is the user's.
        if (Framed(window)) place.reset();
    }

private:
    QWidget* window;
    bool fixed;
    bool awaitingFrame = false;
    std::optional<QPoint> place;
};

ScreenKeeper* KeeperOf(QWidget* window, bool fixed) {
    auto* keeper =
        window->findChild<ScreenKeeper*>(QStringLiteral("ScreenKeeper"), Qt::FindDirectChildrenOnly);
    if (!keeper) {
        keeper = new ScreenKeeper(window, fixed);
        window->installEventFilter(keeper);
        keeper->Shown();
    }
    return keeper;
}

} // namespace

void FitWindowToScreen(QWidget* window, const QSize& designed, bool fixed) {
    KeeperOf(window, fixed);
    Fit(window, designed, fixed, std::nullopt);
}

void PlaceWindowFrame(QWidget* window, QPoint frameCorner) {
    KeeperOf(window, false)->Place(frameCorner);
}

QMargins ExpectedFrameMargins(const QWidget* window) {
    return FrameMargins(window);
}

QPoint WindowFrameCorner(const QWidget* window) {
    return FrameCorner(window, FrameMargins(window));
}

} // namespace qh
