/*
 * Checks on real Qt widgets how a filter text becomes the type list of a file dialog, and which
 * answer a yes/no question gives for a key or a click. The filter case reads the list from a
 * dialog that is never shown. The question case queues its input before it asks, because the
 * question blocks in an event loop of its own until the box closes.
 */
#include "app/WidgetDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace qh;

class WidgetDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The filter list shows each name once, as it is written; the patterns still filter.
    void filtersShowTheirNameOnce_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("patterns");
        // The text alternates names and patterns, separated by bars; several patterns of one entry
        // are separated by semicolons.
        QTest::newRow("firmware") << "HEX-Datei (*.hex,*.hcx)|*.hex;*.hcx"
                                  << QStringList{"HEX-Datei (*.hex,*.hcx)"} << QStringList{"*.hex", "*.hcx"};
        QTest::newRow("parameters") << "Parameterdatei (*.qhp)|*.qhp" << QStringList{"Parameterdatei (*.qhp)"}
                                    << QStringList{"*.qhp"};
        // Two entries here, but the patterns are compared for the first one only.
        QTest::newRow("scope") << "*.csv|*.csv|*.*|*.*" << QStringList{"*.csv", "*.*"}
                               << QStringList{"*.csv"};
        QTest::newRow("ISP") << "HEX-Dateien|*.hex" << QStringList{"HEX-Dateien"} << QStringList{"*.hex"};
    }
    void filtersShowTheirNameOnce() {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, patterns);
        QFileDialog dialog;
        // A native dialog would have no Qt child widgets, and the combo box looked up below would
        // not be found.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        ApplyFilter(dialog, filter);
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList texts;
        for (int i = 0; i < types->count(); ++i)
            texts << types->itemText(i);
        QCOMPARE(texts, shown);
        // The dialog keeps the patterns separated by blanks, so the first entry ends with "(*.hex
        // *.hcx)". Without any filter value(0) is empty and the check fails.
        QVERIFY(dialog.nameFilters().value(0).endsWith("(" + patterns.join(' ') + ")"));
    }

    // A question answered from the keyboard without a look says No: Return takes the
    // default button, Escape the escape button, Space the focused one. Only Yes pressed
    // on purpose says Yes.
    void questionsDefaultToNo_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Return") << "Return" << false;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("Space") << "Space" << false;
        QTest::newRow("Yes clicked") << "Yes" << true;
    }
    void questionsDefaultToNo() {
        QFETCH(QString, answer);
        QFETCH(bool, yes);
        bool answered = false;
        // Should the answer not arrive, the box is closed so the test fails instead of hanging.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        guard.start(10000);
        // Runs once AskYesNo has entered its event loop, then waits until the box exists.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No widget has the keyboard focus before the window is active.
            QVERIFY(QTest::qWaitForWindowActive(box));
            // Keys go to the focused widget rather than to the box, since Space acts on whichever
            // button has the focus.
            QWidget* focused = QApplication::focusWidget();
            if (answer == "Return")
                QTest::keyClick(focused, Qt::Key_Return);
            else if (answer == "Escape")
                QTest::keyClick(focused, Qt::Key_Escape);
            else if (answer == "Space")
                QTest::keyClick(focused, Qt::Key_Space);
            else
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            // Reached only when the checks above passed. A box closed by the guard could also
            // return No, the expected answer in three rows, so the result alone would not show the
            // failure.
            answered = true;
        });
        WidgetDialogs dialogs;
        const bool result = dialogs.AskYesNo(QStringLiteral("Motortest"),
                                             QStringLiteral("Propeller entfernt?"), MsgIcon::Warning);
        QVERIFY(answered);
        QCOMPARE(result, yes);
    }
};

QTEST_MAIN(WidgetDialogsTest)
#include "test_widget_dialogs.moc"
