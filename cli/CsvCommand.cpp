/*
 * Carries out the csv command: stats computes figures per channel, and plot has a separate helper
 * program draw the picture. Both take their options out of the arguments first, then let
 * OpenSource settle on one CSV path, replaying a recording into a temporary folder if asked. The
 * channel selection travels as a bit mask and can only be checked once the header has been read,
 * because it may use titles. stats loads the whole file, while plot reads at most the header line
 * itself and forwards rows and mask to the helper.
 */
#include "base/SafeFile.h"
#include "cli/Cli.h"
#include "cli/MonitorReplay.h"
#include "debug/ChannelStatistics.h"
#include "debug/ScopeCsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <cstdio>

// The scope's CSV files (and the monitor's, and a recording through its replay) on the
// command line: the statistics describe() gives, and the scope's chart as a picture.
namespace qh::cli {
namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("qhtool", text);
}

// What both subcommands read: a CSV file or a recording replayed into one.
struct Source {
    // For a replay this points into replayDir, whose destructor deletes the folder, so the Source
    // must outlive every use of the path, including the helper process.
    QString csvPath;
    QTemporaryDir replayDir; // holds the replay's CSV while the command runs
};

bool OpenSource(const QStringList& positional, const QString& replay, Source& source) {
    if (replay.isEmpty() == (positional.size() != 1)) {
        PrintError(QStringLiteral("csv takes one FILE.csv or --replay FILE.qhl"));
        return false;
    }
    if (replay.isEmpty()) {
        source.csvPath = positional.first();
        return true;
    }
    if (!source.replayDir.isValid()) {
        PrintError(QStringLiteral("no temporary folder: %1").arg(source.replayDir.errorString()));
        return false;
    }
    source.csvPath = source.replayDir.filePath(QStringLiteral("replay.csv"));
    if (ReplayToCsv(replay, source.csvPath) != Success) return false;
    // A replay can report Success and still leave no file behind; that is told here in terms of
    // the recording, not as a missing temporary file.
    if (!QFileInfo::exists(source.csvPath)) {
        PrintError(QStringLiteral("%1 holds no channel values").arg(replay));
        return false;
    }
    return true;
}

// Rows by their number in the file (the "Index", from 0), both ends included.
struct RowSpan {
    // The largest value stands for "no upper end", and RunPlot compares with this default to
    // decide whether --to needs forwarding.
    long long from = 0, to = std::numeric_limits<long long>::max();
    bool Contains(long long row) const { return row >= from && row <= to; }
};

bool ReadRowSpan(Options& opts, RowSpan& span) {
    QString from, to;
    bool ok = true;
    if (opts.Value(QStringLiteral("--from"), from)) span.from = from.toLongLong(&ok);
    // Skipped when --from was not a number, since a valid --to would otherwise set ok back to true
    // and hide that error.
    if (ok && opts.Value(QStringLiteral("--to"), to)) span.to = to.toLongLong(&ok);
    // Equal ends are allowed and select one row. With --from alone, to keeps its maximum and the
    // span runs to the end of the file.
    if (!ok || span.from < 0 || span.to < span.from) {
        PrintError(QStringLiteral("--from N and --to M take row numbers (from 0), N <= M"));
        return false;
    }
    return true;
}

// --channels a,b,...: titles as in the header or channel numbers from 0. All when absent.
bool ChooseChannels(const QString& list, const QStringList& titles, uint32_t& mask) {
    const int count = std::min<int>(int(titles.size()), CsvReader::MaxChannels);
    // Three titles give (1 << 3) - 1 = 7, the bits of channels 0 to 2. Shifting a 32-bit value by
    // 32 is undefined, hence the separate case.
    mask = count >= 32 ? ~0u : (1u << count) - 1;
    // A null list means the option is absent. An empty but non-null one goes on and ends as "names
    // no channel".
    if (list.isNull()) return true;
    mask = 0;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = item.trimmed();
        // Titles win over numbers: if channel 0 is titled "2", then "2" selects channel 0. With
        // duplicate titles the first one is found, and the others are reached by number.
        int c = int(titles.indexOf(name));
        if (c < 0 || c >= count) {
            bool number = false;
            c = name.toInt(&number);
            if (!number) c = -1;
        }
        if (c < 0 || c >= count) {
            PrintError(QStringLiteral("no channel '%1' in the file").arg(name));
            return false;
        }
        // Naming a channel twice sets the same bit again and does no harm; the order of the list
        // is lost, so output follows the channel order of the file.
        mask |= 1u << c;
    }
    if (mask == 0) {
        PrintError(QStringLiteral("--channels names no channel"));
        return false;
    }
    return true;
}

