/*
 * Runs one job on several boards at the same time and gathers what became of each into a table
 * and, if asked for, a JSON report. RunOnBoards gives each port a Board with its own thread, while
 * the calling thread sits in an event loop that redraws the live lines and passes on a stop
 * request. On its thread the work talks through a BoardConsole and BoardDialogs and fills a
 * BoardOutcome; the calling thread sees the console through locked snapshots and reads the result
 * only after done is set. PortsOf and CheckReport belong before the run, so that bad ports or an
 * unwritable report path stop the command while no board has been touched.
 */
#include "cli/BoardRuns.h"

#include "base/SafeFile.h"
#include "base/Wait.h"
#include "link/PortCatalog.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>

namespace qh::cli {
namespace {

// One line a board's thread prints at a time, whole.
std::mutex printMutex;
// One question at a time; the lines per board are not redrawn over it meanwhile.
std::mutex questionMutex;
// Atomic because LiveLines::Draw reads it without taking questionMutex; taking it would block the
// redraw until the question is answered.
std::atomic<int> questionsOpen{0};

// The count rises only after the lock is held and falls before the lock is released, so a board
// still waiting for its turn is not counted.
struct QuestionOpen {
    QuestionOpen() : lock(questionMutex) { ++questionsOpen; }
    ~QuestionOpen() { --questionsOpen; }
    std::lock_guard<std::mutex> lock;
};

// A board's lines, its port's and adapter's names are not ours: printed escaped.
void PrintLine(const QString& line) {
    const std::lock_guard lock(printMutex);
    // The newline is added after Printable, so that it ends the line instead of being escaped with
    // the text.
    WriteStdout((Printable(line) + QLatin1Char('\n')).toLocal8Bit());
}

QString Stamp() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// One clock for all threads, started by the first call. It gives milliseconds since then, so only
// differences between two calls mean anything.
qint64 NowMs() {
    static const QElapsedTimer t = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return t.elapsed();
}

QString ShortName(const QString& port) {
    return QFileInfo(port).fileName();
}

} // namespace

// Expands the values in order, then compares every pair of the result. "all" together with a port
// it already covers therefore ends as Usage, because the same device is listed twice.
QStringList PortsOf(const QStringList& values, int* exitCode) {
    const auto fail = [exitCode](int code) {
        if (exitCode) *exitCode = code;
        return QStringList();
    };
    QStringList ports;
    for (QString v : values) {
        if (v == QLatin1String("all")) {
            for (const PortEntry& e : ListPorts())
                if (e.usbAdapter) ports << e.devicePath;
            continue;
        }
        // v is a copy, so resolving it leaves the caller's list as it was. One value that cannot
        // be resolved drops the whole list.
        if (!ResolvePort(v)) return fail(Failed);
        ports << DevicePathOf(v);
    }
    if (ports.isEmpty()) {
        PrintError(QCoreApplication::translate("BoardRuns", "--port all: kein USB-Seriell-Adapter gefunden"));
        return fail(Failed);
    }
    // Compares by device and not by text, so that two different paths to one adapter are found as
    // well. Each pair is looked at once, with j below i.
    for (qsizetype i = 0; i < ports.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (SameFile(ports[i], ports[j])) {
                PrintError(
                    QCoreApplication::translate(
                        "BoardRuns", "--port %1 und --port %2 sind dasselbe Gerät: kein Board angesprochen")
                        .arg(Printable(ports[j]), Printable(ports[i])));
                return fail(Usage);
            }
    return ports;
}

namespace {

// About what the report of a few boards takes: a disk without this room is full now,
// not only after the boards were flashed.
constexpr qsizetype ReportProbeBytes = 4096;

// Tries the path for real by opening it and writing blanks, then cancels, so the probe itself is
// never completed as a report.
bool ReportWritable(const QString& path) {
    QString error;
    WholeFileWriter probe;
    const bool ok = probe.Open(path, &error) && probe.Write(QByteArray(ReportProbeBytes, ' '));
    // Only Open fills error; after a failed Write the reason has to come from the writer, and it
    // is fetched before Cancel.
    if (!ok && error.isEmpty()) error = probe.Error();
    probe.Cancel();
    if (ok) return true;
    PrintError(QCoreApplication::translate("BoardRuns", "--report: %1; kein Board angesprochen").arg(error));
    return false;
}

} // namespace

int CheckReport(const QString& report, const std::vector<FileArg>& inputs,
                const std::vector<FileArg>& outputs) {
    if (report.isEmpty()) return Success;
    // The report joins the command's other outputs, so it is checked against those as well as
    // against the inputs.
    std::vector<FileArg> written = outputs;
    written.push_back({QStringLiteral("--report"), report});
    if (!OutputsApart(inputs, written)) return Usage;
    return ReportWritable(report) ? Success : Failed;
}

QString SerialNumberOf(const QString& port) {
    const QList<PortEntry> ports = ListPorts();
    const int i = FindPort(ports, port);
    return i >= 0 ? ports[i].serialNumber : QString();
}

// Every character other than a letter, digit, '-' or '_' becomes '_', so the name stays a single
// folder directly under root: "A1:B2" gives "A1_B2", and "../x" gives "___x". Without a serial
// number the port's short name is used.
QString BoardBackupRoot(const QString& root, const QString& port, const QString& serial) {
    QString name = serial.isEmpty() ? ShortName(port) : serial;
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_')) c = QLatin1Char('_');
    return QDir(root).filePath(name);
}

bool OpenBoardLink(SerialLink& link, BoardContext& board) {
    link.SetPort(board.port);
    QString error;
    if (link.Open(&error)) return true;
    // Set here as well as written to the console: Run keeps a message that is not empty and falls
    // back to the console's last line only without one.
    board.outcome.message = error;
    board.console.Write(error, Role::Error);
    return false;
}

BoardConsole::BoardConsole(QString p, bool print) : port(std::move(p)), printLines(print) {}

// Text may arrive in pieces: "Era" followed by "se\r\nOK" completes the line "Erase" and leaves
// "OK" open. Blank lines are dropped, so the '\n' after a '\r' adds nothing.
void BoardConsole::Write(const QString& text, Role) {
    std::vector<QString> complete;
    {
        const std::lock_guard lock(mutex);
        for (QChar c : text) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                if (!open.trimmed().isEmpty()) {
                    lines << open.trimmed();
                    complete.push_back(lines.last());
                }
                open.clear();
            } else {
                open += c;
            }
        }
    }
    // Printed after mutex is released, from the copies in complete. Output can be slow, and Now
    // must not wait for it; it also means mutex and printMutex are never held together.
    if (printLines)
        for (const QString& line : complete)
            PrintLine(QStringLiteral("%1 %2: %3").arg(Stamp(), port, line));
}

