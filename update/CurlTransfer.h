#pragma once
#include <curl/curl.h>

#include <QObject>
#include <QTimer>
#include <map>

class QSocketNotifier;

namespace qh::update {

// One libcurl transfer run by Qt's event loop: the multi interface's sockets are
// watched by socket notifiers and its timeouts by a timer, so a transfer never
// blocks the thread and can be stopped between two events.
class CurlTransfer : public QObject {
    Q_OBJECT
public:
    CurlTransfer();
    ~CurlTransfer() override;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // The transfer's handle, to be set up before Start().
    CURL* Easy() const { return easy; }
    // Finished() follows once, unless Stop() comes first.
    void Start();
    // Nothing more is done for the transfer; its connection closes with this object.
    void Stop();

signals:
    // A socket of the transfer has something to read.
    void Activity();
    void Finished(CURLcode result);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int OnTimer(CURLM* multi, long ms, void* self);
    void WatchSocket(curl_socket_t socket, int what);
    void Act(curl_socket_t socket, int events);
    void Forget(Watch& w);

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    QTimer timer;
    std::map<curl_socket_t, Watch> watches;
    bool started = false;
    bool stopped = false;
    bool finished = false;
    // Inside curl_multi_socket_action: curl is not entered a second time.
    bool acting = false;
};

} // namespace qh::update
