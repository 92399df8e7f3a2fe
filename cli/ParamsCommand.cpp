/*
 * Implements the params command: it registers it, picks the subcommand, and runs read, write and
 * show itself, while backup, restore and diff are passed on. A parameter set travels as a
 * ParamRecord: read takes it from the board to text, file or JSON, and write merges a file over
 * the set just read and sends the result. The parsing and loading helpers are shared with the
 * other subcommands. They print the reason for a failure themselves and return false, so a caller
 * only has to choose the exit code.
 */
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "cli/Cli.h"
#include "cli/ParamsBackupCommands.h"
#include "debug/DebugSession.h"
#include "link/Protocol.h"
#include "link/SerialLink.h"
#include "params/ParamBackup.h"
#include "params/ParamDiff.h"
#include "params/ParamExchange.h"
#include "params/ParamFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace qh::cli {
// set is overwritten even when the text is refused; text that is no number leaves 0 in it. Use it
// only after true.
bool ParseSet(const QString& text, int& set) {
    bool ok = false;
    set = text.toInt(&ok);
    if (ok && ParamExchange::IsSet(set)) return true;
    PrintError(QStringLiteral("SET is a parameter set number %1..%2, not '%3'")
                   .arg(ParamExchange::FirstSet)
                   .arg(ParamExchange::LastSet)
                   .arg(text));
    return false;
}

// The device address of the debug window (its stored value), or --address N.
bool ParseAddress(Options& opts, uint8_t& address) {
    // The stored address is put in first, so a missing --address is no error and simply leaves it
    // standing.
    address = uint8_t(DebugSession::StoredDeviceAddress(Settings()));
    QString text;
    if (!opts.Value(QStringLiteral("--address"), text)) return true;
    bool ok = false;
    // Parsed as an int and narrowed only after the range check. Narrowed first, 300 would wrap to
    // 44 and the message could no longer be relied on to catch it.
    const int a = text.toInt(&ok);
    if (!ok || a < DebugSession::MinAddress || a > proto::MaxDeviceAddress) {
        PrintError(QStringLiteral("--address takes a device address %1..%2")
                       .arg(DebugSession::MinAddress)
                       .arg(proto::MaxDeviceAddress));
        return false;
    }
    address = uint8_t(a);
    return true;
}

namespace {

// Adds the message to a failed read, so callers need only return Failed.
bool ReadSet(BoardLink& board, int set, ParamRecord& out) {
    if (board.sets->Read(set, out)) return true;
    PrintError(QStringLiteral("no answer from the Steer-Board to the read of parameter set %1 within %2 ms")
                   .arg(set)
                   .arg(ParamExchange::ReadWatchMs));
    return false;
}

// True says that the transfer took the set. Nothing here reads it back for comparison, as a
// restore does.
bool WriteSet(BoardLink& board, int set, const ParamRecord& r) {
    if (board.sets->Write(set, r)) return true;
    PrintError(QStringLiteral("the parameter set could not be sent"));
    return false;
}

} // namespace

// r is loaded over, not cleared first: a caller may pass a record already filled from the board. A
// folder counts as missing too, and in that case r is not touched.
bool LoadExisting(const QString& file, ParamRecord& r) {
    // The window loads defaults for a missing file; on the command line that hides a typo.
    if (!QFileInfo(file).isFile()) {
        PrintError(QStringLiteral("no parameter file %1").arg(file));
        return false;
    }
    QString error;
    if (LoadParamFile(file, r, &error)) return true;
    PrintError(error);
    return false;
}

// Each field appears twice: value is the text made for display, raw is the number in the record's
// byte. A script can thus compute with raw without parsing the text.
QJsonObject RecordJson(const ParamRecord& r) {
    QJsonArray fields;
    for (const ParamField& f : ParamFields())
        fields.append(QJsonObject{{QStringLiteral("page"), f.page},
                                  {QStringLiteral("caption"), f.caption},
                                  {QStringLiteral("byte"), f.byte},
                                  {QStringLiteral("value"), FieldText(f, r)},
                                  {QStringLiteral("raw"), int(r[f.byte])}});
    return {{QStringLiteral("name"), r.Name()}, {QStringLiteral("fields"), fields}};
}

