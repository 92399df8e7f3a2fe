/*
 * Fetches a web document into the downloads folder and keeps it only if it arrived whole. Fetch
 * blocks its caller in a local event loop and opens a fresh connection for each hop;
 * HeadersArrived then decides between another hop, a refusal and storing, and Receive writes the
 * body. The handlers report back through shared members: next asks for another hop, problem holds
 * the first failure, aborted a stop from outside. The timers in Fetch limit silence, total time
 * and average speed, and the file is committed last. The functions before the class code turn
 * settings, addresses and folders into the values a transfer needs.
 */
#include "update/Downloader.h"

#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "update/HttpConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTimer>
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

// Credentials go back only to the server that asked for them.
QString Origin(const QUrl& url) {
    // Scheme, host and port together: the same host on another port, or with and without
    // encryption, counts as a different server.
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(HttpConnection::Port(url));
}
} // namespace

// Returns when the transfer has ended, but events keep being handled meanwhile, so slots and
// timers of the caller can run during the call. The outcome is in the result: ok if the file was
// stored, aborted for a stop from outside, problem for a reason in words.
FetchResult Downloader::Fetch(const QUrl& requested, qint64 maxBytes) {
    FetchResult result;
    // Reached when something handled by the event loop below calls Fetch again. The members serve
    // one transfer, so the second call is turned away without touching them.
    if (running) {
        result.problem = QStringLiteral("busy");
        return result;
    }
    QUrl url = requested;
    if (!WebAddress(url)) {
        result.problem = QStringLiteral("Not a web address: ") + requested.toDisplayString();
        return result;
    }
    if (tls && url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        url.setScheme(QStringLiteral("https"));
    // Has to be set before the timers start, because the overall time is worked out from it.
    limits.maxBytes = maxBytes;

    // Clears what an earlier Fetch left behind. An old problem would end the loop below before its
    // first request, and an old challenge would send credentials unasked.
    answeredAuth = false;
    challenge = {};
    challengeOrigin.clear();
    nonceCount = 0;
    begun = false;
    announced = false;
    aborted = false;
    problem.clear();
    received = 0;
    blocks = 0;
    file.reset();
    status = 0;
    current = url;
    running = true;
    transferring = true;

    QEventLoop hopLoop;
    QTimer overallTimer;
    overallTimer.setSingleShot(true);
    overall = &overallTimer;
    // One limit for all hops together. The interval is read when the timer fires, since
    // HeadersArrived may have started it anew with another one.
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
    // At least 1 ms, so that a grace time of 0 does not make the timer fire without pause.
    rate.setInterval(qMin(RateCheckIntervalMs, qMax(1, limits.averageGraceMs)));
    connect(&rate, &QTimer::timeout, this, [this, &started] {
        const qint64 ms = started.elapsed();
        // Compares by multiplying, which avoids rounding: 500 bytes in 2000 ms against a minimum
        // of 300 bytes/s is 500000 against 600000, too slow. The clock runs from the start of
        // Fetch, so time spent on redirects lowers the average.
        if (ms < limits.averageGraceMs || received * 1000 >= limits.minAverageBytesPerSecond * ms) return;
        Fail(QStringLiteral("%1 sends less than %2 bytes/s on average (%3 bytes in %4 s) - nothing stored")
                 .arg(current.toDisplayString())
                 .arg(limits.minAverageBytesPerSecond)
                 .arg(received)
                 .arg(ms / 1000));
    });
    QMetaObject::Connection quitting =
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Downloader::Abort);
    // The length is not known yet, so the time for the largest permitted body applies. QTimer
    // takes an int, hence the cap.
    overallTimer.start(int(qMin<qint64>(limits.OverallMs(-1), INT_MAX)));
    idle.start();
    rate.start();

    HttpConnection::End end = HttpConnection::End::Closed;
    int redirects = 0;
    // One pass per hop. It goes on to another only if NextHop left an address in next.
    while (!aborted && problem.isEmpty()) {
        HttpConnection c;
        bool hopEnded = false;
        // Restarts the idle timer with its interval unchanged; the overload has to be picked
        // because start also exists with an argument.
        connect(&c, &HttpConnection::Activity, &idle, qOverload<>(&QTimer::start));
        connect(&c, &HttpConnection::HeadersArrived, this, &Downloader::HeadersArrived);
        connect(&c, &HttpConnection::BodyArrived, this, &Downloader::Receive);
        // The error text is copied now because c is gone when EndProblem needs it after the loop.
        connect(&c, &HttpConnection::Ended, this, [&](HttpConnection::End e) {
            end = e;
            endDetail = e == HttpConnection::End::Malformed ? c.Response().Error() : c.ErrorString();
            hopEnded = true;
            hopLoop.quit();
        });
        connection = &c;
        status = 0;
        declared = -1;
        next.clear();
        if (!Terminating()) c.Get(current, RequestFields());
        // Get may report the end before it returns. Quitting a loop that is not yet running has no
        // effect, so entering it then would wait for an end that has already come.
        if (!hopEnded && !Terminating()) hopLoop.exec();
        // The loop also ends when the program is told to quit (Ctrl-C, the last window
        // closed): what arrived so far is not the document.
        if (!hopEnded || Terminating()) {
            aborted = true;
            c.Close();
        }
        // c is destroyed at the end of this pass; the handlers take a null pointer as no
        // connection.
        connection = nullptr;
        if (aborted || !problem.isEmpty() || next.isEmpty()) break;
        // Repeating a request after a 401 is not counted as a redirect; answeredAuth already
        // limits that to once.
        if (status != 401 && ++redirects > MaxRedirects) {
            problem = QStringLiteral("%1 redirects more than %2 times - nothing stored")
                          .arg(requested.toDisplayString())
                          .arg(MaxRedirects);
            break;
        }
        current = next;
    }
    // From here on Fail and Abort do nothing, so the outcome is settled. running stays set until
    // the file has been dealt with.
    transferring = false;
    // Without this each Fetch would leave one more connection to aboutToQuit behind.
    disconnect(quitting);
    rate.stop();
    idle.stop();
    overallTimer.stop();
    // The timer is a local of this call, and HeadersArrived tests the pointer before using it.
    overall = nullptr;

    result.status = status;
    const bool complete = end == HttpConnection::End::Complete;
    // An answer such as 404 is closed on purpose in HeadersArrived, so its early end is no problem
    // to report; the status tells the caller.
    if (!aborted && problem.isEmpty() && !complete &&
        (Success(status) || end == HttpConnection::End::Malformed))
        problem = EndProblem(end);
    result.aborted = aborted;
    const bool httpOk = Success(status) && complete;
    QString writeError;
    // Commit stands last so that it runs only when everything before it holds. A transfer that was
    // cut, stopped or refused does not get that far.
    result.ok = httpOk && !aborted && problem.isEmpty() && file && file->Commit(&writeError);
    // With a whole answer and no problem so far, what is left is a failed commit, so the reason is
    // taken from there.
    if (httpOk && !aborted && file && !result.ok && problem.isEmpty())
        problem = writeError.isEmpty()
                      ? QStringLiteral("Cannot write ") + QDir::toNativeSeparators(file->FileName())
                      : writeError;
    result.problem = problem;
    // DocEnd follows whenever a file object was made, stored or not. An error page announced by
    // Announce has none and gets no DocEnd.
    if (file) {
        file.reset(); // nothing kept unless committed
        emit DocEnd();
    }
    // Cleared after DocEnd, so a slot that calls Fetch from that signal is still told "busy".
    running = false;
    return result;
}

