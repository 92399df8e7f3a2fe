/*
 * Checks, with Qt Test, how a published version list becomes tabs, rows and detail text, and how
 * server settings, file names and download folders are derived. Most table-driven tests come as a
 * pair: the _data function fills rows of input and expected output, and the function of the same
 * name runs once per row. Lists are built in memory by ListOf or written out line by line, and the
 * browser is driven through a RecordingView that keeps what it was told to show. The folder tests
 * work on real directories below a temporary one and also probe fixed system paths, so part of
 * their outcome depends on who runs them.
 */
#include "update/Downloader.h"
#include "update/VersionList.h"
#include "update/VersionsBrowser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace qh::update;

namespace {

// Entries as (title, url) pairs; a URL containing QH_Beta makes a beta build.
QStringList Entries(const QList<QPair<QString, QString>>& entries) {
    // The heading stands before the first ### and so belongs to no entry. Six lines follow for
    // each pair, which puts the first title at index 2 and the second at 8; the two blank lines
    // are the requirement and its address, the last is the description.
    QStringList lines{QStringLiteral("Published versions")};
    for (const auto& e : entries)
        lines << QStringLiteral("###") << e.first << e.second << QString() << QString()
              << QStringLiteral("about ") + e.first.trimmed();
    return lines;
}

// Chooses the address by the title, since the beta mark is in the URL: "SteerBoard V0.71 beta"
// gets the QH_Beta address. The search is for lower-case "beta", so a title spelled "Beta" would
// become a regular entry.
VersionList ListOf(const QStringList& titles) {
    QList<QPair<QString, QString>> e;
    for (const QString& t : titles)
        e.append({t, t.contains(QLatin1String("beta")) ? QStringLiteral("http://h/QH_Beta/x")
                                                       : QStringLiteral("http://h/x")});
    VersionList l;
    l.versionLines = Entries(e);
    return l;
}

// The browser's controls reduced to what they hold.
struct RecordingView : BrowserView {
    // Holds the latest state, not a history of calls. ListClear leaves selectedRow as it was, so a
    // test that reads it relies on a later ListSelect; -1 means that nothing was selected yet.
    QStringList text, rows, tabs;
    int selectedRow = -1, selectedTab = -1;
    bool downloadEnabled = false;
    QString caption;
    void TextClear() override { text.clear(); }
    // The kind of line is dropped, so comparisons with text say nothing about how a line would be
    // styled.
    void TextAdd(const QString& line, TextKind) override { text << line; }
    void SetCaption(const QString& c) override { caption = c; }
    void SetDownloadEnabled(bool on) override { downloadEnabled = on; }
    void ListClear() override { rows.clear(); }
    void ListAdd(const QString& r) override { rows << r; }
    void ListSelect(int r) override { selectedRow = r; }
    void TabsSet(const QStringList& n) override { tabs = n; }
    void TabsSelect(int i) override { selectedTab = i; }
};

} // namespace

// Qt Test finds the tests through the meta-object: a new test has to be a private slot, and a slot
// ending in _data is run as the table of its partner, not as a test.
class VersionListTest : public QObject {
    Q_OBJECT
private slots:
    // The name ends at the capital V of the version. Other text before it stays, which is why "v1"
    // survives in the row with the small v.
    void tabName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tab");
        QTest::newRow("product and version") << "SteerBoard V0.70a"
                                             << "SteerBoard";
        QTest::newRow("blanks trimmed") << "  Quendelhorn-Tool   V1.60"
                                        << "Quendelhorn-Tool";
        QTest::newRow("leading V's skipped") << "VVMotorix V2"
                                             << "Motorix";
        QTest::newRow("small v kept") << "Servo-Tester v1 V2"
                                      << "Servo-Tester v1";
        QTest::newRow("no version") << "Gimbal"
                                    << "Gimbal";
        // This row and the next differ by one blank. "V1.0" loses its leading V and gives "1.0",
        // while " V1.0" has an empty name. Trimming the title before looking for the V would make
        // both give "1.0".
        QTest::newRow("only a version") << "V1.0"
                                        << "1.0";
        QTest::newRow("blank before the version") << " V1.0"
                                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void tabName() {
        // QFETCH looks a column up by the variable's name, so the variables here must be spelled
        // like the columns in the _data function.
        QFETCH(QString, title);
        QFETCH(QString, tab);
        QCOMPARE(TitleTabName(title), tab);
    }

