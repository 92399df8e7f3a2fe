// The terminal's stream parser and scrollback, fed what a board might send: chunks
// whose sizes come from the input, console text between them, and now and then a
// new geometry, all on a small screen so the ring wraps quickly.
#include "app/TerminalScreen.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qh::TerminalScreen screen(12, 4, 8);
    size_t pos = 0;
    while (pos < size) {
        const uint8_t control = data[pos++];
        const size_t chunk = 1 + control % 64;
        const size_t n = chunk < size - pos ? chunk : size - pos;
        const char* bytes = reinterpret_cast<const char*>(data + pos);
        switch (control >> 6) {
        case 0:
        case 1:
            screen.Feed(QByteArrayView(bytes, qsizetype(n)));
            break;
        case 2:
            screen.Write(QString::fromUtf8(bytes, qsizetype(n)), 0xFF000000u | control);
            break;
        default:
            if (n > 0) {
                const int value = uint8_t(bytes[0]) % 40;
                if (control & 1)
                    screen.SetColumns(value);
                else if (control & 2)
                    screen.SetRows(value);
                else
                    screen.SetScrollback(value);
            }
            break;
        }
        pos += n;
    }
    unsigned sum = 0;
    for (int r = 0; r < screen.RowCount(); ++r) {
        const int length = screen.RowLength(r);
        if (length > screen.Columns()) __builtin_trap();
        for (int c = 0; c < length; ++c)
            sum += screen.RowText(r)[c] + screen.PaletteColour(screen.RowColours(r)[c]);
    }
    if (screen.CursorRow() < 0 || screen.CursorRow() >= screen.RowCount() ||
        screen.CursorColumn() > screen.Columns())
        __builtin_trap();
    return int(sum & 0);
}
