#pragma once
#include "link/ReceiveDispatch.h"

#include <QDialog>

class QTimer;

// The debug window: the tool's working window for a connected board.
class TFDebug : public QDialog, public qh::DebugReceiver {
    Q_OBJECT
public:
    TFDebug();
    ~TFDebug() override;

    // DebugReceiver
    bool Recording() const override { return RecordingFlag; }
    void ScopeStep(const qh::Payload& p) override;
    void ReceiveDebugData(const qh::Payload& p) override;
    void ReceiveAnalogLabel(uint8_t index, const qh::Payload& p) override;
    void ReceiveDisplayLine(uint8_t line, const qh::Payload& p) override;
    void ReceiveSyncReply() override;
    void ReceiveVersion(const qh::Payload& p) override;
    void ReceiveRunState(const qh::Payload& p) override;
    void ResetNoDataTicks() override { NoDataTicks = 0; }

    int SEAdresse() const { return address; }
    QTimer* Timer1;
    bool RecordingFlag = false;
    uint32_t NoDataTicks = 0;

private:
    int address = 0;
};
