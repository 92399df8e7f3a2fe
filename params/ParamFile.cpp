#include "params/ParamFile.h"

#include "base/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qh {

namespace {

constexpr QByteArrayView Crlf("\r\n");
// A parameter file is a few kilobytes; this keeps a wrong choice (a disk image) out of memory.
constexpr qint64 MaxParamFileSize = 4 * 1024 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A CR is dropped only at the end: the last line of a text without a final LF can still carry one,
// because the constructor splits off a CR only in front of an LF.
QByteArrayView Trim(QByteArrayView v) {
    while (!v.isEmpty() && IsBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && (IsBlank(v.back()) || v.back() == '\r'))
        v.chop(1);
    return v;
}

bool SameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a header line, or nothing.
std::optional<QByteArrayView> HeaderName(QByteArrayView line, bool first) {
    // A UTF-8 byte order mark can only stand on the first line. Left in place it would hide the
    // '[' and the first section would not be found.
    if (first && line.startsWith("\xEF\xBB\xBF")) line = line.sliced(3);
    line = Trim(line);
    if (!line.startsWith('[')) return std::nullopt;
    line = line.sliced(1);
    // Text after the ']' is ignored, and without a ']' the rest of the line is the name: "[Gyro"
    // still opens the section Gyro.
    const qsizetype close = line.indexOf(']');
    return Trim(close < 0 ? line : line.first(close));
}

// Both members are views into the line they were split from, so they hold only while that line
// exists unchanged.
struct KeyValue {
    QByteArrayView key, value;
};
// Blank lines, comments starting with ';' and lines without '=' are no entries. The first '='
// divides, so "Name = a=b" gives the key "Name" and the value "a=b".
std::optional<KeyValue> SplitEntry(QByteArrayView line) {
    const QByteArrayView t = Trim(line);
    if (t.isEmpty() || t.front() == ';') return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    if (eq < 0) return std::nullopt;
    return KeyValue{Trim(t.first(eq)), Trim(t.sliced(eq + 1))};
}

} // namespace

// Splits without losing a byte, as Content joins text and end again: "a\r\nb" becomes {"a", CR LF}
// and {"b", no end}. A text that ends in a line break gets no extra empty line.
ProfileText::ProfileText(const QByteArray& content) {
    qsizetype pos = 0;
    while (pos < content.size()) {
        const qsizetype nl = content.indexOf('\n', pos);
        if (nl < 0) {
            lines.push_back({content.mid(pos), {}});
            break;
        }
        // The test nl > pos keeps an empty line from looking at the byte before its own start,
        // which for the first line would lie outside the content.
        const bool cr = nl > pos && content[nl - 1] == '\r';
        lines.push_back(
            {content.mid(pos, nl - pos - (cr ? 1 : 0)), cr ? QByteArray("\r\n") : QByteArray("\n")});
        pos = nl + 1;
    }
}

int ProfileText::FindSection(QByteArrayView section) const {
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = HeaderName(lines[i].text, i == 0);
        if (name && SameName(*name, section)) return int(i);
    }
    return -1;
}

int ProfileText::SectionEnd(int header) const {
    for (size_t i = size_t(header) + 1; i < lines.size(); ++i)
        if (HeaderName(lines[i].text, false)) return int(i);
    return int(lines.size());
}

// The search stays inside one section because keys repeat across sections: "P" stands in both
// Altitude and Gyro, "MinGas" in both Altitude and Others.
int ProfileText::FindKey(int header, QByteArrayView key) const {
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const auto kv = SplitEntry(lines[size_t(i)].text);
        if (kv && SameName(kv->key, key)) return i;
    }
    return -1;
}

std::optional<QByteArray> ProfileText::Read(QByteArrayView section, QByteArrayView key) const {
    const int header = FindSection(section);
    if (header < 0) return std::nullopt;
    const int line = FindKey(header, key);
    if (line < 0) return std::nullopt;
    // The optional can be read without a test, since FindKey returns only lines that SplitEntry
    // accepts.
    QByteArrayView v = SplitEntry(lines[size_t(line)].text)->value;
    // Quotes go only as a matching pair, so a value of a single quote character stays whole. The
    // blanks inside the quotes survive, as trimming came first.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return v.toByteArray();
}

