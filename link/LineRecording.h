#pragma once
#include "base/GrowingFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>

class QIODevice;

namespace qh {

// A line recording: every byte the serial line carried in either direction, with its
// time in microseconds since the start, and the moments a monitor printed, so that a
// replay prints what the live run printed. The layout is described in the README.
namespace linerec {

inline constexpr char Magic[8] = {'Q', 'H', 'L', 'I', 'N', 'E', '\r', '\n'};
inline constexpr uint8_t FormatVersion = 1;
inline constexpr int MaxHeaderBytes = 4096;
// A read of the port never brings more than the driver's buffer; anything longer is damage.
inline constexpr qint64 MaxChunkBytes = 1 << 16;
inline constexpr qint64 MaxTextBytes = 1024;
// No recording spans more than a year, no pause between two records a week.
inline constexpr qint64 MaxGapUs = 7LL * 24 * 3600 * 1000000;
inline constexpr qint64 MaxTimeUs = 366LL * 24 * 3600 * 1000000;
// Reads that follow each other this closely, with nothing between them, become one record.
inline constexpr qint64 MergeUs = 5000;

enum class Kind : uint8_t { Received = 0, Sent = 1, Mark = 2 };

enum class Mark : uint8_t {
    Start = 0,        // the monitor's clock starts (the board answered compatibly)
    Row = 1,          // the monitor printed a row
    Watchdog = 2,     // the board was silent too long: "Keine Verbindung"
    BoardVersion = 3, // text: the board's version
    PortLost = 4,     // text: the link's message
    Reconnected = 5,  // text: the device opened again
};
inline constexpr uint8_t LastMark = uint8_t(Mark::Reconnected);

inline bool MarkHasText(Mark m) {
    return m == Mark::BoardVersion || m == Mark::PortLost || m == Mark::Reconnected;
}

struct Header {
    uint8_t version = FormatVersion;
    QString program; // the recording program and its version
    QString port;    // the device path
    int baud = 0;
    QDateTime start;           // UTC
    bool monitorMarks = false; // the recording holds the monitor's start, row and watchdog marks
};

struct Record {
    Kind kind = Kind::Received;
    Mark mark = Mark::Start;
    qint64 timeUs = 0;
    QByteArray bytes; // the line's bytes, or a mark's text in UTF-8
};

} // namespace linerec

// Writes a recording as it goes (see GrowingFile): an interrupted one keeps what
// it recorded and reads back up to its last whole record.
class LineRecordWriter {
public:
    bool Open(const QString& path, const linerec::Header& header, QString* error);
    bool IsOpen() const { return file.IsOpen(); }
    // Microseconds since Open, the clock of every record.
    qint64 NowUs() const { return clock.isValid() ? clock.nsecsElapsed() / 1000 : 0; }
    void Data(linerec::Kind kind, QByteArrayView bytes) { Data(kind, bytes, NowUs()); }
    void Data(linerec::Kind kind, QByteArrayView bytes, qint64 timeUs);
    void AddMark(linerec::Mark mark, const QString& text = {}) { AddMark(mark, text, NowUs()); }
    void AddMark(linerec::Mark mark, const QString& text, qint64 timeUs);
    bool FlushIfDue();
    bool Failed() const { return file.Failed(); }
    QString Error() const { return file.Error(); }
    // The recording's size so far, the record still open included.
    qint64 FileBytes() const { return file.BytesWritten() + open.size(); }
    bool Close(QString* error = nullptr);

private:
    void WriteOpenRecord();
    void WriteRecord(uint8_t tag, qint64 timeUs, QByteArrayView bytes, bool lengthField);

    GrowingFile file;
    QElapsedTimer clock;
    qint64 lastTimeUs = 0;
    // Received or sent bytes not yet written: reads close together join them.
    QByteArray open;
    linerec::Kind openKind = linerec::Kind::Received;
    qint64 openTimeUs = 0;
    QByteArray scratch;
};

// Reads a recording record by record from a device it does not own, holding no more
// than one block and one record: memory stays flat with the recording's length.
class LineRecordReader {
public:
    enum class Status { Record, End, Truncated, Damaged };
    static constexpr qint64 BlockBytes = 1 << 16;

    // False with Message() when the device holds no recording this program reads.
    bool Open(QIODevice* device, const QString& name);
    const linerec::Header& Head() const { return head; }
    // The next record; at the end, after a record cut off (an interrupted recording)
    // or at damage, Message() says what happened and where.
    Status Next(linerec::Record& r);
    QString Message() const { return message; }
    // The bytes of the device taken so far.
    qint64 Offset() const { return consumed; }

private:
    bool Fill(qint64 need);
    bool Byte(uint8_t& b);
    int Varint(qint64& v); // 1 read, 0 end of data, -1 damage
    Status Damage(const QString& what);
    Status CutOff();

    QIODevice* device = nullptr;
    QString name;
    linerec::Header head;
    QByteArray block;
    qsizetype pos = 0;
    qint64 consumed = 0;
    qint64 timeUs = 0;
    qint64 recordStart = 0;
    bool deviceEnded = false;
    QString message;
};

} // namespace qh
