/*
 * Loads Intel HEX text into the flash image line by line. ReadIntelHexText cuts and numbers the
 * lines, and a single LineReader takes them in order, as a segment base set by one line moves the
 * data of the lines after it. Each byte decoded is added to the line's sum, which must end at zero
 * modulo 256. The first line that fails puts its message in the console and stops the read.
 */
#include "firmware/IntelHex.h"
#include "base/Windows1252.h"

#include "firmware/HcxCodec.h"

namespace qh {
namespace {

// Any non-digit counts as an uppercase hex letter: lowercase letters read 0x20 too
// high in the low nibble, which the line's checksum then catches.
inline int Nibble(uint8_t c) {
    return c >= '0' && c <= '9' ? c - 0x30 : c - 0x37;
}

class LineReader {
public:
    LineReader(Console& console, FirmwareImage& image) : console(console), image(image) {}

    bool Read(const char* line, qsizetype length, int number) {
        if (length == 0 || line[0] != ':') {
            // An empty line's first character is NUL, which shows as nothing.
            const QString shown = length == 0 ? QString() : QString(FromWindows1252(uint8_t(line[0])));
            return Fail(QStringLiteral("\r\nUnexpected character (%1) in line %2 - Abort!\r\n")
                            .arg(shown)
                            .arg(number));
        }
        if (length < 9) return TooShort(number);
        s = line;
        sum = 0;
        const uint32_t count = Byte(1);
        const uint32_t address = Byte(3) * 256u + Byte(5);
        const uint8_t type = Byte(7);
        switch (type) {
        case 0x00: {
            // The record ":02000000AABB99" has 11 + 2 * 2 = 15 characters, and 02 + AA + BB + 99
            // is 0x200, so its sum ends at 0. Characters beyond that length are ignored.
            if (length < 11 + 2 * qsizetype(count)) return TooShort(number);
            const uint32_t start = segmentBase + address;
            const uint32_t end = start + count;
            // The highest base 0xFFFF0 plus address 0xFFFF lies beyond the 0x100000 bytes of
            // flash, so this test must come before the writes.
            if (end > image.flash.size())
                return Fail(
                    QStringLiteral("\r\nData record 0x%1..0x%2 beyond the flash image (0x%3 bytes) in line "
                                   "%4 - Abort!\r\n")
                        .arg(start, 0, 16)
                        .arg(end, 0, 16)
                        .arg(image.flash.size(), 0, 16)
                        .arg(number));
            // Bytes go into the flash before the sum is tested, so a line that fails on its
            // checksum has written them already.
            for (uint32_t k = 0; k < count; ++k)
                image.flash[start + k] = Byte(9 + 2 * qsizetype(k));
            Byte(9 + 2 * qsizetype(count));
            if (end > image.size) image.size = end;
            break;
        }
        case 0x01:
            // The end record is merely checked; lines after it are still read.
            if (length < 11) return TooShort(number);
            Byte(9);
            break;
        case 0x02: {
            if (length < 15) return TooShort(number);
            const uint32_t high = Byte(9);
            const uint32_t low = Byte(11);
            Byte(13);
            // The record ":020000021000EC" gives 0x1000 * 16 = 0x10000, which is added to the
            // address of later data records.
            segmentBase = (high * 256u + low) * 16u;
            break;
        }
        default:
            console.Write(
                QStringLiteral("\n\rUnknown record type %1 in line %2 ignored.\n\r").arg(type).arg(number),
                Role::Progress);
            // The rest of the line is not read, so the sum is cleared to pass the test below.
            sum = 0;
            break;
        }
        if (sum != 0) return Fail(QStringLiteral("\r\n Checksum error in line %1 - FEHLER!").arg(number));
        return true;
    }

private:
    // The byte at characters i, i+1, added to the line's sum.
    uint8_t Byte(qsizetype i) {
        // The mask cuts a high nibble's excess: 'a' reads as 42, and 42 * 16 = 0x2A0 becomes 0xA0,
        // the same as for 'A'.
        const auto b = uint8_t((Nibble(uint8_t(s[i])) * 16 + Nibble(uint8_t(s[i + 1]))) & 0xFF);
        sum = uint8_t(sum + b);
        return b;
    }
    bool TooShort(int number) {
        return Fail(QStringLiteral("\r\nLine too short in line %1 - Abort!\r\n").arg(number));
    }
    bool Fail(const QString& text) {
        console.Write(text, Role::Progress);
        return false;
    }

    Console& console;
    FirmwareImage& image;
    uint32_t segmentBase = 0;
    const char* s = nullptr;
    uint8_t sum = 0;
};

} // namespace

bool ReadIntelHexText(QByteArrayView text, Console& console, FirmwareImage& image) {
    LineReader reader(console, image);
    const char* s = text.data();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int number = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && s[end] != '\n' && s[end] != '\r')
            ++end;
        if (!reader.Read(s + pos, end - pos, ++number)) return false;
        pos = end;
        // CR LF is one break, so it makes no empty line, which Read would refuse; a break at the
        // very end of the text adds no line either.
        if (pos < n) pos += (s[pos] == '\r' && pos + 1 < n && s[pos + 1] == '\n') ? 2 : 1;
    }
    return true;
}

} // namespace qh
