#pragma once
#include <QWidget>
#include <functional>
#include <memory>

class QElapsedTimer;
class QLabel;
class QPushButton;
class QTimer;
namespace qh {
class LineRecorder;
class SerialLink;
} // namespace qh

// Beside the scope's CSV buttons: a toggle that records every byte the link carries into
// a file chosen as it starts, and a button that opens a recording for replay.
class LineRecordControls : public QWidget {
    Q_OBJECT
public:
    LineRecordControls(qh::SerialLink& link, QWidget* parent = nullptr);
    ~LineRecordControls() override;

    bool Recording() const;
    void NoteBoardVersion(const QString& text);
    // Ends a recording (the window closes); a failed write is said here.
    void Stop();
    // Checks the file's writes now and then; a failure ends the recording with a message.
    void Check();
    // What the label beside the button says while recording: "0:12, 3,4 KB".
    static QString RecordedText(qint64 ms, qint64 bytes);

    std::function<void(const QString& path)> openRecording;
    // A recording has started: the window asks the board for what a replay needs from
    // the start (its version and names), which came before the recording.
    std::function<void()> onStarted;

    static const QString FileFilter;

private:
    void Toggle(bool on);
    void ShowState();

    qh::LineRecorder* recorder;
    QPushButton* recordButton;
    QPushButton* openButton;
    QLabel* recordedLabel; // time recorded and the file's size, while recording
    QTimer* checkTimer;
    std::unique_ptr<QElapsedTimer> recordingFor;
};
