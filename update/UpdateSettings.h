#pragma once
#include <QString>

// Where the versions browser finds its server, and the settings it keeps.
namespace qh::update {

// The fixed part of the list's address on the server.
inline const QString VersionListPath = QStringLiteral("/files/QH-Versions.txt");
inline const QString DefaultServer = QStringLiteral("www.quendelhorn.example");
// Settings of subkey "Update".
inline const QString SettingsSubkey = QStringLiteral("Update");
inline const QString ServerValue = QStringLiteral("Server");
// Setting of subkey "Setup": a file of CA certificates trusted besides the system's
// (a self-hosted https server).
inline const QString CaFileValue = QStringLiteral("CAFile");

} // namespace qh::update
