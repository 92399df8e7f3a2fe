#include "app/StatusLine.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
// Dark enough to read on the panel's grey.
const QColor ConnectedColour(0, 110, 0);
const QColor NotConnectedColour(170, 0, 0);

void Colour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}
} // namespace

StatusLine::StatusLine(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(12);
    portLabel = new QLabel(this);
    portLabel->setObjectName(QStringLiteral("statusPort"));
    boardLabel = new QLabel(this);
    boardLabel->setObjectName(QStringLiteral("statusBoard"));
    stateLabel = new QLabel(this);
    stateLabel->setObjectName(QStringLiteral("statusState"));
    QFont bold = stateLabel->font();
    bold.setBold(true);
    stateLabel->setFont(bold);
    resultLabel = new QLabel(this);
    resultLabel->setObjectName(QStringLiteral("statusResult"));
    // A long result is cut at the window's edge, whole in the tooltip.
    resultLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(portLabel);
    row->addWidget(boardLabel);
    row->addWidget(stateLabel);
    row->addWidget(resultLabel, 1);
    setAccessibleName(tr("Statuszeile"));
    Refresh();
}

void StatusLine::ShowPort(const QString& p, bool o) {
    port = p;
    open = o;
    if (!open) connected = false;
    Refresh();
}

void StatusLine::ShowBoard(const QString& v, bool c) {
    version = v;
    connected = c && open;
    Refresh();
}

void StatusLine::ShowResult(const QString& text, bool ok) {
    resultLabel->setText(text);
    resultLabel->setToolTip(text);
    Colour(resultLabel, ok ? ConnectedColour : NotConnectedColour);
    setAccessibleDescription(Text());
}

void StatusLine::Refresh() {
    portLabel->setText(port.isEmpty() ? tr("Keine Schnittstelle gewählt")
                       : open         ? tr("%1: offen").arg(port)
                                      : tr("%1: geschlossen").arg(port));
    boardLabel->setText(version.isEmpty() ? QString() : tr("Board %1").arg(version));
    boardLabel->setVisible(!version.isEmpty());
    stateLabel->setText(connected ? tr("verbunden") : tr("Keine Verbindung"));
    Colour(stateLabel, connected ? ConnectedColour : NotConnectedColour);
    setAccessibleDescription(Text());
}

QString StatusLine::Text() const {
    QStringList parts{portLabel->text()};
    if (!version.isEmpty()) parts << boardLabel->text();
    parts << stateLabel->text();
    if (!resultLabel->text().isEmpty()) parts << resultLabel->text();
    return parts.join(QStringLiteral(" – "));
}
