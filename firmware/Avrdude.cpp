/*
 * Prepares and runs avrdude calls that write a file to a board, and the calls that back up its
 * memories and put the EEPROM back. Settings read from an INI text become an AvrdudeConfig;
 * together with the part and fuses derived from the file's path they give a command in two forms,
 * a line for the console and an argument list for the process. The command names the file without
 * its folder, so the process has to run in the folder CopyForAvrdude returns. The folder lookups
 * share the one IspPlaces object, whose filled fields override the real places.
 */
#include "firmware/Avrdude.h"

#include "base/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

namespace qh {

QString AvrdudeProgramName() {
#ifdef Q_OS_WIN
    return QStringLiteral("avrdude.exe");
#else
    return QStringLiteral("avrdude");
#endif
}

namespace {

// Tries UTF-8 first, because Latin-1 accepts every byte sequence and so could never report a
// mismatch.
QString DecodeText(const QByteArray& bytes) {
    // Written by hand on Windows it may well be in the ANSI code page.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The assignment to a QString is what runs the decoder; hasError() means something only after
    // it.
    QString text = utf8(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    // A byte order mark left in place would stand before the '[' of a header in the first line,
    // and IniValue would not see the section.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

// Strips one matching pair of quotes: "a b" in quotes becomes a b, while a lone quote character or
// a pair that differs stays. Text with the same quote inside is returned whole, so that
// SplitArguments can still group its words.
QString Unquote(const QString& value) {
    if (value.size() < 2) return value;
    const QChar q = value.front();
    if ((q != QLatin1Char('"') && q != QLatin1Char('\'')) || value.back() != q) return value;
    const QString inner = value.mid(1, value.size() - 2);
    // "-C" "x.conf" is two quoted words, not one quoted value.
    return inner.contains(q) ? value : inner;
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// Characters a backslash makes literal outside quotes: those a shell would treat
// specially. Before anything else a backslash stays (C:\avrdude\avrdude.conf).
bool EscapableOutside(QChar c) {
    // The backslash is in the set itself, so outside quotes a doubled one becomes a single one.
    return IsBlank(c) || QStringLiteral("'\"\\$`;&|<>()*?[]#~{}!").contains(c);
}

// Narrower than outside quotes: a backslash before a blank or a single quote stays in the word
// here.
bool EscapableInDouble(QChar c) {
    return QStringLiteral("\"\\$`").contains(c);
}

// Meant for the option texts built in this file, whose leading and trailing blanks it drops. It
// knows no quotes, so text from the user goes through SplitArguments instead.
QStringList Words(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Walks the lines once and returns at the first match, even when its value is empty; callers that
// cannot use an empty value test for it. A section that appears twice is searched in both places,
// since each header sets inSection anew.
std::optional<QString> IniValue(const QString& iniText, const QString& section, const QString& key) {
    bool inSection = false;
    const QStringList lines = iniText.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        // Trimming also removes the '\r' that a Windows line end leaves after the split at '\n'.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            // A header without ']' gives end = -1 and closes the current section, so the keys
            // below it are not taken for the previous section's.
            inSection = end > 0 && line.mid(1, end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        // The first '=' divides key and value, so a value may contain more of them. A line without
        // one (-1) or with no key before it (0) is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
        return Unquote(line.mid(eq + 1).trimmed());
    }
    return std::nullopt;
}

AvrdudeConfig ReadAvrdudeConfig(const QString& fileName, const QString& defaultPort) {
    AvrdudeConfig config;
    config.port = defaultPort;
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) return config;
    const QString text = DecodeText(file.readAll());
    if (auto v = IniValue(text, AvrdudeConfigSection, QStringLiteral("Programmer")); v && !v->isEmpty())
        config.programmer = *v;
    if (auto v = IniValue(text, AvrdudeConfigSection, QStringLiteral("Port")); v && !v->isEmpty())
        config.port = *v;
    // Unlike the two keys above, an empty value is taken over: it simply means no additional
    // arguments.
    if (auto v = IniValue(text, AvrdudeConfigSection, QStringLiteral("Parameter"))) config.parameter = *v;
    return config;
}

// Reads character by character with the open quote as its state. Quotes group without ending a
// word, so a"b c"d gives the single argument ab cd. On failure the words found so far are dropped.
std::optional<QStringList> SplitArguments(const QString& text, QString* error) {
    enum class Quote { None, Single, Double };
    QStringList out;
    QString word;
    // Kept apart from word.isEmpty(), so that a pair of quotes with nothing between them still
    // yields an empty argument.
    bool inWord = false;
    Quote quote = Quote::None;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quote == Quote::Single) {
            if (c == QLatin1Char('\''))
                quote = Quote::None;
            else
                word += c;
            continue;
        }
        if (quote == Quote::Double) {
            if (c == QLatin1Char('"'))
                quote = Quote::None;
            else if (c == QLatin1Char('\\') && i + 1 < n && EscapableInDouble(text[i + 1]))
                word += text[++i];
            else
                word += c;
            continue;
        }
        if (IsBlank(c)) {
            if (inWord) out << word;
            word.clear();
            inWord = false;
            continue;
        }
        // Set before the quotes are looked at, since an opening quote starts a word although it
        // adds no character.
        inWord = true;
        if (c == QLatin1Char('\''))
            quote = Quote::Single;
        else if (c == QLatin1Char('"'))
            quote = Quote::Double;
        else if (c == QLatin1Char('\\') && i + 1 < n && EscapableOutside(text[i + 1]))
            word += text[++i];
        else
            word += c;
    }
    if (quote != Quote::None) {
        if (error) *error = QCoreApplication::translate("qh::Avrdude", "Anführungszeichen nicht geschlossen");
        return std::nullopt;
    }
    // The last word has no blank behind it to end it.
    if (inWord) out << word;
    return out;
}

// The whole path is searched, so folder names count as much as the file's name. A path with MEGA8
// and Boot gives m8 with the Motorix fuses; one with neither MEGA8 nor MEGA644P falls back to
// m644. MEGA644P has to be tested before that fallback, as it contains the shorter name.
IspTarget ChooseIspTarget(const QString& fullPath) {
    IspTarget t;
    const bool mega8 = fullPath.contains(QLatin1String("MEGA8"));
    if (mega8)
        t.part = QStringLiteral("m8");
    else if (fullPath.contains(QLatin1String("MEGA644P")))
        t.part = QStringLiteral("m644p");
    else
        t.part = QStringLiteral("m644");
    // Ends right after "flash:w:" because BuildAvrdudeCommand appends the file's name directly to
    // it.
    t.partOption = QStringLiteral(" -p ") + t.part + QStringLiteral(" -U flash:w:");
    if (!fullPath.contains(QLatin1String("Boot"))) {
        t.fuseOptions = QStringLiteral(" -u -U lfuse:w:0xff:m -U hfuse:w:0xdf:m -U efuse:w:0xfd:m");
    } else if (mega8) {
        t.fuseOptions = QStringLiteral(" -u -U lfuse:w:0x84:m -U hfuse:w:0xda:m ");
        t.board = IspBoard::Motorix;
    } else {
        t.fuseOptions = QStringLiteral(" -u -U lfuse:w:0xff:m -U hfuse:w:0xdc:m -U efuse:w:0xfd:m");
        t.board = IspBoard::SteerBoard;
    }
    return t;
}

std::optional<AvrdudeCommand> BuildAvrdudeCommand(const AvrdudeConfig& config, const QString& fullPath,
                                                  QString* error) {
    // Split before anything is built: an open quote in the parameters ends the call here, with
    // error filled by SplitArguments.
    const auto extra = SplitArguments(config.parameter, error);
    if (!extra) return std::nullopt;
    const IspTarget target = ChooseIspTarget(fullPath);
    // avrdude reads a ':' in the operand as the start of a format field (":m" would
    // even write the name's text as bytes), so such a name gets its format spelt out.
    QString name = QFileInfo(fullPath).fileName();
    if (name.contains(QLatin1Char(':'))) name += QStringLiteral(":i");

    AvrdudeCommand cmd;
    cmd.board = target.board;
    // For display only: the parameters appear as the user wrote them, quotes included. The
    // argument list below gets them split, so the two forms must be changed together.
    cmd.arguments = QStringLiteral("-c ") + config.programmer + QStringLiteral(" -P ") + config.port +
                    QStringLiteral(" ") + config.parameter + target.partOption + name + target.fuseOptions;

    cmd.argList << QStringLiteral("-c") << config.programmer << QStringLiteral("-P") << config.port << *extra;
    // The part option ends in "flash:w:", to which the file's name belongs as one word.
    QStringList part = Words(target.partOption);
    // Joined after the split at blanks, so a name such as "my file.hex" stays within one argument:
    // flash:w:my file.hex.
    part.last() += name;
    cmd.argList << part << Words(target.fuseOptions);
    return cmd;
}

QStringList IspFuseMemories(const QString& part) {
    // The MEGA8 has no extended fuse byte.
    if (part == QLatin1String("m8"))
        return {QStringLiteral("lfuse"), QStringLiteral("hfuse"), QStringLiteral("lock")};
    return {QStringLiteral("lfuse"), QStringLiteral("hfuse"), QStringLiteral("efuse"),
            QStringLiteral("lock")};
}

namespace {
// The programmer, port, parameters and part: the start every call shares.
AvrdudeCommand PartCall(const AvrdudeConfig& config, const QStringList& extra, const QString& part) {
    AvrdudeCommand cmd;
    cmd.arguments = QStringLiteral("-c ") + config.programmer + QStringLiteral(" -P ") + config.port +
                    QStringLiteral(" ") + config.parameter + QStringLiteral(" -p ") + part;
    cmd.argList << QStringLiteral("-c") << config.programmer << QStringLiteral("-P") << config.port << extra
                << QStringLiteral("-p") << part;
    return cmd;
}

// Extends both forms of the command in step. The operation becomes one list entry whatever it
// contains.
void AddOperation(AvrdudeCommand& cmd, const QString& operation) {
    cmd.arguments += QStringLiteral(" -U ") + operation;
    cmd.argList << QStringLiteral("-U") << operation;
}
} // namespace

// Each memory read gets its own file, listed in c.files in the order of the reads; for m8 these
// are eeprom, flash, lfuse, hfuse and lock. EEPROM and flash are saved as Intel Hex (":i"), the
// single bytes as hex numbers (":h"). The board stays None in both commands, so ReportIspCommand
// prints no bootloader line for them.
std::optional<IspBackupCommands> BuildIspBackupCommands(const AvrdudeConfig& config, const QString& fullPath,
                                                        QString* error) {
    const auto extra = SplitArguments(config.parameter, error);
    if (!extra) return std::nullopt;
    IspBackupCommands c;
    c.part = ChooseIspTarget(fullPath).part;
    c.read = PartCall(config, *extra, c.part);
    const QString flashFile = QStringLiteral("flash.hex");
    c.files << IspEepromFile << flashFile;
    AddOperation(c.read, QStringLiteral("eeprom:r:") + IspEepromFile + QStringLiteral(":i"));
    AddOperation(c.read, QStringLiteral("flash:r:") + flashFile + QStringLiteral(":i"));
    for (const QString& fuse : IspFuseMemories(c.part)) {
        const QString file = fuse + QStringLiteral(".hex");
        c.files << file;
        AddOperation(c.read, fuse + QStringLiteral(":r:") + file + QStringLiteral(":h"));
    }
    c.restore = PartCall(config, *extra, c.part);
    // Only the EEPROM is written back; the flash, fuse and lock files are not used by this
    // command.
    AddOperation(c.restore, QStringLiteral("eeprom:w:") + IspEepromFile + QStringLiteral(":i"));
    return c;
}

void ReportIspCommand(Console& console, const AvrdudeCommand& cmd) {
    if (cmd.board != IspBoard::None) {
        console.Write(QCoreApplication::translate("qh::Avrdude", "Datei: BOOTLOADER für "), Role::Error);
        console.Write(cmd.board == IspBoard::Motorix ? QStringLiteral("Motorix\n\r")
                                                     : QStringLiteral("Steer-Board\n\r"));
    }
    console.Write(AvrdudeProgramName() + QStringLiteral(" ") + cmd.arguments + QStringLiteral("\n\r"),
                  Role::Progress);
}

namespace {
// When the program quits during a run: how long the killed avrdude may take to go.
constexpr int QuitKillWaitMs = 3000;
} // namespace

// Blocks its caller in a local event loop until the process ends, while other events are still
// handled, so handlers can run in the middle of this call. The three pointer parameters may be
// null.
QString RunAvrdudeProcess(const QString& program, const QStringList& arguments, const QString& workingFolder,
                          Console& console, QProcess** running, bool* startFailed, int* exitCode) {
    // Both results get their failure-side defaults first, so each way out leaves them defined.
    if (startFailed) *startFailed = false;
    if (exitCode) *exitCode = -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Only the diagnostics on the error stream are shown; nothing is ever typed in.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());

    QString collected;
    QStringDecoder decoder(QStringDecoder::System); // keeps a character split between chunks
    bool ended = false;
    bool failed = false;
    // Declared after process and the flags, hence destroyed before them. As the context of the
    // connections below it takes them along, so no handler can run on locals that are already
    // gone.
    QEventLoop loop;
    const auto readChunk = [&] {
        const QByteArray bytes = process.readAllStandardError();
        if (bytes.isEmpty()) return;
        const QString text = decoder(bytes);
        collected += text;
        console.Write(text, Role::Progress);
    };
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, readChunk);
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        // Other errors, such as a crash, are followed by finished(); a failed start is not, so it
        // has to end the loop itself.
        if (e != QProcess::FailedToStart) return;
        failed = true;
        ended = true;
        loop.quit();
    });

    // LocateAvrdude returns an empty path when it finds nothing; that counts as a failed start.
    if (program.isEmpty())
        failed = ended = true;
    else
        process.start();
    if (running) *running = &process;
    // start() may report its failure at once. A quit() before exec() has no effect, so entering
    // the loop then would wait for a signal that has already come.
    if (!ended && !Terminating()) loop.exec();
    // Cleared before process goes out of scope, so no handler keeps a pointer to a destroyed
    // object.
    if (running) *running = nullptr;

    if (failed) {
        if (startFailed) *startFailed = true;
        return {};
    }
    if (process.state() != QProcess::NotRunning) {
        // The program is quitting: no programmer run outlives it.
        process.kill();
        // The wait is bounded, so a process that does not go cannot hold up quitting for longer
        // than this. exitCode stays -1, as it does after a crash.
        process.waitForFinished(QuitKillWaitMs);
    } else if (exitCode && process.exitStatus() == QProcess::NormalExit) {
        *exitCode = process.exitCode();
    }
    // Fetches what is still buffered from the error stream, so the returned text includes the last
    // output.
    readChunk();
    return collected;
}

