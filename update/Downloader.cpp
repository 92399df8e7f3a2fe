#include "update/Downloader.h"

#include "base/SettingsStore.h"
#include "base/Wait.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <climits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    // A line break or another control character in a file name hides what it is.
    n.removeIf([](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
    });
    n = n.trimmed();
    if (n == QLatin1String(".") || n == QLatin1String("..")) return {};
    return n;
}

QString DocumentName(const QUrl& url, const QByteArray& contentType) {
    QString name = url.fileName(QUrl::FullyDecoded);
    if (contentType.trimmed().toLower() == "application/pdf" && !name.contains(QLatin1Char('.')))
        name += QStringLiteral(".pdf");
    return PlainFileName(name);
}

namespace {
// Folders of the system's own software: an installed program's folder, never a
// place for downloads, even for root, who may write there.
bool SystemFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
#ifdef Q_OS_WIN
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"}) {
        const QString root = QDir::cleanPath(qEnvironmentVariable(var));
        if (!root.isEmpty() && (path.compare(root, Qt::CaseInsensitive) == 0 ||
                                path.startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive)))
            return true;
    }
    return false;
#else
    for (const char* root : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/etc",
                             "/var", "/snap", "/boot"}) {
        const QString r = QString::fromLatin1(root);
        if (path == r || path.startsWith(r + QLatin1Char('/'))) return true;
    }
    return false;
#endif
}

bool UsersOwnFolder(const QString& folder) {
    if (SystemFolder(folder)) return false;
#ifdef Q_OS_UNIX
    // A folder not made yet belongs to whoever owns the folder it will be made in.
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    struct stat st;
    if (::stat(QFile::encodeName(existing).constData(), &st) != 0) return false;
    return st.st_uid == ::geteuid();
#else
    return true;
#endif
}

bool UsableFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    QTemporaryFile probe(path + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}
} // namespace

QString PrepareDownloadsFolder(const QString& programFolder, const QString& userDataFolder) {
    const QString beside = QDir::cleanPath(programFolder + QStringLiteral("/Downloads"));
    if (UsersOwnFolder(programFolder) && UsableFolder(beside)) return beside;
    const QString user = QDir::cleanPath(userDataFolder + QStringLiteral("/Downloads"));
    if (!userDataFolder.isEmpty() && UsableFolder(user)) return user;
    return beside;
}

QString DefaultProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

