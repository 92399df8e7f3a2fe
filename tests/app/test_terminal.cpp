#include "app/TerminalWidget.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <cmath>

namespace {

// What the screen shows of the terminal (the window's backing store, painted frame by
// frame) and what a repaint of all of it from scratch gives.
QImage ShownPixels(TerminalWidget& t) {
    return QGuiApplication::primaryScreen()->grabWindow(t.winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
}
QImage FreshPixels(TerminalWidget& t) {
    return t.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts a widget's paints and remembers how many pixels the last one covered.
struct PaintWatch : QObject {
    int paints = 0;
    qint64 lastArea = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            lastArea = 0;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                lastArea += qint64(r.width()) * r.height();
        }
        return false;
    }
};
} // namespace

class TerminalTest : public QObject {
    Q_OBJECT
private slots:
    // A frame repaints only the rows that changed and moves the others: after every step
    // of a session (lines, a row overwritten by CR, wrapped lines, colours, the cursor,
    // a cleared screen, the user scrolling up and back) the screen shows exactly what a
    // repaint of everything shows.
    void framesShowWhatAFullRepaintShows() {
        TerminalWidget t;
        t.resize(600, 300);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        PaintWatch watch, barWatch;
        t.viewport()->installEventFilter(&watch);
        QScrollBar* bar = t.verticalScrollBar();
        bar->installEventFilter(&barWatch);
        // The screen a few rows taller than the view, whatever the font's cell height:
        // the scroll positions below put its first and last rows outside the view.
        t.SetRows(bar->pageStep() + 6);
        // Each step changes what is shown: its frame is painted, then the pixels compared.
        qint64 framePaint = 0;
        int barPaintsAtFrame = 0;
        int stepNo = 0;
        const auto step = [&](const std::function<void()>& act) {
            const int before = watch.paints;
            ++stepNo;
            act();
            QTRY_VERIFY2(watch.paints > before,
                         qPrintable(QStringLiteral("step %1 painted nothing").arg(stepNo)));
            framePaint = watch.lastArea;
            barPaintsAtFrame = barWatch.paints; // the comparison's own renders paint as well
            QVERIFY2(ShownPixels(t) == FreshPixels(t), "stale pixels after a frame");
        };
        QByteArray lines;
        for (int i = 0; i < 40; ++i)
            lines += "line " + QByteArray::number(i) + " \x1b[3" + QByteArray::number(i % 8) +
                     "mcolour\x1b[0m\r\n";
        step([&] { t.Feed(lines); });
        for (int i = 0; i < 6; ++i)
            step([&] { t.Feed("#aD" + QByteArray(20 + i * 3, char('A' + i)) + "\r"); });
        step([&] { t.Feed(QByteArray(100, 'w') + "\r\n"); }); // wraps: the view moves by two rows
        step([&] { t.Feed("one more\r\n"); });
        // On a fractional scale a row's height is no whole number of the screen's pixels:
        // the view cannot be moved there, only drawn again.
        const QSize view = t.viewport()->size();
        const qreal ratio = t.viewport()->devicePixelRatioF();
        if (ratio == std::round(ratio))
            QVERIFY2(framePaint < view.width() * view.height() / 2, "a new line repainted the whole view");
        // Glyphs that reach out of their row on some fonts: accents, descenders, rules.
        for (const char* piece : {"a", "b", "\b", "\x1b[K", "\x1b[1;31mbold", "\x1b[0m\t|", "\xC4\xC5g_",
                                  "\r\xFFj|\xB5", "\rplain", "\r\n\xC9\xD6", "\r\n\r\n"})
            step([&] { t.Feed(piece); });
        step([&] { t.Feed("\x1b[2J\x1b[5;10Hplaced\x1b[HTop"); });
        // The cursor's row at the top of the view, then moved up past the margin.
        step([&] { bar->setValue(int(t.DisplayRows().size()) - t.Rows()); });
        step([&] { bar->setValue(bar->value() + 1); });
        step([&] { bar->setValue(bar->maximum() - 3); });
        // Text written where the view does not reach repaints nothing.
        const int paints = watch.paints;
        t.Feed("\x1b[" + QByteArray::number(t.Rows()) + ";1Hbelow the view");
        QTest::qWait(4 * TerminalWidget::FrameIntervalMs);
        QCOMPARE(watch.paints, paints);
        step([&] { bar->setValue(bar->value() + 1); });
        step([&] { bar->setValue(bar->value() - 2); });
        step([&] { bar->setValue(bar->maximum()); });
        step([&] { t.Feed(lines + lines); }); // more than a screen at once
        step([&] { t.WriteText("console\nline\n", QColor(255, 80, 80)); });
        // With a long scrollback the bar's handle has its smallest size at the bottom:
        // another line moves its range but none of its pixels, and repaints nothing of it.
        step([&] { t.Feed(lines.repeated(10)); });
        const int barPaints = barWatch.paints;
        step([&] { t.Feed("and one more\r\n"); });
        QCOMPARE(barPaintsAtFrame, barPaints);
        // Hidden, the terminal takes no frames; shown again, it shows the newest text.
        t.hide();
        const int hiddenMaximum = bar->maximum();
        t.Feed(lines);
        QTest::qWait(4 * TerminalWidget::FrameIntervalMs);
        QCOMPARE(bar->maximum(), hiddenMaximum);
        step([&] { t.show(); });
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(bar->maximum(), hiddenMaximum + 40);
        step([&] { t.resize(500, 260); });
        step([&] { t.SetFontSize(10); });
    }

