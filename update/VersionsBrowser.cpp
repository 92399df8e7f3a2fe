/*
 * Drives the versions window: it fetches the list, shows it as tabs and rows, and downloads the
 * chosen entry with the tool it requires. CheckForUpdates goes through a host lookup, or straight
 * on behind a proxy, to DownloadVersionList; from there BuildTabs, FillVersionList and
 * SelectVersion each fill the next level of the view. entryStart ties list rows to title lines,
 * and currentDocName, set by the downloader's DocBegin signal, names the file that the code after
 * a Fetch works on. Busy() keeps a lookup or transfer from being started over another.
 */
#include "update/VersionsBrowser.h"

#include "base/Dialogs.h"
#include "update/ProxySetting.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>

namespace qh::update {

namespace {
// Every this many data blocks the caption grows by one mark.
constexpr int BlocksPerMark = 50;
} // namespace

// Both the tab and the file ending must fit: a .hex file from another tab is not taken for board
// firmware, nor is a manual from a board's tab.
bool EntryDownload::IsBoardFirmware() const {
    const bool boardTab = tab.compare(SteerBoardProduct, Qt::CaseInsensitive) == 0 ||
                          tab.compare(MotorixProduct, Qt::CaseInsensitive) == 0;
    return boardTab && (path.endsWith(QLatin1String(".hex"), Qt::CaseInsensitive) ||
                        path.endsWith(QLatin1String(".hcx"), Qt::CaseInsensitive));
}

// server and http are built from the setup member, not from the parameter moved into it, so setup
// must be declared before both.
VersionsBrowser::VersionsBrowser(BrowserView& v, BrowserSetup s, QObject* parent)
    : QObject(parent), view(v), setup(std::move(s)), server(ParseServer(setup.server)),
      http(setup.downloadsFolder) {
    http.SetTls(server.tls);
    connect(&http, &Downloader::DocBegin, this, &VersionsBrowser::DocumentBegun);
    connect(&http, &Downloader::DocData, this, &VersionsBrowser::DocumentDataArrived);
}

VersionsBrowser::~VersionsBrowser() {
    if (lookupId >= 0) QHostInfo::abortHostLookup(lookupId);
}

void VersionsBrowser::SetCredentials(const HttpCredentials& c) {
    credentials = c;
    http.SetCredentials(c.user, c.password);
}

// The list is stored under the last part of its server path, here QH-Versions.txt in the downloads
// folder.
QString VersionsBrowser::StoredListPath() const {
    return setup.downloadsFolder + QLatin1Char('/') + QFileInfo(VersionListPath).fileName();
}

// A negative lookupId means that no lookup is running.
bool VersionsBrowser::Busy() const {
    return http.Busy() || lookupId >= 0;
}

QString VersionsBrowser::Location() const {
    return QDir::toNativeSeparators(setup.downloadsFolder);
}

// Whole kilobytes, rounded down: 10000 bytes show as 9kB, and a file under 1024 bytes as 0kB.
QString VersionsBrowser::SizeText(const QString& name) const {
    const qint64 size = QFileInfo(setup.downloadsFolder + QLatin1Char('/') + name).size();
    return QString::number(size / 1024) + QStringLiteral("kB");
}

// Shows the list stored by an earlier download without using the network. A stored file that
// cannot be read is treated like a missing one.
void VersionsBrowser::Activate() {
    if (Busy()) return;
    QStringList lines;
    if (QFileInfo::exists(StoredListPath()) && ReadVersionFile(StoredListPath(), lines)) {
        list.versionLines = lines;
        BuildTabs();
    } else {
        Add(QString());
        Add(QStringLiteral("No previous version-data found. Please press 'Update'-Button..."));
    }
}

// ListUpdateFinished follows a started check, from here, from HostLookedUp or from FinishClose; a
// call while busy returns without it.
void VersionsBrowser::CheckForUpdates() {
    if (Busy()) return;
    view.TextClear();
    // Behind a proxy the proxy finds the server: a workshop's machine may not resolve
    // outside names at all.
    const QString proxy = server.valid ? ProxyFor(server.ListUrl()) : QString();
    if (!proxy.isEmpty()) {
        Add(QStringLiteral("Proxy: ") + proxy);
        emit ListUpdateFinished(DownloadVersionList());
        return;
    }
    Add(QStringLiteral("Trying to resolve ") + server.Scheme() + QStringLiteral("://") + server.host +
        QStringLiteral("..."));
    if (!server.valid) {
        Add(QStringLiteral("Error!"));
        Add(QStringLiteral("'%1' is no server address").arg(setup.server));
        emit ListUpdateFinished(false);
        return;
    }
    // The check continues in HostLookedUp; until then lookupId makes Busy() true.
    lookupId = QHostInfo::lookupHost(server.host, this, &VersionsBrowser::HostLookedUp);
}

void VersionsBrowser::HostLookedUp(const QHostInfo& info) {
    // Cleared before the download starts: a FinishClose during the fetch would otherwise take the
    // lookup for pending and report the end a second time.
    lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        Add(QStringLiteral("Error!"));
        Add(server.host + QStringLiteral(": ") +
            (info.error() != QHostInfo::NoError ? info.errorString() : QStringLiteral("no address")));
        emit ListUpdateFinished(false);
        return;
    }
    // The address is only shown; the download goes by the host name in ListUrl().
    Add(QStringLiteral("IP: ") + info.addresses().constFirst().toString());
    emit ListUpdateFinished(DownloadVersionList());
}