// One object for the whole program, returned by reference: a change to it affects every later
// lookup.
IspPlaces& TheIspPlaces() {
    static IspPlaces places;
    return places;
}

QString IspToolDir() {
    const QString& d = TheIspPlaces().toolDir;
    return d.isEmpty() ? QCoreApplication::applicationDirPath() : d;
}

QString IspDataDir() {
    const QString& d = TheIspPlaces().dataDir;
    if (!d.isEmpty()) return d;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/quendelhorn-tool");
}

QString LocateAvrdude() {
    const QFileInfo local(QDir(IspToolDir()).filePath(AvrdudeProgramName()));
    if (local.isFile() && local.isExecutable()) return local.absoluteFilePath();
    const auto& searchPath = TheIspPlaces().searchPath;
    // findExecutable treats an empty list as a request to search the PATH, so a search path set to
    // nothing has to be answered here.
    if (searchPath && searchPath->isEmpty()) return {};
    return searchPath ? QStandardPaths::findExecutable(AvrdudeProgramName(), *searchPath)
                      : QStandardPaths::findExecutable(AvrdudeProgramName());
}

// The first folder that has the file wins; the two are not merged. An empty result makes
// ReadAvrdudeConfig keep its defaults.
QString AvrdudeConfigPath() {
    for (const QString& dir : {IspToolDir(), IspDataDir()}) {
        const QString path = QDir(dir).filePath(AvrdudeConfigFileName);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

namespace {

// Names the copy must never replace: avrdude, what it and we read, the tool itself.
bool IsReservedName(const QString& name) {
    QStringList reserved{QStringLiteral("avrdude"), QStringLiteral("avrdude.exe"),
                         QStringLiteral("avrdude.conf"), AvrdudeConfigFileName};
    // The path of the program is known only once the application object exists.
    if (QCoreApplication::instance())
        reserved << QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return reserved.contains(name, Qt::CaseInsensitive);
}

// Canonical paths resolve symbolic links, so two routes to one file compare equal. They are empty
// for missing files, which is why both must exist first.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

} // namespace

// Tries the tool's folder, then the data folder; each failed step moves on to the next folder. A
// reserved name or a source that is no regular file fails in both and ends at the source's own
// folder.
QString CopyForAvrdude(const QString& source) {
    const QFileInfo src(source);
    const QString name = src.fileName();
    const QString toolDir = IspToolDir();
    const QString dataDir = IspDataDir();
    for (const QString& dir : {toolDir, dataDir}) {
        const QString dest = QDir(dir).filePath(name);
        // Already there: removing the "old" copy would delete the user's file.
        if (SameFile(source, dest)) return dir;
        if (name.isEmpty() || IsReservedName(name) || !src.isFile()) continue;
        // Only the data folder is created on demand.
        if (dir == dataDir && !QDir().mkpath(dir)) continue;
        // QFile::copy does not overwrite, so a file of that name has to go first.
        if (QFileInfo::exists(dest) && !QFile::remove(dest)) continue;
        if (QFile::copy(source, dest)) return dir;
    }
    return src.absolutePath();
}

} // namespace qh
