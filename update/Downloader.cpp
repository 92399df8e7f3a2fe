#include "update/Downloader.h"

#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "update/CurlTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <cerrno>
#include <climits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qh::update {

// An IPv6 address is held without brackets and needs them here, or its colons would run into the
// port: host "::1" with port 8080 gives "[::1]:8080" after the scheme. A port of -1 means that
// none was given and is left out.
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
    // The fixed http prefix just makes the text a full URL that QUrl can split; whether to encrypt
    // is already noted in tls. Strict mode keeps QUrl from repairing bad input.
    const QUrl url(QStringLiteral("http://") + s, QUrl::StrictMode);
    // A setting with a user name or password in it is refused, not stripped.
    if (s.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return a;
    a.host = url.host();
    a.port = url.port(-1);
    a.valid = true;
    return a;
}

// A setting of blanks counts as unset and gives the default server.
QString ServerSetting() {
    const QString s = Settings().String(SettingsSubkey, ServerValue).trimmed();
    return s.isEmpty() ? DefaultServer : s;
}

// Reduces a name from outside to one that stays inside its folder, or to an empty string if
// nothing usable is left. Callers have to handle the empty result.
QString PlainFileName(const QString& name) {
    QString n = name;
    // The last separator of any kind wins, on every platform. In "..\..\evil.exe" it is the
    // backslash at 5, so the name starts at 6; -1 means there is none and the name is kept whole.
    const qsizetype cut = qMax(qMax(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\'))),
                               n.lastIndexOf(QLatin1Char(':')));
    if (cut >= 0) n = n.mid(cut + 1);
    // A line break or another control character in a file name hides what it is.
    n.removeIf([](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
    });
    // The dot names are tested last because the steps before can produce them: two dots with a
    // control character between them become ".." once it is removed.
    n = n.trimmed();
    if (n == QLatin1String(".") || n == QLatin1String("..")) return {};
    return n;
}

// The name is taken fully decoded and cleaned afterwards, so separators written as %2F or %5C are
// cut like plain ones.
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
    // Made absolute and cleaned first, so that a relative path or one with ".." is compared by the
    // place it leads to.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
#ifdef Q_OS_WIN
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"}) {
        // An unset variable gives an empty root, which is skipped below.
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
        // The slash is added before comparing so that a folder such as "/optional" does not count
        // as lying in "/opt".
        if (path == r || path.startsWith(r + QLatin1Char('/'))) return true;
    }
    return false;
#endif
}

// Decides whether the program folder may hold downloads. It creates nothing, so it can be asked
// before any folder is made.
bool UsersOwnFolder(const QString& folder) {
    if (SystemFolder(folder)) return false;
#ifdef Q_OS_UNIX
    // A folder not made yet belongs to whoever owns the folder it will be made in.
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Climbs to the nearest folder that exists. The second condition ends the climb at the root,
    // whose parent is the root itself.
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    struct stat st;
    // stat follows links, so the owner of the link's target counts. If the folder cannot be
    // examined, it is taken as not the user's.
    if (::stat(QFile::encodeName(existing).constData(), &st) != 0) return false;
    return st.st_uid == ::geteuid();
#else
    return true;
#endif
}

// Makes the folder if needed and proves it can be written by creating a file in it. The probe file
// goes away with its object, but a folder made here stays even if the probe fails.
bool UsableFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    QTemporaryFile probe(path + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}
} // namespace

// Prefers a folder beside the program, then one in the user's data folder. The ownership test must
// come first, since UsableFolder would already create the folder. If neither works, the first path
// is returned all the same, so a result is no proof that it can be written.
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

// Time allowed for a body, growing with its size. With a base of 10000 ms and 1000 bytes/s, a
// declared 5000 bytes gives 15000 ms. An unknown length (-1) is counted as maxBytes, a larger one
// is capped there, and a rate of 0 is raised to 1 to avoid dividing by zero.
qint64 TransferLimits::OverallMs(qint64 declared) const {
    const qint64 bytes = declared >= 0 ? qMin(declared, maxBytes) : maxBytes;
    return baseMs + bytes * 1000 / qMax<qint64>(1, minBytesPerSecond);
}