QJsonObject DiffJson(const ParamDiffResult& d) {
    QJsonArray rows;
    for (const ParamDiffRow& row : d.differing) {
        // The diff row carries only an index into ParamFields(); page and caption are looked up
        // there, so the index has to come from that same table. Fields that are equal get no row.
        const ParamField& f = ParamFields()[size_t(row.field)];
        rows.append(QJsonObject{{QStringLiteral("page"), f.page},
                                {QStringLiteral("caption"), f.caption},
                                {QStringLiteral("left"), row.left},
                                {QStringLiteral("right"), row.right}});
    }
    return {{QStringLiteral("same"), d.Same()},
            {QStringLiteral("equal"), d.equal},
            {QStringLiteral("differing"), rows}};
}

namespace {

int RunRead(Options& opts) {
    QString port, out;
    uint8_t address = 0;
    int set = 0;
    const bool hasPort = opts.Value(QStringLiteral("--port"), port);
    const bool hasOut = opts.Value(QStringLiteral("-o"), out);
    const bool json = JsonOption(opts);
    if (!ParseAddress(opts, address) || !opts.NoUnknown()) return Usage;
    const QStringList pos = opts.Positional();
    if (pos.size() != 1 || !hasPort) {
        PrintError(QStringLiteral("usage: params read SET --port DEV [-o FILE.qhp] [--json]"));
        return Usage;
    }
    if (!ParseSet(pos[0], set)) return Usage;
    // Compares -o with the path of the port while neither is open, so a clash ends the command
    // before the board is read or a file written.
    if (!OutputsApart({{QStringLiteral("--port"), PortPath(port)}}, {{QStringLiteral("-o"), out}}))
        return Usage;
    BoardLink board;
    ParamRecord r;
    if (!board.Open(port, address) || !ReadSet(board, set, r)) return Failed;
    // Changes the record before its first use, so the text, the saved file and the JSON all come
    // from the same state and agree with each other.
    TakeAsShown(r);
    if (!json) {
        Out().Write(QCoreApplication::translate("qhtool", "Parametersatz %1 : %2\n")
                        .arg(set)
                        .arg(Printable(r.Name())),
                    Role::Error);
        Out().Write(DescribeRecord(r));
    }
    // Saving comes before the JSON document: if it fails, the command ends without a document, and
    // a document that names a file means that the file was saved.
    if (hasOut) {
        QString error;
        if (!SaveParamFile(out, r, &error)) {
            PrintError(error);
            return Failed;
        }
        Out().Write(QCoreApplication::translate("qhtool", "gesichert in %1\n").arg(out), Role::Ok);
    }
    if (json) {
        QJsonObject doc = RecordJson(r);
        doc.insert(QStringLiteral("set"), set);
        if (hasOut) doc.insert(QStringLiteral("file"), QFileInfo(out).absoluteFilePath());
        PrintJson(doc);
    }
    return Success;
}

// The order matters: arguments, then the file, then a read of the board, and the write last. A
// failure in any earlier step returns before anything has been written to the board.
int RunWrite(Options& opts) {
    QString port;
    uint8_t address = 0;
    int set = 0;
    const bool hasPort = opts.Value(QStringLiteral("--port"), port);
    const bool yes = opts.Flag(QStringLiteral("--yes"));
    const bool no = opts.Flag(QStringLiteral("--no"));
    if (!ParseAddress(opts, address) || !opts.NoUnknown()) return Usage;
    const QStringList pos = opts.Positional();
    if (pos.size() != 2 || !hasPort || (yes && no)) {
        PrintError(QStringLiteral("usage: params write SET FILE.qhp --port DEV [--yes|--no]"));
        return Usage;
    }
    if (!ParseSet(pos[0], set)) return Usage;
    // Set ahead of CheckFunctionDependencies below, which gets the same dialogs object for its
    // questions.
    TheCliDialogs().answer = yes  ? CliDialogs::Answer::Yes
                             : no ? CliDialogs::Answer::No
                                  : CliDialogs::Answer::Ask;

    // Checked as a restore checks a file, before the board is touched: a value no byte
    // holds is refused, every other goes to the board as it stands.
    ParamRecord fromFile;
    // Remarks from loading that do not stop the write; they are printed as hints once the file has
    // been accepted.
    QStringList notes;
    QString error;
    if (!QFileInfo(pos[1]).isFile()) {
        PrintError(QStringLiteral("no parameter file %1").arg(pos[1]));
        return Failed;
    }
    if (!LoadRestorableParamFile(pos[1], fromFile, &error, &notes)) {
        PrintError(error + QCoreApplication::translate("qhtool", "; nichts geschrieben."));
        return Failed;
    }
    for (const QString& note : notes)
        PrintError(QCoreApplication::translate("qhtool", "Hinweis: %1").arg(note));
    // The file holds neither byte 27 nor 54..57: they come from the set on the board,
    // as in the window, where a file is loaded over the set it has read.
    BoardLink board;
    ParamRecord onBoard;
    // A write needs a successful read first. Without the set on the board there would be nothing
    // to supply the bytes the file lacks, so a silent board ends the command here.
    if (!board.Open(port, address) || !ReadSet(board, set, onBoard)) return Failed;
    ParamRecord r = RestoredRecord(onBoard, fromFile);
    // Works on the merged record, and before it is shown and sent, so the check sees the
    // configuration byte meant for the board and not just the file's.
    CheckFunctionDependencies(r[rec::GlobalConfig], TheCliDialogs());

    Out().Write(QCoreApplication::translate("qhtool", "Sende Parametersatz %1 ('%2', %3 Bytes): %4\n")
                    .arg(set)
                    .arg(QChar(char16_t(ParamExchange::WriteLetter(set))))
                    .arg(rec::Size)
                    .arg(Printable(r.Name())),
                Role::Progress);
    // Printed before sending, so the values are on record even when the write fails.
    Out().Write(DescribeRecord(r));
    if (!WriteSet(board, set, r)) return Failed;
    Out().Write(QStringLiteral("OK\n"), Role::Ok);
    return Success;
}

// Works on the file alone and opens no port. No option is asked for before NoUnknown.
int RunShow(Options& opts) {
    if (!opts.NoUnknown()) return Usage;
    const QStringList pos = opts.Positional();
    if (pos.size() != 1) {
        PrintError(QStringLiteral("usage: params show FILE.qhp"));
        return Usage;
    }
    ParamRecord r;
    if (!LoadExisting(pos[0], r)) return Failed;
    // The same step as in a read from the board, so a file and a set are displayed alike.
    TakeAsShown(r);
    Out().Write(QStringLiteral("%1 : %2\n").arg(pos[0], Printable(r.Name())), Role::Error);
    Out().Write(DescribeRecord(r));
    return Success;
}

int RunParams(const QStringList& args) {
    if (args.isEmpty()) {
        PrintError(QStringLiteral("params takes read, write, show, backup, restore or diff"));
        return Usage;
    }
    // The options start after the subcommand's name, so Positional() in the handlers begins with
    // the first real argument.
    Options opts(args.mid(1));
    const QString sub = args[0];
    if (sub == QLatin1String("read")) return RunRead(opts);
    if (sub == QLatin1String("write")) return RunWrite(opts);
    if (sub == QLatin1String("show")) return RunShow(opts);
    // The condition tests whether the name was known, not rc: a successful backup returns true
    // with rc 0 and ends here. Only an unknown name falls through to the message below.
    if (int rc = 0; RunParamsBackupCommand(sub, opts, rc)) return rc;
    PrintError(QStringLiteral("params takes read, write, show, backup, restore or diff, not '%1'").arg(sub));
    return Usage;
}

// A namespace-scope object, so it is constructed without being called from anywhere in this code.
// QT_TRANSLATE_NOOP only marks the two texts for translation and leaves them as they are; the
// lookup has to happen where they are shown, once a translator is installed.
const Command params(
    "params",
    QT_TRANSLATE_NOOP(
        "qhtool",
        "params read SATZ --port GERÄT [-o DATEI.qhp] [--json] | params write SATZ DATEI.qhp --port GERÄT "
        "[--yes|--no] | params show DATEI.qhp | params backup --port GERÄT [-o ORDNER] [--report "
        "DATEI.json] | params restore ORDNER --port GERÄT [--yes|--no] [--sets 1,3] [--report DATEI.json] "
        "| params diff SATZ DATEI.qhp --port GERÄT | params diff A.qhp B.qhp | params diff ORDNER_A "
        "ORDNER_B [--exit-code] [--json]   (alle auch mit --address N)"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "liest einen Parametersatz (1..5) aus dem Steer-Board und zeigt ihn oder speichert ihn in eine "
        "Parameterdatei; schreibt eine Parameterdatei in einen Satz; zeigt eine Parameterdatei; sichert "
        "alle fünf Sätze in einen neuen Ordner; schreibt eine Sicherung zurück und liest jeden Satz zum "
        "Vergleich zurück (Sicherung und Rückspielen auf mehreren Boards zugleich mit mehrmals --port "
        "oder mit --port all); listet die Werte, die sich unterscheiden (read und diff geben mit --json "
        "ein JSON-Dokument aus). Das Board wird unter der im Debug-Fenster gespeicherten Geräteadresse "
        "angesprochen, außer --address N (0..26) nennt eine andere"),
    RunParams);

} // namespace
} // namespace qh::cli
