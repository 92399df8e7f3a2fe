#pragma once
#include <QMargins>
#include <QPoint>

class QSize;
class QWidget;

namespace qh {

// Gives window its designed size where that fits, frame included, the available area of
// the screen it opens on, else that area (its content scrolls or lays itself out
// smaller), and places it on that screen; each later show, and the window manager's
// framing after the first, bring it back onto its screen. fixed: the window keeps the
// size it gets.
void FitWindowToScreen(QWidget* window, const QSize& designed, bool fixed = false);

// Opens window with its frame's corner at frameCorner (WindowFrameCorner, what the
// settings store). Also before the window manager has
// framed it (the window's position is then its client area's), and on its screen as
// FitWindowToScreen keeps it.
void PlaceWindowFrame(QWidget* window, QPoint frameCorner);

// The window's frame, or before it has one, the frame the program's other windows have.
QMargins ExpectedFrameMargins(const QWidget* window);
// Where the window's frame has its corner (the window system's frame, read afresh).
QPoint WindowFrameCorner(const QWidget* window);

} // namespace qh