QString Downloader::EndProblem(HttpConnection::End end) const {
    const QString url = current.toDisplayString();
    switch (end) {
    case HttpConnection::End::Reset:
        return QStringLiteral("%1 ended after %2 bytes: connection reset - nothing stored")
            .arg(url)
            .arg(received);
    case HttpConnection::End::Cut:
        // declared is -1 when the answer gave no length, and then there is no total to name.
        if (declared >= 0)
            return QStringLiteral("%1 ended after %2 of %3 bytes - nothing stored")
                .arg(url)
                .arg(received)
                .arg(declared);
        return QStringLiteral("%1 ended after %2 bytes, before its last chunk - nothing stored")
            .arg(url)
            .arg(received);
    case HttpConnection::End::Malformed:
        return QStringLiteral("%1 sent no valid HTTP answer (%2) - nothing stored").arg(url, endDetail);
    case HttpConnection::End::Failed:
        return QStringLiteral("%1 failed: %2 - nothing stored").arg(url, endDetail);
    default:
        return QStringLiteral("%1 ended early - nothing stored").arg(url);
    }
}

// Builds the fields for one request. Call it once per request, as it raises nonceCount when it
// adds credentials.
QList<std::pair<QByteArray, QByteArray>> Downloader::RequestFields() {
    QList<std::pair<QByteArray, QByteArray>> f{{"User-Agent", UserAgent},
                                               {"Accept", AcceptedTypes},
                                               // Stored as sent: the limits and the declared length
                                               // count the bytes on the wire.
                                               {"Accept-Encoding", "identity"}};
    if (answeredAuth && Origin(current) == challengeOrigin)
        f.append({"Authorization", Authorization(challenge, user, password, HttpConnection::Target(current),
                                                 ++nonceCount, cnonce)});
    return f;
}

// Decides, before any of the body is stored, what this hop is: a step to another address, a
// document to keep, or an answer to drop.
void Downloader::HeadersArrived() {
    if (!connection) return;
    const HttpResponseParser& r = connection->Response();
    status = r.Status();
    declared = r.ContentLength();
    next = NextHop(r);
    // NextHop may have failed the transfer, which has closed the connection already.
    if (!problem.isEmpty()) return;
    if (!next.isEmpty()) {
        connection->Close(); // the body of a redirect or a 401 is not needed
        return;
    }
    // Refuses on the announced size, before a file is opened. An unknown length of -1 passes, and
    // Receive then counts the bytes.
    if (Success(status) && declared > limits.maxBytes) {
        Fail(QStringLiteral("%1 announces %2 bytes, more than the limit of %3 - nothing stored")
                 .arg(current.toDisplayString())
                 .arg(declared)
                 .arg(Mebibytes(limits.maxBytes)));
        return;
    }
    // Replaces the generous first limit by one that fits the declared size, counted from now.
    if (declared >= 0 && overall) overall->start(int(qMin<qint64>(limits.OverallMs(declared), INT_MAX)));
    if (Success(status)) {
        Begin();
        return;
    }
    if (status >= 400) Announce();
    connection->Close(); // an error page is not stored
}

