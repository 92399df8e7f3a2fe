/*
 * Gives the tool's commands their shared ground: a registry they add themselves to, console
 * output, questions, option parsing, port opening and checks for colliding files. Console text
 * gets uniform line ends and escaped control characters, then goes to stderr or through
 * WriteStdout, which turns the first failed write into a stop request. The registry, console and
 * dialogs are function-local statics shared by the whole process, so JsonOption has to run before
 * the first readable line if stdout is to hold nothing but the JSON document.
 */
#include "cli/Cli.h"

#include "debug/BoardProbe.h"
#include "link/PortCatalog.h"
#include "link/PortDiagnosis.h"
#include "link/SerialLink.h"

#include "base/SettingsStore.h"
#include "base/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qh::cli {

namespace {
// A function-local static is built on first use, so static Command objects in other source files
// can register before main starts, in whatever order those files are initialised.
std::vector<CommandInfo>& Registry() {
    static std::vector<CommandInfo> r;
    return r;
}

// The board's texts use \n\r and \r\n; on a terminal both end a line once.
QString Lines(const QString& text) {
    // The order matters: pairs go first, because a lone \r replaced earlier would turn "\r\n" into
    // two line ends. For "a\r\n\r\nb" the first step gives "a\r\n\nb" and the second "a\n\nb",
    // still two line ends.
    QString t = text;
    t.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Covers C0, DEL and C1. C1 matters because 0x9B alone can stand for ESC [ on some terminals.
bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// keepLines: our own line ends and tabs stay as they are (the text's lines are ours,
// what is inside them may come from anywhere).
QString Escaped(const QString& text, bool keepLines) {
    // Text without control characters is returned unchanged, which is cheap because QString shares
    // its data.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return IsControl(c.unicode()); })) return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // A carriage return is escaped even with keepLines, so callers that want it as a line end
        // run Lines first. ESC becomes \x1b; two hex digits suffice because IsControl stops at
        // 0x9F.
        if (!IsControl(c.unicode()) || (keepLines && (c == QLatin1Char('\n') || c == QLatin1Char('\t'))))
            out += c;
        else
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// The file a path names, links followed; for one that does not exist yet, its
// folder's links resolved.
QString ResolvedPath(const QString& path) {
    QString p = QFileInfo(path).absoluteFilePath();
    // Links are followed by hand because canonicalFilePath is empty for a target that does not
    // exist. The hop limit ends the walk when links point at each other in a circle.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo link(p);
        if (!link.isSymLink()) break;
        p = link.symLinkTarget();
    }
    const QFileInfo info(p);
    if (info.exists()) return info.canonicalFilePath();
    // With /a/link pointing to /b, the new file /a/link/out.csv becomes /b/out.csv and so compares
    // equal to that spelling. If the folder is missing too, only the text of the path is tidied.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(p) : folder + QLatin1Char('/') + info.fileName();
}
} // namespace

Command::Command(const char* name, const char* synopsis, const char* help, Run run,
                 bool runsUntilInterrupted) {
    // The name is copied, but synopsis and help are kept as bare pointers, so they must live as
    // long as the program, as string literals do.
    Registry().push_back({QString::fromUtf8(name), synopsis, help, std::move(run), runsUntilInterrupted});
}

QString CommandInfo::Synopsis() const {
    return QCoreApplication::translate("qhtool", synopsis);
}

QString CommandInfo::Help() const {
    return QCoreApplication::translate("qhtool", help);
}

const std::vector<CommandInfo>& Commands() {
    return Registry();
}

// The terminal check is made once. Outside Unix tty stays false, which turns off both the colours
// and the progress line.
StdoutConsole::StdoutConsole() {
#ifdef Q_OS_UNIX
    tty = ::isatty(STDOUT_FILENO) == 1;
#else
    tty = false;
#endif
}

void StdoutConsole::Write(const QString& text, Role role) {
    // The progress line is erased first, since new text may run into the line it occupies.
    if (progressShown) ProgressDone();
    // Escaping comes before the colour codes are added; the other way round, our own ESC would be
    // printed as \x1b.
    const QByteArray bytes = Escaped(Lines(text), true).toLocal8Bit();
    if (toStderr) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        return;
    }
    if (tty && role != Role::Plain) {
        const char* colour = role == Role::Progress ? "\x1b[32m" : role == Role::Ok ? "\x1b[33m" : "\x1b[91m";
        WriteStdout(colour + bytes + "\x1b[0m");
    } else {
        WriteStdout(bytes);
    }
}

// The progress sits on the line below the text, so the text's own dots stay where
// they are: ESC D makes sure that line exists (scrolling if needed) without moving
// the column, ESC 7 / ESC 8 keep the text's cursor.
void StdoutConsole::Progress(const QString& step, qint64 done, qint64 total) {
    if (!tty || toStderr) return;
    // Integer division rounds down, so 2 of 3 bytes show as 66 %; an unknown total of 0 shows 0 %
    // instead of dividing by zero.
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    const QByteArray line = QCoreApplication::translate("qhtool", "  %1: %2 / %3 Bytes (%4 %)")
                                .arg(step)
                                .arg(done)
                                .arg(total)
                                .arg(percent)
                                .toLocal8Bit();
    QByteArray out;
    // On the bottom row the first ESC D scrolls the text up, and ESC M follows it back. Without
    // this, ESC 7 would save the old row and ESC 8 would return one line below the text. Once the
    // line exists, later updates need no scrolling.
    if (!progressShown)
        out += "\x1b"
               "D"
               "\x1b"
               "M";
    // The literals are split because a hex escape takes in every hex digit after it: "\x1bD" would
    // be read as the single number 0x1BD.
    out += "\x1b"
           "7"
           "\x1b"
           "D\r\x1b[K" +
           line +
           "\x1b"
           "8";
    WriteStdout(out);
    progressShown = true;
}

void StdoutConsole::ProgressDone() {
    if (!progressShown) return;
    progressShown = false;
    WriteStdout("\x1b"
                "7"
                "\x1b"
                "D\r\x1b[K"
                "\x1b"
                "8");
}

StdoutConsole& Out() {
    static StdoutConsole c;
    return c;
}

void CliDialogs::Message(const QString& caption, const QString& text, MsgIcon) {
    const QString line = caption.isEmpty() ? Lines(text) : caption + QStringLiteral(": ") + Lines(text);
    std::fprintf(stderr, "%s\n", Escaped(line, true).toLocal8Bit().constData());
}

bool CliDialogs::AskYesNo(const QString& caption, const QString& text, MsgIcon) {
    // With a preset answer nothing is read, but the question and its answer still go to stderr, so
    // the run's log shows what was decided.
    if (answer != Answer::Ask) {
        std::fprintf(stderr, "%s: %s -> %s\n", Escaped(caption, true).toLocal8Bit().constData(),
                     Escaped(Lines(text), true).toLocal8Bit().constData(),
                     (answer == Answer::Yes ? QCoreApplication::translate("qhtool", "Ja")
                                            : QCoreApplication::translate("qhtool", "Nein"))
                         .toLocal8Bit()
                         .constData());
        return answer == Answer::Yes;
    }
    std::fprintf(stderr, "%s: %s %s ", Escaped(caption, true).toLocal8Bit().constData(),
                 Escaped(Lines(text), true).toLocal8Bit().constData(),
                 QCoreApplication::translate("qhtool", "[j/n]").toLocal8Bit().constData());
    std::fflush(stderr);
    char buf[32] = {};
    // End of input counts as No, so a run without a usable stdin does not agree to anything by
    // itself.
    if (!std::fgets(buf, sizeof buf, stdin)) return false;
    return buf[0] == 'j' || buf[0] == 'J' || buf[0] == 'y' || buf[0] == 'Y';
}

bool CliDialogs::AskYesNoDefaultYes(const QString& caption, const QString& text, MsgIcon icon) {
    if (answer != Answer::Ask) return AskYesNo(caption, text, icon);
    std::fprintf(stderr, "%s: %s %s ", caption.toLocal8Bit().constData(),
                 Lines(text).toLocal8Bit().constData(),
                 QCoreApplication::translate("qhtool", "[J/n]").toLocal8Bit().constData());
    std::fflush(stderr);
    char buf[32] = {};
    // A closed stdin is not an empty answer: it gives No, while a bare Enter arrives as "\n" and
    // gives Yes.
    if (!std::fgets(buf, sizeof buf, stdin)) return false;
    return buf[0] == '\n' || buf[0] == '\r' || buf[0] == 'j' || buf[0] == 'J' || buf[0] == 'y' ||
           buf[0] == 'Y';
}

CliDialogs& TheCliDialogs() {
    static CliDialogs d;
    return d;
}

// Removes every occurrence, so a flag given twice leaves nothing behind for NoUnknown to reject.
bool Options::Flag(const QString& name) {
    return rest.removeAll(name) > 0;
}

bool Options::Value(const QString& name, QString& value) {
    const qsizetype i = rest.indexOf(name);
    if (i < 0) return false;
    // The option is last, so no value follows. It is removed and remembered in missingValue;
    // callers may ignore the false result because NoUnknown reports it.
    if (i + 1 >= rest.size()) {
        missingValue = true;
        rest.removeAt(i);
        return false;
    }
    value = rest[i + 1];
    rest.remove(i, 2);
    return true;
}

QStringList Options::Values(const QString& name) {
    QStringList values;
    QString v;
    // Each hit removes two entries and a miss ends the loop, so it terminates.
    while (Value(name, v))
        values << v;
    return values;
}

// Call this after every Flag and Value, since whatever they have not taken out counts as left
// over. Only a leading "--" is rejected; other leftovers remain positional.
bool Options::NoUnknown() const {
    if (missingValue) {
        PrintError(QStringLiteral("an option is missing its value"));
        return false;
    }
    for (const QString& a : rest)
        if (a.startsWith(QLatin1String("--"))) {
            PrintError(QStringLiteral("unknown option %1").arg(a));
            return false;
        }
    return true;
}

void PrintError(const QString& text) {
    std::fprintf(stderr, "qhtool: %s\n", Escaped(text, true).toLocal8Bit().constData());
}

QString Printable(const QString& text) {
    return Escaped(text, false);
}

QString PrintableLines(const QString& text) {
    return Escaped(text, true);
}

bool SameFile(const QString& a, const QString& b) {
#ifdef Q_OS_UNIX
    struct stat sa {
    }, sb{};
    const bool hasA = ::stat(QFile::encodeName(a).constData(), &sa) == 0;
    const bool hasB = ::stat(QFile::encodeName(b).constData(), &sb) == 0;
    // Device and inode also match for two hard links to one file, which no comparison of paths
    // would reveal.
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // stat follows links, so a link to a missing target counts as not existing and is compared by
    // its resolved name only when the other path is missing too.
    if (hasA || hasB) return false;
    return ResolvedPath(a) == ResolvedPath(b);
#else
    return ResolvedPath(a).compare(ResolvedPath(b), Qt::CaseInsensitive) == 0;
#endif
}

QString PortPath(const QString& port) {
    return port == QLatin1String("auto") ? QString() : DevicePathOf(port);
}

bool OutputsApart(const std::vector<FileArg>& inputs, const std::vector<FileArg>& outputs) {
    std::vector<FileArg> read = inputs;
    // The settings are written back when the command ends.
    if (const QString settings = Settings().Location(); !settings.isEmpty())
        read.push_back({QStringLiteral("--settings"), settings});
    const auto named = [](const FileArg& f) {
        return f.option.isEmpty() ? f.path : f.option + QLatin1Char(' ') + f.path;
    };
    // Each output is checked against the inputs and the outputs before it, so each pair of outputs
    // is compared once. With A, B, A the third collides with the first.
    for (size_t o = 0; o < outputs.size(); ++o) {
        const FileArg& out = outputs[o];
        const auto collides = [&](const FileArg& other) {
            if (out.path.isEmpty() || other.path.isEmpty() || !SameFile(out.path, other.path)) return false;
            PrintError(QCoreApplication::translate("Cli", "%1 und %2 sind dieselbe Datei: nichts getan")
                           .arg(named(other), named(out)));
            return true;
        };
        if (std::any_of(read.begin(), read.end(), collides) ||
            std::any_of(outputs.begin(), outputs.begin() + qsizetype(o), collides))
            return false;
    }
    return true;
}

void RequestStop() {
    // The stop is the main thread's (each thread has its own flag), whoever asks for it.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [] { RequestStop(); }, Qt::QueuedConnection);
        return;
    }
    // The flag is set before exit because exit has no effect outside a running event loop; code
    // that waits in other ways has only the flag to go by. 130 is the shell's usual code for an
    // interrupted program, 128 plus signal 2.
    SetTerminating(true);
    QCoreApplication::exit(130);
}

