// Terminal throughput under board traffic as the serial port delivers it.
#include "app/TerminalWidget.h"
#include "link/FrameCodec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr qsizetype Megabyte = 1024 * 1024;
constexpr qsizetype TotalBytes = 20 * Megabyte;
constexpr double LineRate = 5760; // bytes/s at 57600 8N1
constexpr double MinRateFactor = 200;
constexpr double MaxSlowdown = 1.3;
constexpr int MinChunk = 64;
constexpr int MaxChunk = 512;
constexpr int ChunksPerEventRound = 8;
// Each run is short: the median of several fresh runs keeps scheduler noise out of the ratio.
constexpr int Runs = 7;
constexpr int PaintSamples = 200;

// Text lines, debug frames ('#' ... CR, no LF: they overwrite their row as on a
// real board), coloured status lines, now and then a line longer than 80 columns.
QByteArray Traffic(std::mt19937& rng) {
    QByteArray out;
    out.reserve(TotalBytes + 4096);
    std::array<uint8_t, qh::TxFrameBufferSize> tx{};
    std::vector<uint8_t> payload(66);
    std::uniform_int_distribution<int> kind(0, 99), byte(0, 255);
    for (long n = 0; out.size() < TotalBytes; ++n) {
        const int k = kind(rng);
        if (k < 45) {
            out += "Steer-Board: Akku " + QByteArray::number(11.0 + n % 20 / 10.0, 'f', 1) + "V  Strom " +
                   QByteArray::number(n % 97) + " dA  Zeit " + QByteArray::number(n) +
                   " \xb0"
                   "C\r\n";
        } else if (k < 80) {
            for (auto& b : payload)
                b = uint8_t(byte(rng));
            const int len = qh::BuildFrame(tx, 'D', uint8_t(n % 3), uint32_t(payload.size()), payload);
            out.append(reinterpret_cast<const char*>(tx.data()), len);
        } else if (k < 95) {
            out += "\x1b[1;32mOK\x1b[0m  \x1b[33mWarnung\x1b[39m: Kanal " + QByteArray::number(n % 16) +
                   " \x1b[91m\x80 " + QByteArray::number(n) + "\x1b[m\r\n";
        } else {
            out += QByteArray(150 + int(n % 60), char('A' + n % 26)) + "\r\n";
        }
    }
    out.truncate(TotalBytes);
    return out;
}

double PeakMemoryMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Run {
    double seconds = 0;      // wall time: feeding and the event loop with its paints
    double eventSeconds = 0; // of which outside Feed
    double firstMs = 0, lastMs = 0, fastestMs = 0, slowestMs = 0;
    int paints = 0;
    int lines = 0;
    double paintMs = 0;
    double Ratio() const { return lastMs / firstMs; }
};

Run FeedOnce(const QByteArray& traffic, unsigned seed) {
    TerminalWidget terminal;
    terminal.resize(terminal.sizeHint());
    terminal.show();
    PaintCounter counter;
    terminal.viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> chunkSize(MinChunk, MaxChunk);
    // Time spent in Feed when each megabyte was through. The paints the event loop
    // runs every frame interval fall into one megabyte or another by phase alone, so
    // they are kept out of the per-megabyte figure (and measured on their own below).
    std::vector<qint64> megabyteEndNs;
    qint64 feedNs = 0;
    QElapsedTimer clock, feedClock;
    clock.start();
    qsizetype pos = 0;
    long chunks = 0;
    while (pos < traffic.size()) {
        const qsizetype n = std::min<qsizetype>(chunkSize(rng), traffic.size() - pos);
        feedClock.start();
        terminal.Feed(QByteArrayView(traffic.constData() + pos, n));
        feedNs += feedClock.nsecsElapsed();
        pos += n;
        if (++chunks % ChunksPerEventRound == 0) QCoreApplication::processEvents();
        while (qsizetype(megabyteEndNs.size()) < pos / Megabyte)
            megabyteEndNs.push_back(feedNs);
    }
    QCoreApplication::processEvents();
    Run r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.eventSeconds = r.seconds - double(feedNs) / 1e9;
    r.paints = counter.paints;
    r.lines = int(terminal.Lines().size());
    auto ms = [&](size_t i) { return double(megabyteEndNs[i] - (i ? megabyteEndNs[i - 1] : 0)) / 1e6; };
    r.firstMs = r.fastestMs = r.slowestMs = ms(0);
    r.lastMs = ms(megabyteEndNs.size() - 1);
    for (size_t i = 1; i < megabyteEndNs.size(); ++i) {
        r.fastestMs = std::min(r.fastestMs, ms(i));
        r.slowestMs = std::max(r.slowestMs, ms(i));
    }
    // What one frame costs once the scrollback is full: live, this runs at most once per frame interval.
    clock.restart();
    for (int i = 0; i < PaintSamples; ++i)
        terminal.viewport()->repaint();
    r.paintMs = double(clock.nsecsElapsed()) / 1e6 / PaintSamples;
    return r;
}

template <class F> double Median(std::vector<Run> runs, F key) {
    std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return key(a) < key(b); });
    return key(runs[runs.size() / 2]);
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::mt19937 rng(20240601);
    const QByteArray traffic = Traffic(rng);
    const double memoryBefore = PeakMemoryMb();

    std::vector<Run> runs;
    for (int i = 0; i < Runs; ++i)
        runs.push_back(FeedOnce(traffic, 7u + unsigned(i)));
    const double seconds = Median(runs, [](const Run& r) { return r.seconds; });
    const double ratio = Median(runs, [](const Run& r) { return r.Ratio(); });
    const double factor = double(traffic.size()) / seconds / LineRate;
    const Run& any = runs.front();
    const double peak = PeakMemoryMb();

    std::printf("terminal: %.0f MB of board traffic in chunks of %d..%d bytes, events every %d chunks, "
                "median of %d runs\n",
                double(traffic.size()) / Megabyte, MinChunk, MaxChunk, ChunksPerEventRound, Runs);
    std::printf("time: %.3f s, of which %.3f s in the event loop (%.0f paints); %d lines held at the end\n",
                seconds, Median(runs, [](const Run& r) { return r.eventSeconds; }),
                Median(runs, [](const Run& r) { return double(r.paints); }), any.lines);
    std::printf("rate: %.0f x line rate of %.0f bytes/s (needs >= %.0f); %.1f MB/s\n", factor, LineRate,
                MinRateFactor, double(traffic.size()) / seconds / Megabyte);
    std::printf("last MB / first MB feed time: %.2f (needs <= %.1f)\n", ratio, MaxSlowdown);
    for (size_t i = 0; i < runs.size(); ++i)
        std::printf("  run %zu: first MB %.1f ms, last MB %.1f ms, ratio %.2f, per MB %.1f..%.1f ms\n", i + 1,
                    runs[i].firstMs, runs[i].lastMs, runs[i].Ratio(), runs[i].fastestMs, runs[i].slowestMs);
    std::printf("paint of a full screen: %.2f ms\n", Median(runs, [](const Run& r) { return r.paintMs; }));
    std::printf(
        "peak memory (VmHWM): %.1f MB (%.1f MB before the first run, the traffic already in memory)\n", peak,
        memoryBefore);
    return factor >= MinRateFactor && ratio <= MaxSlowdown ? 0 : 1;
}
