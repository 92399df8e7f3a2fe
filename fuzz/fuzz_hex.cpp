// *.hex files as the update reads them: from disk through ReadFirmwareFile into
// the image's flash and size.
#include "firmware/FirmwareFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
class Quiet : public qh::Console {
public:
    void Write(const QString&, qh::Role) override {}
    void Clear() override {}
};
QTemporaryDir* dir = nullptr;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto image = std::make_unique<qh::FirmwareImage>();
    if (!dir) dir = new QTemporaryDir();
    const QString path = dir->filePath(QStringLiteral("firmware.hex"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    Quiet console;
    image->size = 0;
    QString error;
    const qh::ReadResult r = qh::ReadFirmwareFile(path, console, *image, true, qh::HcxKeys{}, &error);
    if (r == qh::ReadResult::CannotOpen) std::abort(); // it is there and readable
    if (image->size > qh::FlashImageCapacity) std::abort();
    return 0;
}
