#include "debug/Udebug.h"

#include <QTimer>

TFDebug::TFDebug() : QDialog(nullptr), Timer1(new QTimer(this)) {
    setObjectName(QStringLiteral("FDebug"));
    setWindowTitle(QStringLiteral("Quendelhorn Tool"));
    Timer1->setInterval(50);
    Timer1->setTimerType(Qt::PreciseTimer);
}
TFDebug::~TFDebug() = default;

void TFDebug::ScopeStep(const qh::Payload&) {}
void TFDebug::ReceiveDebugData(const qh::Payload&) {}
void TFDebug::ReceiveAnalogLabel(uint8_t, const qh::Payload&) {}
void TFDebug::ReceiveDisplayLine(uint8_t, const qh::Payload&) {}
void TFDebug::ReceiveSyncReply() {}
void TFDebug::ReceiveVersion(const qh::Payload&) {}
void TFDebug::ReceiveRunState(const qh::Payload&) {}
