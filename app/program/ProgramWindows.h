#pragma once
#include <memory>

class MainWindow;
class DebugWindow;
class ParameterEditor;
class VersionsWindow;
namespace qh {
class BoardSession;
}

// The program's four windows over one board session, created in this order at start-up and
// alive for the whole run. This is the one place that knows all of them: it wires what one
// window needs of another and routes received frames to the debug window and the editor.
class ProgramWindows {
public:
    // pagesWithoutBoard: "/no_qh", the editor's pages are shown without board data.
    explicit ProgramWindows(qh::BoardSession& session, bool pagesWithoutBoard = false);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // A stop signal (SIGTERM, SIGHUP, Ctrl-C): bootloader work ends at once, its board
    // still getting the exit command, then the program closes as through its window.
    void StopForSignal();

    MainWindow* main;
    DebugWindow* debug;
    ParameterEditor* editor;
    VersionsWindow* versions;

private:
    qh::BoardSession& session;
};
