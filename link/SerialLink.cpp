#include "link/SerialLink.h"

#include "base/Dialogs.h"
#include "base/Wait.h"

#include "link/PortCatalog.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace qh {

const QString SerialLink::NoPortText = QStringLiteral("Keine Schnittstelle gewählt.");

const QString SerialLink::WriteErrorText =
    QStringLiteral("Es trat ein Fehler beim Schreiben auf dem Comport auf. Schnittstelle deaktivert!");

SerialLink::SerialLink(QObject* parent) : QObject(parent), port(new QSerialPort(this)) {
    port->setReadBufferSize(DriverInputBuffer);
    collector.SetSink([this](QByteArrayView packet) { dispatch.DispatchPacket(packet); });
    // Queued: the port signals new data again while a consumer waits in a nested
    // event loop (a message box), so frames keep arriving there as they should.
    connect(port, &QSerialPort::readyRead, this, &SerialLink::OnReadyRead, Qt::QueuedConnection);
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
        if (error) *error = NoPortText;
        return false;
    }
    port->setPortName(portName);
    devicePath = portName;
    port->setBaudRate(QSerialPort::Baud57600);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        const bool denied = port->error() == QSerialPort::PermissionError;
        const QString text = OpenFailureText(portName, port->errorString(), denied,
                                             denied ? DeviceGroup(portName) : QString());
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

void SerialLink::OnReadyRead() {
    while (port->isOpen() && port->bytesAvailable() > 0) {
        if (port->bytesAvailable() >= DriverInputBuffer * 8 / 10) {
            // ComPort1Rx80Full: the backlog is discarded rather than overrun.
            port->clear(QSerialPort::Input);
            break;
        }
        const QByteArray bytes = port->readAll();
        if (bytes.isEmpty()) break;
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
        QString reason = port->errorString();
        // An unplugged adapter leaves a stale descriptor: the system then speaks of
        // "Inappropriate ioctl for device", which tells the user nothing.
        if (DeviceGone(devicePath, reason))
            reason = QStringLiteral("Gerät %1 nicht mehr vorhanden - ausgesteckt?").arg(devicePath);
        Close();
        emit PortLost(
            QStringLiteral("\n\rFEHLER: Verbindung zu %1 verloren (%2) - Schnittstelle geschlossen.\n\r")
                .arg(portName, reason));
        return;
    }
    port->clearError();
}

} // namespace qh
