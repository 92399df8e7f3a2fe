/*
 * Sends read and write requests for parameter sets through the injected send function and keeps
 * the answer in storage. RequestSet marks a read as open and starts a timer, and ShowParamPages
 * closes the read. The timer runs on after an answer, so ReadWatchExpired stops it and tells
 * whether the read was still open.
 */
#include "params/ParamExchange.h"

#include "base/Wait.h"

namespace qh {

ParamExchange::ParamExchange(Sender s, AddressSource a, PollPause p)
    : send(std::move(s)), address(std::move(a)), pause(std::move(p)) {
    watch.setInterval(ReadWatchMs);
    // The timer repeats until ReadWatchExpired stops it, so an onReadWatch handler has to call
    // that method itself.
    QObject::connect(&watch, &QTimer::timeout, [this] {
        if (onReadWatch)
            onReadWatch();
        else
            ReadWatchExpired();
    });
}

void ParamExchange::Send(char letter, std::span<const uint8_t> payload) {
    if (send) send(letter, address ? address() : 0, payload);
}

void ParamExchange::Pause(bool paused) {
    if (pause) pause(paused);
}

void ParamExchange::Wait() {
    if (pause) TheClock().WaitMs(SendPauseMs);
}

void ParamExchange::RequestActiveSet() {
    const uint8_t active[1] = {ActiveSet};
    Send(ReadLetter, active);
    Wait();
    Pause(false);
}

void ParamExchange::RequestSet(int set) {
    const uint8_t payload[1] = {uint8_t(set)};
    Pause(true);
    Wait();
    // Set before the send, so an answer that arrives during the last wait still counts.
    awaiting = true;
    answered = false;
    if (onReadStarted) onReadStarted();
    Send(ReadLetter, payload);
    watch.start();
    Wait();
    Pause(false);
}

bool ParamExchange::WriteSet(int set, const ParamRecord& r) {
    if (!IsSet(set)) return false;
    Pause(true);
    Wait();
    Send(WriteLetter(set), r.Bytes());
    Wait();
    Pause(false);
    return true;
}

bool ParamExchange::ReadWatchExpired() {
    watch.stop();
    const bool lost = awaiting;
    awaiting = false;
    return lost;
}

void ParamExchange::ReceiveParamSet(const Payload& p) {
    storage.Receive(std::span<const uint8_t>(p.data, RxPayloadSize));
}

void ParamExchange::ShowParamPages() {
    awaiting = false;
    answered = true;
}

} // namespace qh
