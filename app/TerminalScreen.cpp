/*
 * Turns a byte stream with VT100-style escape sequences, and coloured text from the program, into
 * a grid of characters and palette indices with scrollback. Feed runs each byte through a state
 * machine that leads to Put, a cursor move, an erase or a colour change; Write goes round the
 * state machine but shares its cursor and rows. Rows live in a ring and are numbered from the
 * oldest one kept, the last of them being the visible screen, so the numbers shift when a full
 * ring drops a row. Changes of geometry copy the surviving rows into new storage through Relayout.
 */
#include "app/TerminalScreen.h"

#include "base/Windows1252.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace qh {

namespace {

constexpr TerminalScreen::Rgb MakeRgb(int r, int g, int b) {
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
constexpr int Red(TerminalScreen::Rgb c) {
    return int((c >> 16) & 0xFF);
}
constexpr int Green(TerminalScreen::Rgb c) {
    return int((c >> 8) & 0xFF);
}
constexpr int Blue(TerminalScreen::Rgb c) {
    return int(c & 0xFF);
}

// Palette slots: 0..7 the normal ANSI colours, 8..15 the bright ones, then the
// default white; colours of console output are added behind them. Blue is lighter
// than the classic one, which hardly reads on black.
constexpr uint8_t White = 16;
// Cells store a palette index in one byte, so 256 entries are the most that can be addressed.
constexpr int MaxPalette = 256;
constexpr std::array<TerminalScreen::Rgb, 17> AnsiColours = {
    MakeRgb(0, 0, 0),       MakeRgb(205, 0, 0),   MakeRgb(0, 205, 0),   MakeRgb(205, 205, 0),
    MakeRgb(59, 120, 255),  MakeRgb(205, 0, 205), MakeRgb(0, 205, 205), MakeRgb(229, 229, 229),
    MakeRgb(127, 127, 127), MakeRgb(255, 0, 0),   MakeRgb(0, 255, 0),   MakeRgb(255, 255, 0),
    MakeRgb(120, 160, 255), MakeRgb(255, 0, 255), MakeRgb(0, 255, 255), MakeRgb(255, 255, 255),
    MakeRgb(255, 255, 255)};
static_assert(AnsiColours[White] == TerminalScreen::DefaultColour);

constexpr int MaxParams = 16;
constexpr int MaxParamValue = 9999;
// An OSC or DCS string that never ends must not swallow the board's output for good.
constexpr int MaxStringLength = 512;

enum class State { Ground, Escape, EscapeIntermediate, Csi, CsiIgnore, String, StringEscape };

} // namespace

struct TerminalScreen::Impl {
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
    // Rows the ring has dropped at its head, also by a smaller geometry.
    qint64 droppedRows = 0;

    // Cursor; curCol == columns means "after the last column": the next
    // character wraps, a CR LF does not leave an empty row behind.
    int curRow = 0;
    int curCol = 0;

    State state = State::Ground;
    std::array<int, MaxParams> params{};
    int paramIndex = 0;
    bool paramOverflow = false;
    // Set by a leading '<', '=', '>' or '?'; such a sequence is read to its end but not carried
    // out.
    bool privateMarker = false;
    int stringLength = 0;

    int fg = -1; // -1: default
    bool bold = false;
    uint8_t colour = White;
    std::vector<Rgb> palette{AnsiColours.begin(), AnsiColours.end()};

    Impl(int columns, int rows, int scrollback)
        : columns(columns), rows(rows), scrollback(scrollback), capacity(scrollback + rows) {
        Allocate();
    }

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
    // First row of the visible screen: with 100 rows kept and 24 visible it is 76, and until the
    // screen has filled it is 0.
    int ScreenTop() const { return std::max(0, count - rows); }

