/*
 * Plays a recorded line into a debug window over a private board session. Open loads the file,
 * then builds and wires the window; Play starts the player and needs a successful Open first. The
 * player's pause and restart signals steer the window.
 */
#include "app/program/ReplayView.h"

#include "debug/DebugWindow.h"
#include "debug/ReplayBar.h"
#include "link/LinePlayer.h"
#include "link/Protocol.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

// The player holds the session's link, so session must stay declared before player.
ReplayView::ReplayView() : player(std::make_unique<qh::LinePlayer>(session.Link())) {
    // The terminal stays detached: the window's first paint then opens no port.
    session.Link().AttachTerminal(false);
}

ReplayView::~ReplayView() {
    // The receiver is the window's model, so it is unhooked before the window goes.
    session.Dispatch().SetDebugReceiver(nullptr);
    delete window;
}

bool ReplayView::Open(const QString& path, QString* error) {
    // On failure window stays null.
    if (!player->Open(path, error)) return false;
    window = new DebugWindow(session);
    window->editorVisible = [] { return false; };
    window->closePortOnLeave = [] { return false; };
    bar = new ReplayBar(*player, window);
    window->ShowAsReplay(bar, Caption());
    window->ShowRecordedIntervals(player->SentIntervalMs(qh::proto::ControlValues),
                                  player->SentIntervalMs(qh::proto::DisplayRequest));
    session.Dispatch().SetDebugReceiver(&window->Model());
    QObject::connect(player.get(), &qh::LinePlayer::PauseChanged, window,
                     [this](bool paused) { window->PausePoll(paused); });
    QObject::connect(player.get(), &qh::LinePlayer::Restarted, window, [this] { window->ReplayRestarted(); });
    return true;
}

void ReplayView::Play() {
    // Runs from the event loop, so callers can call Play before exec().
    QTimer::singleShot(0, window, [this] { player->SetPaused(false); });
}

QString ReplayView::Caption() const {
    const qh::linerec::Header& h = player->Head();
    const QString version = player->BoardVersion().isEmpty() ? QStringLiteral("?") : player->BoardVersion();
    // One arg() call fills all places at once, so a "%2" in the file name stays text.
    return QCoreApplication::translate("ReplayView", "Wiedergabe von %1: Steer-Board %2 an %3, %4")
        .arg(player->FileName(), version, h.port,
             QLocale().toString(h.start.toLocalTime(), QLocale::ShortFormat));
}