    // Expected tabs are given in full order, so a row checks both which names appear and where
    // they stand.
    void tabOrder_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("tabs");
        // SteerBoard, Motorix and Quendelhorn-Tool take positions 0, 1 and 2 whatever their order
        // in the list; Gimbal and Camera follow in list order.
        QTest::newRow("known words first, the others after")
            << QStringList{"Gimbal V1", "Quendelhorn-Tool V1.60", "Motorix V0.31", "SteerBoard V0.70a",
                           "Camera V2"}
            << QStringList{"SteerBoard", "Motorix", "Quendelhorn-Tool", "Gimbal", "Camera"};
        // The first spelling in the list names the tab: "Motorix" stays although "MOTORIX" comes
        // later.
        QTest::newRow("duplicates without regard to case")
            << QStringList{"Motorix V1", "SteerBoard V1", "MOTORIX V2", "Steerboard V3"}
            << QStringList{"SteerBoard", "Motorix"};
        // The positions are absolute: Motorix goes to 1 even without a SteerBoard tab.
        QTest::newRow("Motorix alone goes to 1") << QStringList{"Motorix V1", "Gimbal V1", "Camera V1"}
                                                 << QStringList{"Gimbal", "Motorix", "Camera"};
        // Quendelhorn-Tool belongs at position 2, but with two tabs the last position is 1, so it
        // ends there.
        QTest::newRow("never past the last")
            << QStringList{"Quendelhorn-Tool V1", "Gimbal V1"} << QStringList{"Gimbal", "Quendelhorn-Tool"};
        // A tab without a name, which lists every entry.
        QTest::newRow("a title without a product word")
            << QStringList{" V1.0", "Motorix V1"} << QStringList{"", "Motorix"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void tabOrder() {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, tabs);
        QCOMPARE(ListOf(titles).Tabs(false), tabs);
    }

    // Uses one regular and two beta entries. Motorix has nothing but a beta build, so it gets no
    // tab of its own with either value of the flag.
    void betaVisibility() {
        const VersionList l = ListOf({"SteerBoard V0.70", "SteerBoard V0.71 beta", "Motorix V1 beta"});
        QCOMPARE(l.Tabs(false), QStringList{"SteerBoard"});
        QCOMPARE(l.Rows(QStringLiteral("SteerBoard"), false).size(), size_t(1));
        // Asking for the beta tab by name is not enough: without the flag its rows stay hidden as
        // well.
        QCOMPARE(l.Rows(BetaTab, false).size(), size_t(0));
        QCOMPARE(l.Tabs(true), (QStringList{"SteerBoard", BetaTab}));
        // With a user name a beta build is listed only under the beta tab.
        QCOMPARE(l.Rows(QStringLiteral("SteerBoard"), true).size(), size_t(1));
        // The beta tab mixes products and keeps list order, so SteerBoard comes before Motorix
        // here.
        const auto beta = l.Rows(BetaTab, true);
        QCOMPARE(beta.size(), size_t(2));
        // The blank at the end of the prefix is part of the check: the title is followed by
        // padding before the description.
        QVERIFY(beta[0].text.startsWith(QLatin1String("SteerBoard V0.71 beta ")));
        QVERIFY(beta[1].text.startsWith(QLatin1String("Motorix V1 beta ")));
    }