bool ReadCsv(const QString& path, QByteArray& bytes) {
    QString error;
    if (ReadWholeFile(path, MaxCsvFileBytes, bytes, &error)) return true;
    PrintError(error);
    return false;
}

struct Columns {
    CsvLoadInfo info;
    std::vector<std::vector<float>> values; // per channel, the values the scope loads
};

Columns ReadColumns(QByteArrayView bytes, const RowSpan& rows) {
    Columns out;
    // Sized for the maximum number of channels up front, so the row callback can index by channel
    // without a check, and channels without data are simply empty.
    out.values.resize(CsvReader::MaxChannels);
    const CsvLoadInfo info = CsvReader::Parse(
        bytes, CsvDecimalByte(SystemDecimalSeparator()),
        [&](const CsvLoadInfo& header, int lineEstimate) {
            // Reserves no more than the span can hold: rows 10 to 19 with an estimate of 1000 give
            // 9 + 1 = 10. The comparison comes before the + 1, because adding it to the default
            // maximum would overflow.
            const qint64 wanted = std::min<qint64>(
                lineEstimate, rows.to - rows.from < lineEstimate ? rows.to - rows.from + 1 : lineEstimate);
            for (int c = 0; c < std::min<int>(header.headerFields - 1, CsvReader::MaxChannels); ++c)
                out.values[size_t(c)].reserve(size_t(wanted));
        },
        [&](int x, const float* values, uint32_t present) {
            // The parser's x is one higher than the row number the user gives, so x 1 is row 0.
            if (!rows.Contains(x - 1)) return;
            // Walks the set bits from the lowest up: binary 101 yields channel 0, becomes 100,
            // yields channel 2 and ends at 0. A channel without a value in this row gets nothing,
            // so the columns can differ in length.
            while (present) {
                const int c = std::countr_zero(present);
                present &= present - 1;
                out.values[size_t(c)].push_back(values[c]);
            }
        });
    out.info = info;
    return out;
}

