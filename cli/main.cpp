#include "base/Dialogs.h"
#include "base/Language.h"
#include "base/SettingsStore.h"
#include "base/StopSignals.h"
#include "base/Wait.h"
#include "cli/Cli.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

using namespace qh::cli;

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("qhtool", text);
}

QString UsageLine(const QString& synopsis) {
    return Tr(QT_TRANSLATE_NOOP("qhtool", "Aufruf: qhtool %1")).arg(synopsis);
}

// packaging/QhtoolManPage.cmake reads this shape (in each language) into the manual page.
void PrintHelp() {
    QString text =
        Tr(QT_TRANSLATE_NOOP("qhtool", "qhtool - das Quendelhorn-Tool auf der Kommandozeile")) +
        QStringLiteral("\n\n") +
        UsageLine(Tr(QT_TRANSLATE_NOOP("qhtool", "[--settings DATEI] BEFEHL [OPTIONEN]"))) +
        QStringLiteral("\n\n") +
        Tr(QT_TRANSLATE_NOOP("qhtool", "  --settings DATEI  die Einstellungen in dieser INI-Datei statt "
                                       "in denen des Benutzers halten")) +
        QStringLiteral("\n\n") + Tr(QT_TRANSLATE_NOOP("qhtool", "Befehle:")) + QStringLiteral("\n");
    for (const CommandInfo& c : Commands())
        text += QStringLiteral("  %1\n      %2\n").arg(c.Synopsis(), c.Help());
    text += QStringLiteral("\n") +
            Tr(QT_TRANSLATE_NOOP(
                "qhtool", "Rückgabewerte: 0 Erfolg, 1 der Vorgang ist misslungen, 2 falscher Aufruf")) +
            QStringLiteral("\n");
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

void PrintUsage(const CommandInfo& c) {
    std::fprintf(stderr, "%s\n", UsageLine(c.Synopsis()).toLocal8Bit().constData());
}

// Time for the command to end after a stop signal (the bootloader's leave takes 300 ms).
constexpr unsigned SignalGraceSeconds = 1;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qhtool"));
    // Ctrl-C, SIGTERM, SIGHUP and a closed output end the running command the same way:
    // its waits end, and a board in its bootloader still gets its exit command.
    qh::WatchStopSignals(RequestStop, SignalGraceSeconds);
    qh::SetDialogs(&TheCliDialogs());
    // No window waits for repaints: a reply wait may block on the port itself.
    qh::SerialLink::SetWaitsOnPort(true);

    QStringList args = app.arguments().mid(1);
    // The options before the command, in any order (--language may also follow it).
    bool settingsWithoutFile = false;
    for (qsizetype i = 0; i < args.size();) {
        if (args[i] == QLatin1String("--settings")) {
            if (i + 1 >= args.size()) {
                settingsWithoutFile = true;
                args.remove(i);
                break;
            }
            qh::Settings().UseFile(args[i + 1]);
            args.remove(i, 2);
        } else if (args[i].startsWith(QLatin1String("--settings="))) {
            qh::Settings().UseFile(args[i].mid(int(std::strlen("--settings="))));
            args.remove(i);
        } else if (args[i] == QLatin1String("--language")) {
            i += 2;
        } else if (args[i].startsWith(QLatin1String("--language="))) {
            ++i;
        } else {
            break;
        }
    }
    // --language stands before or after the command; the help follows it.
    QString languageProblem;
    const auto language =
        qh::ChooseLanguage(qh::OptionValue(args, QStringLiteral("--language")), &languageProblem);
    if (!language) {
        PrintError(languageProblem);
        return Usage;
    }
    for (qsizetype i = 0; i < args.size();) {
        if (args[i] == QLatin1String("--language"))
            args.remove(i, std::min<qsizetype>(2, args.size() - i));
        else if (args[i].startsWith(QLatin1String("--language=")))
            args.remove(i);
        else
            ++i;
    }
    qh::InstallTranslators(*language);
    if (settingsWithoutFile) {
        PrintError(Tr(QT_TRANSLATE_NOOP("qhtool", "--settings braucht eine Datei")));
        return Usage;
    }
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        PrintHelp();
        return args.isEmpty() ? Usage : Success;
    }
    const QString name = args.takeFirst();
    for (const CommandInfo& c : Commands()) {
        if (c.name != name) continue;
        if (args.contains(QLatin1String("--help"))) {
            std::printf("%s\n  %s\n", UsageLine(c.Synopsis()).toLocal8Bit().constData(),
                        c.Help().toLocal8Bit().constData());
            return Success;
        }
        if (!qh::Settings().Usable()) {
            PrintError(qh::Settings().Problem());
            return Failed;
        }
        int rc = c.run(args);
        qh::EndStopGrace();
        if (rc == Usage) PrintUsage(c);
        // An interrupted command did not finish, whatever it got to say (a monitor too:
        // only --duration ends it complete); only the simulated board is meant to end so.
        if (qh::Terminating() && !c.runsUntilInterrupted) {
            PrintError(QStringLiteral("interrupted"));
            rc = Failed;
        }
        qh::Settings().Sync();
        return rc;
    }
    PrintError(QStringLiteral("unknown command '%1' (qhtool --help lists them)").arg(name));
    return Usage;
}
