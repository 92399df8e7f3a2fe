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
    // A value is drawn pixel for pixel as a label draws it, in the label's colour and at
    // any screen scale; text that is no number is drawn by the label itself.
    void drawsAsALabelDraws_data() {
        QTest::addColumn<QString>("text");
        for (const char* t : {"0", "-1", "123", "-32768", "32767", "??", "1.5", "Keine"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void drawsAsALabelDraws() {
        QFETCH(QString, text);
        QLabel plain;
        ValueLabel value;
        Dress(plain, text);
        Dress(value, text);
        const QRect expected = Ink(plain), got = Ink(value);
        QVERIFY(!got.isEmpty());
        const auto box = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QVERIFY2(value.grab().toImage().convertToFormat(QImage::Format_RGB32) ==
                     plain.grab().toImage().convertToFormat(QImage::Format_RGB32),
                 qPrintable(QStringLiteral("label's ink %1, value's ink %2").arg(box(expected), box(got))));
    }
};

QTEST_MAIN(ValueLabelTest)
#include "test_value_label.moc"
