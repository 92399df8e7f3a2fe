#include "app/Umain.h"

// ISP flashing through avrdude: not built yet.
void TFMain::Button1Click() {}
