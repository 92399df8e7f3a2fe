#pragma once
#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QStringView>
#include <QVector>
#include <array>

class QPainter;

// A font's glyphs, looked up once per character, for text drawn glyph by glyph where
// the caller puts it: without the shaping (or the text layout) that drawing the text
// costs each time. A character the font lacks is left to the caller, who draws that
// text as text, where a fallback font supplies it.
class FontGlyphs {
public:
    void SetFont(const QFont& font);

    // Places text's characters one after another: each at the font's advance, or with
    // a pitch at i * pitch (a cell grid); blanks take their place and draw nothing.
    // False when the font lacks a character.
    bool Lay(QStringView text, double pitch = 0);
    double Width() const { return width; } // of the text laid last
    void Draw(QPainter& p, QPointF origin) const;

private:
    struct Glyph {
        quint32 index = 0; // 0: the font lacks it
        double advance = 0;
    };
    Glyph Find(char16_t c);

    QRawFont raw;
    std::array<Glyph, 256> latin{};
    std::array<bool, 256> latinKnown{};
    QHash<char16_t, Glyph> others;
    QVector<quint32> runGlyphs;
    QVector<QPointF> runPositions;
    double width = 0;
};
