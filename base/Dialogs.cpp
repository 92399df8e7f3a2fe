#include "base/Dialogs.h"

namespace qh {
namespace {
// Before a real implementation is installed nothing is shown and every question is No.
QuietDialogs quiet;
Dialogs* current = &quiet;
QString& Title() {
    static QString title = QStringLiteral("Quendelhorn Tool");
    return title;
}
} // namespace

QString ApplicationTitle() {
    return Title();
}
void SetApplicationTitle(const QString& t) {
    Title() = t;
}

Dialogs& TheDialogs() {
    return *current;
}
void SetDialogs(Dialogs* d) {
    current = d ? d : &quiet;
}

} // namespace qh
