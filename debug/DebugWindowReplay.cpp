// The debug window as the view of a recording: the same values, labels, display and
// scope, fed by a LinePlayer into a link that is never opened.
#include "debug/DebugWindow.h"
#include "debug/LineRecordControls.h"
#include "debug/ScopeView.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

void DebugWindow::ShowAsReplay(QWidget* bar, const QString& caption) {
    replaying = true;
    // Nothing here may act on a board: no motor test, no editor, no way to the port.
    pages->removeTab(pages->indexOf(motorTestPage));
    motorTestPage->setEnabled(false);
    editorGroup->hide();
    editorButton->setEnabled(false);
    terminalButton->hide();
    lineRecord->hide();
    // The board's keys would send to no board.
    for (QPushButton* key : displayKeys)
        key->setEnabled(false);
    if (auto* outer = qobject_cast<QBoxLayout*>(layout())) outer->insertWidget(1, bar);
    programCaption = [caption] { return caption; };
    setWindowTitle(caption);
}

void DebugWindow::ShowRecordedIntervals(std::optional<int> debugMs, std::optional<int> displayMs) {
    // The fields take their step and limits; what the recording does not tell stays.
    const auto show = [](QSpinBox* field, std::optional<int> ms) {
        if (!ms) return;
        const int step = qh::DebugSession::IntervalStepMs;
        field->setValue(std::clamp((*ms + step / 2) / step * step, qh::DebugSession::MinIntervalMs,
                                   qh::DebugSession::MaxIntervalMs));
    };
    show(debugIntervalField, debugMs);
    show(displayIntervalField, displayMs);
}

void DebugWindow::ReplayRestarted() {
    // The recording is fed again from its start: the scope starts over with it, rather than
    // drawing the start after the end.
    if (!scope->Recording()) return;
    scope->StopRecording();
    scope->StartRecording();
}

void DebugWindow::PausePoll(bool paused) {
    if (paused)
        pollTimer->stop();
    else if (isVisible())
        pollTimer->start();
}
