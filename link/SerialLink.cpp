#include "link/SerialLink.h"

#include "base/Dialogs.h"
#include "base/Wait.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QScopedValueRollback>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

namespace qh {

const QString SerialLink::WriteErrorText =
    QStringLiteral("Es trat ein Fehler beim Schreiben auf dem Comport auf. Schnittstelle deaktivert!");

SerialLink::SerialLink(QObject* parent) : QObject(parent), port(new QSerialPort(this)) {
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
    if (name == portName) return;
    portName = name;
    if (IsOpen()) {
        Close();
        Open();
    }
}

namespace {
QString PermissionHint(const QString& device) {
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray path = QFile::encodeName(QFileInfo(device).canonicalFilePath());
    if (!path.isEmpty() && ::stat(path.constData(), &st) == 0) {
        const group* g = ::getgrgid(st.st_gid);
        const QString groupName = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
        return QStringLiteral(" Meist fehlt dem Benutzer die Gruppe '%1', der das Gerät gehört "
                              "(sudo usermod -aG %1 $USER, dann neu anmelden).")
            .arg(groupName);
    }
#endif
    Q_UNUSED(device)
    return {};
}
} // namespace

bool SerialLink::Open(QString* error) {
    if (IsOpen()) return true;
    QString device = portName;
#ifdef Q_OS_UNIX
    // A typed path (a pseudo-terminal, /dev/ttyUSB0) is used as it stands.
    if (!device.startsWith(QLatin1Char('/'))) device = QStringLiteral("/dev/") + device;
#endif
    port->setPortName(device);
    port->setBaudRate(QSerialPort::Baud57600);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        QString text = port->errorString();
        if (port->error() == QSerialPort::PermissionError) text += PermissionHint(device);
        port->clearError();
        if (error) *error = text;
        return false;
    }
    // DTR and RTS inactive; a device without modem lines (a pseudo-terminal) refuses
    // this, which must not keep it from opening.
    port->setDataTerminalReady(false);
    port->setRequestToSend(false);
    port->clearError();
    collector.Reset();
    WatchNestedLoops();
    emit OpenChanged(true);
    return true;
}

void SerialLink::Close() {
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

SerialLink::WriteResult SerialLink::Write(const uint8_t* data, qint64 n) {
    if (!IsOpen()) return WriteResult::PortClosed;
    const qint64 written = port->write(reinterpret_cast<const char*>(data), n);
    if (written != n) {
        Close();
        TheDialogs().Message(QStringLiteral("FEHLER"), WriteErrorText, MsgIcon::Error);
        return WriteResult::Failed;
    }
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

void SerialLink::SendFrame(char command, uint8_t address, uint32_t n, std::span<const uint8_t> payload) {
    txFrameLength = BuildFrame(std::span<uint8_t, TxFrameBufferSize>(txFrame), command, address, n, payload);
    ResetRxBuf();
    if (IsOpen()) Write(txFrame, txFrameLength);
    ProcessMessages();
}

void SerialLink::ReceiveBytes(QByteArrayView bytes) {
    // The buffer keeps its first RxBufCapacity bytes; later ones wait for the next reset.
    const qsizetype room = RxBufCapacity - qsizetype(rxCount);
    const qsizetype take = qBound<qsizetype>(0, bytes.size(), room);
    if (take > 0) memcpy(rxBuf + rxCount, bytes.data(), size_t(take));
    rxCount += uint32_t(take);
    rxBuf[rxCount] = 0;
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
    const QScopedValueRollback<bool> inside(insidePortSignal, true);
    DeliverAvailable();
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
        if (terminalAttached || collectorAttached) {
            if (terminalAttached && terminalSink) terminalSink(bytes);
            if (collectorAttached) collector.Feed(bytes);
        } else {
            ReceiveBytes(bytes);
        }
        emit BytesArrived();
    }
}

void SerialLink::OnError(QSerialPort::SerialPortError e) {
    if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
    if (!port->isOpen()) return;
    if (e == QSerialPort::WriteError) {
        Close();
        TheDialogs().Message(QStringLiteral("FEHLER"), WriteErrorText, MsgIcon::Error);
        return;
    }
    if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError) {
        // After its peer vanishes the port reports these endlessly: close on the first.
        const QString reason = port->errorString();
        Close();
        emit PortLost(
            QStringLiteral("\n\rFEHLER: Verbindung zu %1 verloren (%2) - Schnittstelle geschlossen.\n\r")
                .arg(portName, reason));
        return;
    }
    port->clearError();
}

} // namespace qh
