#include "app/TerminalWidget.h"

#include "base/Windows1252.h"

#include <QBasicTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimerEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Palette slots: 0..7 the normal ANSI colours, 8..15 the bright ones, then the
// default white; colours of console output are added behind them. Blue is lighter
// than the classic one, which hardly reads on black.
constexpr uint8_t White = 16;
constexpr int MaxPalette = 256;
const std::array<QRgb, 17> AnsiColours = {
    qRgb(0, 0, 0),       qRgb(205, 0, 0),    qRgb(0, 205, 0),     qRgb(205, 205, 0),   qRgb(59, 120, 255),
    qRgb(205, 0, 205),   qRgb(0, 205, 205),  qRgb(229, 229, 229), qRgb(127, 127, 127), qRgb(255, 0, 0),
    qRgb(0, 255, 0),     qRgb(255, 255, 0),  qRgb(120, 160, 255), qRgb(255, 0, 255),   qRgb(0, 255, 255),
    qRgb(255, 255, 255), qRgb(255, 255, 255)};

constexpr int MaxParams = 16;
constexpr int MaxParamValue = 9999;
// An OSC or DCS string that never ends must not swallow the board's output for good.
constexpr int MaxStringLength = 512;
constexpr int MaxColumns = 1000;
constexpr int MaxRows = 500;
constexpr int MaxScrollback = 1000000;
constexpr int MarginX = 2;
constexpr int MarginY = 1;

enum class State { Ground, Escape, EscapeIntermediate, Csi, CsiIgnore, String, StringEscape };

// The terminal's bar: every new line moves its range, but once the handle has its
// smallest length and sits at the bottom, most of those moves change no pixel of it.
// Those repaint nothing (nor the panel beneath it); hover, presses, a new size,
// style or palette repaint as always.
class TerminalScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Range, page and value at once: only the end state decides whether the bar repaints.
    void Set(int maximum, int page, int value) {
        holding = true;
        setRange(0, maximum);
        setPageStep(page);
        setValue(value);
        holding = false;
        if (const Look now = CurrentLook(); !(now == shown)) {
            shown = now;
            update();
        }
    }

protected:
    void sliderChange(SliderChange change) override {
        if (holding) return;
        const Look now = CurrentLook();
        if (change != SliderOrientationChange && shown == now) return;
        shown = now;
        QScrollBar::sliderChange(change);
    }

private:
    // What of the range and the value shows: where the handle is, and which ends it reached.
    struct Look {
        QRect handle;
        bool atMinimum = false, atMaximum = false, empty = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                option.sliderValue == option.minimum, option.sliderValue == option.maximum,
                option.minimum == option.maximum};
    }
    Look shown;
    bool holding = false;
};

} // namespace

struct TerminalWidget::Impl {
    int columns = DefaultColumns;
    int rows = DefaultRows;
    int scrollback = DefaultScrollback;
    int capacity = DefaultScrollback + DefaultRows;

    // A ring of capacity rows of columns cells each; row r (0 = oldest) lives at
    // slot (head + r) % capacity. lengths[slot]: cells in use; the rest are blank.
    // wrapped[slot]: the row continues the one above it (a line longer than the width).
    std::vector<char16_t> chars;
    std::vector<uint8_t> colours;
    std::vector<uint16_t> lengths;
    std::vector<uint8_t> wrapped;
    int head = 0;
    int count = 1;

    // Cursor; curCol == columns means "after the last column": the next
    // character wraps, a CR LF does not leave an empty row behind.
    int curRow = 0;
    int curCol = 0;

    State state = State::Ground;
    std::array<int, MaxParams> params{};
    int paramIndex = 0;
    bool paramOverflow = false;
    bool privateMarker = false;
    int stringLength = 0;

    int fg = -1; // -1: default
    bool bold = false;
    uint8_t colour = White;
    std::vector<QRgb> palette{AnsiColours.begin(), AnsiColours.end()};

    // View: follows the bottom unless the user has scrolled up; viewTop is then
    // the first shown row and moves with the rows dropped from the ring.
    bool follow = true;
    int viewTop = 0;
    bool syncing = false;
    QBasicTimer frame;
    bool frameDue = false; // text came while the terminal was hidden
    // Rows the ring has dropped at its head: a row's line number is droppedRows + its index.
    qint64 droppedRows = 0;

