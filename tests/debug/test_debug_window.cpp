#include "app/Forms.h"
#include "app/SettingsStore.h"
#include "app/Umain.h"
#include "app/Wait.h"
#include "debug/ChannelModel.h"
#include "debug/LedMatrix.h"
#include "debug/Scope.h"
#include "debug/Udebug.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace qh;

namespace {

constexpr int SyncTimeoutMs = 15000;
constexpr int WatchdogTimeoutMs = 20000;

Payload P(const std::vector<uint8_t>& bytes, uint8_t* storage) {
    std::fill(storage, storage + RxPayloadSize, 0);
    std::copy(bytes.begin(), bytes.end(), storage);
    return Payload{storage, int(bytes.size())};
}

struct SeenFrame {
    char letter;
    uint8_t address;
    QByteArray payload;
};

// The four windows against a simulated board on a pseudo-terminal.
struct Bench {
    test::TempSettings settings;
    test::ScriptedDialogs dialogs;
    sim::SimHost host{[] {
        sim::SimOptions o;
        o.throttle = false;
        return o;
    }()};
    std::vector<SeenFrame> seen;
    QObject context;

    Bench() {
        QString error;
        if (!host.Start(&error)) qFatal("simulated board: %s", qPrintable(error));
        QObject::connect(&host.Board(), &sim::SimBoard::FrameReceived, &context,
                         [this](char l, uint8_t a, const QByteArray& p) {
                             seen.push_back({l, a, p});
                         });
        CreateForms();
        FMain->ComPort1->SetPort(host.DevicePath());
    }
    ~Bench() {
        if (FDebug) FDebug->Timer1->stop();
        DestroyForms();
    }
    bool Synced() const {
        return FDebug->DebugOutActive && FDebug->VersionKnown && !FDebug->LabelRequestPending &&
               FDebug->ValueLabels[0] && FDebug->ValueLabels[0]->text() != QLatin1String("??");
    }
    bool WaitSynced() {
        return TheClock().WaitUntil([this] { return Synced(); }, SyncTimeoutMs);
    }
    bool SawLast(char letter) const { return !seen.empty() && seen.back().letter == letter; }
};

QString Padded(const char* text) {
    return QString::fromUtf8(text).leftJustified(20, QLatin1Char(' '));
}

} // namespace

class DebugWindowTest : public QObject {
    Q_OBJECT
private slots:
    void receiveOperations() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        CreateForms();
        TFDebug& d = *FDebug;
        uint8_t buf[RxPayloadSize];
        std::vector<uint8_t> data(66, 0);
        data[2] = 0xFF, data[3] = 0xFF;      // channel 0: -1
        data[4] = 0x00, data[5] = 0x80;      // channel 1: -32768
        data[2 + 32] = 16, data[3 + 32] = 0; // channel 16: 16

        d.ReceiveDebugData(P(data, buf)); // before the first paint: nothing to show it in
        QCOMPARE(d.LRxDaten->text(), QStringLiteral("|"));
        d.FormPaint();
        QVERIFY(d.SeriesReady);
        QCOMPARE(d.ValueLabels[0]->text(), QStringLiteral("??"));
        QCOMPARE(d.NameLabels[5]->text(), QStringLiteral("Analog5"));
        QVERIFY(d.NameLabels[15]->isVisibleTo(d.RowsPanel) && !d.NameLabels[16]->isVisibleTo(d.RowsPanel));
        // A value is written in its series' colour, channel 15's replacement included.
        for (int c : {3, 15, 31})
            QCOMPARE(d.ValueLabels[size_t(c)]->palette().color(QPalette::WindowText),
                     d.Scope->SeriesColour(c));

        QStringList activity;
        for (int i = 0; i < 5; ++i) {
            d.ReceiveDebugData(P(data, buf));
            activity << d.LRxDaten->text();
        }
        QCOMPARE(activity, (QStringList{"|", "/", "-", "\\", "|"}));
        QCOMPARE(d.ValueLabels[0]->text(), QStringLiteral("-1"));
        QCOMPARE(d.ValueLabels[1]->text(), QStringLiteral("-32768"));

        // The second page shows channels 16..31 in the rows; values wait for the next frame.
        d.GroupBox3Click();
        QCOMPARE(d.NameLabels[0]->text(), QStringLiteral("Analog16"));
        QCOMPARE(d.ValueLabels[0]->text(), QStringLiteral("-1"));
        d.ReceiveDebugData(P(data, buf));
        QCOMPARE(d.ValueLabels[0]->text(), QStringLiteral("16"));
        d.GroupBox3Click();
        QCOMPARE(d.NameLabels[0]->text(), QStringLiteral("Analog0"));

