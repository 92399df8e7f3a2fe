#pragma once
#include "update/VersionsBrowser.h"

#include <QString>
#include <optional>

namespace qh::cli {

// Where an entry of the version list comes from and goes: --server and --downloads as
// the user gave them (nullopt: the setting, the Downloads folder).
struct VersionSource {
    std::optional<QString> server;
    std::optional<QString> downloads;
};

// The entry titled title fetched as `qhtool versions --download TITLE` fetches it (the
// list first, the stored credentials, the required tool offered); entry holds its file
// when that arrived whole. The exit code: Success only with the file.
int FetchVersionEntry(const VersionSource& source, const QString& title,
                      std::optional<update::EntryDownload>& entry);

} // namespace qh::cli
