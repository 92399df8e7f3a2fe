/*
 * Checks that scope recordings survive as CSV: the number text, the header bytes, the rows of a
 * merged recording, and reading such files back. Expected bytes are spelt out, so a change in
 * separators, line ends or code page shows at once. For reading, Load flattens what the parser's
 * callback delivers into strings, which the data rows then compare together with the parser's
 * counts. The writer starts its index at 0, while the reader hands out sample numbers from 1, so
 * the row "0;1;2" comes back as points at x=1.
 */
#include "debug/ScopeCsv.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using namespace qh;

namespace {

// A load as text: header facts, then "c:x=v" for every point in file order.
struct Loaded {
    CsvLoadInfo info;
    QStringList points;
};

// Parses in one go and keeps the points in the order of the callbacks, so a comparison also checks
// the order of rows and channels.
Loaded Load(const QByteArray& bytes, char dec = '.') {
    Loaded out;
    // The callback gets one row: its sample number x, the values by channel, and a mask whose bit
    // c says that channel c had a readable value. A value without its bit is not looked at.
    out.info = CsvReader::Parse(bytes, dec, nullptr, [&](int x, const float* v, uint32_t present) {
        for (int c = 0; c < 32; ++c)
            if (present >> c & 1u)
                out.points << QStringLiteral("%1:%2=%3").arg(c).arg(x).arg(double(v[c]), 0, 'g', 17);
    });
    return out;
}

QByteArray Format(double v, char dec) {
    // FormatCsvNumber returns the end of the text it wrote, so the length comes from the pointer
    // difference and no terminating null is needed. For NaN the end equals the start, which gives
    // an empty array.
    char buf[CsvNumberMaxChars];
    return QByteArray(buf, FormatCsvNumber(buf, v, dec) - buf);
}

} // namespace

class ScopeCsvTest : public QObject {
    Q_OBJECT
private slots:
    // The number text must be what '%.15g' prints, with the user's separator.
    void numbersAsPrintfG_data() {
        QTest::addColumn<double>("v");
        // The values sit around the places where '%.15g' changes its form: 123456789012345 has 15
        // digits and prints in full, while 1e15 needs 16 and becomes "1e+15". Negative zero keeps
        // its sign, and 0.1f shows its single-precision error as 0.100000001490116.
        for (double v : {0.0, -0.0, 1.0, -5.0, 1234.0, -32768.0, 32767.0, 1.5, -2.25, double(0.1f), 1.0 / 3,
                         123456789012345.0, 1e15, -1e15, 1234567890123456789.0, 1e-5, 2.5e-300, 1e300,
                         std::numeric_limits<double>::infinity()})
            QTest::newRow(qPrintable(QString::number(v, 'g', 17))) << v;
    }
    void numbersAsPrintfG() {
        QFETCH(double, v);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", v);
        QCOMPARE(Format(v, '.'), QByteArray(expected));
        // The text holds at most one point and no digit grouping, so replacing '.' touches just
        // the decimal separator.
        QCOMPARE(Format(v, ','), QByteArray(expected).replace('.', ','));
    }

    // NaN stands for "no value here": the field stays empty between its separators instead of
    // reading "nan".
    void missingValueIsEmpty() { QCOMPARE(Format(std::nan(""), '.'), QByteArray()); }

    void decimalByte() {
        QCOMPARE(CsvDecimalByte(QLatin1Char('.')), '.');
        QCOMPARE(CsvDecimalByte(QLatin1Char(',')), ',');
        QCOMPARE(CsvDecimalByte(QChar(0x066B)), '.'); // not in the file's code page
        // The semicolon already separates the fields, so it can't serve as decimal separator and
        // the point is used.
        QCOMPARE(CsvDecimalByte(QLatin1Char(';')), '.');
    }

    void writerBytes() {
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.csv");
        CsvWriter w;
        // The titles leave out the index column; the writer puts "Index" in front itself.
        QVERIFY(w.Open(path, {"Gier", "Nick ä"}, QLatin1Char(','), nullptr));
        const double r0[] = {12, -5};
        const double r1[] = {1.5, std::nan("")};
        w.AddRow(r0);
        w.AddRow(r1);
        // Counts data rows, without the header.
        QCOMPARE(w.Rows(), 2);
        // Close comes before the file is read, so that rows still held in a buffer are on disk by
        // then.
        QVERIFY(w.Close());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // With ',' chosen, 1.5 becomes "1,5"; the NaN of the second row leaves an empty field
        // after the last separator. The ä is the single byte E4.
        QCOMPARE(f.readAll(), QByteArray("\"Index\";\"Gier\";\"Nick \xE4\"\r\n0;12;-5\r\n1;1,5;\r\n"));
    }

