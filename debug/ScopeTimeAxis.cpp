/*
 * Switches a chart's bottom axis between sample numbers and seconds by exchanging its ticker; the
 * plotted data keep their sample keys. The seconds ticker reads the interval and first sample from
 * its ScopeTimeAxis at each call, so changes to either show at the next tick setup.
 */
#include "debug/ScopeTimeAxis.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <qcustomplot.h>

namespace qh {

namespace {

class SecondsTicker : public QCPAxisTicker {
public:
    explicit SecondsTicker(const ScopeTimeAxis* axis) : axis(axis) { setTickCount(6); }

protected:
    double Scale() const { return axis->IntervalMs() / 1000.0; }

    double getTickStep(const QCPRange& range) override {
        const double s = Scale();
        // The round step is chosen in seconds, then turned back into samples: at 100 ms, 600
        // samples span 60 s, giving 10 s or 100 samples.
        return QCPAxisTicker::getTickStep(QCPRange(range.lower * s, range.upper * s)) / s;
    }
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override {
        QVector<double> ticks;
        if (tickStep <= 0) return ticks;
        const double origin = axis->FirstSample();
        // Ticks count from the first sample; the tolerance keeps one lying on the range's edge
        // despite rounding.
        const double first = std::ceil((range.lower - origin) / tickStep - 1e-9);
        const double last = std::floor((range.upper - origin) / tickStep + 1e-9);
        if (last - first > 1000) return ticks;
        for (double k = first; k <= last; ++k)
            ticks.append(origin + k * tickStep);
        return ticks;
    }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
        double t = axis->SecondsAt(tick);
        // Rounding residue at the origin would otherwise be labelled as a tiny number.
        if (std::abs(t) < 1e-9) t = 0;
        return QCPAxisTicker::getTickLabel(t, locale, formatChar, precision);
    }

private:
    const ScopeTimeAxis* axis;
};

} // namespace

ScopeTimeAxis::ScopeTimeAxis(QCustomPlot* chart, std::function<double()> firstSample)
    : chart(chart), firstSample(std::move(firstSample)), sampleTicker(chart->xAxis->ticker()),
      secondsTicker(new SecondsTicker(this)) {}

double ScopeTimeAxis::SecondsAt(double sample) const {
    return (sample - firstSample()) * intervalMs / 1000.0;
}

QString ScopeTimeAxis::SecondsText(double s) {
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(s, 'f', 3) + QStringLiteral(" s");
}

void ScopeTimeAxis::SetSeconds(bool on, double ms) {
    seconds = on;
    // Zero or negative keeps the previous interval, since getTickStep divides by the scale.
    if (ms > 0) intervalMs = ms;
    chart->xAxis->setTicker(on ? secondsTicker : sampleTicker);
    chart->xAxis->setLabel(on ? QCoreApplication::translate("ScopeTimeAxis", "Zeit (s)") : QString());
    chart->update();
}

} // namespace qh
