/*
 * Hands the main window's bootloader operations to one session, made on the first call and kept in
 * Boot for those that follow. ComPort1 is dereferenced as the session is made, so the port must
 * exist by then. The session's callback switches the window's buttons through the captured this.
 */
#include "app/Umain.h"

#include "app/Wait.h"
#include "firmware/BootloaderSession.h"
#include "firmware/FlashImage.h"

// The main window's bootloader operations: the session does the work in the terminal.
qh::BootloaderSession& TFMain::BootSession() {
    if (!Boot)
        Boot =
            std::make_unique<qh::BootloaderSession>(*ComPort1, TermConsole(), nullptr, qh::TheFirmwareImage(),
                                                    [this](bool on) { SetButtonsEnabled(on); });
    return *Boot;
}

bool TFMain::BootConnect() {
    return BootSession().BootConnect();
}
bool TFMain::BootEraseFlash() {
    return BootSession().BootEraseFlash();
}
bool TFMain::BootWriteFlash(uint32_t size) {
    return BootSession().BootWriteFlash(size);
}
bool TFMain::BootVerifyFlash(uint32_t size) {
    return BootSession().BootVerifyFlash(size);
}
void TFMain::BootPresetEeprom() {
    BootSession().BootPresetEeprom();
}
void TFMain::BootLeave() {
    BootSession().BootLeave();
}
