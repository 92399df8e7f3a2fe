/*
 * Taps a serial link and passes its bytes, tagged by direction, to a writer, while the link's
 * losses and returns become marks in the same recording. Start opens the writer before it hooks
 * the link, and Stop unhooks the link before it closes the writer.
 */
#include "link/LineRecorder.h"

#include "link/SerialLink.h"

namespace qh {

LineRecorder::LineRecorder(SerialLink& l, QObject* parent) : QObject(parent), link(l) {}

LineRecorder::~LineRecorder() {
    Stop();
}

bool LineRecorder::Start(const QString& path, const QString& program, bool monitorMarks, QString* error) {
    Stop();
    linerec::Header h;
    h.program = program;
    h.port = link.Port();
    h.baud = 57600;
    h.start = QDateTime::currentDateTimeUtc();
    h.monitorMarks = monitorMarks;
    if (!writer.Open(path, h, error)) return false;
    versionNoted = false;
    link.SetTap([this](SerialLink::Direction d, QByteArrayView bytes) {
        writer.Data(d == SerialLink::Direction::Sent ? linerec::Kind::Sent : linerec::Kind::Received, bytes);
    });
    connect(&link, &SerialLink::PortLost, this, [this](const QString& text) {
        writer.AddMark(linerec::Mark::PortLost, text);
        versionNoted = false;
    });
    connect(&link, &SerialLink::Reconnected, this,
            [this](const QString& device) { writer.AddMark(linerec::Mark::Reconnected, device); });
    return true;
}

void LineRecorder::NoteBoardVersion(const QString& text) {
    if (versionNoted || !writer.IsOpen()) return;
    versionNoted = true;
    writer.AddMark(linerec::Mark::BoardVersion, text);
}

bool LineRecorder::Stop(QString* error) {
    if (!writer.IsOpen()) return true;
    link.SetTap({});
    // Drops both signal connections of this receiver at once; if they stayed, a second Start would
    // add another pair and each mark would be written twice.
    disconnect(&link, nullptr, this, nullptr);
    return writer.Close(error);
}

} // namespace qh
