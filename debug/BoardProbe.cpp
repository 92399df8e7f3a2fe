/*
 * Asks a serial port who is there: a sync request goes out, a version request follows once the
 * sync reply is in, and flags set by the receiver together with a count of raw bytes decide the
 * result. Everything a probe needs lives in one call, with its own link that is opened and closed
 * inside it. The port search runs such a probe on one candidate after another and ends at the
 * first that answers.
 */
#include "debug/BoardProbe.h"

#include "base/Wait.h"
#include "debug/ChannelModel.h"
#include "debug/PollSchedule.h"
#include "link/SerialLink.h"

namespace qh {

namespace {
constexpr int CloseFlushMs = 200;

struct ProbeReceiver : DebugReceiver {
    bool synced = false, anyFrame = false, versionKnown = false;
    channels::Version version;
    void ReceiveDebugData(const Payload&) override { anyFrame = true; }
    void ReceiveAnalogLabel(uint8_t, const Payload&) override { anyFrame = true; }
    void ReceiveDisplayLine(uint8_t, const Payload&) override { anyFrame = true; }
    void ReceiveSyncReply() override { synced = anyFrame = true; }
    void ReceiveVersion(const Payload& p) override {
        version = channels::Version::From(p);
        versionKnown = anyFrame = true;
    }
    void ReceiveRunState(const Payload&) override { anyFrame = true; }
    void ResetNoDataTicks() override { anyFrame = true; }
};

void Send(SerialLink& link, const OutFrame& f) {
    link.SendFrame(f.letter, f.address, f.length, std::span<const uint8_t>(f.payload));
}
} // namespace

ProbeResult ProbeBoard(const QString& port, uint8_t address, int timeoutMs) {
    ProbeResult r;
    SerialLink link;
    link.SetPort(port);
    ProbeReceiver rec;
    link.Dispatch().SetDebugReceiver(&rec);
    qint64 rawBytes = 0;
    link.SetTerminalSink([&](QByteArrayView b) { rawBytes += b.size(); });
    // A failed write ends the probe as no answer; its reason stays with the result.
    QObject::connect(&link, &SerialLink::WriteFailed, [&](const QString& text) { r.error = text; });
    if (!link.Open(&r.error)) {
        r.answer = ProbeResult::Answer::CannotOpen;
        return r;
    }
    // What waited in the line before (a board's start-up banner) is no answer.
    link.PurgeInput();
    ProcessMessages();
    // The sink has already counted bytes that ProcessMessages delivered; only bytes after the
    // request may lead to Bootloader.
    rawBytes = 0;
    Send(link, PollSchedule::SyncRequest(address));
    TheClock().WaitUntil([&] { return rec.synced || !link.IsOpen(); }, timeoutMs);
    if (rec.synced) {
        Send(link, PollSchedule::VersionRequest(address));
        TheClock().WaitUntil([&] { return rec.versionKnown || !link.IsOpen(); }, timeoutMs);
    }
    // A frame of any kind is enough, even without a sync reply. If no version came, version keeps
    // its zeros: the text is V0.00 and compatible stays false, as 0 is not 7, so versionKnown has
    // to be read first.
    if (rec.anyFrame) {
        r.answer = ProbeResult::Answer::Firmware;
        r.versionKnown = rec.versionKnown;
        r.version = rec.version.Text();
        r.compatible = rec.version.Compatible();
        if (rec.versionKnown && !r.compatible) r.incompatibleText = rec.version.Incompatible();
    } else if (rawBytes > 0) {
        // A bootloader reads the frame's characters as its own commands and answers
        // them one by one ('?' for most): bytes, but never a frame.
        r.answer = ProbeResult::Answer::Bootloader;
    }
    link.Flush(CloseFlushMs);
    // rec is destroyed before link, being declared after it, so the dispatch gives up its pointer
    // first.
    link.Dispatch().SetDebugReceiver(nullptr);
    link.Close();
    return r;
}

QString FindAnsweringPort(const QList<PortEntry>& candidates, QStringList* tried, int timeoutMs) {
    for (const PortEntry& e : candidates) {
        if (tried) tried->append(e.devicePath);
        const ProbeResult r = ProbeBoard(e.devicePath, 0, timeoutMs);
        if (r.answer == ProbeResult::Answer::Firmware || r.answer == ProbeResult::Answer::Bootloader)
            return e.devicePath;
    }
    return {};
}

} // namespace qh
