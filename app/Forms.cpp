/*
 * Holds the global window pointers, null until they are assigned, and a private copy of the first
 * command-line argument.
 */
#include "app/Forms.h"

#include <QByteArray>

MainWindow* FMain = nullptr;
DebugWindow* FDebug = nullptr;
ParameterEditor* FQH_Config = nullptr;
VersionsWindow* FUpdate = nullptr;

namespace {
QByteArray firstArgument;
}

void SetFirstArgument(const char* arg) {
    firstArgument = arg ? QByteArray(arg) : QByteArray();
}
bool FirstArgumentIsNoQh() {
    return firstArgument == "/no_qh";
}
