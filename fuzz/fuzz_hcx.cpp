// The enciphered firmware files (*.hcx) with a fixed pair of test keys: the two
// decoding passes over outside text, and files made by the encoder from outside
// HEX text, which must decode to that text and read as the plain file does.
#include "firmware/FirmwareFile.h"
#include "firmware/HcxCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
class Quiet : public qh::Console {
public:
    void Write(const QString&, qh::Role) override {}
    void Clear() override {}
};
QTemporaryDir* dir = nullptr;
const qh::HcxKeys Keys{QByteArray("Fuzz-Schl\xfc"
                                  "ssel 1"),
                       QByteArray("zweiter Schluessel")};

void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto plain = std::make_unique<qh::FirmwareImage>();
    static const auto enciphered = std::make_unique<qh::FirmwareImage>();
    if (!dir) dir = new QTemporaryDir();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    // Outside text as an enciphered file.
    (void)qh::DecodeHcxText(input, Keys);
    (void)qh::hcx::Base64Read(input);

    // Outside HEX text, enciphered by the encoder.
    QByteArray hex = input;
    while (hex.endsWith('\r') || hex.endsWith('\n'))
        hex.chop(1);
    const QByteArray file = qh::EncodeHcxText(hex, Keys);
    const std::optional<QByteArray> back = qh::DecodeHcxText(file, Keys);
    if (!back || *back != hex) std::abort();

    Quiet console;
    const QString hexPath = dir->filePath(QStringLiteral("f.hex"));
    const QString hcxPath = dir->filePath(QStringLiteral("f.hcx"));
    Put(hexPath, hex);
    Put(hcxPath, file);
    const qh::ReadResult a = qh::ReadFirmwareFile(hexPath, console, *plain, true, Keys);
    const qh::ReadResult b = qh::ReadFirmwareFile(hcxPath, console, *enciphered, true, Keys);
    if (a != b || plain->size != enciphered->size) std::abort();
    if (a == qh::ReadResult::Ok &&
        std::memcmp(plain->flash.data(), enciphered->flash.data(), plain->size) != 0)
        std::abort();
    return 0;
}
