/*
 * Picks the proxy for a URL from environment variables. The exemption list is checked first and
 * beats them all; then the variable for the URL's scheme counts, and the one for all schemes only
 * when that gives nothing.
 */
#include "update/ProxySetting.h"

#include <QStringList>

namespace qh::update {

namespace {
// A variable that is unset or blank is passed over, so the next name gets its turn.
QString First(const QProcessEnvironment& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString v = env.value(QLatin1String(name)).trimmed();
        if (!v.isEmpty()) return v;
    }
    return {};
}

bool Exempt(const QString& host, const QString& noProxy) {
    const QString h = host.toLower();
    for (QString entry : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*")) return true;
        if (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
        if (entry.isEmpty()) continue;
        // The added dot keeps matches to whole labels: "lan.example" covers "pc.lan.example" but
        // not "mylan.example".
        if (h == entry || h.endsWith(QLatin1Char('.') + entry)) return true;
    }
    return false;
}
} // namespace

QString ProxyFor(const QUrl& url, const QProcessEnvironment& env) {
    if (Exempt(url.host(), First(env, {"no_proxy", "NO_PROXY"}))) return {};
    // Upper-case HTTP_PROXY is left alone, as libcurl leaves it: a web server's
    // programs get it from a request's "Proxy:" header.
    const QString own = url.scheme() == QLatin1String("https") ? First(env, {"https_proxy", "HTTPS_PROXY"})
                                                               : First(env, {"http_proxy"});
    return own.isEmpty() ? First(env, {"all_proxy", "ALL_PROXY"}) : own;
}

} // namespace qh::update
