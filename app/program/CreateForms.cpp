#include "app/Forms.h"

#include "app/Umain.h"
#include "debug/Udebug.h"
#include "params/Uqh_config.h"
#include "update/Uupdate.h"

void CreateForms() {
    FMain = new TFMain();
    FDebug = new TFDebug();
    FQH_Config = new TFQH_Config();
    FUpdate = new TFUpdate();
    FMain->ComPort1->Dispatch().SetDebugReceiver(FDebug);
    FMain->ComPort1->Dispatch().SetParamReceiver(FQH_Config);
}

void DestroyForms() {
    if (FMain) {
        FMain->ComPort1->Dispatch().SetDebugReceiver(nullptr);
        FMain->ComPort1->Dispatch().SetParamReceiver(nullptr);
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
