#pragma once
#include "base/SafeFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <vector>

namespace qh {

// A file written as it goes (recordings of a running session), a StreamingFileWriter
// that is not asked to write for every record: writes collect in memory and reach the
// file at the latest MaxDelayMs after they were made, whenever Write or FlushIfDue
// runs. What was handed to the system stays there however the program ends. The first failed write ends the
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
    bool IsOpen() const { return file.IsOpen(); }
    bool Failed() const { return opened && !file.Error().isEmpty(); }
    // Names the file and the system's reason.
    QString Error() const { return file.Error(); }
    QString FileName() const { return file.FileName(); }
    // What the file holds once what waits is handed on.
    qint64 BytesWritten() const { return written + pending.size(); }

    // Each Write() is one whole part (a CSV row): after a failed write the file is cut
    // back to the end of the last part that reached it whole.
    void KeepWholeWrites() { wholeWrites = true; }

    void Write(QByteArrayView bytes);
    // Hands what was collected to the system once it is MaxDelayMs old.
    bool FlushIfDue();
    bool Flush();
    // Flushes and closes; false (with *error) when any write failed.
    bool Close(QString* error = nullptr);

private:
    StreamingFileWriter file;
    QByteArray pending;
    QElapsedTimer sinceFlush;
    qint64 written = 0;  // handed to the system whole, for cutting back to a whole part
    bool opened = false; // a failure to open is the caller's to report
    bool wholeWrites = false;
    std::vector<qsizetype> partEnds; // in pending, with wholeWrites
};

} // namespace qh
