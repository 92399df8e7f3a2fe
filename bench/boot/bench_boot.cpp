// Firmware update of a 60 KiB image into the simulated MEGA644 on the 57600-baud
// line: qhtool update against avrdude (avr109) on the same simulated bootloader, each
// a process of its own reading the same Intel-HEX file, and against the least time the
// exchange can take. Beside the wall times, the CPU time (user + system) of the two
// processes. Then the parallel case: eight boards updated by one qhtool at once against
// one board alone.
#include "firmware/BootloaderSession.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace qh;

namespace {

constexpr uint32_t ImageSize = 60u * 1024;
constexpr double LineBytesPerSecond = 5760.0;

struct Cpu {
    double user = 0, system = 0;
    double Total() const { return user + system; }
    Cpu operator-(const Cpu& o) const { return {user - o.user, system - o.system}; }
};

double Seconds(const timeval& t) {
    return double(t.tv_sec) + t.tv_usec / 1e6;
}

// who: RUSAGE_CHILDREN (qhtool or avrdude, once it has been waited for; the simulated
// board runs on a thread of this process and is not counted).
Cpu CpuNow(int who) {
    rusage u{};
    getrusage(who, &u);
    return {Seconds(u.ru_utime), Seconds(u.ru_stime)};
}

QByteArray IntelHex(const QByteArray& data) {
    QByteArray out;
    for (int at = 0; at < data.size(); at += 16) {
        const int n = qMin(16, int(data.size()) - at);
        uint8_t sum = uint8_t(n + (at >> 8) + (at & 0xFF));
        QByteArray line = QByteArray(":") + QByteArray::number(n, 16).rightJustified(2, '0') +
                          QByteArray::number(at, 16).rightJustified(4, '0') + "00";
        for (int i = 0; i < n; ++i) {
            line += QByteArray::number(uint8_t(data[at + i]), 16).rightJustified(2, '0');
            sum = uint8_t(sum + uint8_t(data[at + i]));
        }
        line += QByteArray::number(uint8_t(-sum), 16).rightJustified(2, '0');
        out += line.toUpper() + "\r\n";
    }
    return out + ":00000001FF\r\n";
}

std::unique_ptr<sim::SimHost> StartBoard() {
    sim::SimOptions so;
    so.throttle = true;
    so.startInBootloader = true;
    auto host = std::make_unique<sim::SimHost>(so);
    QString error;
    if (!host->Start(&error)) {
        std::fprintf(stderr, "bench_boot: the simulated board cannot start: %s\n",
                     error.toLocal8Bit().constData());
        return nullptr;
    }
    return host;
}

bool FlashHolds(sim::SimHost& host, const QByteArray& image) {
    bool same = false;
    host.Run([&](sim::SimBoard& b) { same = sim::BootMemoryOf(b).flash.left(image.size()) == image; });
    return same;
}

// The line time of every byte our dialogue exchanges, the simulated flash work and
// the dialogue's fixed waits.
double LimitSeconds(uint32_t size) {
    const sim::BootModelInfo& m = sim::ModelInfo(sim::BootModel::Mega644);
    const uint32_t blocks = (size + m.blockSize - 1) / m.blockSize;
    const double connectBytes = 6 /*reset frame*/ + 2 + 4 /*wake-up, signature*/ + 1 + 2 /*t*/ + 2 + 1 /*T*/ +
                                1 + 2 /*V*/ + 1 + 3 /*b*/;
    const double eraseBytes = 1 + 1;
    const double writeBytes = 3 + 1 + double(blocks) * (4 + m.blockSize + 1);
    const double verifyBytes = 3 + 1 + double(blocks) * (4 + m.blockSize);
    const double leaveBytes = 1 + 1;
    const double line =
        (connectBytes + eraseBytes + writeBytes + verifyBytes + leaveBytes) / LineBytesPerSecond;
    const double erase = double(m.appSize / m.eraseUnit) * m.eraseUnitUs / 1e6;
    const double program = double(blocks) * m.pageWriteUs / 1e6;
    const double waits =
        (3 * boot::ResetSettleMs + boot::DrainStepMs + boot::WakeGapMs + boot::WakeRestMs +
         boot::SignatureRestMs + 4 * boot::CommandSettleMs + boot::LeaveSettleMs + boot::LeaveRestMs) /
        1000.0;
    std::printf("limit:   line %.2f s + erase %.2f s + programming %.2f s + fixed waits %.2f s\n", line,
                erase, program, waits);
    return line + erase + program + waits;
}

struct Timed {
    bool ok = false;
    double seconds = 0;
    Cpu cpu;
};

// qhtool update on the given boards in one process (one --port: the single run).
Timed UpdateOn(const std::vector<std::unique_ptr<sim::SimHost>>& hosts, const QString& hexPath,
               const QString& settings, const QByteArray& data) {
    QStringList args{QStringLiteral("--settings"), settings, QStringLiteral("update"), hexPath,
                     QStringLiteral("--no-backup")};
    for (const auto& h : hosts)
        args << QStringLiteral("--port") << h->DevicePath();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    Timed t;
    QElapsedTimer clock;
    clock.start();
    const Cpu cpu0 = CpuNow(RUSAGE_CHILDREN);
    p.start(QStringLiteral(QH_QHTOOL_PATH), args);
    const bool finished = p.waitForFinished(300000);
    t.seconds = clock.elapsed() / 1000.0;
    t.cpu = CpuNow(RUSAGE_CHILDREN) - cpu0;
    t.ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    for (const auto& h : hosts)
        t.ok = t.ok && FlashHolds(*h, data);
    if (!t.ok)
        std::fprintf(stderr, "bench_boot: update on %zu boards failed:\n%s\n", hosts.size(),
                     p.readAll().constData());
    return t;
}

// Eight boards on eight pseudo-terminals at once against one board alone, both measured
// here: each line keeps its own pace, so eight take the time of one.
bool ParallelCase(const QString& hexPath, const QString& settings, const QByteArray& data) {
    constexpr int Boards = 8;
    std::vector<std::unique_ptr<sim::SimHost>> one, many;
    one.push_back(StartBoard());
    for (int i = 0; i < Boards; ++i)
        many.push_back(StartBoard());
    for (const auto& h : one)
        if (!h) return false;
    for (const auto& h : many)
        if (!h) return false;
    const Timed single = UpdateOn(one, hexPath, settings, data);
    if (!single.ok) return false;
    const Timed parallel = UpdateOn(many, hexPath, settings, data);
    if (!parallel.ok) return false;
    std::printf("\nparallel: %d boards at once %.2f s, one board %.2f s\n", Boards, parallel.seconds,
                single.seconds);
    std::printf("parallel/one: %.3f (goal <= 1.10)\n", parallel.seconds / single.seconds);
    std::printf("CPU per board: %.3f s at once, %.3f s alone; ratio %.3f (goal <= 1.0)\n",
                parallel.cpu.Total() / Boards, single.cpu.Total(),
                parallel.cpu.Total() / Boards / qMax(1e-6, single.cpu.Total()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QByteArray data(int(ImageSize), '\0');
    QRandomGenerator rng(20240501);
    for (char& c : data)
        c = char(rng.generate() & 0xFF);
    QTemporaryDir dir;
    const QString hexPath = dir.filePath(QStringLiteral("random60k.hex"));
    {
        QFile f(hexPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(IntelHex(data)) < 0) return 1;
    }

    // Ours: qhtool update (connect, erase, write, read back and compare, leave), run
    // as avrdude is, a whole process from the same file: start-up and file reading
    // count on both sides. No parameter backup: avrdude makes none.
    double ours = 0;
    Cpu oursCpu, theirsCpu;
    {
        auto host = StartBoard();
        if (!host) return 1;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer t;
        t.start();
        const Cpu cpu0 = CpuNow(RUSAGE_CHILDREN);
        p.start(QStringLiteral(QH_QHTOOL_PATH),
                {QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                 QStringLiteral("update"), hexPath, QStringLiteral("--port"), host->DevicePath(),
                 QStringLiteral("--no-backup")});
        const bool finished = p.waitForFinished(180000);
        ours = t.elapsed() / 1000.0;
        oursCpu = CpuNow(RUSAGE_CHILDREN) - cpu0;
        if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 ||
            !FlashHolds(*host, data)) {
            std::fprintf(stderr, "bench_boot: our update failed:\n%s\n", p.readAll().constData());
            return 1;
        }
    }

    // avrdude (avr109) against the same simulated bootloader: erase, write, verify.
    double theirs = 0;
    const QString avrdude = QStandardPaths::findExecutable(QStringLiteral("avrdude"));
    if (avrdude.isEmpty()) {
        std::fprintf(stderr, "bench_boot: avrdude is not installed\n");
        return 1;
    }
    {
        auto host = StartBoard();
        if (!host) return 1;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer t;
        t.start();
        const Cpu cpu0 = CpuNow(RUSAGE_CHILDREN);
        p.start(avrdude,
                {QStringLiteral("-c"), QStringLiteral("avr109"), QStringLiteral("-p"), QStringLiteral("m644"),
                 QStringLiteral("-b"), QStringLiteral("57600"), QStringLiteral("-P"), host->DevicePath(),
                 QStringLiteral("-U"), QStringLiteral("flash:w:%1:i").arg(hexPath)});
        const bool finished = p.waitForFinished(180000);
        theirs = t.elapsed() / 1000.0;
        theirsCpu = CpuNow(RUSAGE_CHILDREN) - cpu0;
        if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 ||
            !FlashHolds(*host, data)) {
            std::fprintf(stderr, "bench_boot: avrdude failed:\n%s\n", p.readAll().constData());
            return 1;
        }
    }

    const double limit = LimitSeconds(ImageSize);
    std::printf("update of %u random bytes from an Intel-HEX file into the simulated MEGA644 at 57600 baud "
                "(erase, write, verify), each a whole process\n",
                ImageSize);
    std::printf("qhtool:  %.2f s\navrdude: %.2f s\nlimit:   %.2f s\n", ours, theirs, limit);
    std::printf("qhtool/avrdude: %.3f (goal <= 1.0)\nqhtool/limit:   %.3f (goal <= 1.10)\n", ours / theirs,
                ours / limit);
    std::printf("CPU qhtool:  %.3f s (user %.3f s, system %.3f s)\n", oursCpu.Total(), oursCpu.user,
                oursCpu.system);
    std::printf("CPU avrdude: %.3f s (user %.3f s, system %.3f s)\n", theirsCpu.Total(), theirsCpu.user,
                theirsCpu.system);
    std::printf("CPU qhtool/avrdude: %.3f (goal <= 1.0)\n", oursCpu.Total() / qMax(1e-6, theirsCpu.Total()));
    return ParallelCase(hexPath, dir.filePath(QStringLiteral("settings.ini")), data) ? 0 : 1;
}
