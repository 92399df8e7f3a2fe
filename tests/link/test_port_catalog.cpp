/*
 * Checks how port names become device paths, how a list of ports is searched and described, and
 * which texts a failed open produces. Most cases call the free functions on hand-built entries, so
 * they need no hardware. Two also drive a SerialLink, to show that it stores the normalised path
 * and reports the same failure text. The port source is state shared by the whole process, so the
 * case that replaces it must put it back.
 */
#include "link/PortCatalog.h"
#include "link/SerialLink.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace qh;

namespace {
// The path is derived with DevicePathOf, so Entry("ttyS0", false) gets /dev/ttyS0, and the lookups
// by path below depend on that function too.
PortEntry Entry(const QString& name, bool usb, const QString& description = {}, const QString& maker = {},
                const QString& serial = {}) {
    PortEntry e;
    e.name = name;
    e.devicePath = DevicePathOf(name);
    e.description = description;
    e.manufacturer = maker;
    e.serialNumber = serial;
    e.usbAdapter = usb;
    return e;
}
} // namespace

class PortCatalogTest : public QObject {
    Q_OBJECT
private slots:
    // Whatever the user types or the settings hold, the link gets the device path.
    void devicePaths_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("path");
        QTest::newRow("short name") << "ttyUSB0"
                                    << "/dev/ttyUSB0";
        QTest::newRow("path") << "/dev/ttyACM1"
                              << "/dev/ttyACM1";
        QTest::newRow("by-id link") << "/dev/serial/by-id/usb-FTDI_x-if00"
                                    << "/dev/serial/by-id/usb-FTDI_x-if00";
        QTest::newRow("blanks") << "  ttyS0 "
                                << "/dev/ttyS0";
        // Blanks alone trim down to nothing and must stay empty rather than become "/dev/".
        QTest::newRow("empty") << "  "
                               << "";
        // A slash makes it a path: relative ones start in the current folder.
        QTest::newRow("./name") << "./qh-missing-port" << QDir::currentPath() + "/qh-missing-port";
        // The folder step cancels out: sub/.. drops away and leaves the current folder.
        QTest::newRow("folder/name") << "sub/../qh-port" << QDir::currentPath() + "/qh-port";
    }
    void devicePaths() {
        QFETCH(QString, given);
        QFETCH(QString, path);
        QCOMPARE(DevicePathOf(given), path);
        SerialLink link;
        link.SetPort(given);
        QCOMPARE(link.Port(), path);
        // The open failure names the path that was tried.
        QString error;
        // Open is tried only where it must fail: an existing device, such as a real ttyS0, is left
        // alone, and an empty path has its own text, checked in openFailureText.
        if (!path.isEmpty() && !QFileInfo::exists(path)) {
            QVERIFY(!link.Open(&error));
            QVERIFY2(error.startsWith(path + ": "), qPrintable(error));
        }
    }

    void findAndFirstAdapter() {
        const QList<PortEntry> ports{Entry("ttyS0", false), Entry("ttyS1", false),
                                     Entry("ttyUSB0", true, "FT232R USB UART", "FTDI"),
                                     Entry("ttyACM0", true)};
        QCOMPARE(FindPort(ports, "ttyUSB0"), 2);
        QCOMPARE(FindPort(ports, "/dev/ttyUSB0"), 2);
        QCOMPARE(FindPort(ports, "/dev/ttyUSB7"), -1);
        // An empty name matches no entry, so the result is -1 and not the first index.
        QCOMPARE(FindPort(ports, ""), -1);
        // Two adapters are listed, at indexes 2 and 3; the earlier one wins. The first two entries
        // alone hold none, so the result is empty.
        QCOMPARE(FirstUsbAdapter(ports)->name, QString("ttyUSB0"));
        QVERIFY(!FirstUsbAdapter(ports.mid(0, 2)));
    }

    void entryTexts() {
        const PortEntry e = Entry("ttyUSB0", true, "FT232R USB UART", "FTDI", "A50285BI");
        QCOMPARE(e.ListText(), QString("ttyUSB0 — FT232R USB UART (FTDI)"));
        QCOMPARE(e.Details(), QString("/dev/ttyUSB0\nFT232R USB UART\nFTDI\nS/N A50285BI"));
        // Without description and maker, the dash and the brackets disappear as well.
        QCOMPARE(Entry("ttyS0", false).ListText(), QString("ttyS0"));
    }

    // The list a test stands in replaces the system's, and leaves again.
    void injectedList() {
        SetPortSource([] { return QList<PortEntry>{Entry("ttyQH9", true)}; });
        QCOMPARE(ListPorts().size(), 1);
        QCOMPARE(ListPorts()[0].devicePath, QString("/dev/ttyQH9"));
        SetPortSource({});
        for (const PortEntry& p : ListPorts())
            QVERIFY(p.name != "ttyQH9");
    }

    // The failure names the port and the reason, and on a permission failure the way out.
    void openFailureText() {
        QCOMPARE(OpenFailureText("/dev/ttyUSB0", "Permission denied", true, "dialout"),
                 QString("/dev/ttyUSB0: Permission denied — add your user to the group dialout and log in "
                         "again"));
        QCOMPARE(OpenFailureText("/dev/ttyUSB0", "No such file or directory", false),
                 QString("/dev/ttyUSB0: No such file or directory"));
        SerialLink link;
        link.SetPort("");
        QString error;
        QVERIFY(!link.Open(&error));
        QCOMPARE(error, SerialLink::NoPortText);
    }
};

QTEST_GUILESS_MAIN(PortCatalogTest)
#include "test_port_catalog.moc"
