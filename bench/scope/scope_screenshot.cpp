// Usage: scope_screenshot OUT.png [--list] [--full] [--measure [--english]]  (run under xvfb-run -a
// or offscreen). --measure adds the page "Messen" below the chart with the tracker, both markers
// and seconds on the X axis.
#include "base/Language.h"
#include "debug/ScopeCursors.h"
#include "debug/ScopeStatisticsPanel.h"
#include "debug/ScopeView.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>
#include <qcustomplot.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool measure = args.contains("--measure");
    // Done before any widget exists, so texts set during construction are already translated.
    qh::InstallTranslators(args.contains("--english") ? qh::UiLanguage::English : qh::UiLanguage::German);
    QWidget owner;
    owner.resize(1000, measure ? 820 : 560);
    auto* column = new QVBoxLayout(&owner);
    auto* layout = new QHBoxLayout;
    column->addLayout(layout, 1);
    auto* scope = new ScopeView(&owner);
    layout->addWidget(scope->ChartArea(), 1);
    qh::ScopeStatisticsPanel* panel = nullptr;
    if (measure) {
        panel = new qh::ScopeStatisticsPanel(scope, scope->Cursors(), &owner);
        // No debug window polls here, so the panel gets a fixed interval of 50 ms per sample for
        // its seconds.
        panel->intervalMs = [] { return 50.0; };
        column->addWidget(panel);
    }
    if (args.contains("--list"))
        layout->addWidget(scope->ListBox());
    else
        scope->ListBox()->hide();
    // Sets bits 0 to 3, 12 to 15 and 16; the four names below go to the first four channels.
    scope->BuildSeries(0x0000F00F | 0x10000);
    const char* names[] = {"Nick", "Roll", "Gier", "Hoehe"};
    for (int c = 0; c < 4; ++c)
        scope->SetTitle(c, names[c]);
    owner.show();
    scope->StartRecording();
    // The amplitude grows by 40 per channel, from 300 to 1,540 for channel 31, so the curves are
    // easy to tell apart.
    for (int i = 0; i < 260; ++i) {
        scope->ScopeStep();
        std::array<int16_t, ScopeView::AnalogCount> v{};
        for (int c = 0; c < ScopeView::AnalogCount; ++c)
            v[size_t(c)] = int16_t(std::lround((300 + 40 * c) * std::sin(i * 0.05 * (1 + c % 5) + c)));
        scope->AppendSample(v);
    }
    scope->StopRecording();
    if (args.contains("--full")) scope->ChartDoubleClicked();
    if (panel) {
        // Read after recording and --full, so the positions follow the range now shown. With an
        // upper end of 260, marker A is at 110, the tracker at 150 and marker B at 200.
        const double end = scope->chart->xAxis->range().upper;
        scope->Cursors()->SetMarkerA(end - 150);
        scope->Cursors()->SetMarkerB(end - 60);
        scope->Cursors()->SetTracker(end - 110);
        panel->findChild<QCheckBox*>("secondsBox")->setChecked(true);
        panel->Refresh();
    }
    // Handling layout and paint events can post new ones, so several passes let the window settle
    // before the picture.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    scope->chart->replot();
    return owner.grab().save(args.value(1, "scope.png")) ? 0 : 1;
}
