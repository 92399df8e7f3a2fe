#pragma once
#include "app/MainWindow.h"
#include "app/program/ProgramWindows.h"
#include "debug/DebugWindow.h"
#include "link/BoardSession.h"
#include "params/ParameterEditor.h"
#include "update/VersionsWindow.h"

namespace qh::test {

// The program as start-up makes it: one board session and the four windows over it.
struct ProgramUnderTest {
    BoardSession session;
    ProgramWindows windows{session};
    MainWindow* const main = windows.main;
    DebugWindow* const debug = windows.debug;
    ParameterEditor* const editor = windows.editor;
    VersionsWindow* const versions = windows.versions;
    SerialLink& Link() { return session.Link(); }
};

} // namespace qh::test
