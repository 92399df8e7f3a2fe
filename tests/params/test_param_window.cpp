/*
 * Runs the parameter editor of a complete program instance against a simulated board and checks
 * what the form shows, what goes into the record, which frames leave and which dialogs appear. One
 * program, one simulator and one dialog script live from initTestCase to cleanupTestCase, so
 * edits, board contents and an open port carry over between tests. Dialogs take queued answers and
 * file paths and log what they were asked, while frames sent over the link are decoded into a
 * list. The early tests need no port; the later ones open it and wait on the program's clock for
 * the simulator to answer.
 */
#include "app/MainWindow.h"
#include "base/Wait.h"
#include "params/ParamCompareDialog.h"
#include "params/ParamFile.h"
#include "params/ParamWidgets.h"
#include "params/ParameterEditor.h"
#include "sim/SimBoard.h"
#include "sim/SimParams.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace qh;

namespace {

// The program under test, made and ended by each test.
std::unique_ptr<qh::test::ProgramUnderTest> program;

// Default limit for Wait(). It must stay longer than the editor's own wait for a read, because
// readWatchOnSilentBoard waits this long for the failure message.
constexpr int AnswerMs = 3000;

// Works only between initTestCase and cleanupTestCase, while the program exists.
ValueCombo* Box(const char* name) {
    return program->editor->ValueControl(name);
}
// The position in ValueTable is also the index that Record().Value() takes, so tests can go from a
// control's name to its byte. An unknown name gives -1, which is no valid index, so names passed
// here must stand in the table.
int Index(const char* name) {
    for (int k = 0; k < rec::ValueCount; ++k)
        if (qstrcmp(ValueTable[size_t(k)].control, name) == 0) return k;
    return -1;
}
// Waits through the program's clock and returns its verdict, so callers wrap it in QVERIFY to turn
// a timeout into a failure.
bool Wait(const std::function<bool()>& done, int ms = AnswerMs) {
    return TheClock().WaitUntil(done, ms);
}

// A sent frame, decoded.
struct SentFrame {
    // The command letter, the second byte after '#'; for example 'q' asks for a set and 'n' writes
    // one.
    char letter;
    // Decoded bytes, which can be longer than the data they carry; compare a prefix when the
    // length matters.
    QByteArray payload;
};

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the slot of the same name. The order matters here, since tests leave the record,
// the form and the port as they ended.
class ParamWindowTest : public QObject {
    Q_OBJECT
    test::TempSettings settings;
    // Answers and file paths are queued here before a step that asks for them; with no path queued
    // a file dialog counts as cancelled. What was shown is logged in order with kind, text and
    // caption.
    test::ScriptedDialogs dialogs;
    // Shared by nearly all the tests, so one that silences the board or writes a set has to put
    // that back.
    sim::SimHost sim{sim::SimOptions{false}};
    // Filled by the slot connected in initTestCase. Tests clear it just before the step whose
    // frames they want to see.
    std::vector<SentFrame> sent;

    // An open port is kept, so tests can call this whatever ran before. QVERIFY returns from this
    // helper only: after a failure the calling test is marked failed but runs on.
    void OpenPort() {
        if (program->Link().IsOpen()) return;
        program->Link().SetPort(sim.DevicePath());
        QVERIFY(program->Link().Open());
    }
    // Closed whatever it holds: edits not written are let go.
    void CloseWindow() {
        // The queued answer is for the question about unwritten edits. If the editor has none it
        // asks nothing, and the answer left over would go to the next question of some later test,
        // hence the clear.
        dialogs.answers.push_back(true);
        program->editor->accept();
        dialogs.answers.clear();
    }
    // Going from hidden to shown makes the editor ask the board for the active set. A test that
    // needs this request calls CloseWindow() first, because on a visible window nothing happens
    // here.
    void ShowWindow() {
        if (!program->editor->isVisible()) program->editor->show();
    }
    // Plain messages only, since the last cleanup; questions, file dialogs and exceptions are
    // logged under other kinds.
    QStringList Messages() const { return dialogs.Texts(QStringLiteral("message")); }
    // The compare view's answer when every value is ticked.
    static bool TakeWholeFile(const ParamRecord&, const ParamRecord& file, ParamRecord& merged) {
        // The editor takes its new values from merged, and returning true accepts them; false
        // counts as a cancelled view.
        merged = file;
        return true;
    }

private slots:
    void initTestCase() {
        program = std::make_unique<qh::test::ProgramUnderTest>();
        // Stands in for the compare dialog, so LoadFile() can run without a user. Tests that set
        // their own view must put this one back.
        program->editor->compareView = TakeWholeFile;
        QVERIFY(sim.Start());
        // Tests look at the list right after a call, without waiting, so the recording has to
        // happen during the send itself.
        connect(&program->Link(), &SerialLink::Sent, this, [this](QByteArrayView bytes) {
            QByteArrayView packet = bytes.sliced(1, bytes.size() - 2); // '#' .. CR
            // DecodePayload fills a buffer of fixed size and returns how many bytes it decoded;
            // only those n bytes are copied into the list, as the buffer ends with this call.
            uint8_t payload[RxPayloadSize] = {};
            const int n = DecodePayload(packet, std::span<uint8_t, RxPayloadSize>(payload));
            sent.push_back({packet[1], QByteArray(reinterpret_cast<const char*>(payload), n)});
        });
    }
    void cleanupTestCase() {
        // The window is closed first, with its unwritten edits given up, so that ending the
        // program meets no open question. The reset must happen here: the global pointer would
        // otherwise destroy widgets after QApplication has gone.
        CloseWindow();
        program.reset();
    }
    // Qt Test calls this after every test and every data row, so counts and Messages() start from
    // an empty log. Queued answers and files are not touched.
    void cleanup() { dialogs.shown.clear(); }