// The whole line is built anew, so an old "Gas = 3" becomes "Gas=4" without its blanks. The value
// goes in as it is and must not hold a line break.
void ProfileText::Write(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    QByteArray entry = key.toByteArray();
    entry += '=';
    entry += value;
    // Gives the line before an insertion an end if it has none. Otherwise "Gas=3" at the end of
    // the text and a new "Gier=4" would run together as "Gas=3Gier=4".
    auto terminateLast = [this](size_t before) {
        if (before > 0 && lines[before - 1].end.isEmpty()) lines[before - 1].end = Crlf.toByteArray();
    };
    int header = FindSection(section);
    if (header < 0) {
        terminateLast(lines.size());
        // A blank line sets the new section off from what stands before it; an empty text starts
        // with the header directly.
        if (!lines.empty()) lines.push_back({{}, Crlf.toByteArray()});
        lines.push_back({'[' + section.toByteArray() + ']', Crlf.toByteArray()});
        lines.push_back({entry, Crlf.toByteArray()});
        return;
    }
    const int existing = FindKey(header, key);
    if (existing >= 0) {
        lines[size_t(existing)] = {entry, Crlf.toByteArray()};
        return;
    }
    // After the section's last non-blank line, so a blank line before the next section stays there.
    int at = SectionEnd(header);
    // Stops below the header, so in a section of blank lines only the entry lands directly under
    // the header.
    while (at > header + 1 && Trim(lines[size_t(at - 1)].text).isEmpty())
        --at;
    terminateLast(size_t(at));
    lines.insert(lines.begin() + at, Line{entry, Crlf.toByteArray()});
}

QByteArray ProfileText::Content() const {
    QByteArray out;
    for (const Line& l : lines)
        out += l.text + l.end;
    return out;
}

// Takes one sign and then digits up to the end of the text: "-12" gives -12 and "0x1F" gives 31,
// while "12a", "1 2" and an empty text give nothing.
std::optional<int32_t> ParseProfileInt(QByteArrayView text) {
    QByteArrayView t = Trim(text);
    bool negative = false;
    if (!t.isEmpty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t = t.sliced(1);
    }
    int base = 10;
    // Needs a digit after the prefix: a bare "0x" stays decimal and fails at the 'x'.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t = t.sliced(2);
    }
    if (t.isEmpty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : t) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * uint64_t(base) + uint64_t(d);
        // Checked after each digit, so v is below 2^32 before every multiplication and the 64-bit
        // sum cannot overflow, however long the text is.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    // Decimal must fit a signed 32-bit number; hexadecimal may use all 32 bits.
    if (base == 10 && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
    // Negated as an unsigned number, because the lowest value has no positive counterpart in 32
    // signed bits: "-2147483648" passes through 0x80000000. By the same path "0xFFFFFFFF" comes
    // out as -1.
    const uint32_t bits = negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
    return int32_t(bits);
}

const char* const DefaultParamName = "<unbenannt>";

