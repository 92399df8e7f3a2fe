#include "base/GrowingFile.h"

#include "base/SafeFile.h"

namespace qh {

GrowingFile::~GrowingFile() {
    Close();
}

bool GrowingFile::Open(const QString& path, QString* errorOut) {
    Close();
    error.clear();
    pending.clear();
    written = 0;
    if (!WritableTarget(path, errorOut)) return false;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (errorOut) *errorOut = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    sinceFlush.start();
    return true;
}

void GrowingFile::Write(QByteArrayView bytes) {
    if (!file.isOpen() || Failed()) return;
    pending.append(bytes.data(), bytes.size());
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
    if (!file.isOpen() || Failed()) return !Failed();
    if (pending.isEmpty()) return true;
    // A part taken is followed by the rest: the write that fails then brings the system's reason.
    qint64 done = 0;
    while (done < pending.size()) {
        const qint64 n = file.write(pending.constData() + done, pending.size() - done);
        if (n <= 0) {
            error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
            written += done;
            pending.clear();
            return false;
        }
        done += n;
    }
    written += done;
    pending.clear();
    return true;
}

bool GrowingFile::Close(QString* errorOut) {
    if (!file.isOpen()) {
        if (errorOut && Failed()) *errorOut = error;
        return !Failed();
    }
    Flush();
    file.close();
    if (file.error() != QFileDevice::NoError && !Failed())
        error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    if (errorOut && Failed()) *errorOut = error;
    return !Failed();
}

} // namespace qh
