#pragma once
#include "link/BoardSession.h"

#include <QString>
#include <memory>

class DebugWindow;
class ReplayBar;
namespace qh {
class LinePlayer;
}

// A recording shown in a debug window of its own: a board session whose link is never
// opened, fed by a LinePlayer, with the replay bar above the window's panel. The
// window polls as it does live (what it sends goes nowhere), and not while paused,
// so that a pause is not taken for a silent board.
class ReplayView {
public:
    ReplayView();
    ~ReplayView();
    ReplayView(const ReplayView&) = delete;
    ReplayView& operator=(const ReplayView&) = delete;

    // False (with *error) when the file is no recording this program reads.
    bool Open(const QString& path, QString* error);
    // Starts playing once the window is on the screen.
    void Play();
    DebugWindow* Window() const { return window; }
    qh::LinePlayer& Player() { return *player; }
    QString Caption() const;

private:
    qh::BoardSession session;
    std::unique_ptr<qh::LinePlayer> player;
    DebugWindow* window = nullptr;
    ReplayBar* bar = nullptr;
};
