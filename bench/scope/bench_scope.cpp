// Scope benchmark, offscreen:
//  (a) one recorded sample plus a real redraw with the default 200-sample window,
//      at record lengths of 1,000 and 1,000,000 samples, and memory per sample;
//  (b) export and load of a 100,000-row, 32-channel CSV file against pandas'
//      to_csv / read_csv (sep=';') on the same file in the same run;
//  (c) qhtool csv stats on a 1,000,000-row, 32-channel file against
//      pandas.read_csv(...).describe(), load included, and whether the figures agree;
//  (d) the tracker's and the statistics table's update with a full 1000-sample view
//      while recording, against the recorded sample with its redraw of (a).
// Build with -DCMAKE_BUILD_TYPE=Release for figures. Arguments a b c d run only those parts.
#include "base/Dialogs.h"
#include "base/SafeFile.h"
#include "debug/ScopeCsv.h"
#include "debug/ScopeCursors.h"
#include "debug/ScopeStatisticsPanel.h"
#include "debug/ScopeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <charconv>
#include <cstdio>
#include <qcustomplot.h>
#include <unistd.h>

namespace {

// Each StepMicros call adds this many samples after 50 warming ones, so the record grows by 3,050
// with every measurement.
constexpr int StepRuns = 3000;
constexpr int ShortRecord = 1000;
constexpr int LongRecord = 1000000;
constexpr int CsvRows = 100000;
constexpr int StatsRows = 1000000;
constexpr int UpdateRuns = 200;
constexpr int Repeats = 3;

// Stands in for the user's dialogs so that ExportCsv and LoadCsv run unattended. Opening and
// saving both answer with the same path, so a load reads back what the last export wrote.
struct QuietDialogs : qh::Dialogs {
    // Must be set before ExportCsv or LoadCsv is called; part (b) does so.
    QString file;
    void Message(const QString&, const QString&, qh::MsgIcon) override {}
    bool AskYesNo(const QString&, const QString&, qh::MsgIcon) override { return false; }
    QString OpenFile(const QString&, const QString&, const QString&, const QString&) override { return file; }
    QString SaveFile(const QString&, const QString&, const QString&, const QString&, bool) override {
        return file;
    }
};

// The second field of statm is the resident set in pages, so it is multiplied by the page size:
// 25,000 pages of 4,096 bytes give 102,400,000. An unreadable or short file gives 0.
long long RssBytes() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A plausible board: slow sines with a little noise on every channel.
std::array<int16_t, ScopeView::AnalogCount> Sample(int n) {
    // The values depend on n and c alone, so every run records the same data. For n = 0, c = 1 the
    // sine gives 673.2 and the noise 104729 % 23 = 10, which rounds to 683. The noise is 0 to 22,
    // so the sum stays well inside int16_t. The product with 7919 is taken in 64 bits because it
    // passes the 32-bit int range once n exceeds 271,181.
    std::array<int16_t, ScopeView::AnalogCount> v{};
    for (int c = 0; c < ScopeView::AnalogCount; ++c)
        v[size_t(c)] = int16_t(
            std::lround(800 * std::sin(n * 0.02 * (1 + c % 7) + c) + (qint64(n) * 7919 + c * 104729) % 23));
    return v;
}

// Appends samples without painting, to fill a record quickly. The counter is read after ScopeStep,
// so each value belongs to the step just made.
void Record(ScopeView& scope, int samples) {
    for (int i = 0; i < samples; ++i) {
        scope.ScopeStep();
        scope.AppendSample(Sample(scope.SampleCounter()));
    }
}

// Microseconds per recorded sample with an immediate redraw.
double StepMicros(ScopeView& scope) {
    Record(scope, 50); // warm
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < StepRuns; ++i) {
        scope.ScopeStep();
        scope.AppendSample(Sample(scope.SampleCounter()));
        // repaint() paints before it returns; update() would only queue a request, and Qt would
        // merge many of them into one paint outside the measured loop.
        scope.chart->repaint(); // the redraw the window does: the chart paints itself
    }
    // Nanoseconds to microseconds, then per run: 600,000,000 ns over 3,000 runs are 200 us. The
    // cost of computing the sample is included.
    return t.nsecsElapsed() / 1000.0 / StepRuns;
}