    // The rows the viewport shows, as the last frame took them: the painter draws
    // from here, so a frame can repaint just the rows that changed and move the rest.
    struct Screen {
        int rows = 0, columns = 0;
        qint64 top = 0; // line number of the first row
        std::vector<char16_t> chars;
        std::vector<uint8_t> colours;
        std::vector<int> lengths, cursor; // cursor: its column on that row, else -1
        std::vector<uint8_t> inRow;       // the row's ink stays inside its own row
        size_t Cell(int row, int col) const { return size_t(row) * size_t(columns) + size_t(col); }
        bool SameRow(int row, const Screen& other, int otherRow) const {
            const int n = lengths[size_t(row)];
            if (n != other.lengths[size_t(otherRow)] || cursor[size_t(row)] != other.cursor[size_t(otherRow)])
                return false;
            return std::equal(chars.begin() + Cell(row, 0), chars.begin() + Cell(row, n),
                              other.chars.begin() + other.Cell(otherRow, 0)) &&
                   std::equal(colours.begin() + Cell(row, 0), colours.begin() + Cell(row, n),
                              other.colours.begin() + other.Cell(otherRow, 0));
        }
    };
    Screen shown, next;
    // Per character: 0 not asked yet, 1 its ink stays inside the row, 2 it reaches into
    // the rows above or below (accents, descenders of some fonts).
    std::vector<uint8_t> inkInRow = std::vector<uint8_t>(0x10000, 0);
    QFontMetricsF metrics{QFont()};
    bool InkInRow(char16_t c) {
        uint8_t& known = inkInRow[c];
        if (known == 0) {
            // The pixels the glyph may touch, drawn on the row's baseline.
            const QRectF ink = metrics.boundingRect(QChar(c));
            known =
                std::floor(ascent + ink.top()) >= 0 && std::ceil(ascent + ink.bottom()) <= cellHeight ? 1 : 2;
        }
        return known == 1;
    }
    bool shownValid = false; // false: the next frame repaints everything
    QSize shownViewport;

    QFont font;
    qreal cellWidth = 8;
    int cellHeight = 14;
    int ascent = 11;

    Impl() { Allocate(); }

    void Allocate() {
        chars.assign(size_t(capacity) * size_t(columns), u' ');
        colours.assign(size_t(capacity) * size_t(columns), White);
        lengths.assign(size_t(capacity), 0);
        wrapped.assign(size_t(capacity), 0);
        head = 0;
        count = 1;
        curRow = curCol = 0;
    }

    // head < capacity and row < count <= capacity: one subtraction instead of a division.
    int Slot(int row) const {
        const int slot = head + row;
        return slot >= capacity ? slot - capacity : slot;
    }
    size_t Cell(int slot, int col) const { return size_t(slot) * size_t(columns) + size_t(col); }
    int ScreenTop() const { return std::max(0, count - rows); }

    void BlankCells(int slot, int from, int to) {
        std::fill(chars.begin() + Cell(slot, from), chars.begin() + Cell(slot, to), u' ');
        std::fill(colours.begin() + Cell(slot, from), colours.begin() + Cell(slot, to), White);
        if (to >= lengths[slot]) lengths[slot] = uint16_t(std::min<int>(lengths[slot], from));
    }
    void BlankRow(int slot) {
        BlankCells(slot, 0, columns);
        wrapped[size_t(slot)] = 0;
    }

    void AppendRow() {
        int slot;
        if (count < capacity) {
            slot = Slot(count);
            ++count;
        } else {
            slot = head;
            head = (head + 1) % capacity;
            ++droppedRows;
            if (viewTop > 0) --viewTop;
        }
        BlankRow(slot);
    }

    // LF starts the next line at column 0: boards and avrdude end lines with a
    // bare LF as often as with CR LF or LF CR, and a staircase helps nobody.
    void LineFeed() {
        if (curRow + 1 < count)
            ++curRow;
        else {
            AppendRow();
            curRow = count - 1;
        }
        curCol = 0;
    }

    void Put(char16_t c, uint8_t col) {
        if (curCol >= columns) {
            LineFeed();
            wrapped[size_t(Slot(curRow))] = 1;
        }
        const int slot = Slot(curRow);
        const size_t i = Cell(slot, curCol);
        chars[i] = c;
        colours[i] = col;
        if (lengths[slot] <= curCol) lengths[slot] = uint16_t(curCol + 1);
        ++curCol;
    }