void BoardConsole::Finish() {
    Write(QStringLiteral("\n"));
}

void BoardConsole::Progress(const QString& s, qint64 d, qint64 t) {
    int quarter = -1;
    {
        const std::lock_guard lock(mutex);
        // A new step name restarts the clock for the rate, and -1 matches no quarter, so the first
        // call of a step is always printed.
        if (s != step) {
            step = s;
            stepStartMs = NowMs();
            moved = false;
            printedQuarter = -1;
        }
        // Set once a value strictly between start and end was seen. A step that jumps from 0
        // straight to its total never gets a rate.
        if (d > 0 && d < t) moved = true;
        done = d;
        total = t;
        // Without a terminal a step says where it is at each quarter, not at every block.
        const int q = t > 0 ? int(d * 4 / t) : 0;
        // Integer division gives the quarter: of 1000 bytes, 499 is quarter 1 and 500 is quarter
        // 2. Calls within the same quarter leave the local value at -1 and print nothing.
        if (q != printedQuarter) quarter = printedQuarter = q;
    }
    if (printLines && quarter >= 0)
        PrintLine(QStringLiteral("%1 %2: %3 %4 / %5 Bytes").arg(Stamp(), port, s).arg(d).arg(t));
}

void BoardConsole::ProgressDone() {
    const std::lock_guard lock(mutex);
    // With step empty, Now shows console text again, and the next Progress counts as a new step
    // even under the same name.
    step.clear();
    done = total = 0;
}

