/*
 * Buffers a byte stream and hands the text between '#' and CR to the sink, packet by packet. Feed
 * looks for the start, then for the end, and keeps an unfinished frame for the next call. The
 * length of each kind of frame is remembered, from which FrameRemainder predicts what the current
 * one still lacks.
 */
#include "link/PacketCollector.h"

namespace qh {

namespace {
uint16_t KindKey(char address, char command) {
    return uint16_t(uint8_t(address) << 8 | uint8_t(command));
}
} // namespace

void PacketCollector::Reset() {
    buffer.clear();
    head = 0;
    started = false;
}

void PacketCollector::Feed(QByteArrayView bytes) {
    buffer.append(bytes.data(), bytes.size());
    for (;;) {
        if (!started) {
            const qsizetype hash = buffer.indexOf('#', head);
            if (hash < 0) break;
            head = hash;
            started = true;
        }
        const qsizetype cr = buffer.indexOf('\r', head + 1);
        if (cr < 0) break;
        // The sink may feed again (a nested event loop); hand it its own copy.
        const QByteArray packet = buffer.mid(head + 1, cr - head - 1);
        // The position moves past the packet before the sink runs, so a nested Feed goes on behind
        // it and does not deliver it twice.
        head = cr + 1;
        started = false;
        Learn(packet);
        if (sink) sink(packet);
    }
    if (buffer.size() - head >= MaxBuffer) {
        Reset();
        return;
    }
    // Drop processed text now and then rather than on every packet.
    if (head > 0 && (head >= 4096 || head == buffer.size())) {
        buffer.remove(0, head);
        head = 0;
    }
}

void PacketCollector::Learn(QByteArrayView packet) {
    if (packet.size() < 2 || packet.size() + 2 > UINT16_MAX) return;
    const uint16_t key = KindKey(packet[0], packet[1]);
    const auto length = uint16_t(packet.size() + 2);
    for (FrameKind& k : kinds)
        if (k.key == key) {
            k.length = length;
            return;
        }
    if (kinds.size() < MaxKinds) kinds.push_back({key, length});
}

qsizetype PacketCollector::FrameRemainder() const {
    const qsizetype have = buffer.size() - head;
    // The kind is known once '#' and two characters are there; with 4 bytes held and a remembered
    // length of 10, 6 are missing.
    if (!started || have < 3) return 0;
    const uint16_t key = KindKey(buffer[head + 1], buffer[head + 2]);
    for (const FrameKind& k : kinds)
        if (k.key == key) return k.length > have ? k.length - have : 0;
    return 0;
}

} // namespace qh
