#include "app/Umain.h"

// The bootloader operations: not built yet.
bool TFMain::BootConnect() { return false; }
bool TFMain::BootEraseFlash() { return false; }
bool TFMain::BootWriteFlash(uint32_t) { return false; }
bool TFMain::BootVerifyFlash(uint32_t) { return false; }
void TFMain::BootPresetEeprom() {}
void TFMain::BootLeave() {}
