#include "app/MainWindow.h"
#include "app/WidgetDialogs.h"
#include "app/program/ProgramWindows.h"
#include "base/Dialogs.h"
#include "base/Language.h"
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

    // The language comes before the first text, the help's included; it may be
    // stored in the settings file given on the command line.
    const QStringList arguments = app.arguments();
    const QString settingsFile = qh::OptionValue(arguments, QStringLiteral("--settings"));
    if (!settingsFile.isEmpty()) qh::Settings().UseFile(settingsFile);
    QString languageProblem;
    const auto language =
        qh::ChooseLanguage(qh::OptionValue(arguments, QStringLiteral("--language")), &languageProblem);
    if (!language) {
        std::fprintf(stderr, "quendelhorn-tool: %s\n", languageProblem.toLocal8Bit().constData());
        return 2;
    }
    qh::InstallTranslators(*language);

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "Program", "Die Steuerplatinen des Quendelhorn beobachten, einstellen und aktualisieren."));
    parser.addHelpOption();
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QCoreApplication::translate("Program", "Die Einstellungen in dieser INI-Datei halten."),
        QCoreApplication::translate("Program", "DATEI"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QCoreApplication::translate("Program", "Diese serielle Schnittstelle für diesen Lauf nehmen."),
        QCoreApplication::translate("Program", "GERÄT"));
    const QCommandLineOption simOption(
        QStringLiteral("simulator"),
        QCoreApplication::translate("Program", "Mit dem eingebauten simulierten Steer-Board verbinden."));
    const QCommandLineOption languageOption(
        QStringLiteral("language"),
        QCoreApplication::translate("Program", "In dieser Sprache (de, en) statt der des Systems sprechen."),
        QCoreApplication::translate("Program", "SPRACHE"));
    parser.addOption(settingsOption);
    parser.addOption(languageOption);
    parser.addOption(portOption);
    parser.addOption(simOption);
    QStringList args = app.arguments();
    args.removeAll(QStringLiteral("/no_qh"));
    parser.process(args);

    if (parser.isSet(settingsOption) && settingsFile.isEmpty())
        qh::Settings().UseFile(parser.value(settingsOption));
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
        if (windows.main->Start()) rc = QApplication::exec();
    }
    qh::SetDialogs(nullptr);
    return rc;
}