    void rows() {
        VersionList l;
        const QString longTitle =
            QStringLiteral("SteerBoard V0.70a with a title far longer than fifty chars");
        // Counted from 0, the titles stand at 1 and 8, and a description is four lines below its
        // title. The first is found at 5; the second would be at 12, just past the twelve lines.
        // The marker "### next" shows that text may follow the three signs.
        l.versionLines = QStringList{"###",        "  SteerBoard V0.70a  ",
                                     "http://h/a", "",
                                     "",           "  first line",
                                     "second",     "### next",
                                     longTitle,    "http://h/b",
                                     "",           ""};
        const auto rows = l.Rows(QStringLiteral("SteerBoard"), false);
        QCOMPARE(rows.size(), size_t(2));
        // The title is trimmed and then padded: its 17 characters get 33 blanks. The description
        // keeps its own leading blanks, so the two in "  first line" come on top of the padding.
        QCOMPARE(rows[0].text,
                 QStringLiteral("SteerBoard V0.70a").leftJustified(50) + QStringLiteral("  first line"));
        QCOMPARE(rows[0].titleLine, 1);
        // Fifty or more: no padding; a description line past the end reads as empty.
        QCOMPARE(rows[1].text, longTitle);
        QCOMPARE(rows[1].titleLine, 8);
        // Membership compares with case; the tab came from the first title only.
        QCOMPARE(l.Rows(QStringLiteral("steerboard"), false).size(), size_t(0));
        // The nameless tab of a title without a product word lists every entry.
        QCOMPARE(l.Rows(QString(), false).size(), size_t(2));
    }

