/*
 * Checks how file filter strings turn into a dialog's filter list and which reply a question box
 * gives for each way of answering it. Both tests are driven by tables: a _data method fills the
 * rows, and Qt Test runs the method of the same name once per row. The filter test reads the
 * entries back from a dialog that is never shown. The question test blocks in a real modal box, so
 * its answer has to be queued beforehand and is played from inside the box's own event loop.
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
        QTest::newRow("firmware") << "HEX-Datei (*.hex,*.hcx)|*.hex;*.hcx"
                                  << QStringList{"HEX-Datei (*.hex,*.hcx)"} << QStringList{"*.hex", "*.hcx"};
        QTest::newRow("parameters") << "Parameterdatei (*.qhp)|*.qhp" << QStringList{"Parameterdatei (*.qhp)"}
                                    << QStringList{"*.qhp"};
        // Two name|pattern pairs give two entries; the patterns column describes the first entry
        // only, as that is the one compared.
        QTest::newRow("scope") << "*.csv|*.csv|*.*|*.*" << QStringList{"*.csv", "*.*"}
                               << QStringList{"*.csv"};
        QTest::newRow("ISP") << "HEX-Dateien|*.hex" << QStringList{"HEX-Dateien"} << QStringList{"*.hex"};
    }
    void filtersShowTheirNameOnce() {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, patterns);
        QFileDialog dialog;
        // The combo box looked up below belongs to Qt's own dialog; a platform dialog would offer
        // no such child.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        ApplyFilter(dialog, filter);
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList texts;
        for (int i = 0; i < types->count(); ++i)
            texts << types->itemText(i);
        QCOMPARE(texts, shown);
        // For the firmware row the first name filter must end in "(*.hex *.hcx)": semicolons have
        // become spaces. With no filters at all, value(0) gives an empty string and the check
        // fails without an out-of-range access.
        QVERIFY(dialog.nameFilters().value(0).endsWith("(" + patterns.join(' ') + ")"));
    }

    // A question answered from the keyboard without a look changes nothing: Return takes
    // the default button (No unless the question says otherwise), Space the focused one;
    // Escape and closing the box say No where No changes nothing, and cancel where the
    // question offers a way out besides No. Only Yes pressed on purpose says Yes.
    void questionsChangeNothingUnasked_data() {
        QTest::addColumn<bool>("withCancel");
        QTest::addColumn<int>("byDefault");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("reply");
        // Replies travel through the table as int and are cast back to Reply for the call.
        const int yes = int(Reply::Yes), no = int(Reply::No), cancel = int(Reply::Cancel);
        QTest::newRow("Return") << false << no << "Return" << no;
        QTest::newRow("Escape") << false << no << "Escape" << no;
        QTest::newRow("Space") << false << no << "Space" << no;
        QTest::newRow("closed") << false << no << "close" << no;
        QTest::newRow("Yes clicked") << false << no << "Yes" << yes;
        QTest::newRow("with Cancel: Return") << true << no << "Return" << no;
        // With Yes as the default, Return has to follow the caller's choice; a box that ignored
        // byDefault would still pass the rows defaulting to No.
        QTest::newRow("with Cancel: Return, Yes the default") << true << yes << "Return" << yes;
        QTest::newRow("with Cancel: Space") << true << no << "Space" << no;
        QTest::newRow("with Cancel: Escape") << true << no << "Escape" << cancel;
        QTest::newRow("with Cancel: closed") << true << no << "close" << cancel;
        QTest::newRow("with Cancel: Yes clicked") << true << no << "Yes" << yes;
        QTest::newRow("with Cancel: No clicked") << true << yes << "No" << no;
    }
    void questionsChangeNothingUnasked() {
        QFETCH(bool, withCancel);
        QFETCH(int, byDefault);
        QFETCH(QString, answer);
        QFETCH(int, reply);
        bool answered = false;
        // Should the answer not arrive, the box is closed so the test fails instead of hanging.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        guard.start(10000);
        // Queued before the question is asked, since the call below returns only once the box is
        // closed. The captured locals outlive the lambda's run for the same reason.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Key presses go to the focused widget, which is settled only once the box is active.
            QVERIFY(QTest::qWaitForWindowActive(box));
            QCOMPARE(box->button(QMessageBox::Cancel) != nullptr, withCancel);
            QWidget* focused = QApplication::focusWidget();
            if (answer == "Return")
                QTest::keyClick(focused, Qt::Key_Return);
            else if (answer == "Escape")
                QTest::keyClick(focused, Qt::Key_Escape);
            else if (answer == "Space")
                QTest::keyClick(focused, Qt::Key_Space);
            else if (answer == "close")
                box->close(); // the title bar's close button
            else
                QTest::mouseClick(box->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No),
                                  Qt::LeftButton);
            // A failed check above leaves just the lambda, so this flag stays false and carries
            // the failure out to the test.
            answered = true;
        });
        WidgetDialogs dialogs;
        const QString caption = QStringLiteral("Export CSV..."), text = QStringLiteral("Nur aktive?");
        // AskYesNo gives a bool, mapped to Reply so that both kinds of question share one
        // comparison. It takes no default, which is why byDefault is No in its rows.
        const Reply result = withCancel
                                 ? dialogs.AskYesNoCancel(caption, text, MsgIcon::Question, Reply(byDefault))
                             : dialogs.AskYesNo(caption, text, MsgIcon::Warning) ? Reply::Yes
                                                                                 : Reply::No;
        // Checked before the reply: a box closed by the guard may also yield the expected No.
        QVERIFY(answered);
        QCOMPARE(int(result), reply);
    }
};

QTEST_MAIN(WidgetDialogsTest)
#include "test_widget_dialogs.moc"
