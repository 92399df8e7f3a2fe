/*
 * Fetches the published version list and prints it, or downloads one of its entries. The work is
 * done by a VersionsBrowser that also serves a window; CliView takes the window's place and passes
 * on only the status lines. MakeBrowserSetup has to succeed before a browser is built, and the
 * credentials are set on it before the list is fetched. RunVersions and FetchVersionEntry, which
 * the update command uses, share the download path through DownloadTitle.
 */
#include "cli/VersionsCommand.h"

#include "cli/Cli.h"

#include "update/VersionsBrowser.h"
#include <QCoreApplication>

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

namespace qh::cli {
namespace {

using namespace qh::update;

// What a required version is compared with, as the main window's title would be.
const QString ToolTitle = QStringLiteral("Quendelhorn-Tool V1.50");

// The browser's status lines go to stdout; the window-only parts stay silent.
class CliView : public BrowserView {
public:
    void TextClear() override {}
    void TextAdd(const QString& line, TextKind kind) override {
        // Other kinds of text are dropped. The list's rows and details are printed by PrintTabs or
        // PrintTabsJson from the browser's data instead.
        if (kind == TextKind::Status) Out().Write(line + QLatin1Char('\n'));
    }
    void SetCaption(const QString&) override {}
    void SetDownloadEnabled(bool) override {}
    void ListClear() override {}
    void ListAdd(const QString&) override {}
    void ListSelect(int) override {}
    void TabsSet(const QStringList&) override {}
    void TabsSelect(int) override {}
};

// Notes go to stderr, so they do not mix with the list or the JSON document on stdout.
void PrintNotes(const QStringList& notes) {
    for (const QString& n : notes)
        std::fprintf(stderr, "%s\n", PrintableLines(n).toLocal8Bit().constData());
}

// Turns the browser's signal into a plain return value by waiting in a local event loop. The
// connection has the loop as its context and ends with it, so a later signal cannot reach the
// captured locals.
bool UpdateList(VersionsBrowser& browser) {
    bool finished = false, ok = false;
    QEventLoop loop;
    QObject::connect(&browser, &VersionsBrowser::ListUpdateFinished, &loop, [&](bool result) {
        finished = true;
        ok = result;
        loop.quit();
    });
    browser.CheckForUpdates();
    // The signal may already have come during CheckForUpdates. quit() has no effect on a loop that
    // is not running, so entering exec() then would wait forever.
    if (!finished) loop.exec();
    return ok;
}

void PrintTabs(VersionsBrowser& browser) {
    for (int i = 0; i < browser.tabs.size(); ++i) {
        Out().Write(QStringLiteral("\n[%1]\n").arg(Printable(browser.tabs[i])));
        // The second argument tells the list whether a user name is set, so the rows can depend on
        // the credentials. PrintTabsJson passes the same value to show the same rows.
        for (const VersionRow& row :
             browser.list.Rows(browser.tabs[i], !browser.Credentials().user.isEmpty())) {
            Out().Write(Printable(row.text) + QLatin1Char('\n'));
            // Details are indented by four spaces under their row; an empty line stays empty and
            // gets no trailing blanks.
            for (const QString& line : browser.list.Details(row.titleLine))
                Out().Write((line.isEmpty() ? QString() : QStringLiteral("    ") + Printable(line)) +
                            QLatin1Char('\n'));
        }
    }
}

// The tabs as printed above, as one JSON document.
void PrintTabsJson(VersionsBrowser& browser) {
    QJsonArray tabs;
    for (int i = 0; i < browser.tabs.size(); ++i) {
        QJsonArray rows;
        for (const VersionRow& row :
             browser.list.Rows(browser.tabs[i], !browser.Credentials().user.isEmpty()))
            rows.append(QJsonObject{{QStringLiteral("text"), row.text},
                                    {QStringLiteral("details"),
                                     QJsonArray::fromStringList(browser.list.Details(row.titleLine))}});
        tabs.append(QJsonObject{{QStringLiteral("name"), browser.tabs[i]}, {QStringLiteral("rows"), rows}});
    }
    PrintJson(QJsonObject{{QStringLiteral("tabs"), tabs}});
}

// Selects the row whose trimmed title is title; false when there is none.
bool SelectTitle(VersionsBrowser& browser, const QString& title) {
    // The tabs are searched in order and the first match wins, so a title found in two tabs gives
    // the entry of the earlier one. Each tab is selected before its entryStart is read. On a match
    // the browser is left with tab and entry selected, which DownloadSelected relies on.
    for (int i = 0; i < browser.tabs.size(); ++i) {
        browser.SelectTab(i);
        for (size_t r = 0; r < browser.entryStart.size(); ++r)
            if (browser.list.Line(browser.entryStart[r]).trimmed() == title) {
                browser.SelectVersion(int(r));
                return true;
            }
    }
    return false;
}

// The browser's setup from --server and --downloads (each as the user gave it, or
// nullopt); 0 when usable, else the exit code (the reason printed).
int MakeBrowserSetup(const VersionSource& source, BrowserSetup& setup) {
    // An option given on the command line replaces the stored server setting for this run only;
    // nothing is saved here.
    setup.server = source.server ? *source.server : ServerSetting();
    // A relative folder is resolved against the current directory, and mkpath also creates missing
    // parents. Without --downloads the path stays empty until PrepareDownloadsFolder supplies the
    // default below.
    setup.downloadsFolder = source.downloads ? QDir(*source.downloads).absolutePath() : QString();
    if (source.downloads && !QDir().mkpath(setup.downloadsFolder)) {
        PrintError(QStringLiteral("cannot create %1").arg(*source.downloads));
        return Failed;
    }
    if (!source.downloads)
        setup.downloadsFolder = PrepareDownloadsFolder(DefaultProgramFolder(), DefaultUserDataFolder());
    setup.toolTitle = [] { return ToolTitle; };
    // Checks the stored setting as well as the option, so a bad address in either ends with Usage
    // before any browser exists.
    if (!ParseServer(setup.server).valid) {
        PrintError(QStringLiteral("not a server address: %1").arg(setup.server));
        return Usage;
    }
    return Success;
}

// The list fetched, then the entry titled title downloaded; its file in *entry when it
// arrived whole.
int DownloadTitle(VersionsBrowser& browser, const QString& title, std::optional<EntryDownload>* entry) {
    if (!UpdateList(browser)) return Failed;
    // The title is trimmed here because SelectTitle trims only the list's side. Apart from outer
    // spaces the match is exact, including upper and lower case.
    if (!SelectTitle(browser, title.trimmed())) {
        PrintError(QStringLiteral("the version list has no entry titled '%1'").arg(title));
        return Failed;
    }
    const bool ok = browser.DownloadSelected();
    // Copied even when DownloadSelected returned false: the entry itself may have arrived although
    // the whole operation did not succeed. FetchVersionEntry depends on this.
    if (entry) *entry = browser.lastDownload;
    return ok ? Success : Failed;
}

int RunVersions(const QStringList& args) {
    Options opts(args);
    QString server, title, downloads, user;
    const bool haveServer = opts.Value(QStringLiteral("--server"), server);
    const bool download = opts.Value(QStringLiteral("--download"), title);
    const bool haveDownloads = opts.Value(QStringLiteral("--downloads"), downloads);
    const bool haveUser = opts.Value(QStringLiteral("--user"), user);
    const bool passwordStdin = opts.Flag(QStringLiteral("--password-stdin"));
    const bool yes = opts.Flag(QStringLiteral("--yes"));
    const bool no = opts.Flag(QStringLiteral("--no"));
    const bool json = JsonOption(opts);
    // --json and --download exclude each other, because a download prints status lines on stdout
    // rather than a document.
    if (!opts.NoUnknown() || !opts.Positional().isEmpty() || (yes && no) || (json && download)) return Usage;
    if (yes) TheCliDialogs().answer = CliDialogs::Answer::Yes;
    if (no) TheCliDialogs().answer = CliDialogs::Answer::No;

    BrowserSetup setup;
    VersionSource source;
    if (haveServer) source.server = server;
    if (haveDownloads) source.downloads = downloads;
    if (const int problem = MakeBrowserSetup(source, setup)) return problem;

    const SecretStore store;
    QStringList notes;
    // The stored credentials are the starting point, and only the parts given are replaced: --user
    // alone keeps the stored password, --password-stdin alone keeps the stored user. The result is
    // saved for later runs.
    HttpCredentials credentials = RestoreCredentials(store, notes);
    if (haveUser || passwordStdin) {
        if (haveUser) credentials.user = user;
        if (passwordStdin) {
            // Reads one line of at most 1023 bytes. If stdin is already at its end, the password
            // becomes empty.
            char buf[1024] = {};
            credentials.password =
                std::fgets(buf, sizeof buf, stdin) ? QString::fromLocal8Bit(buf) : QString();
            // Removes the line ending only, so "abc\r\n" gives "abc" while spaces at the end
            // remain part of the password.
            while (credentials.password.endsWith(QLatin1Char('\n')) ||
                   credentials.password.endsWith(QLatin1Char('\r')))
                credentials.password.chop(1);
        }
        SaveCredentials(store, credentials, notes);
    }
    PrintNotes(notes);

    CliView view;
    VersionsBrowser browser(view, setup);
    browser.SetCredentials(credentials);
    if (download) return DownloadTitle(browser, title, nullptr);
    if (!UpdateList(browser)) return Failed;
    if (json)
        PrintTabsJson(browser);
    else
        PrintTabs(browser);
    return Success;
}

const Command versions(
    "versions",
    QT_TRANSLATE_NOOP(
        "qhtool",
        "versions [--server SERVER] [--downloads ORDNER] [--download TITEL [--yes|--no]] [--user NAME] "
        "[--password-stdin] [--json]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "holt die veröffentlichte Versionsliste und gibt ihre Reiter, Zeilen und Details aus; mit "
        "--download holt es den Eintrag mit dem Titel TITEL (und, wenn gefragt und bejaht, das Werkzeug, "
        "das er voraussetzt) in den Ordner Downloads; --user / --password-stdin bewahren die Zugangsdaten "
        "des Servers (das Passwort im Schlüsselbund des Systems); --json gibt die Liste als ein "
        "JSON-Dokument aus"),
    RunVersions);

} // namespace

int FetchVersionEntry(const VersionSource& source, const QString& title,
                      std::optional<EntryDownload>& entry) {
    // Cleared first, so that after an early return the caller cannot take an older value for a
    // fresh download.
    entry.reset();
    BrowserSetup setup;
    if (const int problem = MakeBrowserSetup(source, setup)) return problem;
    const SecretStore store;
    QStringList notes;
    const HttpCredentials credentials = RestoreCredentials(store, notes);
    PrintNotes(notes);
    CliView view;
    VersionsBrowser browser(view, setup);
    browser.SetCredentials(credentials);
    // The exit code follows the file, not the whole operation: Failed with entry set becomes
    // Success, and Success without an entry becomes Failed.
    const int result = DownloadTitle(browser, title, &entry);
    // The entry's own file is what counts; a required tool that failed is said above.
    return entry ? Success : (result == Success ? Failed : result);
}

} // namespace qh::cli
