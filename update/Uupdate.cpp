#include "update/Uupdate.h"

TFUpdate::TFUpdate() : QDialog(nullptr) {
    setObjectName(QStringLiteral("FUpdate"));
    setWindowTitle(QStringLiteral("Online-Versions"));
}
TFUpdate::~TFUpdate() = default;
