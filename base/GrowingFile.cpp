/*
 * Bytes gather in one buffer and go on to the checked file writer once there are enough or they
 * are old enough. Each write can trigger this, a caller can force it, and closing does it a last
 * time. After a failed write the buffer is dropped and new data is ignored until the file is
 * opened again.
 */
#include "base/GrowingFile.h"

namespace qh {

GrowingFile::~GrowingFile() {
    Close();
}

bool GrowingFile::Open(const QString& path, QString* error) {
    Close();
    pending.clear();
    partEnds.clear();
    written = 0;
    opened = file.Open(path, error);
    if (!opened) return false;
    sinceFlush.start();
    return true;
}

void GrowingFile::Write(QByteArrayView bytes) {
    if (!file.IsOpen() || Failed()) return;
    pending.append(bytes.data(), bytes.size());
    if (wholeWrites) partEnds.push_back(pending.size());
    if (pending.size() >= FlushBytes)
        Flush();
    else
        FlushIfDue();
}

bool GrowingFile::FlushIfDue() {
    if (sinceFlush.isValid() && sinceFlush.elapsed() < MaxDelayMs) return !Failed();
    return Flush();
}

bool GrowingFile::Flush() {
    sinceFlush.start();
    if (!file.IsOpen() || Failed()) return !Failed();
    if (pending.isEmpty()) return true;
    const bool ok = file.Write(pending);
    if (ok) {
        written += pending.size();
    } else if (wholeWrites) {
        // Written() also counts the failed write's bytes. With parts ending at 10, 20 and 30 and
        // 24 bytes arrived, whole becomes 20 and the torn third part is cut off.
        const qint64 reached = file.Written() - written;
        qsizetype whole = 0;
        for (const qsizetype end : partEnds)
            if (end <= reached) whole = end;
        file.CutTo(written + whole);
    }
    pending.clear();
    partEnds.clear();
    return ok;
}

bool GrowingFile::Close(QString* error) {
    if (!file.IsOpen()) {
        if (error && Failed()) *error = Error();
        return !Failed();
    }
    Flush();
    return file.Close(error);
}

} // namespace qh