bool VersionsBrowser::DownloadVersionList() {
    if (http.Busy()) return false;
    view.ListClear();
    // With no rows and no selection, DownloadSelected has nothing to start from. The old lines
    // stay in list until a fetch succeeds, so after a failure SelectTab can still show them.
    entryStart.clear();
    selectedRow = -1;
    view.SetDownloadEnabled(false);
    Add(QStringLiteral("Getting version data..."));
    const FetchResult r = http.Fetch(server.ListUrl(), MaxVersionListBytes);
    // The list's download is over: the window is named for what it shows again.
    caption = QStringLiteral("Online-Versions");
    view.SetCaption(caption);
    if (!r.ok) {
        Add(QStringLiteral("Error while getting version informations."));
        if (!r.problem.isEmpty())
            Add(r.problem);
        else if (r.status != 0 && !r.aborted)
            AddStatusLines(r.status);
        return false;
    }
    view.TextClear();
    list.versionLines.clear();
    view.ListClear();
    // The lines were cleared above, so a failed read leaves no entries and FillVersionList says
    // that there is no version data.
    ReadVersionFile(setup.downloadsFolder + QLatin1Char('/') + currentDocName, list.versionLines);
    // This blank line becomes the end of the last entry's details.
    list.versionLines << QString();
    BuildTabs();
    return true;
}

void VersionsBrowser::DocumentBegun(const QString& name) {
    currentDocName = name;
    Add(QStringLiteral("Downloading ") + name + QStringLiteral("..."));
    // The space at the end separates the name from the progress marks appended later.
    caption = QStringLiteral("Downloading ") + name + QLatin1Char(' ');
    view.SetCaption(caption);
}

void VersionsBrowser::DocumentDataArrived() {
    ++dataBlockCount;
    // With blocks of 4096 bytes, one mark stands for 50 * 4096 = 204800 bytes.
    if (dataBlockCount % BlocksPerMark != 0) return;
    caption += QLatin1Char('#');
    view.SetCaption(caption);
}

void VersionsBrowser::BuildTabs() {
    tabs = list.Tabs(HaveUser());
    view.TabsSet(tabs);
    // -1 stands for no tab; FillVersionList then shows an empty list.
    tabIndex = tabs.isEmpty() ? -1 : 0;
    if (tabIndex >= 0) view.TabsSelect(tabIndex);
    FillVersionList();
}

void VersionsBrowser::SelectTab(int index) {
    if (index < 0 || index >= tabs.size()) return;
    tabIndex = index;
    FillVersionList();
}

// Rows and entryStart grow together, so row n of the list box belongs to entryStart[n]. Anything
// that adds, drops or sorts rows must do the same to both.
void VersionsBrowser::FillVersionList() {
    view.ListClear();
    view.TextClear();
    entryStart.clear();
    entryStart.reserve(EntryStartSlots);
    selectedRow = -1;
    const bool haveTab = tabIndex >= 0 && tabIndex < tabs.size();
    const std::vector<VersionRow> rows =
        haveTab ? list.Rows(tabs[tabIndex], HaveUser()) : std::vector<VersionRow>{};
    for (const VersionRow& row : rows) {
        view.ListAdd(row.text);
        entryStart.push_back(row.titleLine);
    }
    if (entryStart.empty()) {
        Add(QStringLiteral("No version data available."));
        return;
    }
    view.SetDownloadEnabled(true);
    view.ListSelect(0);
    // Called directly, so the details appear whether or not the view reports the selection made
    // above.
    SelectVersion(0);
}

void VersionsBrowser::SelectVersion(int row) {
    // A row outside the list, such as -1 for none, leaves the selection and the text as they are.
    if (row < 0 || size_t(row) >= entryStart.size()) return;
    selectedRow = row;
    view.TextClear();
    view.TextScrollBar(false);
    for (const QString& line : list.Details(entryStart[size_t(row)]))
        view.TextAdd(line, TextKind::Details);
    view.TextScrollBar(true);
}

