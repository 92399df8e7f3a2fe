#include "debug/ValueLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <cmath>
#include <cstring>

bool ValueLabel::PrepareGlyphs() {
    if (prepared) return usable;
    prepared = true;
    usable = false;
    rawFont = QRawFont::fromFont(font());
    if (!rawFont.isValid()) return false;
    const QVector<quint32> indexes = rawFont.glyphIndexesForString(QString::fromLatin1(Characters));
    if (indexes.size() != CharacterCount) return false;
    const QVector<QPointF> steps = rawFont.advancesForGlyphIndexes(indexes);
    for (int i = 0; i < CharacterCount; ++i) {
        if (indexes[i] == 0) return false; // not in this font: the label's fallback finds it
        glyphs[size_t(i)] = indexes[i];
        advances[size_t(i)] = steps.value(i).x();
    }
    const QFontMetricsF metrics(font());
    ascent = metrics.ascent();
    height = metrics.height();
    usable = true;
    return true;
}

void ValueLabel::paintEvent(QPaintEvent* event) {
    const QString shown = text();
    const bool plain = alignment() == (Qt::AlignRight | Qt::AlignVCenter) && margin() == 0 && indent() <= 0 &&
                       frameWidth() == 0 && layoutDirection() == Qt::LeftToRight;
    if (!plain || shown.isEmpty() || !PrepareGlyphs()) {
        QLabel::paintEvent(event);
        return;
    }
    runGlyphs.resize(0);
    runPositions.resize(0);
    double x = 0;
    for (const QChar c : shown) {
        const char* at = c.unicode() < 0x80 ? std::strchr(Characters, char(c.unicode())) : nullptr;
        if (!at || c.unicode() == 0) {
            QLabel::paintEvent(event);
            return;
        }
        const auto i = size_t(at - Characters);
        runGlyphs.append(glyphs[i]);
        runPositions.append(QPointF(x, 0));
        x += advances[i];
    }
    const QRect area = contentsRect();
    // Where a label puts a line of this font: right-aligned, centred in its height.
    const QPointF origin(area.right() + 1 - std::ceil(x),
                         area.top() + std::floor((area.height() - height) / 2) + ascent);
    QGlyphRun run;
    run.setRawFont(rawFont);
    run.setGlyphIndexes(runGlyphs);
    run.setPositions(runPositions);
    QPainter p(this);
    p.setPen(isEnabled() ? palette().color(foregroundRole())
                         : palette().color(QPalette::Disabled, foregroundRole()));
    p.drawGlyphRun(origin, run);
}

void ValueLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) prepared = false;
    QLabel::changeEvent(event);
}
