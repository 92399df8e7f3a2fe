#pragma once
#include "link/BytePort.h"
#include "link/FrameCodec.h"
#include "link/PacketCollector.h"
#include "link/PortWatcher.h"
#include "link/ReceiveDispatch.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <functional>
#include <span>

class QSocketNotifier;
class QTimer;

namespace qh {

class Clock;

inline constexpr int RxBufCapacity = 2000;
inline constexpr int DriverInputBuffer = 64536;

// link: the one serial port, its two consumers (terminal, packet collector)
// and the raw receive buffer. With a consumer attached, received bytes go to the
// attached consumers; with none, they are collected (the bootloader's BytePort).
class SerialLink : public QObject, public BytePort {
    Q_OBJECT
public:
    enum class WriteResult { Written, PortClosed, Failed };

    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // The device path (DevicePathOf); empty while no port is chosen.
    QString Port() const { return portName; }
    // Applies at once; an open port is closed and opened again under the new name.
    // A short name ("ttyUSB0") is taken as its device path.
    void SetPort(const QString& name);

    // Opens with 57600 8N1, no flow control. On failure error names the port and
    // the reason (with the way out of a permission failure on Linux).
    bool Open(QString* error = nullptr);
    void Close();
    bool IsOpen() const override;

    // The terminal's connect property: acts only while the terminal is attached.
    bool TerminalConnected() const { return terminalAttached && IsOpen(); }
    bool SetTerminalConnected(bool on, QString* error = nullptr);

    void AttachTerminal(bool on) { terminalAttached = on; }
    void AttachCollector(bool on) { collectorAttached = on; }
    bool TerminalAttached() const { return terminalAttached; }
    bool CollectorAttached() const { return collectorAttached; }
    void SetTerminalSink(std::function<void(QByteArrayView)> sink) { terminalSink = std::move(sink); }

    // After the device vanished while open, the link watches for it to come back (the
    // same path, or the same USB device under another name) and opens it again. Off (the
    // default of a bare link), a lost port stays closed. An explicit Close or another port ends the watch.
    void SetAutoReconnect(bool on);
    bool AutoReconnect() const { return autoReconnect; }
    bool Reconnecting() const { return watcher->Watching(); }
    // A firmware update, an EEPROM re-initialisation or an ISP run owns the line: a
    // loss meanwhile ends that run by its failure path and is never healed behind it.
    void ClaimLine();
    void ReleaseLine();
    bool LineClaimed() const { return lineClaims > 0; }

    // Sees every byte read from the port and written to it (a line recording).
    enum class Direction { Received, Sent };
    using Tap = std::function<void(Direction, QByteArrayView)>;
    void SetTap(Tap t) { tap = std::move(t); }
    // Bytes from elsewhere (a replayed recording), handed on as if the port had read them.
    void Inject(QByteArrayView bytes) { HandOn(bytes); }

    PacketCollector& Collector() { return collector; }
    ReceiveDispatch& Dispatch() { return dispatch; }