BoardConsole::Snapshot BoardConsole::Now() const {
    const std::lock_guard lock(mutex);
    Snapshot s;
    // The running step comes first, then the line still being written, then the last complete
    // line.
    s.stage = !step.isEmpty()             ? step
              : !open.trimmed().isEmpty() ? open.trimmed()
              : lines.isEmpty()           ? QString()
                                          : lines.last();
    if (step.isEmpty()) return s;
    s.done = done;
    s.total = total;
    const double seconds = (NowMs() - stepStartMs) / 1000.0;
    // The rate is the average since the step began. With 20000 of 50000 bytes after 4 s it is 5000
    // bytes/s, and 30000 / 5000 + 0.5 is cut to 6 seconds left. The first 50 ms are skipped, as so
    // short a time gives a wild figure.
    if (moved && seconds > 0.05 && done > 0) {
        s.rate = done / seconds;
        s.secondsLeft = int((total - done) / s.rate + 0.5);
    }
    return s;
}

// Looks at complete lines only, so Finish has to come first if the last text had no line end.
QString BoardConsole::LastWord() const {
    const std::lock_guard lock(mutex);
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i] != QLatin1String("Reset...")) return lines[i];
    return {};
}

void BoardDialogs::Message(const QString& caption, const QString& text, MsgIcon icon) {
    // Held until the shared dialog returns, so questions from other boards wait here and the live
    // lines stand still.
    const QuestionOpen open;
    shared.Message(caption.isEmpty() ? port : port + QStringLiteral(" ") + caption, text, icon);
}

bool BoardDialogs::AskYesNo(const QString& caption, const QString& text, MsgIcon icon) {
    const QuestionOpen open;
    return shared.AskYesNo(port + QStringLiteral(" ") + caption, text, icon);
}

namespace {

// One board on its thread: its console, its outcome, and the way to stop it.
struct Board {
    Board(const QString& port, bool printLines) : console(port, printLines), dialogs(port, TheDialogs()) {
        outcome.port = port;
    }
    BoardConsole console;
    BoardDialogs dialogs;
    BoardOutcome outcome;
    QThread* thread = nullptr;
    // Guards anchor, so that the object cannot go away between Stop's check and its posting of the
    // call.
    std::mutex anchorMutex;
    QObject* anchor = nullptr; // lives on the board's thread while its work runs
    // Set last by Run; whoever sees it true may read the finished outcome.
    std::atomic<bool> done{false};
    std::atomic<bool> stopAsked{false};

