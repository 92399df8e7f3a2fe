#pragma once
#include "link/FrameCodec.h"

#include <QByteArrayView>
#include <cstdint>

namespace qh {

// A decoded payload: data always points at the whole rxPayload buffer
// (RxPayloadSize bytes); length is what the last frame decoded.
struct Payload {
    const uint8_t* data;
    int length;
    uint8_t operator[](int i) const { return (i >= 0 && i < RxPayloadSize) ? data[i] : 0; }
    int16_t Int16(int offset) const {
        return static_cast<int16_t>(uint16_t((*this)[offset]) | (uint16_t((*this)[offset + 1]) << 8));
    }
};

// The debug side of the dispatch (the debug window, qhtool monitor). Every operation does
// nothing unless overridden, so a new frame type touches the dispatch and its one handler.
class DebugReceiver {
public:
    virtual ~DebugReceiver() = default;
    virtual bool Recording() const { return false; }
    virtual void ScopeStep(const Payload&) {}
    virtual void ReceiveDebugData(const Payload&) {}
    virtual void ReceiveAnalogLabel(uint8_t /*index*/, const Payload&) {}
    virtual void ReceiveDisplayLine(uint8_t /*line*/, const Payload&) {}
    virtual void ReceiveSyncReply() {}
    virtual void ReceiveVersion(const Payload&) {}
    virtual void ReceiveRunState(const Payload&) {}
    virtual void ResetNoDataTicks() {} // any frame of the board: the watchdog starts again
};

// The parameter side of the dispatch (the parameter editor, qhtool params).
class ParamReceiver {
public:
    virtual ~ParamReceiver() = default;
    virtual void ShowRxChannels(const Payload&) {}
    virtual void SetParamSet(int /*set*/) {}
    virtual void ReceiveParamSet(const Payload&) {}
    virtual void ShowParamPages() {} // the editor's pages visible, then enabled
};

// DispatchPacket: validate, decode into rxPayload and route by command letter.
class ReceiveDispatch {
public:
    void SetDebugReceiver(DebugReceiver* r) { debug = r; }
    void SetParamReceiver(ParamReceiver* r) { params = r; }
    DebugReceiver* CurrentDebugReceiver() const { return debug; }
    ParamReceiver* CurrentParamReceiver() const { return params; }
    void DispatchPacket(QByteArrayView packet);

    uint8_t rxPayload[RxPayloadSize] = {};
    int rxPayloadLength = 0;

private:
    DebugReceiver* debug = nullptr;
    ParamReceiver* params = nullptr;
};

} // namespace qh
