// A server's answer as it arrives: the parser must give the same whether the bytes
// come whole or in pieces, never hold more body than arrived, and the challenges of
// a 401 must be readable and answerable whatever they hold.
#include "update/HttpAuth.h"
#include "update/HttpResponse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Result {
    bool fed = true, finished = false;
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> fields;
};

// Splits the bytes every `step` bytes.
Result Parse(QByteArrayView bytes, qsizetype step) {
    qh::update::HttpResponseParser p;
    Result r;
    for (qsizetype i = 0; i < bytes.size() && r.fed; i += step) {
        r.fed = p.Feed(bytes.sliced(i, qMin(step, bytes.size() - i)));
        r.body += p.TakeBody();
    }
    if (r.fed && p.BodyBytes() != r.body.size()) std::abort();
    if (p.ContentLength() >= 0 && r.body.size() > p.ContentLength()) std::abort();
    r.finished = r.fed && p.Finish();
    r.status = p.Status();
    r.fields = p.Fields();
    if (!r.fed) r.body.clear();
    for (const QByteArray& c : p.Headers("WWW-Authenticate")) {
        const qh::update::HttpChallenge chosen =
            qh::update::ChooseChallenge(qh::update::ParseChallenges({c}));
        if (!chosen.scheme.isEmpty())
            (void)qh::update::Authorization(chosen, QStringLiteral("u"), QStringLiteral("p"), "/x", 1, "c");
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result whole = Parse(bytes, qMax<qsizetype>(1, bytes.size()));
    for (qsizetype step : {qsizetype(1), qsizetype(7)}) {
        const Result r = Parse(bytes, step);
        if (r.fed != whole.fed || r.finished != whole.finished || r.status != whole.status ||
            r.body != whole.body || r.fields != whole.fields)
            std::abort();
    }
    return 0;
}
