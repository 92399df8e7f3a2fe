#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <utility>

namespace qh::update {

// What a server may send before its body: a line (status, field, chunk size) and
// the number of header fields, trailer fields included.
inline constexpr qsizetype MaxHttpLineBytes = 8192;
inline constexpr int MaxHttpFields = 100;

// A character of a name (a field's, a scheme's, a parameter's).
bool HttpTokenChar(char c);

// An HTTP/1.0 or 1.1 answer read from its bytes as they arrive, however they are
// split: the status line, the header fields, then the body framed by Content-Length,
// by the chunked transfer coding (its trailer read and dropped) or by the end of the
// connection. Interim answers (1xx) are skipped. It never touches a socket: the
// server's bytes are outside input, and this is where they are checked.
class HttpResponseParser {
public:
    enum class Framing { None, Length, Chunked, UntilClose };

    // The next bytes from the server. Body bytes wait in TakeBody(); bytes after a
    // whole answer are ignored. False once the answer is malformed (see Error()).
    bool Feed(QByteArrayView bytes);
    // The connection ended. True when the answer is whole by then: a body that runs
    // until the close ends here, one with a length or chunks must be complete.
    bool Finish();
    QByteArray TakeBody();

    // The final status line and its fields have arrived.
    bool HeadersComplete() const { return headersComplete; }
    bool Complete() const { return state == State::Done; }
    bool Failed() const { return state == State::Failed; }
    QString Error() const { return error; }

    int Status() const { return status; }
    Framing BodyFraming() const { return framing; }
    // The declared length, -1 when none counts.
    qint64 ContentLength() const { return framing == Framing::Length ? declared : -1; }
    // Body bytes so far, after the chunked coding is taken off.
    qint64 BodyBytes() const { return bodyBytes; }
    // The first field of that name (any case), its value trimmed; empty when none.
    QByteArray Header(QByteArrayView name) const;
    QList<QByteArray> Headers(QByteArrayView name) const;
    const QList<std::pair<QByteArray, QByteArray>>& Fields() const { return fields; }

private:
    enum class State { StatusLine, Fields, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done, Failed };
    bool Fail(const QString& why);
    bool Line(const QByteArray& line);
    bool StatusLine(const QByteArray& line);
    bool Field(const QByteArray& line, bool keep);
    bool HeadersEnded();
    bool ChunkSize(const QByteArray& line);

    State state = State::StatusLine;
    Framing framing = Framing::None;
    bool headersComplete = false;
    int status = 0;
    int fieldCount = 0;
    qint64 declared = -1;
    qint64 remaining = 0;
    qint64 bodyBytes = 0;
    QByteArray line;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> fields;
    QString error;
};

} // namespace qh::update
