/*
 * Runs one curl transfer on Qt's event loop, without a thread of its own. Through OnSocket and
 * OnTimer curl says which sockets to watch and when it wants to be called; socket notifiers and
 * one timer then lead back into Act, which lets curl work and emits Finished when the transfer is
 * done. An object serves for a single transfer: Start works once, and after Stop no Finished
 * follows.
 */
#include "update/CurlTransfer.h"

#include <QSocketNotifier>
#include <mutex>

namespace qh::update {

namespace {
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

CurlTransfer::CurlTransfer() {
    InitCurlOnce();
    multi = curl_multi_init();
    easy = curl_easy_init();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::OnSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlTransfer::OnTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlTransfer::~CurlTransfer() {
    // Set before the handles are released, because curl can call OnSocket and OnTimer while it
    // cleans up, and stopped keeps them from arming anything again.
    stopped = true;
    timer.stop();
    // An easy handle has to leave the multi handle before it is cleaned up.
    if (started) curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    for (auto& [socket, w] : watches)
        Forget(w);
}

void CurlTransfer::Start() {
    if (started || stopped) return;
    started = true;
    // Adding the handle asks for a timeout of 0: the transfer begins on the next event.
    curl_multi_add_handle(multi, easy);
}

// Only silences the notifiers and the timer. The curl handles stay until the destructor.
void CurlTransfer::Stop() {
    stopped = true;
    timer.stop();
    for (auto& [socket, w] : watches) {
        if (w.read) w.read->setEnabled(false);
        if (w.write) w.write->setEnabled(false);
    }
}

int CurlTransfer::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<CurlTransfer*>(self)->WatchSocket(socket, what);
    return 0;
}

int CurlTransfer::OnTimer(CURLM*, long ms, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    // A negative time means that curl wants no timer. Long waits are cut to a day, 86400000 ms,
    // which fits an int; firing early only makes curl look again.
    if (ms < 0)
        t->timer.stop();
    else if (!t->stopped)
        t->timer.start(int(qMin<long>(ms, 24L * 3600 * 1000)));
    return 0;
}

void CurlTransfer::Forget(Watch& w) {
    // Called from inside a notifier's own signal as well: it goes once that returns.
    for (QSocketNotifier* n : {w.read, w.write})
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    w = {};
}

void CurlTransfer::WatchSocket(curl_socket_t socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        const auto it = watches.find(socket);
        if (it != watches.end()) {
            Forget(it->second);
            watches.erase(it);
        }
        return;
    }
    // Creates the entry on the first call for a socket. Later calls reuse its notifiers and just
    // switch them on or off as curl changes direction.
    Watch& w = watches[socket];
    const auto make = [&](QSocketNotifier*& n, QSocketNotifier::Type type, int events) {
        if (!n) {
            n = new QSocketNotifier(qintptr(socket), type, this);
            connect(n, &QSocketNotifier::activated, this, [this, socket, events] {
                // Only incoming data counts as activity; being able to write does not.
                if (events == CURL_CSELECT_IN) emit Activity();
                Act(socket, events);
            });
        }
        n->setEnabled(!stopped);
    };
    const auto drop = [](QSocketNotifier*& n) {
        if (n) n->setEnabled(false);
    };
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        make(w.read, QSocketNotifier::Read, CURL_CSELECT_IN);
    else
        drop(w.read);
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        make(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    else
        drop(w.write);
}

void CurlTransfer::Act(curl_socket_t socket, int events) {
    if (stopped || finished) return;
    if (acting) {
        // Reached through an event loop run inside one of curl's callbacks. The
        // notifiers fire again while there is something to do; a timeout is kept.
        if (socket == CURL_SOCKET_TIMEOUT) timer.start(0);
        return;
    }
    acting = true;
    int running = 0;
    curl_multi_socket_action(multi, socket, events, &running);
    acting = false;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE || m->easy_handle != easy || finished) continue;
        // Set before the signal, so that a slot that runs events cannot get into curl again
        // through Act.
        finished = true;
        timer.stop();
        const CURLcode result = m->data.result;
        // Stop may have been called during the socket action above, so the flag is tested again
        // here.
        if (!stopped) emit Finished(result);
        return;
    }
}

} // namespace qh::update
