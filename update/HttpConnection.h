#pragma once
#include "update/HttpResponse.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>
#include <memory>
#include <utility>

class QTcpSocket;

namespace qh::update {

// One GET over its own connection (TLS for https, the system's certificate checks,
// no proxy), its answer read by HttpResponseParser. The connection is closed after
// the answer ("Connection: close"), so a body without a length ends with it.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    enum class End {
        Complete,  // the answer is whole
        Reset,     // a body that runs until the close ended with a reset, not a close
        Cut,       // the connection ended before the answer was whole
        Malformed, // the server's bytes are no HTTP answer (Response().Error())
        Failed,    // the connection failed (ErrorString())
        Closed     // Close() ended it
    };
    using Fields = QList<std::pair<QByteArray, QByteArray>>;

    explicit HttpConnection(QObject* parent = nullptr);
    ~HttpConnection() override;

    // Sends a GET for url with the usual fields (Host, Connection) and these. Ended()
    // follows once, whatever happens, also when the request cannot be made.
    void Get(const QUrl& url, const Fields& fields);
    void Close();

    const HttpResponseParser& Response() const { return parser; }
    QString ErrorString() const { return errorString; }
    // The request line's target for url: path and query, encoded; empty when it
    // cannot be sent as it is.
    static QByteArray Target(const QUrl& url);
    // Whether url is reached over TLS (https), and the port it is reached at.
    static bool Encrypted(const QUrl& url);
    static int Port(const QUrl& url);

signals:
    // Bytes arrived (for an idle limit).
    void Activity();
    // The final status and its fields: Response() tells them.
    void HeadersArrived();
    void BodyArrived(const QByteArray& data);
    void Ended(qh::update::HttpConnection::End end);

private:
    void SendRequest();
    void ReadAvailable();
    void PeerClosed();
    void SocketFailed();
    void EndWith(End end);
    void ReleaseDescriptor();

    std::unique_ptr<QTcpSocket> socket;
    HttpResponseParser parser;
    QByteArray request;
    QString errorString;
    bool ended = false;
    // A second descriptor of the connected socket: it keeps the connection's state
    // readable after the socket engine closed its own (see PeerReset).
    int descriptor = -1;
};

} // namespace qh::update
