/*
 * Puts the line recorder behind a checkable button, a replay button and a label. A click on the
 * record button runs Toggle, which asks for a file and starts the recorder, or ends it through
 * Stop. Both paths finish in ShowState, which sets button, label, timer and clock from what the
 * recorder itself reports, so a refused start leaves the button unpressed. While a recording runs,
 * a timer calls Check to flush the file and refresh the label. The hooks openRecording and
 * onStarted are tested before each call, so the owner may leave them empty.
 */
#include "debug/LineRecordControls.h"

#include "base/Dialogs.h"
#include "base/ProgramInfo.h"
#include "link/LineRecorder.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Twice a second: often enough for the label to count whole seconds without skipping one visibly.
constexpr int CheckMs = 500;
}

// Label and pattern alternate, parted by '|'; the open and the save dialog share this text.
const QString LineRecordControls::FileFilter =
    QStringLiteral("Aufzeichnungen (*.qhl)|*.qhl|Alle Dateien|*.*");

LineRecordControls::LineRecordControls(qh::SerialLink& link, QWidget* parent)
    : QWidget(parent), recorder(new qh::LineRecorder(link, this)) {
    setObjectName(QStringLiteral("lineRecordControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    recordButton = new QPushButton(tr("Aufzeichnen"), this);
    recordButton->setObjectName(QStringLiteral("lineRecordButton"));
    recordButton->setCheckable(true);
    recordButton->setToolTip(tr("Zeichnet jedes Byte der Leitung mit seiner Zeit in eine Datei auf"));
    // Named by its caption as seen; the tooltip is its description.
    recordButton->setAccessibleDescription(recordButton->toolTip());
    openButton = new QPushButton(tr("Abspielen..."), this);
    openButton->setObjectName(QStringLiteral("lineReplayButton"));
    openButton->setToolTip(tr("Öffnet eine Aufzeichnung und spielt sie in diesem Fenster ab"));
    openButton->setAccessibleDescription(openButton->toolTip());
    recordedLabel = new QLabel(this);
    recordedLabel->setObjectName(QStringLiteral("lineRecordedLabel"));
    // Under the buttons, where it widens nothing; its line stays when it is hidden.
    QSizePolicy keepLine = recordedLabel->sizePolicy();
    keepLine.setRetainSizeWhenHidden(true);
    recordedLabel->setSizePolicy(keepLine);
    recordedLabel->setVisible(false);
    row->addWidget(recordButton);
    row->addWidget(openButton);
    column->addWidget(recordedLabel);
    connect(recordButton, &QPushButton::toggled, this, &LineRecordControls::Toggle);
    connect(openButton, &QPushButton::clicked, this, [this] {
        const QString path = qh::TheDialogs().OpenFile(tr("Aufzeichnung abspielen"), FileFilter, QString(),
                                                       QStringLiteral("qhl"));
        // An empty path means there is nothing to open; calling an empty std::function would
        // throw, hence the second test.
        if (!path.isEmpty() && openRecording) openRecording(path);
    });
    // Runs only while a recording does: an idle window sleeps between the board's answers.
    checkTimer = new QTimer(this);
    checkTimer->setInterval(CheckMs);
    connect(checkTimer, &QTimer::timeout, this, &LineRecordControls::Check);
}

// Defined here, where QElapsedTimer is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
LineRecordControls::~LineRecordControls() = default;

bool LineRecordControls::Recording() const {
    return recorder->Recording();
}

// Handles the button's toggled signal. The button has already changed its look by then, so every
// path that goes past the first test ends in ShowState, which puts it right if the recorder did
// not follow.
void LineRecordControls::Toggle(bool on) {
    if (on == recorder->Recording()) return;
    if (!on) {
        Stop();
        return;
    }
    const QString path = qh::TheDialogs().SaveFile(tr("Leitung aufzeichnen"), FileFilter, QString(),
                                                   QStringLiteral("qhl"), true);
    QString error;
    // With an empty path Start is not called and error stays empty, so no message appears; only a
    // failed Start that gives a reason is reported.
    if (path.isEmpty() ||
        !recorder->Start(path, QStringLiteral("quendelhorn-tool %1").arg(qh::ProgramVersion), false,
                         &error)) {
        if (!error.isEmpty()) qh::TheDialogs().Message(tr("FEHLER"), error, qh::MsgIcon::Error);
    } else if (onStarted) {
        // The recorder is already running here, so the answers to what the owner now asks of the
        // board can land in the file.
        onStarted();
    }
    ShowState();
}

void LineRecordControls::NoteBoardVersion(const QString& text) {
    recorder->NoteBoardVersion(text);
}

// Called by checkTimer, and open to the owner too. Without a recording it returns at once, as
// recordingFor is null then and must not be read.
void LineRecordControls::Check() {
    if (!recorder->Recording()) return;
    // A failed flush ends the recording through Stop, which shows the error the recorder gives
    // back and resets the controls.
    if (!recorder->Writer().FlushIfDue()) {
        Stop();
        return;
    }
    recordedLabel->setText(RecordedText(recordingFor->elapsed(), recorder->Writer().FileBytes()));
}

// Hours appear only from 3600 s on, and the leading figure is not padded: 12000 ms gives "0:12",
// while 3725000 ms is 3725 s and gives "1:02:05" (3725 / 60 = 62, 62 % 60 = 2, 3725 % 60 = 5).
// Parts of a second are cut off, not rounded.
QString LineRecordControls::RecordedText(qint64 ms, qint64 bytes) {
    const qint64 seconds = ms / 1000;
    const QString time =
        seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Below 1024 the exact count is shown; above, units of 1024 with one decimal in the user's
    // locale, so 3482 bytes read "3,4 KB" in German.
    const QString size = bytes < 1024
                             ? tr("%1 Bytes").arg(bytes)
                             : QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    return tr("%1, %2").arg(time, size);
}

// The controls are reset even when the recorder reports a failure, so the button shows the
// recorder's state and not the outcome of the call.
void LineRecordControls::Stop() {
    QString error;
    if (!recorder->Stop(&error)) qh::TheDialogs().Message(tr("FEHLER"), error, qh::MsgIcon::Error);
    ShowState();
}

void LineRecordControls::ShowState() {
    // Without the blocker setChecked would emit toggled and enter Toggle again from here.
    const QSignalBlocker quiet(recordButton);
    recordButton->setChecked(recorder->Recording());
    if (!recorder->Recording()) {
        checkTimer->stop();
        recordedLabel->setVisible(false);
        recordingFor.reset();
    } else if (!checkTimer->isActive()) {
        // An idle timer marks a recording that has just begun. A later call during the same
        // recording skips this branch, so the elapsed time does not start again at zero.
        checkTimer->start();
        recordingFor = std::make_unique<QElapsedTimer>();
        recordingFor->start();
        recordedLabel->setText(RecordedText(0, recorder->Writer().FileBytes()));
        recordedLabel->setToolTip(tr("Aufgezeichnete Zeit und Größe der Datei"));
        recordedLabel->setVisible(true);
    }
}
