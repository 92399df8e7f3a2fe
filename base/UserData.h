#pragma once
#include <QString>

namespace qh {

// The tool's folder in the user's data location (Downloads, Backups); empty when the
// platform has none.
QString DefaultUserDataFolder();

} // namespace qh
