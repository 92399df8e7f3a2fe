#pragma once
#include "update/Downloader.h"
#include "update/PasswordStore.h"
#include "update/VersionList.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class QHostInfo;

namespace qh::update {

// Status lines and details share the memo; qhtool prints only the status lines.
enum class TextKind { Status, Details };

// What the browser shows: the window's controls, or qhtool's output.
class BrowserView {
public:
    virtual ~BrowserView() = default;
    virtual void TextClear() = 0;
    virtual void TextAdd(const QString& line, TextKind kind) = 0;
    virtual void TextScrollBar(bool visible) { Q_UNUSED(visible) }
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetDownloadEnabled(bool on) = 0;
    virtual void ListClear() = 0;
    virtual void ListAdd(const QString& row) = 0;
    virtual void ListSelect(int row) = 0;
    virtual void TabsSet(const QStringList& names) = 0;
    virtual void TabsSelect(int index) = 0;
};

// An entry's file that arrived whole (the required tool's download is none).
struct EntryDownload {
    QString path;  // in the Downloads folder
    QString tab;   // the tab the entry was listed on
    QString title; // its trimmed title
    // A firmware file (*.hex, *.hcx) of the Steer-Board's or the Motorix' tab.
    bool IsBoardFirmware() const;
};

struct BrowserSetup {
    QString server = DefaultServer; // the "Server" setting's form
    QString downloadsFolder;        // as made by PrepareDownloadsFolder
    // The running tool's title, searched for a required version.
    std::function<QString()> toolTitle;
};

// The versions browser without its widgets: the version list, the tabs and rows,
// the details, the list update, the downloads and the required-tool step.
class VersionsBrowser : public QObject {
    Q_OBJECT
public:
    VersionsBrowser(BrowserView& view, BrowserSetup setup, QObject* parent = nullptr);
    ~VersionsBrowser() override;

    void SetCredentials(const HttpCredentials& c);
    const HttpCredentials& Credentials() const { return credentials; }
    QString DownloadsFolder() const { return setup.downloadsFolder; }
    QString StoredListPath() const;
    const ServerAddress& Server() const { return server; }
    // A request or a name lookup is running; new ones wait until it ends.
    bool Busy() const;

    void Activate();
    void CheckForUpdates();
    void HostLookedUp(const QHostInfo& info);
    bool DownloadVersionList();
    void DocumentBegun(const QString& name);
    void DocumentDataArrived();
    void BuildTabs();
    void SelectTab(int index);
    void FillVersionList();
    void SelectVersion(int row);
    // False when nothing was downloaded or a wanted download failed.
    bool DownloadSelected();
    // False only when the required tool's download failed.
    bool FetchRequiredTool(int t);
    void FinishClose();

    VersionList list;
    QStringList tabs;
    int tabIndex = -1;
    std::vector<int> entryStart;
    int selectedRow = -1;
    QString caption = QStringLiteral("Online-Versions");
    QString currentDocName;
    int dataBlockCount = 0;
    // The last entry's file downloaded whole; cleared when another download starts.
    std::optional<EntryDownload> lastDownload;

signals:
    // End of a list update started by CheckForUpdates.
    void ListUpdateFinished(bool ok);

private:
    void Add(const QString& line) { view.TextAdd(line, TextKind::Status); }
    bool HaveUser() const { return !credentials.user.isEmpty(); }
    void ReportFailure(const FetchResult& r, const QString& url);
    // "Error " + status, and what a 401 or a 404 means.
    void AddStatusLines(int status);
    QString Location() const;
    QString SizeText(const QString& name) const;

    BrowserView& view;
    BrowserSetup setup;
    ServerAddress server;
    HttpCredentials credentials;
    Downloader http;
    int lookupId = -1;
};

} // namespace qh::update
