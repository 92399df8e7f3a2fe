#pragma once
#include "base/UserData.h"
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkReply;
class QSaveFile;

namespace qh::update {

// The fixed part of the list's address on the server.
inline const QString VersionListPath = QStringLiteral("/files/QH-Versions.txt");
inline const QString DefaultServer = QStringLiteral("www.quendelhorn.example");
// Settings of subkey "Update".
inline const QString SettingsSubkey = QStringLiteral("Update");
inline const QString ServerValue = QStringLiteral("Server");
// A document is counted in blocks of this size for the caption's progress marks.
inline constexpr qint64 DataBlockSize = 4096;
// A transfer that stays silent this long fails.
inline constexpr int TransferIdleTimeoutMs = 30000;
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
// drive letters, parent references) dropped; empty when nothing usable is left.
QString PlainFileName(const QString& name);
// The name the client stores a document under: the URL's last path part, ".pdf"
// added for a PDF answer without a dot, reduced to a plain file name.
QString DocumentName(const QUrl& url, const QByteArray& contentType);

// The Downloads folder: beside the program when it can be created and written,
// else in the user's data folder for the tool. Created here.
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
    bool Busy() const { return reply != nullptr; }

    FetchResult Fetch(const QUrl& url);
    void Abort();

signals:
    void DocBegin(const QString& name);
    // One per started block of DataBlockSize bytes.
    void DocData();
    void DocEnd();

private:
    void Begin();
    void Receive();
    void Authenticate(QNetworkReply* r, class QAuthenticator* auth);

    QString folder;
    bool tls = false;
    QString user, password;
    QNetworkAccessManager nam;
    QNetworkReply* reply = nullptr;
    std::unique_ptr<QSaveFile> file;
    bool answeredAuth = false;
    bool begun = false;
    bool aborted = false;
    QString problem;
    qint64 received = 0;
    qint64 blocks = 0;
};

} // namespace qh::update
