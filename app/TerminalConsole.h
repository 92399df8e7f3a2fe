#pragma once
#include "base/Console.h"

#include <QColor>
#include <functional>

class TerminalWidget;

namespace qh {

// The desktop program's console: the terminal, in the system's colours.
class TerminalConsole : public Console {
public:
    explicit TerminalConsole(TerminalWidget* terminal) : terminal(terminal) {}
    void Write(const QString& text, Role role = Role::Plain) override;
    void Clear() override;
    void Progress(const QString& step, qint64 done, qint64 total) override;
    void ProgressDone() override;
    // Where the readable progress goes (the main window's progress bar).
    std::function<void(const QString&, qint64, qint64)> onProgress;
    std::function<void()> onProgressDone;
    // The last line of console text written (the board's bytes not counted), past the
    // bootloader's closing "Reset...": what a failed command names as its cause.
    QString LastLine() const;

private:
    static bool SaysSomething(const QString& line);
    TerminalWidget* terminal;
    QString currentLine;
    QString lastLine;
};

QColor RoleColour(Role role);

} // namespace qh
