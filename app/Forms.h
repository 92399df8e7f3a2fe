#pragma once

class MainWindow;
class DebugWindow;
class ParameterEditor;
class VersionsWindow;

// The four windows, created once at start in this order and alive for the whole run.
extern MainWindow* FMain;
extern DebugWindow* FDebug;
extern ParameterEditor* FQH_Config;
extern VersionsWindow* FUpdate;

// Start-up step 2: creates FMain, FDebug, FQH_Config, FUpdate and wires the
// receive dispatch to the debug window and the parameter editor.
void CreateForms();
void DestroyForms();

// The first command-line argument, for the "/no_qh" switch.
void SetFirstArgument(const char* arg);
bool FirstArgumentIsNoQh();
