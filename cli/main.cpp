#include "app/Dialogs.h"
#include "app/SettingsStore.h"
#include "app/Wait.h"
#include "cli/Cli.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>

using namespace qh::cli;

namespace {

void PrintHelp() {
    QString text = QStringLiteral(
        "qhtool - the Quendelhorn-Tool on the command line\n\n"
        "usage: qhtool [--settings FILE] COMMAND [OPTIONS]\n\n"
        "  --settings FILE   keep the settings in this INI file instead of the user's settings\n\n"
        "commands:\n");
    for (const CommandInfo& c : Commands()) text += QStringLiteral("  %1\n      %2\n").arg(c.synopsis, c.help);
    text += QStringLiteral("\nexit codes: 0 success, 1 the operation failed, 2 usage error\n");
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

void OnSignal(int) {
    qh::SetTerminating(true);
    if (QCoreApplication::instance()) QCoreApplication::instance()->exit(130);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qhtool"));
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    qh::SetDialogs(&TheCliDialogs());

    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == QLatin1String("--settings")) {
        qh::Settings().UseFile(args[1]);
        args = args.mid(2);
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
            std::printf("usage: qhtool %s\n  %s\n", c.synopsis.toLocal8Bit().constData(), c.help.toLocal8Bit().constData());
            return Success;
        }
        const int rc = c.run(args);
        qh::Settings().Sync();
        return rc;
    }
    PrintError(QStringLiteral("unknown command '%1' (qhtool --help lists them)").arg(name));
    return Usage;
}