    // One write call: straight to the device when nothing is queued before it (the
    // port's own write would wait for the next pass of the event loop), through the
    // port's queue for what the device does not take at once. A failure closes the
    // port and is told by WriteFailed.
    WriteResult Write(const uint8_t* data, qint64 n);
    WriteResult Write(QByteArrayView bytes) {
        return Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    void PurgeInput() override;
    void PurgeOutput() override;
    // Blocks (events running) until the driver took every queued byte, or timeoutMs.
    bool Flush(int timeoutMs);

    // Waits until done() holds, the port closed or timeoutMs passed, on the given clock.
    // In a program without windows (SetWaitsOnPort) and on the real clock, the wait
    // blocks on the port itself instead of running the event loop for every read:
    // bytes are handed on as they arrive and the other events still run at least every
    // EventSliceMs. With rxExpected, a wait for that many collected bytes lets the
    // bytes still missing travel the line before it looks again. True when done() held.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs, Clock& clock, uint32_t rxExpected = 0);
    static void SetWaitsOnPort(bool on);
    static constexpr int EventSliceMs = 50;

    // While a frame of a kind already seen is on its way, the link stops watching the
    // port for the time its remaining bytes need on the line and reads them in one go
    // (on the real clock, where the port's read notifier can be paused); the bytes the
    // port brings meanwhile are handed on together, the frame as soon as it is complete.
    // A line that brought nothing by the end of MaxEmptyPauses pauses in a row (a USB
    // converter holding the bytes back for its own latency timer) is read as it comes
    // until the port is opened again: pausing would only add a wake there.
    bool ReadingPaused() const;
    bool PausesReading() const { return pausesReading; }

    // For a caller that reads on a cycle of its own (the debug window's poll): hands on
    // what the port holds now and leaves the port unwatched for windowMs, so that the
    // answers to one cycle's requests are read together at the next call instead of
    // each waking the program as it comes. Without a further call within windowMs the
    // link reads what came meanwhile and watches the port again. Only where the port's
    // read notifier can sleep (the real clock, collector attached); elsewhere a no-op.
    void ReadForCycle(int windowMs);
    static constexpr int MinPauseMs = 3;
    static constexpr int PauseMarginMs = 1;
    static constexpr int MaxEmptyPauses = 3;

    // SendFrame: build the frame, empty the collected bytes, write if open, run pending
    // events once.
    void SendFrame(char command, uint8_t address, uint32_t n, std::span<const uint8_t> payload);

    // BytePort. What is collected keeps its first RxBufCapacity bytes.
    QString Name() const override { return portName; }
    bool TakeLine(QString* error) override;
    void Collect(bool on) override;
    bool WriteBytes(std::span<const uint8_t> bytes) override {
        return Write(bytes.data(), qint64(bytes.size())) == WriteResult::Written;
    }
    bool WaitForBytes(uint32_t count, int limitMs, Clock& clock) override;
    std::span<const uint8_t> Collected() const override { return {rxBuf, rxCount}; }
    void ClearCollected() override { rxCount = 0; }

    static const QString WriteErrorText;
    static const QString NoPortText;

    // Where the link finds the port's read notifier, to let it sleep while a frame travels
    // or until the next poll cycle. Qt names no public way to it: on Unix the serial port
    // keeps its read notifier as a direct child. Where there is none (another system, or a
    // Qt that keeps it elsewhere) the link reads as the bytes come, and ReadForCycle does
    // nothing. Tests swap the finder to run that fallback; nullptr puts the default back.
    using ReadNotifierFinder = QSocketNotifier* (*)(QSerialPort& port);
    static QSocketNotifier* FindPortReadNotifier(QSerialPort& port);
    static void SetReadNotifierFinder(ReadNotifierFinder finder);

signals:
    void OpenChanged(bool open);
    void PortLost(const QString& text);      // the device vanished or failed while open
    void WriteFailed(const QString& text);   // a write failed and closed the port (WriteErrorText)
    void Sent(QByteArrayView bytes);         // every successful write, for tracing
    void Reconnected(const QString& device); // the lost device is open again

private:
    qint64 WriteNow(const uint8_t* data, qint64 n);
    bool ReadWaiting(int ms);
    double MsPerByte() const;
    void PauseReading();
    void ResumeReading();
    bool HandOnWhatCame();
    void OnReadyRead();
    void DeliverAvailable();
    void HandOn(QByteArrayView bytes);
    void WatchNestedLoops();
    void OnError(QSerialPort::SerialPortError e);
    void ReceiveBytes(QByteArrayView bytes);
    void DeviceBack(const QString& device);
    void TakeIdentity();

    uint8_t txFrame[TxFrameBufferSize] = {};
    uint8_t rxBuf[RxBufCapacity] = {};
    uint32_t rxCount = 0;
    QSerialPort* port;
    QString portName = QStringLiteral("COM1");
    bool terminalAttached = true;
    bool collectorAttached = true;
    bool insidePortSignal = false;
    int deliveryDepth = 0;
    QByteArray readChunk;
    QMetaObject::Connection loopWatch;
    QTimer* resumeTimer;
    QPointer<QSocketNotifier> readNotifier; // the port's own, found at open
    bool pausesReading = true;
    int emptyPauses = 0;
    enum class Pause { Frame, Cycle };
    Pause pause = Pause::Frame; // what the running pause waits for
    std::function<void(QByteArrayView)> terminalSink;
    Tap tap;
    PacketCollector collector;
    ReceiveDispatch dispatch;
    PortWatcher* watcher;
    DeviceIdentity identity; // taken at open while reconnecting is on; empty path: not taken
    bool autoReconnect = false;
    int lineClaims = 0;
};

// Holds the line for one run (see SerialLink::ClaimLine).
class LineClaim {
public:
    explicit LineClaim(SerialLink& l) : link(l) { link.ClaimLine(); }
    ~LineClaim() { link.ReleaseLine(); }
    LineClaim(const LineClaim&) = delete;
    LineClaim& operator=(const LineClaim&) = delete;

private:
    SerialLink& link;
};

} // namespace qh
