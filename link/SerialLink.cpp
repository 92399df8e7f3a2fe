#include "link/SerialLink.h"

#include "base/Wait.h"
#include "link/PortCatalog.h"
#include "link/PortDiagnosis.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qh {

namespace {
SerialLink::ReadNotifierFinder readNotifierFinder = &SerialLink::FindPortReadNotifier;
} // namespace

// Both are translated where they are handed out: they are made before the translators are installed.
const QString SerialLink::NoPortText =
    QString::fromUtf8(QT_TRANSLATE_NOOP("qh::SerialLink", "Keine Schnittstelle gewählt."));

const QString SerialLink::WriteErrorText = QString::fromUtf8(QT_TRANSLATE_NOOP(
    "qh::SerialLink", "Es trat ein Fehler beim Schreiben auf dem Comport auf. Schnittstelle deaktivert!"));

SerialLink::SerialLink(QObject* parent)
    : QObject(parent), port(new QSerialPort(this)), resumeTimer(new QTimer(this)),
      watcher(new PortWatcher(this)) {
    connect(watcher, &PortWatcher::DeviceBack, this, &SerialLink::DeviceBack);
    resumeTimer->setSingleShot(true);
    resumeTimer->setTimerType(Qt::PreciseTimer);
    connect(resumeTimer, &QTimer::timeout, this, &SerialLink::ResumeReading);
    port->setReadBufferSize(DriverInputBuffer);
    collector.SetSink([this](QByteArrayView packet) { dispatch.DispatchPacket(packet); });
    // Direct: the bytes are handed on in the pass that read them, without an event
    // posted for every read. While a consumer waits in a nested event loop (a message
    // box) inside such a delivery the port does not signal again; WatchNestedLoops
    // hands on what it reads meanwhile, so frames keep arriving there as they should.
    connect(port, &QSerialPort::readyRead, this, &SerialLink::OnReadyRead);
    connect(port, &QSerialPort::errorOccurred, this, &SerialLink::OnError);
}

SerialLink::~SerialLink() {
    disconnect(port, nullptr, this, nullptr);
    if (port->isOpen()) port->close();
}

bool SerialLink::IsOpen() const {
    return port->isOpen();
}

void SerialLink::SetPort(const QString& name) {
    const QString path = DevicePathOf(name);
    if (path == portName) return;
    watcher->Stop();
    portName = path;
    if (IsOpen()) {
        Close();
        Open();
    }
}

namespace {
bool DeviceGone(const QString& device, const QString& reason) {
    if (!QFileInfo::exists(device)) return true;
#ifdef Q_OS_UNIX
    if (reason == QString::fromLocal8Bit(std::strerror(ENOTTY))) return true;
#endif
    Q_UNUSED(reason)
    return false;
}
} // namespace

bool SerialLink::Open(QString* error) {
    if (IsOpen()) return true;
    if (portName.isEmpty()) {
        if (error) *error = tr(NoPortText.toUtf8().constData());
        return false;
    }
    port->setPortName(portName);
    port->setBaudRate(QSerialPort::Baud57600);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        // The reason only for who asks: a reconnect's tries throw it away.
        if (error) {
            const bool denied = port->error() == QSerialPort::PermissionError;
            *error = denied ? PermissionFailureText(portName, port->errorString())
                            : OpenFailureText(portName, port->errorString(), false);
            // A missing device or ModemManager holding it gets its diagnosis as well.
            if (!denied)
                if (const QString hint = OpenFailureHint(portName); !hint.isEmpty())
                    *error += QStringLiteral(". ") + hint;
        }
        port->clearError();
        return false;
    }
    // DTR and RTS inactive; a device without modem lines (a pseudo-terminal) refuses
    // this, which must not keep it from opening.
    port->setDataTerminalReady(false);
    port->setRequestToSend(false);
    port->clearError();
    collector.Reset();
    // The port's read notifier, for pausing while a frame travels; without one (another
    // system's port) the link reads as the bytes come.
    readNotifier = nullptr;
    pausesReading = true;
    emptyPauses = 0;
    readNotifier = readNotifierFinder(*port);
    // Who the device is matters only for finding it again after a loss; asking the
    // system's port list costs more than the whole open.
    identity = {};
    if (autoReconnect) TakeIdentity();
    WatchNestedLoops();
    emit OpenChanged(true);
    return true;
}

