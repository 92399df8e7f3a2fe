// qhtool isp as a user runs it, with a stand-in for avrdude first in PATH.
#include "tests/common/IspFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using qh::test::IspFixture;

// Runs the qhtool binary against a fake avrdude and checks its exit code, the avrdude calls in
// their order and the backup folders left behind. The data rows feed one test body, which steers
// the fake through two environment variables, one for the read and one for the write's exit code.
// IspFixture supplies the scratch folders and the list of calls. A second test needs no fixture,
// because its command lines must already fail as usage errors.
class QhtoolIspTest : public QObject {
    Q_OBJECT
private slots:
    // The exit code is 0 only when the backup and avrdude's write both succeeded (and a
    // restore asked for); a failed read stops before the write when nobody says go on.
    void runs_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QByteArray>("writeExit");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QStringList>("operations"); // the -U operation that tells each call
        QTest::newRow("backup, write, restore")
            << QStringList{"--restore-eeprom", "yes"} << QByteArray() << QByteArray("0") << 0
            << QStringList{"eeprom:r:eeprom.hex:i", "flash:w:fw.hex", "eeprom:w:eeprom.hex:i"};
        QTest::newRow("restore declined")
            << QStringList{"--restore-eeprom", "no"} << QByteArray() << QByteArray("0") << 0
            << QStringList{"eeprom:r:eeprom.hex:i", "flash:w:fw.hex"};
        QTest::newRow("failed read, no answer") << QStringList{} << QByteArray("fail") << QByteArray("0") << 1
                                                << QStringList{"eeprom:r:eeprom.hex:i"};
        QTest::newRow("no backup") << QStringList{"--no-backup"} << QByteArray() << QByteArray("0") << 0
                                   << QStringList{"flash:w:fw.hex"};
        QTest::newRow("write fails, EEPROM still restored")
            << QStringList{"--restore-eeprom", "yes"} << QByteArray() << QByteArray("1") << 1
            << QStringList{"eeprom:r:eeprom.hex:i", "flash:w:fw.hex", "eeprom:w:eeprom.hex:i"};
        // The text spans two arguments, so the row passes only if the chosen programmer follows -c
        // directly and -P comes next.
        QTest::newRow("other programmer")
            << QStringList{"--programmer", "usbasp", "--no-backup"} << QByteArray() << QByteArray("0") << 0
            << QStringList{"-c usbasp -P"};
    }
    void runs() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, read);
        QFETCH(QByteArray, writeExit);
        QFETCH(int, rc);
        QFETCH(QStringList, operations);
        IspFixture fx;
        const QString file = fx.MakeFile("fw.hex");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", fx.tool.path() + ":" + env.value("PATH"));
        // Backups go below the scratch folder, so the count at the end starts from nothing and the
        // user's own data stays out of it.
        env.insert("XDG_DATA_HOME", fx.scratch.path() + "/xdg");
        env.insert("QH_FAKE_AVRDUDE_READ", QString::fromLatin1(read));
        env.insert("QH_FAKE_AVRDUDE_EXIT", QString::fromLatin1(writeExit));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(
            qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
            QStringList{"--settings", fx.scratch.path() + "/s.ini", "isp", file, "--port", "/dev/ttyQhIsp0"} +
                options);
        // Closing stdin gives any question an immediate end of input instead of a wait; the row
        // with a failed read relies on this to stop with exit code 1.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        QVERIFY2(p.exitCode() == rc, qPrintable(out));
        const QStringList calls = fx.Calls();
        // Equal sizes must be settled first, since the loop below indexes both lists with the same
        // i.
        QCOMPARE(calls.size(), operations.size());
        for (int i = 0; i < calls.size(); ++i)
            QVERIFY2(calls[i].contains(operations[i]), qPrintable(calls[i]));
        // The write runs in the file's own folder and is streamed through.
        if (calls.size() > 1 || options.contains("--no-backup")) QVERIFY(out.contains("chunk-2 writing"));
        const QDir backups(fx.scratch.path() + "/xdg/quendelhorn-tool/Backups");
        // Hidden folders count too, so a half-made one under a dot name would also break the
        // expected number.
        const int folders = int(backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size());
        // A folder is expected only where a read ran and succeeded: the failed read and
        // --no-backup must both leave 0.
        QCOMPARE(folders, read.isEmpty() && !options.contains("--no-backup") ? 1 : 0);
    }

    // The three command lines lack the port, lack the file, and give --restore-eeprom a value
    // other than yes or no; each must exit with 2, not the 1 of a failed run.
    void usage() {
        for (const QStringList& args :
             {QStringList{"isp", "fw.hex"}, QStringList{"isp", "--port", "/dev/x"},
              QStringList{"isp", "fw.hex", "--port", "/dev/x", "--restore-eeprom", "maybe"}}) {
            QProcess p;
            p.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool", args);
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 2);
        }
    }
};

QTEST_MAIN(QhtoolIspTest)
#include "test_qhtool_isp.moc"
