// qhtool doctor and --port auto: the check lines for made-up facts, and the board
// checks against the simulated board over a pseudo-terminal.
#include "base/Wait.h"
#include "debug/BoardProbe.h"
#include "link/PortDiagnosis.h"
#include "sim/PtyLine.h"
#include "sim/SimBoard.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace qh;

namespace {

// Upper bound in milliseconds for one qhtool run, and in portInUse also for the wait on the
// holder's first output.
constexpr int RunTimeoutMs = 30000;

// Puts --settings in front of the caller's arguments, so the command word stays first among them
// and the run uses the file the test names.
test::ToolRun Qhtool(const QStringList& args, const QString& settingsFile) {
    return test::RunQhtool(QStringList{QStringLiteral("--settings"), settingsFile} + args, RunTimeoutMs);
}

// Board options for these tests: throttling is off in both cases, and the flag alone decides
// whether the board comes up in its bootloader or in its firmware.
sim::SimOptions Unthrottled(bool bootloader = false) {
    sim::SimOptions o;
    o.throttle = false;
    o.startInBootloader = bootloader;
    return o;
}

// Builds the facts AccessLine judges without touching a device. The session list holds the groups
// of the running login, the member list those the user has been given; a new membership shows in
// the second before it shows in the first. Callers that need a missing device clear exists
// afterwards.
AccessFacts Facts(bool accessible, const char* owner, QStringList session, QStringList member) {
    AccessFacts f;
    f.exists = true;
    f.accessible = accessible;
    f.ownerGroup = owner;
    // Read and write for owner and group, nothing for others. The mode is the same in each row of
    // accessLines, so the rows with refused access differ in their group lists alone.
    f.mode = 0660;
    f.userName = "anna";
    f.sessionGroups = session;
    f.memberOf = member;
    return f;
}

} // namespace