// JSON has no notation for NaN or infinity, so such a figure becomes null.
QJsonValue JsonNumber(double v) {
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// Infinities print as NaN too; other values get up to 12 significant digits, which fits most
// figures into the 14-character columns.
QString TextNumber(double v) {
    return std::isfinite(v) ? QString::number(v, 'g', 12) : QStringLiteral("NaN");
}

int RunStats(const QStringList& args) {
    Options opts(args);
    QString replay, channelList;
    // The result can be ignored: an option without its value is remembered in opts and makes
    // NoUnknown fail below.
    opts.Value(QStringLiteral("--replay"), replay);
    const bool haveChannels = opts.Value(QStringLiteral("--channels"), channelList);
    RowSpan rows;
    if (!ReadRowSpan(opts, rows)) return Usage;
    const bool json = JsonOption(opts);
    if (!opts.NoUnknown()) return Usage;
    Source source;
    // Without a replay the only way to fail here is a wrong number of file arguments, which is a
    // usage error.
    if (!OpenSource(opts.Positional(), replay, source)) return replay.isEmpty() ? Usage : Failed;

    QByteArray bytes;
    if (!ReadCsv(source.csvPath, bytes)) return Failed;
    Columns columns = ReadColumns(bytes, rows);
    // Drops the raw file text before the statistics run, so it does not sit in memory beside the
    // parsed values.
    bytes = QByteArray();
    uint32_t mask = 0;
    // Checked only now because the titles come from the parsed header. A null string is passed
    // when the option is absent and selects every channel.
    if (!ChooseChannels(haveChannels ? channelList : QString(), columns.info.titles, mask)) return Usage;

    const QStringList heads = {QStringLiteral("count"), QStringLiteral("mean"), QStringLiteral("std"),
                               QStringLiteral("min"),   QStringLiteral("25%"),  QStringLiteral("50%"),
                               QStringLiteral("75%"),   QStringLiteral("max")};
    QJsonArray channels;
    QStringList table;
    int nameWidth = 5;
    for (int c = 0; c < CsvReader::MaxChannels; ++c)
        if ((mask >> c) & 1u) nameWidth = std::max(nameWidth, int(columns.info.titles.value(c).size()));
    // A negative width aligns to the left, so names start at the margin while the figures are
    // right-aligned in 14 characters. The starting width of 5 fits the German heading.
    QString head = QStringLiteral("%1").arg(Tr(QT_TRANSLATE_NOOP("qhtool", "Kanal")), -nameWidth);
    for (const QString& h : heads)
        head += QStringLiteral(" %1").arg(h, 14);
    table << head;
    for (int c = 0; c < CsvReader::MaxChannels; ++c) {
        if (!((mask >> c) & 1u)) continue;
        const ColumnDescription d = Describe(columns.values[size_t(c)]);
        columns.values[size_t(c)] = {};
        // The order has to match heads, since one index picks both the name and the figure. Entry
        // 0 is the count, which is printed as a whole number and not through TextNumber.
        const double figures[] = {double(d.count), d.mean,   d.deviation,     d.minimum,
                                  d.lowerQuartile, d.median, d.upperQuartile, d.maximum};
        QJsonObject o{{QStringLiteral("channel"), c}, {QStringLiteral("name"), columns.info.titles.value(c)}};
        QString line = QStringLiteral("%1").arg(columns.info.titles.value(c), -nameWidth);
        for (int i = 0; i < int(heads.size()); ++i) {
            o.insert(heads[i], i == 0 ? QJsonValue(double(d.count)) : JsonNumber(figures[i]));
            line += QStringLiteral(" %1").arg(i == 0 ? QString::number(d.count) : TextNumber(figures[i]), 14);
        }
        channels.append(o);
        table << line;
    }
    if (json) {
        // Names the recording the user gave and not the temporary CSV, which is gone once the
        // command ends.
        PrintJson(QJsonObject{{QStringLiteral("file"), replay.isEmpty() ? source.csvPath : replay},
                              {QStringLiteral("records"), columns.info.records},
                              {QStringLiteral("skipped"), double(columns.info.skipped)},
                              {QStringLiteral("channels"), channels}});
        return Success;
    }
    Out().Write(table.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    Out().Write(Tr(QT_TRANSLATE_NOOP("qhtool", "%1 Datensätze, %2 Werte übersprungen.\n"))
                    .arg(columns.info.records)
                    .arg(columns.info.skipped));
    return Success;
}

// The chart is drawn by a helper of its own with the widgets and the chart library, so
// that qhtool itself links neither and runs on any headless machine.
QString PlotHelper() {
    // A helper beside the program wins. Otherwise the path fixed at build time, relative to the
    // program's folder, is returned without a check; if nothing is there, RunPlot reports that the
    // start failed.
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qhtool-plot"));
    if (QFileInfo(beside).isExecutable()) return beside;
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral(QH_PLOT_HELPER_FROM_BINDIR "/qhtool-plot"));
}

// Inside this unnamed namespace it hides the function of the same name from Cli.h. Both files must
// exist to match, so an empty replay path or an output not yet created compares as different.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo x(a), y(b);
    return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

int RunPlot(const QStringList& args) {
    Options opts(args);
    QString replay, channelList, output, size, seconds;
    opts.Value(QStringLiteral("--replay"), replay);
    const bool haveChannels = opts.Value(QStringLiteral("--channels"), channelList);
    opts.Value(QStringLiteral("-o"), output);
    QStringList forward;
    RowSpan rows;
    if (!ReadRowSpan(opts, rows)) return Usage;
    if (opts.Value(QStringLiteral("--size"), size)) {
        // The pattern admits two to five digits without a leading zero, 10 to 99999, so the lower
        // limit is settled here and only the upper one needs the numeric test.
        static const QRegularExpression wxh(QStringLiteral("^([1-9][0-9]{1,4})x([1-9][0-9]{1,4})$"));
        const auto m = wxh.match(size);
        if (!m.hasMatch() || m.captured(1).toInt() > 10000 || m.captured(2).toInt() > 10000) {
            PrintError(QStringLiteral("--size takes WIDTHxHEIGHT in pixels (10 to 10000), e.g. 1280x720"));
            return Usage;
        }
        forward << QStringLiteral("--size") << size;
    }
    if (opts.Value(QStringLiteral("--seconds"), seconds)) {
        bool ok = false;
        const double ms = seconds.toDouble(&ok);
        // Written as !(ms > 0) so that NaN, for which every comparison is false, is refused as
        // well. The upper limit of 3600e3 milliseconds is one hour.
        if (!ok || !(ms > 0) || ms > 3600e3) {
            PrintError(QStringLiteral("--seconds takes the interval between samples in milliseconds"));
            return Usage;
        }
        forward << QStringLiteral("--seconds") << QString::number(ms, 'g', 15);
    }
    if (!opts.NoUnknown()) return Usage;
    // Lower-cased, so OUT.PNG is accepted too. An empty output has an empty suffix and is refused
    // by the same message.
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (output.isEmpty() || (suffix != QLatin1String("png") && suffix != QLatin1String("svg") &&
                             suffix != QLatin1String("pdf"))) {
        PrintError(QStringLiteral("csv plot needs -o OUT.png, OUT.svg or OUT.pdf"));
        return Usage;
    }
    QString error;
    if (!WritableTarget(output, &error)) {
        PrintError(error);
        return Failed;
    }
    // Has to come before the helper starts, which would otherwise write the picture over the data
    // it is about to read. With a replay the recording is compared, as the CSV is only temporary.
    if (SameFile(output, replay) ||
        (opts.Positional().size() == 1 && SameFile(output, opts.Positional()[0]))) {
        PrintError(QStringLiteral("the picture would replace its input %1").arg(output));
        return Failed;
    }
    Source source;
    if (!OpenSource(opts.Positional(), replay, source)) return replay.isEmpty() ? Usage : Failed;
    if (!ReadableSource(source.csvPath, MaxCsvFileBytes, &error)) {
        PrintError(error);
        return Failed;
    }
    if (haveChannels) {
        // Only the header is needed to name the channels.
        QFile file(source.csvPath);
        if (!file.open(QIODevice::ReadOnly)) {
            PrintError(QStringLiteral("cannot open %1: %2").arg(source.csvPath, file.errorString()));
            return Failed;
        }
        // One line of at most 1 MiB is parsed, without row callbacks, so checking --channels stays
        // quick even for a large file.
        const CsvLoadInfo info =
            CsvReader::Parse(file.readLine(1 << 20), CsvDecimalByte(SystemDecimalSeparator()), {}, {});
        uint32_t mask = 0;
        if (!ChooseChannels(channelList, info.titles, mask)) return Usage;
        // Sent as a decimal number: channels 0 and 2 give 1 + 4, so "5". Without --channels no
        // mask is passed at all.
        forward << QStringLiteral("--mask") << QString::number(mask);
    }
    if (rows.from > 0) forward << QStringLiteral("--from") << QString::number(rows.from);
    if (rows.to != RowSpan().to) forward << QStringLiteral("--to") << QString::number(rows.to);

    QProcess helper;
    // The helper writes straight to this program's stdout and stderr, so its own error text
    // reaches the user and a failed exit below needs no further message.
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(PlotHelper(), QStringList{source.csvPath, output} + forward);
    if (!helper.waitForStarted()) {
        PrintError(QStringLiteral("cannot start %1: %2").arg(PlotHelper(), helper.errorString()));
        return Failed;
    }
    // -1 waits without a time limit, as the default of 30 seconds could cut off the drawing of a
    // large file.
    helper.waitForFinished(-1);
    // Both are tested because the exit code means nothing after a crash.
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) return Failed;
    Out().Write(Tr(QT_TRANSLATE_NOOP("qhtool", "Bild in %1 geschrieben.\n")).arg(output));
    return Success;
}