// Takes the smallest of several runs, the one least disturbed by other load. The function returns
// its own time, so it can keep preparation and clean-up out of the figure, and can return 1e300 to
// make a failed run lose.
double Best(const std::function<double()>& f) {
    double best = 1e300;
    for (int i = 0; i < Repeats; ++i)
        best = std::min(best, f());
    return best;
}

// Prints one line, the row count and the best read and write times in seconds, which main splits
// at the spaces. Importing pandas is not timed. The raw string leaves '\r\n' for Python to
// interpret, and that line end is needed for the byte comparison with our file.
const char* PandasScript = R"(
import sys, time
import pandas as pd
src, dst, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3])
best_read = best_write = 1e300
for _ in range(repeats):
    t = time.perf_counter(); df = pd.read_csv(src, sep=';'); best_read = min(best_read, time.perf_counter() - t)
    t = time.perf_counter(); df.to_csv(dst, sep=';', index=False, lineterminator='\r\n'); best_write = min(best_write, time.perf_counter() - t)
print(len(df), best_read, best_write)
)";

// Prints the best time and, for each column, the figures of describe() as a plain list without
// names. LargestDifference therefore relies on their order.
const char* DescribeScript = R"(
import sys, time, json
import pandas as pd
src, repeats = sys.argv[1], int(sys.argv[2])
best = 1e300
for _ in range(repeats):
    t = time.perf_counter(); d = pd.read_csv(src, sep=';').describe(); best = min(best, time.perf_counter() - t)
print(json.dumps({"seconds": best, "columns": {c: list(d[c]) for c in d.columns}}))
)";

