#include "app/program/ReplayView.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "debug/DebugWindow.h"
#include "debug/LedMatrix.h"
#include "debug/LineRecordControls.h"
#include "debug/ScopeView.h"
#include "link/LinePlayer.h"
#include "sim/SimBoard.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace qh;

namespace {
template <class T> T* Child(QWidget* window, const QString& name) {
    T* found = window->findChild<T*>(name);
    if (!found) qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}
QString Name(QWidget* w, int row) {
    return Child<QLabel>(w, QStringLiteral("nameLabel%1").arg(row))->text();
}
QString Value(QWidget* w, int row) {
    return Child<QLabel>(w, QStringLiteral("valueLabel%1").arg(row))->text();
}
} // namespace

class ReplayWindowTest : public QObject {
    Q_OBJECT
private slots:
    // A monitor's recording of the simulated board, shown in the debug window: the
    // board's names, its last values and display as the live run ended with them, the
    // scope recording as live; nothing offered that would act on a board.
    void showsTheRecordedBoard() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        const QString recording = settings.Dir() + QStringLiteral("/board.qhl");
        const QString csv = settings.Dir() + QStringLiteral("/board.csv");
        {
            sim::SimHost host{[] {
                sim::SimOptions o;
                o.throttle = false;
                return o;
            }()};
            QVERIFY(host.Start());
            const test::ToolRun live =
                test::RunQhtool({"--settings", settings.Path(), "monitor", "--port", host.DevicePath(),
                                 "--duration", "5", "--record", recording, "--csv", csv});
            QVERIFY2(live.exitCode == 0, qPrintable(live.err));
        }
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = f.readAll().trimmed().split('\n');
        const QList<QByteArray> last = rows.last().trimmed().split(';');

