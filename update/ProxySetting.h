#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

namespace qh::update {

// The proxy the user's environment names for url, read as libcurl reads it (http_proxy
// for http, in lower case only; https_proxy or HTTPS_PROXY for https; all_proxy or
// ALL_PROXY for both; no_proxy or NO_PROXY: "*", or host names and domains the proxy
// is not for). Empty: the request goes direct.
QString ProxyFor(const QUrl& url, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace qh::update