QSocketNotifier* SerialLink::FindPortReadNotifier(QSerialPort& port) {
    for (QSocketNotifier* n : port.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
        if (n->type() == QSocketNotifier::Read) return n;
    return nullptr;
}

void SerialLink::SetReadNotifierFinder(ReadNotifierFinder finder) {
    readNotifierFinder = finder ? finder : &FindPortReadNotifier;
}

void SerialLink::Close() {
    watcher->Stop();
    resumeTimer->stop();
    readNotifier = nullptr;
    if (!port->isOpen()) return;
    port->close();
    port->clearError();
    emit OpenChanged(false);
}

bool SerialLink::SetTerminalConnected(bool on, QString* error) {
    if (!terminalAttached) return false;
    if (on) return Open(error);
    Close();
    return true;
}

qint64 SerialLink::WriteNow(const uint8_t* data, qint64 n) {
#ifdef Q_OS_UNIX
    // Only with nothing queued, or bytes would overtake those before them.
    if (port->bytesToWrite() > 0) return 0;
    const int fd = int(port->handle());
    if (fd < 0) return 0;
    qint64 done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, size_t(n - done));
        if (w > 0) {
            done += w;
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            break; // full (EAGAIN) or failing: the port's own write takes the rest and reports
        }
    }
    return done;
#else
    Q_UNUSED(data)
    Q_UNUSED(n)
    return 0;
#endif
}

SerialLink::WriteResult SerialLink::Write(const uint8_t* data, qint64 n) {
    if (!IsOpen()) return WriteResult::PortClosed;
    const qint64 now = WriteNow(data, n);
    const qint64 queued = now < n ? port->write(reinterpret_cast<const char*>(data + now), n - now) : 0;
    const qint64 written = queued < 0 ? queued : now + queued;
    if (written != n) {
        Close();
        emit WriteFailed(tr(WriteErrorText.toUtf8().constData()));
        return WriteResult::Failed;
    }
    if (tap) tap(Direction::Sent, QByteArrayView(data, n));
    emit Sent(QByteArrayView(data, n));
    return WriteResult::Written;
}

void SerialLink::PurgeInput() {
    if (IsOpen()) port->clear(QSerialPort::Input);
}

void SerialLink::PurgeOutput() {
    if (IsOpen()) port->clear(QSerialPort::Output);
}

bool SerialLink::Flush(int timeoutMs) {
    return TheClock().WaitUntil([this] { return !IsOpen() || port->bytesToWrite() == 0; }, timeoutMs);
}

namespace {
bool waitsOnPort = false;
// What the sleep leaves of the bytes' travel, to be woken by their arrival.
constexpr int TravelMarginMs = 2;
} // namespace

void SerialLink::SetWaitsOnPort(bool on) {
    waitsOnPort = on;
}

bool SerialLink::WaitUntil(const std::function<bool()>& done, int timeoutMs, Clock& clock,
                           uint32_t rxExpected) {
    const auto finished = [&] { return done() || !IsOpen(); };
    if (!waitsOnPort || !dynamic_cast<RealClock*>(&clock) || deliveryDepth > 0)
        return clock.WaitUntil(finished, timeoutMs) && done();
    const double msPerByte = MsPerByte();
    const qint64 deadline = clock.NowMs() + qMax(0, timeoutMs);
    qint64 nextEvents = clock.NowMs() + EventSliceMs;
    while (!finished() && !Terminating()) {
        const qint64 now = clock.NowMs();
        if (now >= deadline) break;
        if (now >= nextEvents) {
            ProcessMessages(); // timers, signals
            nextEvents = now + EventSliceMs;
            continue;
        }
        const qint64 slice = qMin(deadline, nextEvents) - now;
        // The bytes still missing need this long on the line: the wait sleeps through
        // most of it and is woken by the last of them.
        if (rxExpected > rxCount && rxCount > 0) {
            const int travelMs = int((rxExpected - rxCount) * msPerByte) - TravelMarginMs;
            if (travelMs > 0) {
                QThread::msleep(ulong(qMin<qint64>(travelMs, slice)));
                ReadWaiting(0);
                continue;
            }
        }
        ReadWaiting(int(slice));
    }
    return done();
}

