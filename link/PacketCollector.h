#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace qh {

// Cuts packets between '#' and CR out of the received stream (both removed).
// Text outside packets is dropped; a buffer of 1024 or more characters after a
// delivery is emptied, so a stream without frames never grows it.
class PacketCollector {
public:
    static constexpr int MaxBuffer = 1024;
    using Sink = std::function<void(QByteArrayView packet)>;

    explicit PacketCollector(Sink sink = {}) : sink(std::move(sink)) {}
    void SetSink(Sink s) { sink = std::move(s); }
    void Feed(QByteArrayView bytes);
    void Reset();
    bool Started() const { return started; }
    qsizetype Buffered() const { return buffer.size() - head; }

private:
    Sink sink;
    QByteArray buffer;
    qsizetype head = 0; // start of the unprocessed text in buffer
    bool started = false;
};

} // namespace qh
