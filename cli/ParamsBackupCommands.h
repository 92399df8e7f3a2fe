#pragma once
#include "cli/Cli.h"
#include "params/ParamBackup.h"

namespace qh {
class SerialLink;
class SetTransfer;
} // namespace qh

namespace qh::cli {

// params backup / restore / diff; false when sub is none of them.
bool RunParamsBackupCommand(const QString& sub, Options& opts, int& exitCode);

// The backup before update and eeprom-reinit on the port they have open (nothing with
// --no-backup); prints the folder. False: the user stopped the command.
bool BackupBeforeUpdate(SerialLink& link, bool skip);

} // namespace qh::cli
