#include "debug/ScopeCsv.h"

#include "base/Windows1252.h"

#include <QLocale>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace qh {

char CsvDecimalByte(QChar separator) {
    const char c = separator.toLatin1();
    // A separator the file cannot hold, or one that would end the field or line,
    // falls back to '.'. ',' stays: it is the German separator the format asks for.
    if (c == 0 || c == ';' || c == '"' || c == '\r' || c == '\n' || separator.unicode() > 0xFF) return '.';
    return c;
}

// A decimal point that is not exactly one QChar long cannot be returned here, so '.' takes its
// place.
QChar SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 ? point.at(0) : QLatin1Char('.');
}

// The caller provides CsvNumberMaxChars free bytes at p; no terminating zero is written. With ','
// as dec, 0.5 becomes 0,5.
char* FormatCsvNumber(char* p, double v, char dec) {
    if (std::isnan(v)) return p;
    char* const limit = p + CsvNumberMaxChars;
    // Whole numbers below 1e15 are what '%.15g' prints without exponent or point.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        // The integer conversion below would lose the sign of negative zero.
        if (v == 0 && std::signbit(v)) {
            *p++ = '-';
            *p++ = '0';
            return p;
        }
        return std::to_chars(p, limit, static_cast<long long>(v)).ptr;
    }
    char* const begin = p;
    // Fifteen digits with sign, point and exponent, as in -1.23456789012345e-308, take 22
    // characters, so the limit is not reached.
    p = std::to_chars(p, limit, v, std::chars_format::general, 15).ptr;
    if (dec != '.') std::replace(begin, p, '.', dec);
    return p;
}

void AppendCsvHeader(QByteArray& out, const QStringList& titles) {
    out += "\"Index\"";
    for (const QString& t : titles) {
        out += ";\"";
        out += ToWindows1252(t).replace('"', "\"\"");
        out += '"';
    }
    out += "\r\n";
}

// ---------------------------------------------------------------------------

// A file cut off by a full disk still ends after a whole row.
CsvWriter::CsvWriter() {
    file.KeepWholeWrites();
}
CsvWriter::~CsvWriter() = default;

// When the file cannot be opened, the separator and the row count keep their old values.
bool CsvWriter::Open(const QString& path, const QStringList& titles, QChar decimalSeparator, QString* error) {
    if (!file.Open(path, error)) return false;
    separator = CsvDecimalByte(decimalSeparator);
    rows = 0;
    QByteArray header;
    AppendCsvHeader(header, titles);
    file.Write(header);
    return true;
}

void CsvWriter::AddRow(std::span<const double> values) {
    if (!file.IsOpen()) return;
    // Room for the worst case, since the writes below do not check for space: 24 bytes for the row
    // number, a ';' and a number per value, and CR LF. For 32 values that is 24 + 32 * 33 + 2 =
    // 1082 bytes.
    row.resize(24 + qsizetype(values.size()) * (CsvNumberMaxChars + 1) + 2);
    char* p = row.data();
    p = std::to_chars(p, p + 24, rows++).ptr;
    for (double v : values) {
        *p++ = ';';
        p = FormatCsvNumber(p, v, separator);
    }
    *p++ = '\r';
    *p++ = '\n';
    file.Write(QByteArrayView(row.constData(), p - row.constData()));
}

bool CsvWriter::Close(QString* error) {
    return file.Close(error);
}

// ---------------------------------------------------------------------------

namespace {

inline bool IsSeparator(char c) {
    return c == ';' || c == ',';
}
inline bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Longest field taken as a number; anything longer is not one.
constexpr int MaxNumberChars = 64;
// Longest quoted title; a longer one is taken as a file written before titles were quoted.
constexpr qsizetype MaxQuotedTitleBytes = 4096;

// The header as CSV quotes it: a title in quotes may hold separators, line ends and
// doubled quotes. False, with p where it was, for a header that is not so quoted: a
// file of an older writer, which put a title's quotes in as they were.
bool ReadQuotedHeader(const char*& p, const char* end, std::vector<QByteArray>& fields) {
    const char* q = p;
    std::vector<QByteArray> found;
    for (;;) {
        while (q < end && IsSeparator(*q))
            ++q;
        if (q == end || IsLineEnd(*q)) break;
        QByteArray field;
        if (*q == '"') {
            const char* const limit = std::min(end, q + 1 + MaxQuotedTitleBytes);
            ++q;
            for (;;) {
                if (q >= limit) return false;
                const auto* quote = static_cast<const char*>(std::memchr(q, '"', size_t(limit - q)));
                if (!quote) return false;
                field.append(q, quote - q);
                q = quote + 1;
                if (q == end || *q != '"') break;
                field += '"';
                ++q;
            }
            if (q < end && !IsSeparator(*q) && !IsLineEnd(*q)) return false;
        } else {
            const char* const start = q;
            while (q < end && !IsSeparator(*q) && !IsLineEnd(*q))
                if (*q++ == '"') return false;
            field = QByteArray(start, q - start);
        }
        found.push_back(std::move(field));
    }
    p = q;
    fields = std::move(found);
    return true;
}

// The next field of a line from p on (separators before it skipped): [s, p). False at
// the line's end.
inline bool NextField(const char*& p, const char* end, const char*& s) {
    while (p < end && IsSeparator(*p))
        ++p;
    if (p == end || IsLineEnd(*p)) return false;
    s = p;
    while (p < end && !IsSeparator(*p) && !IsLineEnd(*p))
        ++p;
    return true;
}

// The header as written before: fields end at a separator or line end, quotes are dropped.
void ReadPlainHeader(const char*& p, const char* end, std::vector<QByteArray>& fields) {
    const char* s = nullptr;
    while (NextField(p, end, s))
        fields.push_back(QByteArray(s, p - s).replace('"', QByteArray()));
}

} // namespace

