/*
 * Drives a real VersionsWindow against an HTTP server started once for the whole run, and reads
 * the results back from the window's tabs, list, details text, caption and buttons. Before each
 * test, init makes a new temporary program folder and a window on it and fetches the version list,
 * so a test starts with tabs filled and the list stored in Downloads. Most tests then pick a row
 * with Select, call DownloadSelected and compare the details text line by line. The server's files
 * are shared by all tests, so a change to them outlasts the test that made it.
 */
#include "VersionServer.h"
#include "tests/common/TestSupport.h"
#include "update/VersionsBrowser.h"
#include "update/VersionsWindow.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

using namespace qh::update;

namespace {

// The version in this title counts as the running tool: an entry that requires V1.50 needs no tool
// download, while one that requires V1.60 or V1.70 does.
const QString RunningTitle = QStringLiteral("Quendelhorn-Tool V1.50 - Quendelhorn-Projekt");
constexpr int ListTimeoutMs = 20000;

// An empty details text gives a list of one empty string, not an empty list, because split keeps
// empty parts.
QStringList Lines(const VersionsWindow& w) {
    return qh::test::Control<QPlainTextEdit>(&w, "detailsText")->toPlainText().split(QLatin1Char('\n'));
}

QStringList TabNames(const VersionsWindow& w) {
    QStringList n;
    for (int i = 0; i < qh::test::Control<QTabBar>(&w, "tabs")->count(); ++i)
        n << qh::test::Control<QTabBar>(&w, "tabs")->tabText(i);
    return n;
}

// Covers the current tab only, since the one list widget is refilled on each tab change; set the
// tab before calling it.
QStringList Rows(const VersionsWindow& w) {
    QStringList r;
    for (int i = 0; i < qh::test::Control<QListWidget>(&w, "versionList")->count(); ++i)
        r << qh::test::Control<QListWidget>(&w, "versionList")->item(i)->text();
    return r;
}

} // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT

    VersionServer server;
    qh::test::TempSettings settings;
    std::unique_ptr<QTemporaryDir> program;
    // Declared after program so that, also without cleanup, the window is destroyed before the
    // folder it works in.
    std::unique_ptr<VersionsWindow> w;

    QString Downloads() const { return program->path() + QStringLiteral("/Downloads"); }

    // The user data folder lies in the temporary folder whatever programFolder is, so a test can
    // pass an unusable program folder and still find the fallback files under program. The window
    // comes back hidden and without a list update.
    std::unique_ptr<VersionsWindow> MakeWindow(const QString& programFolder) {
        VersionsWindowSetup s;
        s.programFolder = programFolder;
        s.userDataFolder = program->path() + QStringLiteral("/userdata");
        s.server = server.Server();
        s.secretService = QStringLiteral("quendelhorn-tool-test");
        s.toolTitle = [] { return RunningTitle; };
        return std::make_unique<VersionsWindow>(s);
    }

    // Returns the flag carried by ListUpdateFinished, and also false when the signal does not come
    // within ListTimeoutMs. A caller that expects a failure has to check the details text as well
    // to tell the two apart.
    bool UpdateList(VersionsWindow& win) {
        // The spy has to exist before the update starts: the signal may come during the call
        // itself, and the isEmpty check below then avoids waiting for a second one.
        QSignalSpy done(&win.Browser(), &VersionsBrowser::ListUpdateFinished);
        win.CheckForUpdates();
        if (done.isEmpty() && !done.wait(ListTimeoutMs)) return false;
        return done.first().first().toBool();
    }

    // Selects the row whose title is title on whichever tab holds it.
    bool Select(const QString& title) {
        // The search moves the window's current tab as it goes. On success the found tab and row
        // stay selected for the download; on failure the last tab is left current.
        for (int t = 0; t < qh::test::Control<QTabBar>(&*w, "tabs")->count(); ++t) {
            qh::test::Control<QTabBar>(&*w, "tabs")->setCurrentIndex(t);
            // The title is padded to the column width before comparing, so it has to match whole:
            // "SteerBoard V0.70" does not find "SteerBoard V0.70a", because the padded text has a
            // blank where the row has the "a".
            for (int r = 0; r < qh::test::Control<QListWidget>(&*w, "versionList")->count(); ++r)
                if (qh::test::Control<QListWidget>(&*w, "versionList")
                        ->item(r)
                        ->text()
                        .startsWith(title.leftJustified(RowTitleWidth))) {
                    qh::test::Control<QListWidget>(&*w, "versionList")->setCurrentRow(r);
                    return true;
                }
        }
        return false;
    }

