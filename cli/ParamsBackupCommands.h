#pragma once
#include "cli/Cli.h"
#include "params/ParamBackup.h"

namespace qh {
class SerialLink;
class SetTransfer;
} // namespace qh

namespace qh::cli {

// Shared by the params commands (ParamsCommand.cpp); each prints what is wrong.
bool ParseSet(const QString& text, int& set);
// The debug window's stored device address, or --address N.
bool ParseAddress(Options& opts, uint8_t& address);
// A parameter file that must exist (the window loads defaults for a missing one; on
// the command line that would hide a typo).
bool LoadExisting(const QString& file, ParamRecord& r);

// params backup / restore / diff; false when sub is none of them.
bool RunParamsBackupCommand(const QString& sub, Options& opts, int& exitCode);

// The backup before update and eeprom-reinit on the port they have open (nothing with
// --no-backup); prints the folder. False: the user stopped the command.
bool BackupBeforeUpdate(SerialLink& link, bool skip);

} // namespace qh::cli