    void Backspace() {
        if (curCol > 0) --curCol;
    }
    void Tab() {
        if (curCol < columns - 1) curCol = std::min((curCol / 8 + 1) * 8, columns - 1);
    }

    // Row and column relative to the visible screen, 0-based. Rows of the screen
    // that were never written come into being here.
    void MoveTo(int row, int col) {
        row = std::clamp(row, 0, rows - 1);
        const int target = ScreenTop() + row;
        while (count <= target)
            AppendRow();
        curRow = target;
        curCol = std::clamp(col, 0, columns - 1);
    }

    void EraseInDisplay(int mode) {
        const int top = ScreenTop();
        const int col = std::min(curCol, columns);
        if (mode == 0) {
            BlankCells(Slot(curRow), col, columns);
            for (int r = curRow + 1; r < count; ++r)
                BlankRow(Slot(r));
        } else if (mode == 1) {
            for (int r = top; r < curRow; ++r)
                BlankRow(Slot(r));
            BlankCells(Slot(curRow), 0, std::min(col + 1, columns));
        } else if (mode == 2 || mode == 3) {
            for (int r = top; r < count; ++r)
                BlankRow(Slot(r));
            // Boards written against DOS-style terminals expect the cursor home.
            curRow = top;
            curCol = 0;
        }
    }

    void EraseInLine(int mode) {
        const int slot = Slot(curRow);
        const int col = std::min(curCol, columns);
        if (mode == 0)
            BlankCells(slot, col, columns);
        else if (mode == 1)
            BlankCells(slot, 0, std::min(col + 1, columns));
        else if (mode == 2)
            BlankRow(slot);
    }

    uint8_t CurrentColour() const {
        if (fg < 0) return White;
        if (fg < 8 && bold) return uint8_t(fg + 8);
        return uint8_t(fg);
    }

    void ResetAttributes() {
        fg = -1;
        bold = false;
        colour = White;
    }

    void SelectGraphicRendition(int n) {
        for (int i = 0; i < n; ++i) {
            const int p = params[size_t(i)];
            if (p == 0) {
                fg = -1;
                bold = false;
            } else if (p == 1)
                bold = true;
            else if (p == 22)
                bold = false;
            else if (p >= 30 && p <= 37)
                fg = p - 30;
            else if (p == 39)
                fg = -1;
            else if (p >= 90 && p <= 97)
                fg = p - 90 + 8;
            else if (p == 38 || p == 48) {
                // Extended colours: skip their arguments so they are not read as SGR codes.
                if (i + 1 < n && params[size_t(i + 1)] == 5)
                    i += 2;
                else if (i + 1 < n && params[size_t(i + 1)] == 2)
                    i += 4;
            }
        }
        colour = CurrentColour();
    }

    void DispatchCsi(uint8_t final) {
        const int n = paramIndex + 1;
        auto arg = [&](int i) { return params[size_t(i)] == 0 ? 1 : params[size_t(i)]; };
        switch (final) {
        case 'm':
            SelectGraphicRendition(n);
            break;
        case 'H':
        case 'f':
            MoveTo(arg(0) - 1, arg(1) - 1);
            break;
        case 'J':
            EraseInDisplay(params[0]);
            break;
        case 'K':
            EraseInLine(params[0]);
            break;
        case 'A':
            MoveTo(curRow - ScreenTop() - arg(0), curCol);
            break;
        case 'B':
            MoveTo(curRow - ScreenTop() + arg(0), curCol);
            break;
        case 'C':
            curCol = std::min(std::min(curCol, columns - 1) + arg(0), columns - 1);
            break;
        case 'D':
            curCol = std::max(std::min(curCol, columns) - arg(0), 0);
            break;
        case 'G':
            curCol = std::min(arg(0) - 1, columns - 1);
            break;
        case 'd':
            MoveTo(arg(0) - 1, curCol);
            break;
        default:
            break; // not part of what a board uses: swallowed
        }
    }

    void StartCsi() {
        state = State::Csi;
        params.fill(0);
        paramIndex = 0;
        paramOverflow = false;
        privateMarker = false;
    }