Downloader::Downloader(QString downloadsFolder, QObject* parent)
    : QObject(parent), folder(std::move(downloadsFolder)) {}

// The object has to outlive a running Fetch, which still writes its members after the event loop
// has ended.
Downloader::~Downloader() {
    Abort();
}

// With an empty user name a 401 is not answered and becomes the result.
void Downloader::SetCredentials(const QString& u, const QString& p) {
    user = u;
    password = p;
}

// The average is not judged before the grace time is over. A minimum of 0 switches the check off,
// as no average is below it.
void Downloader::SetAverageRateLimit(int graceMs, qint64 minAverageBytesPerSecond) {
    limits.averageGraceMs = graceMs;
    limits.minAverageBytesPerSecond = minAverageBytesPerSecond;
}

// Call before Fetch: the idle limit is read once at its start, while the other two are used again
// when a declared length arrives.
void Downloader::SetTimeLimits(int idleMs, int baseMs, qint64 minBytesPerSecond) {
    limits.idleMs = idleMs;
    limits.baseMs = baseMs;
    limits.minBytesPerSecond = minBytesPerSecond;
}

namespace {
// One decimal is shown only for sizes that are not whole: 1572864 bytes give "1.5 MiB", 2097152
// give "2 MiB".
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
bool Redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
bool Success(int status) {
    return status >= 200 && status < 300;
}
// The list is outside input: it may name web documents, never local files.
bool WebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool Encrypted(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}
// A byte that has no place in a field's value (a bare CR, NUL, ...): a challenge
// holding one is not answered, so it never travels into a request of ours.
bool HasControlBytes(QByteArrayView value) {
    for (char c : value)
        if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7F) return true;
    return false;
}
bool ConnectionReset(long osError) {
#ifdef Q_OS_WIN
    return osError == 10054; // WSAECONNRESET
#else
    return osError == ECONNRESET;
#endif
}
// Fields are kept only this long: enough for any real address or type.
constexpr qsizetype MaxKeptFieldBytes = 8192;
} // namespace

struct Downloader::Transfer {
    // Declared before the transfer: libcurl reads them until its handle is gone.
    struct FieldList {
        curl_slist* list = nullptr;
        ~FieldList() { curl_slist_free_all(list); }
    } fields;
    char error[CURL_ERROR_SIZE] = {};
    CurlTransfer curl;
    QEventLoop loop;
};

