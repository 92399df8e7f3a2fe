#include "app/TerminalWidget.h"

#include <QPainter>

// Placeholder implementation: plain lines without ANSI handling.
struct TerminalWidget::Impl {
    QStringList lines{QString()};
    int columns = 80;
    int rows = 25;
    int scrollback = DefaultScrollback;
};

TerminalWidget::TerminalWidget(QWidget* parent) : QAbstractScrollArea(parent), d(new Impl) {
    setStyleSheet(QStringLiteral("background:black"));
}
TerminalWidget::~TerminalWidget() { delete d; }

void TerminalWidget::Feed(QByteArrayView bytes) { WriteText(QString::fromLatin1(bytes.data(), bytes.size()), Qt::white); }

void TerminalWidget::WriteText(const QString& text, const QColor&) {
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) d->lines.append(QString());
        else if (c != QLatin1Char('\r')) d->lines.last().append(c);
    }
    while (d->lines.size() > d->scrollback) d->lines.removeFirst();
    viewport()->update();
}

void TerminalWidget::Clear() {
    d->lines = QStringList{QString()};
    viewport()->update();
}

void TerminalWidget::SetColumns(int columns) { d->columns = columns; }
int TerminalWidget::Columns() const { return d->columns; }
void TerminalWidget::SetRows(int rows) { d->rows = rows; }
void TerminalWidget::SetFontSize(int) {}
void TerminalWidget::SetScrollback(int lines) { d->scrollback = lines; }
QStringList TerminalWidget::Lines() const { return d->lines; }
QColor TerminalWidget::ColourAt(int, int) const { return Qt::white; }

void TerminalWidget::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::black);
    p.setPen(Qt::white);
    const int h = fontMetrics().height();
    int y = h;
    for (qsizetype i = qMax<qsizetype>(0, d->lines.size() - d->rows); i < d->lines.size(); ++i, y += h)
        p.drawText(2, y, d->lines[i]);
}

void TerminalWidget::resizeEvent(QResizeEvent* e) { QAbstractScrollArea::resizeEvent(e); }
