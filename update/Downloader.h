#pragma once
#include "base/SafeFile.h"
#include "base/UserData.h"
#include "update/TransferLimits.h"
#include "update/UpdateSettings.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QTimer;

namespace qh::update {

inline const QByteArray UserAgent = "Quendelhorn-Tool";
inline const QByteArray AcceptedTypes =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/pdf, */*";

// The server setting: "host", "host:8080", or with "https://" in front for TLS.
struct ServerAddress {
    QString host;
    int port = -1;
    bool tls = false;
    bool valid = false;
    QString Scheme() const { return tls ? QStringLiteral("https") : QStringLiteral("http"); }
    // scheme://host[:port]
    QString Base() const;
    QUrl ListUrl() const { return QUrl(Base() + VersionListPath); }
};
ServerAddress ParseServer(const QString& setting);
// The configured server (subkey "Update", value "Server"), or the default.
QString ServerSetting();

// A document name reduced to a plain file name: folder parts (both separators,
// drive letters, parent references) and control characters (CR, LF, ...)
// dropped; empty when nothing usable is left.
QString PlainFileName(const QString& name);
// The name the client stores a document under: the URL's last path part, ".pdf"
// added for a PDF answer without a dot, reduced to a plain file name.
QString DocumentName(const QUrl& url, const QByteArray& contentType);

// The Downloads folder: beside the program when that folder is the user's own (not a
// system folder, not another user's) and can be written, else in the user's data
// folder for the tool. Created here.
QString PrepareDownloadsFolder(const QString& programFolder, const QString& userDataFolder);
QString DefaultProgramFolder();

struct FetchResult {
    bool ok = false;
    int status = 0;       // HTTP status, 0 when none arrived
    bool aborted = false; // ended by Abort()
    QString problem;      // our own reason (unusable name, write error), else empty
};

// HTTP client of the versions browser. Fetch() stores the document inside the
// Downloads folder and returns when it is complete, running events meanwhile.
// A document is kept only when it arrived whole with a success status, so a
// failed request never overwrites an earlier file.
class Downloader : public QObject {
    Q_OBJECT
public:
    explicit Downloader(QString downloadsFolder, QObject* parent = nullptr);
    ~Downloader() override;

    QString Folder() const { return folder; }
    void SetTls(bool on) { tls = on; }
    void SetCredentials(const QString& user, const QString& password);
    bool Busy() const { return running; }

    // Not more than limits.maxBytes are taken; a transfer that passes a limit, ends
    // short of its declared length or its last chunk, ends with a connection reset,
    // or is interrupted (Ctrl-C, the program quitting) stores nothing.
    FetchResult Fetch(const QUrl& url, qint64 maxBytes = MaxDocumentBytes);
    // Time limits of the requests (tests shorten them).
    void SetTimeLimits(int idleMs, int baseMs, qint64 minBytesPerSecond);
    void SetAverageRateLimit(int graceMs, qint64 minAverageBytesPerSecond);
    void Abort();

signals:
    void DocBegin(const QString& name);
    // One per started block of DataBlockSize bytes.
    void DocData();
    void DocEnd();

private:
    struct Transfer;
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    bool Configure(Transfer& t, const QUrl& url);
    bool HeaderLine(QByteArrayView line);
    bool HeadersEnded();
    void Begin();
    void Announce();
    bool Receive(QByteArrayView data);
    void Fail(const QString& why);
    void Finish(int code);
    // Why the transfer that ended with code did not bring the document, empty when it did.
    QString EndProblem(int code) const;

    QString folder;
    bool tls = false;
    QString user, password;
    TransferLimits limits;
    std::unique_ptr<WholeFileWriter> file;
    Transfer* transfer = nullptr;
    QTimer* overall = nullptr;
    QUrl requested;         // as asked for, before redirects
    QUrl current;           // the address of the current answer, after redirects
    int status = 0;         // the current answer's status
    qint64 declared = -1;   // its declared length
    QByteArray contentType; // its fields that count
    QByteArray location;
    bool chunked = false;
    bool inHeader = false;     // between a status line and the blank line after it
    bool running = false;      // inside Fetch()
    bool transferring = false; // requests are under way
    bool done = false;         // the transfer ended
    int endCode = 0;           // how (a CURLcode)
    QString endDetail;         // libcurl's words for it
    long osError = 0;          // the system's error number behind it
    bool errorPage = false;    // the body of a final error answer began: not read
    bool begun = false;
    bool announced = false;
    bool aborted = false;
    QString problem;
    qint64 received = 0;  // decoded, as stored
    qint64 bodyBytes = 0; // as sent, before decoding
    qint64 blocks = 0;
};

} // namespace qh::update