FetchResult Downloader::Fetch(const QUrl& requestedUrl, qint64 maxBytes) {
    FetchResult result;
    if (running) {
        result.problem = QStringLiteral("busy");
        return result;
    }
    QUrl url = requestedUrl;
    if (!WebAddress(url)) {
        result.problem = QStringLiteral("Not a web address: ") + requestedUrl.toDisplayString();
        return result;
    }
    if (tls && url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        url.setScheme(QStringLiteral("https"));
    limits.maxBytes = maxBytes;

    requested = requestedUrl;
    current = url;
    status = 0;
    declared = -1;
    contentType.clear();
    location.clear();
    chunked = false;
    inHeader = false;
    done = false;
    endCode = CURLE_OK;
    endDetail.clear();
    osError = 0;
    errorPage = false;
    begun = false;
    announced = false;
    aborted = false;
    problem.clear();
    received = 0;
    bodyBytes = 0;
    blocks = 0;
    file.reset();
    running = true;
    transferring = true;

    Transfer t;
    transfer = &t;
    QTimer overallTimer;
    overallTimer.setSingleShot(true);
    overall = &overallTimer;
    connect(&overallTimer, &QTimer::timeout, this, [this, &overallTimer] {
        Fail(QStringLiteral("%1 took longer than %2 s - nothing stored")
                 .arg(current.toDisplayString())
                 .arg(overallTimer.interval() / 1000));
    });
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(limits.idleMs);
    connect(&idle, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("%1 sent nothing for %2 s - nothing stored")
                 .arg(current.toDisplayString())
                 .arg(limits.idleMs / 1000));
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
                 .arg(current.toDisplayString())
                 .arg(limits.minAverageBytesPerSecond)
                 .arg(received)
                 .arg(ms / 1000));
    });
    connect(&t.curl, &CurlTransfer::Activity, &idle, qOverload<>(&QTimer::start));
    connect(&t.curl, &CurlTransfer::Finished, this, [this, &t](CURLcode code) {
        Finish(code);
        t.loop.quit();
    });
    QMetaObject::Connection quitting =
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Downloader::Abort);
    overallTimer.start(int(qMin<qint64>(limits.OverallMs(-1), INT_MAX)));
    idle.start();
    rate.start();

    if (!Configure(t, url)) {
        problem = QStringLiteral("%1 cannot be requested: %2 - nothing stored")
                      .arg(url.toDisplayString(), Visible(QString::fromLocal8Bit(t.error)));
    } else if (!Terminating()) {
        t.curl.Start();
        t.loop.exec();
    }
    // The loop also ends when the program is told to quit (Ctrl-C, the last window
    // closed): what arrived so far is not the document.
    if (Terminating() || (!done && problem.isEmpty())) aborted = true;
    t.curl.Stop();
    transferring = false;
    disconnect(quitting);
    rate.stop();
    idle.stop();
    overallTimer.stop();
    overall = nullptr;
    transfer = nullptr;

    result.status = status;
    // An error answer says itself what went wrong; how its page ended does not matter.
    const bool errorAnswer = status >= 400 && status <= 599;
    if (!aborted && problem.isEmpty() && done && !errorAnswer) problem = EndProblem(endCode);
    result.aborted = aborted;
    const bool httpOk = done && endCode == CURLE_OK && Success(status) && begun;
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
    running = false;
    return result;
}

