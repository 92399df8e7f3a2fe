/*
 * Checks a received frame, decodes its payload and calls the receiver its letter selects, all
 * before returning. Every decoded frame overwrites the same buffer, and a Payload only points into
 * it, so a handler must copy what it needs beyond the next frame.
 */
#include "link/ReceiveDispatch.h"

#include "link/Protocol.h"

namespace qh {

void ReceiveDispatch::DispatchPacket(QByteArrayView packet) {
    if (!CheckFrame(packet)) return;
    const char letter = packet[1];
    // Called ahead of the receiver checks, so rxPayload and rxPayloadLength are updated even with
    // no receiver attached.
    auto decode = [&] {
        rxPayloadLength = DecodePayload(packet, std::span<uint8_t, RxPayloadSize>(rxPayload));
        return Payload{rxPayload, rxPayloadLength};
    };
    switch (letter) {
    case proto::DebugData: {
        const Payload p = decode();
        if (!debug) return;
        if (debug->Recording()) debug->ScopeStep(p);
        debug->ReceiveDebugData(p);
        debug->ResetNoDataTicks();
        return;
    }
    case proto::LabelReply: {
        const Payload p = decode();
        // The address byte carries the index here: '5' (0x35) gives 5. A byte below '0' wraps,
        // 0x2F to 255, so the receiver must check the range.
        if (debug) debug->ReceiveAnalogLabel(static_cast<uint8_t>(packet[0] - 0x30), p);
        return;
    }
    case proto::DisplayLine(0):
    case proto::DisplayLine(1):
    case proto::DisplayLine(2):
    case proto::DisplayLine(3): {
        const Payload p = decode();
        if (!debug) return;
        debug->ReceiveDisplayLine(static_cast<uint8_t>(letter - proto::DisplayLine0), p);
        debug->ResetNoDataTicks();
        return;
    }
    case proto::ReceiverChannels: {
        const Payload p = decode();
        if (params) params->ShowRxChannels(p);
        if (debug) debug->ResetNoDataTicks();
        return;
    }
    case proto::SyncReply:
        decode();
        if (debug) debug->ReceiveSyncReply();
        return;
    case proto::VersionReply: {
        const Payload p = decode();
        if (debug) debug->ReceiveVersion(p);
        return;
    }
    case proto::ParamSet(1):
    case proto::ParamSet(2):
    case proto::ParamSet(3):
    case proto::ParamSet(4):
    case proto::ParamSet(5): {
        const Payload p = decode();
        if (!params) return;
        // 'N' gives set 3; the number goes first, so the receiver knows it when the values arrive.
        params->SetParamSet(letter - proto::ParamSet1 + 1);
        params->ReceiveParamSet(p);
        params->ShowParamPages();
        return;
    }
    case proto::RunState: {
        const Payload p = decode();
        if (!debug) return;
        debug->ResetNoDataTicks();
        debug->ReceiveRunState(p);
        return;
    }
    // Unknown letters are dropped undecoded; rxPayload keeps the previous frame.
    default:
        return;
    }
}

} // namespace qh