    // The window's rules for showing and taking back a value byte.
    void valueEncodings_data() {
        // The rows separate two moments: showing a byte can already change the record, and taking
        // the form back can change it again.
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("received");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("kept");    // the record byte once shown
        QTest::addColumn<int>("written"); // after FormToRecord
        QTest::newRow("number") << QByteArray("CBStick_P") << 17 << "17" << -1 << 17 << 17;
        // Numbers end at 250. The limit is applied on showing, so the record holds 250 before the
        // form is read back.
        QTest::newRow("255 as 250") << QByteArray("CBStick_P") << 255 << "250" << -1 << 250 << 250;
        QTest::newRow("255 in Poti field") << QByteArray("CBGier_P") << 255 << "250" << -1 << 250 << 250;
        // In a field with Poti choices the bytes from 251 stand for the choices: item = byte -
        // 251, so 252 is item 1, shown as "Poti 2".
        QTest::newRow("252 as Poti 2") << QByteArray("CBGier_P") << 252 << "Poti 2" << 1 << 252 << 252;
        // The same byte in a field without choices shows as 127. The record keeps 252 until the
        // form is read back, and then takes the 127 that was shown.
        QTest::newRow("252 without choice") << QByteArray("CBStick_P") << 252 << "127" << -1 << 252 << 127;
        QTest::newRow("orientation kept") << QByteArray("CBAusrichtung") << 45 << "45" << -1 << 45 << 45;
    }
    void valueEncodings() {
        QFETCH(QByteArray, control);
        QFETCH(int, received);
        QFETCH(QString, shown);
        QFETCH(int, item);
        QFETCH(int, kept);
        QFETCH(int, written);
        const int k = Index(control.constData());
        program->editor->Record().Value(k) = uint8_t(received);
        program->editor->RecordToForm();
        QCOMPARE(Box(control.constData())->Text(), shown);
        QCOMPARE(Box(control.constData())->ItemIndex(), item);
        // Looked at between the two calls, because FormToRecord() would hide whether the showing
        // or the taking back changed the byte.
        QCOMPARE(int(program->editor->Record().Value(k)), kept);
        program->editor->FormToRecord();
        QCOMPARE(int(program->editor->Record().Value(k)), written);
        // Limiting a received byte is silent, unlike the bad text in the next test.
        QVERIFY(Messages().isEmpty());
    }

