/*
 * Turns enciphered firmware text into bytes and back, one pass at a time. A pass hashes its key
 * text into a Blowfish key and enciphers a block of FF bytes to get the start feedback. Decoding
 * reads the Base64 and then undoes the cipher in place; encoding runs the cipher on a copy and
 * ends with Base64. Both directions must update the feedback alike, from the cipher bytes, or the
 * blocks after the first no longer match.
 */
#include "firmware/HcxCodec.h"

#include <array>
#include <cryptopp/blowfish.h>
#include <cryptopp/ripemd.h>
#include <cstring>
#include <string_view>

namespace qh::hcx {
namespace {

using Block = std::array<CryptoPP::byte, 8>;

const CryptoPP::byte* Bytes(QByteArrayView v) {
    return reinterpret_cast<const CryptoPP::byte*>(v.data());
}

// Alphabet value of c, 0 for '=', -1 for a skipped character, -2 for one not allowed.
constexpr std::array<int8_t, 256> MakeSextets() {
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -2;
    for (int i = 0; i < 26; ++i)
        t['A' + i] = int8_t(i), t['a' + i] = int8_t(26 + i);
    for (int i = 0; i < 10; ++i)
        t['0' + i] = int8_t(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    // Zero rather than -1, so '=' still fills its place in a group; the bytes it adds are cut off
    // by outLength in Base64Read.
    t['='] = 0;
    for (char c : std::string_view(" \t\n\r$()[]{},;:-_\\*'\""))
        t[uint8_t(c)] = -1;
    return t;
}
constexpr std::array<int8_t, 256> Sextets = MakeSextets();

// The keyed cipher of one pass and its start feedback E(FF..FF).
struct Cipher {
    // Both directions are keyed because decoding needs enc too, for the start feedback and for a
    // tail of under 8 bytes.
    explicit Cipher(QByteArrayView keyText) {
        const QByteArray key = BlowfishKey(keyText);
        enc.SetKey(Bytes(key), size_t(key.size()));
        dec.SetKey(Bytes(key), size_t(key.size()));
        Block ff;
        ff.fill(0xFF);
        enc.ProcessBlock(ff.data(), feedback.data());
    }
    CryptoPP::BlowfishEncryption enc;
    CryptoPP::BlowfishDecryption dec;
    Block feedback{};
};

} // namespace

QByteArray BlowfishKey(QByteArrayView keyText) {
    QByteArray digest(CryptoPP::RIPEMD256::DIGESTSIZE, '\0');
    CryptoPP::RIPEMD256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()), Bytes(keyText),
                                          size_t(keyText.size()));
    return digest;
}

std::optional<QByteArray> Base64Read(QByteArrayView text) {
    qsizetype equals = 0;
    for (char c : text) {
        const int v = Sextets[uint8_t(c)];
        if (v == -2) return std::nullopt;
        if (c == '=') ++equals;
    }
    // Separators count here too: "QUJD" is 4 characters, fill 0, length 3, while with CR LF after
    // it there are 6, fill 2 and length 8 / 4 * 3 - 2 = 4, so ABC is followed by a zero byte.
    const qsizetype fill = (4 - text.size() % 4) % 4;
    const qsizetype total = text.size() + fill;
    equals += fill;
    // Many '=' in a short text would give a negative length.
    const qsizetype outLength = std::max<qsizetype>(0, total / 4 * 3 - equals);
    QByteArray out(outLength, '\0');
    qsizetype pos = 0;
    uint32_t group = 0;
    int count = 0;
    auto store = [&] {
        for (int shift = 16; shift >= 0; shift -= 8)
            if (pos < outLength) out[pos++] = char((group >> shift) & 0xFF);
    };
    auto take = [&](int v) {
        group = (group << 6) | uint32_t(v);
        if (++count == 4) {
            store();
            group = 0;
            count = 0;
        }
    };
    for (char c : text) {
        const int v = Sextets[uint8_t(c)];
        if (v >= 0) take(v);
    }
    for (qsizetype i = 0; i < fill; ++i)
        take(0);
    // A line break within "QUI" makes 4 characters, so there is no fill and just three sextets:
    // group 0x10508 is stored as 01 05 08, where shifting would give 41 42 00.
    if (count > 0) store(); // not shifted into place, as the files were made
    return out;
}

std::optional<QByteArray> DecodePass(QByteArrayView text, QByteArrayView keyText) {
    std::optional<QByteArray> data = Base64Read(text);
    if (!data) return std::nullopt;
    Cipher cipher(keyText);
    Block& f = cipher.feedback;
    auto* p = reinterpret_cast<CryptoPP::byte*>(data->data());
    const qsizetype n = data->size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        Block c, plain;
        // The cipher block is copied out first, since p is overwritten in place and the feedback
        // still needs it.
        std::memcpy(c.data(), p + i, 8);
        cipher.dec.ProcessBlock(c.data(), plain.data());
        for (int k = 0; k < 8; ++k) {
            p[i + k] = plain[size_t(k)] ^ f[size_t(k)];
            // The feedback gathers the XOR of the start value and the cipher blocks so far, unlike
            // CBC, which keeps just the last block.
            f[size_t(k)] ^= c[size_t(k)];
        }
    }
    // The tail, such as the last 5 bytes of 13, is XORed with the enciphered feedback, so the
    // length stays the same and decoding uses enc just as encoding does.
    if (i < n) {
        Block e;
        cipher.enc.ProcessBlock(f.data(), e.data());
        for (qsizetype k = 0; i + k < n; ++k)
            p[i + k] ^= e[size_t(k)];
    }
    return data;
}

QByteArray EncodePass(QByteArrayView data, QByteArrayView keyText) {
    Cipher cipher(keyText);
    Block& f = cipher.feedback;
    QByteArray out(data.data(), data.size());
    auto* p = reinterpret_cast<CryptoPP::byte*>(out.data());
    const qsizetype n = out.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        Block x, c;
        for (int k = 0; k < 8; ++k)
            x[size_t(k)] = p[i + k] ^ f[size_t(k)];
        cipher.enc.ProcessBlock(x.data(), c.data());
        for (int k = 0; k < 8; ++k) {
            p[i + k] = c[size_t(k)];
            f[size_t(k)] ^= c[size_t(k)];
        }
    }
    if (i < n) {
        Block e;
        cipher.enc.ProcessBlock(f.data(), e.data());
        for (qsizetype k = 0; i + k < n; ++k)
            p[i + k] ^= e[size_t(k)];
    }
    return out.toBase64();
}

} // namespace qh::hcx
