/*
 * Writes and reads a compact file of timed line traffic: a fixed head with key=value text, then
 * records of a tag byte, a varint time gap, a varint length where needed, and the payload. The
 * writer keeps line bytes in one open record so that close pieces can join, and puts it out before
 * a mark and on closing. The reader pulls blocks from its device through Fill, and Next decodes
 * one record per call until the end, a cut or damage. Both sides carry the previous record's time,
 * because the file holds gaps and not times.
 */
#include "link/LineRecording.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QStringList>
#include <cstring>
#include <limits>

namespace qh {

using namespace linerec;

namespace {

constexpr int HeaderFixedBytes = int(sizeof(Magic)) + 1 + 2; // magic, format version, text length
constexpr int MaxVarintBytes = 10;

// Seven bits go into each byte, lowest first, and the top bit says that more follow: 300 becomes
// 0xAC 0x02.
void AppendVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.append(char(uint8_t(v)));
}

QString HeaderText(const Header& h) {
    QString text;
    text += QStringLiteral("program=%1\n").arg(h.program);
    text += QStringLiteral("port=%1\n").arg(h.port);
    text += QStringLiteral("baud=%1\n").arg(h.baud);
    text += QStringLiteral("start=%1\n").arg(h.start.toUTC().toString(Qt::ISODateWithMs));
    if (h.monitorMarks) text += QStringLiteral("marks=monitor\n");
    return text;
}

QString Seconds(qint64 us) {
    return QString::number(double(us) / 1e6, 'f', 3);
}

} // namespace

// ---------------------------------------------------------------------------

bool LineRecordWriter::Open(const QString& path, const Header& header, QString* error) {
    if (!file.Open(path, error)) return false;
    Header h = header;
    h.version = FormatVersion;
    QByteArray text = HeaderText(h).toUtf8();
    // The reader refuses a longer text, so it is cut here, which costs the last keys first. The
    // length follows as two bytes, low one first: 300 is stored as 0x2C 0x01.
    if (text.size() > MaxHeaderBytes) text.truncate(MaxHeaderBytes);
    QByteArray head(Magic, sizeof(Magic));
    head.append(char(FormatVersion));
    head.append(char(uint8_t(text.size() & 0xFF)));
    head.append(char(uint8_t(text.size() >> 8)));
    head += text;
    file.Write(head);
    file.Flush();
    clock.start();
    lastTimeUs = 0;
    open.clear();
    return !file.Failed();
}

void LineRecordWriter::Data(Kind kind, QByteArrayView bytes, qint64 timeUs) {
    if (!file.IsOpen() || bytes.isEmpty()) return;
    timeUs = qMax(timeUs, qMax(lastTimeUs, openTimeUs));
    // Nothing happened between them that a replay could show apart: the bytes travel
    // together at the later time, which keeps a record's overhead far below its bytes.
    if (!open.isEmpty() &&
        (kind != openKind || timeUs - openTimeUs > MergeUs || open.size() + bytes.size() > MaxChunkBytes))
        WriteOpenRecord();
    if (open.isEmpty()) openKind = kind;
    open.append(bytes.data(), bytes.size());
    // The time moves on with each joined piece, so MergeUs counts from the latest one: pieces at
    // 0, 4 and 8 ms end up in one record at 8 ms.
    openTimeUs = timeUs;
    file.FlushIfDue();
}

void LineRecordWriter::AddMark(Mark mark, const QString& text, qint64 timeUs) {
    if (!file.IsOpen()) return;
    // The held bytes came before the mark, so they have to go out first. This also raises
    // lastTimeUs, below which the mark's own time may not fall.
    WriteOpenRecord();
    timeUs = qMax(timeUs, lastTimeUs);
    QByteArray bytes = MarkHasText(mark) ? text.toUtf8().left(MaxTextBytes) : QByteArray();
    // Whether a length follows depends on the mark alone, as the reader decides it the same way:
    // an empty text still writes length 0, and text given to a mark without one is dropped.
    WriteRecord(uint8_t(uint8_t(Kind::Mark) << 6 | uint8_t(mark)), timeUs, bytes, MarkHasText(mark));
    file.FlushIfDue();
}

void LineRecordWriter::WriteOpenRecord() {
    if (open.isEmpty()) return;
    // Up to 63 bytes the length fits the tag's low six bits, so 5 sent bytes give the tag 0x45 and
    // no length field. Zero in those bits announces the field, which is why an empty record must
    // not get here.
    const bool small = open.size() < 64;
    WriteRecord(uint8_t(uint8_t(openKind) << 6 | (small ? uint8_t(open.size()) : 0)), openTimeUs, open,
                !small);
    open.clear();
}

