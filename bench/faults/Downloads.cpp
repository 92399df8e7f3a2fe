// The download campaign: downloads against a server that randomly stalls,
// truncates, sends too much, resets a body without a length, or is interrupted by
// us. Each must end stored whole or failed cleanly (nothing stored, no temporary
// left); a partial or wrong file is a finding.
#include "bench/faults/BenchSupport.h"
#include "update/Downloader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace qh::bench {

namespace {
// As hostile_server.py's pattern(): a document that tells whole from cut.
QByteArray Pattern(int seed, qsizetype size) {
    const QByteArray unit = QByteArray::number(seed) + ':';
    QByteArray out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    out.truncate(size);
    return out;
}

long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
} // namespace

int RunDownloads(int runs, uint32_t seed) {
    QTemporaryDir root;
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("python3"),
                 {test::DataDir() + QStringLiteral("/update/hostile_server.py"), root.path()});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000)) {
        std::printf("downloads: the test server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().mid(5).toInt();
    QRandomGenerator rnd(seed);
    int whole = 0, clean = 0, bad = 0;
    const long rssBefore = RssKiB();
    Watchdog watchdog;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir folder;
        update::Downloader d(folder.path());
        // Short limits, so that a stall is found in a second: 1 s of silence, and
        // 2 s + 1 s per 100 KiB for the whole.
        d.SetTimeLimits(1000, 2000, 100 * 1024);
        const int docSeed = int(rnd.bounded(1000000));
        const bool interrupt = rnd.bounded(5) == 0;
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, &d, &update::Downloader::Abort);
        if (interrupt) stop.start(int(rnd.bounded(5, 200)));
        watchdog.Arm("download", i, 60000);
        const update::FetchResult r = d.Fetch(
            QUrl(QStringLiteral("http://127.0.0.1:%1/random/%2/doc.bin").arg(port).arg(docSeed)), 2 << 20);
        watchdog.Disarm();
        const QStringList left =
            QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QFile f(folder.filePath("doc.bin"));
        const QByteArray got = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (r.ok && left == QStringList{"doc.bin"} && got == Pattern(docSeed, got.size()) && !got.isEmpty() &&
            got.size() <= 300000)
            ++whole;
        else if (!r.ok && left.isEmpty())
            ++clean;
        else {
            ++bad;
            std::printf("  run %d (seed %d): ok=%d, left %s, %lld bytes\n", i, docSeed, int(r.ok),
                        qPrintable(left.join(',')), qlonglong(got.size()));
        }
    }
    server.kill();
    server.waitForFinished();
    std::printf("downloads: %d runs: %d stored whole, %d failed cleanly, %d partial or wrong (must be 0); "
                "RSS %ld -> %ld KiB, peak %ld KiB\n",
                runs, whole, clean, bad, rssBefore, RssKiB(), PeakRssKiB());
    return bad;
}

} // namespace qh::bench