    // C0 controls, wherever they occur (also inside a sequence, as a VT100 does).
    void Control(uint8_t b) {
        switch (b) {
        case '\r':
            curCol = 0;
            break;
        case '\n':
        case '\v':
        case '\f':
            LineFeed();
            break;
        case '\b':
            Backspace();
            break;
        case '\t':
            Tab();
            break;
        case 0x1B:
            state = State::Escape;
            break;
        case 0x18: // CAN
        case 0x1A: // SUB
            state = State::Ground;
            break;
        default:
            break; // BEL, NUL and the rest show nothing
        }
    }

    void Ground(uint8_t b) {
        if (b >= 0x20 && b < 0x7F)
            Put(char16_t(b), colour);
        else if (b >= 0xA0)
            Put(char16_t(b), colour);
        else if (b >= 0x80) {
            // the five unassigned codes are dropped like the other control characters
            if (qh::Windows1252Assigned(b)) Put(qh::FromWindows1252(b).unicode(), colour);
        } else if (b < 0x20)
            Control(b);
        // DEL shows nothing
    }

    void Feed(uint8_t b) {
        switch (state) {
        case State::Ground:
            Ground(b);
            return;
        case State::Escape:
            if (b == '[')
                StartCsi();
            else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
                state = State::String;
                stringLength = 0;
            } else if (b >= 0x20 && b <= 0x2F)
                state = State::EscapeIntermediate;
            else if (b < 0x20)
                Control(b);
            else if (b >= 0x80) {
                state = State::Ground;
                Ground(b);
            } else
                state = State::Ground; // a two-character sequence: done
            return;
        case State::EscapeIntermediate:
            if (b < 0x20)
                Control(b);
            else if (b >= 0x80) {
                state = State::Ground;
                Ground(b);
            } else if (b > 0x2F)
                state = State::Ground;
            return;
        case State::Csi:
            if (b >= '0' && b <= '9') {
                if (!paramOverflow) {
                    int& p = params[size_t(paramIndex)];
                    p = std::min(p * 10 + (b - '0'), MaxParamValue);
                }
            } else if (b == ';' || b == ':') {
                if (paramIndex + 1 < MaxParams)
                    ++paramIndex;
                else
                    paramOverflow = true;
            } else if (b >= 0x3C && b <= 0x3F) {
                if (paramIndex == 0 && params[0] == 0)
                    privateMarker = true;
                else
                    state = State::CsiIgnore;
            } else if (b >= 0x40 && b <= 0x7E) {
                state = State::Ground;
                if (!privateMarker) DispatchCsi(b);
            } else if (b >= 0x20 && b <= 0x2F)
                state = State::CsiIgnore;
            else if (b < 0x20)
                Control(b);
            else {
                // DEL or a byte >= 0x80: the sequence was broken; show the byte.
                state = State::Ground;
                Ground(b);
            }
            return;
        case State::CsiIgnore:
            if (b >= 0x40 && b <= 0x7E)
                state = State::Ground;
            else if (b < 0x20)
                Control(b);
            else if (b >= 0x7F) {
                state = State::Ground;
                Ground(b);
            }
            return;
        case State::String:
            if (b == 0x07 || b == 0x18 || b == 0x1A || ++stringLength > MaxStringLength)
                state = State::Ground;
            else if (b == 0x1B)
                state = State::StringEscape;
            return;
        case State::StringEscape:
            if (b == '\\')
                state = State::Ground;
            else {
                state = State::Escape;
                Feed(b);
            }
            return;
        }
    }

    // Rows top.. of the ring as the viewport shows them.
    void TakeScreen(Screen& screen, int top, int shownRows) {
        screen.rows = shownRows;
        screen.columns = columns;
        screen.top = droppedRows + top;
        const size_t cells = size_t(shownRows) * size_t(columns);
        screen.chars.resize(cells);
        screen.colours.resize(cells);
        screen.lengths.assign(size_t(shownRows), 0);
        screen.cursor.assign(size_t(shownRows), -1);
        screen.inRow.assign(size_t(shownRows), 1);
        for (int i = 0; i < shownRows && top + i < count; ++i) {
            const int slot = Slot(top + i);
            const int n = lengths[slot];
            std::copy_n(chars.begin() + Cell(slot, 0), n, screen.chars.begin() + screen.Cell(i, 0));
            std::copy_n(colours.begin() + Cell(slot, 0), n, screen.colours.begin() + screen.Cell(i, 0));
            screen.lengths[size_t(i)] = n;
            const char16_t* text = &chars[Cell(slot, 0)];
            screen.inRow[size_t(i)] = std::all_of(text, text + n, [this](char16_t c) { return InkInRow(c); });
            if (curRow == top + i) screen.cursor[size_t(i)] = std::min(curCol, columns - 1);
        }
    }

    // First row of each line (wrapped rows belong to the line above them).
    std::vector<int> LineStarts() const {
        std::vector<int> starts;
        for (int r = 0; r < count; ++r)
            if (r == 0 || !wrapped[size_t(Slot(r))]) starts.push_back(r);
        return starts;
    }

    uint8_t PaletteIndex(const QColor& c) {
        const QRgb rgb = c.isValid() ? c.rgb() : AnsiColours[White];
        for (size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == rgb) return uint8_t(i);
        if (palette.size() < MaxPalette) {
            palette.push_back(rgb);
            return uint8_t(palette.size() - 1);
        }
        // Full (only a caller with hundreds of colours gets here): the nearest one.
        size_t best = White;
        long bestDistance = std::numeric_limits<long>::max();
        for (size_t i = 0; i < palette.size(); ++i) {
            const long dr = qRed(palette[i]) - qRed(rgb), dg = qGreen(palette[i]) - qGreen(rgb),
                       db = qBlue(palette[i]) - qBlue(rgb);
            const long distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return uint8_t(best);
    }

    // New geometry: keeps the newest rows, each cut to the new width.
    void Relayout(int newColumns, int newCapacity) {
        std::vector<char16_t> newChars(size_t(newCapacity) * size_t(newColumns), u' ');
        std::vector<uint8_t> newColours(size_t(newCapacity) * size_t(newColumns), White);
        std::vector<uint16_t> newLengths(size_t(newCapacity), 0);
        std::vector<uint8_t> newWrapped(size_t(newCapacity), 0);
        const int kept = std::min(count, newCapacity);
        const int dropped = count - kept;
        const int width = std::min(columns, newColumns);
        for (int r = 0; r < kept; ++r) {
            const int slot = Slot(dropped + r);
            const size_t from = Cell(slot, 0), to = size_t(r) * size_t(newColumns);
            std::copy_n(chars.begin() + from, width, newChars.begin() + to);
            std::copy_n(colours.begin() + from, width, newColours.begin() + to);
            newLengths[size_t(r)] = uint16_t(std::min<int>(lengths[slot], newColumns));
            newWrapped[size_t(r)] = r > 0 && columns == newColumns ? wrapped[size_t(slot)] : 0;
        }
        chars.swap(newChars);
        colours.swap(newColours);
        lengths.swap(newLengths);
        wrapped.swap(newWrapped);
        columns = newColumns;
        capacity = newCapacity;
        head = 0;
        count = kept;
        curRow = std::clamp(curRow - dropped, ScreenTop(), count - 1);
        curCol = std::min(curCol, columns);
        viewTop = std::max(0, viewTop - dropped);
        shownValid = false;
    }
};

