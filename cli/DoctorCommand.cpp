/*
 * Checks the serial ports of the machine step by step and tells the user what to put right.
 * RunDoctor lists the ports, tests access and locks for the given device or the listed ones, looks
 * at ModemManager on Linux and last, with --port, asks the board itself. Results pass through a
 * CheckList, which numbers them, keeps the overall verdict and either prints at once or collects
 * JSON. The verdict is read from the text: a line given to Add() passes when it starts with "OK",
 * so wording and exit code hang together.
 */
#include "cli/Cli.h"
#include "debug/BoardProbe.h"
#include "link/PortDiagnosis.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace qh::cli {
namespace {

// The checks a first-time user needs, each a numbered line that says OK or what to do.
// With --json the lines are kept and printed as one document at the end.
class CheckList {
public:
    explicit CheckList(bool json) : json(json) {}
    void Add(const QString& text) {
        // The prefix is the whole contract with the functions that build the texts. A translation
        // that moves or drops the leading OK would turn a passed check into a failed one.
        const bool ok = text.startsWith(QLatin1String("OK"));
        Line(text, ok);
        if (!ok) allOk = false;
    }
    void Detail(const QString& text) {
        // Belongs to the check added last, so it must follow its Add() or Info(). QJsonArray hands
        // out a copy, so the last object is taken out, extended and put back.
        if (json && !checks.isEmpty()) {
            QJsonObject last = checks.last().toObject();
            QJsonArray details = last.value(QStringLiteral("details")).toArray();
            details.append(text);
            last.insert(QStringLiteral("details"), details);
            checks.replace(checks.size() - 1, last);
        } else if (!json) {
            Out().Write(QStringLiteral("   %1\n").arg(text));
        }
    }
    // Numbered like a check but without a verdict: plain text, or null under "ok" in the JSON, and
    // no effect on AllOk().
    void Info(const QString& text) { Line(text, std::nullopt); }
    bool AllOk() const { return allOk; }
    void PrintDocument() const {
        if (json) PrintJson(QJsonObject{{QStringLiteral("ok"), allOk}, {QStringLiteral("checks"), checks}});
    }

private:
    // ok: the check's verdict; none for a line that only informs.
    void Line(const QString& text, std::optional<bool> ok) {
        ++number;
        if (!json) {
            // The number goes in first and the text last, so a percent sign in the text is not
            // taken for a placeholder.
            Out().Write(QStringLiteral("%1. %2\n").arg(number).arg(text), !ok   ? Role::Plain
                                                                          : *ok ? Role::Ok
                                                                                : Role::Error);
            return;
        }
        checks.append(QJsonObject{{QStringLiteral("number"), number},
                                  {QStringLiteral("ok"), ok ? QJsonValue(*ok) : QJsonValue()},
                                  {QStringLiteral("text"), text},
                                  {QStringLiteral("details"), QJsonArray()}});
    }

