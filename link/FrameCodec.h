#pragma once
#include <QByteArrayView>
#include <cstdint>
#include <span>

namespace qh {

inline constexpr int TxFrameBufferSize = 8202;
inline constexpr int RxPayloadSize = 2048;
inline constexpr int MaxPacketLength = 200;
// The largest payload that still fits txFrame: 3 + 4g + 3 <= 8202.
inline constexpr uint32_t MaxFramePayload = 3 * ((TxFrameBufferSize - 6) / 4);

// Builds the frame '#', 'a'+address, command, payload groups, two checksum
// characters, CR into tx and returns its length. The packing takes whole groups of
// three bytes: bytes past n are taken from payload as they stand (the 'h' request
// carries its key byte there); past the end of payload they count as zero.
// n is limited to MaxFramePayload.
int BuildFrame(std::span<uint8_t, TxFrameBufferSize> tx, char command, uint8_t address, uint32_t n,
               std::span<const uint8_t> payload);

// packet: the text between '#' and CR.
bool CheckFrame(QByteArrayView packet);

// Writes three bytes at dest[offset..offset+2] from the four characters at the
// 1-based position q of packet. Characters past the packet's end read as zero.
void DecodeGroup(QByteArrayView packet, uint8_t q, uint8_t offset, std::span<uint8_t> dest);

// Unpacks (L - 2) div 4 groups into dest from offset 0; returns the bytes written.
// Bytes beyond them keep their values.
int DecodePayload(QByteArrayView packet, std::span<uint8_t, RxPayloadSize> dest);

} // namespace qh