    // The thread's own stop flag is set on the thread, through its event loop; a thread
    // that has not begun yet finds stopAsked when it does.
    void Stop() {
        // Set before anchor is looked at, while Run publishes anchor before it reads stopAsked.
        // Whichever comes first, either Stop finds the anchor or Run finds the flag, so no stop is
        // lost.
        stopAsked = true;
        const std::lock_guard lock(anchorMutex);
        if (anchor)
            QMetaObject::invokeMethod(
                anchor, [] { SetTerminating(true); }, Qt::QueuedConnection);
    }
};

// Body of a board's thread: makes it reachable for Stop, runs the work and turns its result into
// the outcome.
void Run(Board& b, const BoardWork& work) {
    // Created here so that it belongs to this thread; calls queued to it run when this thread
    // handles its events.
    QObject anchor;
    {
        const std::lock_guard lock(b.anchorMutex);
        b.anchor = &anchor;
    }
    if (b.stopAsked) SetTerminating(true);
    QElapsedTimer t;
    t.start();
    BoardContext context{b.outcome.port, b.console, b.dialogs, b.outcome};
    const bool ok = work(context);
    // Closes a last line without a line end, so that LastWord below can find it.
    b.console.Finish();
    // Read once, so that ok, message and finished agree even if a stop arrives right now.
    const bool stopped = Terminating();
    {
        // Must happen before the local anchor is destroyed at the end of this function; a later
        // Stop then finds null and posts nothing.
        const std::lock_guard lock(b.anchorMutex);
        b.anchor = nullptr;
    }
    b.outcome.seconds = t.elapsed() / 1000.0;
    // A stopped board never counts as a success, even if its work returned true.
    b.outcome.ok = ok && !stopped;
    if (stopped)
        b.outcome.message = QStringLiteral("interrupted");
    else if (b.outcome.message.isEmpty())
        b.outcome.message = ok ? QStringLiteral("OK") : b.console.LastWord();
    b.outcome.finished = !stopped;
    b.done = true;
}

// The terminal's line per board, redrawn in place.
class LiveLines {
public:
    explicit LiveLines(const std::vector<std::unique_ptr<Board>>& boards) : boards(boards) {}
    void Draw() {
        if (questionsOpen > 0) return;
        QString out;
        // Moves the cursor up one row per board, onto the first line of the previous drawing. The
        // first time there is nothing to go back over.
        if (drawn) out += QStringLiteral("\x1b[%1A").arg(boards.size());
        for (const auto& b : boards) {
            const BoardConsole::Snapshot s = b->console.Now();
            QString line =
                QStringLiteral("%1  %2  ").arg(ShortName(b->outcome.port), -10).arg(b->outcome.serial, -12);
            // The outcome's ok and message are read only once done is set; until then the board's
            // thread may still be writing them.
            if (b->done)
                line += b->outcome.ok
                            ? QCoreApplication::translate("BoardRuns", "fertig")
                            : QCoreApplication::translate("BoardRuns", "FEHLER: ") + b->outcome.message;
            else {
                line += s.stage;
                if (s.total > 0) line += QStringLiteral("  %1 / %2 Bytes").arg(s.done).arg(s.total);
                if (s.rate > 0)
                    line += QCoreApplication::translate("BoardRuns", "  %1 Bytes/s, noch %2 s")
                                .arg(qRound(s.rate))
                                .arg(s.secondsLeft);
            }
            // Only the board's text goes through Printable; the codes that return to the line
            // start and clear the row must reach the terminal unescaped.
            out += QStringLiteral("\r\x1b[K") + Printable(line).left(200) + QLatin1Char('\n');
        }
        drawn = true;
        const std::lock_guard lock(printMutex);
        WriteStdout(out.toLocal8Bit());
    }

private:
    const std::vector<std::unique_ptr<Board>>& boards;
    bool drawn = false;
};

QString Cell(const QString& s) {
    return s.isEmpty() ? QStringLiteral("-") : s;
}

void PrintTable(const std::vector<BoardOutcome>& boards) {
    const QStringList head{QCoreApplication::translate("BoardRuns", "Port"),
                           QCoreApplication::translate("BoardRuns", "Seriennummer"),
                           QCoreApplication::translate("BoardRuns", "vorher"),
                           QCoreApplication::translate("BoardRuns", "nachher"),
                           QCoreApplication::translate("BoardRuns", "Ergebnis"),
                           QCoreApplication::translate("BoardRuns", "Zeit"),
                           QCoreApplication::translate("BoardRuns", "Sicherung")};
    // The headings are the first row, so they count for the column widths too. Every row needs as
    // many cells as head, because width is sized by it.
    std::vector<QStringList> rows{head};
    for (const BoardOutcome& b : boards) {
        const QString result = !b.finished ? QCoreApplication::translate("BoardRuns", "nicht beendet")
                               : b.ok      ? QStringLiteral("OK")
                                           : QCoreApplication::translate("BoardRuns", "FEHLER: ") + b.message;
        rows.push_back({b.port, Cell(b.serial), Cell(b.versionBefore), Cell(b.versionAfter), result,
                        QStringLiteral("%1 s").arg(b.seconds, 0, 'f', 1),
                        Cell(QDir::toNativeSeparators(b.backup))});
    }
    std::vector<qsizetype> width(head.size(), 0);
    for (const QStringList& r : rows)
        for (qsizetype c = 0; c < r.size(); ++c)
            width[size_t(c)] = qMax(width[size_t(c)], r[c].size());
    for (const QStringList& r : rows) {
        QString line;
        // Pads each cell to its column's widest plus two blanks; the last column stays unpadded,
        // so lines do not end in blanks.
        for (qsizetype c = 0; c < r.size(); ++c)
            line += c + 1 < r.size() ? r[c].leftJustified(width[size_t(c)] + 2) : r[c];
        PrintLine(line);
    }
}

} // namespace

