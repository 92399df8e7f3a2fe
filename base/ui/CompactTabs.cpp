#include "base/ui/CompactTabs.h"

#include <QApplication>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>

namespace {

class CompactTabStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    static constexpr int TabSpace = 8;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? qMin(TabSpace, value) : value;
    }
};

} // namespace

void ShowAllTabs(QTabWidget* pages) {
    QTabBar* bar = pages->tabBar();
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideNone);
    auto* style = new CompactTabStyle(QApplication::style()->name());
    style->setParent(bar);
    bar->setStyle(style);
}
