// Shows one of the program's four windows as start-up makes them, on fresh settings
// and without a board (the versions window over the tests' version list), for the
// accessibility check and for screenshots:
//   show_window main|debug|editor|versions [screenshot.png | --live]
// Prints "shown" once the window is on the screen; with a file name it saves the
// whole screen there a moment later and ends. --live keeps the window busy as a board
// would: lines and progress in the main window's terminal, a changing line on the debug
// window's display. QH_SHOW_LANGUAGE=en|de chooses the language; QH_SHOW_BUSY=1 shows
// each window at work for a screenshot: a result in the main window's status line, an
// unwritten edit in the editor, a recording in the debug window.
#include "app/MainWindow.h"
#include "app/program/ProgramWindows.h"
#include "base/Console.h"
#include "base/Language.h"
#include "base/SettingsStore.h"
#include "debug/DebugWindow.h"
#include "link/BoardSession.h"
#include "link/FrameCodec.h"
#include "params/ParamWidgets.h"
#include "params/ParameterEditor.h"
#include "tests/common/TestSupport.h"
#include "update/VersionsWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>

namespace {
constexpr int LiveStepMs = 400;
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main");
    const QString third = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool live = third == QLatin1String("--live");
    const QString screenshot = live ? QString() : third;
    if (const auto language = qh::ParseLanguage(qEnvironmentVariable("QH_SHOW_LANGUAGE")))
        qh::InstallTranslators(*language);
    const bool busy = qEnvironmentVariableIntValue("QH_SHOW_BUSY") != 0;
    qh::test::TempSettings settings;
    qh::test::ScriptedDialogs dialogs;
    qh::BoardSession session;
    ProgramWindows windows(session, /*pagesWithoutBoard=*/true);
    // The versions window over the published list of the tests, in a folder of its own.
    QTemporaryDir programFolder;
    QDir(programFolder.path()).mkpath(QStringLiteral("Downloads"));
    QFile::copy(qEnvironmentVariable("QH_TEST_DATA") + QStringLiteral("/update/data/QH-Versions.txt"),
                programFolder.filePath(QStringLiteral("Downloads/QH-Versions.txt")));
    VersionsWindowSetup versionsSetup;
    versionsSetup.programFolder = versionsSetup.userDataFolder = programFolder.path();
    versionsSetup.server = QStringLiteral("http://127.0.0.1:9");
    versionsSetup.secretService = QStringLiteral("quendelhorn-tool-show-window");
    VersionsWindow versions(versionsSetup);
    QWidget* window = nullptr;
    if (which == QLatin1String("main")) {
        // No port: the main window comes up alone, with its hint in the terminal.
        if (!windows.main->Start()) return 1;
        window = windows.main;
    } else if (which == QLatin1String("debug")) {
        window = windows.debug;
    } else if (which == QLatin1String("editor")) {
        window = windows.editor;
    } else if (which == QLatin1String("versions")) {
        window = &versions;
    } else {
        std::fprintf(stderr, "show_window: main, debug, editor or versions\n");
        return 2;
    }
    QTimer liveTimer;
    int step = 0;
    std::array<uint8_t, qh::RxPayloadSize> line{};
    QObject::connect(&liveTimer, &QTimer::timeout, [&] {
        ++step;
        if (window == windows.main) {
            windows.main->TerminalOutput().Write(QStringLiteral("Zeile %1\n\r").arg(step));
            windows.main->TerminalOutput().Progress(QStringLiteral("Übertragen"), step % 10, 10);
        } else if (window == windows.debug) {
            const QByteArray text = QStringLiteral("Menü %1").arg(step, -20).toLatin1();
            std::copy(text.begin(), text.end(), line.begin());
            windows.debug->Model().ReceiveDisplayLine(0, qh::Payload{line.data(), int(text.size())});
        }
    });
    if (live) liveTimer.start(LiveStepMs);
    if (busy && window == windows.main) {
        windows.main->ReportResult(
            QCoreApplication::translate("MainWindow", "%1: fertig in %2 s")
                .arg(QCoreApplication::translate("MainWindow", "Update"), QStringLiteral("26.1")),
            true);
    } else if (busy && window == windows.editor) {
        // As if the board's set had come, then one value edited.
        QTimer::singleShot(100, [&] {
            windows.editor->ShowParamPages();
            if (auto* box = windows.editor->findChild<ValueCombo*>(QStringLiteral("CBStick_P"))) {
                box->SetText(QStringLiteral("77"));
                if (auto* pages = windows.editor->findChild<QTabWidget*>(QStringLiteral("pages")))
                    pages->setCurrentWidget(box->parentWidget());
            }
        });
    } else if (busy && window == windows.debug) {
        dialogs.files.push_back(settings.Dir() + QStringLiteral("/line.qhl"));
        QTimer::singleShot(100, [&] {
            if (auto* record = windows.debug->findChild<QPushButton*>(QStringLiteral("lineRecordButton")))
                record->click();
        });
    }
    window->show();
    window->raise();
    window->activateWindow();
    QTimer::singleShot(300, [&] {
        std::printf("shown %d %d %d %d\n", window->frameGeometry().x(), window->frameGeometry().y(),
                    window->frameGeometry().width(), window->frameGeometry().height());
        std::fflush(stdout);
    });
    if (!screenshot.isEmpty())
        QTimer::singleShot(1500, [&] {
            QScreen* screen = QGuiApplication::primaryScreen();
            const bool saved = screen->grabWindow(0).save(screenshot);
            if (windows.debug->isVisible()) windows.debug->close();
            QApplication::exit(saved ? 0 : 1);
        });
    return QApplication::exec();
}