    bool json;
    int number = 0;
    bool allOk = true;
    QJsonArray checks;
};

QString BoardLine(const QString& port, const ProbeResult& r) {
    using A = ProbeResult::Answer;
    // Only a known and compatible firmware gets a text that starts with OK; the other answers are
    // worded without it, so CheckList counts them as failures.
    switch (r.answer) {
    case A::Firmware:
        if (!r.versionKnown)
            return QCoreApplication::translate(
                       "qhtool", "An %1 antwortet eine Firmware auf die Synchronisation, meldet aber keine "
                                 "Version: ist es ein Steer-Board?")
                .arg(port);
        if (!r.compatible)
            return QCoreApplication::translate(
                       "qhtool",
                       "An %1 antwortet ein Steer-Board mit Firmware %2, die nicht zu diesem Programm "
                       "passt: ein Firmware-Update (qhtool update FILE --port %1) hilft. %3")
                .arg(port, r.version, r.incompatibleText.simplified());
        return QCoreApplication::translate("qhtool",
                                           "OK: an %1 antwortet ein Steer-Board, Firmware %2 (kompatibel).")
            .arg(port, r.version);
    case A::Bootloader:
        return QCoreApplication::translate(
                   "qhtool", "An %1 antwortet der Bootloader, nicht die Firmware: das Board neu starten oder "
                             "eine Firmware aufspielen (qhtool update FILE --port %1).")
            .arg(port);
    case A::Silent:
        return QCoreApplication::translate(
                   "qhtool",
                   "An %1 antwortet innerhalb einer Sekunde kein Board: ist es eingeschaltet, ist es "
                   "das richtige Gerät, stimmen Kabel (TX/RX gekreuzt) und 57600 Baud?")
            .arg(port);
    case A::CannotOpen:
        break;
    }
    return QCoreApplication::translate("qhtool", "%1 lässt sich nicht öffnen: %2").arg(port, r.error);
}

QString DevicePath(const QString& port) {
    return DevicePathOf(port);
}

int RunDoctor(const QStringList& args) {
    Options opts(args);
    QString port;
    const bool havePort = opts.Value(QStringLiteral("--port"), port);
    const bool json = JsonOption(opts);
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    if (havePort && port.isEmpty()) {
        PrintError(QStringLiteral("--port takes a device or auto"));
        return Usage;
    }
    CheckList checks(json);
    const QList<PortEntry> ports = ListPorts();
    if (ports.isEmpty())
        checks.Add(QCoreApplication::translate(
            "qhtool", "Keine seriellen Schnittstellen gefunden: ist der Adapter eingesteckt? "
                      "(lsusb und sudo dmesg | tail zeigen, ob das System ihn erkennt)"));
    else
        checks.Info(QCoreApplication::translate("qhtool", "Gefundene Schnittstellen:"));
    for (const PortEntry& e : ports)
        checks.Detail(PortLine(e));

    if (havePort && !ResolvePort(port)) {
        checks.PrintDocument();
        return Failed;
    }
    // Without --port the listed ports are all examined, but none is probed for a board further
    // down.
    QStringList devices;
    if (havePort)
        devices << DevicePath(port);
    else
        for (const PortEntry& e : ports)
            devices << e.devicePath;
    for (const QString& device : devices) {
        checks.Add(AccessLine(device, ReadAccessFacts(device)));
        if (const auto holder = ReadLockHolder(device)) checks.Add(InUseText(device, holder));
    }

#ifdef Q_OS_LINUX
    // Stays null without --port or when the port is not in the list; otherwise it points into
    // ports, which outlives the call below.
    const PortEntry* given = nullptr;
    // Both sides are resolved through symbolic links, so a /dev/serial/by-id name matches the
    // /dev/ttyUSB0 it points to. A path that does not exist resolves to an empty string; without
    // the isEmpty() test two such paths would count as equal.
    const QString canonical = havePort ? QFileInfo(DevicePath(port)).canonicalFilePath() : QString();
    for (const PortEntry& e : ports)
        if (!canonical.isEmpty() && QFileInfo(e.devicePath).canonicalFilePath() == canonical) given = &e;
    checks.Add(ModemManagerLine(ModemManagerRunning(), given));
#endif

    if (havePort) checks.Add(BoardLine(DevicePath(port), ProbeBoard(port)));
    checks.PrintDocument();
    // Without --port a problem on one listed device is enough for Failed, since AllOk() covers
    // them all.
    return checks.AllOk() ? Success : Failed;
}

// Built before main(), when no translator is installed yet, so the texts are only marked for
// translation here.
const Command doctor(
    "doctor", QT_TRANSLATE_NOOP("qhtool", "doctor [--port GERÄT|auto] [--json]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "prüft die seriellen Schnittstellen Schritt für Schritt: welche es gibt, ob dieser Benutzer sie "
        "öffnen darf, ob ModemManager sie stört; mit --port auch, ob ein Board antwortet und mit welcher "
        "Firmware; --json gibt die Prüfungen als ein JSON-Dokument aus"),
    RunDoctor);

} // namespace
} // namespace qh::cli
