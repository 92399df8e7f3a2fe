#include "debug/LedMatrix.h"

#include "base/ui/ReadOnlyTextAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <map>

namespace {

// Printable ASCII, five columns per character, bit 0 = top row.
constexpr uint8_t Ascii[95][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x08, 0x2A, 0x1C, 0x2A, 0x08}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x0C, 0x52, 0x52, 0x52, 0x3E},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08}};

// Signs of Windows-1252 beyond ASCII that need a drawing of their own, row by row.
struct Drawn {
    char16_t code;
    const char* rows[7];
};
constexpr Drawn Signs[] = {
    {0x00DF, {".XX..", "X..X.", "X..X.", "XXX..", "X..X.", "X..X.", "X.X.."}}, // ß
    {0x00B0, {".XX..", "X..X.", ".XX..", ".....", ".....", ".....", "....."}}, // °
    {0x20AC, {"..XXX", ".X...", "XXXX.", ".X...", "XXXX.", ".X...", "..XXX"}}, // €
    {0x00A3, {"..XX.", ".X..X", ".X...", "XXX..", ".X...", ".X..X", "XXXX."}}, // £
    {0x00A5, {"X...X", ".X.X.", "XXXXX", "..X..", "XXXXX", "..X..", "..X.."}}, // ¥
    {0x00A2, {"..X..", ".XXX.", "X.X..", "X.X..", "X.X.X", ".XXX.", "..X.."}}, // ¢
    {0x00B5, {".....", ".....", "X..X.", "X..X.", "X..X.", "XXX.X", "X...."}}, // µ
    {0x00A7, {".XXX.", "X....", ".XX..", "X..X.", "..XX.", "....X", "XXX.."}}, // §
    {0x00B1, {"..X..", "..X..", "XXXXX", "..X..", "..X..", ".....", "XXXXX"}}, // ±
    {0x00D7, {".....", "X...X", ".X.X.", "..X..", ".X.X.", "X...X", "....."}}, // ×
    {0x00F7, {".....", "..X..", ".....", "XXXXX", ".....", "..X..", "....."}}, // ÷
    {0x00B7, {".....", ".....", ".....", "..X..", ".....", ".....", "....."}}, // ·
    {0x2022, {".....", ".....", ".XXX.", ".XXX.", ".XXX.", ".....", "....."}}, // •
    {0x2026, {".....", ".....", ".....", ".....", ".....", ".....", "X.X.X"}}, // …
    {0x00BF, {"..X..", ".....", "..X..", "...X.", "....X", "X...X", ".XXX."}}, // ¿
    {0x00A1, {"..X..", ".....", "..X..", "..X..", "..X..", "..X..", "..X.."}}, // ¡
    {0x00AB, {".....", "..X.X", ".X.X.", "X.X..", ".X.X.", "..X.X", "....."}}, // «
    {0x00BB, {".....", "X.X..", ".X.X.", "..X.X", ".X.X.", "X.X..", "....."}}, // »
    {0x00A9, {".XXX.", "X...X", "X.XXX", "X.X.X", "X.XXX", "X...X", ".XXX."}}, // ©
    {0x00AE, {".XXX.", "X...X", "XXX.X", "XX.XX", "XX.XX", "X...X", ".XXX."}}, // ®
    {0x00AC, {".....", ".....", "XXXXX", "....X", "....X", ".....", "....."}}, // ¬
    {0x00A6, {"..X..", "..X..", "..X..", ".....", "..X..", "..X..", "..X.."}}, // ¦
    {0x00B6, {".XXXX", "XXX.X", "XXX.X", ".XX.X", "..X.X", "..X.X", "..X.X"}}, // ¶
    {0x00A4, {".....", "X...X", ".XXX.", ".X.X.", ".XXX.", "X...X", "....."}}, // ¤
    {0x00C6, {".XXXX", "X.X..", "X.X..", "XXXXX", "X.X..", "X.X..", "X.XXX"}}, // Æ
    {0x00E6, {".....", ".....", "XX.X.", "..X.X", ".XXXX", "X.X..", ".X.XX"}}, // æ
    {0x00D8, {".XXX.", "X..XX", "X.X.X", "X.X.X", "X.X.X", "XX..X", ".XXX."}}, // Ø
    {0x00F8, {".....", ".....", ".XXX.", "X..XX", "X.X.X", "XX..X", ".XXX."}}, // ø
    {0x00D0, {"XXX..", "X..X.", "X...X", "XXX.X", "X...X", "X..X.", "XXX.."}}, // Ð
    {0x00F0, {".X.X.", "..X..", ".X.X.", "....X", ".XXXX", "X...X", ".XXX."}}, // ð
    {0x00DE, {"X....", "XXXX.", "X...X", "X...X", "XXXX.", "X....", "X...."}}, // Þ
    {0x00FE, {"X....", "X....", "XXXX.", "X...X", "XXXX.", "X....", "X...."}}, // þ
    {0x0152, {".XXXX", "X.X..", "X.X..", "X.XXX", "X.X..", "X.X..", ".XXXX"}}, // Œ
    {0x0153, {".....", ".....", ".X.X.", "X.X.X", "X.XXX", "X.X..", ".X.XX"}}, // œ
    {0x2030, {"XX...", "XX..X", "...X.", "..X..", ".X...", "X..X.", "..X.X"}}, // ‰
    {0x2122, {"XXX.X", ".X.XX", ".X.X.", ".....", ".....", ".....", "....."}}, // ™
    {0x2020, {"..X..", "XXXXX", "..X..", "..X..", "..X..", "..X..", "..X.."}}, // †
    {0x2021, {"..X..", "XXXXX", "..X..", "..X..", "..X..", "XXXXX", "..X.."}}, // ‡
    {0x0192, {"...XX", "..X..", ".XXX.", "..X..", "..X..", "..X..", "XX..."}}, // ƒ
    {0x00AA, {".XX..", "...X.", ".XXX.", "X..X.", ".XXX.", ".....", "XXXX."}}, // ª
    {0x00BA, {".XX..", "X..X.", "X..X.", ".XX..", ".....", ".....", "XXXX."}}, // º
    {0x00B9, {".X...", "XX...", ".X...", "XXX..", ".....", ".....", "....."}}, // ¹
    {0x00B2, {"XX...", "..X..", ".X...", "XXX..", ".....", ".....", "....."}}, // ²
    {0x00B3, {"XX...", ".XX..", "..X..", "XX...", ".....", ".....", "....."}}, // ³
    {0x00BC, {"X...X", "X..X.", "X.X..", ".X.X.", "X.XX.", "..XXX", "...X."}}, // ¼
    {0x00BD, {"X...X", "X..X.", "X.X..", ".XXX.", "X...X", "...X.", "..XXX"}}, // ½
    {0x00BE, {"XX..X", ".X.X.", "XXX..", ".X.X.", "X.XX.", "..XXX", "...X."}}, // ¾
    {0x00AF, {"XXXXX", ".....", ".....", ".....", ".....", ".....", "....."}}, // ¯
    {0x00B4, {"...X.", "..X..", ".....", ".....", ".....", ".....", "....."}}, // ´
    {0x00A8, {".X.X.", ".....", ".....", ".....", ".....", ".....", "....."}}, // ¨
    {0x00B8, {".....", ".....", ".....", ".....", ".....", "..X..", ".X..."}}, // ¸
};

