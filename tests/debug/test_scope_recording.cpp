#include "debug/ScopeRecording.h"

#include <QTest>

using namespace qh;

Q_DECLARE_METATYPE(qh::AxisRange)

namespace {
ScopeRecording::Values Same(int16_t v) {
    ScopeRecording::Values values;
    values.fill(v);
    return values;
}
} // namespace

// The recording without a chart: what each step means for the axes.
class ScopeRecordingTest : public QObject {
    Q_OBJECT
private slots:
    void bottomAxisFollows_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("samples");
        QTest::addColumn<AxisRange>("visible");
        QTest::addColumn<int>("moves"); // steps that moved the axis
        QTest::newRow("within the first width") << 200 << 150 << AxisRange{1, 200} << 0;
        QTest::newRow("one past the width") << 200 << 201 << AxisRange{1, 201} << 1;
        QTest::newRow("well past") << 10 << 40 << AxisRange{30, 40} << 30;
    }
    void bottomAxisFollows() {
        QFETCH(int, points);
        QFETCH(int, samples);
        QFETCH(AxisRange, visible);
        QFETCH(int, moves);
        ScopeRecording r;
        r.SetPoints(points, {1, 200});
        AxisRange shown = r.Start().visible;
        QCOMPARE(shown, (AxisRange{1, double(points)}));
        int moved = 0;
        // The first frame's step comes before its values, as the dispatch calls them.
        for (int i = 0; i < samples; ++i) {
            if (const auto range = r.Step(shown)) {
                shown = *range;
                ++moved;
            }
            r.Add(Same(int16_t(i)));
        }
        QCOMPARE(r.SampleCounter(), samples + 1);
        QCOMPARE(shown, visible);
        QCOMPARE(moved, moves);
    }

    // A stop starts the next record over, a pause goes on; a file's records replace it.
    void startStopPauseAndLoad() {
        ScopeRecording r;
        r.Start();
        for (int i = 0; i < 5; ++i)
            r.Step({1, 200});
        const ScrollBarState paused = r.Pause();
        QVERIFY(!r.Recording() && paused.enabled);
        QCOMPARE(paused.maximum, 7);
        ScopeRecording::Started again = r.Start();
        QVERIFY(!again.clear && !again.scrollBar.enabled);
        QCOMPARE(r.SampleCounter(), 6);
        r.Stop();
        QVERIFY(r.ClearsOnStart());
        again = r.Start();
        QVERIFY(again.clear && !again.requestLabels);
        QCOMPARE(r.SampleCounter(), 1);

        ScopeRecording::Extents found{};
        found[0].Add(-5);
        const ScrollBarState loaded = r.Loaded(31, 30, found);
        QVERIFY(!r.Recording() && !r.StoreActiveSeries());
        QCOMPARE(loaded.maximum, 30);
        QCOMPARE(r.SampleCounter(), 31);
        QVERIFY(r.Start().requestLabels);
        QVERIFY(r.StoreActiveSeries());
    }

    // While recording the X-axis field waits for the next step; stopped, it shows the
    // newest samples at the new width.
    void pointsField() {
        ScopeRecording r;
        QCOMPARE(r.SetPoints(5, {1, 200}), (AxisRange{190, 200})); // clamped to the least
        QCOMPARE(r.Points(), 10);
        QCOMPARE(r.SetPoints(5000, {1, 200}).value().upper, 1000.0);
        r.Start();
        QVERIFY(!r.SetPoints(300, {1, 1000}));
        QCOMPARE(r.Points(), 300);
        r.Stop();
        QCOMPARE(r.SetPoints(50, {100, 400}), (AxisRange{350, 400}));
    }

    // The right axis spans the active channels' values with a margin; only a value
    // outside what was seen asks for a new scale.
    void rightAxis() {
        ScopeRecording r;
        QVERIFY(!r.RightAxis(~0u));
        r.Start();
        QVERIFY(r.Add(Same(10)));
        QVERIFY(!r.Add(Same(10)));
        const AxisRange flat = r.RightAxis(~0u).value();
        QVERIFY(flat.lower < 9 && flat.upper > 11); // one value: a range of its own
        ScopeRecording::Values v = Same(10);
        v[3] = 1000;
        QVERIFY(r.Add(v));
        QVERIFY(r.RightAxis(~0u)->upper > 1000);
        QVERIFY(r.RightAxis(~0u & ~8u)->upper < 12); // channel 3 hidden
        const AxisRange all = r.RightAxis(~0u).value();
        QVERIFY(qFuzzyCompare(all.upper - 1000, 10 - all.lower)); // the same margin on both sides
        r.Unzoomed();
        QVERIFY(r.AutomaticRightAxis());
    }
};

QTEST_GUILESS_MAIN(ScopeRecordingTest)
#include "test_scope_recording.moc"
