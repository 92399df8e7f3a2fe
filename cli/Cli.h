#pragma once
#include "base/Console.h"
#include "base/Dialogs.h"

#include <QByteArrayView>
#include <QJsonValue>
#include <QStringList>
#include <functional>
#include <vector>

namespace qh {
class SerialLink;
}

namespace qh::cli {

enum ExitCode { Success = 0, Failed = 1, Usage = 2 };

// A qhtool command. Each command file registers itself with a static Command; the
// help is German, marked with QT_TRANSLATE_NOOP("qhtool", ...) and translated when printed.
struct Command {
    using Run = std::function<int(const QStringList& args)>;
    // runsUntilInterrupted: Ctrl-C is the command's ordinary end, not a failure (simulate).
    Command(const char* name, const char* synopsis, const char* help, Run run,
            bool runsUntilInterrupted = false);
};

struct CommandInfo {
    QString name;
    // Untranslated (German); Synopsis() and Help() give them in the running language.
    const char* synopsis;
    const char* help;
    QString Synopsis() const;
    QString Help() const;
    Command::Run run;
    bool runsUntilInterrupted = false;
};
const std::vector<CommandInfo>& Commands();

// stdout in the system's colours when it is a terminal, plain text otherwise;
// the readable progress is one updating line on a terminal.
class StdoutConsole : public Console {
public:
    StdoutConsole();
    void Write(const QString& text, Role role = Role::Plain) override;
    void Clear() override {}
    void Progress(const QString& step, qint64 done, qint64 total) override;
    void ProgressDone() override;
    bool IsTerminal() const { return tty; }
    // While a command prints a JSON document on stdout, its readable lines go to stderr.
    void UseStderr(bool on) { toStderr = on; }

private:
    bool tty;
    bool toStderr = false;
    bool progressShown = false;
};
StdoutConsole& Out();

// Messages to stderr; questions answered by --yes / --no or asked on the terminal.
class CliDialogs : public Dialogs {
public:
    enum class Answer { Ask, Yes, No };
    void Message(const QString& caption, const QString& text, MsgIcon icon) override;
    bool AskYesNo(const QString& caption, const QString& text, MsgIcon icon) override;
    // On the terminal an empty answer is Yes ("[J/n]").
    bool AskYesNoDefaultYes(const QString& caption, const QString& text, MsgIcon icon) override;
    QString OpenFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&, const QString&, bool) override {
        return {};
    }
    Answer answer = Answer::Ask;
};
CliDialogs& TheCliDialogs();

// Small option reader: takes "--name value" / "--flag" out of args.
class Options {
public:
    explicit Options(QStringList args) : rest(std::move(args)) {}
    bool Flag(const QString& name);
    // false when the option is given without a value
    bool Value(const QString& name, QString& value);
    // Every value of an option that may be given more than once, in order.
    QStringList Values(const QString& name);
    QStringList Positional() const { return rest; }
    // An option left over is a usage error; prints it.
    bool NoUnknown() const;

private:
    QStringList rest;
    bool missingValue = false;
};

void PrintError(const QString& text);

// Text from outside (a board, a file, a server, the system's device list) as it may
// reach a terminal: control characters shown as \xHH (\n as \n), so that none of
// them steers the terminal or forges a line of ours.
QString Printable(const QString& text);
// The same for a text whose lines are ours: its line ends and tabs stay.
QString PrintableLines(const QString& text);

// Whether two paths name one file: the same device and inode after following links,
// or, while neither exists yet, the same path once the links on the way are resolved.
bool SameFile(const QString& a, const QString& b);

// A file a command reads or writes, named as the user named it: option is "--csv" or
// empty for a positional argument.
struct FileArg {
    QString option;
    QString path;
};
// An output that is an input (or another output) would destroy it, so the command is
// refused before any work: false, with the two named, when any output collides with
// an input, another output or the settings file. Empty paths are not looked at.
bool OutputsApart(const std::vector<FileArg>& inputs, const std::vector<FileArg>& outputs);
// The file a --port names, as an input of OutputsApart; empty for "auto".
QString PortPath(const QString& port);

// Ends the running command as Ctrl-C does: every wait ends, the command cleans up
// (a board in its bootloader gets its exit command) and reports the interruption.
void RequestStop();

// Writes bytes to stdout and flushes them. A write that fails (the reader of a pipe
// has gone, the disk is full) is said once on stderr and is a stop request; later
// writes are dropped. False when the bytes did not go out.
bool WriteStdout(QByteArrayView bytes);
// --json: the command's result as one JSON document on stdout (the readable lines of
// the run go to stderr meanwhile).
bool JsonOption(Options& opts);
void PrintJson(const QJsonValue& document);

// Every command's --port: "auto" tries the system's ports (USB serial adapters first) and
// takes the first on which a board answers, saying which and what was tried; any other
// value stays as it is. False (with the message printed) when no board answered.
bool ResolvePort(QString& port);

// Resolves port (see ResolvePort) and opens the link on it. False, with what went
// wrong printed, when no board answered to "auto" or the port does not open.
bool OpenPort(SerialLink& link, QString port);

} // namespace qh::cli
