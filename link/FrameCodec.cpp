/*
 * Packs bytes for the line and unpacks what comes back: three bytes become four characters of six
 * bits, each plus 0x3D, so '#' and CR cannot occur among them. The checksum is two such digits.
 * Decoding does not verify it; that is CheckFrame's part.
 */
#include "link/FrameCodec.h"

#include <algorithm>

namespace qh {

int BuildFrame(std::span<uint8_t, TxFrameBufferSize> tx, char command, uint8_t address, uint32_t n,
               std::span<const uint8_t> payload) {
    // 6147 bytes give 2049 groups, which fill tx exactly: 3 + 8196 + 3 = 8202.
    n = std::min(n, MaxFramePayload);
    auto at = [&](uint32_t i) -> uint8_t { return i < payload.size() ? payload[i] : 0; };
    tx[0] = '#';
    tx[1] = static_cast<uint8_t>(0x61 + address);
    tx[2] = static_cast<uint8_t>(command);
    int p = 3;
    for (uint32_t k = 0; k < n; k += 3) {
        const uint8_t b0 = at(k), b1 = at(k + 1), b2 = at(k + 2);
        // Bytes 01 02 03 give the digits 0, 16, 8, 3, sent as 3D 4D 45 40.
        tx[p++] = static_cast<uint8_t>(0x3D + (b0 >> 2));
        tx[p++] = static_cast<uint8_t>(0x3D + (((b0 & 0x03) << 4) | (b1 >> 4)));
        tx[p++] = static_cast<uint8_t>(0x3D + (((b1 & 0x0F) << 2) | (b2 >> 6)));
        tx[p++] = static_cast<uint8_t>(0x3D + (b2 & 0x3F));
    }
    unsigned sum = 0;
    for (int i = 0; i < p; ++i)
        sum += tx[i];
    sum %= 4096;
    tx[p++] = static_cast<uint8_t>(0x3D + ((sum / 64) & 63));
    tx[p++] = static_cast<uint8_t>(0x3D + (sum & 63));
    tx[p++] = 0x0D;
    return p;
}

bool CheckFrame(QByteArrayView packet) {
    const qsizetype len = packet.size();
    if (len > MaxPacketLength || len < 2) return false;
    // Starts with the code of '#', which BuildFrame sums but packet lacks.
    uint16_t sum = 35;
    for (qsizetype i = 0; i < len - 2; ++i)
        sum = static_cast<uint16_t>(sum + static_cast<int8_t>(packet[i]));
    const unsigned s = sum & 0x0FFF;
    return static_cast<uint8_t>(packet[len - 2]) == 0x3D + s / 64 &&
           static_cast<uint8_t>(packet[len - 1]) == 0x3D + s % 64;
}

void DecodeGroup(QByteArrayView packet, uint8_t q, uint8_t offset, std::span<uint8_t> dest) {
    auto ch = [&](int pos) -> uint8_t {
        // A missing character is zero before the subtraction, so it enters the group as 0xC3.
        const qsizetype i = pos - 1;
        const uint8_t c = (i >= 0 && i < packet.size()) ? static_cast<uint8_t>(packet[i]) : 0;
        return static_cast<uint8_t>(c - 0x3D);
    };
    const uint8_t c0 = ch(q), c1 = ch(q + 1), c2 = ch(q + 2), c3 = ch(q + 3);
    const uint8_t out[3] = {static_cast<uint8_t>((c0 << 2) | (c1 >> 4)),
                            static_cast<uint8_t>(((c1 & 0x0F) << 4) | (c2 >> 2)),
                            static_cast<uint8_t>(((c2 & 0x03) << 6) | c3)};
    for (int i = 0; i < 3; ++i)
        if (size_t(offset) + i < dest.size()) dest[offset + i] = out[i];
}

int DecodePayload(QByteArrayView packet, std::span<uint8_t, RxPayloadSize> dest) {
    const qsizetype len = std::min<qsizetype>(packet.size(), MaxPacketLength);
    // Eight characters less two of checksum, div 4, make one group; the remainder covers address
    // and command. The limit of 200 gives at most 49 groups, whose last position, 195, still fits
    // uint8_t.
    const uint8_t groups = static_cast<uint8_t>(len >= 2 ? (len - 2) / 4 : 0);
    for (int i = 0; i < groups; ++i)
        DecodeGroup(packet, static_cast<uint8_t>(3 + 4 * i), static_cast<uint8_t>(3 * i), dest);
    return 3 * groups;
}

} // namespace qh
