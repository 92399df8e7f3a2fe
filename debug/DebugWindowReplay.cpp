// The debug window as the view of a recording: the same values, labels, display and
// scope, fed by a LinePlayer into a link that is never opened.
#include "debug/DebugWindow.h"
#include "debug/LineRecordControls.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

void DebugWindow::ShowAsReplay(QWidget* bar, const QString& caption) {
    replaying = true;
    // Nothing here may act on a board: no motor test, no editor, no way to the port.
    pages->removeTab(pages->indexOf(motorTestPage));
    motorTestPage->setEnabled(false);
    editorGroup->hide();
    editorButton->setEnabled(false);
    terminalButton->hide();
    lineRecord->hide();
    if (auto* outer = qobject_cast<QBoxLayout*>(layout())) outer->insertWidget(1, bar);
    programCaption = [caption] { return caption; };
    setWindowTitle(caption);
}

void DebugWindow::PausePoll(bool paused) {
    if (paused)
        pollTimer->stop();
    else if (isVisible())
        pollTimer->start();
}
