#include "debug/LineRecordControls.h"

#include "base/Dialogs.h"
#include "base/ProgramInfo.h"
#include "link/LineRecorder.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int CheckMs = 500;
}

const QString LineRecordControls::FileFilter =
    QStringLiteral("Aufzeichnungen (*.qhl)|*.qhl|Alle Dateien|*.*");

LineRecordControls::LineRecordControls(qh::SerialLink& link, QWidget* parent)
    : QWidget(parent), recorder(new qh::LineRecorder(link, this)) {
    setObjectName(QStringLiteral("lineRecordControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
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
    row->addWidget(recordButton);
    row->addWidget(openButton);
    connect(recordButton, &QPushButton::toggled, this, &LineRecordControls::Toggle);
    connect(openButton, &QPushButton::clicked, this, [this] {
        const QString path = qh::TheDialogs().OpenFile(tr("Aufzeichnung abspielen"), FileFilter, QString(),
                                                       QStringLiteral("qhl"));
        if (!path.isEmpty() && openRecording) openRecording(path);
    });
    // Runs only while a recording does: an idle window sleeps between the board's answers.
    checkTimer = new QTimer(this);
    checkTimer->setInterval(CheckMs);
    connect(checkTimer, &QTimer::timeout, this, &LineRecordControls::Check);
}

LineRecordControls::~LineRecordControls() = default;

bool LineRecordControls::Recording() const {
    return recorder->Recording();
}

void LineRecordControls::Toggle(bool on) {
    if (on == recorder->Recording()) return;
    if (!on) {
        Stop();
        return;
    }
    const QString path = qh::TheDialogs().SaveFile(tr("Leitung aufzeichnen"), FileFilter, QString(),
                                                   QStringLiteral("qhl"), true);
    QString error;
    if (path.isEmpty() ||
        !recorder->Start(path, QStringLiteral("quendelhorn-tool %1").arg(qh::ProgramVersion), false,
                         &error)) {
        if (!error.isEmpty()) qh::TheDialogs().Message(tr("FEHLER"), error, qh::MsgIcon::Error);
    } else if (onStarted) {
        onStarted();
    }
    ShowState();
}

void LineRecordControls::NoteBoardVersion(const QString& text) {
    recorder->NoteBoardVersion(text);
}

void LineRecordControls::Check() {
    if (!recorder->Recording() || recorder->Writer().FlushIfDue()) return;
    Stop();
}

void LineRecordControls::Stop() {
    QString error;
    if (!recorder->Stop(&error)) qh::TheDialogs().Message(tr("FEHLER"), error, qh::MsgIcon::Error);
    ShowState();
}

void LineRecordControls::ShowState() {
    const QSignalBlocker quiet(recordButton);
    recordButton->setChecked(recorder->Recording());
    if (!recorder->Recording())
        checkTimer->stop();
    else if (!checkTimer->isActive())
        checkTimer->start();
}