private slots:
    // Runs once before the first test. If it fails, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY2(server.Start(), "the test's HTTP server did not start"); }

    // Qt Test calls this before every test function and again for every data row, so files
    // downloaded for one row are not there for the next. If the list update fails here, the test
    // body is not run.
    void init() {
        program = std::make_unique<QTemporaryDir>();
        w = MakeWindow(program->path());
        w->show();
        QVERIFY(UpdateList(*w));
    }
    void cleanup() {
        // The window goes first, while its folders still exist.
        w.reset();
        program.reset();
    }

    // Needs a second, empty folder, because init has already stored a list in program. Without
    // UpdateList the window can only show its prompt, and with no entry to select Download stays
    // off.
    void noStoredList() {
        QTemporaryDir other;
        auto fresh = MakeWindow(other.path());
        fresh->show();
        QCOMPARE(Lines(*fresh),
                 (QStringList{"", "No previous version-data found. Please press 'Update'-Button..."}));
        QVERIFY(!qh::test::Control<QToolButton>(&*fresh, "downloadButton")->isEnabled());
        QCOMPARE(fresh->windowTitle(), QStringLiteral("Online-Versions"));
        // A program folder that can hold Downloads is preferred to the user data folder;
        // pdfAndRequiredTool covers the other case.
        QCOMPARE(fresh->Browser().DownloadsFolder(), other.path() + QStringLiteral("/Downloads"));
    }

    void listUpdate() {
        QCOMPARE(TabNames(*w), (QStringList{"SteerBoard", "Motorix", "Quendelhorn-Tool", "Gimbal"}));
        QCOMPARE(qh::test::Control<QTabBar>(&*w, "tabs")->currentIndex(), 0);
        // The rows are not sorted by version: 0.70a comes before 0.60 and 0.80. Each title is
        // padded to 50 characters and followed by the first line of the entry's notes.
        QCOMPARE(Rows(*w),
                 (QStringList{QStringLiteral("SteerBoard V0.70a").leftJustified(50) +
                                  "Flight controller firmware 0.70a",
                              QStringLiteral("SteerBoard V0.60").leftJustified(50) +
                                  "Old firmware, no longer on the server",
                              QStringLiteral("SteerBoard V0.80").leftJustified(50) + "A large download"}));
        QCOMPARE(qh::test::Control<QListWidget>(&*w, "versionList")->currentRow(), 0);
        // The required tool is put before the notes, with an empty line between; an entry without
        // one, as on the tool's own tab below, starts directly with its notes.
        QCOMPARE(Lines(*w), (QStringList{"## Requires Quendelhorn-Tool V1.50", "",
                                         "Flight controller firmware 0.70a", "- altitude hold"}));
        QVERIFY(qh::test::Control<QToolButton>(&*w, "downloadButton")->isEnabled());
        // The caption shows the list's download, and is the window's own again after it.
        QStringList captions;
        connect(w.get(), &QWidget::windowTitleChanged, this, [&](const QString& t) { captions << t; });
        // The update made by init ran before the captions were being recorded, so a second one is
        // needed to see them.
        QVERIFY(UpdateList(*w));
        QVERIFY2(captions.contains(QStringLiteral("Downloading QH-Versions.txt ")),
                 qPrintable(captions.join('|')));
        QCOMPARE(w->windowTitle(), QStringLiteral("Online-Versions"));
        QCOMPARE(w->Browser().list.versionLines.last(), QString());
        QVERIFY(QFileInfo::exists(Downloads() + "/QH-Versions.txt"));

        // Only the first line of the notes fits the row; the details show both, with the second
        // line's indent kept.
        qh::test::Control<QTabBar>(&*w, "tabs")->setCurrentIndex(2);
        QCOMPARE(Rows(*w),
                 QStringList{QStringLiteral("Quendelhorn-Tool V1.60").leftJustified(50) + "The new tool"});
        QCOMPARE(Lines(*w), (QStringList{"The new tool", "  with a second line"}));
        qh::test::Control<QTabBar>(&*w, "tabs")->setCurrentIndex(1);
        QCOMPARE(qh::test::Control<QListWidget>(&*w, "versionList")->count(), 4);
        qh::test::Control<QListWidget>(&*w, "versionList")->setCurrentRow(3);
        QCOMPARE(Lines(*w), (QStringList{"## Requires Quendelhorn-Tool V1.70", "",
                                         "Needs a tool that is not on the server"}));

        // The next window of the program finds the stored list on activation.
        auto again = MakeWindow(program->path());
        // No UpdateList here: the tabs can only come from the QH-Versions.txt that the first
        // window stored in the same folder. The first tab is current, hence three rows.
        again->show();
        QCOMPARE(TabNames(*again), TabNames(*w));
        QCOMPARE(qh::test::Control<QListWidget>(&*again, "versionList")->count(), 3);
    }

    // A failed update empties the visible list and turns Download off, but leaves the tabs, the
    // lines in memory and the stored file as they were.
    void failedListKeepsTabs() {
        const QStringList lines = w->Browser().list.versionLines;
        QFile stored(Downloads() + "/QH-Versions.txt");
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray before = stored.readAll();
        stored.close();
        // Leaves tab 0 so that going back to it at the end is a real change; setting the index
        // that is already current would emit nothing and refill nothing.
        qh::test::Control<QTabBar>(&*w, "tabs")->setCurrentIndex(1);

        QVERIFY(QFile::remove(server.RootFile("QH-Versions.txt")));
        // The result is only kept here and checked after the list is back on the server. A QVERIFY
        // returns from the test when it fails, and returning before the copy would leave later
        // tests without a list.
        const bool ok = UpdateList(*w);
        QVERIFY(QFile::copy(qh::test::DataDir() + "/update/data/QH-Versions.txt",
                            server.RootFile("QH-Versions.txt")));
        QVERIFY(!ok);
        QCOMPARE(Lines(*w),
                 (QStringList{"Trying to resolve http://127.0.0.1...", "IP: 127.0.0.1",
                              "Getting version data...", "Downloading QH-Versions.txt...",
                              "Error while getting version informations.", "Error 404", "File not found !"}));
        // Empty although the tabs remain; the tab change at the end brings the three SteerBoard
        // rows back without another request.
        QCOMPARE(qh::test::Control<QListWidget>(&*w, "versionList")->count(), 0);
        QVERIFY(!qh::test::Control<QToolButton>(&*w, "downloadButton")->isEnabled());
        QCOMPARE(TabNames(*w), (QStringList{"SteerBoard", "Motorix", "Quendelhorn-Tool", "Gimbal"}));
        QCOMPARE(w->Browser().list.versionLines, lines);
        // The error page did not replace the stored list.
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), before);
        // A tab change fills the list again from the kept lines.
        qh::test::Control<QTabBar>(&*w, "tabs")->setCurrentIndex(0);
        QCOMPARE(qh::test::Control<QListWidget>(&*w, "versionList")->count(), 3);
        QVERIFY(qh::test::Control<QToolButton>(&*w, "downloadButton")->isEnabled());
    }

    void downloadWithCaptionMarks() {
        qh::test::ScriptedDialogs dialogs;
        QStringList captions;
        connect(w.get(), &QWidget::windowTitleChanged, this, [&](const QString& t) { captions << t; });
        QVERIFY(Select("SteerBoard V0.70a"));
        // Returns only when the download has ended, running events meanwhile, so the checks can
        // follow at once without a wait.
        w->DownloadSelected();
        // 409601 bytes are 101 blocks of 4 KiB: a mark at the 50th and the 100th.
        QVERIFY(captions.contains("Downloading SteerBoard_V0_70a.hcx ##"));
        // A third mark would need a 150th block, that is more than 600 kB.
        QVERIFY(!captions.contains("Downloading SteerBoard_V0_70a.hcx ###"));
        QCOMPARE(captions.first(), QStringLiteral("Downloading SteerBoard_V0_70a.hcx "));
        // Not the caption left by a list update: that one is "Online-Versions" with a hyphen, this
        // one has a blank in its place and another at the end.
        QCOMPARE(w->windowTitle(), QStringLiteral("Online Versions "));
        QCOMPARE(Lines(*w),
                 (QStringList{"Connecting to host...", "Downloading SteerBoard_V0_70a.hcx...", "",
                              "File: SteerBoard_V0_70a.hcx",
                              "Location: " + QDir::toNativeSeparators(Downloads()), "Size: 400kB", "",
                              "You are already running the required Quendelhorn-Tool-Version.  No need "
                              "to download..."}));
        // The 101st block holds a single byte (100 * 4096 = 409600), so the exact size shows that
        // the partial last block was written too.
        QCOMPARE(QFileInfo(Downloads() + "/SteerBoard_V0_70a.hcx").size(), 409601);
        QVERIFY(qh::test::Control<QToolButton>(&*w, "downloadButton")->isEnabled());
        // The entry requires V1.50, which is the version in RunningTitle, so there is nothing to
        // ask.
        QVERIFY(dialogs.shown.empty());
    }

    // A PDF answer, the required tool fetched on Yes, then found on the next download;
    // in a program folder that cannot hold Downloads, all of it in the user's folder.
    void pdfAndRequiredTool() {
        // An ordinary file stands where the program folder should be. No Downloads folder can be
        // made below it whatever rights the test runs with, which a write-protected folder would
        // not guarantee.
        QFile blocker(program->path() + "/installed");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        w = MakeWindow(program->path() + "/installed");
        w->show();
        // The list that init fetched lies in the other folder, so this window needs its own.
        QVERIFY(UpdateList(*w));
        const QString used = program->path() + "/userdata/Downloads";
        QCOMPARE(w->Browser().DownloadsFolder(), used);

        qh::test::ScriptedDialogs dialogs;
        // One answer for one question: the second download below must find the tool already there
        // and not ask again.
        dialogs.answers = {true};
        QVERIFY(Select("Motorix V0.31"));
        w->DownloadSelected();
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].kind, QStringLiteral("question"));
        QCOMPARE(dialogs.shown[0].caption, QStringLiteral("Online-Update"));
        QCOMPARE(dialogs.shown[0].text,
                 QStringLiteral("Do you want to download the required Quendelhorn-Tool ?"));
        const QString location = "Location: " + QDir::toNativeSeparators(used);
        // The first six lines belong to the chosen file. The tool's download adds its own lines
        // below them, without a second connecting line.
        QCOMPARE(Lines(*w), (QStringList{"Connecting to host...", "Downloading Motorix_Manual.pdf...", "",
                                         "File: Motorix_Manual.pdf", location, "Size: 0kB", "",
                                         "Downloading QH-Tool-V1.60.zip...", location, "Size: 0kB"}));
        QVERIFY(QFileInfo::exists(used + "/Motorix_Manual.pdf"));
        QVERIFY(QFileInfo::exists(used + "/QH-Tool-V1.60.zip"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Online Versions "));

        // Fetches the manual again but not the tool. The first six lines are the manual's as
        // before, so mid(6) leaves just what was decided about the tool.
        w->DownloadSelected();
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(Lines(*w).mid(6),
                 (QStringList{"", "QH-Tool-V1.60.zip already exists. No need to download..."}));
    }

    // Saying No does not undo the entry's own download: its six lines stay, nothing is added for
    // the tool, and Download is available again.
    void requiredToolDeclined() {
        qh::test::ScriptedDialogs dialogs;
        dialogs.answers = {false};
        QVERIFY(Select("Motorix V0.31"));
        w->DownloadSelected();
        QCOMPARE(dialogs.Texts("question").size(), 1);
        QCOMPARE(Lines(*w).size(), 6);
        QVERIFY(!QFileInfo::exists(Downloads() + "/QH-Tool-V1.60.zip"));
        QVERIFY(qh::test::Control<QToolButton>(&*w, "downloadButton")->isEnabled());
    }

    void requiredToolMissing() {
        qh::test::ScriptedDialogs dialogs;
        dialogs.answers = {true};
        QVERIFY(Select("Motorix V0.28"));
        // Called on the browser to get at the result. It is false although the chosen file
        // arrived, because the required tool's download failed.
        QVERIFY(!w->Browser().DownloadSelected());
        QCOMPARE(Lines(*w).mid(6),
                 (QStringList{"", "Downloading QH-Tool-V1.70.zip...", "Error 404", "File not found !",
                              "URL: " + server.Base() + "/files/QH-Tool-V1.70.zip"}));
        // The entry's own file arrived: Download is back.
        QVERIFY(qh::test::Control<QToolButton>(&*w, "downloadButton")->isEnabled());
        QCOMPARE(w->windowTitle(), QStringLiteral("Online Versions "));
        QVERIFY(!QFileInfo::exists(Downloads() + "/QH-Tool-V1.70.zip"));
    }

    // A failed download begins like any document (its line and caption) but
    // stores no error page.
    void failedDownload_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The complete details text expected. @BASE@ stands for the server's address, which
        // failedDownload puts in.
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("404") << "SteerBoard V0.60"
                             << ""
                             << ""
                             << QStringList{"Connecting to host...", "Downloading SteerBoard_V0_60.hcx...",
                                            "Error 404", "File not found !",
                                            "URL: @BASE@/missing/SteerBoard_V0_60.hcx"};
        QTest::newRow("401 without a user")
            << "Motorix V0.30"
            << ""
            << ""
            << QStringList{"Connecting to host...", "Downloading Motorix_V0_30.hex...", "Error 401",
                           "Permission denied !", "URL: @BASE@/auth/Motorix_V0_30.hex"};
        // A wrong password ends in the same text as no user at all.
        QTest::newRow("401 with a wrong password")
            << "Motorix V0.30"
            << "tester"
            << "wrong"
            << QStringList{"Connecting to host...", "Downloading Motorix_V0_30.hex...", "Error 401",
                           "Permission denied !", "URL: @BASE@/auth/Motorix_V0_30.hex"};
    }
    void failedDownload() {
        QFETCH(QString, title);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, lines);
        lines.replaceInStrings("@BASE@", server.Base());
        w->Browser().SetCredentials({user, password});
        QVERIFY(Select(title));
        // Cuts the file name out of the expected second line: "Downloading " has 12 characters and
        // the dots 3, so "Downloading SteerBoard_V0_60.hcx..." gives "SteerBoard_V0_60.hcx".
        const QString name = lines[1].mid(12).chopped(3);
        // Makes sure that a file found afterwards could only come from this download.
        QFile::remove(Downloads() + "/" + name);
        w->DownloadSelected();
        QCOMPARE(Lines(*w), lines);
        // Unlike in requiredToolMissing, the chosen file itself failed, so Download stays off and
        // the caption keeps the file's name instead of going back to the window's own.
        QVERIFY(!qh::test::Control<QToolButton>(&*w, "downloadButton")->isEnabled());
        QCOMPARE(w->windowTitle(), "Downloading " + name + " ");
        QVERIFY(!QFileInfo::exists(Downloads() + "/" + name));
        // Enter in the list still starts a download.
        qh::test::Control<QPlainTextEdit>(&*w, "detailsText")->clear();
        // The details were cleared first, so the same lines can only come from a new attempt. The
        // key works in the list even though the Download button is disabled.
        QTest::keyClick(qh::test::Control<QListWidget>(&*w, "versionList"), Qt::Key_Return);
        QCOMPARE(Lines(*w), lines);
    }

    // "Auf das Board schreiben" only after a firmware file of a board's tab came whole
    // (whatever the required tool's step did); it hands on the file and its tab.
    void writeToBoardOffered_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file"); // empty: not offered
        QTest::addColumn<QString>("tab");
        QTest::newRow("Steer-Board firmware") << "SteerBoard V0.70a"
                                              << "SteerBoard_V0_70a.hcx"
                                              << "SteerBoard";
        // The tool's step fails with 404 here, yet the firmware itself is whole, so it is still
        // offered.
        QTest::newRow("Motorix firmware, its tool missing") << "Motorix V0.28"
                                                            << "Motorix_V0_28.hex"
                                                            << "Motorix";
        QTest::newRow("a manual") << "Motorix V0.31"
                                  << ""
                                  << "";
        // The download succeeds and is a firmware file, but Gimbal is not a tab whose files can be
        // written to a board.
        QTest::newRow("another product's firmware") << "Gimbal V0.10"
                                                    << ""
                                                    << "";
        QTest::newRow("a failed download") << "SteerBoard V0.60"
                                           << ""
                                           << "";
    }
    void writeToBoardOffered() {
        QFETCH(QString, title);
        QFETCH(QString, file);
        QFETCH(QString, tab);
        // Put on the server for the Gimbal row: without the file a 404 could be the reason for the
        // missing offer, and the row would not test the tab.
        QFile gimbal(server.RootFile("Gimbal_V0_10.hex"));
        QVERIFY(gimbal.open(QIODevice::WriteOnly));
        gimbal.write(":00000001FF\n");
        gimbal.close();
        qh::test::ScriptedDialogs dialogs; // the required tool: No
        auto* write = qh::test::Control<QToolButton>(&*w, "writeToBoardButton");
        QVERIFY(!write->isEnabled());
        QCOMPARE(write->accessibleName(), QStringLiteral("Auf das Board schreiben"));
        QVERIFY(Select(title));
        w->DownloadSelected();
        QCOMPARE(write->isEnabled(), !file.isEmpty());
        QSignalSpy asked(w.get(), &VersionsWindow::WriteToBoardRequested);
        write->setFocus();
        // Pressed in every row, also where the button is disabled, to show that a disabled button
        // hands nothing on.
        QTest::keyClick(write, Qt::Key_Space);
        if (file.isEmpty()) {
            QVERIFY(asked.isEmpty());
            return;
        }
        QCOMPARE(asked.size(), 1);
        // The signal carries the full path of the stored file first, then the title of the tab it
        // came from.
        QCOMPARE(asked[0][0].toString(), Downloads() + "/" + file);
        QCOMPARE(asked[0][1].toString(), tab);
        // The next download takes the offer back until it is whole.
        QVERIFY(Select("SteerBoard V0.60"));
        // This entry answers 404, so no new whole file can bring the offer back.
        w->DownloadSelected();
        QVERIFY(!write->isEnabled());
    }

    // The same entry as in the two 401 rows of failedDownload, now with the right password. Only
    // the lines up to the file name are compared.
    void authorised() {
        w->Browser().SetCredentials({QStringLiteral("tester"), QStringLiteral("s3cret")});
        QVERIFY(Select("Motorix V0.30"));
        w->DownloadSelected();
        QCOMPARE(Lines(*w).mid(0, 4),
                 (QStringList{"Connecting to host...", "Downloading Motorix_V0_30.hex...", "",
                              "File: Motorix_V0_30.hex"}));
        QVERIFY(QFileInfo::exists(Downloads() + "/Motorix_V0_30.hex"));
    }

    void folderPartsStayInDownloads() {
        QVERIFY(Select("Motorix V0.29"));
        w->DownloadSelected();
        // The file is stored under its bare name, directly in Downloads.
        QVERIFY(Lines(*w).contains("File: escape.hex"));
        QVERIFY(QFileInfo::exists(Downloads() + "/escape.hex"));
        // Downloads has to be the only entry in the program folder, so a file written beside it
        // would show up here.
        QCOMPARE(QDir(program->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Downloads"});
    }

    // Beta entries are hidden on every tab until a user is set, and then appear on a tab of their
    // own, not among their product's rows.
    void betaEntries() {
        QVERIFY(!TabNames(*w).contains(BetaTab));
        for (int t = 0; t < qh::test::Control<QTabBar>(&*w, "tabs")->count(); ++t) {
            qh::test::Control<QTabBar>(&*w, "tabs")->setCurrentIndex(t);
            QVERIFY(!Rows(*w).join('|').contains("beta"));
        }
        // A user name is enough, the password is empty. BuildTabs then works on the list already
        // loaded, with no new update in between.
        w->Browser().SetCredentials({QStringLiteral("tester"), QString()});
        w->BuildTabs();
        QCOMPARE(TabNames(*w), (QStringList{"SteerBoard", "Motorix", "Quendelhorn-Tool", "Gimbal", BetaTab}));
        // The loop above ended on the last tab; after the rebuild SteerBoard's rows are shown
        // again.
        QCOMPARE(qh::test::Control<QListWidget>(&*w, "versionList")->count(),
                 3); // SteerBoard without the beta build
        qh::test::Control<QTabBar>(&*w, "tabs")->setCurrentIndex(4);
        QCOMPARE(Rows(*w),
                 QStringList{QStringLiteral("SteerBoard V0.71 beta").leftJustified(50) + "Beta build"});
    }

    void closeDuringDownload() {
        QVERIFY(Select("SteerBoard V0.80"));
        // DownloadSelected does not return before the download ends, so the window has to be
        // closed from a timer that fires in the events it processes meanwhile.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [this] {
            // Waits for the file's caption, so the close comes when the download has begun and not
            // before.
            if (w->windowTitle().startsWith("Downloading SteerBoard_V0_80.hcx")) w->close();
        });
        watch.start(20);
        // Closing ends the call with false, leaves no partial file under the final name and leaves
        // the browser no longer busy.
        QVERIFY(!w->Browser().DownloadSelected());
        QVERIFY(!w->isVisible());
        QVERIFY(!QFileInfo::exists(Downloads() + "/SteerBoard_V0_80.hcx"));
        QVERIFY(!w->Browser().Busy());
    }
};

// Supplies a main with a QApplication, which the widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(UpdateWindowTest)
#include "test_update_window.moc"