// clang-format off
const std::array<ParamFileEntry, 54> ParamFileEntries = {{
    {"Setup",    "Name",                  rec::Name,            ParamFileEntry::Name, 0},
    // The record holds Nick, Roll, Gas, Gier first; the keys follow the bytes under other names.
    {"Channels", "Gas",                   0,  ParamFileEntry::Byte, 3},
    {"Channels", "Gier",                  1,  ParamFileEntry::Byte, 4},
    {"Channels", "Nick",                  2,  ParamFileEntry::Byte, 1},
    {"Channels", "Roll",                  3,  ParamFileEntry::Byte, 2},
    {"Channels", "Poti_1",                4,  ParamFileEntry::Byte, 5},
    {"Channels", "Poti_2",                5,  ParamFileEntry::Byte, 6},
    {"Channels", "Poti_3",                6,  ParamFileEntry::Byte, 7},
    {"Channels", "Poti_4",                7,  ParamFileEntry::Byte, 8},
    {"Setup",    "GlobalConfig",          8,  ParamFileEntry::Byte, 0},
    {"Stick",    "Nick_Roll-P",           15, ParamFileEntry::Byte, 4},
    {"Stick",    "Nick_Roll-D",           16, ParamFileEntry::Byte, 8},
    {"Stick",    "Gier-P",                17, ParamFileEntry::Byte, 16},
    {"Altitude", "Setpoint",              11, ParamFileEntry::Byte, 251},
    {"Altitude", "MinGas",                9,  ParamFileEntry::Byte, 30},
    {"Altitude", "P",                     12, ParamFileEntry::Byte, 10},
    {"Altitude", "Barometric-D",          10, ParamFileEntry::Byte, 90},
    {"Altitude", "Z-ACC-Effect",          14, ParamFileEntry::Byte, 15},
    {"Altitude", "Gain",                  13, ParamFileEntry::Byte, 2},
    {"Gyro",     "P",                     22, ParamFileEntry::Byte, 120},
    {"Gyro",     "I",                     23, ParamFileEntry::Byte, 150},
    {"Gyro",     "DynamicStability",      47, ParamFileEntry::Byte, 100},
    {"Gyro",     "ACC_Gyro-Factor",       20, ParamFileEntry::Byte, 26},
    {"Gyro",     "ACC_Gyro-Compensation", 45, ParamFileEntry::Byte, 8},
    {"Gyro",     "DriftCompensation",     46, ParamFileEntry::Byte, 4},
    {"Gyro",     "Main-I",                28, ParamFileEntry::Byte, 5},
    {"Others",   "MinGas",                18, ParamFileEntry::Byte, 15},
    {"Others",   "MaxGas",                19, ParamFileEntry::Byte, 250},
    {"Others",   "Compass-Effect",        21, ParamFileEntry::Byte, 128},
    {"Others",   "UnderVoltage",          24, ParamFileEntry::Byte, 90},
    {"Others",   "NotGas",                25, ParamFileEntry::Byte, 35},
    {"Others",   "NotGasTime",            26, ParamFileEntry::Byte, 20},
    {"User",     "Parameter_1",           29, ParamFileEntry::Byte, 0},
    {"User",     "Parameter_2",           30, ParamFileEntry::Byte, 0},
    {"User",     "Parameter_3",           31, ParamFileEntry::Byte, 0},
    {"User",     "Parameter_4",           32, ParamFileEntry::Byte, 0},
    {"User",     "Parameter_5",           48, ParamFileEntry::Byte, 0},
    {"User",     "Parameter_6",           49, ParamFileEntry::Byte, 0},
    {"User",     "Parameter_7",           50, ParamFileEntry::Byte, 0},
    {"User",     "Parameter_8",           51, ParamFileEntry::Byte, 0},
    {"Camera",   "ServoNickControl",      33, ParamFileEntry::Byte, 252},
    {"Camera",   "ServoNickCompensation", 34, ParamFileEntry::Byte, 100},
    {"Camera",   "ServoNickInvert",       53, ParamFileEntry::Flag, 0},
    {"Camera",   "ServoNickMin",          35, ParamFileEntry::Byte, 0},
    {"Camera",   "ServoNickMax",          36, ParamFileEntry::Byte, 250},
    {"Camera",   "ServoNickRefreshRate",  37, ParamFileEntry::Byte, 50},
    {"Loop",     "Config",                52, ParamFileEntry::Byte, 0},
    {"Loop",     "GasLimit",              38, ParamFileEntry::Byte, 70},
    {"Loop",     "StickThreshold",        39, ParamFileEntry::Byte, 90},
    {"Loop",     "LoopHysteresis",        40, ParamFileEntry::Byte, 60},
    {"Loop",     "TurnOverNick",          43, ParamFileEntry::Byte, 100},
    {"Loop",     "TurnOverRoll",          44, ParamFileEntry::Byte, 100},
    {"Coupling", "YawPosFeedback",        41, ParamFileEntry::Byte, 100},
    {"Coupling", "YawNegFeedback",        42, ParamFileEntry::Byte, 100},
}};
// clang-format on

