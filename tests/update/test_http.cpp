// The HTTP client's parts that need no socket: the answer's parser and the
// answers to a server's challenge.
#include "update/HttpAuth.h"
#include "update/HttpResponse.h"

#include <QTest>

using namespace qh::update;

namespace {

// The outcome tells how an answer ended, not whether its status was good. Whole means complete
// before the connection closed, WholeAtClose that only the close could end the body. Cut means the
// close came too early, Malformed that the parser refused a piece.
enum class Outcome { Whole, WholeAtClose, Cut, Malformed };

// What Parse reports of one answer. The body stays empty for a malformed answer, so two runs of
// the same bytes can be compared member by member.
struct Parsed {
    Outcome outcome = Outcome::Malformed;
    int status = 0;
    QByteArray body;
    QString error;
    QByteArray field; // X-Field's value
};

// Feeds the pieces as they would arrive, then ends the connection.
Parsed Parse(const QList<QByteArrayView>& pieces) {
    HttpResponseParser p;
    Parsed out;
    bool fed = true;
    for (QByteArrayView piece : pieces) {
        fed = p.Feed(piece);
        // Takes the body after each piece, even one that was refused. How much came out before the
        // fault depends on how the bytes were split, which is why the body is cleared below when
        // feeding failed.
        out.body += p.TakeBody();
        if (!fed) break;
    }
    // Asked before Finish, since afterwards an answer that its own framing had ended could not be
    // told from one that only the close ended.
    const bool wholeBeforeClose = p.Complete();
    // Finish is skipped after a refused piece, so the error read below is the one that Feed left.
    const bool finished = fed && p.Finish();
    out.outcome = !fed               ? Outcome::Malformed
                  : wholeBeforeClose ? Outcome::Whole
                  : finished         ? Outcome::WholeAtClose
                                     : Outcome::Cut;
    // What came before a malformed part is dropped with it.
    if (!fed) out.body.clear();
    out.status = p.Status();
    out.error = p.Error();
    out.field = p.Header("x-field");
    return out;
}

} // namespace

// Lets the enum travel in a QVariant, as the test table's outcome column needs. The macro must
// stand at global scope, hence after the namespace has closed.
Q_DECLARE_METATYPE(Outcome)

class HttpTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the raw bytes and what Parse should make of them. The error is only a
    // fragment to be found in the parser's text, and a status of -1 means that it is not checked.
    void response_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        // The length ends the body after the five bytes of "hello"; "NEXT" must not get into it.
        QTest::newRow("length, the rest ignored")
            << ok + "Content-Length: 5\r\nX-Field:  a b \r\n\r\nhelloNEXT" << Outcome::Whole << 200
            << QByteArray("hello") << "";
        // Sizes are hex and may carry an extension or a trailing blank: 5 takes "hello", 6 takes "
        // world", 0 begins the trailer. The coding is recognised in any case and as the last of a
        // list.
        QTest::newRow("chunked with extensions and a trailer")
            << ok + "Transfer-Encoding: gzip, Chunked\r\n\r\n5;n=v\r\nhello\r\n6 \r\n world\r\n0\r\nX-T: "
                    "1\r\n\r\nNEXT"
            << Outcome::Whole << 200 << QByteArray("hello world") << "";
        // If the length counted, one chunk would be far short of 99 bytes and the outcome would be
        // Cut.
        QTest::newRow("a coding outweighs a length")
            << ok + "Content-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n"
            << Outcome::Whole << 200 << QByteArray("x") << "";
        // With neither a length nor chunks, everything after the blank line is body, so the last
        // CRLF belongs to it.
        QTest::newRow("until the close, HTTP/1.0, bare LF")
            << QByteArray("HTTP/1.0 200 OK\nX-Field: v\n\nabc\r\n") << Outcome::WholeAtClose << 200
            << QByteArray("abc\r\n") << "";
        // The body is handed on as received: "zz" comes out unchanged, without an attempt to
        // unpack it.
        QTest::newRow("a coding other than chunked runs until the close")
            << ok + "Transfer-Encoding: gzip\r\n\r\nzz" << Outcome::WholeAtClose << 200 << QByteArray("zz")
            << "";
        // The 100 and the 103 each end at their blank line and the parser starts over, so the
        // status is that of the third answer, 404.
        QTest::newRow("interim answers skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nX-Field: early\r\n\r\n"
                          "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno")
            << Outcome::Whole << 404 << QByteArray("no") << "";
        // A 204 is whole at its blank line, whatever length it states; waiting for the 7 bytes
        // would make it Cut. The status line may also lack a reason.
        QTest::newRow("no body for 204") << QByteArray("HTTP/1.1 204\r\nContent-Length: 7\r\n\r\n")
                                         << Outcome::Whole << 204 << QByteArray() << "";
        // The value 2 stands here three times, over two fields and a list, and counts as one. The
        // row with "5, 6" below is the refused counterpart.
        QTest::newRow("repeated equal lengths") << ok + "Content-Length: 2\r\nContent-Length: 2, 2\r\n\r\nab"
                                                << Outcome::Whole << 200 << QByteArray("ab") << "";
        QTest::newRow("a folded field") << ok + "X-Field: a\r\n\tb\r\nContent-Length: 0\r\n\r\n"
                                        << Outcome::Whole << 200 << QByteArray() << "";

        // From here on the close comes too early. The bytes received until then are still handed
        // out, and the error counts them: 3 of 10.
        QTest::newRow("short of its length") << ok + "Content-Length: 10\r\n\r\nabc" << Outcome::Cut << 200
                                             << QByteArray("abc") << "ended after 3 of 10 bytes";
        QTest::newRow("inside a chunk")
            << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel" << Outcome::Cut << 200 << QByteArray("hel")
            << "ended inside its chunks after 3 bytes";
        // The chunk itself is complete, but only a chunk of size 0 ends the body, so the close
        // still cuts the answer.
        QTest::newRow("before the last chunk")
            << ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n"
            << Outcome::Cut << 200 << QByteArray("x") << "inside its chunks";
        // The last chunk has arrived, yet the blank line that ends the trailer has not.
        QTest::newRow("inside the trailer") << ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n"
                                            << Outcome::Cut << 200 << QByteArray() << "inside its chunks";
        // The status is known already, as its line was complete; only the field's line was broken
        // off.
        QTest::newRow("inside the header")
            << ok + "Content-Le" << Outcome::Cut << 200 << QByteArray() << "ended inside its header";
        // No status line was read, so the status is still 0. The split at position 0 feeds two
        // empty pieces here, which the parser must accept.
        QTest::newRow("nothing") << QByteArray() << Outcome::Cut << 0 << QByteArray()
                                 << "ended inside its header";

        // For malformed answers the status is left open with -1, and response() compares no body
        // with the table either.
        const auto bad = [&](const char* name, const QByteArray& bytes, const char* error) {
            QTest::newRow(name) << bytes << Outcome::Malformed << -1 << QByteArray() << error;
        };
        bad("HTTP/2", "HTTP/2 200 OK\r\n\r\n", "no HTTP/1.x status line");
        bad("two-digit status", "HTTP/1.1 20 OK\r\n\r\n", "no HTTP/1.x status line");
        bad("status glued to its reason", "HTTP/1.1 200OK\r\n\r\n", "no HTTP/1.x status line");
        bad("a blank line first", "\r\nHTTP/1.1 200 OK\r\n\r\n", "no HTTP/1.x status line");
        // 101 is an interim status too, but unlike 100 and 103 it is refused instead of skipped.
        bad("a protocol switch", "HTTP/1.1 101 Switching\r\n\r\n", "a protocol switch");
        bad("a field without a colon", ok + "Content-Length 5\r\n\r\n", "a field without a name");
        bad("a blank before the colon", ok + "Content-Length : 5\r\n\r\n", "a field without a name");
        // The indented line directly follows the status line, so there is no field it could
        // continue.
        bad("a fold without a field", ok + " folded: x\r\n\r\n", "a folded line without a field");
        bad("a negative length", ok + "Content-Length: -1\r\n\r\n", "an invalid Content-Length");
        // Twenty nines are more than 2^64 - 1, which is about 1.8 * 10^19, so the number must be
        // refused and not wrap around.
        bad("a length beyond 64 bits", ok + "Content-Length: 99999999999999999999\r\n\r\n",
            "an invalid Content-Length");
        bad("lengths that disagree", ok + "Content-Length: 5, 6\r\n\r\n",
            "Content-Length fields that disagree");
        bad("a chunk size not in hex", ok + "Transfer-Encoding: chunked\r\n\r\n0x5\r\n",
            "an invalid chunk size");
        // After "abc" the chunk's line end is due, but "d" follows.
        bad("a chunk longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n",
            "a chunk longer than its size");
        // Sixteen f's are 2^64 - 1, beyond a signed 64-bit size.
        bad("a huge chunk size", ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(16, 'f') + "\r\n",
            "an invalid chunk size");
        // The name and colon come on top of MaxHttpLineBytes, so the line is over the limit. The
        // expected text spells the number out: a changed constant needs a changed row, here and
        // for the field limit below.
        bad("a line too long", ok + "X-Long: " + QByteArray(MaxHttpLineBytes, 'x') + "\r\n\r\n",
            "a line longer than 8192 bytes");
        bad("too many fields", ok + QByteArray("X: y\r\n").repeated(MaxHttpFields + 1) + "\r\n",
            "more than 100 fields");
    }
    // The same answer whatever pieces the bytes arrive in: whole, split at every
    // position, and a byte at a time.
    void response() {
        QFETCH(QByteArray, bytes);
        QFETCH(Outcome, outcome);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const Parsed whole = Parse({bytes});
        QCOMPARE(whole.outcome, outcome);
        if (status >= 0) QCOMPARE(whole.status, status);
        if (outcome != Outcome::Malformed) QCOMPARE(whole.body, body);
        QVERIFY2(whole.error.contains(error), qPrintable(whole.error));
        // The pieces are views into bytes, which therefore has to stay unchanged until the last
        // Parse.
        QList<QByteArrayView> bytewise;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytewise << QByteArrayView(bytes).sliced(i, 1);
        QList<QList<QByteArrayView>> splits{bytewise};
        // Both ends are included, so an empty first and an empty last piece are tried too: n bytes
        // give n + 1 splits, besides the bytewise run.
        for (qsizetype i = 0; i <= bytes.size(); ++i)
            splits << QList<QByteArrayView>{QByteArrayView(bytes).first(i), QByteArrayView(bytes).sliced(i)};
        for (const auto& pieces : splits) {
            const Parsed p = Parse(pieces);
            // Compared with the unsplit run instead of the table, so that the exact error, the
            // status of malformed answers and X-Field, which has no column, are covered as well.
            QCOMPARE(p.outcome, whole.outcome);
            QCOMPARE(p.status, whole.status);
            QCOMPARE(p.body, whole.body);
            QCOMPARE(p.error, whole.error);
            QCOMPARE(p.field, whole.field);
        }
    }

    void fieldsAsRead() {
        HttpResponseParser p;
        QVERIFY(p.Feed("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"a\"\r\nx-field: one\r\n two \r\n"
                       "www-authenticate: Digest nonce=n\r\nContent-Length: 0\r\n\r\n"));
        QVERIFY(p.Complete());
        // Names match in any case, and the folded line is joined to its field with a single blank.
        QCOMPARE(p.Header("X-FIELD"), QByteArray("one two"));
        // Fields of the same name stay separate and in the order of arrival, so each challenge
        // field can be parsed by itself.
        QCOMPARE(p.Headers("WWW-Authenticate"), (QList<QByteArray>{"Basic realm=\"a\"", "Digest nonce=n"}));
        QCOMPARE(p.ContentLength(), 0);
        QCOMPARE(p.Header("Missing"), QByteArray());
    }

    void challenges() {
        const QList<HttpChallenge> c = ParseChallenges({"Basic realm=\"a, \\\"b\\\"\", charset=UTF-8, Digest "
                                                        "realm=x, nonce=\"n1\", qop=\"auth-int, auth\"",
                                                        "Negotiate abc==, NTLM", "=, =;"});
        // Two challenges from the first field, two from the second and none from the stray signs
        // of the third. A comma parts both parameters and challenges, except inside quotes, as in
        // the first realm.
        QCOMPARE(c.size(), 4);
        QCOMPARE(c[0].scheme, QByteArray("basic"));
        QCOMPARE(c[0].params.value("realm"), QByteArray("a, \"b\""));
        QCOMPARE(c[0].params.value("charset"), QByteArray("UTF-8"));
        QCOMPARE(c[1].scheme, QByteArray("digest"));
        QCOMPARE(c[1].params.value("nonce"), QByteArray("n1"));
        QCOMPARE(c[2].scheme, QByteArray("negotiate"));
        QCOMPARE(c[3].scheme, QByteArray("ntlm"));
        // Digest wins although Basic comes first; "auth" may stand anywhere in the qop list.
        QCOMPARE(ChooseChallenge(c).scheme, QByteArray("digest"));
        // Digest only where we can compute it: MD5 and qop auth or none.
        QCOMPARE(
            ChooseChallenge(ParseChallenges({"Digest nonce=n, algorithm=SHA-256", "Basic realm=r"})).scheme,
            QByteArray("basic"));
        // With no usable challenge the result has an empty scheme.
        QCOMPARE(ChooseChallenge(ParseChallenges({"Digest nonce=n, qop=auth-int"})).scheme, QByteArray());
        QCOMPARE(ChooseChallenge(ParseChallenges({"Negotiate"})).scheme, QByteArray());
    }

    void answers() {
        // RFC 2617, 3.5.
        HttpChallenge digest{"digest",
                             {{"realm", "testrealm@host.com"},
                              {"qop", "auth,auth-int"},
                              {"nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093"},
                              {"opaque", "5ccc069c403ebaf9f0171e9517f40e41"}}};
        // The count and the client nonce are passed in, which makes the response repeatable. The
        // count 1 appears as eight digits, 00000001, and of the two qops offered "auth" is used.
        const QByteArray a =
            Authorization(digest, "Mufasa", "Circle Of Life", "/dir/index.html", 1, "0a4f113b");
        QVERIFY2(a.startsWith("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "), a.constData());
        QVERIFY2(a.contains("response=\"6629fae49393a05397450978507c4ef1\""), a.constData());
        QVERIFY(a.contains("uri=\"/dir/index.html\""));
        QVERIFY(a.contains("qop=auth, nc=00000001, cnonce=\"0a4f113b\""));
        QVERIFY(a.contains("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
        // RFC 7617, 2: Aladdin's example; the password's charset as the server asks.
        QCOMPARE(Authorization({"basic", {}}, "Aladdin", "open sesame", "/", 1, ""),
                 QByteArray("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="));
        // Without a charset the letter goes out as the single Latin-1 byte E4; with UTF-8 asked
        // for, below, as the two bytes C3 A4.
        QCOMPARE(Authorization({"basic", {}}, "u", QStringLiteral("ä"), "/", 1, ""),
                 "Basic " + QByteArray("u:\xe4").toBase64());
        QCOMPARE(Authorization({"basic", {{"charset", "UTF-8"}}}, "u", QStringLiteral("ä"), "/", 1, ""),
                 "Basic " + QByteArray("u:\xc3\xa4").toBase64());
    }
};

// Nothing here needs a window, so the test runs without a display.
QTEST_GUILESS_MAIN(HttpTest)
#include "test_http.moc"