void LineRecordWriter::WriteRecord(uint8_t tag, qint64 timeUs, QByteArrayView bytes, bool lengthField) {
    scratch.clear();
    scratch.append(char(tag));
    // Both callers hand over a time no earlier than lastTimeUs. A negative gap would turn into a
    // huge unsigned number that the reader rejects; with 1000 before and 1300 now, 300 is stored.
    AppendVarint(scratch, quint64(timeUs - lastTimeUs));
    if (lengthField) AppendVarint(scratch, quint64(bytes.size()));
    scratch.append(bytes.data(), bytes.size());
    lastTimeUs = timeUs;
    file.Write(scratch);
}

// On a quiet line this has to be called from time to time: otherwise the last bytes stay in memory
// until more data, a mark or Close, and an interruption would lose them.
bool LineRecordWriter::FlushIfDue() {
    // Bytes held for joining count as written once they are due.
    if (!open.isEmpty() && NowUs() - openTimeUs > MergeUs) WriteOpenRecord();
    return file.FlushIfDue();
}

bool LineRecordWriter::Close(QString* error) {
    WriteOpenRecord();
    // From here NowUs gives 0 until the next Open starts the clock again.
    clock.invalidate();
    return file.Close(error);
}

// ---------------------------------------------------------------------------

bool LineRecordReader::Open(QIODevice* d, const QString& fileName) {
    // The device is borrowed and has to stay valid until Next returns something other than a
    // record.
    device = d;
    name = fileName;
    block.clear();
    pos = 0;
    consumed = 0;
    timeUs = 0;
    deviceEnded = false;
    message.clear();
    head = {};
    if (!Fill(HeaderFixedBytes) || memcmp(block.constData(), Magic, sizeof(Magic)) != 0) {
        message = QCoreApplication::translate("LineRecordReader", "%1 ist keine Aufzeichnung der Leitung.")
                      .arg(name);
        return false;
    }
    const uint8_t version = uint8_t(block[sizeof(Magic)]);
    if (version == 0 || version > FormatVersion) {
        message =
            QCoreApplication::translate(
                "LineRecordReader", "%1 ist eine Aufzeichnung im Format %2; dieses Programm liest Format %3.")
                .arg(name)
                .arg(version)
                .arg(FormatVersion);
        return false;
    }
    // The low byte comes first. pos stays 0 until the head is done, so the second Fill only
    // extends the block and the offsets counted from its start still hold.
    const int textBytes = uint8_t(block[sizeof(Magic) + 1]) | (uint8_t(block[sizeof(Magic) + 2]) << 8);
    if (textBytes > MaxHeaderBytes || !Fill(HeaderFixedBytes + textBytes)) {
        message =
            QCoreApplication::translate("LineRecordReader", "Der Kopf der Aufzeichnung %1 ist beschädigt.")
                .arg(name);
        return false;
    }
    const QString text = QString::fromUtf8(block.constData() + HeaderFixedBytes, textBytes);
    head.version = version;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without a key is passed over, as is an unknown key further down, so additional
        // keys do not keep a recording from opening.
        if (eq <= 0) continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QLatin1String("program"))
            head.program = value;
        else if (key == QLatin1String("port"))
            head.port = value;
        else if (key == QLatin1String("baud"))
            head.baud = value.toInt();
        else if (key == QLatin1String("start"))
            head.start = QDateTime::fromString(value, Qt::ISODateWithMs);
        else if (key == QLatin1String("marks"))
            head.monitorMarks = value == QLatin1String("monitor");
    }
    pos = HeaderFixedBytes + textBytes;
    consumed = pos;
    return true;
}

// Makes need unread bytes available from pos on, and returns false if the device ends before that.
// Bytes already consumed are dropped before a read, which sets pos back to 0, so an index or
// pointer into block from before the call must not be used after it.
bool LineRecordReader::Fill(qint64 need) {
    while (block.size() - pos < need && !deviceEnded && device) {
        if (pos > 0) {
            block.remove(0, pos);
            pos = 0;
        }
        const qsizetype have = block.size();
        const qint64 want = qMax<qint64>(BlockBytes, need - have);
        block.resize(have + qsizetype(want));
        const qint64 n = device->read(block.data() + have, want);
        block.resize(have + qsizetype(qMax<qint64>(0, n)));
        // An error counts as the end, just like 0 bytes, and stays so until the next Open; a
        // device that merely has nothing to give yet is not asked again.
        if (n <= 0) deviceEnded = true;
    }
    return block.size() - pos >= need;
}

