// Reading a 512 KiB firmware image from its HEX text and from its enciphered form,
// against QByteArray::fromHex over the same characters (the least any reader does).
#include "firmware/FirmwareFile.h"
#include "firmware/IntelHex.h"

#include <QElapsedTimer>
#include <cstdio>
#include <memory>

namespace {
// The text must fit in 63 characters: snprintf returns the full length even when it cuts the text,
// and that length is what gets copied. The longest record part here has 17.
template <class... A> QByteArray Format(const char* f, A... a) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, f, a...);
    return QByteArray(buf, n);
}

// Builds full 16-byte records, so size should be a multiple of 16. The generator starts from a
// fixed value, which makes the text the same on each run.
QByteArray MakeHex(int size) {
    QByteArray text;
    uint32_t x = 1;
    for (int a = 0; a < size; a += 16) {
        // Data records hold 16 address bits, so each 64 KiB starts with a segment record. For a =
        // 0x10000, seg is 0x1000, the sum 2 + 2 + 0x10 is 0x14 and the checksum 0xEC.
        if (a % 0x10000 == 0) {
            const int seg = a >> 4;
            const uint8_t s = uint8_t(-(2 + 2 + (seg >> 8) + (seg & 0xFF)));
            text += Format(":02000002%04X%02X\r\n", seg, s);
        }
        // Starts with the byte count and both address bytes; the record type is 0 and adds
        // nothing.
        uint8_t sum = uint8_t(16 + ((a >> 8) & 0xFF) + (a & 0xFF));
        QByteArray line = Format(":10%04X00", a & 0xFFFF);
        for (int k = 0; k < 16; ++k) {
            x = x * 1103515245u + 12345u;
            // Takes higher bits, since the low bits of such a generator repeat after short
            // periods.
            const uint8_t b = uint8_t(x >> 16);
            sum = uint8_t(sum + b);
            line += Format("%02X", b);
        }
        text += line + Format("%02X\r\n", uint8_t(-sum));
    }
    return text + ":00000001FF\r\n";
}

template <class F> double Ms(F&& f, int rounds) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        f();
    return double(t.nsecsElapsed()) / 1e6 / rounds;
}
} // namespace

int main() {
    const int size = 512 * 1024;
    const QByteArray hex = MakeHex(size);
    const qh::HcxKeys keys{"bench key one", "bench key two"};
    const QByteArray hcx = qh::EncodeHcxText(hex, keys);
    auto image = std::make_unique<qh::FirmwareImage>();
    qh::RecordingConsole console;
    bool ok = true;
    const int rounds = 10;

    // fromHex skips the colons and line ends. Folding each result into ok checks it in the timed
    // loop.
    const double base = Ms([&] { ok &= QByteArray::fromHex(hex).size() > 0; }, rounds);
    const double read = Ms(
        [&] { ok &= qh::ReadIntelHexText(hex, console, *image) && image->size == uint32_t(size); }, rounds);
    const double decode = Ms([&] { ok &= qh::DecodeHcxText(hcx, keys) == hex; }, rounds);
    std::printf("512 KiB image, HEX text %lld bytes, HCX text %lld bytes\n", qlonglong(hex.size()),
                qlonglong(hcx.size()));
    std::printf("fromHex (reference) %.2f ms\n", base);
    std::printf("HEX records         %.2f ms  (%.2f x reference)\n", read, read / base);
    std::printf("HCX two passes      %.2f ms  (%.2f x reference)\n", decode, decode / base);
    // Correct results decide the exit code; the times do not.
    return ok ? 0 : 1;
}
