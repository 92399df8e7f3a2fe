// The firmware file reader on outside text: the HEX records directly (first byte
// even) or the enciphered form's two passes first (first byte odd).
#include "firmware/FirmwareFile.h"
#include "firmware/IntelHex.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
class Quiet : public qh::Console {
public:
    void Write(const QString& text, qh::Role) override { chars += text.size(); }
    void Clear() override {}
    qsizetype chars = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto image = std::make_unique<qh::FirmwareImage>();
    if (size == 0) return 0;
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    Quiet console;
    image->size = 0;
    if (data[0] & 1) {
        const std::optional<QByteArray> hex =
            qh::DecodeHcxText(text, qh::HcxKeys{"fuzz key 1", "fuzz key 2"});
        if (hex) qh::ReadIntelHexText(*hex, console, *image);
    } else {
        qh::ReadIntelHexText(text, console, *image);
    }
    return 0;
}
