#pragma once
class QSize;
class QWidget;

namespace qh {

// Gives window its designed size where that fits the available area of the screen it
// opens on, else that area (its content scrolls or lays itself out smaller), and
// places it on that screen; each later show brings it back onto its screen, frame
// included. fixed: the window keeps the size it gets.
void FitWindowToScreen(QWidget* window, const QSize& designed, bool fixed = false);

} // namespace qh