        // Labels: trimmed, at most 16, and an index past the channels is refused.
        d.ReceiveAnalogLabel(2, P({' ', ' ', 'G', 'a', 's', ' ', 0}, buf));
        QCOMPARE(d.Scope->Title(2), QStringLiteral("Gas"));
        QCOMPARE(d.NameLabels[2]->text(), QStringLiteral("Gas"));
        d.ReceiveAnalogLabel(3, P(std::vector<uint8_t>(20, 'x'), buf));
        QCOMPARE(d.Scope->Title(3), QString(16, QLatin1Char('x')));
        QCOMPARE(d.LabelRequestIndex, uint8_t(2));
        d.ReceiveAnalogLabel(32, P({'N', 0}, buf));
        QCOMPARE(dialogs.shown.back().caption, QStringLiteral("FEHLER"));
        QCOMPARE(dialogs.shown.back().text, QStringLiteral("Titel-Index: 32"));
        QCOMPARE(d.LabelRequestIndex, uint8_t(2));
        d.ReceiveAnalogLabel(31, P({'L', 'a', 's', 't'}, buf));
        QVERIFY(!d.LabelRequestPending);

        // Display lines in the board's character set; line 4 is not a line of this window.
        std::vector<uint8_t> line(20, ' ');
        line[0] = 'T', line[1] = 0xDF, line[2] = 0xE2, line[3] = 0xE4;
        d.ReceiveDisplayLine(1, P(line, buf));
        QCOMPARE(d.LCD_Zeile[1]->Text(), QString::fromUtf8("T°ßä").leftJustified(20, QLatin1Char(' ')));
        d.ReceiveDisplayLine(4, P(line, buf));

        // Version 1.05 with compatibility 7 enables the settings; 6 warns and stops the timer.
        d.Timer1->start();
        d.ReceiveVersion(P({1, 5, 7}, buf));
        QVERIFY(d.QH_WriteParam->isEnabled());
        QVERIFY(d.Timer1->isActive());
        d.ReceiveVersion(P({1, 5, 6}, buf));
        QVERIFY(!d.QH_WriteParam->isEnabled());
        QVERIFY(!d.Timer1->isActive());
        QCOMPARE(dialogs.shown.back().caption, QStringLiteral("WARNUNG"));
        QVERIFY(dialogs.shown.back().text.startsWith(
            QStringLiteral("Steer-Board V1.05 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:7 != uC:6)")));