bool LineRecordReader::Byte(uint8_t& b) {
    if (!Fill(1)) return false;
    b = uint8_t(block[pos++]);
    ++consumed;
    return true;
}

int LineRecordReader::Varint(qint64& v) {
    quint64 value = 0;
    for (int i = 0; i < MaxVarintBytes; ++i) {
        uint8_t b = 0;
        if (!Byte(b)) return 0;
        // Nine bytes fill bits 0 to 62, so the tenth has room for bit 63 alone and a larger value
        // would lose bits. If bit 63 is set, the range check below rejects the number.
        if (i == MaxVarintBytes - 1 && b > 1) return -1;
        value |= quint64(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            if (value > quint64(std::numeric_limits<qint64>::max())) return -1;
            v = qint64(value);
            return 1;
        }
    }
    return -1;
}

LineRecordReader::Status LineRecordReader::Damage(const QString& what) {
    message = QCoreApplication::translate("LineRecordReader",
                                          "Die Aufzeichnung %1 ist nach %2 s beschädigt (Byte %3: %4); "
                                          "wiedergegeben bis dort.")
                  .arg(name, Seconds(timeUs))
                  .arg(recordStart)
                  .arg(what);
    device = nullptr; // nothing after damage is trusted
    return Status::Damaged;
}

LineRecordReader::Status LineRecordReader::CutOff() {
    message = QCoreApplication::translate("LineRecordReader",
                                          "Die Aufzeichnung %1 endet mitten in einem Eintrag (nach %2 s), "
                                          "sie wurde wohl unterbrochen; wiedergegeben bis dort.")
                  .arg(name, Seconds(timeUs));
    device = nullptr;
    return Status::Truncated;
}

LineRecordReader::Status LineRecordReader::Next(Record& r) {
    if (!device) return message.isEmpty() ? Status::End : Status::Damaged;
    recordStart = consumed;
    uint8_t tag = 0;
    // Data that ends between two records is the regular end; once the tag is read, missing bytes
    // mean a cut-off record.
    if (!Byte(tag)) {
        device = nullptr;
        return Status::End;
    }
    const Kind kind = Kind(tag >> 6);
    const uint8_t low = tag & 0x3F;
    if (tag >> 6 > uint8_t(Kind::Mark))
        return Damage(QCoreApplication::translate("LineRecordReader", "unbekannter Eintrag"));
    if (kind == Kind::Mark && low > LastMark)
        return Damage(QCoreApplication::translate("LineRecordReader", "unbekannte Marke"));
    qint64 gap = 0;
    if (const int got = Varint(gap); got <= 0)
        return got == 0 ? CutOff()
                        : Damage(QCoreApplication::translate("LineRecordReader", "unlesbare Zeit"));
    // The first test limits gap before it is added, so the sum cannot overflow even with the
    // largest varint.
    if (gap > MaxGapUs || timeUs + gap > MaxTimeUs)
        return Damage(QCoreApplication::translate("LineRecordReader", "unmögliche Zeit"));
    qint64 length = 0;
    if (kind == Kind::Mark) {
        r.mark = Mark(low);
        if (MarkHasText(r.mark)) {
            if (const int got = Varint(length); got <= 0)
                return got == 0 ? CutOff()
                                : Damage(QCoreApplication::translate("LineRecordReader", "unlesbare Länge"));
            // The length is checked before Fill, which would otherwise allocate whatever a damaged
            // length asks for.
            if (length > MaxTextBytes)
                return Damage(QCoreApplication::translate("LineRecordReader", "unmögliche Länge"));
        }
    } else if (low != 0) {
        length = low;
    } else {
        if (const int got = Varint(length); got <= 0)
            return got == 0 ? CutOff()
                            : Damage(QCoreApplication::translate("LineRecordReader", "unlesbare Länge"));
        // Lengths from 1 to 63 belong in the tag, so a smaller number in the length field, 0
        // included, is damage.
        if (length < 64 || length > MaxChunkBytes)
            return Damage(QCoreApplication::translate("LineRecordReader", "unmögliche Länge"));
    }
    if (!Fill(length)) return CutOff();
    r.kind = kind;
    r.bytes.resize(qsizetype(length)); // keeps its memory from record to record
    if (length > 0) memcpy(r.bytes.data(), block.constData() + pos, size_t(length));
    pos += qsizetype(length);
    consumed += length;
    // The time advances only once the record is whole, so a message about damage or a cut names
    // the time of the last record delivered.
    timeUs += gap;
    r.timeUs = timeUs;
    return Status::Record;
}

} // namespace qh
