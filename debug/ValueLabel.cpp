#include "debug/ValueLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {
// A number's characters: no kerning between them, so their advances place them as a label would.
bool Number(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}
} // namespace

void ValueLabel::PrepareFont() {
    if (prepared) return;
    prepared = true;
    glyphs.SetFont(font());
    const QFontMetricsF metrics(font());
    ascent = metrics.ascent();
    height = metrics.height();
}

void ValueLabel::paintEvent(QPaintEvent* event) {
    const QString shown = text();
    const bool plain = alignment() == (Qt::AlignRight | Qt::AlignVCenter) && margin() == 0 && indent() <= 0 &&
                       frameWidth() == 0 && layoutDirection() == Qt::LeftToRight;
    PrepareFont();
    if (!plain || !Number(shown) || !glyphs.Lay(shown)) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    // Where a label puts a line of this font: right-aligned, centred in its height, at the
    // fractions of a pixel a label reaches on a scaled screen.
    const QPointF origin(area.right() + 1 - glyphs.Width(),
                         area.top() + (area.height() - height) / 2 + ascent);
    QPainter p(this);
    p.setPen(isEnabled() ? palette().color(foregroundRole())
                         : palette().color(QPalette::Disabled, foregroundRole()));
    glyphs.Draw(p, origin);
}

void ValueLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) prepared = false;
    QLabel::changeEvent(event);
}