TerminalWidget::TerminalWidget(QWidget* parent) : QAbstractScrollArea(parent), d(new Impl) {
    setVerticalScrollBar(new TerminalScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Window, Qt::black);
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(1);
    UpdateFont(DefaultFontSize);
}

TerminalWidget::~TerminalWidget() {
    delete d;
}

void TerminalWidget::Feed(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d->Feed(p[i]);
    ScheduleFrame();
}

void TerminalWidget::WriteText(const QString& text, const QColor& colour) {
    const uint8_t index = d->PaletteIndex(colour);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'\n')
            d->LineFeed();
        else if (c == u'\r')
            d->curCol = 0;
        else if (c == u'\b')
            d->Backspace();
        else if (c == u'\t')
            d->Tab();
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            continue;
        // One cell per character: a pair outside the BMP shows as one '?'.
        else if (qc.isHighSurrogate())
            d->Put(u'?', index);
        else if (qc.isLowSurrogate())
            continue;
        else
            d->Put(c, index);
    }
    d->ResetAttributes();
    ScheduleFrame();
}

void TerminalWidget::Clear() {
    d->head = 0;
    d->count = 1;
    d->BlankRow(0);
    d->curRow = d->curCol = 0;
    d->follow = true;
    d->viewTop = 0;
    ScheduleFrame();
}