    // Channel names come from the board in Windows-1252; the header keeps them so.
    // Rows follow the sample numbers of all series together: a gap or an empty series
    // leaves its field empty, and a series left out of the columns still sets the rows.
    void mergedRows() {
        struct Sample {
            double key, value;
        };
        // Keys are sample numbers from 1, and the row index is the key less one: key 2 of a and b
        // meets in the row "1;20;2,5;".
        const std::vector<Sample> a{{1, 10}, {2, 20}, {4, 40}}, b{{2, 2.5}, {3, 3}}, none, c{{5, 7}};
        const std::vector<std::span<const Sample>> series{a, b, none, c};
        QByteArray out("head\r\n");
        // The list holds positions in series. Series c is not among them, yet its key 5 stretches
        // the output to index 4, whose fields are then empty.
        AppendMergedCsvRows(out, series, {0, 1, 2}, ',');
        QCOMPARE(out, QByteArray("head\r\n"
                                 "0;10;;\r\n"
                                 "1;20;2,5;\r\n"
                                 "2;;3;\r\n"
                                 "3;40;;\r\n"
                                 "4;;;\r\n"));
        // Without a single sample there is no last key, so no row is added.
        QByteArray empty;
        AppendMergedCsvRows(empty, std::vector<std::span<const Sample>>{none}, {0}, '.');
        QCOMPARE(empty, QByteArray());
    }

    void headerInWindows1252() {
        QByteArray out;
        AppendCsvHeader(out, {QString::fromUtf8("€ Strom"), QString::fromUtf8("Höhe")});
        // 0x80 is the euro sign in Windows-1252 but not in Latin-1, so this byte tells the two
        // encodings apart.
        QCOMPARE(out, QByteArray("\"Index\";\"\x80 Strom\";\"H\xF6he\"\r\n"));
    }

