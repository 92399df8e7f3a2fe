#include "app/TerminalConsole.h"

#include "app/TerminalWidget.h"

#include <algorithm>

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
    for (const QChar c : text) {
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            currentLine += c;
            continue;
        }
        if (SaysSomething(currentLine)) lastLine = currentLine.trimmed();
        currentLine.clear();
    }
}

// The closing "Reset..." and a header's underline say nothing of how a command went.
bool TerminalConsole::SaysSomething(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty() || text == QLatin1String("Reset...")) return false;
    return !std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char('='); });
}

QString TerminalConsole::LastLine() const {
    return SaysSomething(currentLine) ? currentLine.trimmed() : lastLine;
}
void TerminalConsole::Clear() {
    terminal->Clear();
    currentLine.clear();
    lastLine.clear();
}
void TerminalConsole::Progress(const QString& step, qint64 done, qint64 total) {
    if (onProgress) onProgress(step, done, total);
}
void TerminalConsole::ProgressDone() {
    if (onProgressDone) onProgressDone();
}

} // namespace qh
