#include "update/Downloader.h"

#include "base/SettingsStore.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTemporaryFile>

namespace qh::update {

QString ServerAddress::Base() const {
    QString host6 = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return Scheme() + QStringLiteral("://") + host6 +
           (port >= 0 ? QStringLiteral(":%1").arg(port) : QString());
}

ServerAddress ParseServer(const QString& setting) {
    ServerAddress a;
    QString s = setting.trimmed();
    if (s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        a.tls = true;
        s = s.mid(8);
    } else if (s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        s = s.mid(7);
    }
    // Only host and port count; a path after them is not ours to use.
    s = s.section(QLatin1Char('/'), 0, 0);
    const QUrl url(QStringLiteral("http://") + s, QUrl::StrictMode);
    if (s.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return a;
    a.host = url.host();
    a.port = url.port(-1);
    a.valid = true;
    return a;
}

QString ServerSetting() {
    const QString s = Settings().String(SettingsSubkey, ServerValue).trimmed();
    return s.isEmpty() ? DefaultServer : s;
}

QString PlainFileName(const QString& name) {
    QString n = name;
    const qsizetype cut = qMax(qMax(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\'))),
                               n.lastIndexOf(QLatin1Char(':')));
    if (cut >= 0) n = n.mid(cut + 1);
    n = n.trimmed();
    if (n == QLatin1String(".") || n == QLatin1String("..") || n.contains(QChar(0))) return {};
    return n;
}

QString DocumentName(const QUrl& url, const QByteArray& contentType) {
    QString name = url.fileName(QUrl::FullyDecoded);
    if (contentType.trimmed().toLower() == "application/pdf" && !name.contains(QLatin1Char('.')))
        name += QStringLiteral(".pdf");
    return PlainFileName(name);
}

namespace {
bool UsableFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    QTemporaryFile probe(path + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}
} // namespace

QString PrepareDownloadsFolder(const QString& programFolder, const QString& userDataFolder) {
    const QString beside = QDir::cleanPath(programFolder + QStringLiteral("/Downloads"));
    if (UsableFolder(beside)) return beside;
    const QString user = QDir::cleanPath(userDataFolder + QStringLiteral("/Downloads"));
    if (!userDataFolder.isEmpty() && UsableFolder(user)) return user;
    return beside;
}

QString DefaultProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

Downloader::Downloader(QString downloadsFolder, QObject* parent)
    : QObject(parent), folder(std::move(downloadsFolder)) {
    nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    connect(&nam, &QNetworkAccessManager::authenticationRequired, this, &Downloader::Authenticate);
}

Downloader::~Downloader() {
    Abort();
}

void Downloader::SetCredentials(const QString& u, const QString& p) {
    user = u;
    password = p;
}

void Downloader::Authenticate(QNetworkReply* r, QAuthenticator* auth) {
    // Answered once per request: wrong credentials end as a 401, not a loop.
    if (r != reply || answeredAuth || user.isEmpty()) return;
    answeredAuth = true;
    auth->setUser(user);
    auth->setPassword(password);
}

FetchResult Downloader::Fetch(const QUrl& requested) {
    FetchResult result;
    if (reply) {
        result.problem = QStringLiteral("busy");
        return result;
    }
    QUrl url = requested;
    const QString scheme = url.scheme().toLower();
    // The list is outside input: it may name web documents, never local files.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        result.problem = QStringLiteral("Not a web address: ") + requested.toDisplayString();
        return result;
    }
    if (tls && scheme == QLatin1String("http")) url.setScheme(QStringLiteral("https"));

    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    req.setRawHeader("Accept", AcceptedTypes);
    req.setTransferTimeout(TransferIdleTimeoutMs);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    answeredAuth = false;
    begun = false;
    aborted = false;
    problem.clear();
    received = 0;
    blocks = 0;
    file.reset();

    QEventLoop loop;
    reply = nam.get(req);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300) Begin();
    });
    connect(reply, &QNetworkReply::readyRead, this, &Downloader::Receive);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QMetaObject::Connection quitting =
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Downloader::Abort);
    if (!reply->isFinished()) loop.exec();
    disconnect(quitting);

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool httpOk =
        reply->error() == QNetworkReply::NoError && result.status >= 200 && result.status < 300;
    if (httpOk && problem.isEmpty()) {
        if (!begun) Begin();
        Receive();
    }
    result.aborted = aborted;
    result.problem = problem;
    result.ok = httpOk && !aborted && problem.isEmpty() && file && file->commit();
    if (httpOk && file && !result.ok && result.problem.isEmpty())
        result.problem = QStringLiteral("Cannot write ") + QDir::toNativeSeparators(file->fileName());
    if (file) {
        if (!result.ok) file->cancelWriting();
        file.reset();
        emit DocEnd();
    }
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
    return result;
}

void Downloader::Begin() {
    if (begun || !reply) return;
    begun = true;
    const QString name =
        DocumentName(reply->url(), reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1());
    if (name.isEmpty()) {
        problem = QStringLiteral("No usable file name in ") + reply->url().toDisplayString();
        reply->abort();
        return;
    }
    file = std::make_unique<QSaveFile>(folder + QLatin1Char('/') + name);
    emit DocBegin(name);
    if (!file->open(QIODevice::WriteOnly)) {
        problem = QStringLiteral("Cannot write ") + QDir::toNativeSeparators(file->fileName());
        reply->abort();
    }
}

void Downloader::Receive() {
    if (!reply || !file || !problem.isEmpty()) return;
    const QByteArray data = reply->readAll();
    if (data.isEmpty()) return;
    if (file->write(data) != data.size()) {
        problem = QStringLiteral("Cannot write ") + QDir::toNativeSeparators(file->fileName());
        reply->abort();
        return;
    }
    received += data.size();
    const qint64 started = (received + DataBlockSize - 1) / DataBlockSize;
    while (blocks < started) {
        ++blocks;
        emit DocData();
    }
}

void Downloader::Abort() {
    if (!reply || reply->isFinished()) return;
    aborted = true;
    reply->abort();
}

} // namespace qh::update
