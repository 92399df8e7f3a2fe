#include "sim/PtyLine.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/timerfd.h>
#endif

namespace qh::sim {

namespace {
// A receive FIFO's trigger level: bytes in a burst are handed over in chunks of
// this many, as a UART interrupts, rather than one at a time.
constexpr int FifoBytes = 16;

qint64 MonotonicUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
} // namespace

PtyLine::PtyLine(QObject* parent) : QObject(parent), wakeTimer(new QTimer(this)) {
    wakeTimer->setTimerType(Qt::PreciseTimer);
    wakeTimer->setSingleShot(true);
    connect(wakeTimer, &QTimer::timeout, this, &PtyLine::Pump);
}

PtyLine::~PtyLine() {
    Close();
    delete wakeNotifier;
    if (wakeFd >= 0) ::close(wakeFd);
}

qint64 PtyLine::NowUs() const {
    return MonotonicUs();
}

void PtyLine::SetBaud(int baud) {
    byteUs = 1e7 / double(qMax(300, baud));
}

bool PtyLine::Open(QString* error) {
    Close();
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (masterFd < 0 || ::grantpt(masterFd) != 0 || ::unlockpt(masterFd) != 0) {
        if (error) *error = QString::fromLocal8Bit(strerror(errno));
        Close();
        return false;
    }
    // Not inherited by a program this process starts: a child holding the master open
    // would keep the device from ever vanishing.
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    const char* name = ::ptsname(masterFd);
    slavePath = QString::fromLocal8Bit(name ? name : "");
    // Raw line on the slave side, and keep one slave descriptor open so that the
    // tool closing and reopening its port does not hang up the master.
    slaveKeepFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slaveKeepFd >= 0) {
        termios t{};
        if (::tcgetattr(slaveKeepFd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slaveKeepFd, TCSANOW, &t);
        }
    }
    notifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &PtyLine::OnReadable);
#ifdef __linux__
    // Built on the thread that runs the line.
    if (wakeFd < 0) wakeFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (wakeFd >= 0 && !wakeNotifier) {
        wakeNotifier = new QSocketNotifier(wakeFd, QSocketNotifier::Read, this);
        connect(wakeNotifier, &QSocketNotifier::activated, this, [this] {
            uint64_t expirations = 0;
            while (::read(wakeFd, &expirations, sizeof expirations) > 0) {
            }
            Pump();
        });
    }
#endif
    return true;
}

void PtyLine::Close() {
    wakeTimer->stop();
    delete notifier;
    notifier = nullptr;
    const bool wasOpen = masterFd >= 0;
    if (slaveKeepFd >= 0) ::close(slaveKeepFd);
    if (masterFd >= 0) ::close(masterFd);
    slaveKeepFd = masterFd = -1;
    outQueue.clear();
    inQueue.clear();
    Schedule();
    if (wasOpen) emit Closed();
}

void PtyLine::Send(QByteArrayView bytes) {
    if (masterFd < 0) return;
    const qint64 now = NowUs();
    if (outFreeUs < now) outFreeUs = now;
    for (char c : bytes) {
        uint8_t b = uint8_t(c);
        const quint64 index = sentCount++;
        if (outboundFilter && !outboundFilter(b, index)) continue;
        if (throttle) outFreeUs += qint64(byteUs);
        outQueue.push_back({throttle ? outFreeUs : now, b});
    }
    Pump();
}

void PtyLine::OnReadable() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(masterFd, buf, sizeof buf);
        if (n <= 0) break; // EAGAIN, or EIO while no slave is open
        const qint64 now = NowUs();
        if (inFreeUs < now) inFreeUs = now;
        for (ssize_t i = 0; i < n; ++i) {
            uint8_t b = uint8_t(buf[i]);
            const quint64 index = receivedCount++;
            if (inboundFilter && !inboundFilter(b, index)) continue;
            if (throttle) inFreeUs += qint64(byteUs);
            inQueue.push_back({throttle ? inFreeUs : now, b});
        }
    }
    Pump();
}

void PtyLine::Pump() {
    if (masterFd < 0) return;
    const qint64 now = NowUs();
    QByteArray out;
    while (!outQueue.empty() && outQueue.front().due <= now) {
        out.append(char(outQueue.front().byte));
        outQueue.pop_front();
    }
    if (!out.isEmpty()) {
        qsizetype done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(masterFd, out.constData() + done, size_t(out.size() - done));
            if (n <= 0) break; // the tool does not read: the pty's buffer is full, drop as a line would
            done += n;
        }
    }
    QByteArray in;
    while (!inQueue.empty() && inQueue.front().due <= now) {
        in.append(char(inQueue.front().byte));
        inQueue.pop_front();
    }
    Schedule();
    if (!in.isEmpty()) emit Received(in);
}

qint64 PtyLine::NextHandOverUs(const std::deque<Timed>& queue) const {
    if (queue.empty()) return -1;
    // The byte that fills the FIFO, or the last one of the burst: the line falls
    // idle after it (the next one is due later than one byte time on).
    const qint64 step = qint64(byteUs);
    size_t i = 0;
    while (i + 1 < queue.size() && int(i + 1) < FifoBytes && queue[i + 1].due - queue[i].due <= step)
        ++i;
    return queue[i].due;
}

void PtyLine::Schedule() {
    qint64 next = -1;
    for (const std::deque<Timed>* q : {&outQueue, &inQueue}) {
        const qint64 at = masterFd >= 0 ? NextHandOverUs(*q) : -1;
        if (at >= 0 && (next < 0 || at < next)) next = at;
    }
#ifdef __linux__
    if (wakeFd >= 0) {
        itimerspec due{};
        if (next >= 0) {
            // Absolute, and never zero: zero would disarm the timer.
            const qint64 at = qMax(next, qint64(1));
            due.it_value.tv_sec = time_t(at / 1000000);
            due.it_value.tv_nsec = long(at % 1000000) * 1000;
        }
        ::timerfd_settime(wakeFd, TFD_TIMER_ABSTIME, &due, nullptr);
        return;
    }
#endif
    if (next < 0) {
        wakeTimer->stop();
        return;
    }
    const qint64 leftUs = next - NowUs();
    wakeTimer->start(int(qMax<qint64>(0, (leftUs + 999) / 1000)));
}

} // namespace qh::sim
