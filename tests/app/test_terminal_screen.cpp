/*
 * Feeds text, control characters and escape sequences to a terminal screen without a window and
 * checks the rows, lines and cell colours that result. The table-driven cases go through a helper
 * that feeds each input whole and again byte by byte, so parser state lost between two calls shows
 * as a difference. The other cases change one screen step by step, and their later checks depend
 * on the cursor, colour, ring contents and geometry the earlier steps left. The last case checks
 * only bounds, under random input and size changes.
 */
#include "app/TerminalScreen.h"

#include <QTest>
#include <random>

using qh::TerminalScreen;
using Rgb = TerminalScreen::Rgb;

namespace {
// The top byte is full alpha, so MakeRgb(205, 0, 0) is 0xFFCD0000. No colour made here is 0, which
// leaves 0 free to stand for "no colour at this cell" in the value_or(0) comparisons.
constexpr Rgb MakeRgb(int r, int g, int b) {
    return 0xFF000000u | (Rgb(r) << 16) | (Rgb(g) << 8) | Rgb(b);
}
constexpr Rgb White = MakeRgb(255, 255, 255);
constexpr Rgb Red = MakeRgb(205, 0, 0);
constexpr Rgb BrightRed = MakeRgb(255, 0, 0);
constexpr Rgb Green = MakeRgb(0, 205, 0);
constexpr Rgb ErrorRed = MakeRgb(255, 80, 80);

// Text and the colour of every written cell, so that two terminals can be compared whole.
QStringList Cells(const TerminalScreen& t) {
    QStringList out;
    const QStringList lines = t.Lines();
    for (int l = 0; l < lines.size(); ++l) {
        QString colours;
        // Columns count along the whole line, past any wrap. A red R comes out as "R | ffcd0000 ",
        // and a cell without a colour prints 0.
        for (int c = 0; c < lines[l].size(); ++c)
            colours += QString::number(t.ColourAt(l, c).value_or(0), 16) + ' ';
        out << lines[l] + " | " + colours;
    }
    return out;
}

// Feeds the input whole into one terminal and byte by byte into another: a split
// sequence must give the same screen.
void FeedBothWays(const QByteArray& input, TerminalScreen& whole) {
    // The second terminal starts with default settings, so the one passed in must be fresh too;
    // otherwise the two differ for reasons that have nothing to do with splitting.
    whole.Feed(input);
    TerminalScreen split;
    for (char c : input)
        split.Feed(QByteArrayView(&c, 1));
    QCOMPARE(Cells(split), Cells(whole));
}
} // namespace

