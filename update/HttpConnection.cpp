/*
 * Carries out one GET on a socket of its own and reports the answer through signals. Get() builds
 * the request text and connects; SendRequest writes it once the connection, or the TLS handshake,
 * is done, and ReadAvailable feeds the arriving bytes to the parser and passes on headers and
 * body. Success, failure and Close() all finish in EndWith, which emits Ended once. Neither the
 * parser nor the ended flag is reset, so an object serves a single request.
 */
#include "update/HttpConnection.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qh::update {

namespace {
// Memory held for an answer between two reads; the rest waits in the system.
constexpr qint64 ReadBufferBytes = 1 << 20;

// Whether the peer ended the connection with a reset (RST) rather than a close (FIN).
// Qt's socket engine reads a reset as the end of the stream, and a body without a
// length would pass for whole; the connection's state tells them apart: after a
// close it waits for our own close, after a reset it is gone.
// Elsewhere than Linux no state is asked: a reset that Qt reports as a close counts as one.
bool PeerReset(int descriptor) {
#ifdef Q_OS_LINUX
    if (descriptor < 0) return false;
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
#else
    Q_UNUSED(descriptor)
    return false;
#endif
}

int DuplicateDescriptor(qintptr descriptor) {
#ifdef Q_OS_LINUX
    // Close-on-exec keeps a child process from inheriting the copy and holding the connection
    // open. A failed copy also yields -1, which PeerReset takes as no reset.
    return descriptor < 0 ? -1 : ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
#else
    Q_UNUSED(descriptor)
    return -1;
#endif
}

// Bytes that may stand in a request line or a field as they are.
bool Sendable(const QByteArray& s) {
    // A space, CR or LF would end the target or the line early, so one byte outside 0x21 to 0x7E
    // refuses the whole string. An empty string is refused too, which covers a URL without a host.
    for (char c : s)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7F) return false;
    return !s.isEmpty();
}
} // namespace

HttpConnection::HttpConnection(QObject* parent) : QObject(parent) {}

HttpConnection::~HttpConnection() {
    // The socket is destroyed after this body and may still signal while closing; cut off first,
    // it cannot call into a half-destroyed object. Destruction therefore emits no Ended().
    if (socket) socket->disconnect(this);
    ReleaseDescriptor();
}

// A URL without a path gives "/", and "/a b?x=1" gives "/a%20b?x=1". A fragment is left out.
QByteArray HttpConnection::Target(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target.startsWith('/') && Sendable(target) ? target : QByteArray();
}

bool HttpConnection::Encrypted(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int HttpConnection::Port(const QUrl& url) {
    return url.port(Encrypted(url) ? 443 : 80);
}

void HttpConnection::Get(const QUrl& url, const Fields& fields) {
    const bool tls = Encrypted(url);
    const int port = Port(url);
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    const QByteArray target = Target(url);
    // Ended() is emitted here before Get() returns, so callers must connect to it beforehand.
    if (target.isEmpty() || !Sendable(host)) {
        errorString = QStringLiteral("the address cannot be sent as it is");
        EndWith(End::Failed);
        return;
    }
    // QUrl gives an IPv6 host without brackets, but the Host field needs them to tell the address
    // from a port: ::1 becomes [::1].
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() >= 0 && url.port() != (tls ? 443 : 80)) host += ':' + QByteArray::number(port);
    request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& f : fields)
        request += f.first + ": " + f.second + "\r\n";
    request += "Connection: close\r\n\r\n";

    if (tls) {
        if (!QSslSocket::supportsSsl()) {
            errorString = QStringLiteral("TLS is not available on this system");
            EndWith(End::Failed);
            return;
        }
        auto* ssl = new QSslSocket;
        socket.reset(ssl);
        // With TLS the request waits for the finished handshake, not for the bare TCP connection.
        connect(ssl, &QSslSocket::encrypted, this, &HttpConnection::SendRequest);
    } else {
        socket = std::make_unique<QTcpSocket>();
        connect(socket.get(), &QTcpSocket::connected, this, &HttpConnection::SendRequest);
    }
    socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    socket->setReadBufferSize(ReadBufferBytes);
    // The copy must be taken now, because the socket's own descriptor is gone by the time the end
    // is examined.
    connect(socket.get(), &QTcpSocket::connected, this, [this] {
        ReleaseDescriptor();
        descriptor = DuplicateDescriptor(socket->socketDescriptor());
        emit Activity();
    });
    connect(socket.get(), &QTcpSocket::readyRead, this, &HttpConnection::ReadAvailable);
    connect(socket.get(), &QTcpSocket::disconnected, this, &HttpConnection::PeerClosed);
    // A close by the peer can arrive both here and as disconnected; whichever comes first ends the
    // request.
    connect(socket.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            PeerClosed();
        else
            SocketFailed();
    });
    if (tls)
        static_cast<QSslSocket*>(socket.get())->connectToHostEncrypted(url.host(), quint16(port));
    else
        socket->connectToHost(url.host(), quint16(port));
}

void HttpConnection::SendRequest() {
    if (ended) return;
    socket->write(request);
}

void HttpConnection::ReadAvailable() {
    // Handlers may call Close() during a signal, hence the checks of ended after each one. They
    // must not delete this object directly, as its members are read again afterwards.
    while (!ended && socket && socket->bytesAvailable() > 0) {
        const QByteArray data = socket->read(ReadBufferBytes);
        if (data.isEmpty()) return;
        emit Activity();
        const bool before = parser.HeadersComplete();
        if (!parser.Feed(data)) {
            EndWith(End::Malformed);
            return;
        }
        if (!before && parser.HeadersComplete()) {
            emit HeadersArrived();
            if (ended) return;
        }
        // Body bytes are handed on before completeness is checked, so the last ones arrive ahead
        // of Ended().
        const QByteArray body = parser.TakeBody();
        if (!body.isEmpty()) {
            emit BodyArrived(body);
            if (ended) return;
        }
        if (parser.Complete()) EndWith(End::Complete);
    }
}

void HttpConnection::PeerClosed() {
    if (ended) return;
    // Bytes still buffered may complete the answer, so they are read before the close is judged.
    ReadAvailable();
    if (ended) return;
    // This must come before EndWith, which releases the descriptor that PeerReset asks.
    if (parser.HeadersComplete() && parser.BodyFraming() == HttpResponseParser::Framing::UntilClose &&
        PeerReset(descriptor)) {
        EndWith(End::Reset);
        return;
    }
    EndWith(parser.Finish() ? End::Complete : End::Cut);
}

void HttpConnection::SocketFailed() {
    if (ended) return;
    // An answer that already arrived whole counts as Complete despite the socket error.
    ReadAvailable();
    if (ended) return;
    errorString = socket->errorString();
    EndWith(End::Failed);
}

void HttpConnection::Close() {
    EndWith(End::Closed);
}

void HttpConnection::EndWith(End end) {
    if (ended) return;
    // Set before anything else, so a nested call returns at once. The socket is disconnected
    // before abort(), which would otherwise signal back, and is kept until destruction because
    // this may run inside one of its signals.
    ended = true;
    ReleaseDescriptor();
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
    emit Ended(end);
}

void HttpConnection::ReleaseDescriptor() {
#ifdef Q_OS_LINUX
    if (descriptor >= 0) ::close(descriptor);
#endif
    // Forgetting the number keeps a second call from closing a descriptor that the system has
    // since given to something else.
    descriptor = -1;
}

} // namespace qh::update
