#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <functional>
#include <vector>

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
    // How many bytes the frame being collected still lacks, judged by the last complete
    // frame of its kind (address and command); 0 while none is being collected, while
    // its kind is unknown or once it has outgrown that length.
    qsizetype FrameRemainder() const;

private:
    void Learn(QByteArrayView packet);

    // The length, '#' and CR included, of the last frame of each kind seen: a few
    // kinds per board, so a short list.
    struct FrameKind {
        uint16_t key;
        uint16_t length;
    };
    static constexpr size_t MaxKinds = 64;
    std::vector<FrameKind> kinds;
    Sink sink;
    QByteArray buffer;
    qsizetype head = 0; // start of the unprocessed text in buffer
    bool started = false;
};

} // namespace qh
