/*
 * Turns the values of WWW-Authenticate fields into HttpChallenge records, picks one and computes
 * the Authorization value that answers it. ParseChallenges runs a ChallengeReader over each field
 * value and collects the results in one list; ChooseChallenge filters that list through
 * Answerable, and Authorization expects a challenge that passed this check. Nothing is kept
 * between calls, so the caller supplies the use count and the cnonce of a Digest answer each time.
 */
#include "update/HttpAuth.h"
#include "update/HttpResponse.h"

#include <QCryptographicHash>

namespace qh::update {

namespace {
// Reads the challenges of one field value: "Scheme p=v, q=\"w\", Other r=s".
class ChallengeReader {
public:
    explicit ChallengeReader(QByteArrayView s) : s(s) {}

    // A token followed by '=' is a parameter of the latest scheme; a token without it starts a new
    // scheme. Digest realm="a", nonce=b, Basic realm="c" gives a digest entry with two parameters
    // and a basic entry with one. Parameters ahead of the first scheme are dropped.
    void Read(QList<HttpChallenge>& out) {
        HttpChallenge* current = nullptr;
        while (true) {
            SkipSeparators();
            if (p >= s.size()) return;
            const QByteArray token = ReadToken();
            if (token.isEmpty()) {
                ++p; // not ours to read: skip it
                continue;
            }
            SkipBlanks();
            if (p < s.size() && s[p] == '=') {
                ++p;
                SkipBlanks();
                // "token68" (a scheme's single value, padded with '=') carries nothing we use.
                if (p >= s.size() || s[p] == ',' || s[p] == '=') {
                    while (p < s.size() && s[p] == '=')
                        ++p;
                    continue;
                }
                const QByteArray value = s[p] == '"' ? ReadQuoted() : ReadToken();
                if (current) current->params.insert(token.toLower(), value);
                continue;
            }
            out.append(HttpChallenge{token.toLower(), {}});
            // Set anew after each append, since growing the list may move its elements and leave
            // the older pointer dangling.
            current = &out.last();
        }
    }

private:
    void SkipBlanks() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
            ++p;
    }
    void SkipSeparators() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == ','))
            ++p;
    }
    QByteArray ReadToken() {
        const qsizetype start = p;
        while (p < s.size() && HttpTokenChar(s[p]))
            ++p;
        return s.sliced(start, p - start).toByteArray();
    }
    QByteArray ReadQuoted() {
        QByteArray v;
        ++p; // the opening quote
        while (p < s.size() && s[p] != '"') {
            // A backslash gives way to the byte after it, so an escaped quote does not end the
            // value. Without a closing quote the rest of the field is the value.
            if (s[p] == '\\' && p + 1 < s.size()) ++p;
            v += s[p++];
        }
        if (p < s.size()) ++p;
        return v;
    }

    QByteArrayView s;
    qsizetype p = 0;
};

QByteArray Md5Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray Quoted(const QByteArray& v) {
    QByteArray out = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

bool Utf8(const HttpChallenge& c) {
    return c.params.value("charset").compare("utf-8", Qt::CaseInsensitive) == 0;
}

QByteArray Encoded(const HttpChallenge& c, const QString& s) {
    return Utf8(c) ? s.toUtf8() : s.toLatin1();
}

bool QopAuth(const HttpChallenge& c) {
    // The parameter is a list: "auth,auth-int" matches, "auth-int" alone does not.
    for (const QByteArray& q : c.params.value("qop").split(','))
        if (q.trimmed().toLower() == "auth") return true;
    return false;
}
} // namespace

QList<HttpChallenge> ParseChallenges(const QList<QByteArray>& fields) {
    QList<HttpChallenge> out;
    for (const QByteArray& f : fields)
        ChallengeReader(f).Read(out);
    return out;
}

bool Answerable(const HttpChallenge& c) {
    if (c.scheme == "basic") return true;
    if (c.scheme != "digest" || !c.params.contains("nonce")) return false;
    // A missing algorithm means MD5. MD5-sess and others are turned down because Authorization()
    // computes plain MD5 only.
    const QByteArray algorithm = c.params.value("algorithm", "MD5").toLower();
    return algorithm == "md5" && (!c.params.contains("qop") || QopAuth(c));
}

HttpChallenge ChooseChallenge(const QList<HttpChallenge>& offered) {
    // The scheme is the outer loop, so Digest wins even when Basic was listed first; within a
    // scheme the server's order decides.
    for (const char* scheme : {"digest", "basic"})
        for (const HttpChallenge& c : offered)
            if (c.scheme == scheme && Answerable(c)) return c;
    return {};
}

QByteArray Authorization(const HttpChallenge& c, const QString& user, const QString& password,
                         QByteArrayView target, int nonceCount, QByteArrayView cnonce) {
    if (c.scheme == "basic") return "Basic " + (Encoded(c, user) + ':' + Encoded(c, password)).toBase64();
    const QByteArray realm = c.params.value("realm"), nonce = c.params.value("nonce");
    const QByteArray ha1 = Md5Hex(Encoded(c, user) + ':' + realm + ':' + Encoded(c, password));
    const QByteArray ha2 = Md5Hex("GET:" + target.toByteArray());
    // Eight hex digits: a count of 10 gives 0000000a. The hash and the nc parameter must carry the
    // same text.
    const QByteArray nc = QByteArray::number(nonceCount, 16).rightJustified(8, '0');
    const bool qop = QopAuth(c);
    // The hashes take the bare values; Quoted() is applied only to what goes into the field.
    // Without qop the count and cnonce stay out of both.
    const QByteArray response =
        qop ? Md5Hex(ha1 + ':' + nonce + ':' + nc + ':' + cnonce.toByteArray() + ":auth:" + ha2)
            : Md5Hex(ha1 + ':' + nonce + ':' + ha2);
    QByteArray out = "Digest username=" + Quoted(Encoded(c, user)) + ", realm=" + Quoted(realm) +
                     ", nonce=" + Quoted(nonce) + ", uri=" + Quoted(target.toByteArray()) +
                     ", algorithm=MD5, response=" + Quoted(response);
    if (c.params.contains("opaque")) out += ", opaque=" + Quoted(c.params.value("opaque"));
    if (qop) out += ", qop=auth, nc=" + nc + ", cnonce=" + Quoted(cnonce.toByteArray());
    return out;
}

} // namespace qh::update
