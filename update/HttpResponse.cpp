/*
 * Turns the raw bytes of an HTTP answer into status, fields and body, one state at a time. Feed()
 * copies body bytes by count and gathers the rest into lines, which Line() hands to the handler of
 * the current state. HeadersEnded() picks the framing; a chunked body circles through ChunkSize,
 * ChunkData and ChunkEnd until a zero size leads to the trailer. A breach goes through Fail(),
 * which ends parsing for good, and Finish() decides whether a closed connection left a whole
 * answer.
 */
#include "update/HttpResponse.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qh::update {

// strchr also finds the terminating zero of its string, so without the test for '\0' a NUL byte
// would pass as a name character.
bool HttpTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

namespace {

bool Token(QByteArrayView s) {
    if (s.isEmpty()) return false;
    for (char c : s)
        if (!HttpTokenChar(c)) return false;
    return true;
}

bool Digits(QByteArrayView s) {
    if (s.isEmpty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Larger lengths than this are no document of ours and would overflow the sums.
constexpr qsizetype MaxLengthDigits = 18;
// Fifteen hex digits reach at most 2^60 - 1 and eighteen decimal ones stay below 10^18, so both
// fit a qint64.
constexpr qsizetype MaxChunkSizeDigits = 15;
} // namespace

// Body bytes not yet taken are dropped too, so that nobody uses them as part of a good answer. The
// false is for the handlers to pass up to Feed().
bool HttpResponseParser::Fail(const QString& why) {
    state = State::Failed;
    error = why;
    body.clear();
    return false;
}

QByteArray HttpResponseParser::TakeBody() {
    return std::exchange(body, QByteArray());
}

QByteArray HttpResponseParser::Header(QByteArrayView name) const {
    for (const auto& f : fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) return f.second;
    return {};
}

QList<QByteArray> HttpResponseParser::Headers(QByteArrayView name) const {
    QList<QByteArray> out;
    for (const auto& f : fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) out << f.second;
    return out;
}

bool HttpResponseParser::Feed(QByteArrayView in) {
    qsizetype i = 0;
    while (i < in.size() && state != State::Done && state != State::Failed) {
        const qsizetype left = in.size() - i;
        // Only these two states take bytes by count; a '\n' inside a body must not be read as a
        // line end.
        if (state == State::Body || state == State::ChunkData) {
            const qsizetype n = state == State::Body && framing == Framing::UntilClose
                                    ? left
                                    : qsizetype(qMin<qint64>(left, remaining));
            body.append(in.data() + i, n);
            i += n;
            bodyBytes += n;
            if (framing == Framing::UntilClose) continue;
            remaining -= n;
            // With a chunk of 5 bytes and 3 at hand, remaining falls to 2 and the state stays; the
            // next call takes the other 2 and moves on to ChunkEnd.
            if (remaining == 0) state = state == State::Body ? State::Done : State::ChunkEnd;
            continue;
        }
        const char* start = in.data() + i;
        const void* nl = std::memchr(start, '\n', size_t(left));
        const qsizetype take = nl ? static_cast<const char*>(nl) - start : left;
        // One byte more than the limit for the CR of a CRLF.
        if (line.size() + take > MaxHttpLineBytes + 1)
            return Fail(QStringLiteral("a line longer than %1 bytes").arg(MaxHttpLineBytes));
        // An unfinished line waits here for the next call. If the CR ends one call and the LF
        // starts the next, the CR is still the last byte of line and gets cut below.
        line.append(start, take);
        i += take;
        if (!nl) break;
        ++i;
        if (line.endsWith('\r')) line.chop(1);
        if (!Line(std::exchange(line, QByteArray()))) return false;
    }
    return state != State::Failed;
}

bool HttpResponseParser::Line(const QByteArray& l) {
    switch (state) {
    case State::StatusLine:
        return StatusLine(l);
    case State::Fields:
        return l.isEmpty() ? HeadersEnded() : Field(l, true);
    case State::Trailer:
        if (l.isEmpty()) {
            state = State::Done;
            return true;
        }
        return Field(l, false);
    case State::ChunkSize:
        return ChunkSize(l);
    case State::ChunkEnd:
        if (!l.isEmpty()) return Fail(QStringLiteral("a chunk longer than its size"));
        state = State::ChunkSize;
        return true;
    default:
        return true;
    }
}

bool HttpResponseParser::StatusLine(const QByteArray& l) {
    // HTTP/1.x SP 3DIGIT [SP reason]
    if (l.size() < 12 || !l.startsWith("HTTP/1.") || l[7] < '0' || l[7] > '9' || l[8] != ' ' ||
        !Digits(QByteArrayView(l).sliced(9, 3)) || (l.size() > 12 && l[12] != ' '))
        return Fail(QStringLiteral("no HTTP/1.x status line"));
    status = l.mid(9, 3).toInt();
    if (status < 100) return Fail(QStringLiteral("status %1").arg(status));
    // The fields of an interim answer go here, so only those of the final one are left.
    fields.clear();
    fieldCount = 0;
    state = State::Fields;
    return true;
}

// keep is false for the trailer, whose fields are checked and counted but not stored. With keep
// set, each counted field was also appended, so a fieldCount above 0 means that fields.last()
// exists.
bool HttpResponseParser::Field(const QByteArray& l, bool keep) {
    if (l.startsWith(' ') || l.startsWith('\t')) {
        // An old folded field: its continuation joins the field before it.
        if (fieldCount == 0) return Fail(QStringLiteral("a folded line without a field"));
        if (keep) {
            QByteArray& value = fields.last().second;
            value = (value + ' ' + l.trimmed()).trimmed();
        }
        return true;
    }
    if (++fieldCount > MaxHttpFields) return Fail(QStringLiteral("more than %1 fields").arg(MaxHttpFields));
    const qsizetype colon = l.indexOf(':');
    // No blank before the colon: a name that two readers could read differently.
    if (colon < 0 || !Token(QByteArrayView(l).first(colon)))
        return Fail(QStringLiteral("a field without a name"));
    if (keep) fields.append({l.left(colon), l.mid(colon + 1).trimmed()});
    return true;
}

bool HttpResponseParser::HeadersEnded() {
    if (status < 200) {
        // Nothing we asked for switches protocols; the other interim answers only precede the answer.
        if (status == 101) return Fail(QStringLiteral("a protocol switch nobody asked for"));
        state = State::StatusLine;
        return true;
    }
    headersComplete = true;
    const QList<QByteArray> codings = Headers("Transfer-Encoding");
    const QList<QByteArray> lengths = Headers("Content-Length");
    // These two never carry a body, whatever their fields say; waiting for one would last until
    // the connection closes.
    if (status == 204 || status == 304) {
        framing = Framing::None;
        state = State::Done;
        return true;
    }
    if (!codings.isEmpty()) {
        // A transfer coding outweighs a length; only chunked ends before the close.
        const QByteArray last = codings.join(',').split(',').last().trimmed().toLower();
        // With "gzip" in one field and "chunked" in a later one, the joined list ends in chunked.
        // The gzip layer itself is not undone here.
        framing = last == "chunked" ? Framing::Chunked : Framing::UntilClose;
        state = framing == Framing::Chunked ? State::ChunkSize : State::Body;
        return true;
    }
    if (!lengths.isEmpty()) {
        // Repeated lengths must agree, or the body has no one length.
        for (const QByteArray& field : lengths)
            for (const QByteArray& part : field.split(',')) {
                const QByteArray v = part.trimmed();
                if (!Digits(v) || v.size() > MaxLengthDigits)
                    return Fail(QStringLiteral("an invalid Content-Length"));
                const qint64 n = v.toLongLong();
                // "5, 5" passes and "5, 6" fails. The -1 at the start means that no length was
                // seen yet.
                if (declared >= 0 && n != declared)
                    return Fail(QStringLiteral("Content-Length fields that disagree"));
                declared = n;
            }
        framing = Framing::Length;
        remaining = declared;
        // A length of 0 must end here, as no body byte will come to make Feed() notice it.
        state = declared == 0 ? State::Done : State::Body;
        return true;
    }
    framing = Framing::UntilClose;
    state = State::Body;
    return true;
}

bool HttpResponseParser::ChunkSize(const QByteArray& l) {
    // chunk-size [BWS ; chunk-ext]: the extensions are not ours to read.
    const qsizetype semicolon = l.indexOf(';');
    const QByteArray size = (semicolon < 0 ? l : l.left(semicolon)).trimmed();
    // The cast keeps bytes above 127 from reaching isxdigit as negative values, which is
    // undefined. all_of is true for an empty string, hence the extra test below. "1A;name=x" gives
    // 26.
    const bool hex = std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(uchar(c)); });
    if (size.isEmpty() || size.size() > MaxChunkSizeDigits || !hex)
        return Fail(QStringLiteral("an invalid chunk size"));
    const qint64 n = size.toLongLong(nullptr, 16);
    if (n == 0) {
        state = State::Trailer;
        return true;
    }
    remaining = n;
    state = State::ChunkData;
    return true;
}

bool HttpResponseParser::Finish() {
    switch (state) {
    case State::Done:
        return true;
    case State::Failed:
        return false;
    case State::Body:
        if (framing == Framing::UntilClose) {
            state = State::Done;
            return true;
        }
        return Fail(QStringLiteral("ended after %1 of %2 bytes").arg(bodyBytes).arg(declared));
    case State::StatusLine:
    case State::Fields:
        return Fail(QStringLiteral("ended inside its header"));
    // These are the chunk states and the trailer: the zero chunk alone is not enough, the empty
    // line after it must have arrived too.
    default:
        return Fail(QStringLiteral("ended inside its chunks after %1 bytes").arg(bodyBytes));
    }
}

} // namespace qh::update