        // The channel mask and the fields survive the window.
        d.Scope->SetActive(3, false);
        d.REDebugIntervall->setValue(250);
        d.An47[2]->setValue(77);
        d.FormCloseQuery();
        d.SaveSettings();
        QCOMPARE(Settings().Int(QStringLiteral("Debug"), QStringLiteral("ActiveSeries"), 0), 65535 & ~8);
        DestroyForms();
        TFDebug again;
        QCOMPARE(again.REDebugIntervall->value(), 250);
        QCOMPARE(again.An47[2]->value(), 77);
        again.FormPaint();
        QVERIFY(!again.Scope->Active(3));
        QVERIFY(again.Scope->Active(2));
    }

    void liveBoard() {
        Bench b;
        FDebug->show();
        QVERIFY(b.WaitSynced());
        QVERIFY(FDebug->PDisplay->isEnabled());
        QVERIFY(FDebug->QH_WriteParam->isEnabled());
        for (int c = 0; c < 32; ++c)
            QCOMPARE(FDebug->Scope->Title(c), QString::fromLatin1(sim::SimChannelName(c)));
        QCOMPARE(FDebug->NameLabels[7]->text(), QStringLiteral("Hoehe"));
        QVERIFY(TheClock().WaitUntil(
            [] { return FDebug->LCD_Zeile[0]->Text() == Padded("Steer-Board  (Sim)"); }, SyncTimeoutMs));
        QCOMPARE(FDebug->LCD_Zeile[3]->Text(), Padded("<1  2>  3:Menü"));

        // The control values and the keys reach the board and come back in its channels.
        FDebug->An03[3]->setValue(200);
        QVERIFY(TheClock().WaitUntil([] { return FDebug->ValueLabels[3]->text() == QLatin1String("200"); },
                                     SyncTimeoutMs));
        FDebug->BTaste[1]->pressed();
        TheClock().WaitMs(250); // a finger's press spans several cycles
        FDebug->BTaste[1]->released();
        QVERIFY(TheClock().WaitUntil([] { return FDebug->LCD_Zeile[0]->Text() == Padded("Lage"); },
                                     SyncTimeoutMs));

        // The motor test sends only the slider positions.
        FDebug->Slider_ALLE->setValue(128);
        QCOMPARE(FDebug->Slider_Rechts->value(), 128);
        FDebug->ChkMotorTest->setChecked(true);
        b.seen.clear();
        QVERIFY(TheClock().WaitUntil(
            [&] {
                for (const SeenFrame& f : b.seen)
                    if (f.letter == 't' && f.payload.startsWith(QByteArray("\x80\x80\x80\x80", 4)))
                        return true;
                return false;
            },
            SyncTimeoutMs));
        b.seen.clear(); // frames of the cycles before may have been on their way
        QVERIFY(TheClock().WaitUntil([&] { return !b.seen.empty(); }, SyncTimeoutMs));
        for (const SeenFrame& f : b.seen)
            QCOMPARE(QString(QLatin1Char(f.letter)), QStringLiteral("t"));
        FDebug->ChkMotorTest->setChecked(false);

        // QH_SCREENSHOT_DIR=folder keeps a picture of each page, to look at the window.
        if (const QString dir = qEnvironmentVariable("QH_SCREENSHOT_DIR"); !dir.isEmpty()) {
            FDebug->resize(1100, 740);
            for (int page = 0; page < FDebug->PageControl1->count(); ++page) {
                FDebug->PageControl1->setCurrentIndex(page);
                TheClock().WaitMs(300);
                FDebug->grab().save(QStringLiteral("%1/debug-page%2.png").arg(dir).arg(page));
            }
        }

        // Another address: 'i' to address 0, then synchronisation requests to the new one.
        b.seen.clear();
        FDebug->SetSEAdresse(2);
        QCOMPARE(FDebug->LCD_Zeile[2]->Text(), QStringLiteral(" Verbinde...        "));
        QVERIFY(TheClock().WaitUntil([&] { return b.seen.size() >= 2; }, SyncTimeoutMs));
        QCOMPARE(b.seen[0].letter, 'i');
        QCOMPARE(b.seen[0].address, uint8_t(0));
        QCOMPARE(b.seen[1].letter, 'g');
        QCOMPARE(b.seen[1].address, uint8_t(2));
    }

    void incompatibleBoard() {
        Bench b;
        b.host.Run([](sim::SimBoard& board) { board.State<sim::FirmwareState>().compat = 6; });
        FDebug->show();
        QVERIFY(TheClock().WaitUntil([] { return FDebug->VersionKnown; }, SyncTimeoutMs));
        QVERIFY(!FDebug->Timer1->isActive());
        QVERIFY(!FDebug->QH_WriteParam->isEnabled());
        QCOMPARE(b.dialogs.Texts().count(QStringLiteral(
                     "Steer-Board V1.05 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:7 != uC:6)\n\r"
                     "SETTINGS deaktiviert !\n\rUpdatefunktionen noch aktiv !")),
                 1);
        // Minimising and restoring is not a new show: the timer stays stopped.
        FDebug->showMinimized();
        TheClock().WaitMs(100);
        FDebug->showNormal();
        TheClock().WaitMs(100);
        QVERIFY(!FDebug->Timer1->isActive());
    }

    void boardFallsSilent() {
        Bench b;
        FDebug->show();
        QVERIFY(b.WaitSynced());
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(true); });
        QVERIFY(TheClock().WaitUntil([] { return !FDebug->DebugOutActive; }, WatchdogTimeoutMs));
        QCOMPARE(FDebug->LCD_Zeile[2]->Text(), QStringLiteral("  Keine Verbindung  "));
        QVERIFY(!FDebug->PDisplay->isEnabled());
        b.host.Run([](sim::SimBoard& board) { board.SetSilent(false); });
        QVERIFY(TheClock().WaitUntil([] { return FDebug->DebugOutActive; }, SyncTimeoutMs));
    }

    void leaving_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("Exit") << "BitBtn5" << true;
        QTest::newRow("Controller flashen && Terminal...") << "BitBtn4" << false;
    }
    void leaving() {
        QFETCH(QString, button);
        QFETCH(bool, programEnds);
        Bench b;
        bool synced = false;
        QTimer::singleShot(0, FDebug, [&] {
            synced = b.WaitSynced();
            // A quiet board from here: a display line answering the last request
            // would otherwise land after the close has shown "Keine Verbindung".
            b.host.Run([](sim::SimBoard& board) { board.SetSilent(true); });
            TheClock().WaitMs(150);
            FDebug->findChild<QPushButton*>(button)->click();
        });
        FDebug->exec();
        QVERIFY(synced);
        QVERIFY(!FDebug->isVisible());
        QVERIFY(!FDebug->Timer1->isActive());
        QCOMPARE(FMain->CloseRequested(), programEnds);
        QCOMPARE(FDebug->LCD_Zeile[2]->Text(), QStringLiteral("  Keine Verbindung  "));
        QVERIFY(TheClock().WaitUntil([&] { return b.SawLast('i'); }, SyncTimeoutMs));
        TheClock().WaitMs(200); // nothing may follow
        QVERIFY(b.seen.size() >= 2);
        const SeenFrame& t = b.seen[b.seen.size() - 2];
        const SeenFrame& i = b.seen.back();
        QCOMPARE(t.letter, 't');
        QCOMPARE(t.address, uint8_t(0));
        QCOMPARE(t.payload.left(4), QByteArray(4, '\0'));
        QCOMPARE(i.letter, 'i');
        QCOMPARE(i.address, uint8_t(0));
        QCOMPARE(i.payload.left(4), QByteArray(4, '\0'));
    }
};

QTEST_MAIN(DebugWindowTest)
#include "test_debug_window.moc"
