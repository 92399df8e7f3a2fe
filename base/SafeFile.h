#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

namespace qh {

// The size limit of a firmware file read whole (a HEX text for a 1 MiB image is
// about 3 MB).
inline constexpr qint64 MaxFirmwareFileBytes = 64LL << 20;

// A path we may write over: absent, a regular file, or a symbolic link to one.
// A FIFO, a device, a socket or a folder is refused with a reason in *error.
bool WritableTarget(const QString& path, QString* error);

// A path we may read whole: a regular file (or a link to one) of at most maxBytes.
// Checked before it is opened, so a FIFO or a device never blocks or floods us.
bool ReadableSource(const QString& path, qint64 maxBytes, QString* error);

// Reads a whole file after ReadableSource; never more than maxBytes, even when the
// file grows meanwhile. Memory is taken for what the file holds, not for the limit.
bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* error);

// Writes bytes whole or not at all: a failed write leaves an earlier file as it was,
// and a target that is not a regular file is left untouched.
bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* error);

// Puts a folder's entries on the disk, so that a file renamed into it stays there
// after a power loss. Best effort: nothing to report when the system cannot.
void SyncFolder(const QString& folder);
// The same for a file another program wrote (avrdude's backup files). Best effort too.
void SyncFile(const QString& path);

// The system's reason for a failed file operation (errno), in the tool's words.
QString SystemReason(int error);

// "Die Datei <path> kann nicht geschrieben werden: <reason>"
QString CannotWriteFile(const QString& path, const QString& reason);

// For output written in parts (backups, recordings, downloads): the parts go into a
// temporary file beside path; every write is checked, and Commit() syncs, closes and
// renames it into place. Nothing reaches path until Commit() succeeds; Cancel(), a
// failed write or destruction without Commit() removes the temporary and leaves
// path as it was.
class WholeFileWriter {
public:
    WholeFileWriter();
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    bool Open(const QString& path, QString* error);
    bool IsOpen() const;
    // False once any write failed; the first failure's message is kept for Commit().
    bool Write(QByteArrayView bytes);
    bool Commit(QString* error);
    void Cancel();
    QString FileName() const { return name; }
    // The first failure's message, empty while all went well.
    QString Error() const { return problem; }

private:
    struct Temporary;
    std::unique_ptr<Temporary> temp;
    QString name;
    QString problem;
};

// For output that must reach its file while it is made (a recording that an
// interruption must not lose): writes straight into path, every write checked.
// Flush() puts what was written on the disk; Close() reports a late failure.
class StreamingFileWriter {
public:
    StreamingFileWriter();
    ~StreamingFileWriter();
    StreamingFileWriter(const StreamingFileWriter&) = delete;
    StreamingFileWriter& operator=(const StreamingFileWriter&) = delete;

    // Creates path, or empties an existing regular file.
    bool Open(const QString& path, QString* error);
    bool IsOpen() const;
    bool Write(QByteArrayView bytes);
    bool Flush();
    bool Close(QString* error);
    QString FileName() const { return name; }
    QString Error() const { return problem; }
    // Bytes that reached the file, also of a write that failed part way.
    qint64 Written() const;
    // Shortens the file to size bytes (after a failed write: the end of its last whole
    // part); a failure here leaves the first failure's message as it was.
    bool CutTo(qint64 size);

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    QString name;
    QString problem;
};

namespace testing {
// A full disk on demand: the writers of this process together write `atByte` more
// bytes, then every write fails with the system error `error`; atByte < 0 ends it.
void FailWritesAt(qint64 atByte, int error);
} // namespace testing

} // namespace qh