class TerminalScreenTest : public QObject {
    Q_OBJECT
private slots:
    void text_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR overwrites") << QByteArray("abcdef\rXY") << QStringList{"XYcdef"};
        // A line break at the end opens a new line, so two terminated lines give three entries,
        // the last one empty.
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two", ""};
        QTest::newRow("bare LF starts a line") << QByteArray("ab\ncd") << QStringList{"ab", "cd"};
        QTest::newRow("LF CR as the console writes it") << QByteArray("a\n\rb") << QStringList{"a", "b"};
        // The first BS puts X over c. Four more from column 3 stop at column 0 instead of going
        // negative, so Y replaces a.
        QTest::newRow("BS") << QByteArray("abc\bX\b\b\b\bY") << QStringList{"YbX"};
        QTest::newRow("TAB") << QByteArray("a\tb\tc") << QStringList{"a       b       c"};
        // The dots fill columns 0 to 77 and the next multiple of 8 would be 80, outside the row.
        // The cursor stops at column 79, which leaves column 78 blank.
        QTest::newRow("TAB stops at the last column")
            << QByteArray(78, '.') + "\tX" << QStringList{QString(78, '.') + " X"};
        QTest::newRow("SGR not shown")
            << QByteArray("\x1b[1;31mred\x1b[0m ok\x1b[m") << QStringList{"red ok"};
        // The second row stays in the list as an empty line: clearing blanks the rows but does not
        // remove them.
        QTest::newRow("clear screen homes")
            << QByteArray("first\r\nsecond\x1b[2Jnew") << QStringList{"new", ""};
        QTest::newRow("cursor home") << QByteArray("first\r\nsecond\x1b[HX")
                                     << QStringList{"Xirst", "second"};
        QTest::newRow("cursor home f")
            << QByteArray("first\r\nsecond\x1b[fX") << QStringList{"Xirst", "second"};
        // Positions count from 1, so 3;5 is line index 2 after four blanks.
        QTest::newRow("position") << QByteArray("\x1b[3;5Hx\x1b[1;2Hy") << QStringList{" y", "", "    x"};
        // The default screen is 25 rows by 80 columns, so the position ends at line index 24,
        // column 79.
        QTest::newRow("position clamped") << QByteArray("\x1b[99;999Hx") << [] {
            QStringList l(25);
            l[24] = QString(79, ' ') + 'x';
            return l;
        }();
        QTest::newRow("erase to end of line") << QByteArray("abcdef\r\x1b[2C\x1b[K") << QStringList{"ab"};
        // The cursor moves back from column 6 to 3, and the erase includes the cursor's own cell:
        // d goes as well, leaving four blanks before ef.
        QTest::newRow("erase start of line") << QByteArray("abcdef\x1b[3D\x1b[1K") << QStringList{"    ef"};
        // Erasing the line does not move the cursor, so x lands at column 6.
        QTest::newRow("erase whole line") << QByteArray("abcdef\x1b[2Kx") << QStringList{"      x"};
        QTest::newRow("erase to end of screen")
            << QByteArray("l1\r\nl2\r\nl3\x1b[2;2H\x1b[J") << QStringList{"l1", "l", ""};
        // The wrap waits for the next printable character. Were it done right after the 80th, the
        // CR LF would leave an empty row in between.
        QTest::newRow("80 then CR LF: no empty row")
            << QByteArray(80, 'x') + "\r\ny" << QStringList{QString(80, 'x'), "y"};
        QTest::newRow("Windows-1252") << QByteArray("\x80\x84\x93\x94\x99 \xe4\xf6\xfc\xdf\xb0")
                                      << QStringList{QString::fromUtf8("€„“”™ äöüß°")};
        // The literal is split before b because b is a hex digit and would be read as part of the
        // \x9d escape.
        QTest::newRow("unassigned 1252 bytes dropped") << QByteArray("a\x81\x8d\x8f\x90\x9d"
                                                                     "b")
                                                       << QStringList{"ab"};
        // The length of 6 is given because the input holds a NUL byte, at which a plain C string
        // would end.
        QTest::newRow("controls dropped") << QByteArray("a\x07\x00\x01\x7f"
                                                        "b",
                                                        6)
                                          << QStringList{"ab"};
        // Covers a private mode, an unknown final byte, a character set choice, a two-byte escape,
        // and title strings ended by BEL and by ESC backslash. Just the letters between them may
        // remain.
        QTest::newRow("unknown sequences dropped") << QByteArray("a\x1b[?25l\x1b[5;7zb\x1b(Bc\x1b"
                                                                 "7d\x1b]0;title\x07"
                                                                 "e\x1b]2;t\x1b\\f")
                                                   << QStringList{"abcdef"};
        // The CAN drops the unfinished sequence, so the 5b after it is plain text.
        QTest::newRow("CAN ends a sequence") << QByteArray("a\x1b[3\x18"
                                                           "5b")
                                             << QStringList{"a5b"};
        // The number fits no integer type; it must end at the last row rather than overflow to
        // some other one.
        QTest::newRow("huge parameter") << QByteArray("\x1b[99999999999999999999;1Hx") << [] {
            QStringList l(25);
            l[24] = "x";
            return l;
        }();
        // The CR returns to column 0 and "text" covers the four characters "#aD=", so IMA stays
        // behind it.
        QTest::newRow("frame as the link carries it")
            << QByteArray("#aD=IMA\rtext\r\n") << QStringList{"textIMA", ""};
    }
    void text() {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, lines);
        TerminalScreen t;
        FeedBothWays(input, t);
        QCOMPARE(t.Lines(), lines);
    }

    void colours_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<Rgb>>("colours");
        QTest::newRow("default white") << QByteArray("a") << QList<Rgb>{White};
        QTest::newRow("red, reset") << QByteArray("\x1b[31mR\x1b[0mW") << QList<Rgb>{Red, White};
        QTest::newRow("empty SGR resets") << QByteArray("\x1b[31mR\x1b[mW") << QList<Rgb>{Red, White};
        QTest::newRow("bold is bright") << QByteArray("\x1b[1;31mR\x1b[22mr") << QList<Rgb>{BrightRed, Red};
        QTest::newRow("bright codes") << QByteArray("\x1b[91mR\x1b[97mW") << QList<Rgb>{BrightRed, White};
        QTest::newRow("39 default") << QByteArray("\x1b[32mG\x1b[39mW") << QList<Rgb>{Green, White};
        QTest::newRow("unknown ignored") << QByteArray("\x1b[4;31;99;41mR") << QList<Rgb>{Red};
        // The 31 and 32 here are arguments of the extended colour. Read as codes of their own they
        // would turn the text red or green.
        QTest::newRow("extended colour skipped")
            << QByteArray("\x1b[38;5;31mW\x1b[38;2;1;32;3mW") << QList<Rgb>{White, White};
        // An empty list makes colours() check column 0 of the last line for Green instead.
        QTest::newRow("colour survives CR LF") << QByteArray("\x1b[32m\r\nG") << QList<Rgb>{};
    }
    void colours() {
        QFETCH(QByteArray, input);
        QFETCH(QList<Rgb>, colours);
        TerminalScreen t;
        FeedBothWays(input, t);
        // Expected colours refer to the last line only.
        const int line = t.Lines().size() - 1;
        for (int c = 0; c < colours.size(); ++c)
            QCOMPARE(t.ColourAt(line, c).value_or(0), colours[c]);
        if (colours.isEmpty()) QCOMPARE(t.ColourAt(line, 0).value_or(0), Green);
    }

    // Console output in its colour; afterwards the stream is white again, also
    // when the board had chosen a colour before.
    // Long lines wrap at the column count; Lines() still gives them whole.
    void wrapsAtColumns() {
        TerminalScreen t;
        // 85 characters take rows of 80 and 5, while exactly 80 take one row with no empty row
        // after it. The red is not reset, so the y line has it too.
        const QByteArray input = "\x1b[31m" + QByteArray(85, 'r') + "\r\n" + QByteArray(80, 'y') + "\r\nz";
        FeedBothWays(input, t);
        QCOMPARE(t.DisplayRows(), (QStringList{QString(80, 'r'), QString(5, 'r'), QString(80, 'y'), "z"}));
        QCOMPARE(t.Lines(), (QStringList{QString(85, 'r'), QString(80, 'y'), "z"}));
        QCOMPARE(t.ColourAt(0, 84).value_or(0), Red);
        QCOMPARE(t.ColourAt(1, 0).value_or(0), Red);
        QVERIFY(!t.ColourAt(1, 80));

        t.Clear();
        t.SetColumns(10);
        // At width 10, abc wraps to the second row. CR goes back to the start of that row, not of
        // the whole line, so K and X leave the ten digits alone.
        t.Feed("0123456789abc\r\x1b[KX");
        QCOMPARE(t.DisplayRows(), (QStringList{"0123456789", "X"}));
        QCOMPARE(t.Lines(), QStringList{"0123456789X"});
    }

    void writeTextColourThenWhite() {
        TerminalScreen t;
        t.Feed("\x1b[32mg");
        t.Write(QString::fromUtf8("\n\rFEHLER: Größe\n\r"), ErrorRed);
        t.Feed("w");
        QCOMPARE(t.Lines(), (QStringList{"g", QString::fromUtf8("FEHLER: Größe"), "w"}));
        QCOMPARE(t.ColourAt(0, 0).value_or(0), Green);
        QCOMPARE(t.ColourAt(1, 0).value_or(0), ErrorRed);
        // The text has 13 characters, so column 12 is its last one: the colour holds to the end.
        QCOMPARE(t.ColourAt(1, 12).value_or(0), ErrorRed);
        QCOMPARE(t.ColourAt(2, 0).value_or(0), White);
        t.Write(u"x", MakeRgb(0, 255, 0));
        t.Write(u"y", White);
        QCOMPARE(t.Lines().last(), QString("wxy"));
        QCOMPARE(t.ColourAt(2, 1).value_or(0), MakeRgb(0, 255, 0));
        QCOMPARE(t.ColourAt(2, 2).value_or(0), White);
    }

    void clearEmptiesEverything() {
        TerminalScreen t;
        for (int i = 0; i < 100; ++i)
            t.Feed("line\r\n");
        t.Feed("\x1b[31mpartial");
        t.Clear();
        QCOMPARE(t.Lines(), QStringList{""});
        t.Feed("a");
        QCOMPARE(t.Lines(), QStringList{"a"});
    }

    // The ring keeps the newest lines in order however long it runs, and a smaller
    // bound set later keeps the newest ones.
    void scrollbackBounded() {
        TerminalScreen t;
        t.SetScrollback(100);
        const int total = 100 + t.Rows();
        for (int i = 0; i < 1000; ++i)
            t.Feed(QByteArray("line ") + QByteArray::number(i) + "\r\n");
        t.Feed("\x1b[31mend");
        QStringList lines = t.Lines();
        QCOMPARE(lines.size(), total);
        QCOMPARE(lines.first(), QString("line %1").arg(1000 - total + 1));
        QCOMPARE(lines[total - 2], QString("line 999"));
        QCOMPARE(lines.last(), QString("end"));
        QCOMPARE(t.ColourAt(total - 1, 0).value_or(0), Red);
        // Cursor addressing still works on the wrapped-around ring.
        t.Feed("\x1b[1;1HX");
        QCOMPARE(t.Lines()[total - t.Rows()], QString("Xine 976"));

        t.SetScrollback(10);
        lines = t.Lines();
        QCOMPARE(lines.size(), 10 + t.Rows());
        QCOMPARE(lines.last(), QString("end"));
        QCOMPARE(lines[10], QString("Xine 976"));
        // Column 4 is just behind "end". The line break then scrolls by one row and drops the
        // oldest, so "end!" becomes the last but one.
        t.Feed("\x1b[25;4H!\r\nnext");
        QCOMPARE(t.Lines().size(), 10 + t.Rows());
        QCOMPARE(t.Lines().last(), QString("next"));
        QCOMPARE(t.Lines()[10 + t.Rows() - 2], QString("end!"));
    }

    // Random bytes rich in sequences and controls, with geometry changes between
    // them: no cell is touched outside the ring (the sanitizers watch) and every
    // row stays within the width.
    void randomInputStaysInBounds() {
        TerminalScreen t;
        t.SetScrollback(50);
        // The fixed seed repeats the same run, so a failure can be reproduced.
        std::mt19937 rng(1);
        // ESC, [ and ; are repeated to be drawn more often, so that more complete sequences form.
        const QByteArray alphabet("\x1b\x1b\x1b[[[;;0123456789HfJKmABCDGd?]\\\x07\r\n\b\t\x18\x80\x9d\xe4 x");
        std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1), any(0, 255), geometry(0, 40);
        for (int round = 0; round < 40; ++round) {
            QByteArray chunk;
            for (int i = 0; i < 5000; ++i)
                chunk += i % 7 ? alphabet[pick(rng)] : char(any(rng));
            t.Feed(chunk);
            // The random chunk may have ended inside a sequence when this text arrives. The emoji
            // takes two UTF-16 units.
            t.Write(QString::fromUtf8("\n\rmixed \U0001F600 text\t!"), MakeRgb(1, 2, 3));
            switch (round % 4) {
            case 0:
                // Columns and rows get at least 1, whereas the scrollback below may become 0.
                // Every fourth round keeps the geometry.
                t.SetColumns(geometry(rng) + 1);
                break;
            case 1:
                t.SetRows(geometry(rng) + 1);
                break;
            case 2:
                t.SetScrollback(geometry(rng));
                break;
            default:
                break;
            }
            for (const QString& row : t.DisplayRows())
                QVERIFY(row.size() <= t.Columns());
            QVERIFY(t.DisplayRows().size() <= t.Scrollback() + t.Rows());
        }
    }
};

QTEST_GUILESS_MAIN(TerminalScreenTest)
#include "test_terminal_screen.moc"