// Signs shown through a nearby ASCII character.
constexpr char16_t Alike[][2] = {{0x201A, ','},  {0x201E, '"'}, {0x02C6, '^'}, {0x2039, '<'}, {0x2018, '\''},
                                 {0x2019, '\''}, {0x201C, '"'}, {0x201D, '"'}, {0x2013, '-'}, {0x2014, '-'},
                                 {0x02DC, '~'},  {0x203A, '>'}, {0x00A0, ' '}, {0x00AD, '-'}};

// Accents above a letter: two rows where a small letter leaves them free (top,
// bottom), one row over a capital or a letter with an ascender (single).
struct Mark {
    char16_t combining;
    const char* top;
    const char* bottom;
    const char* single;
};
constexpr Mark Marks[] = {
    {0x0300, ".X...", "..X..", ".X..."}, // grave
    {0x0301, "...X.", "..X..", "...X."}, // acute
    {0x0302, "..X..", ".X.X.", "..X.."}, // circumflex
    {0x0303, ".X..X", "X.XX.", "XX.XX"}, // tilde
    {0x0308, ".X.X.", ".....", ".X.X."}, // diaeresis
    {0x030A, ".XXX.", ".....", "..X.."}, // ring
    {0x030C, ".X.X.", "..X..", "X...X"}, // caron
};

uint8_t RowBits(const char* row) {
    uint8_t bits = 0;
    for (int i = 0; i < LedMatrix::Columns; ++i)
        if (row[i] == 'X') bits |= uint8_t(0x10 >> i);
    return bits;
}

LedMatrix::Glyph FromColumns(const uint8_t (&columns)[5]) {
    LedMatrix::Glyph g{};
    for (int col = 0; col < 5; ++col)
        for (int row = 0; row < LedMatrix::Rows; ++row)
            if (columns[col] & (1u << row)) g[size_t(row)] |= uint8_t(0x10 >> col);
    return g;
}

const std::map<char16_t, LedMatrix::Glyph>& Table() {
    static const std::map<char16_t, LedMatrix::Glyph> table = [] {
        std::map<char16_t, LedMatrix::Glyph> t;
        for (int i = 0; i < 95; ++i)
            t[char16_t(0x20 + i)] = FromColumns(Ascii[i]);
        for (const Drawn& d : Signs) {
            LedMatrix::Glyph g{};
            for (int r = 0; r < LedMatrix::Rows; ++r)
                g[size_t(r)] = RowBits(d.rows[r]);
            t[d.code] = g;
        }
        for (const auto& a : Alike)
            t[a[0]] = t[a[1]];
        return t;
    }();
    return table;
}

