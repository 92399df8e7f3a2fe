/*
 * Joins data location and settings name; an empty location stays empty, not "/quendelhorn-tool" at
 * the root.
 */
#include "base/UserData.h"

#include "base/SettingsStore.h"

#include <QStandardPaths>

namespace qh {

QString DefaultUserDataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + SettingsName;
}

} // namespace qh
