#pragma once
#include <QString>

namespace qh::cli {

// A recording fed through the monitor's receive path as fast as it goes, its rows into
// csvPath in the scope's CSV format; nothing is printed but errors. Exit code as monitor's.
// A board that came back with other names goes on in files beside csvPath (name-2.csv).
int ReplayToCsv(const QString& replayPath, const QString& csvPath);

} // namespace qh::cli
