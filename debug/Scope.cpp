/*
 * Builds the chart, its scroll bar and the list box, and keeps one graph per analog channel, with
 * the graph index as channel number. Titles and visibility are stored in the graphs themselves,
 * and the accessors read them back from there. Before BuildSeries has run there are no graphs, so
 * the accessors fall back to an empty title, inactive and white.
 */
#include "debug/Scope.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <qcustomplot.h>

// Placeholder until the scope recorder is built: series, titles and states only.
TScope::TScope(QWidget* owner) : QObject(owner) {
    // The chart area and the list box are children of owner, not of this object, so Qt deletes
    // them together with owner.
    chartArea = new QWidget(owner);
    auto* layout = new QVBoxLayout(chartArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Chart1 = new QCustomPlot(chartArea);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setBackground(Qt::black);
    ChartScrollBar1 = new QScrollBar(Qt::Horizontal, chartArea);
    ChartScrollBar1->setObjectName(QStringLiteral("ChartScrollBar1"));
    layout->addWidget(Chart1, 1);
    layout->addWidget(ChartScrollBar1);
    // A child of the plot but in no layout, so it floats above the chart.
    BFullScreen = new QPushButton(QStringLiteral("BACK"), Chart1);
    BFullScreen->hide();
    listBox = new QListWidget(owner);
    listBox->setObjectName(QStringLiteral("ChartListBox1"));
}

TScope::~TScope() = default;

QWidget* TScope::ListBox() const { return listBox; }

// Only the first call has an effect; the mask of a later one is ignored. Bit c decides whether
// graph c starts visible: a mask of 5 shows channels 0 and 2.
void TScope::BuildSeries(uint32_t activeMask) {
    if (built) return;
    built = true;
    for (int c = 0; c < AnalogCount; ++c) {
        QCPGraph* g = Chart1->addGraph(Chart1->xAxis, Chart1->yAxis2);
        g->setName(QStringLiteral("Analog%1").arg(c));
        g->setVisible((activeMask >> c) & 1u);
    }
    ReattachListBox();
}

int TScope::SeriesCount() const { return Chart1->graphCount(); }
QString TScope::Title(int c) const { return c >= 0 && c < SeriesCount() ? Chart1->graph(c)->name() : QString(); }
void TScope::SetTitle(int c, const QString& title) {
    if (c >= 0 && c < SeriesCount()) Chart1->graph(c)->setName(title);
}
bool TScope::Active(int c) const { return c >= 0 && c < SeriesCount() && Chart1->graph(c)->visible(); }
void TScope::SetActive(int c, bool on) {
    if (c >= 0 && c < SeriesCount()) Chart1->graph(c)->setVisible(on);
}
// The counterpart of the mask given to BuildSeries: graphs 0 and 2 visible give 1 | 4 = 5. The
// mask has 32 bits, so there can be no more graphs than that.
uint32_t TScope::ActiveMask() const {
    uint32_t mask = 0;
    for (int c = 0; c < SeriesCount(); ++c)
        if (Active(c)) mask |= 1u << c;
    return mask;
}
QColor TScope::SeriesColour(int c) const {
    return c >= 0 && c < SeriesCount() ? Chart1->graph(c)->pen().color() : QColor(Qt::white);
}
void TScope::ApplyColourReplacements() {}
// Fills the list anew from the graphs. A title changed with SetTitle appears in the list only
// after this has been called again.
void TScope::ReattachListBox() {
    listBox->clear();
    for (int c = 0; c < SeriesCount(); ++c) listBox->addItem(Title(c));
}
void TScope::Replot() { Chart1->replot(QCustomPlot::rpQueuedReplot); }
void TScope::BStartClick() {}
void TScope::BStopClick() {}
void TScope::ScopeStep() {}
void TScope::SEAnzahlPunkteChange(int points) { Points = points; }
void TScope::AppendSample(const std::array<int16_t, AnalogCount>&) {}
void TScope::BExportCSVClick() {}
void TScope::BLoadCSVClick() {}