        ReplayView replay;
        QString error;
        QVERIFY2(replay.Open(recording, &error), qPrintable(error));
        DebugWindow* w = replay.Window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->windowTitle().startsWith(
            QStringLiteral("Wiedergabe von %1: Steer-Board V1.05 an ").arg(recording)));
        QCOMPARE(Child<QTabWidget>(w, "pages")->indexOf(Child<QWidget>(w, "motorTestPage")), -1);
        QVERIFY(!Child<QWidget>(w, "editorGroup")->isVisible() &&
                !Child<QWidget>(w, "terminalButton")->isVisible());
        QVERIFY(!Child<QWidget>(w, "lineRecordControls")->isVisible());
        QVERIFY(w->findChild<QSlider*>(QStringLiteral("replayPositionSlider")));
        // The board's keys would send to no board, also once its display answers.
        w->ReceiveSyncReply();
        for (int key = 1; key <= 4; ++key)
            QVERIFY(!Child<QPushButton>(w, QStringLiteral("displayKey%1").arg(key))->isEnabled());
        // The button shows what pressing it does, from the start of the playing on.
        auto* pause = Child<QPushButton>(w, "replayPauseButton");
        QCOMPARE(pause->text(), QStringLiteral("Weiter"));
        replay.Player().SetPaused(false);
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        replay.Player().SetPaused(true);

        Child<QPushButton>(w, "startButton")->click(); // the scope records what the replay brings
        replay.Player().Seek(replay.Player().DurationUs());
        QTest::qWait(50);
        QCOMPARE(Name(w, 0), QStringLiteral("Nick Winkel"));
        QCOMPARE(Name(w, 7), QStringLiteral("Hoehe"));
        QCOMPARE(Value(w, 0), QString::fromLatin1(last[1]));
        QCOMPARE(Value(w, 7), QString::fromLatin1(last[8]));
        auto* scope = w->findChild<ScopeView*>(QStringLiteral("scope"));
        const int whole = scope->PointCount(0);
        QVERIFY(whole > 10);
        // Back to the middle: the scope shows the recording up to there, from its start.
        replay.Player().Seek(replay.Player().DurationUs() / 2);
        QVERIFY2(scope->PointCount(0) > 0 && scope->PointCount(0) < whole * 3 / 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(scope->PointCount(0)).arg(whole)));
        QVERIFY(scope->Recording());
        QVERIFY(Child<LedMatrix>(w, "displayLine3")->Text() != channels::StartLines()[2]);
        QVERIFY(dialogs.Texts("message").isEmpty());
        w->close();
    }

    // The record toggle of the live window keeps the line from the moment it is pressed,
    // with the board's version and names asked for again, so the recording replays whole.
    void recordsTheLiveWindowsLine() {
        test::TempSettings settings;
        test::ScriptedDialogs dialogs;
        const QString path = settings.Dir() + QStringLiteral("/live.qhl");
        {
            sim::SimHost host{[] {
                sim::SimOptions o;
                o.throttle = false;
                return o;
            }()};
            QVERIFY(host.Start());
            test::ProgramUnderTest program;
            program.Link().SetPort(host.DevicePath());
            program.debug->show();
            QVERIFY(TheClock().WaitUntil(
                [&] { return Name(program.debug, 31) != channels::DefaultTitle(31); }, 15000));
            auto* record = program.debug->findChild<QPushButton*>(QStringLiteral("lineRecordButton"));
            QVERIFY(record && record->isVisible());
            Child<QSpinBox>(program.debug, "debugIntervalField")->setValue(200);
            Child<QSpinBox>(program.debug, "displayIntervalField")->setValue(300);
            dialogs.files.push_back(path);
            record->click();
            QVERIFY(record->isChecked());
            // Beside the button: the time recorded and the file's size.
            auto* recorded = Child<QLabel>(program.debug, "lineRecordedLabel");
            QVERIFY(recorded->isVisible());
            TheClock().WaitMs(4000); // the names again, and values
            QVERIFY2(
                QRegularExpression("^0:0[3-9], [0-9.]+ (Bytes|kB|MB)$").match(recorded->text()).hasMatch(),
                qPrintable(recorded->text()));
            record->click();
            QVERIFY(!record->isChecked());
            QVERIFY(!recorded->isVisible());
            Child<QTimer>(program.debug, "pollTimer")->stop();
            program.debug->hide();
        }
        ReplayView replay;
        QString error;
        QVERIFY2(replay.Open(path, &error), qPrintable(error));
        QVERIFY(replay.Player().Head().program.startsWith(QStringLiteral("quendelhorn-tool ")));
        QCOMPARE(replay.Player().BoardVersion(), QStringLiteral("V1.05"));
        QVERIFY(replay.Player().Problem().isEmpty());
        // The intervals the recording was polled at; the live window's stored ones stay.
        QCOMPARE(Child<QSpinBox>(replay.Window(), "debugIntervalField")->value(), 200);
        QCOMPARE(Child<QSpinBox>(replay.Window(), "displayIntervalField")->value(), 300);
        Settings().SetInt(DebugSession::SettingsSubkey, DebugSession::DebugIntervalKey, 100);
        replay.Window()->show();
        replay.Player().Seek(replay.Player().DurationUs());
        QCOMPARE(Name(replay.Window(), 0), QStringLiteral("Nick Winkel"));
        QVERIFY(Value(replay.Window(), 0) != QStringLiteral("??"));
        Child<QTimer>(replay.Window(), "pollTimer")->stop();
        replay.Window()->close();
        QCOMPARE(Settings().Int(DebugSession::SettingsSubkey, DebugSession::DebugIntervalKey, 0), 100);
    }

    void recordedText() {
        QCOMPARE(LineRecordControls::RecordedText(0, 0), QStringLiteral("0:00, 0 Bytes"));
        QCOMPARE(LineRecordControls::RecordedText(75'400, 1023), QStringLiteral("1:15, 1023 Bytes"));
        QCOMPARE(LineRecordControls::RecordedText(3'723'000, 5 << 20), QStringLiteral("1:02:03, 5.0 MB"));
    }

    void refusesWhatIsNoRecording() {
        test::TempSettings settings;
        ReplayView replay;
        QString error;
        QVERIFY(!replay.Open(settings.Path(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!replay.Window());
    }
};

QTEST_MAIN(ReplayWindowTest)
#include "test_replay_window.moc"