void TerminalWidget::SetColumns(int columns) {
    columns = std::clamp(columns, 1, MaxColumns);
    if (columns == d->columns) return;
    d->Relayout(columns, d->capacity);
    updateGeometry();
    ScheduleFrame();
}
int TerminalWidget::Columns() const {
    return d->columns;
}

void TerminalWidget::SetRows(int rows) {
    rows = std::clamp(rows, 1, MaxRows);
    if (rows == d->rows) return;
    d->Relayout(d->columns, d->scrollback + rows);
    d->rows = rows;
    d->curRow = std::max(d->curRow, d->ScreenTop());
    updateGeometry();
    ScheduleFrame();
}
int TerminalWidget::Rows() const {
    return d->rows;
}

void TerminalWidget::SetScrollback(int lines) {
    lines = std::clamp(lines, 0, MaxScrollback);
    if (lines == d->scrollback) return;
    d->Relayout(d->columns, lines + d->rows);
    d->scrollback = lines;
    ScheduleFrame();
}
int TerminalWidget::Scrollback() const {
    return d->scrollback;
}

void TerminalWidget::SetFontSize(int points) {
    UpdateFont(std::max(1, points));
}

void TerminalWidget::UpdateFont(int points) {
    const QString courier = QStringLiteral("Courier New");
    QFont f = QFontDatabase::families().contains(courier)
                  ? QFont(courier)
                  : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(points);
    d->font = f;
    setFont(f);
    const QFontMetricsF m(f);
    d->cellWidth = m.horizontalAdvance(QLatin1Char('M'));
    d->cellHeight = std::max(1, int(std::ceil(m.lineSpacing())));
    d->ascent = int(std::round(m.ascent()));
    d->metrics = m;
    std::fill(d->inkInRow.begin(), d->inkInRow.end(), 0);
    d->shownValid = false;
    updateGeometry();
    SyncScrollBar();
}

QStringList TerminalWidget::DisplayRows() const {
    QStringList out;
    out.reserve(d->count);
    for (int r = 0; r < d->count; ++r) {
        const int slot = d->Slot(r);
        out.append(QString(reinterpret_cast<const QChar*>(&d->chars[d->Cell(slot, 0)]), d->lengths[slot]));
    }
    return out;
}

QStringList TerminalWidget::Lines() const {
    const QStringList rows = DisplayRows();
    QStringList out;
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0 && d->wrapped[size_t(d->Slot(r))])
            out.last() = out.last().leftJustified(d->columns) + rows[r];
        else
            out.append(rows[r]);
    }
    return out;
}

QColor TerminalWidget::ColourAt(int line, int column) const {
    const std::vector<int> starts = d->LineStarts();
    if (line < 0 || size_t(line) >= starts.size() || column < 0) return {};
    const int row = starts[size_t(line)] + column / d->columns;
    const int end = size_t(line) + 1 < starts.size() ? starts[size_t(line) + 1] : d->count;
    if (row >= end) return {};
    return QColor(d->palette[d->colours[d->Cell(d->Slot(row), column % d->columns)]]);
}

QSize TerminalWidget::sizeHint() const {
    const int frame = 2 * frameWidth();
    const int w = int(std::ceil(d->columns * d->cellWidth)) + 2 * MarginX + frame +
                  verticalScrollBar()->sizeHint().width();
    const int h = d->rows * d->cellHeight + 2 * MarginY + frame;
    return {w, h};
}

void TerminalWidget::ScheduleFrame() {
    // Hidden (the main window behind the debug window opened at start-up), the terminal
    // takes its frame when it is shown again.
    if (!isVisible()) {
        d->frameDue = true;
        return;
    }
    if (!d->frame.isActive()) d->frame.start(FrameIntervalMs, this);
}

void TerminalWidget::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (!d->frameDue) return;
    d->frameDue = false;
    SyncScrollBar();
}

void TerminalWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != d->frame.timerId()) return QAbstractScrollArea::timerEvent(event);
    d->frame.stop();
    SyncScrollBar();
}

void TerminalWidget::SyncScrollBar() {
    const int visible = std::max(1, (viewport()->height() - MarginY) / d->cellHeight);
    const int maxTop = std::max(0, d->count - visible);
    if (d->follow) d->viewTop = maxTop;
    d->viewTop = std::min(d->viewTop, maxTop);
    d->syncing = true;
    static_cast<TerminalScrollBar*>(verticalScrollBar())->Set(maxTop, visible, d->viewTop);
    d->syncing = false;
    ShowFrame();
}

