// The windows driven by the keyboard alone: every control reached by Tab and Shift+Tab in
// the order it is seen, named on the accessibility bus, and the keys that act where they
// are pressed.
#include "app/MainWindow.h"
#include "debug/ChannelModel.h"
#include "debug/DebugWindow.h"
#include "debug/ReplayBar.h"
#include "link/LinePlayer.h"
#include "params/ParameterEditor.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"
#include "update/VersionsWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {

std::unique_ptr<qh::test::ProgramUnderTest> program;

struct Program {
    qh::test::TempSettings settings;
    qh::test::ScriptedDialogs dialogs;
    Program() { program = std::make_unique<qh::test::ProgramUnderTest>(); }
    ~Program() { program.reset(); }
};

bool Show(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// The focused control as a user meets it: a combo box's edit field stands for the box.
QWidget* Focused() {
    QWidget* w = QApplication::focusWidget();
    if (w && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
    return w;
}

// The stops Tab (or Shift+Tab) walks through from the focused control until it comes back;
// unseen: those not on the screen when they had the focus.
QList<QWidget*> Walk(bool forward, QList<QWidget*>* unseen = nullptr) {
    QList<QWidget*> stops;
    QWidget* first = Focused();
    for (int i = 0; i < 400; ++i) {
        QWidget* now = Focused();
        if (!now || (i > 0 && now == first)) break;
        stops << now;
        if (unseen && (!now->isVisible() || now->visibleRegion().isEmpty())) *unseen << now;
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
    }
    return stops;
}

QString Names(const QList<QWidget*>& stops) {
    QStringList names;
    for (const QWidget* w : stops)
        names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                            : w->objectName());
    return names.join(QLatin1Char(' '));
}

QString AccessibleName(QWidget* w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// Forwards and backwards meet the same stops in the same order; each is on the screen
// with a size and has a name.
void CheckWalk(QWidget* start) {
    start->setFocus(Qt::TabFocusReason);
    QCOMPARE(Focused(), start);
    QList<QWidget*> unseen;
    const QList<QWidget*> forward = Walk(true, &unseen);
    QList<QWidget*> backward = Walk(false);
    QVERIFY2(!forward.isEmpty(), "no Tab stop");
    // Backwards from the same start: the start, then the rest in reverse.
    std::reverse(backward.begin() + 1, backward.end());
    QVERIFY2(forward == backward,
             qPrintable("forward:  " + Names(forward) + "\nbackward: " + Names(backward)));
    QVERIFY2(unseen.isEmpty(), qPrintable("Tab stops no one sees: " + Names(unseen)));
    for (QWidget* w : forward) {
        QVERIFY2(!AccessibleName(w).trimmed().isEmpty(), qPrintable(Names({w}) + " has no name"));
    }
}

template <typename T> T* Find(QWidget* window, const char* name) {
    return qh::test::Control<T>(window, name);
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    // Every window (the debug window on each of its pages) is walked both ways.
    void everyStopBothWays() {
        Program p;
        QVERIFY(Show(program->debug));
        auto* pages = Find<QTabWidget>(program->debug, "pages");
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            CheckWalk(Find<QWidget>(program->debug, "channelGroup"));
            if (QTest::currentTestFailed()) return;
        }
        program->debug->hide();
        program->editor->pagesWithoutBoard = true;
        QVERIFY(Show(program->editor));
        CheckWalk(Find<QWidget>(program->editor, "setField"));
        if (QTest::currentTestFailed()) return;
        program->editor->hide();
        QVERIFY(Show(program->versions));
        CheckWalk(Find<QWidget>(program->versions, "checkButton"));
    }

    // Tab follows what is seen: the channels at the left, the display with its keys at the
    // top middle, the scope's controls and the pages below it, the buttons at the right.
    void debugOrderAsSeen() {
        Program p;
        QVERIFY(Show(program->debug));
        // A board answers: its display keys and the editor's button are on.
        program->debug->Model().ReceiveSyncReply();
        const uint8_t version[3] = {1, 5, qh::channels::ToolCompatVersion};
        program->debug->Model().ReceiveVersion(qh::Payload{version, 3});
        Find<QWidget>(program->debug, "channelGroup")->setFocus(Qt::TabFocusReason);
        const QString order = Names(Walk(true));
        const QStringList seen{"channelGroup", "displayKey1", "displayKey2",    "displayKey3", "displayKey4",
                               "startButton",  "linkLabel",   "terminalButton", "editorButton"};
        qsizetype at = -1;
        for (const QString& name : seen) {
            const qsizetype here = order.indexOf(name);
            QVERIFY2(here > at, qPrintable(name + " out of place in: " + order));
            at = here;
        }
        // The motor page: each slider, then its field, left to right, then STOP.
        auto* pages = Find<QTabWidget>(program->debug, "pages");
        pages->setCurrentWidget(Find<QWidget>(program->debug, "motorTestPage"));
        Find<QWidget>(program->debug, "motorTestCheck")->setFocus(Qt::TabFocusReason);
        const QString motor = Names(Walk(true));
        QVERIFY2(motor.contains("motorTestCheck frontMotorSlider frontMotorSliderValue rearMotorSlider "
                                "rearMotorSliderValue leftMotorSlider leftMotorSliderValue rightMotorSlider "
                                "rightMotorSliderValue allMotorsSlider allMotorsSliderValue motorStopButton"),
                 qPrintable(motor));
    }

    // The Looping page: its fields as they stand, then the arrows top, left, right, bottom.
    void loopingOrderAsSeen() {
        Program p;
        program->editor->pagesWithoutBoard = true;
        QVERIFY(Show(program->editor));
        auto* pages = Find<QTabWidget>(program->editor, "pages");
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == "Looping") pages->setCurrentIndex(i);
        Find<QWidget>(program->editor, "setField")->setFocus(Qt::TabFocusReason);
        const QString order = Names(Walk(true));
        QVERIFY2(
            order.contains("CBLoopGasLimit CBLoopThreshold CBLoopHysteresis CBTurnOverNick CBTurnOverRoll "
                           "LoopUp LoopLeft LoopRight LoopDown"),
            qPrintable(order));
    }

    // The link keeps neither Tab nor Shift+Tab: one key onto it, one key off it.
    void linkDoesNotTrap() {
        Program p;
        QVERIFY(Show(program->debug));
        auto* link = Find<QLabel>(program->debug, "linkLabel");
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key_Backtab);
        QWidget* before = Focused();
        QVERIFY2(before != link, "Shift+Tab stays on the link");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(Focused(), link);
        QTest::keyClick(link, Qt::Key_Tab);
        QVERIFY2(Focused() != link, "Tab stays on the link");
    }

    // Channels 17-32: the group switches by Space and Return as by a click, and says so.
    void channelPagesByKeyboard() {
        Program p;
        QVERIFY(Show(program->debug));
        auto* group = Find<QGroupBox>(program->debug, "channelGroup");
        QVERIFY(group->toolTip().contains("Leertaste"));
        group->setFocus(Qt::TabFocusReason);
        QCOMPARE(Focused(), group);
        auto* firstRow = Find<QLabel>(program->debug, "nameLabel0");
        QCOMPARE(firstRow->text(), QString("Analog0"));
        QTest::keyClick(group, Qt::Key_Space);
        QCOMPARE(firstRow->text(), QString("Analog16"));
        QTest::keyClick(group, Qt::Key_Return);
        QCOMPARE(firstRow->text(), QString("Analog0"));
    }

    // Ctrl+Tab and Ctrl+Shift+Tab pass the hidden page by: a highlighted tab always shows.
    void hiddenPageSkipped() {
        Program p;
        QVERIFY(Show(program->editor));
        auto* pages = Find<QTabWidget>(program->editor, "pages");
        int hidden = -1;
        for (int i = 0; i < pages->count(); ++i)
            if (!pages->isTabVisible(i)) hidden = i;
        QVERIFY(hidden > 0 && hidden + 1 < pages->count());
        pages->setCurrentIndex(hidden - 1);
        QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), hidden + 1);
        QTest::keyClick(pages, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(pages->currentIndex(), hidden - 1);
    }

    // A combo box is named by what is read beside it, not by its value ("1×", "simuliert").
    void comboBoxesNamedNotByValue() {
        Program p;
        qh::SerialLink unopened;
        qh::LinePlayer player(unopened);
        ReplayBar bar(player);
        auto* speed = Find<QComboBox>(&bar, "replaySpeedBox");
        QCOMPARE(AccessibleName(speed), QString("Geschwindigkeit der Wiedergabe"));
        program->main->MarkSimulatedPort("/tmp/qh-keyboard-sim");
        program->Link().SetPort("/tmp/qh-keyboard-sim");
        program->main->RestoreSettings();
        for (QWidget* window :
             std::initializer_list<QWidget*>{program->main, program->debug, program->editor})
            for (QComboBox* box : window->findChildren<QComboBox*>()) {
                if (box->currentText().isEmpty()) continue;
                QVERIFY2(AccessibleName(box) != box->currentText(),
                         qPrintable(box->objectName() + " named by its value " + box->currentText()));
            }
    }
};

QTEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"