    void potiChoiceAndBadText() {
        const int k = Index("CBGier_P");
        // Item 3 is the fourth choice and becomes 251 + 3 = 254.
        Box("CBGier_P")->SetItemIndex(3);
        program->editor->FormToRecord();
        QCOMPARE(int(program->editor->Record().Value(k)), 254);
        // A text that is no number keeps the byte and names the field.
        const int s = Index("CBStick_D");
        // A known byte is set first, so that "kept" can be told from a value the failed conversion
        // might have left.
        program->editor->Record().Value(s) = 33;
        // SetText() goes past the key filter that drops typed letters, so this is how a bad text
        // reaches FormToRecord().
        Box("CBStick_D")->SetText(QStringLiteral("x"));
        program->editor->FormToRecord();
        QCOMPARE(int(program->editor->Record().Value(s)), 33);
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].text, QStringLiteral("Fehler in Wert"));
        // The field is named by its index in ValueTable, not by its label.
        QCOMPARE(dialogs.shown[0].caption, QString::number(s));
    }

    void roundTripThroughForm() {
        ParamRecord r;
        // i * 5 % 240 gives 0, 5, 10 up to 235, below both the limit of 250 and the Poti bytes, so
        // these values must come back unchanged. The bytes with rules of their own are overwritten
        // afterwards, which is why this fill comes first.
        for (int i = 0; i < rec::Size; ++i)
            r[i] = uint8_t(i * 5 % 240);
        // Channels count down from 8, so neighbours differ and a swapped field would show: byte 2
        // holds 8 - 2 = 6.
        for (int i = 0; i < rec::ChannelCount; ++i)
            r[i] = uint8_t(8 - i);
        r[rec::GlobalConfig] = 0xA5;
        r[rec::LoopConfig] = 0x09;
        r[rec::ServoPitchInvert] = 1;
        // 253 is the third choice (251 + 2), and the 251 below is the first, the lowest byte that
        // is a choice.
        r.Value(Index("CBMaxHoehe")) = 253;
        r.Value(Index("CBUserParam8")) = 251;
        r.SetName(QStringLiteral("Flug äöü"));
        program->editor->Record() = r;
        program->editor->RecordToForm();
        QCOMPARE(Box("CBMaxHoehe")->Text(), QStringLiteral("Poti 3"));
        // The title takes its number from the set field, which this test leaves as it finds it.
        QCOMPARE(program->editor->windowTitle(),
                 QStringLiteral("Parametersatz %1 : Flug äöü")
                     .arg(qh::test::Control<QSpinBox>(program->editor, "setField")->value()));
        QCOMPARE(qh::test::Control<QSpinBox>(program->editor, "throttleChannel")->value(), 6); // byte 2
        // The record is emptied while the form keeps its contents, so whatever comes back can only
        // have come from the fields.
        program->editor->Record() = ParamRecord();
        program->editor->FormToRecord();
        ParamRecord expected = r;
        for (int i = rec::Reserved; i < rec::Reserved + rec::ReservedSize; ++i)
            expected[i] = 0; // not in the form
        QCOMPARE(program->editor->Record(), expected);
    }

    // qhtool params clamps a record as the editor does when it shows and takes back one.
    void takeAsShownIsTheEditorsRoundTrip() {
        ParamRecord r;
        // 37 and 256 share no factor, so the fill does not repeat within 256 bytes and also
        // reaches the high bytes that need limiting, which the fill in roundTripThroughForm
        // avoids.
        for (int i = 0; i < rec::Size; ++i)
            r[i] = uint8_t(i * 37 % 256);
        // Below the range, above it three times, then four valid channels. The loop reads
        // ChannelCount entries, so the array must be at least that long.
        const uint8_t channels[] = {0, 9, 200, 255, 1, 8, 3, 4};
        for (int i = 0; i < rec::ChannelCount; ++i)
            r[i] = channels[i];
        r[rec::LoopConfig] = 0xF6;
        // A switch byte that is neither 0 nor 1, to see that both ways treat it alike.
        r[rec::ServoPitchInvert] = 7;
        r.Value(Index("CBMaxHoehe")) = 255;
        r.Value(Index("CBUserParam8")) = 252;
        r.SetNameBytes("ABCDEFGHIJK");
        // The record is not emptied before the form is read back, as it is in
        // roundTripThroughForm, so the reserved bytes stay in place and need no correction in
        // expected.
        program->editor->Record() = r;
        program->editor->RecordToForm();
        program->editor->FormToRecord();
        ParamRecord expected = r;
        TakeAsShown(expected);
        QCOMPARE(program->editor->Record(), expected);
        // Equality alone would also hold if both ways failed to limit. These two checks fix the
        // result: 9 becomes the highest channel and 0 the lowest.
        QCOMPARE(int(expected[1]), int(rec::MaxChannel));
        QCOMPARE(int(expected[0]), int(rec::MinChannel));
    }

    // Sixteen letters go in and eleven stay, which leaves the last byte of the record zero.
    void nameIsCut() {
        qh::test::Control<QLineEdit>(program->editor, "nameField")
            ->setText(QStringLiteral("ABCDEFGHIJKLMNOP"));
        program->editor->FormToRecord();
        QCOMPARE(program->editor->Record().NameBytes(), QByteArray("ABCDEFGHIJK"));
        QCOMPARE(program->editor->Record()[rec::Size - 1], uint8_t(0));
    }

    void keyFilterAndLeaving_data() {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // Only the digits pass, giving 123; the test then deletes the 3 and types it again.
        QTest::newRow("letters dropped") << QByteArray("CBStick_P") << -1 << "1a2-b3"
                                         << "123";
        // Typing 300 is possible; the limit of 250 is applied on leaving the field.
        QTest::newRow("300 becomes 250") << QByteArray("CBStick_P") << -1 << "300"
                                         << "250";
        QTest::newRow("empty becomes 0") << QByteArray("CBStick_P") << -1 << ""
                                         << "0";
        QTest::newRow("only letters") << QByteArray("CBGier_P") << -1 << "abc"
                                      << "0";
        // With a choice selected and no key pressed, leaving the field must not treat "Poti 2" as
        // an empty number and turn it into 0.
        QTest::newRow("Poti kept") << QByteArray("CBGier_P") << 1 << ""
                                   << "Poti 2";
    }
    void keyFilterAndLeaving() {
        QFETCH(QByteArray, control);
        QFETCH(int, item);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        ShowWindow();
        // The port has not been opened yet, so no set has arrived and the pages have to be brought
        // up by hand. The page with the field must also be in front, or the field cannot take the
        // focus.
        program->editor->ShowParamPages();
        qh::test::Control<QTabWidget>(program->editor, "pages")->setCurrentIndex(2); // Stick
        // Without an active window the field gets no keyboard focus, and the check below would
        // fail.
        QVERIFY(QTest::qWaitForWindowActive(program->editor));
        ValueCombo* box = Box(control.constData());
        box->SetItemIndex(item);
        // Rows that type start from an empty field, so the result comes from the keys alone.
        if (item < 0) box->SetText(QString());
        box->setFocus();
        QVERIFY(box->hasFocus());
        QTest::keyClicks(box, keys);
        // Rows without keys skip this, since a backspace would alter the text they are about. For
        // "300" the text goes to 30 and back to 300.
        if (!keys.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace); // backspace passes the filter
            QTest::keyClicks(box, keys.right(1));
        }
        qh::test::Control<QPushButton>(program->editor, "QH_ReadParam")->setFocus(); // leaving the field
        QCOMPARE(box->Text(), shown);
    }

    // Before a save (and a write): Yes sets the missing bit, No leaves it, and Cancel
    // leaves the save undone with the form as it was.
    void dependencies_data() {
        // Bits of the configuration byte: 0x02 needs 0x01, and 0x10 needs 0x08. A config of -1
        // means the save was cancelled and the record must keep its byte.
        QTest::addColumn<int>("checked");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("config");
        const int yes = int(Reply::Yes), no = int(Reply::No), cancel = int(Reply::Cancel);
        QTest::newRow("switch alone, Yes") << 0x02 << QList<int>{yes} << 1 << 0x03;
        QTest::newRow("switch alone, No") << 0x02 << QList<int>{no} << 1 << 0x02;
        // Both pairs are incomplete. Yes to the first adds 0x01, No to the second leaves 0x08 out:
        // 0x12 becomes 0x13.
        QTest::newRow("both, Yes and No") << 0x12 << QList<int>{yes, no} << 2 << 0x13;
        QTest::newRow("fixed compass, Yes") << 0x10 << QList<int>{yes} << 1 << 0x18;
        QTest::newRow("nothing to ask") << 0x1B << QList<int>{} << 0 << 0x1B;
        QTest::newRow("switch alone, Cancel") << 0x02 << QList<int>{cancel} << 1 << -1;
        // A Yes given before the Cancel must not stick either.
        QTest::newRow("both, Yes and Cancel") << 0x12 << QList<int>{yes, cancel} << 2 << -1;
    }
    void dependencies() {
        QFETCH(int, checked);
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(int, config);
        auto* group = qh::test::Control<CheckGroup>(program->editor, "globalConfigGroup");
        for (int i = 0; i < 8; ++i)
            group->SetChecked(i, (checked >> i) & 1);
        // In a cancelled row this is the byte left by the row before, not the one just ticked:
        // "switch alone, Cancel" finds 0x1B from "nothing to ask", so a record taken too early
        // would show as 0x02.
        const int recordBefore = program->editor->Record()[rec::GlobalConfig];
        for (int a : answers)
            dialogs.answers.push_back(Reply(a));
        program->editor->SaveFile(); // save dialog cancelled: the record is taken anyway
        const QStringList asked = dialogs.Texts(QStringLiteral("question"));
        QCOMPARE(asked.size(), questions);
        // The altitude question comes before the compass question, so with two questions the order
        // is fixed and asked[1] is the compass one.
        if (checked & 0x02 && !(checked & 0x01)) QCOMPARE(asked[0], QString::fromUtf8(AltitudeQuestion));
        if (questions == 2) QCOMPARE(asked[1], QString::fromUtf8(CompassQuestion));
        if (config < 0) {
            // The last dialog being a question shows that no file dialog followed the Cancel.
            QCOMPARE(dialogs.shown.back().kind, QStringLiteral("question"));
            QCOMPARE(int(program->editor->Record()[rec::GlobalConfig]), recordBefore);
            // The boxes still show what was ticked, without the bit an earlier Yes would have
            // added.
            for (int i = 0; i < 8; ++i)
                QCOMPARE(group->Checked(i), bool((checked >> i) & 1));
            return;
        }
        QCOMPARE(int(program->editor->Record()[rec::GlobalConfig]), config);
        // The file dialog comes after the questions, so the record is complete before a name is
        // asked for.
        QCOMPARE(dialogs.shown.back().kind, QStringLiteral("save"));
        QCOMPARE(dialogs.shown.back().caption, QStringLiteral("Parameter sichern"));
    }

    void filesThroughWindow() {
        QTemporaryDir dir;
        const QString path = dir.filePath("w.qhp");
        // Four different channels, so the keys in the file can be told apart.
        qh::test::Control<QSpinBox>(program->editor, "pitchChannel")->setValue(3);
        qh::test::Control<QSpinBox>(program->editor, "rollChannel")->setValue(4);
        qh::test::Control<QSpinBox>(program->editor, "throttleChannel")->setValue(1);
        qh::test::Control<QSpinBox>(program->editor, "yawChannel")->setValue(2);
        Box("CBServoNickControl")->SetItemIndex(2);
        dialogs.files = {path};
        program->editor->SaveFile();
        // A file that cannot be opened yields an empty text; the lookups below then give "-" and
        // fail with a readable difference.
        const ProfileText ini([&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());
        QCOMPARE(ini.Read("Camera", "ServoNickControl").value_or("-"), QByteArray("253"));
        // The key Gas holds 3, the value from pitchChannel, and Nick holds 1, the value from
        // throttleChannel. Loading applies the same mapping, so the fields come back as they were
        // set.
        QCOMPARE(ini.Read("Channels", "Gas").value_or("-"), QByteArray("3"));
        QCOMPARE(ini.Read("Channels", "Nick").value_or("-"), QByteArray("1"));

        // Cancelling the load puts the record back into an edited field.
        Box("CBServoNickControl")->SetText(QStringLiteral("9"));
        // The save used up the one queued path, so this dialog counts as cancelled.
        program->editor->LoadFile();
        QCOMPARE(Box("CBServoNickControl")->Text(), QStringLiteral("Poti 3"));

        // Moved away from the saved 1, so that the check after loading proves the file was read.
        qh::test::Control<QSpinBox>(program->editor, "throttleChannel")->setValue(8);
        dialogs.files = {path};
        program->editor->LoadFile();
        QCOMPARE(qh::test::Control<QSpinBox>(program->editor, "throttleChannel")->value(), 1);
        QCOMPARE(qh::test::Control<QSpinBox>(program->editor, "pitchChannel")->value(), 3);
        QCOMPARE(Box("CBServoNickControl")->ItemIndex(), 2);

        // An empty file gives the defaults.
        const QString empty = dir.filePath("empty.qhp");
        // Opening for writing creates the file, and the temporary object closes it at the end of
        // the statement.
        QFile(empty).open(QIODevice::WriteOnly);
        dialogs.files = {empty};
        program->editor->LoadFile();
        QCOMPARE(qh::test::Control<QLineEdit>(program->editor, "nameField")->text(),
                 QStringLiteral("<unbenannt>"));
        QCOMPARE(Box("CBMaxHoehe")->Text(), QStringLiteral("Poti 1"));
        QCOMPARE(Box("CBServoNickControl")->Text(), QStringLiteral("Poti 2"));
        for (int i = 0; i < 8; ++i)
            QVERIFY(!qh::test::Control<CheckGroup>(program->editor, "globalConfigGroup")->Checked(i));
        QVERIFY(!qh::test::Control<ArrowToggle>(program->editor, "LoopUp")->Active() &&
                !qh::test::Control<ArrowToggle>(program->editor, "LoopRight")->Active());
        // The file dialog is the last entry, so no error or question followed the empty file.
        QCOMPARE(dialogs.shown.back().kind, QStringLiteral("open"));
        QCOMPARE(dialogs.shown.back().caption, QStringLiteral("Parameter laden"));
        QVERIFY(Messages().isEmpty());
    }

    // Saving onto a FIFO (or a device) is refused with the reason as a write error;
    // the FIFO stays one and nothing is written into it.
    void saveOntoFifoRefused() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("p.qhp");
        // Declared after the directory, so it is released before the directory is removed.
        const test::HeldFifo held(fifo);
        QVERIFY(held.Made());
        dialogs.shown.clear();
        dialogs.files = {fifo};
        program->editor->SaveFile();
        QVERIFY(held.Untouched());
        const QStringList errors = dialogs.Texts(QStringLiteral("exception"));
        // Refused once, and through the exception dialog rather than a plain message. The text
        // must hold both the path and the reason.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("Die Datei %1 kann nicht geschrieben werden").arg(fifo)) &&
                     errors[0].contains(QStringLiteral("not a regular file")),
                 qPrintable(errors[0]));
    }

    void boardRoundTrip() {
        // The order counts: the window has to be hidden for showing it to send a request, and the
        // list is cleared after closing so that only frames from the showing are in it.
        OpenPort();
        CloseWindow();
        sent.clear();
        ShowWindow();
        // The first frame of the editor; a 'g' the debug window sends in answer to a
        // late version reply may come before it.
        const auto firstQ = [this] {
            return std::find_if(sent.begin(), sent.end(), [](const auto& f) { return f.letter != 'g'; });
        };
        QVERIFY(firstQ() != sent.end());
        QCOMPARE(firstQ()->letter, 'q');
        // Set number 255 asks for the active set; the answer then puts the real number, 1, into
        // the set field.
        QCOMPARE(uint8_t(firstQ()->payload[0]), uint8_t(255));
        QVERIFY(Wait([] {
            return qh::test::Control<QTabWidget>(program->editor, "pages")->isVisible();
        })); // the active set came
        QCOMPARE(qh::test::Control<QSpinBox>(program->editor, "setField")->value(), 1);

        qh::test::Control<QSpinBox>(program->editor, "setField")->setValue(3);
        // Cleared after the set field changed, so only frames from ReadSet() count.
        sent.clear();
        program->editor->ReadSet();
        QVERIFY(firstQ() != sent.end());
        QCOMPARE(firstQ()->letter, 'q');
        QCOMPARE(int(firstQ()->payload[0]), 3);
        // The pages are disabled while a read is running, so being enabled again means the set has
        // arrived.
        QVERIFY(Wait([] { return qh::test::Control<QTabWidget>(program->editor, "pages")->isEnabled(); }));
        QCOMPARE(program->editor->windowTitle(), QStringLiteral("Parametersatz 3 : Anfänger"));
        // Bytes of the board's set 3 that no field shows. They are checked after reading, and
        // again after writing and rereading, because a write must send them back as they came.
        const QByteArray reserved("\xA5\x5A\x03\x3C", 4);
        auto reservedBytes = [] {
            return QByteArray(
                reinterpret_cast<const char*>(program->editor->Record().Bytes().data()) + rec::Reserved, 4);
        };
        QCOMPARE(reservedBytes(), reserved);
        auto* result = qh::test::Control<QLabel>(program->editor, "resultLabel");
        auto* unwritten = qh::test::Control<QLabel>(program->editor, "unwrittenLabel");
        QCOMPARE(result->text(), QStringLiteral("Satz 3 „Anfänger“ gelesen: OK"));
        QVERIFY(unwritten->text().isEmpty());

        // An edit is marked until it is written; closing with it asks first, and No stays.
        Box("CBStick_P")->SetText(QStringLiteral("77"));
        QVERIFY(Box("CBStick_P")->property("unwritten").toBool());
        QVERIFY(!Box("CBStick_D")->property("unwritten").toBool());
        QCOMPARE(unwritten->text(), QStringLiteral("1 Wert nicht geschrieben"));
        // No answer is queued, so the question about the edit is not confirmed and the window
        // stays.
        program->editor->reject(); // Escape
        QVERIFY(program->editor->isVisible());
        QCOMPARE(dialogs.shown.back().kind, QStringLiteral("question"));
        QVERIFY2(dialogs.shown.back().text.startsWith("1 geänderte Werte sind nicht geschrieben"),
                 qPrintable(dialogs.shown.back().text));
        Box("CBGier_P")->SetItemIndex(3);
        // Cut to eleven characters this is "Neu & lang ", with a space at the end that must
        // survive the way to the board and back.
        qh::test::Control<QLineEdit>(program->editor, "nameField")
            ->setText(QStringLiteral("Neu & lang genug"));
        // With the switches off, neither dependency can be incomplete, so WriteSet() has nothing
        // to ask. How many of them were on depends on the board's set, hence a lower bound for the
        // count instead of an exact number.
        for (int i = 0; i < 8; ++i)
            qh::test::Control<CheckGroup>(program->editor, "globalConfigGroup")->SetChecked(i, false);
        // The name, two values and every switch that was on.
        QVERIFY2(unwritten->text().endsWith(" Werte nicht geschrieben") &&
                     unwritten->text().section(' ', 0, 0).toInt() > 3,
                 qPrintable(unwritten->text()));
        sent.clear();
        program->editor->WriteSet();
        // The write, then the set read back to check it.
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].letter, 'n');
        QCOMPARE(sent[1].letter, 'q');
        QVERIFY(Wait([&] { return result->text().contains("geschrieben"); }));
        QCOMPARE(result->text(), QStringLiteral("Satz 3 „Neu & lang “ geschrieben: OK"));
        QVERIFY(unwritten->text().isEmpty());
        QVERIFY(!Box("CBStick_P")->property("unwritten").toBool());
        // The payload may be longer than the record, so only its first rec::Size bytes are
        // compared.
        QVERIFY(sent[0].payload.size() >= rec::Size);
        QCOMPARE(
            sent[0].payload.left(rec::Size),
            QByteArray(reinterpret_cast<const char*>(program->editor->Record().Bytes().data()), rec::Size));

        // Fresh edits that are never written: reading again must replace them with what the board
        // stored.
        Box("CBStick_P")->SetText(QStringLiteral("1"));
        qh::test::Control<QLineEdit>(program->editor, "nameField")->setText(QStringLiteral("weg"));
        program->editor->ReadSet();
        QVERIFY(Wait([] { return qh::test::Control<QTabWidget>(program->editor, "pages")->isEnabled(); }));
        QCOMPARE(Box("CBStick_P")->Text(), QStringLiteral("77"));
        QCOMPARE(Box("CBGier_P")->Text(), QStringLiteral("Poti 4"));
        QCOMPARE(int(program->editor->Record().Value(Index("CBGier_P"))), 254);
        QCOMPARE(qh::test::Control<QLineEdit>(program->editor, "nameField")->text(),
                 QStringLiteral("Neu & lang "));
        QCOMPARE(reservedBytes(), reserved);
        QVERIFY(Messages().isEmpty());

        // The EEPROM preset brings the board's defaults back.
        sim.Run([](sim::SimBoard& b) { sim::ResetParamSetsToDefaults(b); });
        program->editor->ReadSet();
        QVERIFY(Wait([] { return qh::test::Control<QTabWidget>(program->editor, "pages")->isEnabled(); }));
        QCOMPARE(qh::test::Control<QLineEdit>(program->editor, "nameField")->text(),
                 QStringLiteral("Anfänger"));
    }

    void readWatchOnSilentBoard() {
        OpenPort();
        ShowWindow();
        // Makes the pages visible whatever the tests before left, so that their enabled state can
        // be followed.
        program->editor->ShowParamPages();
        const QString before = Box("CBStick_P")->Text();
        sim.Run([](sim::SimBoard& b) { b.SetSilent(true); });
        program->editor->ReadSet();
        QVERIFY(!qh::test::Control<QTabWidget>(program->editor, "pages")->isEnabled());
        QVERIFY(Wait([this] { return !Messages().isEmpty(); }));
        // The board speaks again before the checks that follow, because a failing check leaves the
        // test at once and would keep it silent for the tests after it.
        sim.Run([](sim::SimBoard& b) { b.SetSilent(false); });
        QCOMPARE(dialogs.shown.back().caption, QStringLiteral("FEHLER"));
        QCOMPARE(
            dialogs.shown.back().text,
            QStringLiteral("Keine Daten von Steer-Board empfangen !\n\nNo data received from Steer-Board !"));
        // After the failure the pages are usable again and the form still holds its old values.
        QVERIFY(qh::test::Control<QTabWidget>(program->editor, "pages")->isEnabled());
        QCOMPARE(Box("CBStick_P")->Text(), before);
    }

    // The receiver channels are what a board sends of its own accord.
    void receiverChannels() {
        sim::SimOptions options;
        options.throttle = false;
        options.chatter = true;
        // A simulator of its own, since the shared one is not set to send unasked.
        sim::SimHost chattering{options};
        QVERIFY(chattering.Start());
        program->Link().SetPort(chattering.DevicePath());
        // Closes the link on an early return too. Being declared after the simulator, the guard
        // runs before that is destroyed; OpenPort() later goes back to the shared board.
        const auto closed = qScopeGuard([] { program->Link().Close(); });
        QVERIFY(program->Link().Open());
        program->editor->accept();
        ShowWindow();
        auto positions = [] {
            QList<int> p;
            for (int i = 0; i < ChannelBars::Columns; ++i)
                p << qh::test::Control<ChannelBars>(program->editor, "rxChannels")->Position(i);
            return p;
        };
        const QList<int> first = positions();
        // Nothing is requested here, so a changed position can only come from frames the board
        // sent by itself.
        QVERIFY(Wait([&] { return positions() != first; }));
        // A short payload is no channel frame.
        uint8_t buffer[RxPayloadSize] = {};
        // Byte 2 is where the first channel starts. The payload of 10 bytes includes it and is
        // still ignored, so the length decides, not the contents; with 18 bytes the same buffer
        // gives position 100.
        buffer[2] = 100;
        const QList<int> now = positions();
        program->editor->ShowRxChannels(Payload{buffer, 10});
        QCOMPARE(positions(), now);
        program->editor->ShowRxChannels(Payload{buffer, 18});
        QCOMPARE(qh::test::Control<ChannelBars>(program->editor, "rxChannels")->Position(0), 100);
        // Hidden, the window ignores them.
        CloseWindow();
        const QList<int> hidden = positions();
        // Time for the board to send more frames, so that unchanged positions mean something.
        TheClock().WaitMs(400);
        QCOMPARE(positions(), hidden);
    }

    // A file loaded over a set from the board: only the ticked values reach the form,
    // and nothing reaches the board.
    void compareViewFillsOnlyTicked() {
        OpenPort();
        CloseWindow();
        ShowWindow();
        QVERIFY(Wait([] { return qh::test::Control<QTabWidget>(program->editor, "pages")->isVisible(); }));
        QVERIFY(Wait([] { return qh::test::Control<QTabWidget>(program->editor, "pages")->isEnabled(); }));
        const QString gierBefore = Box("CBGier_P")->Text();
        const QString stickDBefore = Box("CBStick_D")->Text();
        // A copy of the record just read, so the file differs from the board only in the three
        // values and the name set below: four differences.
        ParamRecord file = program->editor->Record();
        file.Value(Index("CBStick_P")) = 77;
        file.Value(Index("CBGier_P")) = FirstPoti + 1;
        file.Value(Index("CBStick_D")) = 99;
        file.SetName(QStringLiteral("Datei"));
        QTemporaryDir dir;
        const QString path = dir.filePath("c.qhp");
        QString error;
        QVERIFY(SaveParamFile(path, file, &error));

        // Stays -1 if the editor never calls the view, which the check for 4 would then report.
        int seen = -1;
        bool hiddenOk = false;
        QString caption;
        // The view captures local variables by reference, so it has to be replaced before this
        // test ends; that happens right after the load.
        program->editor->compareView = [&](const ParamRecord& shown, const ParamRecord& f,
                                           ParamRecord& merged) {
            // The real dialog, built but not run: the test works its boxes and buttons directly.
            ParamCompareDialog view(shown, f);
            seen = view.DifferingCount();
            caption = view.windowTitle();
            int hidden = 0;
            for (int row = 0; row < view.RowCount(); ++row)
                hidden += view.RowHidden(row);
            view.onlyChangedBox->setChecked(false);
            // At first only the differing rows may be visible. With the box unticked, the first
            // and the last row must show as well.
            hiddenOk = hidden == view.RowCount() - seen && !view.RowHidden(0) &&
                       !view.RowHidden(view.RowCount() - 1);
            view.noneButton->click();
            hiddenOk = hiddenOk && !view.Ticked(0) && !view.Ticked(seen - 1);
            view.allButton->click();
            // In field order: the name, then "Nick/Roll P-Anteil:", "Nick/Roll D-Anteil:", "Gier P-Anteil:".
            view.SetTicked(2, false);
            view.SetTicked(3, false);
            merged = view.Merged();
            return true;
        };
        sent.clear();
        dialogs.files = {path};
        program->editor->LoadFile();
        program->editor->compareView = TakeWholeFile;
        QCOMPARE(seen, 4);
        QVERIFY2(caption.contains(QStringLiteral("4 Werte verschieden")), qPrintable(caption));
        QVERIFY(hiddenOk);
        QCOMPARE(qh::test::Control<QLineEdit>(program->editor, "nameField")->text(), QStringLiteral("Datei"));
        QCOMPARE(Box("CBStick_P")->Text(), QStringLiteral("77"));
        QCOMPARE(Box("CBStick_D")->Text(), stickDBefore);
        QCOMPARE(Box("CBGier_P")->Text(), gierBefore);
        // The range holds the 'n' of a write but not the 'q' of a read, so requests for a set are
        // allowed.
        QVERIFY(std::none_of(sent.begin(), sent.end(),
                             [](const SentFrame& f) { return f.letter >= 'l' && f.letter <= 'p'; }));

        // Cancelled: the form stays as it was.
        program->editor->compareView = [](const ParamRecord&, const ParamRecord&, ParamRecord&) {
            return false;
        };
        dialogs.files = {path};
        program->editor->LoadFile();
        program->editor->compareView = TakeWholeFile;
        QCOMPARE(Box("CBGier_P")->Text(), gierBefore);
    }

    // The view's "Board" column is what the board holds, not the form's unwritten edit; a
    // file equal to the board opens no empty table; one difference is "1 Wert".
    void compareViewAgainstTheBoard() {
        OpenPort();
        CloseWindow();
        ShowWindow();
        QVERIFY(Wait([] { return qh::test::Control<QTabWidget>(program->editor, "pages")->isVisible(); }));
        QVERIFY(Wait([] { return qh::test::Control<QTabWidget>(program->editor, "pages")->isEnabled(); }));
        // Taken right after the read and before an edit, so the form's values are those of the
        // board.
        const ParamRecord board = program->editor->FormValues();
        QTemporaryDir dir;
        QString error;
        const QString same = dir.filePath("same.qhp");
        QVERIFY(SaveParamFile(same, board, &error));
        ParamRecord one = board;
        one.Value(Index("CBStick_D")) = uint8_t(board.Value(Index("CBStick_D")) + 1);
        const QString differing = dir.filePath("one.qhp");
        QVERIFY(SaveParamFile(differing, one, &error));

        // The file holds the board's own value here, so this edit must neither show up as a
        // difference nor be overwritten by the load.
        Box("CBStick_P")->SetText(QString::number(board.Value(Index("CBStick_P")) + 5)); // not written
        int views = 0;
        QString caption, boardColumn;
        program->editor->compareView = [&](const ParamRecord& shown, const ParamRecord& f,
                                           ParamRecord& merged) {
            ++views;
            ParamCompareDialog view(shown, f);
            caption = view.windowTitle();
            boardColumn = QString::number(shown.Value(Index("CBStick_P")));
            merged = view.Merged();
            return true;
        };
        dialogs.files = {same};
        program->editor->LoadFile();
        QCOMPARE(views, 0);
        // value(0) gives an empty string when there was no message, so the comparison fails
        // instead of reading past the list.
        QCOMPARE(Messages().value(0),
                 QStringLiteral("Die Datei hält dieselben Werte wie das Board: nichts zu übernehmen."));
        dialogs.files = {differing};
        program->editor->LoadFile();
        program->editor->compareView = TakeWholeFile;
        QCOMPARE(views, 1);
        QVERIFY2(caption.contains(QStringLiteral(": 1 Wert verschieden, ")), qPrintable(caption));
        QCOMPARE(boardColumn, QString::number(board.Value(Index("CBStick_P"))));
        // The file's value taken, the edit the view did not offer kept.
        QCOMPARE(Box("CBStick_D")->Text(), QString::number(one.Value(Index("CBStick_D"))));
        QCOMPARE(Box("CBStick_P")->Text(), QString::number(board.Value(Index("CBStick_P")) + 5));
    }

    void pageStates() {
        // Silent before the window is shown, so the request for the active set stays unanswered.
        sim.Run([](sim::SimBoard& b) { b.SetSilent(true); });
        CloseWindow();
        ShowWindow();
        QVERIFY(!qh::test::Control<QTabWidget>(program->editor, "pages")->isVisible());
        QVERIFY(qh::test::Control<QLabel>(program->editor, "noDataLabel")->isVisible());
        QCOMPARE(qh::test::Control<QLabel>(program->editor, "noDataLabel")->text(),
                 QStringLiteral("Keine Daten empfangen !\n\nNo data received !"));
        QCOMPARE(qh::test::Control<QTabWidget>(program->editor, "pages")->currentIndex(), 0);
        QVERIFY(!qh::test::Control<QTabWidget>(program->editor, "pages")->isTabVisible(3)); // Ausrichtung
        CloseWindow();
        // With this set, the pages show without data from the board. It is put back below, so that
        // later tests again see pages only once a set has come.
        program->editor->pagesWithoutBoard = true;
        ShowWindow();
        QVERIFY(qh::test::Control<QTabWidget>(program->editor, "pages")->isVisible());
        CloseWindow();
        program->editor->pagesWithoutBoard = false;
        sim.Run([](sim::SimBoard& b) { b.SetSilent(false); });
        // The request made on showing fails quietly, with the label as the only sign; only a read
        // the user asked for ends in a message.
        QVERIFY2(Messages().isEmpty(), qPrintable(Messages().join(" / "))); // no answer on show: no message
    }
    // At its smallest every shown page's tab is on the screen (no scroll arrows).
    void smallestWindow() {
        OpenPort();
        ShowWindow();
        QVERIFY(TheClock().WaitUntil(
            [] { return qh::test::Control<QTabWidget>(program->editor, "pages")->isVisible(); }, 5000));
        // Qt holds a window at its minimum size, so asking for 1 by 1 gives the smallest one
        // allowed. The short wait lets the layout settle.
        program->editor->resize(1, 1);
        QTest::qWait(50);
        // Saves a picture only when the environment names a directory; the checks do not depend on
        // it.
        if (const QString dir = qEnvironmentVariable("QH_SCREENSHOT_DIR"); !dir.isEmpty())
            program->editor->grab().save(dir + QStringLiteral("/editor-smallest.png"));
        const QTabBar* bar = qh::test::Control<QTabWidget>(program->editor, "pages")->tabBar();
        // Hidden tabs, such as Ausrichtung, are left out because they take no room on the bar.
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i))
                QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
        CloseWindow();
    }

    // Load and Save answer the keys every program uses, and their tooltips say so.
    void loadAndSaveKeys() {
        ShowWindow();
        // Shortcuts reach only an active window, and the keys go to whatever widget has the focus
        // there.
        QApplication::setActiveWindow(program->editor);
        QVERIFY(QTest::qWaitForWindowActive(program->editor));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
        // No path is queued, so the dialog is logged and cancelled. The retrying comparison allows
        // for a shortcut handled after the key event.
        QTRY_COMPARE(dialogs.Texts("open").size(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(dialogs.Texts("save").size(), 1);
        // The expected text is built from the platform's own standard key, so the check holds
        // whatever that platform calls it.
        QVERIFY(qh::test::Control<QPushButton>(program->editor, "BParamLoad")
                    ->toolTip()
                    .contains(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));
        QVERIFY(qh::test::Control<QPushButton>(program->editor, "BParamSave")
                    ->toolTip()
                    .contains(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
        program->editor->hide();
    }
};

// Makes the QApplication, runs the tests and returns the number of failures. The moc output is
// included below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(ParamWindowTest)
#include "test_param_window.moc"
