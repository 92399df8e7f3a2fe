#include "sim/PtyLine.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qh::sim {

namespace {
QElapsedTimer& Clock() {
    static QElapsedTimer t;
    if (!t.isValid()) t.start();
    return t;
}
} // namespace

PtyLine::PtyLine(QObject* parent) : QObject(parent), pumpTimer(new QTimer(this)) {
    pumpTimer->setTimerType(Qt::PreciseTimer);
    pumpTimer->setInterval(1);
    connect(pumpTimer, &QTimer::timeout, this, &PtyLine::Pump);
}

PtyLine::~PtyLine() {
    Close();
}

qint64 PtyLine::NowUs() const {
    return Clock().nsecsElapsed() / 1000;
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
    pumpTimer->start();
    return true;
}

void PtyLine::Close() {
    pumpTimer->stop();
    delete notifier;
    notifier = nullptr;
    const bool wasOpen = masterFd >= 0;
    if (slaveKeepFd >= 0) ::close(slaveKeepFd);
    if (masterFd >= 0) ::close(masterFd);
    slaveKeepFd = masterFd = -1;
    outQueue.clear();
    inQueue.clear();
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
    if (!in.isEmpty()) emit Received(in);
}

} // namespace qh::sim