// Gives the address of the next request, or an empty URL if this answer is the last. An empty URL
// also follows a refusal, so the caller has to look at problem first.
QUrl Downloader::NextHop(const HttpResponseParser& r) {
    if (Redirect(status)) {
        const QByteArray location = r.Header("Location");
        if (location.isEmpty()) return {};
        const QUrl target = current.resolved(QUrl::fromEncoded(location));
        if (!target.isValid() || !WebAddress(target)) {
            Fail(QStringLiteral("%1 redirects to %2, not a web address - nothing stored")
                     .arg(current.toDisplayString(), Visible(QString::fromLatin1(location))));
            return {};
        }
        // Going from http to https is allowed, the way back is not.
        if (HttpConnection::Encrypted(current) && !HttpConnection::Encrypted(target)) {
            Fail(QStringLiteral("%1 redirects to %2 without encryption - refused, nothing stored")
                     .arg(current.toDisplayString(), target.toDisplayString()));
            return {};
        }
        return target;
    }
    // Answered once per Fetch. A second 401 means the credentials were not accepted, or another
    // server asks, and it becomes the final status.
    if (status == 401 && !answeredAuth && !user.isEmpty()) {
        const HttpChallenge c = ChooseChallenge(ParseChallenges(r.Headers("WWW-Authenticate")));
        if (c.scheme.isEmpty()) return {};
        answeredAuth = true;
        challenge = c;
        challengeOrigin = Origin(current);
        cnonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        // The same address again: the next pass of Fetch repeats the request, now with the fields
        // set here.
        return current;
    }
    return {};
}

// Ends the transfer with a reason. The first reason stays, because closing can set off further
// errors that merely follow from it. Fetch itself returns later, once its loop has seen the
// connection end.
void Downloader::Fail(const QString& why) {
    if (!problem.isEmpty() || !transferring) return;
    problem = why;
    if (file) file->Cancel();
    if (connection) connection->Close();
}

// Opens the file for a successful answer. The name is settled first, so an address without a
// usable one fails before DocBegin.
void Downloader::Begin() {
    if (begun || !connection) return;
    begun = true;
    const QString urlName = current.fileName(QUrl::FullyDecoded);
    const QString name = DocumentName(current, connection->Response().Header("Content-Type"));
    if (name.isEmpty()) {
        Fail(QStringLiteral("The address %1 gives no usable file name (%2) - nothing stored")
                 .arg(current.toDisplayString(), urlName.isEmpty()
                                                     ? QStringLiteral("it ends in '/'")
                                                     : QStringLiteral("'%1' is a folder reference or only "
                                                                      "control characters")
                                                           .arg(Visible(urlName))));
        return;
    }
    // Made before DocBegin is sent, so that DocEnd follows even if opening fails.
    file = std::make_unique<WholeFileWriter>();
    emit DocBegin(name);
    QString error;
    // The name holds no separator after PlainFileName, so the joined path stays directly in the
    // folder.
    if (!file->Open(folder + QLatin1Char('/') + name, &error)) Fail(error);
}

void Downloader::Announce() {
    // An error page begins like any document (the user sees its name), but it is
    // not stored: the file of that name keeps what it held.
    if (begun || announced || !connection) return;
    announced = true;
    const QString name = DocumentName(current, connection->Response().Header("Content-Type"));
    if (!name.isEmpty()) emit DocBegin(name);
}

// Data is dropped when no file is open, as for an error page, and after a failure, when some may
// still be on its way.
void Downloader::Receive(const QByteArray& data) {
    if (!file || !problem.isEmpty() || data.isEmpty()) return;
    // Checked before writing, so no more than maxBytes reaches the file; a body of exactly that
    // size is accepted.
    if (received + data.size() > limits.maxBytes) {
        Fail(QStringLiteral("%1 sends more than the limit of %2 - nothing stored")
                 .arg(current.toDisplayString(), Mebibytes(limits.maxBytes)));
        return;
    }
    if (!file->Write(data)) {
        Fail(file->Error() + QStringLiteral(" - nothing stored"));
        return;
    }
    received += data.size();
    // Rounds up to count blocks begun: with blocks of 1000 bytes, 2500 bytes make 3. A large piece
    // can start several at once, and the loop sends one DocData for each.
    const qint64 started = (received + DataBlockSize - 1) / DataBlockSize;
    while (blocks < started) {
        ++blocks;
        emit DocData();
    }
}

// Stops the running transfer without setting a problem; Fetch reports it through aborted and
// stores nothing. Outside a transfer it does nothing.
void Downloader::Abort() {
    if (!transferring) return;
    aborted = true;
    if (connection) connection->Close();
}

} // namespace qh::update