// The user moved the bar: the view stays where he put it unless that is the bottom.
void TerminalWidget::scrollContentsBy(int, int) {
    if (d->syncing) return;
    QScrollBar* bar = verticalScrollBar();
    d->follow = bar->value() >= bar->maximum();
    d->viewTop = bar->value();
    ShowFrame();
}

// Takes the rows to show from the view's top and repaints what differs from what the
// viewport shows: rows the view moved past are moved with it (a scroll of the pixels
// already there), rows whose text, colours or cursor changed are drawn anew, with their
// neighbours where a glyph reaches out of its row. A repaint still pending moves with
// the pixels it belongs to, and draws what the frame took.
void TerminalWidget::ShowFrame() {
    QWidget* view = viewport();
    const int fullRows = std::max(1, (view->height() - MarginY) / d->cellHeight);
    d->TakeScreen(d->next, d->viewTop, fullRows + 1);
    const Impl::Screen& before = d->shown;
    const Impl::Screen& after = d->next;
    const qint64 moved = after.top - before.top;
    const bool whole = !d->shownValid || view->size() != d->shownViewport || after.rows != before.rows ||
                       after.columns != before.columns || std::abs(moved) >= after.rows;
    if (whole) {
        view->update();
    } else {
        if (moved != 0) {
            view->scroll(0, int(-moved * d->cellHeight));
            if (moved > 0) view->update(0, 0, view->width(), MarginY); // the margin took a row's pixels
        }
        for (int i = 0; i < after.rows; ++i) {
            const qint64 was = i + moved;
            const bool existed = was >= 0 && was < before.rows;
            if (existed && after.SameRow(i, before, int(was))) continue;
            // Text whose ink stayed and stays inside the row repaints the row alone.
            const bool inRow = after.inRow[size_t(i)] && (!existed || before.inRow[size_t(was)]);
            const int y = MarginY + i * d->cellHeight;
            if (inRow)
                view->update(0, y, view->width(), d->cellHeight);
            else
                view->update(0, y - d->cellHeight, view->width(), 3 * d->cellHeight);
        }
    }
    std::swap(d->shown, d->next);
    d->shownValid = true;
    d->shownViewport = view->size();
}

void TerminalWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncScrollBar();
}

void TerminalWidget::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    for (const QRect& r : event->region())
        p.fillRect(r, Qt::black);
    p.setFont(d->font);
    const Impl::Screen& screen = d->shown;
    const QRegion& dirty = event->region();
    const int width = viewport()->width();
    for (int i = 0; i < screen.rows; ++i) {
        const int y = MarginY + i * d->cellHeight;
        // A row whose glyphs reach out of it is drawn for the dirty rows next to it as well.
        const QRect ink = screen.inRow[size_t(i)] ? QRect(0, y, width, d->cellHeight)
                                                  : QRect(0, y - d->cellHeight, width, 3 * d->cellHeight);
        if (!dirty.intersects(ink)) continue;
        const int length = screen.lengths[size_t(i)];
        const size_t base = screen.Cell(i, 0);
        // One drawText per run of equal colour; runs of blanks are skipped.
        for (int start = 0; start < length;) {
            const uint8_t colour = screen.colours[base + size_t(start)];
            int end = start + 1;
            while (end < length && screen.colours[base + size_t(end)] == colour)
                ++end;
            const auto* text = reinterpret_cast<const QChar*>(&screen.chars[base + size_t(start)]);
            const QStringView run(text, end - start);
            if (run.trimmed().size() > 0) {
                p.setPen(QColor(d->palette[colour]));
                p.drawText(QPointF(MarginX + start * d->cellWidth, y + d->ascent), run.toString());
            }
            start = end;
        }
    }
    // The cursor, over the text: a bar under the cell the next character goes to.
    for (int i = 0; i < screen.rows; ++i)
        if (const int col = screen.cursor[size_t(i)]; col >= 0) {
            const QRectF bar(MarginX + col * d->cellWidth, MarginY + (i + 1) * d->cellHeight - 2,
                             d->cellWidth, 2);
            p.fillRect(bar, QColor(192, 192, 192));
        }
}
