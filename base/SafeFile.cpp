#include "base/SafeFile.h"

#include <QFile>
#include <QFileInfo>

namespace qh {

namespace {
QString KindOf(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("a folder");
    return QStringLiteral("not a regular file (a device, a pipe or a socket)");
}
} // namespace

bool WritableTarget(const QString& path, QString* error) {
    const QFileInfo info(path); // follows symbolic links
    if (!info.exists() || info.isFile()) return true;
    if (error) *error = QStringLiteral("%1 is %2; it is left as it is").arg(path, KindOf(info));
    return false;
}

bool ReadableSource(const QString& path, qint64 maxBytes, QString* error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        if (error) *error = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    if (!info.isFile()) {
        if (error) *error = QStringLiteral("%1 is %2").arg(path, KindOf(info));
        return false;
    }
    if (info.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("%1 is too large (%2 bytes, at most %3 are read)")
                         .arg(path)
                         .arg(info.size())
                         .arg(maxBytes);
        return false;
    }
    return true;
}

bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* error) {
    if (!ReadableSource(path, maxBytes, error)) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return false;
    }
    bytes = f.read(maxBytes + 1);
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    if (bytes.size() > maxBytes) {
        bytes.clear();
        if (error) *error = QStringLiteral("%1 is too large (more than %2 bytes)").arg(path).arg(maxBytes);
        return false;
    }
    return true;
}

bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* error) {
    WholeFileWriter w;
    if (!w.Open(path, error)) return false;
    if (!w.Write(bytes)) {
        w.Commit(error); // reports the write error, keeps nothing
        return false;
    }
    return w.Commit(error);
}

WholeFileWriter::~WholeFileWriter() {
    Cancel();
}

bool WholeFileWriter::Open(const QString& path, QString* error) {
    Cancel();
    if (!WritableTarget(path, error)) return false;
    file = std::make_unique<QSaveFile>(path);
    name = path;
    if (!file->open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file->errorString());
        file.reset();
        return false;
    }
    return true;
}

bool WholeFileWriter::Write(QByteArrayView bytes) {
    if (!file) return false;
    if (file->write(bytes.data(), bytes.size()) == bytes.size()) return true;
    // A failed part spoils the whole: Commit() will refuse.
    file->cancelWriting();
    return false;
}

bool WholeFileWriter::Commit(QString* error) {
    if (!file) {
        if (error && error->isEmpty()) *error = QStringLiteral("cannot write %1").arg(name);
        return false;
    }
    // The target may have been replaced by a FIFO or a device while we wrote.
    QString reason;
    bool ok = WritableTarget(name, &reason);
    if (!ok) file->cancelWriting();
    ok = file->commit() && ok;
    if (!ok && error) {
        *error =
            reason.isEmpty() ? QStringLiteral("cannot write %1: %2").arg(name, file->errorString()) : reason;
    }
    file.reset();
    return ok;
}

void WholeFileWriter::Cancel() {
    if (!file) return;
    file->cancelWriting();
    file->commit();
    file.reset();
}

} // namespace qh
