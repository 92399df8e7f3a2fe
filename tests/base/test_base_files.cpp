// The helpers every outside input and output goes through: whole-or-nothing
// writes, refused special files, the settings file, stored window places.
#include "base/SafeFile.h"
#include "base/ScreenGeometry.h"
#include "base/SettingsStore.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>

using namespace qh;

class BaseFilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write");
        return f.fileName();
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // A writer that is not committed leaves the earlier file as it was.
    void partsAppearOnlyOnCommit() {
        const QString path = Write("rec.csv", "earlier");
        {
            WholeFileWriter w;
            QVERIFY(w.Open(path, nullptr));
            QVERIFY(w.Write("half of"));
        } // destroyed: an interruption
        QCOMPARE(Read(path), QByteArray("earlier"));
        WholeFileWriter w;
        QVERIFY(w.Open(path, nullptr));
        QVERIFY(w.Write("new "));
        QVERIFY(w.Write("content"));
        QVERIFY(w.Commit(nullptr));
        QCOMPARE(Read(path), QByteArray("new content"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"rec.csv"});
    }

    // A write that fails at any point (the first byte, inside a part, in the last part)
    // keeps the earlier file, leaves no temporary and says which file and why.
    void failedWriteKeepsTheEarlierFile_data() {
        QTest::addColumn<qint64>("room");
        QTest::addColumn<bool>("earlier");
        QTest::newRow("first byte, file exists") << qint64(0) << true;
        QTest::newRow("inside the first part") << qint64(3) << true;
        QTest::newRow("in the last part") << qint64(9) << true;
        QTest::newRow("new file") << qint64(5) << false;
    }
    void failedWriteKeepsTheEarlierFile() {
        QFETCH(qint64, room);
        QFETCH(bool, earlier);
        QTemporaryDir own;
        const QString path = own.filePath("set.qhp");
        if (earlier) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        testing::FailWritesAt(room, ENOSPC);
        WholeFileWriter w;
        QVERIFY(w.Open(path, nullptr));
        w.Write("new ");
        w.Write("content");
        QString error;
        const bool committed = w.Commit(&error);
        testing::FailWritesAt(-1, 0);
        QVERIFY(!committed);
        QVERIFY2(error.contains(path) && error.contains("kein Speicherplatz"), qPrintable(error));
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden),
                 earlier ? QStringList{"set.qhp"} : QStringList());
        if (earlier) QCOMPARE(Read(path), QByteArray("earlier"));
    }

    // A real full disk: write() itself reports ENOSPC.
    void fullDisk() {
        test::SmallDisk disk;
        if (!disk.Mounted()) QSKIP("no tmpfs (mounting needs root)");
        const QString path = disk.Path() + "/list.txt";
        QVERIFY(WriteWholeFile(path, "earlier", nullptr));
        QVERIFY(disk.Fill(8));
        QString error;
        QVERIFY(!WriteWholeFile(path, QByteArray(64 * 1024, 'x'), &error));
        QVERIFY2(error.contains(path) && error.contains("kein Speicherplatz"), qPrintable(error));
        QCOMPARE(Read(path), QByteArray("earlier"));
        QCOMPARE(disk.Entries(), QStringList{"list.txt"});

        StreamingFileWriter rec;
        QVERIFY(rec.Open(disk.Path() + "/rec.csv", nullptr));
        bool wrote = true;
        for (int i = 0; i < 64 && wrote; ++i)
            wrote = rec.Write(QByteArray(1024, 'r'));
        QVERIFY(!wrote);
        QVERIFY(!rec.Close(&error));
        QVERIFY2(error.contains("rec.csv") && error.contains("kein Speicherplatz"), qPrintable(error));
    }

    // Memory for what the file holds: a limit far beyond any memory still reads a small file.
    void readTakesMemoryForTheContentOnly() {
        const QString path = Write("small.csv", "a;b\n1;2\n");
        QByteArray bytes;
        QString error;
        QVERIFY2(ReadWholeFile(path, qint64(1) << 41, bytes, &error), qPrintable(error));
        QCOMPARE(bytes, QByteArray("a;b\n1;2\n"));
        QVERIFY(ReadWholeFile(Write("empty", ""), qint64(1) << 41, bytes, &error));
        QVERIFY(bytes.isEmpty());
    }

    void readLimits() {
        const QString path = Write("ten.txt", "0123456789");
        QByteArray bytes;
        QString error;
        QVERIFY(ReadWholeFile(path, 10, bytes, &error));
        QCOMPARE(bytes, QByteArray("0123456789"));
        QVERIFY(!ReadWholeFile(path, 9, bytes, &error));
        QVERIFY2(error.contains("too large"), qPrintable(error));
        QVERIFY(!ReadWholeFile(dir.filePath("missing"), 10, bytes, &error));
        QVERIFY(error.contains("does not exist"));
        QVERIFY(!ReadWholeFile("/dev/zero", 10, bytes, &error));
        QVERIFY(error.contains("not a regular file"));
    }

    void specialTargetsAreLeftAlone() {
        const QString fifo = dir.filePath("fifo");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(QDir(dir.path()).mkpath("folder"));
        for (const QString& target : {fifo, dir.filePath("folder"), QStringLiteral("/dev/null")}) {
            QString error;
            QVERIFY(!WriteWholeFile(target, "x", &error));
            QVERIFY2(error.contains("left as it is"), qPrintable(error));
        }
        QVERIFY(!QFileInfo(fifo).isFile() && QFileInfo(fifo).exists());
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    }

    // A HEX file given as settings file: refused, the values of the run kept in
    // memory, the file never written (not even when the store moves on).
    void settingsFileThatIsNoIni() {
        test::TempSettings temp;
        QTemporaryDir own;
        const QByteArray hex = ":100000000C9434000C943E000C943E000C943E0082\n:00000001FF\n";
        const QString path = own.filePath("fw.hex");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(hex);
        }
        Settings().UseFile(path);
        QVERIFY(!Settings().Usable());
        QVERIFY(Settings().Problem().contains("no settings file"));
        Settings().SetString("Setup", "ComPort1_Port", "/dev/ttyUSB0");
        QCOMPARE(Settings().String("Setup", "ComPort1_Port"), QString("/dev/ttyUSB0"));
        Settings().Sync();
        Settings().UseFile(temp.Path());
        QVERIFY(Settings().Usable());
        QCOMPARE(Read(path), hex);
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"fw.hex"});
    }

    // A settings file below a regular file: as root the one case that cannot be written
    // (a folder or a device as the settings file itself is refused before it is opened).
    void unwritableSettingsSaidOnce() {
        test::TempSettings temp;
        const QString plain = dir.filePath("plain");
        QVERIFY(QFile(plain).open(QIODevice::WriteOnly));
        QStringList notices;
        Settings().SetNoticeHandler([&](const QString& t) { notices << t; });
        Settings().UseFile(plain + "/settings.ini");
        QVERIFY(Settings().Usable());
        for (int i = 0; i < 3; ++i) {
            Settings().SetInt("Setup", "A", i + 2);
            Settings().Sync();
        }
        QCOMPARE(Settings().Int("Setup", "A", 0), 4); // the run goes on with its values
        Settings().SetNoticeHandler({});
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices[0].contains("plain"));
        QVERIFY(QFileInfo(plain).isFile());
    }

    void fitToScreens_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("fitted");
        // two screens side by side; the primary one (index 1) on the right
        QTest::newRow("inside") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
        QTest::newRow("huge size") << QRect(10, 10, 16777215, 16777215) << QRect(0, 0, 1920, 1040);
        QTest::newRow("partly off the right edge")
            << QRect(3500, 100, 800, 600) << QRect(3040, 100, 800, 600);
        QTest::newRow("removed monitor") << QRect(-3000, 200, 800, 600) << QRect(2480, 220, 800, 600);

        QTest::newRow("empty size") << QRect(100, 100, 0, -5) << QRect(100, 100, 50, 50);
    }
    void fitToScreens() {
        QFETCH(QRect, stored);
        QFETCH(QRect, fitted);
        const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1920, 1040)};
        QCOMPARE(FitToScreens(stored.topLeft(), stored.size(), screens, 1), fitted);
        // values whose sum overflows an int: onto the primary screen
        QCOMPARE(FitToScreens(QPoint(INT_MAX - 10, INT_MIN + 10), QSize(INT_MAX, 600), screens, 1),
                 QRect(1920, 220, 1920, 600));
    }
};

QTEST_GUILESS_MAIN(BaseFilesTest)
#include "test_base_files.moc"
