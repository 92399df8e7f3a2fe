#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <cstdint>

namespace qh {

// Windows-1252, the single-byte text of the boards, the files and the keys.
// The five codes it leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// controls of the same value, as Windows converts them.
QChar FromWindows1252(uint8_t code);
QString FromWindows1252(QByteArrayView bytes);
// Characters the code page cannot hold become '?'.
QByteArray ToWindows1252(const QString& text);
bool Windows1252Assigned(uint8_t code);

} // namespace qh
