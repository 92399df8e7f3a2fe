#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

namespace qh {

// A file written as it goes (recordings of a running session): it is at its path
// from the start, and what was handed to the system stays there however the program
// ends. Writes collect in memory and reach the file at the latest MaxDelayMs after
// they were made, whenever Write or FlushIfDue runs. The first failed write ends the
// file's use: later writes do nothing and Error() keeps the reason.
class GrowingFile {
public:
    static constexpr int MaxDelayMs = 1000;
    static constexpr qsizetype FlushBytes = 1 << 16;

    GrowingFile() = default;
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    // Creates or empties path (a regular file or nothing: see WritableTarget).
    bool Open(const QString& path, QString* error);
    bool IsOpen() const { return file.isOpen(); }
    bool Failed() const { return !error.isEmpty(); }
    // Names the file and the system's reason.
    QString Error() const { return error; }
    QString FileName() const { return file.fileName(); }
    qint64 BytesWritten() const { return written + pending.size(); }

    void Write(QByteArrayView bytes);
    // Hands what was collected to the system once it is MaxDelayMs old.
    bool FlushIfDue();
    bool Flush();
    // Flushes and closes; false (with *error) when any write failed.
    bool Close(QString* error = nullptr);

private:
    QFile file;
    QByteArray pending;
    QElapsedTimer sinceFlush;
    qint64 written = 0;
    QString error;
};

} // namespace qh