bool Downloader::Configure(Transfer& t, const QUrl& url) {
    CURL* e = t.curl.Easy();
    if (!e) return false;
    bool ok = curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error) == CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        const CURLcode r = curl_easy_setopt(e, option, value);
        if (r != CURLE_OK && ok) {
            ok = false;
            if (!t.error[0]) qstrncpy(t.error, curl_easy_strerror(r), sizeof t.error);
        }
    };
    const QByteArray address = url.toEncoded();
    set(CURLOPT_URL, address.constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Once encrypted, a chain of redirects stays encrypted (also checked at each hop,
    // with the reason).
    set(CURLOPT_REDIR_PROTOCOLS_STR, Encrypted(url) ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, long(MaxRedirects));
    set(CURLOPT_NOSIGNAL, 1L);
    // A stop during a slow name lookup does not wait for it.
    set(CURLOPT_QUICK_EXIT, 1L);
    // A proxy's answer to the tunnel request is not the server's.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_USERAGENT, UserAgent.constData());
    t.fields.list = curl_slist_append(t.fields.list, QByteArray("Accept: " + AcceptedTypes).constData());
    set(CURLOPT_HTTPHEADER, t.fields.list);
    // Every coding libcurl can undo is asked for; the limits count the decoded bytes.
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_TRANSFER_ENCODING, 1L);
    set(CURLOPT_HEADERFUNCTION, &Downloader::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Downloader::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    if (!user.isEmpty()) {
        // Sent only after the server's challenge, and only to the host and port asked.
        set(CURLOPT_USERNAME, user.toUtf8().constData());
        set(CURLOPT_PASSWORD, password.toUtf8().constData());
        set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    // The system's certificates stay trusted: libcurl keeps reading its certificate folder.
    const QString caFile = Settings().String(QStringLiteral("Setup"), CaFileValue).trimmed();
    if (!caFile.isEmpty()) set(CURLOPT_CAINFO, QFile::encodeName(caFile).constData());
#ifdef Q_OS_WIN
    set(CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
    return ok;
}

size_t Downloader::OnHeader(char* data, size_t size, size_t count, void* self) {
    const size_t n = size * count;
    return static_cast<Downloader*>(self)->HeaderLine(QByteArrayView(data, qsizetype(n))) ? n : 0;
}

size_t Downloader::OnBody(char* data, size_t size, size_t count, void* self) {
    const size_t n = size * count;
    return static_cast<Downloader*>(self)->Receive(QByteArrayView(data, qsizetype(n))) ? n : 0;
}

bool Downloader::HeaderLine(QByteArrayView line) {
    if (aborted || !problem.isEmpty()) return false;
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
        inHeader = true;
        contentType.clear();
        location.clear();
        chunked = false;
        return true;
    }
    if (!inHeader) return true; // a chunked body's trailer
    if (line.isEmpty()) {
        inHeader = false;
        return HeadersEnded();
    }
    // A folded line: libcurl reads no field from it, nor do we.
    if (line.startsWith(' ') || line.startsWith('\t')) return true;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return true;
    const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    if (name == "content-type")
        contentType = value.first(qMin(value.size(), MaxKeptFieldBytes)).toByteArray();
    else if (name == "location")
        location = value.first(qMin(value.size(), MaxKeptFieldBytes)).toByteArray();
    else if (name == "transfer-encoding")
        chunked = chunked || value.toByteArray().toLower().contains("chunked");
    else if (name == "www-authenticate" && HasControlBytes(value)) {
        Fail(QStringLiteral("%1 sends a challenge with control characters - not answered, nothing stored")
                 .arg(current.toDisplayString()));
        return false;
    }
    return true;
}

bool Downloader::HeadersEnded() {
    CURL* e = transfer->curl.Easy();
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    status = int(code);
    char* effective = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        current = QUrl::fromEncoded(effective);
    if (status >= 100 && status < 200) return true; // an interim answer
    curl_off_t length = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    declared = length >= 0 ? qint64(length) : -1;
    if (status >= 300 && status < 400 && !location.isEmpty()) {
        // libcurl follows it unless it is refused here.
        const QUrl target = current.resolved(QUrl::fromEncoded(location));
        if (!target.isValid() || !WebAddress(target)) {
            Fail(QStringLiteral("%1 redirects to %2, not a web address - nothing stored")
                     .arg(current.toDisplayString(), Visible(QString::fromLatin1(location))));
            return false;
        }
        if (Encrypted(current) && !Encrypted(target)) {
            Fail(QStringLiteral("%1 redirects to %2 without encryption - refused, nothing stored")
                     .arg(current.toDisplayString(), target.toDisplayString()));
            return false;
        }
        return true;
    }
    if (Success(status) && declared > limits.maxBytes) {
        Fail(QStringLiteral("%1 announces %2 bytes, more than the limit of %3 - nothing stored")
                 .arg(current.toDisplayString())
                 .arg(declared)
                 .arg(Mebibytes(limits.maxBytes)));
        return false;
    }
    if (declared >= 0 && overall) overall->start(int(qMin<qint64>(limits.OverallMs(declared), INT_MAX)));
    if (Success(status)) Begin();
    return problem.isEmpty();
}

void Downloader::Finish(int code) {
    done = true;
    endCode = code;
    CURL* e = transfer->curl.Easy();
    endDetail = Visible(QString::fromLocal8Bit(transfer->error));
    if (endDetail.isEmpty()) endDetail = QString::fromLatin1(curl_easy_strerror(CURLcode(code)));
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osError);
    long last = 0;
    if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &last) == CURLE_OK && last > 0) status = int(last);
    if (status >= 400 && !aborted) Announce();
}

