#pragma once
#include "base/Console.h"
#include "firmware/FlashImage.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qh {

// The key texts of the two decoding passes of *.hcx files (settings HcxKey1 and
// HcxKey2 of subkey "Setup", Windows-1252 text used as its single-byte codes).
struct HcxKeys {
    QByteArray key1;
    QByteArray key2;
    bool Configured() const { return !key1.isEmpty() && !key2.isEmpty(); }
    static HcxKeys FromSettings();
};

enum class ReadResult { Ok, Failed, CannotOpen };

// Reads a *.hex or *.hcx file into image (flash, size), reporting in
// console as the update does; "OK" is printed only when portOpen. The image is
// erased to 0xFF first. On CannotOpen, error holds the platform's message for the file.
ReadResult ReadFirmwareFile(const QString& fileName, Console& console, FirmwareImage& image, bool portOpen,
                            const HcxKeys& keys, QString* error = nullptr);

// The two decoding passes over a *.hcx file's text (line breaks at its very end
// removed first); nullopt when a pass fails or the keys are not configured.
std::optional<QByteArray> DecodeHcxText(const QByteArray& text, const HcxKeys& keys);
// The encoder that makes such files (keys must be configured).
QByteArray EncodeHcxText(const QByteArray& hexText, const HcxKeys& keys);

// The line after "Fehler bei Dekodierung!" when HcxKey1/HcxKey2 are not set: where to set them.
QString HcxKeysMissingText();

} // namespace qh
