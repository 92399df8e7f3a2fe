#pragma once
#include "link/LineRecording.h"

#include <QObject>

namespace qh {

class SerialLink;

// Records what a link carries, both directions and its losses and returns, from
// Start until Stop (or destruction). The link itself stays as it is.
class LineRecorder : public QObject {
    Q_OBJECT
public:
    explicit LineRecorder(SerialLink& link, QObject* parent = nullptr);
    ~LineRecorder() override;

    // program: who records ("qhtool V1.50"); monitorMarks: the caller adds the monitor's marks.
    bool Start(const QString& path, const QString& program, bool monitorMarks, QString* error);
    bool Recording() const { return writer.IsOpen(); }
    LineRecordWriter& Writer() { return writer; }
    // The board's version, kept once per board (again after a return).
    void NoteBoardVersion(const QString& text);
    bool Stop(QString* error = nullptr);

private:
    SerialLink& link;
    LineRecordWriter writer;
    bool versionNoted = false;
};

} // namespace qh
