#include "link/PacketCollector.h"

namespace qh {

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
        head = cr + 1;
        started = false;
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

} // namespace qh