class DoctorTest : public QObject {
    Q_OBJECT
private slots:
    // The three refusals follow from where dialout appears: in neither list the user must be
    // added, in the member list alone a new login is due, in both lists the group itself lacks the
    // rights.
    void accessLines_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<QStringList>("session");
        QTest::addColumn<QStringList>("member");
        QTest::addColumn<QString>("says");
        QTest::newRow("may open") << true << true << QStringList{"anna"} << QStringList{"anna"}
                                  << "OK: anna darf /dev/ttyUSB0 öffnen.";
        QTest::newRow("not in the group")
            << true << false << QStringList{"anna"} << QStringList{"anna"}
            << "in der anna nicht ist: sudo usermod -aG dialout anna, danach abmelden und neu anmelden.";
        QTest::newRow("added, not logged in again")
            << true << false << QStringList{"anna"} << QStringList{"anna", "dialout"}
            << "anna ist darin, aber erst ab der nächsten Anmeldung";
        QTest::newRow("group without rights")
            << true << false << QStringList{"anna", "dialout"} << QStringList{"anna", "dialout"}
            << "sudo chmod g+rw /dev/ttyUSB0";
        QTest::newRow("missing") << false << false << QStringList{} << QStringList{} << "gibt es nicht";
    }
    void accessLines() {
        QFETCH(bool, exists);
        QFETCH(bool, accessible);
        QFETCH(QStringList, session);
        QFETCH(QStringList, member);
        QFETCH(QString, says);
        AccessFacts f = Facts(accessible, "dialout", session, member);
        // Facts presets exists to true, so the row's own value must go in after the call;
        // otherwise the "missing" row would be judged as a refused device.
        f.exists = exists;
        const QString line = AccessLine("/dev/ttyUSB0", f);
        QVERIFY2(line.contains(says), qPrintable(line));
        // The "OK" prefix is the verdict: it must be there when access is granted and absent in
        // every other row, the missing device included.
        QCOMPARE(line.startsWith("OK"), accessible);
    }

    // A device nobody may open, read from the system as a normal user sees it.
    void unreadableDevice() {
#ifdef Q_OS_UNIX
        if (::geteuid() == 0) QSKIP("root opens every device; the group rules are tried above");
        sim::PtyLine pty;
        QVERIFY(pty.Open(nullptr));
        // Mode 0 takes the rights from the owner too. The test's user owns the terminal it has
        // just opened, so the chmod succeeds, but a later open by the same user is refused.
        QVERIFY(::chmod(QFile::encodeName(pty.DevicePath()).constData(), 0) == 0);
        const AccessFacts f = ReadAccessFacts(pty.DevicePath());
        // Both halves count: a refused device must still be reported as existing, or the user
        // would read that it is missing.
        QVERIFY(f.exists && !f.accessible);
        QVERIFY(!AccessLine(pty.DevicePath(), f).startsWith("OK"));
#endif
    }

    void modemManagerAndPorts() {
        PortEntry e;
        e.devicePath = "/dev/ttyACM0";
        e.description = "Steer-Board";
        e.manufacturer = "Quendelhorn";
        e.serialNumber = "QH0042";
        e.usbAdapter = true;
        // The ids are numbers here but come out as four hex digits with leading zeros: 0x0043 must
        // read "0043". The udev rule checked below compares text, so "43" would not match the
        // device.
        e.vendorId = 0x2341;
        e.productId = 0x0043;
        QCOMPARE(PortLine(e),
                 QString("/dev/ttyACM0, Steer-Board, Quendelhorn, USB 2341:0043, Seriennummer QH0042"));
        // With ModemManager not running the line is OK even for a port it could otherwise disturb.
        QVERIFY(ModemManagerLine(false, &e).startsWith("OK"));
        const QString running = ModemManagerLine(true, &e);
        QVERIFY2(running.contains("ATTRS{idVendor}==\"2341\", ATTRS{idProduct}==\"0043\", "
                                  "ENV{ID_MM_DEVICE_IGNORE}=\"1\""),
                 qPrintable(running));
        // Without a port there are no ids to name, so the suggested rule falls back to a pattern
        // over the kernel's device names.
        QVERIFY(ModemManagerLine(true, nullptr).contains("KERNEL==\"ttyACM*\""));
        PortEntry uart;
        uart.devicePath = "/dev/ttyS0";
        // The plain port goes in first and the USB adapter must come out first, so the order is
        // made by the function and not taken over from the input.
        QCOMPARE(CandidateOrder({uart, e}).first().devicePath, e.devicePath);
    }

    // --port DEV: what answers there, in the doctor's last line.
    void boardCheck_data() {
        // The %1 in the expected texts stands for the device path, which is known only once the
        // board runs; boardCheck fills it in. Only an answering firmware gives exit code 0.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("firmware") << "firmware"
                                  << "OK: an %1 antwortet ein Steer-Board, Firmware V1.05 (kompatibel)." << 0;
        QTest::newRow("bootloader") << "bootloader"
                                    << "An %1 antwortet der Bootloader" << 1;
        QTest::newRow("silent") << "silent"
                                << "An %1 antwortet innerhalb einer Sekunde kein Board" << 1;
    }
    void boardCheck() {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QFETCH(int, exitCode);
        test::TempSettings settings;
        sim::SimHost host(Unthrottled(kind == "bootloader"));
        // Silenced before Start, so there is no moment in which the board could answer.
        if (kind == "silent") host.Run([](sim::SimBoard& b) { b.SetSilent(true); });
        QVERIFY(host.Start());
        const test::ToolRun r = Qhtool({"doctor", "--port", host.DevicePath()}, settings.Path());
        QVERIFY2(r.out.contains(says.arg(host.DevicePath())), qPrintable(r.out + r.err));
        // Only the name is looked for, since the wording of this line depends on whether
        // ModemManager runs on the machine under test.
        QVERIFY(r.out.contains("ModemManager"));
        QCOMPARE(r.exitCode, exitCode);
    }

    // Another program holds the port: the open failure and the doctor both say so and
    // name it, instead of sending the user to a group.
    void portInUse() {
        test::TempSettings settings;
        sim::SimHost host(Unthrottled());
        QVERIFY(host.Start());
        QProcess holder;
        holder.start(qEnvironmentVariable("QH_BUILD_DIR") + "/cli/qhtool",
                     {"--settings", settings.Path(), "monitor", "--port", host.DevicePath()});
        // The other two runs must not start before the holder has got as far as connecting, or
        // they could find the port free and take it themselves.
        QVERIFY(TheClock().WaitUntil([&] { return holder.readAllStandardOutput().contains("Verbinde"); },
                                     RunTimeoutMs));
        // The process id is read while the holder still runs; QProcess returns 0 once it has
        // ended.
        const QString inUse =
            QString("%1: die Schnittstelle benutzt gerade ein anderes Programm (qhtool, Prozess %2)")
                .arg(host.DevicePath())
                .arg(holder.processId());
        const test::ToolRun doctor = Qhtool({"doctor", "--port", host.DevicePath()}, settings.Path());
        const test::ToolRun monitor = Qhtool({"monitor", "--port", host.DevicePath()}, settings.Path());
        // The holder is ended before the comparisons, because a failed one leaves the function at
        // once.
        holder.terminate();
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(doctor.exitCode, 1);
        QVERIFY2(doctor.out.contains(inUse), qPrintable(doctor.out));
        QCOMPARE(monitor.exitCode, 1);
        QVERIFY2(monitor.err.contains(inUse), qPrintable(monitor.err));
        QVERIFY(!(doctor.out + monitor.err).contains("group"));
    }

    // --json: one document on stdout with the same verdicts and exit code as the lines.
    void jsonDocuments() {
        test::TempSettings settings;
        sim::SimHost host(Unthrottled());
        QVERIFY(host.Start());
        test::ToolRun r = Qhtool({"doctor", "--port", host.DevicePath(), "--json"}, settings.Path());
        QJsonParseError error;
        // The parser reports an error for text after the document's end, so NoError also proves
        // that nothing else was printed to stdout.
        const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
        const QJsonArray checks = doc["checks"].toArray();
        QVERIFY(!checks.isEmpty());
        // Checks are numbered from 1 without gaps at the end: with five checks the last one
        // carries number 5.
        QCOMPARE(checks.last()["number"].toInt(), checks.size());
        QVERIFY2(checks.last()["text"].toString().startsWith("OK: an " + host.DevicePath()),
                 qPrintable(r.out));
        QCOMPARE(checks.last()["ok"].toBool(), true);
        // Compared with the exit code and not with true, since the other checks depend on the
        // machine; only the agreement of the two is fixed.
        QCOMPARE(doc["ok"].toBool(), r.exitCode == 0);

        r = Qhtool({"ports", "--json"}, settings.Path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(QJsonDocument::fromJson(r.out.toUtf8(), &error).object()["ports"].isArray(),
                 qPrintable(r.out));
    }

    // --port auto takes the first candidate on which a board answers, after the silent one.
    void autoPort() {
        // A terminal with no board behind it: it opens like a port, but nothing ever answers.
        sim::PtyLine silent;
        silent.SetThrottle(false);
        QVERIFY(silent.Open(nullptr));
        sim::SimHost host(Unthrottled());
        QVERIFY(host.Start());
        PortEntry quiet, board;
        quiet.devicePath = silent.DevicePath();
        board.devicePath = host.DevicePath();
        QStringList tried;
        QCOMPARE(FindAnsweringPort({quiet, board}, &tried), host.DevicePath());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The list with one entry below needs none.
        QCOMPARE(tried, (QStringList{silent.DevicePath(), host.DevicePath()}));
        tried.clear();
        // With no answering board the result is an empty string, and the list still tells which
        // ports were tried.
        QCOMPARE(FindAnsweringPort({quiet}, &tried), QString());
        QCOMPARE(tried, QStringList{silent.DevicePath()});
        const ProbeResult r = ProbeBoard(host.DevicePath());
        QCOMPARE(int(r.answer), int(ProbeResult::Answer::Firmware));
        QCOMPARE(r.version, QString("V1.05"));
        QVERIFY(r.compatible);
    }
};

// Needs no window system: these tests use no widgets, only a core application for processes and
// events.
QTEST_GUILESS_MAIN(DoctorTest)
#include "test_doctor.moc"
