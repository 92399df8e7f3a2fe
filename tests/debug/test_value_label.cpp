#include "debug/ValueLabel.h"

#include <QApplication>
#include <QTest>

namespace {
// Where a widget's text left ink: the box of the pixels that are not its background.
QRect Ink(QWidget& w) {
    const QImage image = w.grab().toImage();
    const QRgb ground = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ground) box |= QRect(x, y, 1, 1);
    return box;
}

template <typename Label> void Dress(Label& l, const QString& text) {
    l.setTextFormat(Qt::PlainText);
    l.setFixedSize(95, 17);
    l.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l.setAutoFillBackground(true);
    QPalette p = l.palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, QColor(255, 64, 64));
    l.setPalette(p);
    l.setText(text);
}
} // namespace

class ValueLabelTest : public QObject {
    Q_OBJECT
private slots:
    // A value stands where a label puts it, in the label's colour; text that is no
    // number is drawn by the label itself.
    void drawsWhereALabelDraws_data() {
        QTest::addColumn<QString>("text");
        for (const char* t : {"0", "-1", "123", "-32768", "32767", "??", "1.5", "Keine"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void drawsWhereALabelDraws() {
        QFETCH(QString, text);
        QLabel plain;
        ValueLabel value;
        Dress(plain, text);
        Dress(value, text);
        const QRect expected = Ink(plain), got = Ink(value);
        QVERIFY(!got.isEmpty());
        QVERIFY2(
            std::abs(got.left() - expected.left()) <= 1 && std::abs(got.right() - expected.right()) <= 1 &&
                std::abs(got.top() - expected.top()) <= 1 && std::abs(got.bottom() - expected.bottom()) <= 1,
            qPrintable(QStringLiteral("label %1,%2 %3x%4, value %5,%6 %7x%8")
                           .arg(expected.x())
                           .arg(expected.y())
                           .arg(expected.width())
                           .arg(expected.height())
                           .arg(got.x())
                           .arg(got.y())
                           .arg(got.width())
                           .arg(got.height())));
        const QImage image = value.grab().toImage();
        bool red = false;
        for (int y = got.top(); y <= got.bottom() && !red; ++y)
            for (int x = got.left(); x <= got.right() && !red; ++x)
                red = qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100;
        QVERIFY(red);
    }
};

QTEST_MAIN(ValueLabelTest)
#include "test_value_label.moc"
