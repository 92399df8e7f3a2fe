/*
 * These tests drive the scope, its channel list, its markers and its statistics panel through
 * public calls, key presses and mouse events, and compare the plotted points, axis ranges,
 * captions, dialog texts, files and pixels with worked-out values. A test usually builds a Rig,
 * starts recording, feeds frames whose values follow from the sample number and the channel, and
 * then checks what the scope holds or writes. File names and answers for dialogs are queued before
 * the call that opens them, and what was shown is read back afterwards. Sample numbers start at 2
 * in a recording but at 1 in a loaded CSV, while the CSV's own index column starts at 0, so many
 * expected numbers differ by one or two.
 */
#include "app/WidgetDialogs.h"
#include "base/Wait.h"
#include "debug/ChannelStatistics.h"
#include "debug/ScopeCsv.h"
#include "debug/ScopeCursors.h"
#include "debug/ScopeStatisticsPanel.h"
#include "debug/ScopeView.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <cmath>
#include <qcustomplot.h>

using namespace qh;

namespace {

// Scripted dialogs that also keep what the file dialogs were asked for.
struct Dialogs : test::ScriptedDialogs {
    // What one call to a file dialog was given. The starting directory is left out, so the tests
    // compare just title, filter, extension and the overwrite flag.
    struct FileDialog {
        QString title, filter, ext;
        bool overwrite = false;
    };
    // One entry per call in call order, so front() is the first dialog of a test and back() the
    // latest.
    std::vector<FileDialog> fileDialogs;
    QString OpenFile(const QString& title, const QString& filter, const QString& dir,
                     const QString& ext) override {
        // The request is stored before the scripted answer is fetched, so a dialog that ends in a
        // cancel is kept as well. Opening has no overwrite option, hence the fixed false.
        fileDialogs.push_back({title, filter, ext, false});
        return ScriptedDialogs::OpenFile(title, filter, dir, ext);
    }
    QString SaveFile(const QString& title, const QString& filter, const QString& dir, const QString& ext,
                     bool overwrite) override {
        // Stored first for the same reason as in OpenFile, here with the overwrite flag the scope
        // passed.
        fileDialogs.push_back({title, filter, ext, overwrite});
        return ScriptedDialogs::SaveFile(title, filter, dir, ext, overwrite);
    }
};

// The scope on a plain window, built as the debug window builds it.
struct Rig {
    Dialogs dialogs;
    // Holds the files of one Rig and is removed together with it, so file names such as export.csv
    // can be reused from test to test.
    QTemporaryDir dir;
    QWidget owner;
    // Created with owner as its parent and not deleted here.
    ScopeView* scope;
    // Logs of the texts handed to the caption hooks, in order; a test compares the whole list, so
    // a call too many fails as surely as one missing.
    QStringList startCaptions, captions;
    // Plain call counters for hooks that pass no argument.
    int titlesChanged = 0, labelRequests = 0;
    std::vector<bool> fullScreen;

