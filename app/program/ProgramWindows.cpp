#include "app/program/ProgramWindows.h"

#include "app/MainWindow.h"
#include "app/program/ReplayView.h"
#include "base/AvailableScreens.h"
#include "base/Dialogs.h"
#include "base/Wait.h"
#include "debug/DebugWindow.h"
#include "link/BoardSession.h"
#include "params/ParameterEditor.h"
#include "update/VersionsWindow.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
constexpr int StopPollMs = 20;
constexpr int ReplayOffset = 40;
} // namespace

ProgramWindows::ProgramWindows(qh::BoardSession& session, bool pagesWithoutBoard) : session(session) {
    main = new MainWindow(session);
    debug = new DebugWindow(session);
    editor = new ParameterEditor(session);
    editor->pagesWithoutBoard = pagesWithoutBoard;
    VersionsWindowSetup versionsSetup;
    versionsSetup.toolTitle = [this] { return main->windowTitle(); };
    versions = new VersionsWindow(versionsSetup);

    main->showDebugWindow = [this] { debug->exec(); };
    debug->boardStateOnLeave = [this](const QString& version, bool answering) {
        main->ShowBoardState(version, answering);
    };
    main->showVersionsWindow = [this] { versions->exec(); };
    // A downloaded firmware file goes to the board through the main window's update, in
    // its terminal: the versions window closes, the main window runs it once shown again.
    QObject::connect(versions, &VersionsWindow::WriteToBoardRequested, main,
                     [this](const QString& path, const QString& product) {
                         versions->accept();
                         main->UpdateFirmwareFromDownload(path, product);
                     });
    debug->showParameterEditor = [this] { editor->exec(); };
    debug->editorVisible = [this] { return editor->isVisible(); };
    debug->closeProgram = [this] { main->RequestClose(); };
    debug->programCaption = [this] { return main->windowTitle(); };
    debug->closePortOnLeave = [this] { return main->closePortWithDebugWindow; };
    // A recording opened in the debug window plays in a window of its own above it.
    debug->openRecording = [this](const QString& path) {
        ReplayView replay;
        QString error;
        if (!replay.Open(path, &error)) {
            qh::TheDialogs().Message(QCoreApplication::translate("Program", "FEHLER"), error,
                                     qh::MsgIcon::Error);
            return;
        }
        replay.Play();
        // Both are the debug window and take its stored place: the replay opens beside the
        // live one, not exactly over it.
        QTimer::singleShot(0, replay.Window(), [this, w = replay.Window()] {
            w->move(qh::FitToAvailableScreens(debug->pos() + QPoint(ReplayOffset, ReplayOffset),
                                              w->frameGeometry().size())
                        .topLeft());
        });
        replay.Window()->exec();
    };

    session.Dispatch().SetDebugReceiver(&debug->Model());
    session.Dispatch().SetParamReceiver(editor);
}

// The session lives on after this object, so its dispatcher must let go of both windows before
// they are deleted.
ProgramWindows::~ProgramWindows() {
    session.Dispatch().SetDebugReceiver(nullptr);
    session.Dispatch().SetParamReceiver(nullptr);
    delete versions;
    delete editor;
    delete debug;
    delete main;
}

void ProgramWindows::StopForSignal() {
    qh::SetTerminating(true);
    // The work unwinds through its own waits; the window closes once the line is free.
    auto* poll = new QTimer(main);
    // With main as parent and context, the timer and its callback end with the window. While the
    // line is claimed a tick does nothing and the next one, 20 ms later, looks again. The timer
    // stops before the close so that it is requested only once.
    QObject::connect(poll, &QTimer::timeout, main, [this, poll] {
        if (session.Link().LineClaimed()) return;
        poll->stop();
        main->RequestClose();
        // Also ends a modal window of the start-up, which no close reaches.
        QCoreApplication::exit(0);
    });
    poll->start(StopPollMs);
}
