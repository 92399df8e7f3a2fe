/*
 * Turns the bytes of a version list into lines and derives tabs, rows and details from them.
 * Nothing is cached: Tabs and Rows scan for the markers at each call and reach an entry's parts by
 * fixed offsets from its marker line. Markers and titles are passed around as line indexes, so
 * they hold only as long as versionLines is unchanged.
 */
#include "update/VersionList.h"

#include "base/SafeFile.h"
#include "base/Windows1252.h"
#include "update/TransferLimits.h"

#include <QStringDecoder>

namespace qh::update {

QStringList SplitVersionText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence has the whole text decoded again as Windows-1252, so a list never mixes
    // the two encodings.
    if (utf8.hasError()) text = FromWindows1252(bytes);
    // CR LF goes first; otherwise each pair would become two breaks and shift the offsets within
    // an entry.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool ReadVersionFile(const QString& path, QStringList& lines) {
    QByteArray bytes;
    if (!ReadWholeFile(path, MaxVersionListBytes, bytes, nullptr)) return false;
    lines = SplitVersionText(bytes);
    return true;
}

// "Motorix V1.20" gives "Motorix"; a title of nothing but V's gives an empty name.
QString TitleTabName(const QString& title) {
    qsizetype start = 0;
    while (start < title.size() && title[start] == QLatin1Char('V'))
        ++start;
    qsizetype end = title.indexOf(QLatin1Char('V'), start);
    if (end < 0) end = title.size();
    return title.mid(start, end - start).trimmed();
}

// The range check lets callers add offsets to a marker near the end of a cut-off list without
// checking themselves.
QString VersionList::Line(qsizetype i) const {
    return i >= 0 && i < versionLines.size() ? versionLines[i] : QString();
}

std::vector<int> VersionList::Markers() const {
    std::vector<int> m;
    for (qsizetype i = 0; i < versionLines.size(); ++i)
        if (versionLines[i].contains(EntryMarker)) m.push_back(int(i));
    return m;
}

bool VersionList::IsBeta(int marker) const {
    return Line(marker + 2).contains(BetaMarker);
}

QString VersionList::EntryTabName(int marker) const {
    return IsBeta(marker) ? BetaTab : TitleTabName(Line(marker + 1));
}

// Positions are absolute even when a product is missing: Tool, Motorix, X becomes Motorix, X,
// Tool, as Tool moves to 2 and the others slide down.
void OrderTabs(QStringList& tabs) {
    static const QString order[] = {SteerBoardProduct, MotorixProduct, ToolProduct};
    for (int pos = 0; pos < 3; ++pos) {
        qsizetype from = -1;
        for (qsizetype i = 0; i < tabs.size(); ++i)
            if (tabs[i].compare(order[pos], Qt::CaseInsensitive) == 0) {
                from = i;
                break;
            }
        if (from < 0) continue;
        tabs.move(from, qMin<qsizetype>(pos, tabs.size() - 1));
    }
}

QStringList VersionList::Tabs(bool haveUser) const {
    QStringList tabs;
    for (int m : Markers()) {
        if (!Visible(m, haveUser)) continue;
        // A title without a product word gives a tab without a name; as every
        // title contains the empty name, that tab lists every entry but the betas.
        const QString name = EntryTabName(m);
        if (!tabs.contains(name, Qt::CaseInsensitive)) tabs << name;
    }
    OrderTabs(tabs);
    return tabs;
}

std::vector<VersionRow> VersionList::Rows(const QString& tab, bool haveUser) const {
    std::vector<VersionRow> rows;
    for (int m : Markers()) {
        if (!Visible(m, haveUser)) continue;
        const bool beta = IsBeta(m);
        const QString title = Line(m + 1);
        // Betas appear in their own tab only. Other titles need just contain the tab's name, so
        // one entry can appear in several tabs.
        const bool member = beta ? tab == BetaTab : title.contains(tab, Qt::CaseSensitive);
        if (!member) continue;
        // Padding does not shorten a title longer than the column. Line m + 5 is the first line of
        // the description.
        rows.push_back({title.trimmed().leftJustified(RowTitleWidth, QLatin1Char(' ')) + Line(m + 5), m + 1});
    }
    return rows;
}

QStringList VersionList::Details(int t) const {
    QStringList out;
    if (!Line(t + 2).trimmed().isEmpty()) out << QStringLiteral("## Requires ") + Line(t + 2) << QString();
    for (qsizetype i = qMax(0, t + 4); i < versionLines.size() && !versionLines[i].contains(EntryMarker); ++i)
        out << versionLines[i];
    return out;
}

} // namespace qh::update