int RunCsv(const QStringList& args) {
    if (args.isEmpty()) return Usage;
    const QString sub = args.first();
    if (sub == QLatin1String("stats")) return RunStats(args.mid(1));
    if (sub == QLatin1String("plot")) return RunPlot(args.mid(1));
    PrintError(QStringLiteral("csv knows stats and plot"));
    return Usage;
}

// Constructing this object registers the command during static initialisation; nothing else refers
// to it. RunCsv receives the arguments with the subcommand first.
const Command csv(
    "csv",
    QT_TRANSLATE_NOOP("qhtool",
                      "csv stats DATEI.csv|--replay DATEI.qhl [--channels LISTE] [--from N] "
                      "[--to M] [--json]\n"
                      "       qhtool csv plot DATEI.csv|--replay DATEI.qhl -o BILD.png|.svg|.pdf "
                      "[--channels LISTE] [--from N] [--to M] [--size BxH] [--seconds INTERVALL_MS]"),
    QT_TRANSLATE_NOOP("qhtool", "liest eine CSV-Datei des Scopes oder des Monitors (oder eine Aufzeichnung "
                                "über ihre Wiedergabe, ohne etwas zu senden); stats gibt je Kanal Anzahl, "
                                "Mittelwert, Standardabweichung, Minimum, Quartile und Maximum aus, plot "
                                "zeichnet das Diagramm des Scopes ohne Bildschirm in eine Bilddatei; "
                                "--channels wählt Kanäle nach Namen oder Nummer (ab 0), --from und --to "
                                "Zeilen nach ihrem Index, --seconds beschriftet die X-Achse in Sekunden"),
    RunCsv);

} // namespace
} // namespace qh::cli
