#pragma once
#include "base/Console.h"
#include "base/Dialogs.h"
#include "cli/Cli.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace qh {
class SerialLink;
}

namespace qh::cli {

// --port given more than once, or --port all (every USB serial adapter found): the
// command runs on every board at once, each on a thread of its own with its own link,
// event loop and waits, so that one board's failure, loss or hang never holds up another.

// The ports of --port: every value in order, "all" as the USB serial adapters found,
// "auto" resolved as for one board. Empty (with the reason printed) when none is left
// or when two of them name one device (a link and its target would run one board twice
// at once); *exitCode then says which: Failed or Usage.
QStringList PortsOf(const QStringList& values, int* exitCode = nullptr);

// --report FILE, checked before any board is touched: Usage when it is one of the
// command's files (see OutputsApart), Failed when it cannot be written (its folder
// missing or not writable, a folder, a device or a FIFO, a full disk); Success
// otherwise, and without a report.
int CheckReport(const QString& report, const std::vector<FileArg>& inputs,
                const std::vector<FileArg>& outputs = {});

// What one board's run came to, as the table and the report show it.
struct BoardOutcome {
    QString port;
    QString serial; // USB serial number; empty when the port has none
    bool finished = false;
    bool ok = false;
    QString message;
    double seconds = 0;
    QString backup; // folder of the backup made; empty: none
    QString versionBefore, versionAfter;
};

// The console of one board: the board's lines are kept (the last say what failed) and,
// when the output is not a terminal, printed as they complete with the time and the
// port before them. The stage and the progress are what the terminal's line per board shows.
class BoardConsole : public Console {
public:
    BoardConsole(QString port, bool printLines);
    void Write(const QString& text, Role role = Role::Plain) override;
    void Clear() override {}
    void Progress(const QString& step, qint64 done, qint64 total) override;
    void ProgressDone() override;

    struct Snapshot {
        QString stage;
        qint64 done = 0, total = 0;
        double rate = 0;      // bytes per second of the step; 0 while unknown
        int secondsLeft = -1; // -1: unknown
    };
    Snapshot Now() const;
    // The last line that says something (not the closing "Reset...").
    QString LastWord() const;
    void Finish(); // the open line counts as complete

private:
    const QString port;
    const bool printLines;
    mutable std::mutex mutex;
    QString open;
    QStringList lines;
    QString step;
    qint64 done = 0, total = 0, stepStartMs = 0;
    bool moved = false;
    int printedQuarter = -1;
};

// A board's dialogs: one question at a time for all boards, each naming its port.
class BoardDialogs : public Dialogs {
public:
    BoardDialogs(QString port, Dialogs& shared) : port(std::move(port)), shared(shared) {}
    void Message(const QString& caption, const QString& text, MsgIcon icon) override;
    bool AskYesNo(const QString& caption, const QString& text, MsgIcon icon) override;
    QString OpenFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&, const QString&, bool) override {
        return {};
    }

private:
    QString port;
    Dialogs& shared;
};

// What the work of one board gets, on the board's thread.
struct BoardContext {
    QString port;
    BoardConsole& console;
    Dialogs& dialogs;
    BoardOutcome& outcome;
};
// Runs on the board's own thread; true when the board succeeded. Set outcome.message
// for a failure the console's last line would not name.
using BoardWork = std::function<bool(BoardContext&)>;

struct BoardRunSetup {
    QString command; // "update", ...
    QString file;    // the firmware file or the backup folder; empty for none
    QString reportPath;
    QString version = {}; // the version list's title the file was fetched by; empty for none
};

// Runs work on every port at once; progress per board while they run, then the table
// (and the report). Success only when every board succeeded. A stop request (Ctrl-C)
// reaches every board: each ends its step and leaves its bootloader.
int RunOnBoards(const BoardRunSetup& setup, const QStringList& ports, const BoardWork& work);

// The report of a run; written whole (temporary file, renamed). Boards not finished
// are marked so.
bool WriteBoardReport(const QString& path, const BoardRunSetup& setup,
                      const std::vector<BoardOutcome>& boards);

// USB serial number of the adapter behind port; empty when none is known.
QString SerialNumberOf(const QString& port);

// Opens the board's link on port; false with the reason in the context's outcome.
bool OpenBoardLink(SerialLink& link, BoardContext& board);

// One sub-folder per board under a backups root, so that boards backed up in the same
// second never reach for the same folder name.
QString BoardBackupRoot(const QString& root, const QString& port, const QString& serial);

} // namespace qh::cli
