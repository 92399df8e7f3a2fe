// bench_replay [--seconds S] [--minutes M]: records qhtool monitor against the simulated
// board (on its throttled line) for S seconds (default 15), then builds recordings of 1
// and M minutes (default 10) from its steady part and replays each with qhtool as a
// process. Prints the replay time at --speed 0 as a share of the recorded time (below 1 %
// is the goal) and against a replay of the short recording (start-up and reading alike),
// the pace at --speed 1 and 4 against the recorded time, and the peak memory of each
// replay against that of the shortest: flat means streamed.
#include "link/LineRecording.h"
#include "sim/SimBoard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace qh;

namespace {

struct Run {
    double seconds = -1;
    long maxRssKiB = 0;
    int status = -1;
};

// One qhtool run, its output thrown away; its own peak memory from wait4.
Run Qhtool(const QStringList& args) {
    std::vector<QByteArray> bytes{QByteArray(QH_QHTOOL_PATH)};
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    Run r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return r;
    posix_spawn_file_actions_destroy(&actions);
    rusage usage{};
    int status = 0;
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.maxRssKiB = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Recording {
    linerec::Header head;
    std::vector<linerec::Record> records;
    qint64 headerBytes = 0;
};

bool Load(const QString& path, Recording& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    LineRecordReader reader;
    if (!reader.Open(&f, path)) return false;
    out.head = reader.Head();
    out.headerBytes = reader.Offset();
    linerec::Record r;
    while (reader.Next(r) == LineRecordReader::Status::Record)
        out.records.push_back(r);
    return true;
}

// The recording as it was, then its part after the fifth row again and again,
// shifted in time, until it spans the given length.
bool Stretch(const Recording& base, qint64 spanUs, const QString& path) {
    size_t steady = 0;
    int rows = 0;
    for (size_t i = 0; i < base.records.size() && rows < 5; ++i)
        if (base.records[i].kind == linerec::Kind::Mark && base.records[i].mark == linerec::Mark::Row) {
            steady = i;
            ++rows;
        }
    const qint64 from = base.records[steady].timeUs, to = base.records.back().timeUs;
    if (rows < 5 || to <= from) return false;
    LineRecordWriter w;
    if (!w.Open(path, base.head, nullptr)) return false;
    const auto put = [&](const linerec::Record& r, qint64 t) {
        if (r.kind == linerec::Kind::Mark)
            w.AddMark(r.mark, QString::fromUtf8(r.bytes), t);
        else
            w.Data(r.kind, r.bytes, t);
    };
    for (const linerec::Record& r : base.records)
        put(r, r.timeUs);
    // Each copy starts a second after the end of the one before, so its rows keep their pace.
    const qint64 period = (to - from) / 1000000 * 1000000 + 1000000;
    for (qint64 shift = period; to + shift - period < spanUs; shift += period)
        for (size_t i = steady + 1; i < base.records.size(); ++i)
            put(base.records[i], base.records[i].timeUs + shift);
    return w.Close();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 15, minutes = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--seconds") seconds = qMax(8, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--minutes") minutes = qMax(1, atoi(argv[i + 1]));
    }
    QTemporaryDir dir;
    const QString settings = dir.filePath("s.ini"), base = dir.filePath("base.qhl");
    {
        sim::SimHost host;
        QString error;
        if (!host.Start(&error)) {
            std::printf("replay: the simulated board cannot start: %s\n", qPrintable(error));
            return 1;
        }
        const Run live = Qhtool({"--settings", settings, "monitor", "--port", host.DevicePath(), "--duration",
                                 QString::number(seconds), "--record", base});
        if (live.status != 0) {
            std::printf("replay: the recording run failed (%d)\n", live.status);
            return 1;
        }
    }
    Recording rec;
    if (!Load(base, rec) || rec.records.empty()) {
        std::printf("replay: the recording does not read back\n");
        return 1;
    }
    qint64 lineBytes = 0;
    for (const auto& r : rec.records)
        if (r.kind != linerec::Kind::Mark) lineBytes += r.bytes.size();
    const double recorded = double(rec.records.back().timeUs) / 1e6;
    std::printf("recording: %.1f s, %lld bytes on the line, file %.3f x the line's bytes (+ header)\n",
                recorded, (long long)lineBytes,
                double(QFile(base).size() - rec.headerBytes) / double(lineBytes));

    const Run shortRun = Qhtool({"--settings", settings, "monitor", "--replay", base, "--speed", "0"});
    std::printf("replay of the %.0f s recording at --speed 0: %.3f s, peak memory %ld KiB\n", recorded,
                shortRun.seconds, shortRun.maxRssKiB);
    for (const char* speed : {"1", "4"}) {
        const Run paced = Qhtool({"--settings", settings, "monitor", "--replay", base, "--speed", speed});
        const double expected = recorded / QByteArray(speed).toDouble();
        std::printf("pace at --speed %s: %.2f s for %.2f s of recording time: ratio %.3f (goal 0.9 to 1.1)\n",
                    speed, paced.seconds, expected, paced.seconds / expected);
    }
    for (const int m : {1, minutes}) {
        const QString path = dir.filePath(QStringLiteral("long%1.qhl").arg(m));
        if (!Stretch(rec, qint64(m) * 60 * 1000000, path)) {
            std::printf("replay: cannot build the %d minute recording\n", m);
            return 1;
        }
        const Run r = Qhtool({"--settings", settings, "monitor", "--replay", path, "--speed", "0"});
        std::printf("%2d min recording (%lld KiB) at --speed 0: %.3f s = %.3f %% of its time (goal < 1 %%), "
                    "%.2f x the short replay; peak memory %ld KiB = %.2f x the short replay's%s\n",
                    m, (long long)(QFile(path).size() / 1024), r.seconds, 100.0 * r.seconds / (m * 60.0),
                    r.seconds / shortRun.seconds, r.maxRssKiB,
                    double(r.maxRssKiB) / double(shortRun.maxRssKiB), r.status == 0 ? "" : "  (FAILED)");
    }
    return 0;
}