// The largest relative difference between qhtool's figures and pandas' describe().
double LargestDifference(const QJsonObject& ours, const QJsonObject& theirs) {
    // In the order of describe()'s rows, since the pandas figures are found by position and ours
    // by name.
    const char* const names[] = {"count", "mean", "std", "min", "25%", "50%", "75%", "max"};
    double worst = 0;
    const QJsonObject columns = theirs["columns"].toObject();
    for (const QJsonValue& channel : ours["channels"].toArray()) {
        const QJsonArray want = columns[channel["name"].toString()].toArray();
        // A channel that pandas does not have gives an empty array here; the huge result keeps
        // that from passing as agreement.
        if (want.size() != 8) return 1e300;
        for (int i = 0; i < 8; ++i) {
            const double a = channel[QLatin1String(names[i])].toDouble(), b = want[i].toDouble();
            // Relative to the pandas figure, but with a divisor of at least 1, so figures near
            // zero do not blow up: 200.5 against 200 gives 0.0025, and 0.01 against 0 gives 0.01.
            worst = std::max(worst, std::abs(a - b) / std::max(1.0, std::abs(b)));
        }
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, whose constructor picks the platform plugin. A platform set
    // by the caller is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Line buffering shows each result as soon as it is printed, even when the output goes to a
    // pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QuietDialogs dialogs;
    qh::SetDialogs(&dialogs);
    const QStringList parts = app.arguments().mid(1);
    // Without arguments every part runs.
    auto part = [&](const char* name) { return parts.isEmpty() || parts.contains(QLatin1String(name)); };

    // (a) recording
    if (part("a")) {
        QWidget owner;
        owner.resize(1200, 700);
        auto* scope = new ScopeView(&owner);
        (new QVBoxLayout(&owner))->addWidget(scope->ChartArea());
        // As in the window, nothing lies over the chart (the list box would give it a
        // clip of two rectangles, which makes Qt's drawing much slower).
        scope->ListBox()->hide();
        scope->BuildSeries(0xFFFF);
        owner.show();
        QApplication::processEvents();
        scope->StartRecording();
        Record(*scope, ShortRecord);
        const double shortUs = StepMicros(*scope);

        // Taken after the first measurement, so memory the chart needed for its first paints is
        // not charged to the samples.
        const long long rssBefore = RssBytes();
        const int before = scope->PointCount(0);
        // Fills up to exactly LongRecord points, counting those the short measurement has already
        // added.
        Record(*scope, LongRecord - before);
        const long long rssAfter = RssBytes();
        // With 4,050 points before, 995,950 are added; a growth of 509,926,400 bytes would then be
        // 512 per sample, which is 32 points of 16 bytes.
        const double perSample = double(rssAfter - rssBefore) / (scope->PointCount(0) - before);
        const double longUs = StepMicros(*scope);
        std::printf("append+redraw, 200-sample window: %.1f us at %d samples, %.1f us at %d samples, ratio "
                    "%.2f (goal <= 1.5)\n",
                    shortUs, ShortRecord, longUs, scope->PointCount(0), longUs / shortUs);
        std::printf("memory per recorded sample (32 channels): %.0f bytes (point data alone: %d bytes)\n",
                    perSample, int(32 * sizeof(QCPGraphData)));
    }

    // (b) CSV
    if (part("b")) {
        QTemporaryDir dir;
        const QString ours = dir.filePath("ours.csv"), theirs = dir.filePath("pandas.csv");
        QWidget owner;
        auto* scope = new ScopeView(&owner);
        scope->BuildSeries(0xFFFF);
        // read_csv expects a point as decimal separator unless told otherwise.
        scope->decimalSeparator = QLatin1Char('.');
        scope->StartRecording();
        Record(*scope, CsvRows);
        scope->StopRecording();

        dialogs.file = ours;
        // Each run writes the same file anew; the last one stays for the loads below and for
        // pandas.
        const double exportS = Best([&] {
            QElapsedTimer t;
            t.start();
            scope->ExportCsv();
            return t.nsecsElapsed() / 1e9;
        });
        const double loadS = Best([&] {
            QElapsedTimer t;
            t.start();
            scope->LoadCsv(); // read, parse and fill all 32 series
            return t.nsecsElapsed() / 1e9;
        });
        // Looks at the last channel after repeated loads: a lost row would give fewer than 100,000
        // points, and loads that added to the old data instead of replacing it would give more.
        if (scope->PointCount(31) != CsvRows) {
            std::printf("load lost points: %d\n", scope->PointCount(31));
            return 1;
        }

        QProcess py;
        // Debian's interpreter, where python3-pandas lives.
        py.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                 {"-c", PandasScript, ours, theirs, QString::number(Repeats)});
        // waitForFinished also returns false when the interpreter could not be started or ten
        // minutes have passed.
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            std::printf("pandas run failed: %s\n", py.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> r = py.readAllStandardOutput().trimmed().split(' ');
        const double pandasRead = r.value(1).toDouble(), pandasWrite = r.value(2).toDouble();
        std::printf("CSV %d rows x 32 channels, %lld bytes:\n", CsvRows, QFileInfo(ours).size());
        std::printf("  export: ours %.1f ms, pandas to_csv %.1f ms, ratio %.2f (goal <= 1.0)\n",
                    exportS * 1e3, pandasWrite * 1e3, exportS / pandasWrite);
        std::printf(
            "  load:   ours %.1f ms (chart filled), pandas read_csv %.1f ms, ratio %.2f (goal <= 1.0)\n",
            loadS * 1e3, pandasRead * 1e3, loadS / pandasRead);
        QFile a(ours), b(theirs);
        a.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        // pandas quotes no header field, so compare the data lines.
        const QByteArray x = a.readAll(), y = b.readAll();
        // Both sides are cut at their first line feed, which drops the header; the rest must match
        // byte for byte, line ends included.
        std::printf("  pandas' data lines equal ours: %s\n",
                    x.mid(x.indexOf('\n')) == y.mid(y.indexOf('\n')) ? "yes" : "no");
    }

    // (c) statistics from the command line
    if (part("c")) {
        QTemporaryDir dir;
        const QString file = dir.filePath("stats.csv");
        {
            // The block frees the text, roughly 160 MB reserved, before the timed runs begin.
            QStringList titles;
            for (int c = 0; c < ScopeView::AnalogCount; ++c)
                titles << QStringLiteral("Kanal %1").arg(c);
            QByteArray text;
            text.reserve(qsizetype(StatsRows) * 160);
            qh::AppendCsvHeader(text, titles);
            // Room for 32 separators with the longest numbers, plus 32 characters for the row
            // number and the line end. The row number gets at most 16 of these; 999,999 needs six.
            char line[32 * (qh::CsvNumberMaxChars + 1) + 32];
            for (int n = 0; n < StatsRows; ++n) {
                char* w = std::to_chars(line, line + 16, n).ptr;
                for (const int16_t v : Sample(n)) {
                    *w++ = ';';
                    w = qh::FormatCsvNumber(w, v, '.');
                }
                *w++ = '\r';
                *w++ = '\n';
                // to_chars writes no terminating zero, so the length comes from the write pointer.
                text.append(line, w - line);
            }
            QString error;
            if (!qh::WriteWholeFile(file, text, &error)) {
                std::printf("cannot write %s: %s\n", qPrintable(file), qPrintable(error));
                return 1;
            }
        }
        // Relative to this program's own directory, not the working directory, so it depends on
        // the layout of the build tree.
        const QString qhtool = QCoreApplication::applicationDirPath() + "/../../cli/qhtool";
        QByteArray json;
        // Times the whole process, start-up included, but not the reading of its output. The JSON
        // of the last run is kept for the comparison below.
        const double oursS = Best([&] {
            QProcess p;
            QElapsedTimer t;
            t.start();
            p.start(qhtool, {"csv", "stats", file, "--json"});
            p.waitForFinished(600000);
            const double s = t.nsecsElapsed() / 1e9;
            json = p.readAllStandardOutput();
            return p.exitCode() == 0 ? s : 1e300;
        });
        QProcess py;
        py.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                 {"-c", DescribeScript, file, QString::number(Repeats)});
        if (!py.waitForFinished(1200000) || py.exitCode() != 0) {
            std::printf("pandas run failed: %s\n", py.readAllStandardError().constData());
            return 1;
        }
        const QJsonObject theirs = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
        const double pandasS = theirs["seconds"].toDouble();
        std::printf("csv stats %d rows x 32 channels, %lld bytes:\n", StatsRows, QFileInfo(file).size());
        std::printf("  qhtool csv stats %.0f ms (whole run), pandas read_csv().describe() %.0f ms (in the "
                    "interpreter), ratio %.2f (goal <= 1.0)\n",
                    oursS * 1e3, pandasS * 1e3, oursS / pandasS);
        std::printf("  largest relative difference of the figures: %.1e\n",
                    LargestDifference(QJsonDocument::fromJson(json).object(), theirs));
    }

    // (d) tracker and statistics while recording
    if (part("d")) {
        QWidget owner;
        owner.resize(1200, 900);
        auto* scope = new ScopeView(&owner);
        auto* layout = new QVBoxLayout(&owner);
        layout->addWidget(scope->ChartArea(), 3);
        scope->ListBox()->hide();
        scope->BuildSeries(0xFFFFFFFF);
        auto* panel = new qh::ScopeStatisticsPanel(scope, scope->Cursors(), &owner);
        layout->addWidget(panel, 1);
        owner.show();
        QApplication::processEvents();
        scope->SetPointCount(qh::ScopeRecording::MaxPoints);
        scope->StartRecording();
        // Five times the view's 1,000 samples, so the view is full before anything is timed.
        Record(*scope, 5000);
        const double stepUs = StepMicros(*scope);
        QElapsedTimer t;
        t.start();
        // The time per update includes recording the one sample that moves the view.
        for (int i = 0; i < UpdateRuns; ++i) {
            Record(*scope, 1); // a new sample moves the view: every figure changes
            panel->Refresh();
            panel->repaint();
        }
        const double refreshUs = t.nsecsElapsed() / 1000.0 / UpdateRuns;
        const QCPRange view = scope->chart->xAxis->range();
        t.restart();
        for (int i = 0; i < UpdateRuns; ++i) {
            // The tracker visits a new position each time, so no move is a repeat: with the view
            // starting at 4,000 it goes from 4,001 to 4,200 in the 200 runs.
            scope->Cursors()->SetTracker(std::round(view.lower) + 1 + i % 500);
            scope->chart->repaint();
        }
        const double trackerUs = t.nsecsElapsed() / 1000.0 / UpdateRuns;
        const double perSecond = 1000.0 / 50; // samples a second at the fastest interval
        std::printf("tracker and statistics, 1000-sample view, 32 channels shown:\n");
        // Microseconds per update times updates a second, divided by 10,000, is percent of a core:
        // 500 us at 20 a second are 1 %.
        std::printf("  statistics table %.0f us per update, %d updates a second at most: %.2f %% of one core "
                    "(against %.2f %% for the samples at 50 ms)\n",
                    refreshUs, 1000 / qh::ScopeStatisticsPanel::UpdateMs,
                    refreshUs * (1000.0 / qh::ScopeStatisticsPanel::UpdateMs) / 1e4,
                    stepUs * perSecond / 1e4);
        std::printf("  tracker moved with a whole redraw %.0f us (only on mouse or key moves)\n", trackerUs);
    }
    // The dialogs object is local to main, so its pointer is withdrawn before it goes out of
    // scope.
    qh::SetDialogs(nullptr);
    return 0;
}
