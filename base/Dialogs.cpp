#include "base/Dialogs.h"

namespace qh {
namespace {
// Before a real implementation is installed nothing is shown and every question is No.
QuietDialogs quiet;
Dialogs* current = &quiet;
const QString Title = QStringLiteral("Quendelhorn Tool");
} // namespace

QString ApplicationTitle() {
    return Title;
}

Dialogs& TheDialogs() {
    return *current;
}
void SetDialogs(Dialogs* d) {
    current = d ? d : &quiet;
}

} // namespace qh
