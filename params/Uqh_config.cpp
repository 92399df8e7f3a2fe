#include "params/Uqh_config.h"

TFQH_Config::TFQH_Config() : QDialog(nullptr) {
    setObjectName(QStringLiteral("FQH_Config"));
    setWindowTitle(QStringLiteral("Quendelhorn Parametereinstellungen"));
}
TFQH_Config::~TFQH_Config() = default;

void TFQH_Config::ShowRxChannels(const qh::Payload&) {}
void TFQH_Config::SetParamSet(int) {}
void TFQH_Config::ReceiveParamSet(const qh::Payload&) {}
void TFQH_Config::ShowParamPages() {}
