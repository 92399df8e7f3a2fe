// qhtool-plot: the scope's chart of a CSV file as a picture, without a display. qhtool's
// "csv plot" runs it, so that qhtool itself needs neither the widgets nor the chart library.
// Usage: qhtool-plot IN.csv OUT.png|.svg|.pdf [--size WxH] [--seconds MS] [--mask BITS]
//        [--from ROW] [--to ROW]
#include "base/Dialogs.h"
#include "debug/ScopeCursors.h"
#include "debug/ScopePicture.h"
#include "debug/ScopeView.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <cstdio>
#include <qcustomplot.h>

namespace {

// The load's file dialog gives the input; its messages go to stderr, the count box nowhere.
class PlotDialogs : public qh::Dialogs {
public:
    explicit PlotDialogs(QString input) : input(std::move(input)) {}
    void Message(const QString& caption, const QString& text, qh::MsgIcon icon) override {
        if (icon == qh::MsgIcon::Information) return;
        Fail(caption + QStringLiteral(": ") + text);
    }
    bool AskYesNo(const QString&, const QString&, qh::MsgIcon) override { return false; }
    QString OpenFile(const QString&, const QString&, const QString&, const QString&) override {
        return input;
    }
    QString SaveFile(const QString&, const QString&, const QString&, const QString&, bool) override {
        return {};
    }
    void ShowException(const QString& text) override { Fail(text); }
    bool failed = false;

private:
    void Fail(const QString& text) {
        std::fprintf(stderr, "qhtool: %s\n", text.toLocal8Bit().constData());
        failed = true;
    }
    QString input;
};

constexpr QSize DefaultSize(1280, 720);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen"); // never a display, whatever the environment says
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: qhtool-plot IN.csv OUT [--size WxH] [--seconds MS] [--mask BITS] "
                             "[--from ROW] [--to ROW]\n");
        return 2;
    }
    const QString input = args.takeFirst(), output = args.takeFirst();
    QSize size = DefaultSize;
    double seconds = 0;
    uint32_t mask = ~0u;
    long long from = 0, to = -1;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == QLatin1String("--size")) {
            const QStringList wh = value.split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (name == QLatin1String("--seconds")) {
            seconds = value.toDouble();
        } else if (name == QLatin1String("--mask")) {
            mask = value.toUInt();
        } else if (name == QLatin1String("--from")) {
            from = value.toLongLong();
        } else if (name == QLatin1String("--to")) {
            to = value.toLongLong();
        }
    }
    if (size.isEmpty()) return 2;

    PlotDialogs dialogs(input);
    qh::SetDialogs(&dialogs);
    QWidget owner;
    ScopeView scope(&owner);
    scope.BuildSeries(~0u);
    scope.LoadCsv();
    if (dialogs.failed) return 1;
    int rows = 0;
    for (int c = 0; c < scope.SeriesCount(); ++c) {
        if (!((mask >> c) & 1u)) scope.SetActive(c, false);
        if (scope.PointCount(c) > 0) rows = std::max(rows, int(scope.Series(c)->data()->constEnd()[-1].key));
    }
    // Rows are at X = row + 1, as the scope loads them.
    const double first = double(from) + 1;
    const double last =
        to >= 0 ? double(std::min<long long>(to, std::max(rows - 1, 0))) + 1 : std::max(rows, 1);
    if (last > first)
        scope.chart->xAxis->setRange(first, last);
    else
        scope.chart->xAxis->setRange(first - 0.5, first + 0.5);
    if (seconds > 0) scope.Cursors()->SetSeconds(true, seconds);
    QString error;
    if (!qh::SaveChartPicture(scope.chart, output, size, &error)) {
        std::fprintf(stderr, "qhtool: %s: %s\n", output.toLocal8Bit().constData(),
                     error.toLocal8Bit().constData());
        return 1;
    }
    qh::SetDialogs(nullptr);
    return 0;
}