bool Composed(QChar c, LedMatrix::Glyph& out) {
    const QString parts = c.decomposition();
    if (c.decompositionTag() != QChar::Canonical || parts.size() != 2) return false;
    const auto& table = Table();
    const auto base = table.find(parts[0].unicode());
    if (base == table.end()) return false;
    LedMatrix::Glyph g = base->second;
    const char16_t mark = parts[1].unicode();
    if (mark == 0x0327) { // cedilla: the letter moves up one row, the hook goes below
        for (int r = 0; r + 1 < LedMatrix::Rows; ++r)
            g[size_t(r)] = g[size_t(r + 1)];
        g[6] = RowBits("..X..");
        out = g;
        return true;
    }
    for (const Mark& m : Marks) {
        if (m.combining != mark) continue;
        if (g[0] == 0 && g[1] == 0) {
            g[0] = RowBits(m.top);
            g[1] = RowBits(m.bottom);
        } else {
            g[0] = RowBits(m.single);
        }
        out = g;
        return true;
    }
    return false;
}

constexpr LedMatrix::Glyph Unknown = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

} // namespace

bool LedMatrix::HasGlyph(QChar c) {
    if (Table().count(c.unicode())) return true;
    Glyph g;
    return Composed(c, g);
}

LedMatrix::Glyph LedMatrix::GlyphFor(QChar c) {
    if (c.unicode() == 0) return Glyph{};
    const auto& table = Table();
    if (const auto it = table.find(c.unicode()); it != table.end()) return it->second;
    Glyph g;
    if (Composed(c, g)) return g;
    return Unknown;
}

namespace {

// A line of the display on the accessibility bus: read-only text, named by what it shows,
// so that a screen reader reads the board's menu as a sighted user does.
class LedMatrixAccessible : public qh::ReadOnlyTextAccessible {
public:
    explicit LedMatrixAccessible(LedMatrix* m) : ReadOnlyTextAccessible(m, QAccessible::StaticText, false) {}
    QString Shown() const override { return static_cast<const LedMatrix*>(widget())->Text(); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value) return Shown().trimmed();
        return QAccessibleWidget::text(t);
    }
    using ReadOnlyTextAccessible::text;
};

QAccessibleInterface* LedMatrixFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("LedMatrix"))
        if (auto* m = qobject_cast<LedMatrix*>(object)) return new LedMatrixAccessible(m);
    return nullptr;
}

} // namespace

LedMatrix::LedMatrix(int cellCount, QWidget* parent) : QWidget(parent), cells(cellCount < 1 ? 1 : cellCount) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    static const bool factory = [] {
        QAccessible::installFactory(LedMatrixFactory);
        return true;
    }();
    (void)factory;
}

void LedMatrix::SetText(const QString& t) {
    if (t == text) return;
    const QString before = text;
    text = t;
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, before, text);
        QAccessible::updateAccessibility(&changed);
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

// A cell is six dots wide (five and a gap) and nine high (seven and a margin).
QSize LedMatrix::sizeHint() const {
    return {(cells * 6 + 1) * 4 + 4, 9 * 4 + 2};
}
QSize LedMatrix::minimumSizeHint() const {
    return {(cells * 6 + 1) * 3 + 4, 9 * 3 + 2};
}

void LedMatrix::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(e);
}

void LedMatrix::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor ground(0x06, 0x12, 0x06);
    p.fillRect(rect(), ground);
    // Dots scale with the widget; the pitch need not be a whole number of pixels.
    const double pitch = qMax(2.0, qMin((width() - 4) / double(cells * 6 + 1), (height() - 2) / 9.0));
    const double dot = pitch >= 3.5 ? pitch * 0.8 : pitch - 1.0;
    const double usedW = (cells * 6 + 1) * pitch;
    const double x0 = (width() - usedW) / 2 + pitch;
    const double y0 = (height() - 9 * pitch) / 2 + pitch;
    const QColor lit = isEnabled() ? QColor(0x66, 0xFF, 0x55) : QColor(0x44, 0xB0, 0x3A);
    const QColor unlit(0x14, 0x30, 0x14);
    p.setPen(Qt::NoPen);
    const bool round = pitch >= 3.5;
    p.setRenderHint(QPainter::Antialiasing, round);
    for (int cell = 0; cell < cells; ++cell) {
        const Glyph g = GlyphFor(cell < text.size() ? text[cell] : QChar(u' '));
        const double cx = x0 + cell * 6 * pitch;
        for (int r = 0; r < Rows; ++r)
            for (int col = 0; col < Columns; ++col) {
                const bool on = g[size_t(r)] & (0x10 >> col);
                p.setBrush(on ? lit : unlit);
                const QRectF d(cx + col * pitch, y0 + r * pitch, dot, dot);
                if (round)
                    p.drawEllipse(d);
                else
                    p.drawRect(d);
            }
    }
}
