#include "app/MainWindow.h"
#include "app/WidgetDialogs.h"
#include "app/program/ProgramWindows.h"
#include "base/Dialogs.h"
#include "base/SettingsStore.h"
#include "link/BoardSession.h"
#ifdef QH_HAVE_SIMULATOR
#include "sim/SimBoard.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quendelhorn-tool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quendelhorn-tool.svg")));
    // "/no_qh" as the first argument: the parameter editor works on files without a board.
    const bool pagesWithoutBoard = argc > 1 && QByteArray(argv[1]) == "/no_qh";

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Watch, tune and update the Quendelhorn controller boards."));
    parser.addHelpOption();
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Keep the settings in this INI file."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Use this serial port for the run."), QStringLiteral("DEV"));
    const QCommandLineOption simOption(QStringLiteral("simulator"),
                                       QStringLiteral("Connect to the built-in simulated Steer-Board."));
    parser.addOption(settingsOption);
    parser.addOption(portOption);
    parser.addOption(simOption);
    QStringList args = app.arguments();
    args.removeAll(QStringLiteral("/no_qh"));
    parser.process(args);

    if (parser.isSet(settingsOption)) qh::Settings().UseFile(parser.value(settingsOption));
    qh::WidgetDialogs dialogs;
    qh::SetDialogs(&dialogs);
    if (!qh::Settings().Usable()) {
        std::fprintf(stderr, "quendelhorn-tool: %s\n", qh::Settings().Problem().toLocal8Bit().constData());
        qh::TheDialogs().Message(QStringLiteral("FEHLER"), qh::Settings().Problem(), qh::MsgIcon::Error);
        qh::SetDialogs(nullptr);
        return 1;
    }

    QString port = parser.value(portOption);
#ifdef QH_HAVE_SIMULATOR
    std::unique_ptr<qh::sim::SimHost> simulator;
    if (parser.isSet(simOption)) {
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
    if (parser.isSet(simOption)) {
        std::fprintf(stderr, "quendelhorn-tool: the simulated board needs a POSIX system\n");
        return 1;
    }
#endif

    int rc = 0;
    {
        qh::BoardSession session;
        ProgramWindows windows(session, pagesWithoutBoard);
        windows.main->portOverride = port;
#ifdef QH_HAVE_SIMULATOR
        if (simulator) windows.main->MarkSimulatedPort(port);
#endif
        if (windows.main->Start()) rc = QApplication::exec();
    }
    qh::SetDialogs(nullptr);
    return rc;
}
