#pragma once
#include "base/Console.h"
#include "firmware/FlashImage.h"

#include <QByteArrayView>

namespace qh {

// Reads the records of an Intel HEX text into image.flash and raises
// image.size to the highest end address; reports every problem in console.
// False at the first line that cannot be read: the image then holds what the lines
// before it put there. Lines end at CR LF, LF or CR.
bool ReadIntelHexText(QByteArrayView text, Console& console, FirmwareImage& image);

} // namespace qh
