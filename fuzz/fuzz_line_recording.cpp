// Line recordings: the reader on a file in one piece and read a byte at a time (both
// must give the same records and the same end), the bytes it yields fed on through
// the receive path.
#include "link/LineRecording.h"
#include "link/PacketCollector.h"
#include "link/ReceiveDispatch.h"
#include "tests/common/FuzzSetup.h"
#include "tests/common/TrickleDevice.h"

#include <QBuffer>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using qh::test::TrickleDevice;

// What one reading gave. end keeps its initial End when the file is not opened, so two refused
// readings compare equal.
struct Outcome {
    bool opened = false;
    std::vector<qh::linerec::Record> records;
    qh::LineRecordReader::Status end = qh::LineRecordReader::Status::End;
};

Outcome Read(QIODevice& device) {
    Outcome o;
    qh::LineRecordReader reader;
    o.opened = reader.Open(&device, QStringLiteral("fuzz.qhl"));
    if (!o.opened) {
        // A refused file must come with a reason.
        if (reader.Message().isEmpty()) std::abort();
        return o;
    }
    qint64 last = 0;
    qh::linerec::Record r;
    while ((o.end = reader.Next(r)) == qh::LineRecordReader::Status::Record) {
        // Times may repeat but not go back; last starts at 0, so a negative time in the first
        // record aborts too.
        if (r.timeUs < last || r.timeUs > qh::linerec::MaxTimeUs) std::abort();
        if (r.bytes.size() > qh::linerec::MaxChunkBytes) std::abort();
        last = r.timeUs;
        o.records.push_back(r);
    }
    // Aborts when both sides agree: a clean End must leave no message, and another end must have
    // one.
    if ((o.end != qh::LineRecordReader::Status::End) == reader.Message().isEmpty()) std::abort();
    return o;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qh::test::StartFuzzApplication<QCoreApplication>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    TrickleDevice trickle(bytes);
    const Outcome a = Read(whole), b = Read(trickle);
    // The counts must match before the loop below, which indexes both lists with the same i.
    if (a.opened != b.opened || a.end != b.end || a.records.size() != b.records.size()) std::abort();
    qh::ReceiveDispatch dispatch;
    qh::PacketCollector collector([&](QByteArrayView packet) { dispatch.DispatchPacket(packet); });
    for (size_t i = 0; i < a.records.size(); ++i) {
        const auto &x = a.records[i], &y = b.records[i];
        // The mark is compared in Mark records alone; a difference in it passes for other kinds.
        if (x.kind != y.kind || x.timeUs != y.timeUs || x.bytes != y.bytes ||
            (x.kind == qh::linerec::Kind::Mark && x.mark != y.mark))
            std::abort();
        // One collector takes the received bytes of all records in order, so a packet may span
        // records; other kinds stay out.
        if (x.kind == qh::linerec::Kind::Received) collector.Feed(x.bytes);
    }
    return 0;
}
