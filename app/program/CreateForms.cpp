/*
 * Creates and destroys the four global windows and routes what the main window's link dispatches
 * to the debug window and the parameter editor. FMain comes first because the receivers are
 * registered through its link.
 */
#include "app/Forms.h"

#include "app/MainWindow.h"
#include "debug/DebugWindow.h"
#include "params/ParameterEditor.h"
#include "update/VersionsWindow.h"

void CreateForms() {
    FMain = new MainWindow();
    FDebug = new DebugWindow();
    FQH_Config = new ParameterEditor();
    FUpdate = new VersionsWindow();
    FMain->link->Dispatch().SetDebugReceiver(FDebug);
    FMain->link->Dispatch().SetParamReceiver(FQH_Config);
}

// The receivers are cleared before the windows they point to are deleted. Each pointer ends up
// null, so a second call does nothing.
void DestroyForms() {
    if (FMain) {
        FMain->link->Dispatch().SetDebugReceiver(nullptr);
        FMain->link->Dispatch().SetParamReceiver(nullptr);
    }
    delete FUpdate;
    FUpdate = nullptr;
    delete FQH_Config;
    FQH_Config = nullptr;
    delete FDebug;
    FDebug = nullptr;
    delete FMain;
    FMain = nullptr;
}
