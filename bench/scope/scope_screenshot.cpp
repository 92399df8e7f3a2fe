// Usage: scope_screenshot OUT.png [--list]  (run under xvfb-run -a or offscreen)
#include "debug/ScopeView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <cmath>
#include <qcustomplot.h>

// Draws a scope chart from made-up sine samples, with no board or debug window, and saves the host
// widget as a picture. The series must exist before samples are appended, and the exit code is 0
// only if the picture was saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QWidget owner;
    owner.resize(1000, 560);
    auto* scope = new ScopeView(&owner);
    auto* layout = new QHBoxLayout(&owner);
    layout->addWidget(scope->ChartArea(), 1);
    if (args.contains("--list"))
        layout->addWidget(scope->ListBox());
    else
        scope->ListBox()->hide();
    // Sets bits 0 to 3, 12 to 15 and 16.
    scope->BuildSeries(0x0000F00F | 0x10000);
    const char* names[] = {"Nick", "Roll", "Gier", "Hoehe"};
    for (int c = 0; c < 4; ++c)
        scope->SetTitle(c, names[c]);
    owner.show();
    scope->StartRecording();
    // 260 samples are more than the default 200-sample window holds.
    for (int i = 0; i < 260; ++i) {
        scope->ScopeStep();
        std::array<int16_t, ScopeView::AnalogCount> v{};
        // The amplitude grows with the channel: 300 for channel 0, 1540 for channel 31, well
        // within int16_t.
        for (int c = 0; c < ScopeView::AnalogCount; ++c)
            v[size_t(c)] = int16_t(std::lround((300 + 40 * c) * std::sin(i * 0.05 * (1 + c % 5) + c)));
        scope->AppendSample(v);
    }
    scope->StopRecording();
    if (args.contains("--full")) scope->ChartDoubleClicked();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Redraws the plot at once, so the grab below doesn't depend on a queued replot.
    scope->chart->replot();
    return owner.grab().save(args.value(1, "scope.png")) ? 0 : 1;
}
