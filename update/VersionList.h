#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace qh::update {

// The tab that collects the beta builds.
inline const QString BetaTab = QStringLiteral("** BETA **");
// The product words of the tabs that come first; the first two are the boards' firmware.
inline const QString SteerBoardProduct = QStringLiteral("SteerBoard");
inline const QString MotorixProduct = QStringLiteral("Motorix");
inline const QString ToolProduct = QStringLiteral("Quendelhorn-Tool");
// Marker of an entry's first line; it may stand anywhere in the line.
inline const QString EntryMarker = QStringLiteral("###");
// A URL line containing this marks a beta build.
inline const QString BetaMarker = QStringLiteral("QH_Beta");
// The title column of a list row is padded to this width.
inline constexpr int RowTitleWidth = 50;
// The list box's row table is sized for this many rows and grows beyond it.
inline constexpr int EntryStartSlots = 100;

// Splits a downloaded list into lines (CR LF, LF or CR); UTF-8 when valid, else Windows-1252.
QStringList SplitVersionText(const QByteArray& bytes);
// Reads a stored list; false when the file cannot be read.
bool ReadVersionFile(const QString& path, QStringList& lines);

// The tab name of a title: its first run without a capital V (leading V's skipped), trimmed.
QString TitleTabName(const QString& title);

// One row of the list box: its text and the line index of its entry's title.
struct VersionRow {
    QString text;
    int titleLine = 0;
};

// The version list and everything derived from it. Entries start at every line
// containing "###" (line m); m+1 title, m+2 file URL, m+3 required tool version,
// m+4 required tool URL, m+5... description. Lines past the end read as empty.
class VersionList {
public:
    QStringList versionLines;

    QString Line(qsizetype i) const;
    std::vector<int> Markers() const;
    bool IsBeta(int marker) const;
    // Beta entries exist only for a user with a name.
    bool Visible(int marker, bool haveUser) const { return haveUser || !IsBeta(marker); }
    QString EntryTabName(int marker) const;

    // Tab names in display order: first appearance, case-insensitive duplicates
    // dropped, then SteerBoard to 0, Motorix to 1, Quendelhorn-Tool to 2.
    QStringList Tabs(bool haveUser) const;
    // The rows of one tab, in list order.
    std::vector<VersionRow> Rows(const QString& tab, bool haveUser) const;
    // Details of the entry whose title is at titleLine.
    QStringList Details(int titleLine) const;

    // Entry fields by title line t.
    QString FileUrl(int t) const { return Line(t + 1); }
    QString RequiredVersion(int t) const { return Line(t + 2); }
    QString RequiredToolUrl(int t) const { return Line(t + 3); }
};

// Moves to absolute positions, never past the last one; used by Tabs().
void OrderTabs(QStringList& tabs);

} // namespace qh::update