bool WriteBoardReport(const QString& path, const BoardRunSetup& setup,
                      const std::vector<BoardOutcome>& boards) {
    QJsonArray list;
    // Unknown values are written as null, to keep them apart from real text.
    const auto orNull = [](const QString& s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); };
    for (const BoardOutcome& b : boards)
        list.append(
            QJsonObject{{QStringLiteral("port"), b.port},
                        {QStringLiteral("serial"), orNull(b.serial)},
                        {QStringLiteral("ok"), b.ok},
                        {QStringLiteral("finished"), b.finished},
                        {QStringLiteral("message"), b.finished ? b.message : QStringLiteral("not finished")},
                        {QStringLiteral("seconds"), qRound(b.seconds * 10) / 10.0},
                        {QStringLiteral("backup"), orNull(b.backup)},
                        {QStringLiteral("version_before"), orNull(b.versionBefore)},
                        {QStringLiteral("version_after"), orNull(b.versionAfter)}});
    QJsonObject doc{{QStringLiteral("command"), setup.command},
                    {QStringLiteral("file"), orNull(setup.file)},
                    {QStringLiteral("boards"), list}};
    // Unlike file, this key is left out altogether when there is no version.
    if (!setup.version.isEmpty()) doc.insert(QStringLiteral("version"), setup.version);
    QString error;
    if (WriteWholeFile(path, QJsonDocument(doc).toJson(QJsonDocument::Indented), &error)) return true;
    PrintError(QCoreApplication::translate("BoardRuns", "Der Bericht %1 kann nicht geschrieben werden: %2")
                   .arg(path, error));
    return false;
}

// Blocks until every board's thread has ended. The result is Failed if one board failed, or if the
// boards succeeded but the report could not be written.
int RunOnBoards(const BoardRunSetup& setup, const QStringList& ports, const BoardWork& work) {
    const bool tty = Out().IsTerminal();
    // Held by pointer because the threads keep the address of their Board, which also contains
    // mutexes and cannot be moved.
    std::vector<std::unique_ptr<Board>> boards;
    for (const QString& port : ports) {
        boards.push_back(std::make_unique<Board>(port, !tty));
        boards.back()->outcome.serial = SerialNumberOf(port);
    }

    QEventLoop loop;
    const auto allDone = [&] {
        return std::all_of(boards.begin(), boards.end(), [](const auto& b) { return b->done.load(); });
    };
    for (auto& b : boards) {
        Board* board = b.get();
        // work is captured by reference; that holds because all threads are waited for before this
        // function returns.
        board->thread = QThread::create([board, &work] { Run(*board, work); });
        // With loop as the context the handler runs on the calling thread. Run sets done before
        // its thread finishes, so the last handler finds all boards done and ends the loop.
        QObject::connect(board->thread, &QThread::finished, &loop, [&] {
            if (allDone()) loop.quit();
        });
    }
    LiveLines live(boards);
    QTimer redraw;
    if (tty) {
        QObject::connect(&redraw, &QTimer::timeout, [&] { live.Draw(); });
        redraw.start(200);
        live.Draw();
    }
    for (auto& b : boards)
        b->thread->start();
    // A stop request (Ctrl-C) ends this loop; each board then gets its own stop.
    if (!allDone() && !Terminating()) loop.exec();
    if (Terminating())
        for (auto& b : boards)
            b->Stop();
    // After wait the thread no longer touches its Board, so the outcomes can be copied below
    // without a lock.
    for (auto& b : boards) {
        b->thread->wait();
        delete b->thread;
    }
    redraw.stop();
    // The timer does not fire during the waits above, so this draws the final state of every
    // board.
    if (tty) live.Draw();

    std::vector<BoardOutcome> outcomes;
    for (const auto& b : boards)
        outcomes.push_back(b->outcome);
    PrintLine(QString());
    PrintTable(outcomes);
    bool ok = std::all_of(outcomes.begin(), outcomes.end(), [](const BoardOutcome& o) { return o.ok; });
    if (!setup.reportPath.isEmpty() && !WriteBoardReport(setup.reportPath, setup, outcomes)) ok = false;
    return ok ? Success : Failed;
}

} // namespace qh::cli