// Sets out only on success; on false it keeps its old value.
bool CsvReader::ParseNumber(const char* begin, const char* end, char decimalSeparator, float& out) {
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    if (begin == end || end - begin > MaxNumberChars) return false;

    // Whole numbers, nearly every recorded value, without the general parser.
    {
        const char* p = begin;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        // At most 15 characters remain, so n cannot overflow, and a lone sign is not taken as
        // zero. Any character that is not a digit leaves the field to the general parser below.
        if (p < end && end - p <= 15) {
            long long n = 0;
            const char* q = p;
            while (q < end && *q >= '0' && *q <= '9')
                n = n * 10 + (*q++ - '0');
            if (q == end) {
                out = static_cast<float>(negative ? -n : n);
                return true;
            }
        }
    }

    // std::from_chars knows only '.' and accepts no leading '+', so the field is rewritten first.
    // With ',' as separator, 1,5 becomes 1.5, while a field that already holds a '.' is refused.
    char text[MaxNumberChars];
    const char* p = begin;
    if (*p == '+') ++p;
    int n = 0;
    for (; p < end; ++p) {
        char c = *p;
        if (c == decimalSeparator)
            c = '.';
        else if (c == '.')
            return false;
        text[n++] = c;
    }
    double d = 0;
    const auto r = std::from_chars(text, text + n, d, std::chars_format::general);
    // The whole field has to be used up, so 12abc fails. from_chars also reads inf and nan, which
    // isfinite turns away.
    if (r.ec != std::errc() || r.ptr != text + n || !std::isfinite(d)) return false;
    const float f = static_cast<float>(d);
    // A finite double can still be too large for a float, as 1e39 is.
    if (!std::isfinite(f)) return false;
    out = f;
    return true;
}

CsvLoadInfo CsvReader::Parse(QByteArrayView bytes, char decimalSeparator, const HeaderFn& header,
                             const RowFn& row) {
    CsvLoadInfo info;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (p == end) return info;

    // Header: count its fields, take the titles without their quotes.
    std::vector<QByteArray> fields;
    if (!ReadQuotedHeader(p, end, fields)) ReadPlainHeader(p, end, fields);
    auto skipLineEnd = [&] {
        if (p < end && *p == '\r') {
            if (++p < end && *p == '\n') ++p;
        } else if (p < end && *p == '\n') {
            ++p;
        }
    };
    skipLineEnd();
    info.lines = 1;
    info.headerFields = int(fields.size());
    for (size_t i = 1; i < fields.size(); ++i)
        info.titles << FromWindows1252(fields[i]);
    if (p == end) return info;

    const int channelFields = std::max(0, info.headerFields - 1);
    const int channels = std::min(channelFields, MaxChannels);
    if (header) header(info, int(std::min<qsizetype>(std::count(p, end, '\n') + 1, INT32_MAX)));

    float values[MaxChannels] = {};
    int x = 0;
    while (p < end && x < INT32_MAX - 1) { // X is a 32-bit sample number
        uint32_t present = 0;
        int field = 0;
        const char* s = nullptr;
        while (NextField(p, end, s)) {
            const int c = field++ - 1;
            if (c >= 0 && c < channels && ParseNumber(s, p, decimalSeparator, values[c])) present |= 1u << c;
        }
        skipLineEnd();
        ++info.lines;
        info.skipped += channelFields - std::popcount(present);
        ++x;
        if (row) row(x, values, present);
    }
    info.records = x;
    return info;
}

} // namespace qh
