// The receive path without windows: packet collector, CheckFrame, DecodePayload and
// the dispatch, fed in chunks whose sizes come from the input itself.
#include "link/FrameCodec.h"
#include "link/PacketCollector.h"
#include "link/ReceiveDispatch.h"

#include <cstddef>
#include <cstdint>

namespace {
// Takes both receiver roles and reads the payloads it is handed over their whole length, so a
// length beyond the real data shows up under a memory sanitizer.
struct Reader : qh::DebugReceiver, qh::ParamReceiver {
    unsigned sum = 0;
    void Touch(const qh::Payload& p) {
        for (int i = 0; i < p.length; ++i)
            sum += p[i];
    }
    bool Recording() const override { return true; }
    void ScopeStep(const qh::Payload& p) override { Touch(p); }
    void ReceiveDebugData(const qh::Payload& p) override { Touch(p); }
    void ReceiveAnalogLabel(uint8_t i, const qh::Payload& p) override { sum += i, Touch(p); }
    void ReceiveDisplayLine(uint8_t l, const qh::Payload& p) override { sum += l, Touch(p); }
    void ReceiveSyncReply() override {}
    void ReceiveVersion(const qh::Payload& p) override { Touch(p); }
    void ReceiveRunState(const qh::Payload& p) override { Touch(p); }
    void ResetNoDataTicks() override {}
    void ShowRxChannels(const qh::Payload& p) override { Touch(p); }
    void SetParamSet(int s) override { sum += unsigned(s); }
    void ReceiveParamSet(const qh::Payload& p) override { Touch(p); }
    void ShowParamPages() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The objects are built anew for each input, so that a half-collected packet is not carried
    // into the next one. reader comes first and so outlives the dispatch that is given its
    // address.
    Reader reader;
    qh::ReceiveDispatch dispatch;
    dispatch.SetDebugReceiver(&reader);
    dispatch.SetParamReceiver(&reader);
    qh::PacketCollector collector([&](QByteArrayView p) { dispatch.DispatchPacket(p); });
    size_t pos = 0;
    while (pos < size) {
        // The byte at pos gives the chunk size and is fed as data too: 0x45 is 69, 69 % 64 = 5, so
        // the chunk is 6. Adding 1 keeps n above 0, or the loop would not advance.
        const size_t chunk = 1 + data[pos] % 64;
        const size_t n = chunk < size - pos ? chunk : size - pos;
        collector.Feed(QByteArrayView(reinterpret_cast<const char*>(data + pos), qsizetype(n)));
        pos += n;
    }
    return 0;
}
