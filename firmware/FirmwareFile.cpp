#include "firmware/FirmwareFile.h"

// Placeholder until the reader is built.
namespace qh {
HcxKeys HcxKeys::FromSettings() { return {}; }
ReadResult ReadFirmwareFile(const QString&, Console&, FirmwareImage&, bool, const HcxKeys&, QString*) {
    return ReadResult::Failed;
}
std::optional<QByteArray> DecodeHcxText(const QByteArray&, const HcxKeys&) { return std::nullopt; }
QByteArray EncodeHcxText(const QByteArray&, const HcxKeys&) { return {}; }
} // namespace qh
