/*
 * Builds the shared image on the first call and returns that same object afterwards.
 */
#include "firmware/FlashImage.h"

namespace qh {
FirmwareImage& TheFirmwareImage() {
    static FirmwareImage image;
    return image;
}
} // namespace qh