    // Blanks the columns from..to, without to itself. If that reaches the end of the used cells,
    // the row gets shorter: with 10 cells in use, blanking 4..80 leaves a length of 4, while
    // blanking 0..5 keeps 10, because the cells behind still count.
    void BlankCells(int slot, int from, int to) {
        std::fill(chars.begin() + Cell(slot, from), chars.begin() + Cell(slot, to), u' ');
        std::fill(colours.begin() + Cell(slot, from), colours.begin() + Cell(slot, to), White);
        if (to >= lengths[slot]) lengths[slot] = uint16_t(std::min<int>(lengths[slot], from));
    }
    void BlankRow(int slot) {
        BlankCells(slot, 0, columns);
        wrapped[size_t(slot)] = 0;
    }

    // Adds an empty row at the bottom. In a full ring it reuses the oldest row's slot: head moves
    // on, count stays, and what was row r becomes row r - 1. The slot is blanked in both cases,
    // because Clear leaves old text in slots it no longer counts.
    void AppendRow() {
        int slot;
        if (count < capacity) {
            slot = Slot(count);
            ++count;
        } else {
            slot = head;
            head = (head + 1) % capacity;
            ++droppedRows;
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
            // Set after LineFeed, because only then is curRow the continuing row, and a newly
            // appended row has just had its flag cleared.
            wrapped[size_t(Slot(curRow))] = 1;
        }
        const int slot = Slot(curRow);
        const size_t i = Cell(slot, curCol);
        chars[i] = c;
        colours[i] = col;
        if (lengths[slot] <= curCol) lengths[slot] = uint16_t(curCol + 1);
        ++curCol;
    }

    // Moves the cursor only; the character stays until it is overwritten. Column 0 is the limit,
    // even in a row that continues the one above.
    void Backspace() {
        if (curCol > 0) --curCol;
    }
    void Tab() {
        // Stops lie at every eighth column: 3 goes to 8, and 8 to 16. At a width of 80, column 75
        // goes to 79 and not to 80, where the next character would wrap.
        if (curCol < columns - 1) curCol = std::min((curCol / 8 + 1) * 8, columns - 1);
    }

    // Row and column relative to the visible screen, 0-based. Rows of the screen
    // that were never written come into being here.
    void MoveTo(int row, int col) {
        row = std::clamp(row, 0, rows - 1);
        // While the screen is not yet full, ScreenTop() is 0 and stays 0 as the missing rows are
        // added; once it is full, target is below count and nothing is added. So target stays
        // right and no row is dropped here.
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
            // The cursor's own cell is included. The limit matters when the cursor waits behind
            // the last column, where col + 1 would reach into the next slot's cells.
            BlankCells(Slot(curRow), 0, std::min(col + 1, columns));
        } else if (mode == 2 || mode == 3) {
            for (int r = top; r < count; ++r)
                BlankRow(Slot(r));
            // Boards written against DOS-style terminals expect the cursor home.
            curRow = top;
            curCol = 0;
        }
    }

