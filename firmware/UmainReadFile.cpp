#include "app/Umain.h"

// The firmware file reader: not built yet.
bool TFMain::ReadFirmwareFile(const QString&) { return false; }