void ReadParams(const ProfileText& ini, ParamRecord& r) {
    for (const ParamFileEntry& e : ParamFileEntries) {
        const auto text = ini.Read(e.section, e.key);
        if (e.kind == ParamFileEntry::Name) {
            r.SetNameBytes(text ? QByteArrayView(*text) : QByteArrayView(DefaultParamName));
            continue;
        }
        // One default serves both cases, a key that is absent and a text that is no integer.
        const int32_t v = (text ? ParseProfileInt(*text) : std::nullopt).value_or(e.def);
        // There is no range check here: a byte entry keeps the low eight bits, so 300 is stored as
        // 44 and -1 as 255. A flag takes any number but 0 as 1.
        r[e.byte] = e.kind == ParamFileEntry::Flag ? uint8_t(v != 0) : uint8_t(v & 0xFF);
    }
}

namespace {
// The name's bytes as its line holds them: CR and LF would end the line, every other byte
// stands as it is.
QByteArray NameLine(const ParamRecord& r) {
    QByteArray text = r.NameBytes();
    for (char& c : text)
        if (c == '\r' || c == '\n') c = '?';
    return text;
}
// The profile reader trims blanks and takes off one pair of quotes: a name that begins or
// ends with one of those is quoted, so the reader gives back the bytes between the quotes.
bool NeedsQuotes(QByteArrayView name) {
    auto edge = [](char c) { return uint8_t(c) <= 0x20 || c == '"' || c == '\''; };
    return !name.isEmpty() && (edge(name.front()) || edge(name.back()));
}
} // namespace

QByteArray NameInFile(const ParamRecord& r) {
    const QByteArray text = NameLine(r);
    return NeedsQuotes(text) ? '"' + text + '"' : text;
}

std::vector<int> NameBytesNotKept(const ParamRecord& r) {
    ParamRecord back = r;
    back.SetNameBytes(NameLine(r));
    std::vector<int> lost;
    for (int i = rec::Name; i < rec::Size; ++i)
        if (back[i] != r[i]) lost.push_back(i);
    return lost;
}

void WriteParams(ProfileText& ini, const ParamRecord& r) {
    for (const ParamFileEntry& e : ParamFileEntries) {
        QByteArray value;
        if (e.kind == ParamFileEntry::Name)
            value = NameInFile(r);
        else
            // The flag too as its byte: the editor's record holds 0 or 1 there, a board's may not.
            value = QByteArray::number(r[e.byte]);
        ini.Write(e.section, e.key, value);
    }
}

namespace {
bool ReadWhole(const QString& path, QByteArray& content, QString* error) {
    // Tested ahead of the read so that a file that is too large gets its own message. The same
    // limit goes to ReadWholeFile as well, as the size may change in between.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() > MaxParamFileSize) {
        if (error)
            *error = QCoreApplication::translate("qh::ParamFile",
                                                 "Die Datei %1 ist keine Parameterdatei (zu groß).")
                         .arg(path);
        return false;
    }
    QString reason;
    if (!ReadWholeFile(path, MaxParamFileSize, content, &reason)) {
        if (error)
            *error =
                QCoreApplication::translate("qh::ParamFile", "Die Datei %1 kann nicht gelesen werden: %2")
                    .arg(path, reason);
        return false;
    }
    return true;
}
} // namespace

bool LoadParamFile(const QString& path, ParamRecord& r, QString* error) {
    QByteArray content;
    // For a path that does not exist the content stays empty, which makes ReadParams use the
    // default of every entry.
    if (QFileInfo::exists(path) && !ReadWhole(path, content, error)) return false;
    ReadParams(ProfileText(content), r);
    return true;
}

bool SaveParamFile(const QString& path, const ParamRecord& r, QString* error) {
    // A target we would never write (a FIFO, a device) is refused as a write, not as
    // a failed read of the existing content.
    if (QString reason; !WritableTarget(path, &reason)) {
        if (error) *error = CannotWriteFile(path, reason);
        return false;
    }
    QByteArray content;
    // The old text is needed to keep its foreign lines. If it cannot be read the save ends here,
    // since going on would replace the file with the table's entries alone.
    if (QFileInfo::exists(path) && !ReadWhole(path, content, error)) return false;
    ProfileText ini(content);
    WriteParams(ini, r);
    return SaveProfile(path, ini, error);
}

