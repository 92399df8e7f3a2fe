#include "app/Umain.h"

// Serial firmware update and EEPROM re-initialisation: not built yet.
void TFMain::BFirmwareupdateClick() {}
void TFMain::EepromReinit() {}