    // Bit c of the mask makes channel c active; the default 0xFFFF shows channels 0 to 15 and
    // leaves 16 to 31 recorded but hidden.
    explicit Rig(uint32_t mask = 0xFFFF) {
        owner.resize(900, 500);
        scope = new ScopeView(&owner);
        auto* layout = new QVBoxLayout(&owner);
        layout->addWidget(scope->ChartArea(), 1);
        layout->addWidget(scope->ListBox());
        // Set to a fixed character so that expected CSV bytes do not depend on the user's
        // settings; tests about the comma change it themselves.
        scope->decimalSeparator = QLatin1Char('.');
        scope->onStartCaption = [this](const QString& c) { startCaptions << c; };
        scope->onCaption = [this](const QString& c) { captions << c; };
        scope->onTitlesChanged = [this] { ++titlesChanged; };
        scope->onRequestLabels = [this] { ++labelRequests; };
        scope->onFullScreen = [this](bool on) { fullScreen.push_back(on); };
        // Built after the hooks are in place. Building does not count as a title change: listBox
        // expects the counter to stand at 1 after its first edit.
        scope->BuildSeries(mask);
    }
    // One 'D' frame while recording: channel c of frame i has the value i * 10 - c.
    void Frames(int n) {
        // Each round first steps the sample number and then stores a sample under it, so the first
        // frame after a fresh start gets number 2 and channel 1 the value 2 * 10 - 1 = 19.
        // Swapping the two calls would shift the expected points.
        for (int k = 0; k < n; ++k) {
            scope->ScopeStep();
            std::array<int16_t, ScopeView::AnalogCount> v{};
            for (int c = 0; c < ScopeView::AnalogCount; ++c)
                v[size_t(c)] = int16_t(scope->SampleCounter() * 10 - c);
            scope->AppendSample(v);
        }
    }
    // Gives the points of one series as "key=value" texts, so a failed comparison of two lists
    // prints readable points. Sample 2 of channel 1 becomes "2=19".
    QStringList Points(int c) const {
        QStringList out;
        for (const QCPGraphData& d : *scope->Series(c)->data())
            out << QStringLiteral("%1=%2").arg(d.key).arg(d.value);
        return out;
    }
    QCPRange Bottom() const { return scope->chart->xAxis->range(); }
    // Returns a path inside the temporary directory, and writes the file just when content is
    // given. The test is for a null array, not an empty one: an empty but non-null array creates
    // an empty file.
    QString File(const QString& name, const QByteArray& content = {}) {
        const QString path = dir.filePath(name);
        if (!content.isNull()) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(content);
        }
        return path;
    }
    // Runs one whole export: the path answers the save dialog and onlyActive answers the question
    // after it, true for Yes (visible series) and false for No (every channel). Returns the bytes
    // written, or an empty array if no file can be opened afterwards.
    QByteArray Export(bool onlyActive) {
        const QString path = File("export.csv");
        // Without this a second export that wrote nothing would hand back the bytes of the first
        // one.
        QFile::remove(path);
        dialogs.files.push_back(path);
        dialogs.answers.push_back(onlyActive);
        scope->ExportCsv();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes the content to a file and loads it through the scope's own open dialog, so the
    // reading code runs as it does for a user.
    void Load(const QByteArray& content) {
        dialogs.files.push_back(File("load.csv", content));
        scope->LoadCsv();
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table from which
// its partner runs once per row. The tests build their own Rig, so no recording or queued answer
// carries over from one to the next.
class ScopeTest : public QObject {
    Q_OBJECT
private slots:
    void seriesAsBuilt() {
        // Bits 0, 2 and 31 are set, which gives the three legend entries expected below and covers
        // both ends of the 32-channel mask.
        Rig rig(0x80000005);
        QCOMPARE(rig.scope->SeriesCount(), 32);
        QCOMPARE(rig.scope->Title(7), QString("Analog7"));
        QCOMPARE(rig.scope->ActiveMask(), 0x80000005u);
        QCOMPARE(rig.scope->chart->legend->itemCount(), 3);
        QCOMPARE(rig.scope->Series(3)->valueAxis(), rig.scope->chart->yAxis2);
        // A set drops duplicates, so a size of 16 shows that the first sixteen colours all differ;
        // the second sixteen repeat them in the same order.
        QSet<QRgb> first16;
        for (int c = 0; c < 16; ++c)
            first16.insert(rig.scope->SeriesColour(c).rgb());
        QCOMPARE(first16.size(), 16);
        for (int c = 16; c < 32; ++c)
            QCOMPARE(rig.scope->SeriesColour(c), rig.scope->SeriesColour(c - 16));
        QCOMPARE(rig.scope->SeriesColour(15), QColor(128, 128, 192));

        // Navy (0x800000) turns orange (0x0080FF); series 15 is always 0xC08080.
        rig.scope->Series(4)->setPen(QPen(QColor(0, 0, 128)));
        // Black is put in on purpose: series 15 has to get its fixed colour whatever it had
        // before, while series 4 changes because it is navy. The hexadecimal values in the comment
        // above have blue in the high byte, so 0x0080FF is QColor(255, 128, 0).
        rig.scope->Series(15)->setPen(QPen(Qt::black));
        rig.scope->ApplyColourReplacements();
        QCOMPARE(rig.scope->SeriesColour(4), QColor(255, 128, 0));
        QCOMPARE(rig.scope->SeriesColour(15), QColor(128, 128, 192));
    }

    // A sample inside the values seen redraws only its strip of the chart, and once the
    // axis follows the recording, the plot scrolls by whole pixels: on screen the strips
    // and scrolls add up to what one whole redraw draws, at any width of the window, any
    // number of samples shown and several samples per pass of the event loop (also at a
    // fractional scale: QT_SCALE_FACTOR=1.5).
    void sampleStripsAddUpToTheWholeChart_data() {
        // The number of samples shown across the chart. Together with the width it sets how many
        // pixels one sample takes; 47 samples on a 733-pixel window do not divide evenly, so
        // rounding in the scrolling would show.
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("width");
        // How many samples arrive before the event loop gets to paint, so one paint may have to
        // cover several samples.
        QTest::addColumn<int>("perPass");
        QTest::newRow("30 samples, wide") << 30 << 900 << 1;
        QTest::newRow("200 samples") << 200 << 900 << 1;
        QTest::newRow("47 samples, 3 a pass") << 47 << 733 << 3;
        QTest::newRow("333 samples, narrow") << 333 << 641 << 2;
    }
    void sampleStripsAddUpToTheWholeChart() {
        QFETCH(int, points);
        QFETCH(int, width);
        QFETCH(int, perPass);
        // Channels 0 to 3 are shown, which is why the sample values below treat c >= 4 as hidden.
        Rig rig(0x0000000F);
        rig.owner.resize(width, 500);
        rig.scope->SetPointCount(points);
        rig.owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.owner));
        rig.scope->StartRecording();
        // Watches the chart's paint events and keeps the largest area repainted by one of them. It
        // returns false each time, so the chart still paints itself.
        struct PaintWatch : QObject {
            qint64 largest = 0;
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() != QEvent::Paint) return false;
                ++paints;
                // A paint region may consist of several rectangles; adding up their areas measures
                // what is really redrawn, where the bounding rectangle could span nearly the whole
                // chart.
                qint64 area = 0;
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                    area += qint64(r.width()) * r.height();
                largest = std::max(largest, area);
                return false;
            }
        } watch;
        rig.scope->chart->installEventFilter(&watch);
        // Counts on across the calls of samples(), so the first two values, which set the range,
        // occur once. In the longest row it reaches 727, and 727 * 40 = 29080 still fits into
        // int16_t.
        int i = 0;
        auto samples = [&](int n) {
            for (int k = 0; k < n; ++k, ++i) {
                rig.scope->ScopeStep();
                std::array<int16_t, ScopeView::AnalogCount> v{};
                // Shown channels stay within their first two values; the hidden ones
                // reach new highs all the time, which moves no axis.
                for (int c = 0; c < ScopeView::AnalogCount; ++c)
                    v[size_t(c)] = int16_t(c >= 4   ? i * 40
                                           : i == 0 ? 100 * (c + 1)
                                           : i == 1 ? -100
                                                    : (i * 37 + c * 11) % 200 - 100);
                rig.scope->AppendSample(v);
                // Lets the pending paint happen after each group of perPass samples. With 3 a pass
                // and 31 samples one is left over, which the call after the loop paints.
                if ((k + 1) % perPass == 0) QApplication::processEvents();
            }
            QApplication::processEvents();
        };
        auto screen = [&] {
            // Takes the pixels that are on the screen. QWidget::grab() would render the chart anew
            // and so hide an error in the strips.
            return rig.owner.screen()
                ->grabWindow(rig.owner.winId())
                .toImage()
                .copy(rig.scope->chart->geometry());
        };
        auto sameAsWhole = [&](const char* when) {
            // The picture put together from strips has to be taken before repaint(), which draws
            // over it. The second screen() then shows the whole redraw to compare with.
            const QImage strips = screen();
            rig.scope->chart->repaint();
            if (strips != screen()) QFAIL(when);
        };
        // Two thirds of the width, for example 20 of 30 samples, so the axis has not started to
        // move. The next call adds half a width, 15 more, and passes the right edge.
        samples(points * 2 / 3);
        sameAsWhole("within the first width");
        samples(points / 2); // the axis starts to move
        sameAsWhole("moving on");
        // Reset here because sameAsWhole() repaints the whole chart, which would count as the
        // largest paint; from now on just the samples of the next step are measured.
        watch.largest = watch.paints = 0;
        samples(points + 7);
        const qint64 chartArea = qint64(rig.scope->chart->width()) * rig.scope->chart->height();
        // Without a paint the largest area would stay 0 and the limit below would hold for
        // nothing.
        QVERIFY(watch.paints > 0);
        // On a fractional scale every sample redraws the whole chart.
        const double ratio = rig.scope->chart->devicePixelRatioF();
        if (ratio == std::round(ratio))
            QVERIFY2(watch.largest < chartArea / 2, "a sample redrew the whole chart");
        sameAsWhole("following for a whole width");
        rig.scope->chart->removeEventFilter(&watch);
    }

    // The legend on screen is drawn from a cache; a saved picture draws it afresh. Both
    // show the same pixels, also after a title, a colour or the active series changed.
    void screenLegendMatchesFreshDrawing() {
        Rig rig(0x0000000F);
        rig.owner.show();
        rig.scope->StartRecording();
        rig.Frames(30);
        // Both in the screen's pixels, at its scale.
        const qreal ratio = rig.scope->chart->devicePixelRatioF();
        auto legendPixels = [&] {
            const QRectF r = rig.scope->chart->legend->outerRect();
            return QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect();
        };
        auto legendOnScreen = [&] {
            // Draws at once, so that the change just made is in the picture; a queued replot could
            // come after the grab.
            rig.scope->chart->replot(QCustomPlot::rpImmediateRefresh);
            return rig.scope->chart->grab().toImage().copy(legendPixels());
        };
        auto legendFresh = [&] {
            // Rendered at the screen's pixel ratio, so both pictures have the same size in pixels
            // and the same rectangle cuts out the legend.
            const QImage all = rig.scope->chart->toPixmap(0, 0, ratio).toImage();
            return all.copy(legendPixels());
        };
        // The changes build on each other, in this order. The first does nothing and gives the
        // width to compare with; "Analog9" then changes the text but not its width, so a cache
        // that looks just at the size would still show the old title.
        auto changes = std::vector<std::pair<const char*, std::function<void()>>>{
            {"as built", [] {}},
            {"title, same width", [&] { rig.scope->SetTitle(2, QStringLiteral("Analog9")); }},
            {"longer title", [&] { rig.scope->SetTitle(2, QStringLiteral("Hoehe über Grund")); }},
            {"colour", [&] { rig.scope->Series(1)->setPen(QPen(QColor(0, 128, 255))); }},
            {"series shown", [&] { rig.scope->SetActive(5, true); }},
            {"series hidden", [&] { rig.scope->SetActive(0, false); }},
        };
        QMap<QString, int> widths;
        for (const auto& [what, change] : changes) {
            change();
            const QImage screen = legendOnScreen();
            widths[what] = screen.width();
            // A copy from an empty rectangle would make the comparison below meaningless, so the
            // legend must have given some pixels first.
            QVERIFY2(!screen.isNull(), what);
            // On a fractional scale a fresh drawing puts the glyphs between the screen's
            // pixels where the legend's cache, drawn at a whole pixel, cannot follow.
            if (ratio == std::round(ratio))
                QVERIFY2(screen.convertToFormat(QImage::Format_RGB32) ==
                             legendFresh().convertToFormat(QImage::Format_RGB32),
                         what);
        }
        // Compared after the loop, when the map holds a width for each change. An equal width for
        // the swapped digit shows the legend does not drift, a larger one for the long title that
        // its layout was renewed.
        QCOMPARE(widths["title, same width"], widths["as built"]);
        QVERIFY(widths["longer title"] > widths["as built"]); // measured again, not clipped
    }

    void startFromIdleClearsAndBeginsAt2() {
        // Just channel 0 is active, yet channels 5 and 31 are checked for points further down.
        Rig rig(0x1); // inactive series record too
        rig.scope->StartRecording();
        rig.Frames(3);
        rig.scope->StopRecording();
        QVERIFY(!rig.scope->Recording());
        // Set by StopRecording(); a pause leaves it false, and this decides whether the next start
        // empties the record or goes on with it.
        QVERIFY(rig.scope->Record().ClearsOnStart());
        QVERIFY(rig.scope->scrollBar->isEnabled());
        // Three frames took the numbers 2, 3 and 4, and the stopped bar ends at the last of them.
        QCOMPARE(rig.scope->scrollBar->maximum(), 4);
        QCOMPARE(rig.scope->scrollBar->value(), 4);

        rig.scope->StartRecording();
        QCOMPARE(rig.scope->StartCaption(), QString("PAUSE"));
        QVERIFY(rig.scope->Recording());
        QVERIFY(!rig.scope->scrollBar->isEnabled());
        QCOMPARE(rig.scope->scrollBar->maximum(), 2);
        // The old points have to be gone at the start itself, before any new frame arrives.
        // Channel 31 stands for the inactive series, which must be cleared too.
        QCOMPARE(rig.Points(31), QStringList());
        rig.Frames(1);
        for (int c : {0, 5, 31})
            QCOMPARE(rig.Points(c), QStringList{QString("2=%1").arg(20 - c)});
        // The hook is told what the button will do next: PAUSE once recording runs, START once it
        // has stopped. The three entries are start, stop, start.
        QCOMPARE(rig.startCaptions, (QStringList{"PAUSE", "START", "PAUSE"}));
        // Discarding the old record on a restart asks no question.
        QVERIFY(rig.dialogs.shown.empty());
    }

    // While the view follows the newest samples the bar's thumb stands at its right end,
    // over a range as long as the record.
    void scrollBarFollowsTheRecording() {
        Rig rig;
        // A frame every 100 ms, as the board sends them.
        qh::VirtualClock clock;
        qh::SetClock(&clock);
        // Puts the real clock back even when a failed check leaves the test early. It is declared
        // after the clock and so runs before the clock is destroyed, which keeps the global
        // pointer valid.
        const auto restore = qScopeGuard([] { qh::SetClock(nullptr); });
        rig.scope->StartRecording();
        // Three times the samples shown, so the view has long left the start of the record. At 100
        // ms a frame, the default 200 samples make 600 frames or 60 seconds of virtual time.
        for (int k = 0; k < 3 * int(rig.scope->Record().Points()); ++k) {
            clock.now += 100;
            rig.Frames(1);
        }
        QScrollBar* bar = rig.scope->scrollBar;
        // The thumb stands at the newest end, as far right as the groove goes (the bar's
        // numbers follow within five seconds).
        QStyleOptionSlider o;
        // Copies the bar's state into a style option so that the style can be asked where it would
        // draw the thumb, without painting.
        o.initFrom(bar);
        o.orientation = bar->orientation();
        o.minimum = bar->minimum();
        o.maximum = bar->maximum();
        o.sliderPosition = o.sliderValue = bar->value();
        o.pageStep = bar->pageStep();
        o.singleStep = bar->singleStep();
        // Rectangle of the thumb if the bar stood at the given value, with the range and page step
        // as they are now.
        const auto at = [&](int value) {
            o.sliderPosition = o.sliderValue = value;
            return bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
        };
        QCOMPARE(at(bar->value()), at(bar->maximum()));
        // A thumb that fills its groove would be in the same place for each value and the
        // comparison above would hold without meaning, so the two ends must differ.
        QVERIFY2(at(bar->maximum()).right() > at(bar->minimum()).right(), "the thumb stands at the left");
        QCOMPARE(bar->value(), bar->maximum());
        // The bar may lag by five seconds, which is 50 frames at 100 ms each.
        QVERIFY2(bar->maximum() >= rig.scope->SampleCounter() - 50,
                 qPrintable(QString("%1 of %2").arg(bar->maximum()).arg(rig.scope->SampleCounter())));
        QVERIFY(!bar->isEnabled());
        // Stopped, the bar spans the whole record.
        rig.scope->StopRecording();
        QVERIFY(bar->maximum() >= rig.scope->SampleCounter() - 1);
    }

    void pauseThenStartContinues() {
        Rig rig;
        rig.scope->StartRecording();
        rig.Frames(3);
        // The same call as for starting: while a recording runs, StartRecording() pauses it.
        rig.scope->StartRecording(); // PAUSE
        QCOMPARE(rig.scope->StartCaption(), QString("START"));
        QVERIFY(!rig.scope->Recording());
        QVERIFY(!rig.scope->Record().ClearsOnStart());
        QVERIFY(rig.scope->scrollBar->isEnabled());
        // After the samples 2 to 4 a pause leaves the bar's end at 5, one past the last sample,
        // where the full stop in startFromIdleClearsAndBeginsAt2 gives 4.
        QCOMPARE(rig.scope->scrollBar->maximum(), 5);
        QCOMPARE(rig.scope->scrollBar->value(), 5);
        rig.scope->StartRecording();
        rig.Frames(2);
        // The numbering goes on at 5 directly after 4, without a gap or a repeated number for the
        // pause. Channel 1 at sample 5 is 5 * 10 - 1 = 49.
        QCOMPARE(rig.Points(1), (QStringList{"2=19", "3=29", "4=39", "5=49", "6=59"}));
    }

    void visibleWindow() {
        Rig rig;
        rig.scope->StartRecording();
        QCOMPARE(rig.Bottom(), QCPRange(1, 200));
        rig.Frames(250);
        // While recording, the right edge trails the newest sample by one: 250 frames end at
        // number 251 and the view at 250.
        QCOMPARE(rig.Bottom(), QCPRange(50, 250));
        QCOMPARE(rig.scope->Series(0)->data()->at(249)->key, 251.0);

        // Pause, narrow the window, go on: START puts the newest sample at the right edge.
        rig.scope->StartRecording();
        rig.scope->SetPointCount(100);
        // Narrowing while paused keeps the right edge and moves the left one, 250 - 100 = 150.
        QCOMPARE(rig.Bottom(), QCPRange(150, 250));
        rig.scope->StartRecording();
        QCOMPARE(rig.Bottom(), QCPRange(151, 251));
        rig.scope->SetPointCount(300); // ignored while recording
        QCOMPARE(rig.Bottom(), QCPRange(151, 251));
        rig.scope->StopRecording();
        rig.scope->SetPointCount(300); // wider than the maximum: from 1
        // 251 - 300 would lie before the record, so the view is pinned to 1 and reaches beyond the
        // newest sample to 300.
        QCOMPARE(rig.Bottom(), QCPRange(1, 300));
    }

    // The right axis scales to the active series, with 1 % free at both ends.
    void rightAxisScalesToActiveSeries() {
        Rig rig(0x3);
        rig.scope->StartRecording();
        rig.Frames(9); // channel 0: 20..100, channel 1: 19..99, channel 31 (inactive) lower
        rig.scope->chart->replot();
        const QCPRange r = rig.scope->chart->yAxis2->range();
        // The values span 100 - 19 = 81 and take up 98 % of the axis, so the axis is 81 / 0.98
        // long and one percent of it is about 0.83. The axis then runs from about 18.17 to 100.83.
        const double pad = 81 * 0.01 / 0.98;
        QCOMPARE(r.lower, 19 - pad);
        QCOMPARE(r.upper, 100 + pad);
    }

    void exportBytes() {
        Rig rig(0x5);
        rig.scope->StartRecording();
        rig.Frames(3);
        rig.scope->StopRecording();
        rig.scope->SetTitle(0, "Gier \"roh\"");
        rig.scope->decimalSeparator = QLatin1Char(',');

        QByteArray all = "\"Index\";\"Gier \"\"roh\"\"\""; // a quote in a title doubled
        for (int c = 1; c < 32; ++c)
            all += ";\"Analog" + QByteArray::number(c) + '"';
        all += "\r\n";
        // The index column counts rows from 0 although the first sample is number 2, hence i + 2
        // in the values: row 0 of channel 0 holds 20.
        for (int i = 0; i < 3; ++i) {
            all += QByteArray::number(i);
            for (int c = 0; c < 32; ++c)
                all += ";" + QByteArray::number((i + 2) * 10 - c);
            all += "\r\n";
        }
        // The export without the visible-only choice writes the 32 channels, also those the mask
        // 0x5 hides; the one below keeps channels 0 and 2, so its first row is 0;20;18.
        QCOMPARE(rig.Export(false), all);
        QCOMPARE(
            rig.Export(true),
            QByteArray("\"Index\";\"Gier \"\"roh\"\"\";\"Analog2\"\r\n0;20;18\r\n1;30;28\r\n2;40;38\r\n"));

        const auto& d = rig.dialogs.fileDialogs.front();
        QCOMPARE(d.title, QString("Save as..."));
        QCOMPARE(d.filter, QString("*.csv|*.csv|*.*|*.*"));
        QCOMPARE(d.ext, QString("csv"));
        QVERIFY(d.overwrite);
        // Entry 0 is the save dialog of the first export and entry 1 the question that follows it.
        const auto& q = rig.dialogs.shown.at(1);
        QCOMPARE(q.kind, QString("question"));
        QCOMPARE(q.caption, QString("Export CSV..."));
        QCOMPARE(q.text,
                 QString("Nur aktive/sichtbare Daten speichern ?  (Save only active/visible data ?) \n\nJA "
                         "(YES) = nur sichtbare  (only visible)\nNEIN (NO) = alle Daten (all data)"));
        QCOMPARE(q.icon, MsgIcon::Question);

        // The scope loads its export back under the same names.
        Rig again;
        again.Load(all);
        QCOMPARE(again.scope->Title(0), QString("Gier \"roh\""));
        QCOMPARE(again.scope->Title(1), QString("Analog1"));
    }

    // Loaded fractions go out with the user's separator; series without points
    // for a row get an empty field.
    void exportAfterPartialLoad() {
        Rig rig;
        // The "x" is no number, so channel A has no point in the second row while B has one; that
        // makes the empty field looked for below.
        rig.Load("Index;A;B\r\n0;1.5;-0.25\r\n1;x;3\r\n");
        rig.scope->decimalSeparator = QLatin1Char(',');
        const QByteArray out = rig.Export(false);
        const QList<QByteArray> lines = out.split('\n');
        // The header, two rows and the empty piece after the last line break.
        QCOMPARE(lines.size(), 4);
        // The two loaded values and 30 empty fields make up the 32 channels; the carriage return
        // stays because the split was at the line feed.
        QCOMPARE(lines[1], "0;1,5;-0,25" + QByteArray(30, ';') + "\r");
        QCOMPARE(lines[2], "1;;3" + QByteArray(30, ';') + "\r");
    }

    void exportRefusals() {
        Rig rig;
        rig.scope->ExportCsv();
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QCOMPARE(rig.dialogs.shown[0].caption, QString("FEHLER / ERROR"));
        QCOMPARE(rig.dialogs.shown[0].text, QString("Keine Werte zum Exportieren.\n\nNo data."));
        QCOMPARE(rig.dialogs.shown[0].icon, MsgIcon::Error);

        rig.scope->StartRecording();
        rig.Frames(1);
        // Drops the refusal from the list, so the size checked next counts just the dialogs of
        // this export.
        rig.dialogs.shown.clear();
        rig.scope->ExportCsv(); // save cancelled: no question, no file
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QCOMPARE(rig.dialogs.shown[0].kind, QString("save"));

        // A path in a directory that does not exist. The failure has to reach the user as an
        // exception dialog that names the file.
        rig.dialogs.files.push_back(rig.dir.filePath("no/such/dir/x.csv"));
        rig.scope->ExportCsv();
        QCOMPARE(rig.dialogs.shown.back().kind, QString("exception"));
        QVERIFY(rig.dialogs.shown.back().text.contains("x.csv"));

        // A FIFO is no file to export into: refused, left a FIFO, nothing written into it.
        const QString fifo = rig.dir.filePath("fifo.csv");
        const test::HeldFifo held(fifo);
        QVERIFY(held.Made());
        rig.dialogs.files.push_back(fifo);
        // Answers the question about visible data with No, so the export gets as far as opening
        // its target.
        rig.dialogs.answers.push_back(false);
        rig.scope->ExportCsv();
        QVERIFY(held.Untouched());
        QCOMPARE(rig.dialogs.shown.back().kind, QString("exception"));
        QVERIFY2(rig.dialogs.shown.back().text.contains(fifo) &&
                     rig.dialogs.shown.back().text.contains("not a regular file"),
                 qPrintable(rig.dialogs.shown.back().text));
    }

    // Yes and No both write the file the save dialog chose: Escape, the box closed and
    // Cancel write nothing and leave a file that was there as it was; Return takes No,
    // all channels. Scripted, and through the real question box.
    void exportQuestionCancelled_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("scripted Cancel") << "Cancel" << false;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("box closed") << "close" << false;
        QTest::newRow("Return") << "Return" << true;
    }
    void exportQuestionCancelled() {
        QFETCH(QString, answer);
        QFETCH(bool, written);
        Rig rig;
        rig.scope->StartRecording();
        rig.Frames(2);
        // Known content in the chosen file shows whether a cancelled export emptied or changed it.
        const QByteArray before("kept\r\n");
        const QString path = rig.File("chosen.csv", before);
        // Answers the save dialog with the prepared path and leaves the rest to WidgetDialogs, so
        // the question appears as a real message box that takes real keys.
        struct FileChosen : WidgetDialogs {
            QString path;
            QString SaveFile(const QString&, const QString&, const QString&, const QString&, bool) override {
                return path;
            }
        } real;
        real.path = path;
        if (answer == "Cancel") {
            rig.dialogs.files.push_back(path);
            rig.dialogs.answers.push_back(Reply::Cancel);
        } else {
            SetDialogs(&real);
            // ExportCsv() blocks while the box is open, so the key press is queued beforehand and
            // runs inside the box's own event loop.
            QTimer::singleShot(0, &rig.owner, [&] {
                QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(QTest::qWaitForWindowActive(box));
                if (answer == "close")
                    box->close();
                else
                    QTest::keyClick(QApplication::focusWidget(),
                                    answer == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
            });
        }
        rig.scope->ExportCsv();
        // The scripted dialogs go back in before the local replacement goes out of scope, so no
        // pointer to it is left behind.
        SetDialogs(&rig.dialogs);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        // For Return the header line is counted: 32 separators mean the index and 32 titles. The
        // Rig shows 16 channels, so an export of the visible ones would give 16.
        if (!written)
            QCOMPARE(now, before);
        else
            QCOMPARE(now.left(now.indexOf('\r')).count(';'), 32);
    }

    void load_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("points0");
        QTest::addColumn<QStringList>("points1");
        QTest::addColumn<QString>("info");
        QTest::newRow("comma") << QByteArray("\"Index\",A,B\r\n0,1,2\r\n1,3,4\r\n") << QStringList{"A", "B"}
                               << QStringList{"1=1", "2=3"} << QStringList{"1=2", "2=4"}
                               << "2 records loaded.\n0 values skipped.";
        // Several separators in a row count as one, so 0;;1;;2 reads as 0, 1, 2. In the second row
        // "x" is skipped and counted, while 7 still lands in B. That point gets key 2 from its
        // row; the 5 in the index column is not used.
        QTest::newRow("semicolon, runs, bad value")
            << QByteArray("\"Index\";;\"A\";\"B\"\r\n0;;1;;2\r\n5;x;7\r\n") << QStringList{"A", "B"}
            << QStringList{"1=1"} << QStringList{"1=2", "2=7"} << "2 records loaded.\n1 values skipped.";
    }
    void load() {
        QFETCH(QByteArray, file);
        Rig rig;
        // Opened with the point as separator, and closed before the load so that the file is
        // complete when the scope reads it.
        rig.scope->StartRecording();
        // More samples than the view shows, so it has scrolled and each channel has points. The
        // load has to replace these and bring the view back to 1 to 200.
        rig.Frames(300);
        rig.Load(file);
        QTEST(QStringList({rig.scope->Title(0), rig.scope->Title(1)}), "titles");
        QTEST(rig.Points(0), "points0");
        QTEST(rig.Points(1), "points1");
        for (int c = 2; c < 32; ++c)
            QCOMPARE(rig.scope->PointCount(c), 0);
        // The mask follows the two loaded columns and replaces the Rig's 16 active channels.
        QCOMPARE(rig.scope->ActiveMask(), 0x3u);
        QCOMPARE(rig.scope->chart->legend->itemCount(), 2);
        // One more than the rows loaded: two rows get the numbers 1 and 2, and the scroll bar ends
        // at 2.
        QCOMPARE(rig.scope->SampleCounter(), 3);
        QVERIFY(!rig.scope->Recording());
        // Loading clears this flag, and the next start sets it again, as checked at the end of
        // this test.
        QVERIFY(!rig.scope->Record().StoreActiveSeries());
        QCOMPARE(rig.scope->StartCaption(), QString("START"));
        QVERIFY(rig.scope->scrollBar->isEnabled());
        QCOMPARE(rig.scope->scrollBar->maximum(), 2);
        QCOMPARE(rig.Bottom(), QCPRange(1, 200));
        auto* list = static_cast<QListWidget*>(rig.scope->ListBox());
        QCOMPARE(list->item(1)->text(), QString("B"));
        QCOMPARE(list->item(2)->checkState(), Qt::Unchecked);
        QVERIFY(rig.titlesChanged > 0);
        const auto& d = rig.dialogs.fileDialogs.back();
        QCOMPARE(d.title, QString("Load CSV..."));
        QCOMPARE(d.filter, QString("*.csv|*.csv|*.*|*.*"));
        const auto& box = rig.dialogs.shown.back();
        QCOMPARE(box.caption, QString("Info"));
        QCOMPARE(box.icon, MsgIcon::Information);
        QTEST(box.text, "info");

        // The next START fetches the board's titles again, once.
        rig.scope->StartRecording();
        QCOMPARE(rig.labelRequests, 1);
        QVERIFY(rig.scope->Record().StoreActiveSeries());
        rig.scope->StopRecording();
        rig.scope->StartRecording();
        QCOMPARE(rig.labelRequests, 1);
    }

    // Cancel, a header only and an unreadable file leave the record alone.
    void loadChangesNothing_data() {
        QTest::addColumn<QByteArray>("file"); // null: cancel; "?": unreadable
        QTest::addColumn<QString>("shown");
        QTest::newRow("cancel") << QByteArray() << "";
        QTest::newRow("header only") << QByteArray("\"Index\";\"A\"\r\n")
                                     << "0 records loaded.\n0 values skipped.";
        QTest::newRow("unreadable") << QByteArray("?") << "exception";
    }
    void loadChangesNothing() {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        Rig rig;
        rig.scope->StartRecording();
        rig.Frames(5);
        const QStringList before = rig.Points(3);
        // The name is queued but the file is not created, so opening it fails. A null array queues
        // nothing, which the scripted dialog takes as a cancel.
        if (file == "?")
            rig.dialogs.files.push_back(rig.dir.filePath("missing.csv"));
        else if (!file.isNull())
            rig.dialogs.files.push_back(rig.File("h.csv", file));
        rig.scope->LoadCsv();
        QCOMPARE(rig.Points(3), before);
        QCOMPARE(rig.scope->Title(0), QString("Analog0"));
        // Five frames from number 2 end at 6. The counter and the running recording must survive,
        // since the load was given up before it changed anything.
        QCOMPARE(rig.scope->SampleCounter(), 6);
        QVERIFY(rig.scope->Recording());
        QVERIFY(rig.scope->Record().StoreActiveSeries());
        const auto& last = rig.dialogs.shown.back();
        if (shown.isEmpty())
            QCOMPARE(rig.dialogs.shown.size(), size_t(1)); // the open dialog only
        else
            QCOMPARE(last.kind == "exception" ? last.kind : last.text, shown);
    }

    // Export then load gives the same series and titles back.
    void roundTrip() {
        Rig rig(0xFFFFFFFF);
        rig.scope->StartRecording();
        rig.Frames(40);
        rig.scope->StopRecording();
        // A title outside ASCII shows that the encoding written is the one read.
        rig.scope->SetTitle(3, "Höhe");
        rig.scope->SetTitle(31, "Spannung 12V");
        rig.Load(rig.Export(false));
        QCOMPARE(rig.scope->Title(3), QString("Höhe"));
        QCOMPARE(rig.scope->Title(31), QString("Spannung 12V"));
        // The 40 rows are numbered 1 to 40 on loading, whereas they were recorded as 2 to 41.
        QCOMPARE(rig.scope->SampleCounter(), 41);
        for (int c = 0; c < 32; ++c) {
            const QCPGraphDataContainer& d = *rig.scope->Series(c)->data();
            QCOMPARE(d.size(), 40);
            for (int i = 0; i < 40; ++i) {
                QCOMPARE(d.at(i)->key, double(i + 1));
                // The values are those recorded, so they belong to sample i + 2, although the key
                // beside them is now i + 1.
                QCOMPARE(d.at(i)->value, double((i + 2) * 10 - c));
            }
        }
    }

    // What the command-line recorder writes, the window loads.
    void writerFileLoads() {
        Rig rig;
        QStringList titles;
        for (int c = 0; c < 32; ++c)
            titles << QString("Kanal %1").arg(c);
        CsvWriter w;
        QVERIFY(w.Open(rig.dir.filePath("mon.csv"), titles, QLatin1Char('.')));
        for (int i = 0; i < 10; ++i) {
            std::array<double, 32> row{};
            for (int c = 0; c < 32; ++c)
                row[size_t(c)] = i - c;
            w.AddRow(row);
        }
        QVERIFY(w.Close());
        rig.dialogs.files.push_back(rig.dir.filePath("mon.csv"));
        rig.scope->LoadCsv();
        QCOMPARE(rig.dialogs.shown.back().text, QString("10 records loaded.\n0 values skipped."));
        QCOMPARE(rig.scope->Title(30), QString("Kanal 30"));
        // The last row has i = 9, so channel 30 holds 9 - 30 = -21, and as the tenth row it has
        // key 10.
        QCOMPARE(rig.Points(30).last(), QString("10=-21"));
    }

    void listBox() {
        Rig rig;
        auto* list = static_cast<QListWidget*>(rig.scope->ListBox());
        QCOMPARE(list->count(), 32);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->item(20)->checkState(), Qt::Unchecked);

        // Removing the tick acts on the scope through the list's change signal: the series goes
        // inactive, leaves the legend and reports one change.
        list->item(2)->setCheckState(Qt::Unchecked);
        QVERIFY(!rig.scope->Active(2));
        QVERIFY(!rig.scope->InLegend(2));
        QCOMPARE(rig.titlesChanged, 1);
        list->item(5)->setText("Gas");
        QCOMPARE(rig.scope->Title(5), QString("Gas"));
        QCOMPARE(rig.titlesChanged, 2);

        rig.owner.show();
        list->setFocus();
        list->setCurrentRow(7);
        // Delete must not remove a row, because the rows stand for the 32 channels by position.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 32);
        QTest::keyClick(list, Qt::Key_F2);
        QVERIFY(list->findChild<QLineEdit*>()); // the in-place editor

        // The other direction: a change made in the scope has to show in the list.
        rig.scope->SetActive(20, true); // from the window: the tick follows
        QCOMPARE(list->item(20)->checkState(), Qt::Checked);
    }

    void mouseCaption() {
        Rig rig;
        rig.owner.show();
        QCustomPlot* chart = rig.scope->chart;
        chart->xAxis->setRange(0, 10);
        // Switched off so that the replot keeps the range set next instead of fitting the axis to
        // the series.
        rig.scope->SetAutomaticRightAxis(false);
        chart->yAxis2->setRange(-10, 0);
        chart->replot();
        // Positions halfway between whole numbers, so rounding to a pixel cannot change the
        // result. Both are cut towards zero: 2.5 gives 2 and -3.5 gives -3, where rounding down
        // would give -4.
        const QPoint inside(int(chart->xAxis->coordToPixel(2.5)), int(chart->yAxis2->coordToPixel(-3.5)));
        rig.scope->ChartMouseMoved(inside);
        rig.scope->ChartMouseMoved(inside);       // same place: nothing new
        rig.scope->ChartMouseMoved(QPoint(1, 1)); // outside the plot
        rig.scope->ChartMouseMoved(inside);
        // Three moves inside give two captions: the repeated one is dropped, but leaving the plot
        // makes the scope forget the last place, so coming back reports it again.
        QCOMPARE(rig.captions, (QStringList{"X:2  Y:-3", "X:2  Y:-3"}));
    }

    void zoomPanAndFullScreen() {
        Rig rig;
        rig.owner.show();
        QCustomPlot* chart = rig.scope->chart;
        rig.scope->StartRecording();
        rig.Frames(100);
        rig.scope->StopRecording();
        chart->replot();
        // Builds the event by hand and delivers it directly. On release no button is held any
        // more, so the held buttons are empty there although the event still names the one let go.
        auto send = [&](QEvent::Type t, Qt::MouseButton b, QPoint p) {
            QMouseEvent e(t, p, chart->mapToGlobal(p), b, t == QEvent::MouseButtonRelease ? Qt::NoButton : b,
                          Qt::NoModifier);
            QApplication::sendEvent(chart, &e);
        };
        // Moves in two steps, to the middle and then to the end, so the chart sees motion with the
        // button down before the release.
        auto drag = [&](Qt::MouseButton b, QPoint from, QPoint to) {
            send(QEvent::MouseButtonPress, b, from);
            send(QEvent::MouseMove, b, (from + to) / 2);
            send(QEvent::MouseMove, b, to);
            send(QEvent::MouseButtonRelease, b, to);
        };
        // Turns axis values into a pixel with the ranges valid at the moment of the call, so after
        // a zoom the same numbers give another place.
        auto px = [&](double x, double y) {
            return QPoint(int(chart->xAxis->coordToPixel(x)), int(chart->yAxis2->coordToPixel(y)));
        };

        // Down and to the right spans the rectangle to zoom to. The checks allow a margin because
        // the corners are rounded to whole pixels.
        drag(Qt::LeftButton, px(20, 900), px(60, 300));
        QVERIFY(std::abs(rig.Bottom().lower - 20) < 1 && std::abs(rig.Bottom().upper - 60) < 1);
        QVERIFY(std::abs(chart->yAxis2->range().upper - 900) < 10);
        // A zoom turns off automatic scaling of the right axis, which would otherwise undo the
        // chosen height.
        QVERIFY(!rig.scope->Record().AutomaticRightAxis());

        const QCPRange y = chart->yAxis2->range();
        const QCPRange x = rig.Bottom();
        // The content follows the mouse: from 40 to 30 pulls it left by 10, and the view moves on
        // from about 20 to about 30. The vertical part of the drag has to have no effect.
        drag(Qt::RightButton, px(40, 500), px(30, 200)); // pans by 10 to the right, never vertically
        QVERIFY(std::abs(rig.Bottom().lower - (x.lower + 10)) < 1);
        QCOMPARE(chart->yAxis2->range(), y);

        drag(Qt::LeftButton, px(50, 300), px(30, 900)); // up and left: un-zoom
        QVERIFY(rig.scope->Record().AutomaticRightAxis());
        // The 100 samples fit into the default width, so the full view is again 1 to 200.
        QCOMPARE(rig.Bottom(), QCPRange(1, 200));

        QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, px(50, 500));
        QVERIFY(rig.scope->FullChart());
        QVERIFY(rig.scope->fullScreenButton->isVisible());
        const QRect button = rig.scope->fullScreenButton->geometry();
        QVERIFY(button.right() > chart->width() - 20 && button.bottom() > chart->height() - 20);
        QTest::mouseClick(rig.scope->fullScreenButton, Qt::LeftButton);
        QVERIFY(!rig.scope->FullChart());
        QVERIFY(!rig.scope->fullScreenButton->isVisible());
        QCOMPARE(rig.fullScreen, (std::vector<bool>{true, false}));
    }

    // Ends of the scroll bar: the record's start and its newest samples, same width.
    void scrollBarRunsThroughRecord() {
        Rig rig;
        rig.scope->SetPointCount(20);
        rig.scope->StartRecording();
        rig.Frames(100);
        rig.scope->StopRecording();
        QScrollBar* bar = rig.scope->scrollBar;
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 20);
        bar->setValue(bar->minimum());
        // The view is as wide as the points set, 20, at either end. The 100 frames carry the
        // numbers 2 to 101, so the far end is 81 to 101.
        QCOMPARE(rig.Bottom(), QCPRange(1, 21));
        bar->setValue(bar->maximum());
        QCOMPARE(rig.Bottom(), QCPRange(81, 101));
    }

    // "Bild speichern..." at the screen's size and at a given one, in each format, read back.
    void savePicture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // An empty size means that of the chart on screen, which the test works out again for the
        // expected value.
        QTest::newRow("png, screen size") << "chart.png" << QSize();
        QTest::newRow("png, 640x300") << "chart.png" << QSize(640, 300);
        QTest::newRow("svg") << "chart.svg" << QSize(500, 250);
        QTest::newRow("pdf") << "chart.pdf" << QSize();
    }
    void savePicture() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        Rig rig;
        rig.owner.show();
        rig.scope->StartRecording();
        rig.Frames(50);
        rig.dialogs.files.push_back(rig.dir.filePath(name));
        rig.scope->pictureSize = size;
        rig.scope->SavePicture();
        QCOMPARE(rig.dialogs.fileDialogs.back().title, QString("Bild speichern..."));
        QVERIFY(rig.dialogs.fileDialogs.back().filter.contains("*.svg"));
        QFile f(rig.dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QSize expected = size.isEmpty() ? rig.scope->chart->size() : size;
        if (name.endsWith(".png")) {
            const QImage image = QImage::fromData(bytes, "PNG");
            QCOMPARE(image.size(), expected);
            int lit = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    lit += image.pixel(x, y) != qRgb(0, 0, 0);
            // Asks for more non-black pixels than two full rows hold, so a picture left black
            // fails although its size is right.
            QVERIFY2(lit > image.width() * 2, qPrintable(QString::number(lit)));
        } else if (name.endsWith(".svg")) {
            QXmlStreamReader xml(bytes);
            QString root;
            // Reads to the end of the document, not just to the root, so that malformed content
            // anywhere is found by the error check after the loop.
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && root.isEmpty()) {
                    root = xml.name().toString();
                    QCOMPARE(xml.attributes().value("viewBox").toString(),
                             QStringLiteral("0 0 %1 %2").arg(expected.width()).arg(expected.height()));
                }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QCOMPARE(root, QStringLiteral("svg"));
        } else {
            QVERIFY(bytes.startsWith("%PDF"));
            // The lookahead leaves out /Pages, the node that lists the pages, so that only single
            // page objects are counted.
            static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
            QCOMPARE(QString::fromLatin1(bytes).count(page), 1);
        }
    }

    // The tracker and the markers by keyboard on the chart, the statistics table beside them.
    void markersAndStatisticsByKeyboard() {
        Rig rig(0x3);
        auto* panel = new ScopeStatisticsPanel(rig.scope, rig.scope->Cursors(), &rig.owner);
        // A fixed 50 ms between samples, so the times expected below can be worked out: ten
        // samples are 0.5 s.
        panel->intervalMs = [] { return 50.0; };
        rig.owner.layout()->addWidget(panel);
        rig.owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.owner));
        rig.scope->SetPointCount(20);
        rig.scope->StartRecording();
        rig.Frames(30); // samples 2..31, channel c of sample x is 10 x - c
        rig.scope->StopRecording();
        const QCPRange view = rig.Bottom();
        QWidget* chart = rig.scope->ChartWidget();
        chart->setFocus();
        QVERIFY(chart->hasFocus());
        ScopeCursors* cursors = rig.scope->Cursors();
        QTest::keyClick(chart, Qt::Key_Home);
        // Home puts the tracker on the first whole sample in view, hence the rounding up of the
        // left edge.
        QCOMPARE(cursors->Tracker(), std::optional<double>(std::ceil(view.lower)));
        QTest::keyClick(chart, Qt::Key_Right);
        QTest::keyClick(chart, Qt::Key_A);
        const double a = std::ceil(view.lower) + 1;
        QCOMPARE(cursors->MarkerA(), std::optional<double>(a));
        // Shift makes a step of ten: from a to a + 10, then one back to a + 9, where B is set.
        QTest::keyClick(chart, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(chart, Qt::Key_Left);
        QTest::keyClick(chart, Qt::Key_B);
        QCOMPARE(cursors->MarkerB(), std::optional<double>(a + 9));
        // A moved marker: B again, one sample further.
        QTest::keyClick(chart, Qt::Key_Right);
        QTest::keyClick(chart, Qt::Key_B);
        QCOMPARE(cursors->MarkerB(), std::optional<double>(a + 10));

        panel->Refresh();
        auto* table = test::Control<QTableWidget>(panel, "statisticsTable");
        QCOMPARE(table->rowCount(), 2);
        auto cell = [&](int row, int column) { return table->item(row, column)->text(); };
        // Channel 1 between A and B: 11 samples, 10 a - 1 .. 10 (a + 10) - 1.
        QCOMPARE(cell(1, 0), rig.scope->Title(1));
        QCOMPARE(cell(1, 1), QStringLiteral("11"));
        QCOMPARE(cell(1, 2), QString::number(10 * a - 1));
        QCOMPARE(cell(1, 3), QString::number(10 * (a + 10) - 1));
        QCOMPARE(cell(1, 4), QString::number(10 * (a + 5) - 1));
        // Eleven values 10 apart have squared deviations that add up to 11000; divided by n - 1 =
        // 10 this gives 1100, whose root is 33.166. Dividing by 11 would give 31.6.
        QCOMPARE(cell(1, 5).left(6), QStringLiteral("33.166")); // sqrt(1100)
        // Channel values rise steadily, so the minimum lies at marker A and the maximum at marker
        // B.
        QCOMPARE(cell(1, 6), QString::number(a));
        QCOMPARE(cell(1, 7), QString::number(a + 10));
        // The rise over the ten steps from A to B, 10 each.
        QCOMPARE(cell(1, 10), QStringLiteral("100"));
        const QString marker = test::Control<TextLine>(panel, "markerLabel")->Text();
        QVERIFY2(marker.contains(QStringLiteral("10 Proben = 0.500 s")), qPrintable(marker));

        // Seconds on the axis, the tracker and the markers; the table as text.
        auto* seconds = test::Control<QCheckBox>(panel, "secondsBox");
        seconds->setFocus();
        QTest::keyClick(seconds, Qt::Key_Space);
        QVERIFY(cursors->TimeAxis().Seconds());
        // Seconds count from sample 2, the first one recorded: sample 12 would be 10 * 0.05 =
        // 0.500 s.
        QCOMPARE(cursors->SampleText(a), QStringLiteral("%1 (%2 s)").arg(a).arg((a - 2) * 0.05, 0, 'f', 3));
        auto* copy = test::Control<QPushButton>(panel, "copyButton");
        copy->setFocus();
        QTest::keyClick(copy, Qt::Key_Space);
        const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        // One line before the column heads, the heads themselves and one line for each of the two
        // active channels, so channel 1 is in lines[3].
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].startsWith(QStringLiteral("Kanal\tAnzahl\tMin")));
        QCOMPARE(lines[3].split('\t').mid(0, 3), (QStringList{rig.scope->Title(1), "11", cell(1, 2)}));

        // Delete takes the markers away: the statistics cover the view again.
        chart->setFocus();
        QTest::keyClick(chart, Qt::Key_Delete);
        QVERIFY(!cursors->MarkerA() && !cursors->MarkerB());
        panel->Refresh();
        QCOMPARE(panel->Span(), StatisticsSpan({view.lower, view.upper}, std::nullopt, std::nullopt));
        // Both ends of the span belong to it, hence the + 1.
        QCOMPARE(cell(0, 1), QString::number(int(panel->Span().to - panel->Span().from + 1)));
    }

    // The samples in view (or between the markers) as CSV load back as they were.
    void spanCsvLoadsBackEqual() {
        Rig rig(0x5);
        auto* panel = new ScopeStatisticsPanel(rig.scope, rig.scope->Cursors(), &rig.owner);
        rig.scope->SetPointCount(25);
        rig.scope->StartRecording();
        rig.Frames(60);
        rig.scope->StopRecording();
        // Scrolls into the middle of the record; the check on view.from makes sure samples before
        // the view exist that the export has to leave out.
        rig.scope->scrollBar->setValue(20);
        const SampleSpan view = panel->Span();
        QVERIFY(!view.Empty() && view.from > 2);
        // The view comes first because the markers stay set once placed and then take precedence
        // over it.
        for (const bool markers : {false, true}) {
            SetDialogs(&rig.dialogs); // the other rig's dialogs have gone
            if (markers) {
                // A is placed to the right of B, so the span has to put them in order: 33 to 40,
                // eight samples.
                rig.scope->Cursors()->SetMarkerA(40);
                rig.scope->Cursors()->SetMarkerB(33);
            }
            const SampleSpan span = panel->Span();
            QCOMPARE(span.betweenMarkers, markers);
            const QString path = rig.dir.filePath(markers ? "ab.csv" : "view.csv");
            rig.dialogs.files.push_back(path);
            panel->ExportSpanCsv();
            QVERIFY(rig.dialogs.Texts("message").isEmpty() && rig.dialogs.Texts("exception").isEmpty());
            Rig back;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            back.Load(f.readAll());
            QCOMPARE(back.scope->Title(0), rig.scope->Title(0));
            // The mask 0x5 shows channels 0 and 2, and the file holds just these two, so channel 2
            // comes back as the second column and the third stays empty.
            QCOMPARE(back.scope->Title(1), rig.scope->Title(2));
            QCOMPARE(back.scope->PointCount(2), 0);
            for (int c : {0, 1}) {
                QStringList want;
                // Loading numbers the rows from 1, wherever the span began, so the expected keys
                // are counted anew while the values stay as recorded.
                int row = 1;
                for (const QCPGraphData& d : *rig.scope->Series(c == 0 ? 0 : 2)->data())
                    if (d.key >= span.from && d.key <= span.to)
                        want << QStringLiteral("%1=%2").arg(row++).arg(d.value);
                QCOMPARE(back.Points(c), want);
            }
        }
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ScopeTest)
#include "test_scope.moc"
