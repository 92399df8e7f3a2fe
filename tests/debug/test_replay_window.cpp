#include "app/program/ReplayView.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "debug/BoardModel.h"
#include "debug/DebugWindow.h"
#include "debug/LedMatrix.h"
#include "debug/LineRecordControls.h"
#include "debug/ScopeView.h"
#include "link/LinePlayer.h"
#include "sim/SimBoard.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/ShardedMain.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <csignal>

using namespace qh;

namespace {
constexpr int RunTimeoutMs = 30000;

// Ends the run with qFatal instead of returning null, so callers may dereference the result at
// once. Where a missing widget should be a plain test failure, the tests call findChild
// themselves.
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
            QProcess live;
            live.start(qEnvironmentVariable("QH_BUILD_DIR") + QStringLiteral("/cli/qhtool"),
                       {"--settings", settings.Path(), "monitor", "--port", host.DevicePath(), "--record",
                        recording, "--csv", csv});
            // Until the CSV holds rows under the board's names, then stopped as Ctrl-C does.
            QVERIFY(TheClock().WaitUntil(
                [&] {
                    QFile f(csv);
                    const QList<QByteArray> lines =
                        f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
                    return lines.size() > 11 && lines[0].startsWith("\"Index\";\"Nick Winkel\"");
                },
                RunTimeoutMs));
            ::kill(pid_t(live.processId()), SIGINT);
            QVERIFY(live.waitForFinished(RunTimeoutMs));
            // Stopped as Ctrl-C stops it: exit 1, its files whole.
            QVERIFY2(live.exitStatus() == QProcess::NormalExit && live.exitCode() == 1,
                     live.readAllStandardError().constData());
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
        w->Model().ReceiveSyncReply();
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
        // One board model behind every view: the replay window's holds a frame for every
        // row the live monitor wrote and the names of its header, and qhtool's replay of
        // the same file writes the live run's CSV again, row for row.
        const BoardModel& model = w->Model();
        QCOMPARE(model.DataFrames(), quint64(rows.size() - 1));
        QStringList header;
        for (const QByteArray& t : rows.first().trimmed().split(';').mid(1))
            header << QString::fromUtf8(t).remove(QLatin1Char('"'));
        QCOMPARE(model.Titles(), header);
        const QString replayed = settings.Dir() + QStringLiteral("/replayed.csv");
        const test::ToolRun run = test::RunQhtool({"--settings", settings.Path(), "monitor", "--replay",
                                                   recording, "--speed", "0", "--csv", replayed});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile again(replayed);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll().trimmed().split('\n'), rows);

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
            // Once the names were asked for again: the last name, then two data requests.
            bool askedLastName = false;
            int dataRequests = 0;
            QObject context;
            QObject::connect(&host.Board(), &sim::SimBoard::FrameReceived, &context,
                             [&](char letter, uint8_t, const QByteArray& payload) {
                                 if (letter == proto::LabelRequest && !payload.isEmpty() &&
                                     uint8_t(payload[0]) == channels::AnalogCount - 1)
                                     askedLastName = true;
                                 else if (letter == proto::ControlValues && askedLastName)
                                     ++dataRequests;
                             });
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
            askedLastName = false;
            record->click();
            QVERIFY(record->isChecked());
            // the names again, and values
            QVERIFY(TheClock().WaitUntil([&] { return dataRequests >= 2; }, RunTimeoutMs));
            // Beside the button: the time recorded and the file's size.
            auto* recorded = Child<QLabel>(program.debug, "lineRecordedLabel");
            QVERIFY(recorded->isVisible());
            const QRegularExpression shown("^0:0[1-9], [0-9.]+ (Bytes|kB|MB)$");
            QVERIFY2(
                TheClock().WaitUntil([&] { return shown.match(recorded->text()).hasMatch(); }, RunTimeoutMs),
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
        // A refused Open returns false, fills the error text and leaves Window() null.
        QVERIFY(!replay.Open(settings.Path(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!replay.Window());
    }
};

QH_SHARDED_TEST_MAIN(ReplayWindowTest, QApplication)
#include "test_replay_window.moc"
