#include "app/MainWindow.h"
#include "app/WidgetDialogs.h"
#include "app/program/ProgramWindows.h"
#include "app/program/ReplayView.h"
#include "base/Dialogs.h"
#include "base/ProgramInfo.h"
#include "base/SettingsStore.h"
#include "base/StopSignals.h"
#include "debug/DebugWindow.h"
#include "link/BoardSession.h"
#ifdef QH_HAVE_SIMULATOR
#include "sim/SimBoard.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The options of the command line, in the parser.
struct ProgramOptions {
    explicit ProgramOptions(QCommandLineParser& parser) {
        parser.setApplicationDescription(
            QStringLiteral("Watch, tune and update the Quendelhorn controller boards."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(settings);
        parser.addOption(port);
        parser.addOption(simulator);
        parser.addOption(replay);
    }
    const QCommandLineOption settings{QStringLiteral("settings"),
                                      QStringLiteral("Keep the settings in this INI file."),
                                      QStringLiteral("FILE")};
    const QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Use this serial port for the run."),
                                  QStringLiteral("DEV")};
    const QCommandLineOption simulator{QStringLiteral("simulator"),
                                       QStringLiteral("Connect to the built-in simulated Steer-Board.")};
    const QCommandLineOption replay{
        QStringLiteral("replay"),
        QStringLiteral("Show a recording of the line in the debug window; no port is opened."),
        QStringLiteral("FILE")};
};

void SetNames() {
    QCoreApplication::setApplicationName(QStringLiteral("quendelhorn-tool"));
    QCoreApplication::setApplicationVersion(qh::ProgramVersion);
}

// --help and --version only print: they are answered without asking the window system
// for a display, which a terminal without one does not have.
bool OnlyPrints(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

// After a stop signal the windows have this long to end their work and close.
constexpr unsigned SignalGraceSeconds = 5;

} // namespace

int main(int argc, char** argv) {
    if (OnlyPrints(argc, argv)) {
        QCoreApplication core(argc, argv);
        SetNames();
        QCommandLineParser parser;
        const ProgramOptions options(parser);
        parser.process(core); // prints and ends the program
        return 0;
    }
    QApplication app(argc, argv);
    SetNames();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quendelhorn-tool.svg")));
    ProgramWindows* running = nullptr;
    qh::WatchStopSignals(
        [&running] {
            if (running)
                running->StopForSignal();
            else
                QCoreApplication::exit(1);
        },
        SignalGraceSeconds);
    // "/no_qh" as the first argument: the parameter editor works on files without a board.
    const bool pagesWithoutBoard = argc > 1 && QByteArray(argv[1]) == "/no_qh";

    QCommandLineParser parser;
    const ProgramOptions options(parser);
    QStringList args = app.arguments();
    args.removeAll(QStringLiteral("/no_qh"));
    parser.process(args);

    if (parser.isSet(options.settings)) qh::Settings().UseFile(parser.value(options.settings));
    qh::WidgetDialogs dialogs;
    qh::SetDialogs(&dialogs);
    if (!qh::Settings().Usable()) {
        std::fprintf(stderr, "quendelhorn-tool: %s\n", qh::Settings().Problem().toLocal8Bit().constData());
        qh::TheDialogs().Message(QStringLiteral("FEHLER"), qh::Settings().Problem(), qh::MsgIcon::Error);
        qh::SetDialogs(nullptr);
        return 1;
    }

    if (parser.isSet(options.replay)) {
        // The debug window alone, fed from the file: the main window and its port stay out of it.
        int rc = 1;
        {
            ReplayView replay;
            QString error;
            if (replay.Open(parser.value(options.replay), &error)) {
                replay.Window()->closeProgram = [] { QCoreApplication::exit(0); };
                replay.Window()->show();
                replay.Play();
                rc = QApplication::exec();
            } else {
                std::fprintf(stderr, "quendelhorn-tool: %s\n", error.toLocal8Bit().constData());
                qh::TheDialogs().Message(QStringLiteral("FEHLER"), error, qh::MsgIcon::Error);
            }
        }
        qh::EndStopGrace();
        qh::SetDialogs(nullptr);
        return rc;
    }

    QString port = parser.value(options.port);
#ifdef QH_HAVE_SIMULATOR
    std::unique_ptr<qh::sim::SimHost> simulator;
    if (parser.isSet(options.simulator)) {
        simulator = std::make_unique<qh::sim::SimHost>();
        QString error;
        if (!simulator->Start(&error)) {
            std::fprintf(stderr, "quendelhorn-tool: the simulated board cannot start: %s\n",
                         error.toLocal8Bit().constData());
            return 1;
        }
        port = simulator->DevicePath();
    }
#else
    if (parser.isSet(options.simulator)) {
        std::fprintf(stderr, "quendelhorn-tool: the simulated board needs a POSIX system\n");
        return 1;
    }
#endif

    int rc = 0;
    {
        qh::BoardSession session;
        ProgramWindows windows(session, pagesWithoutBoard);
        windows.main->portOverride = port;
        running = &windows;
#ifdef QH_HAVE_SIMULATOR
        if (simulator) windows.main->MarkSimulatedPort(port);
#endif
        if (windows.main->Start()) rc = QApplication::exec();
        running = nullptr;
    }
    qh::EndStopGrace();
    qh::SetDialogs(nullptr);
    return rc;
}
