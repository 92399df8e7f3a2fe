#include "link/ReceiveDispatch.h"

namespace qh {

void ReceiveDispatch::DispatchPacket(QByteArrayView packet) {
    if (!CheckFrame(packet)) return;
    const char letter = packet[1];
    auto decode = [&] {
        rxPayloadLength = DecodePayload(packet, std::span<uint8_t, RxPayloadSize>(rxPayload));
        return Payload{rxPayload, rxPayloadLength};
    };
    switch (letter) {
    case 'D': {
        const Payload p = decode();
        if (!debug) return;
        if (debug->Recording()) debug->ScopeStep(p);
        debug->ReceiveDebugData(p);
        debug->ResetNoDataTicks();
        return;
    }
    case 'A': {
        const Payload p = decode();
        if (debug) debug->ReceiveAnalogLabel(static_cast<uint8_t>(packet[0] - 0x30), p);
        return;
    }
    case '0':
    case '1':
    case '2':
    case '3': {
        const Payload p = decode();
        if (!debug) return;
        debug->ReceiveDisplayLine(static_cast<uint8_t>(letter - '0'), p);
        debug->ResetNoDataTicks();
        return;
    }
    case '4': {
        const Payload p = decode();
        if (params) params->ShowRxChannels(p);
        if (debug) debug->ResetNoDataTicks();
        return;
    }
    case 'G':
        decode();
        if (debug) debug->ReceiveSyncReply();
        return;
    case 'V': {
        const Payload p = decode();
        if (debug) debug->ReceiveVersion(p);
        return;
    }
    case 'L':
    case 'M':
    case 'N':
    case 'O':
    case 'P': {
        const Payload p = decode();
        if (!params) return;
        params->SetParamSet(letter - 'K');
        params->ReceiveParamSet(p);
        params->ShowParamPages();
        return;
    }
    case 'I': {
        const Payload p = decode();
        if (!debug) return;
        debug->ResetNoDataTicks();
        debug->ReceiveRunState(p);
        return;
    }
    default:
        return;
    }
}

} // namespace qh
