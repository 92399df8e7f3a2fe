#include "app/Dialogs.h"
#include "app/Umain.h"
#include "firmware/FirmwareFile.h"
#include "link/SerialLink.h"

bool TFMain::ReadFirmwareFile(const QString& fileName) {
    QString error;
    const qh::ReadResult result =
        qh::ReadFirmwareFile(fileName, TermConsole(), qh::TheFirmwareImage(), ComPort1->IsOpen(),
                             qh::HcxKeys::FromSettings(), &error);
    if (result == qh::ReadResult::CannotOpen) {
        // A file that cannot be opened is a platform error: the standard exception display.
        qh::TheDialogs().ShowException(error);
        return false;
    }
    return result == qh::ReadResult::Ok;
}
