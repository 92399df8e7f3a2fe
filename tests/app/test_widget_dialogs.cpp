#include "app/WidgetDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTest>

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
        QTest::newRow("scope") << "*.csv|*.csv|*.*|*.*" << QStringList{"*.csv", "*.*"}
                               << QStringList{"*.csv"};
        QTest::newRow("ISP") << "HEX-Dateien|*.hex" << QStringList{"HEX-Dateien"} << QStringList{"*.hex"};
    }
    void filtersShowTheirNameOnce() {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, patterns);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        ApplyFilter(dialog, filter);
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList texts;
        for (int i = 0; i < types->count(); ++i)
            texts << types->itemText(i);
        QCOMPARE(texts, shown);
        QVERIFY(dialog.nameFilters().value(0).endsWith("(" + patterns.join(' ') + ")"));
    }
};

QTEST_MAIN(WidgetDialogsTest)
#include "test_widget_dialogs.moc"
