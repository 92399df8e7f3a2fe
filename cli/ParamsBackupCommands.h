#pragma once
#include "cli/Cli.h"
#include "link/SerialLink.h"
#include "params/ParamBackup.h"
#include "params/ParamDiff.h"
#include "params/SetTransfer.h"

#include <QJsonObject>
#include <memory>

namespace qh::cli {

// Shared by the params commands (ParamsCommand.cpp); each prints what is wrong.
bool ParseSet(const QString& text, int& set);
// The debug window's stored device address, or --address N.
bool ParseAddress(Options& opts, uint8_t& address);
// A parameter file that must exist (the window loads defaults for a missing one; on
// the command line that would hide a typo).
bool LoadExisting(const QString& file, ParamRecord& r);

// A link of its own with the set transfer on it; no poll runs, so no pauses.
struct BoardLink {
    SerialLink link;
    std::unique_ptr<SetTransfer> sets; // after the link: ends before it
    // Resolves and opens the port (see OpenPort); false with the reason printed.
    bool Open(const QString& port, uint8_t address);
};

// A record's fields as the editor shows them, and a diff, for --json (ParamsCommand.cpp).
QJsonObject RecordJson(const ParamRecord& r);
QJsonObject DiffJson(const ParamDiffResult& d);

// params backup / restore / diff; false when sub is none of them.
bool RunParamsBackupCommand(const QString& sub, Options& opts, int& exitCode);

} // namespace qh::cli
