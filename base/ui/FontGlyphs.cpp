#include "base/ui/FontGlyphs.h"

#include <QGlyphRun>
#include <QPainter>

void FontGlyphs::SetFont(const QFont& font) {
    raw = QRawFont::fromFont(font);
    latinKnown.fill(false);
    others.clear();
}

FontGlyphs::Glyph FontGlyphs::Find(char16_t c) {
    const bool isLatin = c < latin.size();
    if (isLatin && latinKnown[c]) return latin[c];
    if (!isLatin)
        if (const auto it = others.constFind(c); it != others.constEnd()) return *it;
    Glyph g;
    const QChar ch(c);
    int count = 1;
    if (raw.isValid() && raw.glyphIndexesForChars(&ch, 1, &g.index, &count) && count == 1 && g.index != 0)
        g.advance = raw.advancesForGlyphIndexes(QVector<quint32>{g.index}).value(0).x();
    else
        g.index = 0;
    if (isLatin) {
        latin[c] = g;
        latinKnown[c] = true;
    } else {
        others.insert(c, g);
    }
    return g;
}

bool FontGlyphs::Lay(QStringView text, double pitch) {
    runGlyphs.resize(0);
    runPositions.resize(0);
    width = 0;
    if (!raw.isValid()) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const double x = pitch > 0 ? double(i) * pitch : width;
        if (c == u' ' && pitch > 0) {
            width = double(i + 1) * pitch;
            continue;
        }
        const Glyph g = Find(c);
        if (g.index == 0) return false;
        runGlyphs.append(g.index);
        runPositions.append(QPointF(x, 0));
        width = pitch > 0 ? double(i + 1) * pitch : width + g.advance;
    }
    return true;
}

void FontGlyphs::Draw(QPainter& p, QPointF origin) const {
    if (runGlyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(runGlyphs);
    run.setPositions(runPositions);
    p.drawGlyphRun(origin, run);
}
