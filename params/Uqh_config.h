#pragma once
#include "link/ReceiveDispatch.h"

#include <QDialog>

// The parameter editor: the five parameter sets of the Steer-Board.
class TFQH_Config : public QDialog, public qh::ParamReceiver {
    Q_OBJECT
public:
    TFQH_Config();
    ~TFQH_Config() override;

    // ParamReceiver
    void ShowRxChannels(const qh::Payload& p) override;
    void SetParamSet(int set) override;
    void ReceiveParamSet(const qh::Payload& p) override;
    void ShowParamPages() override;
};
