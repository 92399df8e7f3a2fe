/*
 * Converts between Windows-1252 and Unicode. Only 0x80 to 0x9F need the table, indexed by code
 * minus 0x80 and searched backwards for encoding; other codes equal their Unicode values.
 */
#include "base/Windows1252.h"

#include <QList>
#include <algorithm>
#include <iterator>

namespace qh {
namespace {
constexpr char16_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QChar FromWindows1252(uint8_t code) {
    return code >= 0x80 && code <= 0x9F ? QChar(High[code - 0x80]) : QChar(char16_t(code));
}

QString FromWindows1252(QByteArrayView bytes) {
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes)
        s.append(FromWindows1252(uint8_t(c)));
    return s;
}

QByteArray ToWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // Whole code points, so a character outside the 16-bit range becomes one '?' and not two.
    for (char32_t u : text.toUcs4()) {
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        const auto* hit = std::find(std::begin(High), std::end(High), char16_t(u));
        // The range check is needed because the search sees only the low 16 bits: 0x120AC would
        // match 0x20AC and come out as 0x80. 0x2122 is found at index 25 and gives 0x99.
        out.append(u <= 0xFFFF && hit != std::end(High) ? char(0x80 + (hit - std::begin(High))) : '?');
    }
    return out;
}

bool Windows1252Assigned(uint8_t code) {
    return code != 0x81 && code != 0x8D && code != 0x8F && code != 0x90 && code != 0x9D;
}

} // namespace qh
