#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace qh::sim {

// The board's end of a serial line: the master side of a pseudo-terminal whose
// slave the tool opens as its serial port. Models the line rate in both
// directions (10 bits per byte) unless throttling is off. Each end gets its bytes
// as a receiver with a FIFO would: a FifoBytes chunk once its last byte is due,
// and the end of a burst at the due time of its last byte, so a reply is there
// exactly when the line has carried it.
class PtyLine : public QObject {
    Q_OBJECT
public:
    explicit PtyLine(QObject* parent = nullptr);
    ~PtyLine() override;

    bool Open(QString* error);
    void Close();
    bool IsOpen() const { return masterFd >= 0; }
    QString DevicePath() const { return slavePath; }

    void SetBaud(int baud);
    void SetThrottle(bool on) { throttle = on; }

    // Queue bytes for the tool; they leave at the line rate.
    void Send(QByteArrayView bytes);

    // Fault hooks for tests: return false to drop a byte, or change it in place.
    std::function<bool(uint8_t& byte, quint64 index)> outboundFilter; // board -> tool
    std::function<bool(uint8_t& byte, quint64 index)> inboundFilter;  // tool -> board
    quint64 SentCount() const { return sentCount; }
    quint64 ReceivedCount() const { return receivedCount; }

signals:
    // Bytes from the tool, delivered as the line would have carried them.
    void Received(const QByteArray& bytes);
    void Closed();

private:
    struct Timed {
        qint64 due;
        uint8_t byte;
    };
    void OnReadable();
    void Pump();
    void Schedule();
    qint64 NextHandOverUs(const std::deque<Timed>& queue) const;
    qint64 NowUs() const;

    int masterFd = -1;
    int slaveKeepFd = -1; // keeps the slave alive between the tool's opens
    QString slavePath;
    QSocketNotifier* notifier = nullptr;
    // The next hand-over: a timer file to the microsecond where there is one, a
    // millisecond timer elsewhere.
    int wakeFd = -1;
    QSocketNotifier* wakeNotifier = nullptr;
    QTimer* wakeTimer;
    bool throttle = true;
    double byteUs = 1e6 / 5760.0;
    std::deque<Timed> outQueue, inQueue;
    qint64 outFreeUs = 0, inFreeUs = 0;
    quint64 sentCount = 0, receivedCount = 0;
};

} // namespace qh::sim
