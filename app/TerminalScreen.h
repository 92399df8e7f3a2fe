#pragma once
#include <QByteArrayView>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>

namespace qh {

// What the terminal holds, without a widget: the received stream (Windows-1252 text
// with the VT100/ANSI subset a board uses: CR, LF, BS, TAB, SGR colours, clear
// screen, cursor home and position, erase line), the console's coloured text, and a
// bounded scrollback of rows, long lines wrapped at the width. The board sends
// whatever it likes: no input reads or writes outside the rows.
class TerminalScreen {
public:
    // 0xAARRGGBB, the layout of QRgb.
    using Rgb = uint32_t;
    static constexpr Rgb DefaultColour = 0xFFFFFFFF;

    static constexpr int DefaultScrollback = 5000;
    static constexpr int DefaultColumns = 80;
    static constexpr int DefaultRows = 25;
    static constexpr int MaxColumns = 1000;
    static constexpr int MaxRows = 500;
    static constexpr int MaxScrollback = 1000000;

    explicit TerminalScreen(int columns = DefaultColumns, int rows = DefaultRows,
                            int scrollback = DefaultScrollback);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Received bytes. Escape sequences may be split over calls.
    void Feed(QByteArrayView bytes);
    // Console output in a colour; \n and \r act as LF and CR. The stream's colour
    // is the default again afterwards.
    void Write(QStringView text, Rgb colour);
    // Empties screen and scrollback; the cursor goes home.
    void Clear();

    // Each returns whether the geometry changed; the values are clamped to the limits.
    bool SetColumns(int columns);
    int Columns() const;
    bool SetRows(int rows);
    int Rows() const;
    bool SetScrollback(int lines);
    int Scrollback() const;

    // Scrollback first, one entry per line; a line wrapped over several rows is one entry.
    QStringList Lines() const;
    // Colour of a character of Lines()[line]; none past the line's rows.
    std::optional<Rgb> ColourAt(int line, int column) const;
    // The rows, each at most Columns() wide.
    QStringList DisplayRows() const;

    // Row by row, for drawing: row 0 is the oldest kept.
    int RowCount() const;
    int RowLength(int row) const;
    const char16_t* RowText(int row) const;
    // Palette indices, one per character of the row.
    const uint8_t* RowColours(int row) const;
    Rgb PaletteColour(uint8_t index) const;
    // The cursor's row; its column may equal Columns() (the next character wraps).
    int CursorRow() const;
    int CursorColumn() const;
    // Rows dropped from the top so far: row r is line DroppedRows() + r of the session.
    qint64 DroppedRows() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qh
