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

// The debug window's side of the dispatch.
class DebugReceiver {
public:
    virtual ~DebugReceiver() = default;
    virtual bool Recording() const = 0;
    virtual void ScopeStep(const Payload& p) = 0;
    virtual void ReceiveDebugData(const Payload& p) = 0;
    virtual void ReceiveAnalogLabel(uint8_t index, const Payload& p) = 0;
    virtual void ReceiveDisplayLine(uint8_t line, const Payload& p) = 0;
    virtual void ReceiveSyncReply() = 0;
    virtual void ReceiveVersion(const Payload& p) = 0;
    virtual void ReceiveRunState(const Payload& p) = 0;
    virtual void ResetNoDataTicks() = 0; // noDataTicks := 0
};

// The parameter editor's side of the dispatch.
class ParamReceiver {
public:
    virtual ~ParamReceiver() = default;
    virtual void ShowRxChannels(const Payload& p) = 0;
    virtual void SetParamSet(int set) = 0; // setField := set
    virtual void ReceiveParamSet(const Payload& p) = 0;
    virtual void ShowParamPages() = 0; // PageControl1 visible, then enabled
};

// DispatchPacket: validate, decode into rxPayload and route by command letter.
class ReceiveDispatch {
public:
    void SetDebugReceiver(DebugReceiver* r) { debug = r; }
    void SetParamReceiver(ParamReceiver* r) { params = r; }
    void DispatchPacket(QByteArrayView packet);

    uint8_t rxPayload[RxPayloadSize] = {};
    int rxPayloadLength = 0;

private:
    DebugReceiver* debug = nullptr;
    ParamReceiver* params = nullptr;
};

} // namespace qh