    // The cursor stays where it is. Modes 0 and 1 keep the wrapped flag, so the row still belongs
    // to the line above; mode 2 goes through BlankRow, which clears it.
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
        // Bold picks the bright slot, so red 1 becomes 9. Colours set by 90..97 are in 8..15
        // already, and the default white is left as it is.
        if (fg < 8 && bold) return uint8_t(fg + 8);
        return uint8_t(fg);
    }

    void ResetAttributes() {
        fg = -1;
        bold = false;
        colour = White;
    }

    // Takes the n parameters in order, later ones overriding earlier ones; a bare ESC[m arrives as
    // a single 0 and resets. For 38;5;196;1 the loop steps over 5 and 196 and then reads 1 as
    // bold.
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

    // Parameters that were not sent are 0 from StartCsi, and arg reads 0 as 1: ESC[H goes to the
    // top left and ESC[A goes up one row. J and K take the raw value, because 0 is a mode of its
    // own there.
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
            // MoveTo counts from the top of the visible screen, curRow from the oldest row kept,
            // hence the subtraction. MoveTo also holds the result on the screen.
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
        // Only ESC, CAN and SUB change the state; after any other control an unfinished sequence
        // goes on with its next byte.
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

    // The state is kept between calls, so a sequence may be split at any point between two blocks
    // of input.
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
        // ESC ( B passes through here: '(' leads into this state and 'B' ends it, with nothing
        // shown.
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
                    // The cap keeps p * 10 from overflowing however many digits arrive: 99999 is
                    // held at 9999.
                    p = std::min(p * 10 + (b - '0'), MaxParamValue);
                }
            } else if (b == ';' || b == ':') {
                // Digits behind the sixteenth parameter are dropped, so the last slot keeps its
                // own value and the sequence is still carried out.
                if (paramIndex + 1 < MaxParams)
                    ++paramIndex;
                else
                    paramOverflow = true;
            } else if (b >= 0x3C && b <= 0x3F) {
                // The marker has to come ahead of the digits: ESC[?25h is read to its end without
                // effect, while ESC[2? goes to CsiIgnore.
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
            // The counter comes last in the test, so BEL, CAN and SUB end the string uncounted.
            // The 513th counted byte is swallowed and ends it too; what follows is shown again.
            if (b == 0x07 || b == 0x18 || b == 0x1A || ++stringLength > MaxStringLength)
                state = State::Ground;
            else if (b == 0x1B)
                state = State::StringEscape;
            return;
        case State::StringEscape:
            if (b == '\\')
                state = State::Ground;
            else {
                // ESC without a backslash behind it starts a new sequence: the string is given up
                // and this byte is read as the one after ESC. The nesting ends there, as the
                // Escape state does not call Feed.
                state = State::Escape;
                Feed(b);
            }
            return;
        }
    }

    // First row of each line (wrapped rows belong to the line above them).
    std::vector<int> LineStarts() const {
        std::vector<int> starts;
        for (int r = 0; r < count; ++r)
            if (r == 0 || !wrapped[size_t(Slot(r))]) starts.push_back(r);
        return starts;
    }

    // Entries are never removed or moved, so the indices in stored cells stay valid. The first
    // match wins, which makes plain white 15 and not White.
    uint8_t PaletteIndex(Rgb rgb) {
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
            const long dr = Red(palette[i]) - Red(rgb), dg = Green(palette[i]) - Green(rgb),
                       db = Blue(palette[i]) - Blue(rgb);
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
        // With 1000 rows in use and room for 600, rows 400..999 survive, and a cursor in row 990
        // moves to 590.
        const int kept = std::min(count, newCapacity);
        const int dropped = count - kept;
        const int width = std::min(columns, newColumns);
        for (int r = 0; r < kept; ++r) {
            // Slot and Cell need the old head, capacity and columns, so these change only after
            // the copy.
            const int slot = Slot(dropped + r);
            const size_t from = Cell(slot, 0), to = size_t(r) * size_t(newColumns);
            std::copy_n(chars.begin() + from, width, newChars.begin() + to);
            std::copy_n(colours.begin() + from, width, newColours.begin() + to);
            newLengths[size_t(r)] = uint16_t(std::min<int>(lengths[slot], newColumns));
            // Rows are not wrapped anew for another width, so the flags are dropped and each row
            // becomes a line of its own. Row 0 has no row above it to continue.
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
        droppedRows += dropped;
    }
};

// Sizes out of range are clamped, not refused. At least one row and one column remain, which the
// ring and the divisions by columns depend on.
TerminalScreen::TerminalScreen(int columns, int rows, int scrollback)
    : d(std::make_unique<Impl>(std::clamp(columns, 1, MaxColumns), std::clamp(rows, 1, MaxRows),
                               std::clamp(scrollback, 0, MaxScrollback))) {}
TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::Feed(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d->Feed(p[i]);
}

