/*
 * Hands frames to the serial link it creates as its child, and announces changes of bus address
 * and poll pause by signals.
 */
#include "link/BoardSession.h"

#include <QtGlobal>

namespace qh {

BoardSession::BoardSession(QObject* parent) : QObject(parent), link(new SerialLink(this)) {
    // The program heals a lost connection unless its setting says otherwise.
    link->SetAutoReconnect(true);
}

BoardSession::~BoardSession() = default;

void BoardSession::Send(char command, uint8_t address, uint32_t n, std::span<const uint8_t> payload) {
    link->SendFrame(command, address, n, payload);
}

void BoardSession::SetDeviceAddress(int address) {
    address = qBound(0, address, proto::MaxDeviceAddress);
    // Compared after the limiting, so -1 at address 0 emits nothing.
    if (address == deviceAddress) return;
    deviceAddress = address;
    emit DeviceAddressChanged(address);
}

// Pauses are not counted: one call with false ends them.
void BoardSession::PausePoll(bool paused) {
    pollPaused = paused;
    emit PollPauseChanged(paused);
}

} // namespace qh
