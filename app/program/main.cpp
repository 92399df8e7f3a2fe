#include "app/MainWindow.h"
#include "app/WidgetDialogs.h"
#include "app/program/ProgramWindows.h"
#include "app/program/ReplayView.h"
#include "base/Dialogs.h"
#include "base/Language.h"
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
#include <QCoreApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The options of the command line, in the parser.
struct ProgramOptions {
    // The option members below are initialized before this body runs, although they are written
    // after it, so they are complete when they are added.
    explicit ProgramOptions(QCommandLineParser& parser) {
        parser.setApplicationDescription(QCoreApplication::translate(
            "Program", "Die Steuerplatinen des Quendelhorn beobachten, einstellen und aktualisieren."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(settings);
        parser.addOption(language);
        parser.addOption(port);
        parser.addOption(simulator);
        parser.addOption(replay);
    }
    const QCommandLineOption settings{
        QStringLiteral("settings"),
        QCoreApplication::translate("Program", "Die Einstellungen in dieser INI-Datei halten."),
        QCoreApplication::translate("Program", "DATEI")};
    const QCommandLineOption language{
        QStringLiteral("language"),
        QCoreApplication::translate("Program", "In dieser Sprache (de, en) statt der des Systems sprechen."),
        QCoreApplication::translate("Program", "SPRACHE")};
    const QCommandLineOption port{
        QStringLiteral("port"),
        QCoreApplication::translate("Program", "Diese serielle Schnittstelle für diesen Lauf nehmen."),
        QCoreApplication::translate("Program", "GERÄT")};
    const QCommandLineOption simulator{
        QStringLiteral("simulator"),
        QCoreApplication::translate("Program", "Mit dem eingebauten simulierten Steer-Board verbinden.")};
    const QCommandLineOption replay{
        QStringLiteral("replay"),
        QCoreApplication::translate(
            "Program",
            "Eine Aufzeichnung der Leitung im Debug-Fenster zeigen; keine Schnittstelle wird geöffnet."),
        QCoreApplication::translate("Program", "DATEI")};
};

// The language comes before the first text, the help's included; it may be stored in
// the settings file given on the command line. False when --language names none of ours.
bool InstallLanguage(const QStringList& arguments) {
    // Read from the raw arguments, since the parser cannot exist before the language is known.
    const QString settingsFile = qh::OptionValue(arguments, QStringLiteral("--settings"));
    if (!settingsFile.isEmpty()) qh::Settings().UseFile(settingsFile);
    QString problem;
    const auto language =
        qh::ChooseLanguage(qh::OptionValue(arguments, QStringLiteral("--language")), &problem);
    if (!language) {
        // This runs before the dialogs are registered, so the problem can only go to stderr.
        std::fprintf(stderr, "quendelhorn-tool: %s\n", problem.toLocal8Bit().constData());
        return false;
    }
    qh::InstallTranslators(*language);
    return true;
}

// Needed before the parser runs, because --version prints both values.
void SetNames() {
    QCoreApplication::setApplicationName(QStringLiteral("quendelhorn-tool"));
    QCoreApplication::setApplicationVersion(qh::ProgramVersion);
}

// --help and --version only print: they are answered without asking the window system
// for a display, which a terminal without one does not have.
bool OnlyPrints(int argc, char** argv) {
    // Arguments are compared whole and at any position: "--language en --help" matches at the
    // third argument, while "--helpme" does not match.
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
        if (!InstallLanguage(core.arguments())) return 2;
        QCommandLineParser parser;
        const ProgramOptions options(parser);
        parser.process(core); // prints and ends the program
        return 0;
    }
    QApplication app(argc, argv);
    SetNames();
    if (!InstallLanguage(app.arguments())) return 2;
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

    // InstallLanguage has taken the settings file already.
    if (parser.isSet(options.settings) && qh::OptionValue(args, QStringLiteral("--settings")).isEmpty())
        qh::Settings().UseFile(parser.value(options.settings));
    qh::WidgetDialogs dialogs;
    qh::SetDialogs(&dialogs);
    if (!qh::Settings().Usable()) {
        std::fprintf(stderr, "quendelhorn-tool: %s\n", qh::Settings().Problem().toLocal8Bit().constData());
        qh::TheDialogs().Message(QCoreApplication::translate("Program", "FEHLER"), qh::Settings().Problem(),
                                 qh::MsgIcon::Error);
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
                qh::TheDialogs().Message(QCoreApplication::translate("Program", "FEHLER"), error,
                                         qh::MsgIcon::Error);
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
        // A board in a model: its receiver channels move in the parameter editor.
        qh::sim::SimOptions chatty;
        chatty.chatter = true;
        simulator = std::make_unique<qh::sim::SimHost>(chatty);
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