// Writes at the same cursor as the board's output. An escape sequence that Feed has half read
// stays pending, since the state is not touched, and an ESC within text is dropped like the other
// controls.
void TerminalScreen::Write(QStringView text, Rgb colour) {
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
    // Board output that follows starts in the default colour, whatever it had set before.
    d->ResetAttributes();
}

// Only slot 0 is blanked; AppendRow blanks the others as they come back into use. DroppedRows()
// does not count the rows cleared here.
void TerminalScreen::Clear() {
    d->head = 0;
    d->count = 1;
    d->BlankRow(0);
    d->curRow = d->curCol = 0;
}

bool TerminalScreen::SetColumns(int columns) {
    columns = std::clamp(columns, 1, MaxColumns);
    if (columns == d->columns) return false;
    d->Relayout(columns, d->capacity);
    return true;
}
int TerminalScreen::Columns() const {
    return d->columns;
}

bool TerminalScreen::SetRows(int rows) {
    rows = std::clamp(rows, 1, MaxRows);
    if (rows == d->rows) return false;
    d->Relayout(d->columns, d->scrollback + rows);
    d->rows = rows;
    // Relayout placed the cursor by the old number of rows. With 100 rows kept and the screen cut
    // from 24 to 10, its top moves from 76 to 90, and a cursor in row 80 has to follow.
    d->curRow = std::max(d->curRow, d->ScreenTop());
    return true;
}
int TerminalScreen::Rows() const {
    return d->rows;
}

bool TerminalScreen::SetScrollback(int lines) {
    lines = std::clamp(lines, 0, MaxScrollback);
    if (lines == d->scrollback) return false;
    d->Relayout(d->columns, lines + d->rows);
    d->scrollback = lines;
    return true;
}
int TerminalScreen::Scrollback() const {
    return d->scrollback;
}

QStringList TerminalScreen::DisplayRows() const {
    QStringList out;
    out.reserve(d->count);
    for (int r = 0; r < d->count; ++r)
        out.append(QString(reinterpret_cast<const QChar*>(RowText(r)), RowLength(r)));
    return out;
}

QStringList TerminalScreen::Lines() const {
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

// Counts columns through the wrapped rows of a line: at a width of 80, column 165 is cell 5 of its
// third row. Behind the line's last row the result is empty; unused cells within a row give the
// default colour.
std::optional<TerminalScreen::Rgb> TerminalScreen::ColourAt(int line, int column) const {
    const std::vector<int> starts = d->LineStarts();
    if (line < 0 || size_t(line) >= starts.size() || column < 0) return {};
    const int row = starts[size_t(line)] + column / d->columns;
    const int end = size_t(line) + 1 < starts.size() ? starts[size_t(line) + 1] : d->count;
    if (row >= end) return {};
    return d->palette[d->colours[d->Cell(d->Slot(row), column % d->columns)]];
}

int TerminalScreen::RowCount() const {
    return d->count;
}
int TerminalScreen::RowLength(int row) const {
    return d->lengths[size_t(d->Slot(row))];
}
// The text has no terminating null, so read RowLength(row) characters at most. A change of
// geometry replaces the storage and makes the pointer invalid.
const char16_t* TerminalScreen::RowText(int row) const {
    return &d->chars[d->Cell(d->Slot(row), 0)];
}
const uint8_t* TerminalScreen::RowColours(int row) const {
    return &d->colours[d->Cell(d->Slot(row), 0)];
}
TerminalScreen::Rgb TerminalScreen::PaletteColour(uint8_t index) const {
    return index < d->palette.size() ? d->palette[index] : DefaultColour;
}
int TerminalScreen::CursorRow() const {
    return d->curRow;
}
// Equals Columns() while the cursor waits behind the last column, so it is not always the index of
// a cell.
int TerminalScreen::CursorColumn() const {
    return d->curCol;
}
// Lets a reader follow a row as the ring moves on: row 500 at a value of 3 is row 497 once the
// value is 6.
qint64 TerminalScreen::DroppedRows() const {
    return d->droppedRows;
}

} // namespace qh