bool SerialLink::ReadWaiting(int ms) {
    // The port hands what it reads on through its data signal, as from the event loop.
    if (port->waitForReadyRead(ms)) return true;
    if (port->error() == QSerialPort::TimeoutError) port->clearError(); // nothing came: no fault of the port
    return false;
}

// The line's pace: ten bit times per byte.
double SerialLink::MsPerByte() const {
    return 10 * 1000.0 / qMax(1, int(port->baudRate()));
}

// A pause runs exactly while its timer does.
bool SerialLink::ReadingPaused() const {
    return resumeTimer->isActive();
}

void SerialLink::PauseReading() {
    if (ReadingPaused() || !pausesReading || !collectorAttached || !readNotifier ||
        !readNotifier->isEnabled() || !IsOpen() || !dynamic_cast<RealClock*>(&TheClock()))
        return;
    const qsizetype remainder = collector.FrameRemainder();
    if (remainder <= 0) return;
    const int travelMs = int(std::ceil(double(remainder) * MsPerByte()));
    if (travelMs < MinPauseMs) return; // the next read is as near as the pause would be
    readNotifier->setEnabled(false);
    pause = Pause::Frame;
    resumeTimer->start(travelMs + PauseMarginMs);
}

// Hands on the bytes the port kept from an earlier pass, then what the driver holds;
// true when there were any.
bool SerialLink::HandOnWhatCame() {
    const bool kept = port->bytesAvailable() > 0;
    if (kept) OnReadyRead();
    const bool read = IsOpen() && ReadWaiting(0);
    return kept || read;
}

void SerialLink::ReadForCycle(int windowMs) {
    if (!collectorAttached || !readNotifier || !IsOpen() || !dynamic_cast<RealClock*>(&TheClock())) return;
    // The port wakes its notifier whenever a read empties its buffer: it sleeps after.
    HandOnWhatCame();
    if (!readNotifier || !IsOpen()) return;
    readNotifier->setEnabled(false);
    pause = Pause::Cycle;
    resumeTimer->start(qMax(0, windowMs));
}

void SerialLink::ResumeReading() {
    if (!readNotifier || !IsOpen()) return;
    const Pause ended = pause;
    readNotifier->setEnabled(true);
    // What came meanwhile is read now rather than on the next pass of the event loop.
    const bool came = HandOnWhatCame();
    // A cycle's caller stopping says nothing of how the line delivers a frame.
    if (ended == Pause::Cycle) return;
    emptyPauses = came ? 0 : emptyPauses + 1;
    if (emptyPauses >= MaxEmptyPauses) pausesReading = false;
}

void SerialLink::SendFrame(char command, uint8_t address, uint32_t n, std::span<const uint8_t> payload) {
    const int length =
        BuildFrame(std::span<uint8_t, TxFrameBufferSize>(txFrame), command, address, n, payload);
    ClearCollected();
    if (IsOpen()) Write(txFrame, length);
    ProcessMessages();
}

bool SerialLink::TakeLine(QString* error) {
    // Opened through the terminal's connect, as the terminal's button would.
    if (!SetTerminalConnected(true, error) && !IsOpen()) return false;
    AttachCollector(false);
    return true;
}

void SerialLink::Collect(bool on) {
    AttachTerminal(!on);
    AttachCollector(!on);
}

bool SerialLink::WaitForBytes(uint32_t count, int limitMs, Clock& clock) {
    return WaitUntil([&] { return rxCount >= count; }, limitMs, clock, count);
}

void SerialLink::ReceiveBytes(QByteArrayView bytes) {
    // The buffer keeps its first RxBufCapacity bytes; later ones are dropped until the next clear.
    const qsizetype room = RxBufCapacity - qsizetype(rxCount);
    const qsizetype take = qBound<qsizetype>(0, bytes.size(), room);
    if (take > 0) memcpy(rxBuf + rxCount, bytes.data(), size_t(take));
    rxCount += uint32_t(take);
}

