#include "base/Dialogs.h"
#include "base/Language.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "cli/Cli.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#else
#include <QTimer>
#include <atomic>
#endif

using namespace qh::cli;

namespace {

void PrintHelp() {
    QString text = QStringLiteral(
        "qhtool - the Quendelhorn-Tool on the command line\n\n"
        "usage: qhtool [--settings FILE] COMMAND [OPTIONS]\n\n"
        "  --settings FILE   keep the settings in this INI file instead of the user's settings\n\n"
        "commands:\n");
    for (const CommandInfo& c : Commands())
        text += QStringLiteral("  %1\n      %2\n").arg(c.synopsis, c.help);
    text += QStringLiteral("\nexit codes: 0 success, 1 the operation failed, 2 usage error\n");
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

void PrintUsage(const CommandInfo& c) {
    std::fprintf(stderr, "usage: qhtool %s\n", c.synopsis.toLocal8Bit().constData());
}

// Ctrl-C and SIGTERM end the running command through the event loop: the handler
// only writes a byte to a pipe (elsewhere: sets a flag the loop looks at), the loop
// does the rest.
void EndByLoop() {
    qh::SetTerminating(true);
    QCoreApplication::exit(130);
}

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

volatile std::sig_atomic_t signalCount = 0;

// The loop may not be running: a blocking system call (open() of a FIFO, a stuck
// device) never returns to it. What has not ended within this time ends here, and
// a second Ctrl-C ends it at once.
constexpr unsigned SignalGraceSeconds = 1;

void OnAlarm(int) {
    ::_exit(Failed);
}

void OnSignal(int) {
    if (signalCount != 0) ::_exit(Failed);
    signalCount = 1;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
    ::alarm(SignalGraceSeconds);
}

void StopSignalGrace() {
    ::alarm(0);
}

void WatchSignals() {
    if (::pipe(signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        EndByLoop();
    });
    std::signal(SIGALRM, OnAlarm);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}
#else
std::atomic<bool> signalled{false};

void OnSignal(int) {
    signalled = true;
}

void WatchSignals() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (signalled.exchange(false)) EndByLoop();
    });
    timer->start(50);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

void StopSignalGrace() {}
#endif

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qhtool"));
    WatchSignals();
    qh::SetDialogs(&TheCliDialogs());
    // No window waits for repaints: a reply wait may block on the port itself.
    qh::SerialLink::SetWaitsOnPort(true);

    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == QLatin1String("--settings")) {
        qh::Settings().UseFile(args[1]);
        args = args.mid(2);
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
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        PrintHelp();
        return args.isEmpty() ? Usage : Success;
    }
    const QString name = args.takeFirst();
    for (const CommandInfo& c : Commands()) {
        if (c.name != name) continue;
        if (args.contains(QLatin1String("--help"))) {
            std::printf("usage: qhtool %s\n  %s\n", c.synopsis.toLocal8Bit().constData(),
                        c.help.toLocal8Bit().constData());
            return Success;
        }
        if (!qh::Settings().Usable()) {
            PrintError(qh::Settings().Problem());
            return Failed;
        }
        int rc = c.run(args);
        StopSignalGrace();
        if (rc == Usage) PrintUsage(c);
        // An interrupted operation did not succeed, whatever it got to say; commands
        // that run until interrupted end so on purpose.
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
