/*
 * Text goes to the terminal widget in the colour its role maps to, while progress goes to
 * whichever callbacks are installed.
 */
#include "app/TerminalConsole.h"

#include "app/TerminalWidget.h"

namespace qh {

QColor RoleColour(Role role) {
    switch (role) {
    case Role::Progress:
        return QColor(0, 255, 0);
    case Role::Ok:
        return QColor(255, 255, 0);
    case Role::Error:
        return QColor(255, 80, 80);
    case Role::Plain:
        break;
    }
    return QColor(255, 255, 255);
}

void TerminalConsole::Write(const QString& text, Role role) {
    terminal->WriteText(text, RoleColour(role));
}
void TerminalConsole::Clear() {
    terminal->Clear();
}
void TerminalConsole::Progress(const QString& step, qint64 done, qint64 total) {
    // Without a callback the step is dropped; nothing of it reaches the terminal.
    if (onProgress) onProgress(step, done, total);
}
void TerminalConsole::ProgressDone() {
    if (onProgressDone) onProgressDone();
}

} // namespace qh
