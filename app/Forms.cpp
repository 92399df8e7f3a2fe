#include "app/Forms.h"

#include <QByteArray>

TFMain* FMain = nullptr;
TFDebug* FDebug = nullptr;
TFQH_Config* FQH_Config = nullptr;
TFUpdate* FUpdate = nullptr;

namespace {
QByteArray firstArgument;
}

void SetFirstArgument(const char* arg) {
    firstArgument = arg ? QByteArray(arg) : QByteArray();
}
bool FirstArgumentIsNoQh() {
    return firstArgument == "/no_qh";
}
