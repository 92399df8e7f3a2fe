#pragma once
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <memory>

namespace qh {

// Size limits of the files we read whole. A HEX text for a 1 MiB image is about
// 3 MB; the rest are small text files.
inline constexpr qint64 MaxFirmwareFileBytes = 64LL << 20;
inline constexpr qint64 MaxTextFileBytes = 16LL << 20;

// A path we may write over: absent, a regular file, or a symbolic link to one.
// A FIFO, a device, a socket or a folder is refused with a reason in *error.
bool WritableTarget(const QString& path, QString* error);

// A path we may read whole: a regular file (or a link to one) of at most maxBytes.
// Checked before it is opened, so a FIFO or a device never blocks or floods us.
bool ReadableSource(const QString& path, qint64 maxBytes, QString* error);

// Reads a whole file after ReadableSource; never more than maxBytes, even when the
// file grows meanwhile.
bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* error);

// Writes bytes whole or not at all: a failed write leaves an earlier file as it was,
// and a target that is not a regular file is left untouched.
bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* error);

// For output written in parts (recordings, downloads): nothing reaches path until
// Commit(); Cancel() or destruction without Commit() leaves path as it was.
class WholeFileWriter {
public:
    WholeFileWriter() = default;
    ~WholeFileWriter();
    bool Open(const QString& path, QString* error);
    bool IsOpen() const { return file != nullptr; }
    bool Write(QByteArrayView bytes);
    bool Commit(QString* error);
    void Cancel();
    QString FileName() const { return name; }

private:
    std::unique_ptr<QSaveFile> file;
    QString name;
};

} // namespace qh
