#pragma once
#include "link/Protocol.h"
#include "link/SerialLink.h"

#include <QObject>
#include <cstdint>
#include <span>

namespace qh {

// The program's one connection to the board: the serial link with its consumers and raw
// receive buffer, the receive dispatch, the board's address on the bus and the poll pause.
// Created at start-up and handed to the windows; every frame leaves through Send, so
// nothing but the session touches the port. qhtool's commands run one at a time, each
// on a SerialLink of its own: no windows share their line, so they need no session.
class BoardSession : public QObject {
    Q_OBJECT
public:
    explicit BoardSession(QObject* parent = nullptr);
    ~BoardSession() override;

    SerialLink& Link() { return *link; }
    const SerialLink& Link() const { return *link; }
    ReceiveDispatch& Dispatch() { return link->Dispatch(); }

    // One frame to the board: command letter, address byte, length n (whole 3-byte groups
    // of the payload; a display request passes 2 with its key byte third).
    void Send(char command, uint8_t address, uint32_t n, std::span<const uint8_t> payload);

    // The board's address on the bus, 0..proto::MaxDeviceAddress; the debug window stores it.
    int DeviceAddress() const { return deviceAddress; }
    void SetDeviceAddress(int address);

    // While paused the debug window's poll sends nothing, so that an exchange of the
    // parameter editor has the line to itself.
    bool PollPaused() const { return pollPaused; }
    void PausePoll(bool paused);

signals:
    void DeviceAddressChanged(int address);
    void PollPauseChanged(bool paused);

private:
    SerialLink* link;
    int deviceAddress = 0;
    bool pollPaused = false;
};

} // namespace qh