bool SaveProfile(const QString& path, const ProfileText& ini, QString* error) {
    // The writer's message names the file and the system's reason.
    return WriteWholeFile(path, ini.Content(), error);
}

namespace {
// The values the editor offers for each entry; a restore writes others as well, with a note.
struct Range {
    // Both ends belong to the range.
    int low, high;
    bool poti; // 251..254 as well
};
Range RangeOf(const ParamFileEntry& e) {
    if (e.kind == ParamFileEntry::Flag) return {0, 1, false};
    if (e.byte < rec::ChannelCount) return {rec::MinChannel, rec::MaxChannel, false};
    if (e.byte == rec::GlobalConfig) return {0, 255, false};
    if (e.byte == rec::LoopConfig) return {0, 15, false}; // the four directions
    return {0, MaxValue, ValueTable[size_t(e.byte - rec::FirstValue)].poti};
}
QString RangeText(const Range& r) {
    return r.poti ? QCoreApplication::translate("qh::ParamFile", "%1..%2 oder %3..%4")
                        .arg(r.low)
                        .arg(r.high)
                        .arg(FirstPoti)
                        .arg(FirstPoti + 3)
                  : QStringLiteral("%1..%2").arg(r.low).arg(r.high);
}
bool Offered(const Range& r, int v) {
    return (v >= r.low && v <= r.high) || (r.poti && IsPoti(uint8_t(v)));
}
} // namespace

bool LoadRestorableParamFile(const QString& path, ParamRecord& r, QString* error, QStringList* notes) {
    auto fail = [&](const QString& problem) {
        if (error) *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), problem);
        return false;
    };
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists())
        return fail(QCoreApplication::translate("ParamFile", "Verweis ohne Ziel (oder im Kreis)"));
    if (!info.exists()) return fail(QCoreApplication::translate("ParamFile", "fehlt"));
    if (!info.isFile()) return fail(QCoreApplication::translate("ParamFile", "keine reguläre Datei"));
    QByteArray content;
    if (QString reason; !ReadWholeFile(path, MaxParamFileSize, content, &reason)) return fail(reason);
    const ProfileText ini(content);
    QStringList found;
    uint8_t flag = 0;
    for (const ParamFileEntry& e : ParamFileEntries) {
        const auto text = ini.Read(e.section, e.key);
        const QString key = QStringLiteral("[%1] %2").arg(QLatin1String(e.section), QLatin1String(e.key));
        if (!text)
            return fail(QCoreApplication::translate("ParamFile", "keine Parameterdatei, %1 fehlt").arg(key));
        if (e.kind == ParamFileEntry::Name) {
            if (text->size() > rec::NameMaxChars)
                found << QCoreApplication::translate(
                             "ParamFile", "%1 hat mehr als %2 Zeichen; die ersten %2 werden geschrieben")
                             .arg(key)
                             .arg(rec::NameMaxChars);
            continue;
        }
        // Every byte a backup holds goes back as it stands; only what no byte holds is refused.
        const auto v = ParseProfileInt(*text);
        const QString shown = QString::fromLatin1(*text);
        if (!v)
            return fail(
                QCoreApplication::translate("ParamFile", "%1=%2 ist keine ganze Zahl").arg(key, shown));
        if (*v < 0 || *v > 255)
            return fail(QCoreApplication::translate("ParamFile", "%1=%2 liegt nicht in %3")
                            .arg(key, shown, QStringLiteral("0..255")));
        const Range range = RangeOf(e);
        if (!Offered(range, *v))
            found << QCoreApplication::translate(
                         "ParamFile", "%1=%2 liegt nicht in %3 (was der Editor anbietet); so geschrieben")
                         .arg(key, shown, RangeText(range));
        if (e.kind == ParamFileEntry::Flag) flag = uint8_t(*v);
    }
    ReadParams(ini, r);
    r[rec::ServoPitchInvert] = flag; // the editor makes any number not 0 a 1
    if (notes) *notes = found;
    return true;
}

} // namespace qh
