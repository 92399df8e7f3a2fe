/*
 * Carries out the firmware update and the EEPROM reinitialisation, for one board or for several at
 * once. Both commands gather their options in a RunOptions and go through Dispatch, which picks
 * RunSingle or RunMany; both of those end in RunJob, where the actual UpdateRun happens. With
 * --version the firmware file is first fetched from the version list. Arguments, the report path
 * and the user's consent are settled before a port is opened, so a refused command leaves the
 * boards untouched.
 */
#include "base/Dialogs.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "cli/BoardRuns.h"
#include "cli/Cli.h"
#include "cli/VersionsCommand.h"
#include "debug/DebugSession.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FlashImage.h"
#include "firmware/UpdateFlow.h"
#include "link/SerialLink.h"
#include "params/SetTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <functional>
#include <memory>

namespace qh::cli {
namespace {

// What the runs of one command share; read from the settings before any board starts.
struct RunOptions {
    QString file;
    bool verify = true;
    bool noBackup = false;
    BackupPolicy policy = BackupPolicy::On;
    QString backupRoot;
    uint8_t address = 0;
    HcxKeys keys;
    QString report;
    QString title;                             // --version: the list entry the file came from
    FirmwareBoard target = FirmwareBoard::Any; // --version: the board its tab names

    // Fills only what comes from the stored settings; the command line is laid over it afterwards
    // by RunUpdate, RunEepromReinit and TakePorts.
    static RunOptions FromSettings() {
        RunOptions o;
        o.policy = BackupPolicySetting();
        o.backupRoot = DefaultBackupsFolder();
        o.address = uint8_t(DebugSession::StoredDeviceAddress(Settings()));
        o.keys = HcxKeys::FromSettings();
        return o;
    }
};

// The sets go out on the link as the bootloader's frames do; no poll runs in qhtool.
std::unique_ptr<SetTransfer> SetsOn(SerialLink& link, uint8_t address) {
    // The transfer holds the link by reference and sends through it, so it must not outlive the
    // link. Callers here either use it within one expression or hand it to a run that ends before
    // the link does.
    return std::make_unique<SetTransfer>(
        link,
        [&link](char letter, uint8_t a, std::span<const uint8_t> payload) {
            link.SendFrame(letter, a, uint32_t(payload.size()), payload);
        },
        address);
}

// The callbacks capture the link by reference but copy the address, so the setup can be moved into
// a run as long as the link lives on. backupRoot is a parameter of its own because parallel runs
// give each board a different one.
UpdateSetup SetupFor(SerialLink& link, const RunOptions& o, const QString& backupRoot) {
    UpdateSetup s;
    // --no-backup works by leaving sets unassigned; the policy is passed on unchanged. askVersion
    // below is set either way, so the board's version can still be asked for.
    if (!o.noBackup) s.sets = [&link, address = o.address] { return SetsOn(link, address); };
    s.policy = o.policy;
    s.backupRoot = backupRoot;
    s.target = o.target;
    s.fileName = QFileInfo(o.file).fileName();
    s.askVersion = [&link, address = o.address] { return SetsOn(link, address)->ReadVersion(); };
    return s;
}

// Gives an empty string when no backup was made or its folder cannot be read, so the report then
// simply has no version from before the run.
QString VersionOfBackup(const QString& folder) {
    BackupFiles files;
    return !folder.isEmpty() && ReadBackupFolder(folder, files, nullptr) ? files.boardVersion : QString();
}

// The firmware has just started again: the time of one read to answer.
QString VersionAfter(SerialLink& link, const RunOptions& o) {
    return link.IsOpen() ? SetsOn(link, o.address)->ReadVersion() : QString();
}

// Selects the branch in RunJob and the command name in the report. Only Update needs a firmware
// file.
enum class Job { Update, Eeprom };

// One board, as both the single run and each board of a parallel run do it.
// read: the firmware file into image (update only).
bool RunJob(Job job, SerialLink& link, Console& out, Dialogs& dialogs, FirmwareImage& image,
            const RunOptions& o, UpdateSetup setup, const std::function<bool()>& read, QString& backup,
            bool* eepromUnacknowledged = nullptr) {
    // The run takes over the setup but only borrows link, console, dialogs and image. Its backup
    // folder and session are read out below, before it is destroyed.
    UpdateRun run(link, out, dialogs, image, std::move(setup));
    bool ok = false;
    if (job == Job::Update) {
        ok = run.UpdateFirmware(read, o.verify);
    } else {
        ok = run.ReinitialiseEeprom();
        // Tells a missing acknowledgement from other failures. The flag is set only when the run
        // failed, its session has a block size above 0 and no acknowledgement was recorded. A
        // failure with block size 0 leaves it false, and the caller falls back on another message.
        if (eepromUnacknowledged)
            *eepromUnacknowledged = !ok && run.Session().blockSize > 0 && !run.Session().eepromAcknowledged;
    }
    // Taken over after failed runs too, so a backup made before the failure still appears in the
    // outcome.
    backup = run.BackupFolder();
    return ok;
}

// Prints an error itself only when the file cannot be opened, with a general text if the reader
// gave none. For other failures it just returns false; the reader was given out for its own lines.
bool ReadFile(const RunOptions& o, Console& out, FirmwareImage& image, bool portOpen) {
    QString error;
    const ReadResult r = ReadFirmwareFile(o.file, out, image, portOpen, o.keys, &error);
    if (r == ReadResult::CannotOpen)
        PrintError(error.isEmpty() ? QStringLiteral("cannot open %1").arg(o.file) : error);
    return r == ReadResult::Ok;
}

const QString EepromUnacknowledged = QStringLiteral("the bootloader did not acknowledge the EEPROM write");

// stdout as ever, with the lines kept for the report's message.
class KeepingConsole : public Console {
public:
    explicit KeepingConsole(const QString& port) : kept(port, false) {}
    // Each text goes to stdout and into the kept copy. Clear and the progress calls go to stdout
    // alone, so clearing the screen does not lose the message for the report.
    void Write(const QString& text, Role role) override {
        Out().Write(text, role);
        kept.Write(text, role);
    }
    void Clear() override { Out().Clear(); }
    void Progress(const QString& step, qint64 done, qint64 total) override {
        Out().Progress(step, done, total);
    }
    void ProgressDone() override { Out().ProgressDone(); }
    // Finish has to come first, before the last line is asked for. RunSingle calls this once,
    // after the job is over.
    QString LastWord() {
        kept.Finish();
        return kept.LastWord();
    }

private:
    BoardConsole kept;
};

QString CommandName(Job job) {
    return job == Job::Update ? QStringLiteral("update") : QStringLiteral("eeprom-reinit");
}

// One --port: the run as it has always printed, on stdout.
int RunSingle(Job job, const QString& port, const RunOptions& o) {
    QElapsedTimer clock;
    clock.start();
    // The report's header data, built before the port is opened so that a failed opening can be
    // reported as well.
    const BoardRunSetup run{CommandName(job), o.file, o.report, o.title};
    BoardOutcome outcome;
    outcome.port = port;
    // Set in advance for the early return below, where the port cannot be opened. After a real run
    // it is worked out again from Terminating.
    outcome.finished = true;
    SerialLink link;
    QObject::connect(&link, &SerialLink::PortLost,
                     [](const QString& text) { Out().Write(text, Role::Error); });
    if (!OpenPort(link, port)) {
        outcome.message = QStringLiteral("cannot open %1").arg(port);
        if (!o.report.isEmpty()) WriteBoardReport(o.report, run, {outcome});
        return Failed;
    }
    // From here on the link's own name for the port is used, which may differ from what the user
    // typed.
    outcome.port = link.Port();
    outcome.serial = SerialNumberOf(link.Port());
    UpdateSetup setup = SetupFor(link, o, o.backupRoot);
    // The backup's folder on its own line, whole.
    setup.backupMade = [](const QString& folder) {
        Out().Write(
            QStringLiteral("\n\r") +
            QCoreApplication::translate("qhtool", "Sicherung: %1").arg(QDir::toNativeSeparators(folder)));
    };
    bool unacknowledged = false;
    KeepingConsole out(outcome.port);
    // A single run works on the program's shared image, whereas RunMany gives each board an image
    // of its own.
    FirmwareImage& image = TheFirmwareImage();
    // Handed over as a callback, so the file is read when the update asks for it. By then the port
    // is open, and link.IsOpen() is evaluated at that moment.
    const auto read = [&] { return ReadFile(o, out, image, link.IsOpen()); };
    outcome.ok = RunJob(job, link, out, TheDialogs(), image, o, std::move(setup), read, outcome.backup,
                        &unacknowledged);
    Out().Write(QStringLiteral("\n"));
    if (unacknowledged) PrintError(EepromUnacknowledged);
    if (!o.report.isEmpty()) {
        outcome.finished = !Terminating();
        // The order decides which message wins: an interruption comes before everything else, then
        // success, then the missing acknowledgement, and last the final line the console kept.
        outcome.message = !outcome.finished ? QStringLiteral("interrupted")
                          : outcome.ok      ? QStringLiteral("OK")
                          : unacknowledged  ? EepromUnacknowledged
                                            : out.LastWord();
        // The clock started before the port was opened, so opening counts. Asking for the new
        // version below does not, as the time is already taken; 2500 ms is reported as 2.5.
        outcome.seconds = clock.elapsed() / 1000.0;
        outcome.versionBefore = VersionOfBackup(outcome.backup);
        // Must come before link.Close(), since VersionAfter returns an empty string on a closed
        // link. A failed run is not asked.
        if (outcome.ok) outcome.versionAfter = VersionAfter(link, o);
    }
    link.Close();
    // A report that cannot be written makes the command fail even if the board was updated, so a
    // script never gets Success without the report it asked for.
    if (!o.report.isEmpty() && !WriteBoardReport(o.report, run, {outcome})) return Failed;
    return outcome.ok ? Success : Failed;
}

// Several ports: each board on its own thread, with its own link, image and backup folder.
// The file is read once, before any board is touched: each board is told the reading's
// lines and flashes its own copy of the image.
int RunMany(Job job, const QStringList& ports, const RunOptions& o) {
    // This image and the recorded lines are captured by reference by each board's function. They
    // are filled here, before RunOnBoards, and only read afterwards; writing to them later would
    // race between the threads.
    const auto file = std::make_unique<FirmwareImage>();
    RecordingConsole reading;
    const BoardRunSetup run{CommandName(job), o.file, o.report, o.title};
    // An EEPROM job skips the reading, and its image stays empty.
    if (job == Job::Update && !ReadFile(o, reading, *file, true)) {
        Out().Write(reading.Text() + QStringLiteral("\n"));
        std::vector<BoardOutcome> untouched;
        // The file could not be used, so each port gets an entry with the same message: the
        // recorded text with line breaks and runs of spaces folded to single spaces.
        for (const QString& port : ports)
            untouched.push_back(
                {port, SerialNumberOf(port), true, false, reading.Text().simplified(), 0, {}, {}, {}});
        if (!o.report.isEmpty()) WriteBoardReport(o.report, run, untouched);
        return Failed;
    }
    // The function runs once for each board and keeps its link, image and flags as locals. What it
    // shares with the other boards is read-only, and its results go into its own b.outcome.
    return RunOnBoards(run, ports, [&](BoardContext& b) {
        SerialLink link;
        QObject::connect(&link, &SerialLink::PortLost,
                         [&b](const QString& text) { b.console.Write(text, Role::Error); });
        if (!OpenBoardLink(link, b)) return false;
        const auto image = std::make_unique<FirmwareImage>();
        // Takes the place of reading the file: it copies the shared image and replays the recorded
        // lines with their roles into this board's console. It cannot fail, because an unreadable
        // file has already ended RunMany above.
        const auto read = [&] {
            *image = *file;
            for (const RecordingConsole::Entry& e : reading.entries)
                b.console.Write(e.text, e.role);
            return true;
        };
        bool unacknowledged = false;
        const bool ok = RunJob(job, link, b.console, b.dialogs, *image, o,
                               SetupFor(link, o, BoardBackupRoot(o.backupRoot, b.port, b.outcome.serial)),
                               read, b.outcome.backup, &unacknowledged);
        // Only this failure gets its message here; in other cases the outcome's message is left
        // alone.
        if (unacknowledged) b.outcome.message = EepromUnacknowledged;
        b.outcome.versionBefore = VersionOfBackup(b.outcome.backup);
        // Asked while the link is still open, as in RunSingle.
        if (ok) b.outcome.versionAfter = VersionAfter(link, o);
        link.Close();
        return ok;
    });
}

// --port once or more (see PortsOf), --report FILE.
bool TakePorts(Options& opts, QStringList& ports, RunOptions& o) {
    ports = opts.Values(QStringLiteral("--port"));
    opts.Value(QStringLiteral("--report"), o.report);
    // An empty value among several is refused as well, so "--port A --port" with an empty second
    // value does not run on A alone.
    if (ports.isEmpty() || ports.contains(QString())) {
        PrintError(QStringLiteral("--port DEV is required"));
        return false;
    }
    return true;
}

int Dispatch(Job job, const QStringList& ports, const RunOptions& o) {
    // A single named port takes the single run. "all" goes through PortsOf and RunMany even if it
    // turns out to be one board, so the form of the output does not depend on how many adapters
    // are plugged in.
    if (ports.size() == 1 && ports[0] != QLatin1String("all")) return RunSingle(job, ports[0], o);
    int failure = Failed;
    const QStringList resolved = PortsOf(ports, &failure);
    // An empty result means nothing can be run; PortsOf can choose the exit code through failure,
    // which otherwise stays Failed.
    if (resolved.isEmpty()) return failure;
    return RunMany(job, resolved, o);
}

// --version TITLE: the entry fetched as `versions --download` fetches it; o's file and
// target its file and tab. 0, else the exit code.
int FetchByTitle(const VersionSource& source, RunOptions& o) {
    std::optional<update::EntryDownload> entry;
    // A result of 0 guarantees that entry is set, which is why it is dereferenced below without a
    // check.
    if (const int result = FetchVersionEntry(source, o.title, entry)) return result;
    if (!entry->IsBoardFirmware()) {
        PrintError(
            QStringLiteral("'%1' (%2) is no firmware file of the SteerBoard or Motorix tab; nothing written")
                .arg(o.title, QDir::toNativeSeparators(entry->path)));
        return Failed;
    }
    o.file = QFileInfo(entry->path).absoluteFilePath();
    // A file from the list is tied to the board its tab names. A file given by path keeps
    // FirmwareBoard::Any.
    o.target = FirmwareBoardOfProduct(entry->tab);
    Out().Write(QCoreApplication::translate("qhtool", "Firmware \"%1\": %2\n")
                    .arg(o.title, QDir::toNativeSeparators(o.file)));
    return Success;
}

int RunUpdate(const QStringList& args) {
    Options opts(args);
    RunOptions o = RunOptions::FromSettings();
    o.verify = !opts.Flag(QStringLiteral("--no-verify"));
    o.noBackup = opts.Flag(QStringLiteral("--no-backup"));
    VersionSource source;
    QString value;
    const bool byTitle = opts.Value(QStringLiteral("--version"), o.title);
    if (opts.Value(QStringLiteral("--server"), value)) source.server = value;
    if (opts.Value(QStringLiteral("--downloads"), value)) source.downloads = value;
    QStringList ports;
    if (!TakePorts(opts, ports, o)) return Usage;
    // Tests whether the options were given, not whether they have content. They concern only the
    // version list, so the check below refuses them without --version.
    const bool fromList = source.server || source.downloads;
    // Exactly one source is allowed: a FILE and no title, or a title that is not blank and no
    // FILE.
    if (!opts.NoUnknown() || opts.Positional().size() != (byTitle ? 0 : 1) || (fromList && !byTitle) ||
        (byTitle && o.title.trimmed().isEmpty())) {
        PrintError(QStringLiteral("usage: qhtool update FILE|--version TITLE --port DEV [--no-verify] "
                                  "[--no-backup]"));
        return Usage;
    }
    if (byTitle) {
        // The report is checked before the download as well as after it: nothing is
        // fetched for a run that could not report.
        if (const int rc = CheckReport(o.report, {}); rc != Success) return rc;
        if (const int result = FetchByTitle(source, o)) return result;
        // The path of the firmware file is known only after the download, so this second check can
        // compare the report with it.
        if (const int rc = CheckReport(o.report, {{{}, o.file}}); rc != Success) return rc;
    } else {
        o.file = QFileInfo(opts.Positional().first()).absoluteFilePath();
        if (const int rc = CheckReport(o.report, {{{}, opts.Positional().first()}}); rc != Success) return rc;
    }
    // Done once for both sources of the file and before Dispatch, so a refused image reaches no
    // board, however many ports are named.
    if (RefuseBootloaderImage(o.file, TheDialogs())) return Failed;
    return Dispatch(Job::Update, ports, o);
}

int RunEepromReinit(const QStringList& args) {
    Options opts(args);
    // Presets the reply for the confirmation below. If both flags are given, the later assignment
    // stands and the answer is No.
    if (opts.Flag(QStringLiteral("--yes"))) TheCliDialogs().answer = CliDialogs::Answer::Yes;
    if (opts.Flag(QStringLiteral("--no"))) TheCliDialogs().answer = CliDialogs::Answer::No;
    RunOptions o = RunOptions::FromSettings();
    o.noBackup = opts.Flag(QStringLiteral("--no-backup"));
    QStringList ports;
    if (!TakePorts(opts, ports, o)) return Usage;
    if (!opts.NoUnknown() || !opts.Positional().isEmpty()) return Usage;
    if (const int rc = CheckReport(o.report, {}); rc != Success) return rc;
    // One question for every board named.
    if (!ConfirmEepromReinit(TheDialogs())) return Failed;
    return Dispatch(Job::Eeprom, ports, o);
}

const Command update(
    "update",
    QT_TRANSLATE_NOOP(
        "qhtool",
        "update DATEI|--version TITEL [--server SERVER] [--downloads ORDNER] --port GERÄT [--port GERÄT "
        "...|--port all] [--no-verify] [--no-backup] [--report DATEI.json]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "aktualisiert die Firmware des Boards aus einer Datei *.hex oder *.hcx über seinen seriellen "
        "Bootloader (löschen, schreiben, zurücklesen und vergleichen, außer mit --no-verify); "
        "Rückgabewert 0 nur, wenn jeder Schritt gelang; die fünf Parametersätze werden vorher gesichert "
        "(Einstellung BackupBeforeUpdate), außer mit --no-backup. Mehrere --port (oder --port all: jeder "
        "USB-Seriell-Adapter) aktualisieren die Boards zugleich, jedes wie allein, und enden mit einer "
        "Tabelle; --report schreibt sie als JSON. Mit --version holt es den Eintrag TITEL der "
        "Versionsliste wie versions --download (in ORDNER, sonst in den Ordner Downloads) und schreibt ihn, "
        "wenn er eine Firmware des Reiters SteerBoard oder Motorix ist und das Board sich als dieses "
        "meldet"),
    RunUpdate);
// Shares its port, report and dispatch path with update, but takes no file.
const Command eepromReinit(
    "eeprom-reinit",
    QT_TRANSLATE_NOOP(
        "qhtool",
        "eeprom-reinit --port GERÄT [--port GERÄT ...|--port all] [--yes|--no] [--no-backup] [--report "
        "DATEI.json]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "initialisiert das EEPROM des Boards über seinen Bootloader neu, sodass seine Firmware auf die "
        "Standardparameter zurückfällt; fragt vorher, außer mit --yes; sichert vorher die fünf "
        "Parametersätze, außer mit --no-backup; mehrere Boards zugleich wie bei update"),
    RunEepromReinit);

} // namespace
} // namespace qh::cli