    // A character after a quiet spell shows at the next pass of the event loop; a stream
    // shows one frame per interval, however often it feeds.
    void streamsShowAFramePerInterval() {
        TerminalWidget t;
        t.resize(600, 300);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QTest::qWait(2 * TerminalWidget::FrameIntervalMs);
        PaintWatch watch;
        t.viewport()->installEventFilter(&watch);
        t.Feed("x");
        QTRY_COMPARE_WITH_TIMEOUT(watch.paints, 1, TerminalWidget::FrameIntervalMs / 2);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 60; ++i) {
            t.Feed("line " + QByteArray::number(i) + "\r\n");
            QTest::qWait(5);
        }
        // A frame may come up to the slack early, to ride on the pass that brought its bytes.
        const qint64 frames = watch.paints - 1;
        const int spacing = TerminalWidget::FrameIntervalMs - TerminalWidget::FrameSlackMs;
        QVERIFY2(frames <= clock.elapsed() / spacing + 1, qPrintable(QString::number(frames)));
        t.viewport()->removeEventFilter(&watch);
    }

    // At the bottom the view follows new text; scrolled up it stays where the user put it.
    void viewFollowsOnlyAtBottom() {
        TerminalWidget t;
        t.resize(600, 300);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QScrollBar* bar = t.verticalScrollBar();
        for (int i = 0; i < 200; ++i)
            t.Feed(QByteArray("\x1b[31mline ") + QByteArray::number(i) + "\r\n");
        QTRY_VERIFY(bar->maximum() > 150);
        QCOMPARE(bar->value(), bar->maximum());

        bar->setValue(10);
        for (int i = 0; i < 50; ++i)
            t.Feed("more\r\n");
        QTRY_VERIFY(bar->maximum() > 200);
        QCOMPARE(bar->value(), 10);

        bar->setValue(bar->maximum());
        t.Feed("last\r\n");
        const int before = bar->maximum();
        QTRY_VERIFY(bar->maximum() > before);
        QCOMPARE(bar->value(), bar->maximum());

        // The painted rows carry the text colour.
        const QImage image = t.viewport()->grab().toImage();
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y)
            for (int x = 0; x < image.width() && !red; ++x) {
                const QColor c = image.pixelColor(x, y);
                red = c.red() > 120 && c.green() < 40 && c.blue() < 40;
            }
        QVERIFY(red);
    }

    // Scrolled up over a short scrollback, the view keeps showing the same text while the
    // ring drops old rows beneath it, until that text itself is dropped.
    void scrolledUpViewKeepsItsText() {
        TerminalWidget t;
        t.SetScrollback(40);
        t.resize(600, 300);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QScrollBar* bar = t.verticalScrollBar();
        // 80 lines fill the ring (scrollback and screen) and drop the first ones.
        for (int i = 0; i < 80; ++i)
            t.Feed("line " + QByteArray::number(i) + "\r\n");
        QTRY_VERIFY(bar->maximum() > 30);
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(20);
        const QString shown = t.DisplayRows()[20];
        for (int i = 0; i < 5; ++i)
            t.Feed("more\r\n");
        QTRY_COMPARE(bar->value(), 15);
        QCOMPARE(t.DisplayRows()[bar->value()], shown);
        for (int i = 0; i < 30; ++i)
            t.Feed("more\r\n");
        QTRY_COMPARE(bar->value(), 0);
    }
};

QTEST_MAIN(TerminalTest)
#include "test_terminal.moc"
