#pragma once
#include <QString>

namespace qh {

// What the program says of itself in captions, the terminal and the debug window.
inline const QString ProgramVersion = QStringLiteral("V1.50");
inline const QString WebAddress = QStringLiteral("www.quendelhorn.example");

} // namespace qh