// A 404 without a reason gives "Error 404", "File not found !" and the URL; a 200 with a reason
// gives only the URL and that reason.
void VersionsBrowser::ReportFailure(const FetchResult& r, const QString& url) {
    // Aborted by closing the window: nobody is left to read it.
    if (r.aborted) return;
    // Our own reason after a success status is the whole story; "Error 200" would blame the server.
    if (r.problem.isEmpty() || r.status < 200 || r.status >= 300) AddStatusLines(r.status);
    Add(QStringLiteral("URL: ") + url);
    if (!r.problem.isEmpty()) Add(r.problem);
}

void VersionsBrowser::AddStatusLines(int status) {
    Add(QStringLiteral("Error ") + QString::number(status));
    if (status == 401) Add(QStringLiteral("Permission denied !"));
    if (status == 404) Add(QStringLiteral("File not found !"));
}

// Fetches the selected entry's file, then the tool it requires. False can also mean that only the
// tool failed; lastDownload is set in that case, as the entry's own file has arrived.
bool VersionsBrowser::DownloadSelected() {
    if (selectedRow < 0 || size_t(selectedRow) >= entryStart.size() || Busy()) return false;
    const int t = entryStart[size_t(selectedRow)];
    const QString url = list.FileUrl(t);
    view.SetDownloadEnabled(false);
    // Forgotten first, so that a failed download does not leave the previous one standing as the
    // latest.
    lastDownload.reset();
    dataBlockCount = 0;
    view.TextClear();
    Add(QStringLiteral("Connecting to host..."));
    const FetchResult r = http.Fetch(QUrl(url.trimmed()));
    if (!r.ok) {
        ReportFailure(r, url);
        return false;
    }
    Add(QString());
    Add(QStringLiteral("File: ") + currentDocName);
    Add(QStringLiteral("Location: ") + Location());
    Add(QStringLiteral("Size: ") + SizeText(currentDocName));
    const bool haveTab = tabIndex >= 0 && tabIndex < tabs.size();
    // Recorded before FetchRequiredTool, whose own download replaces currentDocName.
    lastDownload = EntryDownload{setup.downloadsFolder + QLatin1Char('/') + currentDocName,
                                 haveTab ? tabs[tabIndex] : QString(), list.Line(t).trimmed()};
    const bool toolOk = FetchRequiredTool(t);
    view.SetDownloadEnabled(true);
    caption = QStringLiteral("Online Versions ");
    view.SetCaption(caption);
    return toolOk;
}

// True also when nothing had to be fetched or the user declined; false only when a download was
// tried and failed.
bool VersionsBrowser::FetchRequiredTool(int t) {
    const QString required = list.RequiredVersion(t);
    if (required.trimmed().isEmpty()) return true;
    const QString toolUrl = list.RequiredToolUrl(t);
    const QString name = PlainFileName(toolUrl.section(QLatin1Char('/'), -1));
    // Without a toolTitle callback the title is empty and cannot contain the required version, so
    // the checks below go on.
    const QString title = setup.toolTitle ? setup.toolTitle() : QString();
    if (title.contains(required)) {
        Add(QString());
        Add(QStringLiteral(
            "You are already running the required Quendelhorn-Tool-Version.  No need to download..."));
        return true;
    }
    // An empty name would test the downloads folder itself, which exists, and the tool would
    // wrongly count as present. A file is recognised by its name alone.
    if (!name.isEmpty() && QFileInfo::exists(setup.downloadsFolder + QLatin1Char('/') + name)) {
        Add(QString());
        Add(name + QStringLiteral(" already exists. No need to download..."));
        return true;
    }
    if (!TheDialogs().AskYesNo(QStringLiteral("Online-Update"),
                               QStringLiteral("Do you want to download the required Quendelhorn-Tool ?")))
        return true;
    view.SetDownloadEnabled(false);
    dataBlockCount = 0;
    Add(QString());
    const FetchResult r = http.Fetch(QUrl(toolUrl.trimmed()));
    if (!r.ok) {
        ReportFailure(r, toolUrl);
        return false;
    }
    Add(QStringLiteral("Location: ") + Location());
    Add(QStringLiteral("Size: ") + SizeText(currentDocName));
    return true;
}

// The aborted lookup will not reach HostLookedUp, so the result its caller waits for is sent from
// here. A running fetch is aborted instead, and the function that started it finishes its own
// report.
void VersionsBrowser::FinishClose() {
    if (lookupId >= 0) {
        QHostInfo::abortHostLookup(lookupId);
        lookupId = -1;
        emit ListUpdateFinished(false);
    }
    http.Abort();
}

} // namespace qh::update
