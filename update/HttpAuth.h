#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

namespace qh::update {

// One challenge of a WWW-Authenticate field: its scheme in lower case and its
// parameters (names in lower case, quoted values unquoted).
struct HttpChallenge {
    QByteArray scheme;
    QMap<QByteArray, QByteArray> params;
};

// Every challenge of the given WWW-Authenticate fields, in their order; what cannot
// be read is skipped.
QList<HttpChallenge> ParseChallenges(const QList<QByteArray>& fields);

// Whether we can answer a challenge: Basic, or Digest with MD5 and qop "auth" or none.
bool Answerable(const HttpChallenge& c);
// The challenge we answer of those offered: Digest before Basic; null scheme when none.
HttpChallenge ChooseChallenge(const QList<HttpChallenge>& offered);

// The Authorization field's value answering c for a GET of target (the request
// line's path and query). Digest counts its uses in nonceCount and takes cnonce
// as our random part.
QByteArray Authorization(const HttpChallenge& c, const QString& user, const QString& password,
                         QByteArrayView target, int nonceCount, QByteArrayView cnonce);

} // namespace qh::update