bool WriteStdout(QByteArrayView bytes) {
    static std::atomic<bool> lost{false};
    if (lost) return false;
    // Cleared so that an older error is not given as the reason. The flush belongs to the test, as
    // fwrite may only fill a buffer and succeed on a full disk.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
        std::fflush(stdout) == 0)
        return true;
    // When two threads fail together, exchange lets only one of them print the message and request
    // the stop.
    if (lost.exchange(true)) return false;
    const QString reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString();
    PrintError(QCoreApplication::translate("Cli", "die Ausgabe lässt sich nicht mehr schreiben (%1): Abbruch")
                   .arg(reason));
    RequestStop();
    return false;
}

bool JsonOption(Options& opts) {
    const bool on = opts.Flag(QStringLiteral("--json"));
    if (on) Out().UseStderr(true);
    return on;
}

void PrintJson(const QJsonValue& document) {
    // A plain number or string would come out as an empty object, so callers pass an array or an
    // object.
    const QJsonDocument doc =
        document.isArray() ? QJsonDocument(document.toArray()) : QJsonDocument(document.toObject());
    WriteStdout(doc.toJson(QJsonDocument::Indented));
}

bool ResolvePort(QString& port) {
    if (port != QLatin1String("auto")) return true;
    QStringList tried;
    const QString found = FindAnsweringPort(CandidateOrder(ListPorts()), &tried);
    const QString list = tried.isEmpty()
                             ? QCoreApplication::translate("qhtool", "keine Schnittstelle gefunden")
                             : tried.join(QStringLiteral(", "));
    if (found.isEmpty()) {
        PrintError(QStringLiteral("--port auto: no board answered (tried: %1)").arg(list));
        return false;
    }
    // Goes through Out(), so with --json this line lands on stderr and leaves the document intact.
    Out().Write(QStringLiteral("--port auto: %1 (versucht: %2)\n").arg(found, list));
    port = found;
    return true;
}

bool OpenPort(SerialLink& link, QString port) {
    if (!ResolvePort(port)) return false;
    link.SetPort(port);
    // A failed write is told as the window's box tells it.
    QObject::connect(&link, &SerialLink::WriteFailed, [](const QString& text) {
        TheDialogs().Message(QCoreApplication::translate("qhtool", "FEHLER"), text, MsgIcon::Error);
    });
    QString error;
    if (link.Open(&error)) return true;
    // The link's reason begins with the device path.
    const QString path = link.Port();
    // Avoids naming the device twice when the reason already starts with its path.
    PrintError(!path.isEmpty() && error.startsWith(path)
                   ? QStringLiteral("cannot open ") + error
                   : QStringLiteral("cannot open %1: %2").arg(port, error));
    return false;
}

} // namespace qh::cli
