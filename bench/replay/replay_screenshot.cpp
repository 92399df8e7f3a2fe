// Usage: replay_screenshot FILE.qhl OUT.png [SECONDS] [--record-controls]  (run under xvfb-run -a)
// Shows a recording in the debug window as quendelhorn-tool --replay does, the scope
// recording, played up to SECONDS (default: its end), and saves a picture of the window.
#include "app/WidgetDialogs.h"
#include "app/program/ReplayView.h"
#include "debug/DebugWindow.h"
#include "link/LinePlayer.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: replay_screenshot FILE.qhl OUT.png [SECONDS]\n");
        return 2;
    }
    qh::WidgetDialogs dialogs;
    qh::SetDialogs(&dialogs);
    ReplayView replay;
    QString error;
    if (!replay.Open(args[1], &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    DebugWindow* w = replay.Window();
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) return 1;
    // The record and replay buttons and the editor's group as the live window has them,
    // to see them in place.
    if (args.contains(QStringLiteral("--record-controls"))) {
        w->findChild<QWidget*>(QStringLiteral("lineRecordControls"))->show();
        w->findChild<QWidget*>(QStringLiteral("editorGroup"))->show();
    }
    w->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
    const qint64 end = replay.Player().DurationUs();
    bool timed = false;
    const qint64 seconds = args.size() > 3 ? qint64(args[3].toDouble(&timed) * 1e6) : 0;
    const qint64 until = timed ? seconds : end;
    // In steps of a poll tick, so the scope takes its samples as it does live.
    for (qint64 t = 0; t <= until; t += 50000) {
        replay.Player().Seek(t);
        QApplication::processEvents();
    }
    replay.Player().SetPaused(true);
    QTest::qWait(200);
    const bool saved = w->grab().save(args[2]);
    w->hide();
    qh::SetDialogs(nullptr);
    return saved ? 0 : 1;
}
