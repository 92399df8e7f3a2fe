#include "app/Umain.h"

// ISP flashing through avrdude: not built yet.
void TFMain::Button1Click() {}
void TFMain::FlashBootloaderIsp() {}
QString TFMain::RunAvrdude(const QString&, const QString&) { return {}; }