    // Both full cases share one list and differ in the title index passed in. Below a title come
    // its address, the requirement, the requirement's address and then the text.
    void details_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("titleLine");
        QTest::addColumn<QStringList>("details");
        const QStringList entry{"###",
                                "SteerBoard V0.70a",
                                "http://h/a",
                                " Quendelhorn-Tool V1.50",
                                "http://h/t.zip",
                                "first",
                                "",
                                "last",
                                "text ### next entry",
                                "Motorix V1",
                                "http://h/m",
                                "  ",
                                "",
                                "motor"};
        QTest::newRow("requires, up to the next marker")
            << entry << 1 << QStringList{"## Requires  Quendelhorn-Tool V1.50", "", "first", "", "last"};
        QTest::newRow("blank requirement, to the end") << entry << 9 << QStringList{"motor"};
        // The lines below the title do not exist here; reading past the end has to give an empty
        // result instead of failing.
        QTest::newRow("entry cut short by the end")
            << QStringList{"###", "SteerBoard V1"} << 1 << QStringList{};
    }
    void details() {
        QFETCH(QStringList, lines);
        QFETCH(int, titleLine);
        QFETCH(QStringList, details);
        VersionList l;
        l.versionLines = lines;
        QCOMPARE(l.Details(titleLine), details);
        // An index just outside either end gives an empty string. QCOMPARE treats a null and an
        // empty QString as equal, so this does not tell the two apart.
        QCOMPARE(l.Line(-1), QString());
        QCOMPARE(l.Line(lines.size()), QString());
    }

    void splitLines() {
        // CR LF, LF and a lone CR each end one line, and the pair must not count twice. The line
        // end after "d" adds no empty last line.
        QCOMPARE(SplitVersionText("a\r\nb\nc\rd\r\n"), (QStringList{"a", "b", "c", "d"}));
        // Just the final line end is swallowed; the one before it still yields an empty line.
        QCOMPARE(SplitVersionText("a\n\n"), (QStringList{"a", ""}));
        // These bytes are not valid UTF-8 and have to be read as a single-byte encoding, while the
        // next check gives the same word in UTF-8. Both must lead to the same text.
        QCOMPARE(SplitVersionText("Gr\xfc\xdf"), QStringList{QStringLiteral("Grüß")});
        QCOMPARE(SplitVersionText("Gr\xc3\xbc\xc3\x9f"), QStringList{QStringLiteral("Grüß")});
        // A list saved on Windows: its quotes and dashes are no control characters.
        QCOMPARE(SplitVersionText("\x84Neu\x93 \x96 \x80"), QStringList{QStringLiteral("„Neu“ – €")});
    }

    // More rows than the 100 slots of the row table: all stay selectable.
    void moreThanHundredRows() {
        // The titles share one product word, so all 150 rows fall under a single tab.
        QStringList titles;
        for (int i = 0; i < 150; ++i)
            titles << QStringLiteral("Motorix V1.%1").arg(i);
        RecordingView view;
        VersionsBrowser b(view, BrowserSetup{});
        b.list = ListOf(titles);
        // The list is put in place by hand, so nothing has to be fetched. BuildTabs alone must
        // then fill the rows, select the first and enable the download.
        b.BuildTabs();
        QCOMPARE(view.rows.size(), 150);
        // One start per row: the row number is the index that leads back to the entry in the list.
        QCOMPARE(b.entryStart.size(), size_t(150));
        QVERIFY(view.downloadEnabled);
        QCOMPARE(view.selectedRow, 0);
        b.SelectVersion(149);
        // The requirement line from Entries is blank, so the description is all the text there is.
        QCOMPARE(view.text, QStringList{"about Motorix V1.149"});
        b.SelectVersion(150); // out of range: nothing changes
        QCOMPARE(b.selectedRow, 149);
    }

    void noEntries() {
        RecordingView view;
        VersionsBrowser b(view, BrowserSetup{});
        // Lines without any ### make a list that is not empty yet has no entries, which must be
        // reported like missing data.
        b.list.versionLines = QStringList{"just text", ""};
        b.BuildTabs();
        QVERIFY(view.tabs.isEmpty());
        QCOMPARE(view.text, QStringList{"No version data available."});
        QVERIFY(!view.downloadEnabled);
        QVERIFY(!b.DownloadSelected()); // no row: nothing happens
    }

    // An empty expected name means that the input gives nothing a file could be called.
    void plainFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain") << "SteerBoard_V0_70a.hcx"
                               << "SteerBoard_V0_70a.hcx";
        QTest::newRow("parent refs") << "../../etc/passwd"
                                     << "passwd";
        QTest::newRow("backslashes") << "..\\..\\evil.exe"
                                     << "evil.exe";
        // The colon cuts like a separator, since "C:evil.exe" would otherwise name a place on a
        // drive.
        QTest::newRow("drive letter") << "C:evil.exe"
                                      << "evil.exe";
        QTest::newRow("absolute") << "/tmp/x.bin"
                                  << "x.bin";
        // Cutting at the slash leaves "..", which is rejected afterwards; "files/" below leaves
        // nothing at all.
        QTest::newRow("dot dot") << "a/.."
                                 << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("folder only") << "files/"
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void plainFileName() {
        QFETCH(QString, name);
        QFETCH(QString, plain);
        QCOMPARE(PlainFileName(name), plain);
    }

    void documentName_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("last part") << "http://h/files/QH-Versions.txt" << QByteArray("text/plain")
                                   << "QH-Versions.txt";
        QTest::newRow("pdf gets .pdf")
            << "http://h/pdf/Manual" << QByteArray("application/pdf") << "Manual.pdf";
        // A dot anywhere in the name counts as an extension, so "Manual.v1" stays as it is.
        QTest::newRow("pdf with a dot")
            << "http://h/pdf/Manual.v1" << QByteArray("application/pdf") << "Manual.v1";
        QTest::newRow("other type no dot") << "http://h/x/Manual" << QByteArray("text/plain") << "Manual";
        // %5C becomes a backslash when the name is decoded, so the cut has to come after decoding.
        // Cutting the encoded form would let the decoded "..\..\escape.hex" through.
        QTest::newRow("encoded separators")
            << "http://h/any/..%5C..%5Cescape.hex" << QByteArray() << "escape.hex";
        QTest::newRow("encoded slash") << "http://h/any/a%2F..%2F..%2Fup.hex" << QByteArray() << "up.hex";
        QTest::newRow("no name") << "http://h/files/" << QByteArray("text/html") << "";
    }
    void documentName() {
        QFETCH(QString, url);
        QFETCH(QByteArray, type);
        QFETCH(QString, name);
        QCOMPARE(DocumentName(QUrl(url), type), name);
    }

    // Entry URLs come from the server: only web documents are fetched.
    void onlyWebAddresses() {
        QTemporaryDir dir;
        QFile local(dir.path() + "/local.txt");
        // The file exists and can be read, so a missing file cannot be the reason for the refusal.
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("private");
        local.close();
        QVERIFY(QDir().mkpath(dir.path() + "/Downloads"));
        Downloader d(dir.path() + "/Downloads");
        // The empty string makes a URL without a scheme, which must be refused like the foreign
        // schemes.
        for (const QString& url : {QUrl::fromLocalFile(local.fileName()).toString(), QStringLiteral("qrc:/x"),
                                   QStringLiteral("data:,abc"), QString()}) {
            const FetchResult r = d.Fetch(QUrl(url));
            QVERIFY2(!r.ok, qPrintable(url));
            QVERIFY(!r.problem.isEmpty());
        }
        QVERIFY(QDir(dir.path() + "/Downloads").isEmpty());
    }

    // An empty listUrl marks a setting that must be refused; its host column is then not looked
    // at.
    void parseServer_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("listUrl");
        QTest::addColumn<QString>("host");
        QTest::newRow("host") << "www.quendelhorn.example"
                              << "http://www.quendelhorn.example/files/QH-Versions.txt"
                              << "www.quendelhorn.example";
        // The host is kept without its port, while the list address carries both.
        QTest::newRow("host and port") << "127.0.0.1:8080"
                                       << "http://127.0.0.1:8080/files/QH-Versions.txt"
                                       << "127.0.0.1";
        // The slash after the port is cut off, so the list path is not joined with two slashes.
        QTest::newRow("https") << "https://example.org:8443/"
                               << "https://example.org:8443/files/QH-Versions.txt"
                               << "example.org";
        // 99999 is above the highest port number, 65535, and makes the whole setting invalid
        // instead of falling back to a default port.
        QTest::newRow("bad port") << "host:99999"
                                  << ""
                                  << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void parseServer() {
        QFETCH(QString, setting);
        QFETCH(QString, listUrl);
        QFETCH(QString, host);
        const ServerAddress a = ParseServer(setting);
        QCOMPARE(a.valid, !listUrl.isEmpty());
        if (!a.valid) return;
        QCOMPARE(a.ListUrl().toString(), listUrl);
        QCOMPARE(a.host, host);
    }

    void downloadsFolder() {
        QTemporaryDir dir;
        // "prog" does not exist yet. It is accepted because the temporary folder above it belongs
        // to the user, and it is made along with Downloads. The temporary folder must lie outside
        // the system roots for this to hold.
        QCOMPARE(PrepareDownloadsFolder(dir.path() + "/prog", dir.path() + "/user"),
                 dir.path() + "/prog/Downloads");
        QVERIFY(QFileInfo(dir.path() + "/prog/Downloads").isDir());
        // A program folder that cannot hold a folder: the user's data folder.
        QFile blocker(dir.path() + "/installed");
        // A plain file stands where the folder should be. Unlike missing write permission, this
        // stops root too, so the test gives the same result for every user.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(PrepareDownloadsFolder(dir.path() + "/installed", dir.path() + "/user"),
                 dir.path() + "/user/Downloads");
        QVERIFY(QFileInfo(dir.path() + "/user/Downloads").isDir());
    }

    // An installed program's folder is no place for downloads, even where it could be
    // written (root): a system folder, or another user's.
    void downloadsNeverInASystemFolder() {
        QTemporaryDir dir;
        const QString user = dir.path() + "/user";
        // The folders need not exist, because the path alone decides.
        for (const QString system : {"/usr/bin", "/usr/local/bin", "/opt/quendelhorn-tool"}) {
            // A Downloads folder may already be there on this machine, so the check is that
            // nothing changed, not that nothing is there.
            const bool existed = QFileInfo::exists(system + "/Downloads");
            QCOMPARE(PrepareDownloadsFolder(system, user), user + "/Downloads");
            QCOMPARE(QFileInfo::exists(system + "/Downloads"), existed);
            if (!existed && QFileInfo::exists(system + "/Downloads"))
                QDir(system + "/Downloads").removeRecursively();
        }
        const QString others = dir.path() + "/others";
        QVERIFY(QDir().mkpath(others));
        // Giving a folder to another user takes root. The system folder checks above have already
        // run when the test is skipped here.
        if (::geteuid() != 0) QSKIP("another user's folder needs root to make");
        QVERIFY(::chown(QFile::encodeName(others).constData(), 65534, 65534) == 0);
        QCOMPARE(PrepareDownloadsFolder(others, user), user + "/Downloads");
        // The owner must be checked before the folder is tried out, as trying it out creates it.
        QVERIFY(!QFileInfo::exists(others + "/Downloads"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(VersionListTest)
#include "test_version_list.moc"