QString Downloader::EndProblem(int code) const {
    const QString url = current.toDisplayString();
    switch (code) {
    case CURLE_OK:
    case CURLE_WRITE_ERROR:
        if (code == CURLE_WRITE_ERROR && !errorPage)
            return QStringLiteral("%1 failed: %2 - nothing stored").arg(url, endDetail);
        if (status < 100 || status > 599)
            return QStringLiteral("%1 answered with status %2, outside 100 to 599 - nothing stored")
                .arg(url)
                .arg(status);
        if (Redirect(status) && location.isEmpty())
            return QStringLiteral("%1 answered %2, a redirect without a target - nothing stored")
                .arg(url)
                .arg(status);
        return {};
    case CURLE_PARTIAL_FILE:
        if (declared >= 0)
            return QStringLiteral("%1 ended after %2 of %3 bytes - nothing stored")
                .arg(url)
                .arg(bodyBytes)
                .arg(declared);
        return QStringLiteral("%1 ended after %2 bytes, before its %3 - nothing stored")
            .arg(url)
            .arg(received)
            .arg(chunked ? QStringLiteral("last chunk") : QStringLiteral("end"));
    case CURLE_RECV_ERROR:
        if (ConnectionReset(osError))
            return QStringLiteral("%1 ended after %2 bytes: connection reset - nothing stored")
                .arg(url)
                .arg(received);
        return QStringLiteral("%1 failed: %2 - nothing stored").arg(url, endDetail);
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("%1 redirects more than %2 times - nothing stored")
            .arg(requested.toDisplayString())
            .arg(MaxRedirects);
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("%1 sent its body in a coding that cannot be decoded (%2) - nothing stored")
            .arg(url, endDetail);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("%1 sent no valid HTTP answer (%2) - nothing stored").arg(url, endDetail);
    default:
        return QStringLiteral("%1 failed: %2 - nothing stored").arg(url, endDetail);
    }
}

void Downloader::Fail(const QString& why) {
    if (!problem.isEmpty() || !transferring) return;
    problem = why;
    if (file) file->Cancel();
    if (transfer) {
        transfer->curl.Stop();
        transfer->loop.quit();
    }
}

void Downloader::Begin() {
    if (begun) return;
    begun = true;
    const QString urlName = current.fileName(QUrl::FullyDecoded);
    const QString name = DocumentName(current, contentType);
    if (name.isEmpty()) {
        Fail(QStringLiteral("The address %1 gives no usable file name (%2) - nothing stored")
                 .arg(current.toDisplayString(), urlName.isEmpty()
                                                     ? QStringLiteral("it ends in '/'")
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
    if (begun || announced) return;
    announced = true;
    const QString name = DocumentName(current, contentType);
    if (!name.isEmpty()) emit DocBegin(name);
}

bool Downloader::Receive(QByteArrayView data) {
    if (aborted || !problem.isEmpty()) return false;
    if (!begun) {
        // The page of a final error answer: not stored, so not read either.
        errorPage = true;
        return false;
    }
    if (!file || data.isEmpty()) return file != nullptr;
    if (received + data.size() > limits.maxBytes) {
        Fail(QStringLiteral("%1 sends more than the limit of %2 - nothing stored")
                 .arg(current.toDisplayString(), Mebibytes(limits.maxBytes)));
        return false;
    }
    if (!file->Write(data)) {
        Fail(file->Error() + QStringLiteral(" - nothing stored"));
        return false;
    }
    received += data.size();
    curl_off_t wire = 0;
    if (curl_easy_getinfo(transfer->curl.Easy(), CURLINFO_SIZE_DOWNLOAD_T, &wire) == CURLE_OK)
        bodyBytes = qint64(wire);
    const qint64 started = (received + DataBlockSize - 1) / DataBlockSize;
    while (blocks < started) {
        ++blocks;
        emit DocData();
    }
    return true;
}

void Downloader::Abort() {
    if (!transferring) return;
    aborted = true;
    if (transfer) {
        transfer->curl.Stop();
        transfer->loop.quit();
    }
}

} // namespace qh::update