qint64 TransferLimits::OverallMs(qint64 declared) const {
    const qint64 bytes = declared >= 0 ? qMin(declared, maxBytes) : maxBytes;
    return baseMs + bytes * 1000 / qMax<qint64>(1, minBytesPerSecond);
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

void Downloader::SetAverageRateLimit(int graceMs, qint64 minAverageBytesPerSecond) {
    limits.averageGraceMs = graceMs;
    limits.minAverageBytesPerSecond = minAverageBytesPerSecond;
}

void Downloader::SetTimeLimits(int idleMs, int baseMs, qint64 minBytesPerSecond) {
    limits.idleMs = idleMs;
    limits.baseMs = baseMs;
    limits.minBytesPerSecond = minBytesPerSecond;
}

namespace {
QString Mebibytes(qint64 bytes) {
    return QString::number(double(bytes) / (1 << 20), 'f', bytes % (1 << 20) ? 1 : 0) +
           QStringLiteral(" MiB");
}
// A name as it can be shown on one line: control characters as \xNN.
QString Visible(const QString& name) {
    QString out;
    for (QChar c : name)
        out += c.unicode() < 0x20 || c.unicode() == 0x7F
                   ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                   : QString(c);
    return out;
}
// Memory held for a reply between two reads; the rest waits in the socket.
constexpr qint64 ReplyBufferBytes = 1 << 20;
} // namespace

FetchResult Downloader::Fetch(const QUrl& requested, qint64 maxBytes) {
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
    limits.maxBytes = maxBytes;

    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    req.setRawHeader("Accept", AcceptedTypes);
    // Stored as sent: the limits and the declared length count the bytes on the wire.
    req.setRawHeader("Accept-Encoding", "identity");
    req.setTransferTimeout(limits.idleMs);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    answeredAuth = false;
    begun = false;
    announced = false;
    aborted = false;
    problem.clear();
    received = 0;
    blocks = 0;
    file.reset();

    QEventLoop loop;
    QTimer overall;
    overall.setSingleShot(true);
    reply = nam.get(req);
    reply->setReadBufferSize(ReplyBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, &overall] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (status >= 200 && status < 300 && known && declared > limits.maxBytes) {
            Fail(QStringLiteral("%1 announces %2 bytes, more than the limit of %3 - nothing stored")
                     .arg(reply->url().toDisplayString())
                     .arg(declared)
                     .arg(Mebibytes(limits.maxBytes)));
            return;
        }
        if (known) overall.start(int(qMin<qint64>(limits.OverallMs(declared), INT_MAX)));
        if (status >= 200 && status < 300)
            Begin();
        else if (status >= 400)
            Announce();
    });
    connect(reply, &QNetworkReply::readyRead, this, &Downloader::Receive);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&overall, &QTimer::timeout, this, [this, &overall] {
        Fail(QStringLiteral("%1 took longer than %2 s - nothing stored")
                 .arg(reply->url().toDisplayString())
                 .arg(overall.interval() / 1000));
    });
    // A trickle never silent for the idle limit still ends once its average is too low.
    QElapsedTimer started;
    started.start();
    QTimer rate;
    rate.setInterval(qMin(RateCheckIntervalMs, qMax(1, limits.averageGraceMs)));
    connect(&rate, &QTimer::timeout, this, [this, &started] {
        const qint64 ms = started.elapsed();
        if (ms < limits.averageGraceMs || received * 1000 >= limits.minAverageBytesPerSecond * ms) return;
        Fail(QStringLiteral("%1 sends less than %2 bytes/s on average (%3 bytes in %4 s) - nothing stored")
                 .arg(reply->url().toDisplayString())
                 .arg(limits.minAverageBytesPerSecond)
                 .arg(received)
                 .arg(ms / 1000));
    });
    rate.start();
    QMetaObject::Connection quitting =
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Downloader::Abort);
    overall.start(int(qMin<qint64>(limits.OverallMs(-1), INT_MAX)));
    if (!reply->isFinished() && !Terminating()) loop.exec();
    disconnect(quitting);
    rate.stop();
    // The loop also ends when the program is told to quit (Ctrl-C, the last window
    // closed): what arrived so far is not the document.
    if (!reply->isFinished() || Terminating()) {
        aborted = true;
        reply->abort();
    }
    overall.stop();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool httpOk =
        reply->error() == QNetworkReply::NoError && result.status >= 200 && result.status < 300;
    const bool success = result.status >= 200 && result.status < 300;
    if (success && problem.isEmpty() && !aborted) {
        if (!begun) Begin();
        Receive();
    }
    if (success && problem.isEmpty() && !aborted) {
        // Cut off (a closed connection, a lost network): say how far it got.
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && received != declared)
            problem = QStringLiteral("%1 ended after %2 of %3 bytes - nothing stored")
                          .arg(reply->url().toDisplayString())
                          .arg(received)
                          .arg(declared);
        else if (!httpOk)
            problem = QStringLiteral("%1 failed: %2 - nothing stored")
                          .arg(reply->url().toDisplayString(), reply->errorString());
    }
    result.aborted = aborted;
    QString writeError;
    result.ok = httpOk && !aborted && problem.isEmpty() && file && file->Commit(&writeError);
    if (httpOk && !aborted && file && !result.ok && problem.isEmpty())
        problem = writeError.isEmpty()
                      ? QStringLiteral("Cannot write ") + QDir::toNativeSeparators(file->FileName())
                      : writeError;
    result.problem = problem;
    if (file) {
        file.reset(); // nothing kept unless committed
        emit DocEnd();
    }
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
    return result;
}

void Downloader::Fail(const QString& why) {
    if (!problem.isEmpty() || !reply) return;
    problem = why;
    if (file) file->Cancel();
    reply->abort();
}

void Downloader::Begin() {
    if (begun || !reply) return;
    begun = true;
    const QString urlName = reply->url().fileName(QUrl::FullyDecoded);
    const QString name =
        DocumentName(reply->url(), reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1());
    if (name.isEmpty()) {
        Fail(QStringLiteral("The address %1 gives no usable file name (%2) - nothing stored")
                 .arg(reply->url().toDisplayString(),
                      urlName.isEmpty() ? QStringLiteral("it ends in '/'")
                                        : QStringLiteral("'%1' is a folder reference or only "
                                                         "control characters")
                                              .arg(Visible(urlName))));
        return;
    }
    file = std::make_unique<WholeFileWriter>();
    emit DocBegin(name);
    QString error;
    if (!file->Open(folder + QLatin1Char('/') + name, &error)) Fail(error);
}

void Downloader::Announce() {
    // An error page begins like any document (the user sees its name), but it is
    // not stored: the file of that name keeps what it held.
    if (begun || announced || !reply) return;
    announced = true;
    const QString name =
        DocumentName(reply->url(), reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1());
    if (!name.isEmpty()) emit DocBegin(name);
}

void Downloader::Receive() {
    if (!reply || !reply->isOpen() || !file || !problem.isEmpty()) return;
    const QByteArray data = reply->readAll();
    if (data.isEmpty()) return;
    if (received + data.size() > limits.maxBytes) {
        Fail(QStringLiteral("%1 sends more than the limit of %2 - nothing stored")
                 .arg(reply->url().toDisplayString(), Mebibytes(limits.maxBytes)));
        return;
    }
    if (!file->Write(data)) {
        Fail(file->Error() + QStringLiteral(" - nothing stored"));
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