    // Titles as the board may name its channels: quotes, separators and line ends in
    // a title come back as they were, and the rows after the header stay rows.
    void quotedTitlesComeBack_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("quote") << QStringLiteral("Gas \"roh\"");
        QTest::newRow("quote at the end") << QStringLiteral("A\"");
        QTest::newRow("only quotes") << QStringLiteral("\"\"");
        QTest::newRow("CR LF") << QStringLiteral("Nick\r\nWinkel");
        QTest::newRow("LF") << QStringLiteral("Roll\n");
        QTest::newRow("separators") << QStringLiteral("a;b,c");
        // An empty title must still hold its column. Bare separators in a row count as one when
        // read, so without its quotes the title would vanish and "B" would move to channel 0.
        QTest::newRow("empty") << QString();
    }
    void quotedTitlesComeBack() {
        QFETCH(QString, title);
        QByteArray bytes;
        AppendCsvHeader(bytes, {title, QStringLiteral("B")});
        bytes += "0;1;2\r\n1;3;4\r\n";
        const Loaded got = Load(bytes);
        QCOMPARE(got.info.titles, (QStringList{title, QStringLiteral("B")}));
        // A line end inside a quoted title must not start a record; otherwise this count would be
        // too high and the points would shift.
        QCOMPARE(got.info.records, 2);
        QCOMPARE(got.points, (QStringList{"0:1=1", "1:1=2", "0:2=3", "1:2=4"}));
    }

    void writerOpenFails() {
        CsvWriter w;
        QString error;
        QVERIFY(!w.Open("/nonexistent-dir/x.csv", {}, QLatin1Char('.'), &error));
        QVERIFY(!error.isEmpty());
        w.AddRow(std::span<const double>()); // harmless when not open
        // Closing a writer that never opened a file counts as success.
        QVERIFY(w.Close());
    }

    void parse_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<char>("dec");
        // Counts the header too, and a last line without a line end; records leaves the header
        // out.
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("records");
        // Fields without a usable value: unreadable ones and ones missing at the end of a row.
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("points");
        QTest::newRow("comma file") << QByteArray("\"Index\",A,B\r\n0,1,2\r\n1,3,4\r\n") << '.' << 3 << 2 << 0
                                    << QStringList{"A", "B"}
                                    << QStringList{"0:1=1", "1:1=2", "0:2=3", "1:2=4"};
        QTest::newRow("semicolon file, no final line end")
            << QByteArray("\"Index\";\"Gas\"\r\n0;-7\r\n1;8") << '.' << 3 << 2 << 0 << QStringList{"Gas"}
            << QStringList{"0:1=-7", "0:2=8"};
        // Leading separators are dropped and a run of them, mixed or not, counts as one:
        // ";0;;;5,,6;" reads as 0, 5 and 6.
        QTest::newRow("runs of separators")
            << QByteArray(";;\"Index\";;,\"A\";\"B\"\r\n;0;;;5,,6;\r\n") << '.' << 2 << 1 << 0
            << QStringList{"A", "B"} << QStringList{"0:1=5", "1:1=6"};
        // The unreadable x keeps its place, so 7 still belongs to channel 1. The index field 5 is
        // not used for x: the first record is sample 1.
        QTest::newRow("bad value skipped") << QByteArray("\"Index\";\"A\";\"B\"\r\n5;x;7\r\n") << '.' << 2
                                           << 1 << 1 << QStringList{"A", "B"} << QStringList{"1:1=7"};
        // The first record lacks B and the empty line lacks both channels, which makes three
        // skipped. The empty line still takes sample number 2, so the next record lands at x=3.
        QTest::newRow("missing fields and an empty line")
            << QByteArray("Index;A;B\r\n0;1\r\n\r\n2;3;4\r\n") << '.' << 4 << 3 << 3 << QStringList{"A", "B"}
            << QStringList{"0:1=1", "0:3=3", "1:3=4"};
        // A comma separates fields even when it is the decimal separator, so "1,5" becomes 1 for A
        // and 5 for B.
        QTest::newRow("decimal comma splits the field")
            << QByteArray("Index;A;B\r\n0;1,5\r\n") << ',' << 2 << 1 << 0 << QStringList{"A", "B"}
            << QStringList{"0:1=1", "1:1=5"};
        QTest::newRow("user's separator")
            << QByteArray("Index;A;B;C\r\n0;2.5;1e3; -4 \r\n") << '.' << 2 << 1 << 0
            << QStringList{"A", "B", "C"} << QStringList{"0:1=2.5", "1:1=1000", "2:1=-4"};
        QTest::newRow("point with another separator")
            << QByteArray("Index;A;B\r\n0;2.5;3\r\n") << '\'' << 2 << 1 << 1 << QStringList{"A", "B"}
            << QStringList{"1:1=3"};
        QTest::newRow("other separator read") << QByteArray("Index;A\r\n0;2'5\r\n") << '\'' << 2 << 1 << 0
                                              << QStringList{"A"} << QStringList{"0:1=2.5"};
        // Values are stored as float: 16777217 is 2^24 + 1, which float can't hold, and rounds to
        // 16777216.
        QTest::newRow("single precision")
            << QByteArray("Index;A\r\n0;0.1\r\n1;16777217\r\n") << '.' << 3 << 2 << 0 << QStringList{"A"}
            << QStringList{QString("0:1=%1").arg(double(0.1f), 0, 'g', 17), "0:2=16777216"};
        // Finite decimal numbers within float's range are accepted, so 1e99 fails although a
        // double could hold it. The record still counts.
        QTest::newRow("not numbers") << QByteArray("Index;A;B;C;D;E\r\n0;inf;nan;1e99;0x10;++1\r\n") << '.'
                                     << 2 << 1 << 5 << QStringList{"A", "B", "C", "D", "E"} << QStringList{};
        QTest::newRow("LF and CR line ends") << QByteArray("Index;A\n0;1\r2;3\n") << '.' << 3 << 2 << 0
                                             << QStringList{"A"} << QStringList{"0:1=1", "0:2=3"};
        QTest::newRow("header only") << QByteArray("\"Index\";\"A\"\r\n") << '.' << 1 << 0 << 0
                                     << QStringList{"A"} << QStringList{};
        QTest::newRow("empty file") << QByteArray() << '.' << 0 << 0 << 0 << QStringList{} << QStringList{};
        QTest::newRow("Windows-1252 title") << QByteArray("Index;\"\x80 Strom\"\r\n") << '.' << 1 << 0 << 0
                                            << QStringList{QString::fromUtf8("€ Strom")} << QStringList{};
        QTest::newRow("quoted header")
            << QByteArray("\"Index\";\"a\"\"b\";\"c;d\"\r\n0;1;2\r\n") << '.' << 2 << 1 << 0
            << QStringList{"a\"b", "c;d"} << QStringList{"0:1=1", "1:1=2"};
        // In a data row the quotes stay part of the field, so "1" in quotes is no number and is
        // skipped.
        QTest::newRow("quotes only removed from the header")
            << QByteArray("\"In\"dex\";\"A\"\"\r\n0;\"1\"\r\n") << '.' << 2 << 1 << 1 << QStringList{"A"}
            << QStringList{};
    }
    void parse() {
        QFETCH(QByteArray, bytes);
        QFETCH(char, dec);
        const Loaded got = Load(bytes, dec);
        QTEST(got.info.lines, "lines");
        QTEST(got.info.records, "records");
        QTEST(int(got.info.skipped), "skipped");
        QTEST(got.info.titles, "titles");
        QTEST(got.points, "points");
        // headerFields includes the index column, hence one more than the titles; an empty file
        // has no header at all.
        QCOMPARE(got.info.headerFields, got.info.titles.size() + (bytes.isEmpty() ? 0 : 1));
    }

    // 34 channel columns: the last two have no series and count as skipped.
    void channelsBeyond31AreSkipped() {
        QByteArray text = "Index";
        for (int c = 0; c < 34; ++c)
            text += ";T" + QByteArray::number(c);
        text += "\r\n0";
        // Value and channel number are equal, so a shifted column would show in the last point.
        for (int c = 0; c < 34; ++c)
            text += ";" + QByteArray::number(c);
        text += "\r\n";
        const Loaded got = Load(text);
        QCOMPARE(got.info.titles.size(), 34);
        QCOMPARE(got.points.size(), 32);
        QCOMPARE(got.points.last(), QString("31:1=31"));
        // The mask has 32 bits, for channels 0 to 31; the fields of channels 32 and 33 are the two
        // skipped.
        QCOMPARE(got.info.skipped, 2);
    }
};

QTEST_GUILESS_MAIN(ScopeCsvTest)
#include "test_scope_csv.moc"