void SerialLink::WatchNestedLoops() {
    if (loopWatch) return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher) return;
    // Every pass of any event loop on this thread ends with awake(); only a pass run
    // from inside the port's signal finds bytes the port kept to itself.
    loopWatch = connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
        if (insidePortSignal && port->isOpen() && port->bytesAvailable() > 0) DeliverAvailable();
    });
}

void SerialLink::OnReadyRead() {
    {
        const QScopedValueRollback<bool> inside(insidePortSignal, true);
        DeliverAvailable();
    }
    PauseReading();
}

void SerialLink::DeliverAvailable() {
    // The outermost delivery reads into a buffer kept for it (no allocation per read);
    // a nested one into its own, as the outer one still hands its bytes on.
    const QScopedValueRollback<int> depth(deliveryDepth, deliveryDepth + 1);
    QByteArray nested;
    QByteArray& bytes = deliveryDepth == 1 ? readChunk : nested;
    while (port->isOpen() && port->bytesAvailable() > 0) {
        const qint64 available = port->bytesAvailable();
        if (available >= DriverInputBuffer * 8 / 10) {
            // ComPort1Rx80Full: the backlog is discarded rather than overrun.
            port->clear(QSerialPort::Input);
            break;
        }
        bytes.resize(available);
        const qint64 n = port->read(bytes.data(), available);
        if (n <= 0) break;
        bytes.resize(n);
        if (tap) tap(Direction::Received, bytes);
        HandOn(bytes);
    }
}

void SerialLink::HandOn(QByteArrayView bytes) {
    if (terminalAttached || collectorAttached) {
        if (terminalAttached && terminalSink) terminalSink(bytes);
        if (collectorAttached) collector.Feed(bytes);
    } else {
        ReceiveBytes(bytes);
    }
}

void SerialLink::OnError(QSerialPort::SerialPortError e) {
    if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
    if (!port->isOpen()) return;
    if (e == QSerialPort::WriteError) {
        Close();
        emit WriteFailed(tr(WriteErrorText.toUtf8().constData()));
        return;
    }
    if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError) {
        // After its peer vanishes the port reports these endlessly: close on the first.
        QString reason = port->errorString();
        // An unplugged adapter leaves a stale descriptor: the system then speaks of
        // "Inappropriate ioctl for device", which tells the user nothing.
        if (DeviceGone(portName, reason))
            reason = tr("Gerät %1 nicht mehr vorhanden - ausgesteckt?").arg(portName);
        Close();
        emit PortLost(QStringLiteral("\n\r") +
                      (tr("FEHLER: Verbindung zu %1 verloren (%2) - Schnittstelle geschlossen.") +
                       QStringLiteral("\n\r"))
                          .arg(portName, reason));
        if (autoReconnect && lineClaims == 0 && !port->isOpen()) watcher->Start(identity);
        return;
    }
    port->clearError();
}

void SerialLink::SetAutoReconnect(bool on) {
    autoReconnect = on;
    if (!on)
        watcher->Stop();
    else if (IsOpen() && identity.path.isEmpty())
        TakeIdentity();
}

void SerialLink::TakeIdentity() {
    identity = IdentifyDevice(portName, ListPorts());
}

void SerialLink::ClaimLine() {
    ++lineClaims;
    watcher->Stop();
}

void SerialLink::ReleaseLine() {
    if (lineClaims > 0) --lineClaims;
}

void SerialLink::DeviceBack(const QString& device) {
    if (!autoReconnect || lineClaims > 0 || IsOpen()) {
        watcher->Stop();
        return;
    }
    // The kernel may have given the device another name.
    const QString previous = portName;
    portName = device;
    // The node can appear before its permissions are set: failing here, the next look tries again.
    if (!Open()) {
        portName = previous;
        return;
    }
    watcher->Stop();
    emit Reconnected(port->portName());
}

} // namespace qh
