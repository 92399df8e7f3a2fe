/*
 * Runs qhtool's csv commands on small files in temporary folders and checks exit codes, printed
 * figures and drawn pictures. The statistics test is table driven: a row gives the file's text,
 * extra options and the expected figures, which are compared with the JSON output one by one
 * before the lines of the text output are counted. The usage and plot tests start from one
 * generated text that is the same on every call, so an input can be checked against a fresh copy
 * afterwards. Every test function makes its own folder, so the tests need no order among
 * themselves.
 */
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>

using namespace qh;

namespace {

// describe()'s rows, in its order.
const char* const Figures[] = {"count", "mean", "std", "min", "25%", "50%", "75%", "max"};
using Described = std::vector<std::optional<double>>; // none: NaN (std of one value)

// One channel's expected result. The figures are matched to JSON keys by position alone, so their
// order must stay that of Figures.
struct Expected {
    QString name;
    Described figures;
};

} // namespace
// QFETCH and addColumn need the type known to Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace, which is closed here and opened
// again below.
Q_DECLARE_METATYPE(std::vector<Expected>)

namespace {

// Ends the whole run when the file cannot be written completely, since a short input would show up
// later as wrong figures.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
    return f.fileName();
}

// A file that cannot be opened reads as empty, so a comparison with real content fails instead of
// needing its own check.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files a test plots: two channels over 40 rows.
QByteArray Wave() {
    // Nick is cut towards zero and Roll is a straight line from -50 to 67. Row 5, for example, is
    // 5;84;-35, from 100 * sin(1) = 84.1 and 5 * 3 - 50.
    QByteArray csv = "\"Index\";\"Nick\";\"Roll\"\r\n";
    for (int i = 0; i < 40; ++i)
        csv += QByteArray::number(i) + ';' + QByteArray::number(int(100 * std::sin(i / 5.0))) + ';' +
               QByteArray::number(i * 3 - 50) + "\r\n";
    return csv;
}

} // namespace

class CsvCliTest : public QObject {
    Q_OBJECT

private slots:
    // The figures pandas.DataFrame.describe() gives for each file, taken once from pandas
    // (values the scope's loader skips read as NaN there: pd.to_numeric(errors='coerce')).
    void statsEqualDescribe_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<std::vector<Expected>>("expected");
        // Quartiles sit at position q * (n - 1) of the sorted values. Nick sorts to -12, -5, -1,
        // 0, 7, so 25% is position 1, which is -5, and the mean is -11 / 5 = -2.2.
        QTest::newRow("negative")
            << QByteArray("\"Index\";\"Nick\";\"Roll\"\r\n0;-5;-1.5\r\n1;-12;2.25\r\n2;7;-0.5\r\n"
                          "3;-1;-8\r\n4;0;3\r\n")
            << QStringList()
            << std::vector<Expected>{{"Nick", {5, -2.2, 6.978538528947161, -12, -5, -1, 0, 7}},
                                     {"Roll", {5, -0.95, 4.3603325561245905, -8, -1.5, -0.5, 2.25, 3}}};
        // A bad cell drops out of its own column only, not the whole row. B keeps 5, 6, 7 and
        // 1000, so count is 4, and 75% lies at position 2.25: 7 + 0.25 * 993 = 255.25.
        QTest::newRow("skipped values")
            << QByteArray(
                   "\"Index\";\"A\";\"B\";\"C\"\r\n0;1;x;3\r\n1;2;5;y\r\n2;4;6;9\r\n3;8;z;10\r\n4;16;7;11\r\n"
                   "5;nan;1e3;-2\r\n")
            << QStringList()
            << std::vector<Expected>{{"A", {5, 6.2, 6.099180272790763, 1, 2, 4, 8, 16}},
                                     {"B", {4, 254.5, 497.00067069035896, 5, 5.75, 6.5, 255.25, 1000}},
                                     {"C", {5, 6.2, 5.540758070878027, -2, 3, 9, 10, 11}}};
        // Rows 1 and 4 end before B and one line is empty. B is left with 20, 23 and 25, so its
        // 25% is halfway between the first two, 21.5, while A still counts 5.
        QTest::newRow("gaps")
            << QByteArray("\"Index\";\"A\";\"B\"\r\n0;10;20\r\n1;11\r\n\r\n3;13;23\r\n4;14\r\n5;15;25\r\n")
            << QStringList()
            << std::vector<Expected>{
                   {"A", {5, 12.6, 2.073644135332772, 10, 11, 13, 14, 15}},
                   {"B", {3, 22.666666666666668, 2.5166114784235836, 20, 21.5, 23, 24, 25}}};
        // The standard deviation divides by n - 1, which is 0 for a single value, so none is
        // expected. The other figures all equal that value.
        QTest::newRow("one row") << QByteArray("\"Index\";\"Solo\";\"Zwei\"\r\n0;42;-7\r\n") << QStringList()
                                 << std::vector<Expected>{
                                        {"Solo", {1, 42, std::nullopt, 42, 42, 42, 42, 42}},
                                        {"Zwei", {1, -7, std::nullopt, -7, -7, -7, -7, -7}}};
        // A deviation of 0 must come out as the number 0, unlike the absent one of a single row.
        QTest::newRow("constant")
            << QByteArray("\"Index\";\"Gas\";\"Null\"\r\n0;100;0\r\n1;100;0\r\n2;100;0\r\n3;100;0\r\n")
            << QStringList()
            << std::vector<Expected>{{"Gas", {4, 100, 0, 100, 100, 100, 100, 100}},
                                     {"Null", {4, 0, 0, 0, 0, 0, 0, 0}}};
        // Both ends of the range count: 2.25, -0.5 and -8 remain, which gives count 3 and mean
        // -6.25 / 3.
        QTest::newRow("rows 1..3 of Roll, by name")
            << QByteArray("\"Index\";\"Nick\";\"Roll\"\r\n0;-5;-1.5\r\n1;-12;2.25\r\n2;7;-0.5\r\n3;-1;-"
                          "8\r\n4;0;3\r\n")
            << QStringList{"--channels", "Roll", "--from", "1", "--to", "3"}
            << std::vector<Expected>{
                   {"Roll", {3, -2.0833333333333335, 5.305264680799001, -8, -4.25, -0.5, 0.875, 2.25}}};
        // Channel numbers start at 0 after the index column, so 1 is Roll. The figures equal those
        // of Roll in the first row, whatever the separator and line ending.
        QTest::newRow("channel by number, comma separators")
            << QByteArray("\"Index\",\"Nick\",\"Roll\"\n0,-5,-1.5\n1,-12,2.25\n2,7,-0.5\n3,-1,-8\n4,0,3\n")
            << QStringList{"--channels", "1"}
            << std::vector<Expected>{{"Roll", {5, -0.95, 4.3603325561245905, -8, -1.5, -0.5, 2.25, 3}}};
    }
    void statsEqualDescribe() {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, options);
        QFETCH(std::vector<Expected>, expected);
        QTemporaryDir dir;
        const QString file = Write(dir, "in.csv", csv);
        const test::ToolRun run = test::RunQhtool(QStringList{"csv", "stats", file, "--json"} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonArray channels = QJsonDocument::fromJson(run.out.toUtf8()).object()["channels"].toArray();
        // Must come before the loop, which indexes both lists by the expected size.
        QCOMPARE(channels.size(), qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const QJsonObject got = channels[qsizetype(i)].toObject();
            QCOMPARE(got["name"].toString(), expected[i].name);
            for (size_t f = 0; f < std::size(Figures); ++f) {
                const QJsonValue v = got[QLatin1String(Figures[f])];
                const auto want = expected[i].figures[f];
                const QString what = expected[i].name + QLatin1Char(' ') + QLatin1String(Figures[f]);
                // JSON null has to stand exactly where no figure is expected. A key left out
                // altogether reads as undefined, not null, so a dropped std fails here as well.
                QVERIFY2(v.isNull() == !want, qPrintable(what));
                // The tolerance is relative above 1 and absolute below it: 254.5 may differ by
                // 2.545e-10, and -0.95 by 1e-12.
                if (want)
                    QVERIFY2(
                        std::abs(v.toDouble() - *want) <= 1e-12 * std::max(1.0, std::abs(*want)),
                        qPrintable(what +
                                   QStringLiteral(": %1, not %2").arg(v.toDouble(), 0, 'g', 17).arg(*want)));
            }
        }
        // The text table says the same, one line per channel and the counts.
        const test::ToolRun text = test::RunQhtool(QStringList{"csv", "stats", file} + options);
        QCOMPARE(text.exitCode, 0);
        // Two lines come on top of the channels, so a file with two channels must print four line
        // ends.
        QCOMPARE(text.out.count(QLatin1Char('\n')), qsizetype(expected.size()) + 2);
    }

    void statsUsage() {
        QTemporaryDir dir;
        const QString file = Write(dir, "in.csv", Wave());
        // The input exists in these cases, so exit code 2 comes from the arguments alone: no file,
        // an unknown channel, a range running backwards, an unknown subcommand, a picture format
        // that is not offered and a width of 0.
        for (const QStringList& args :
             {QStringList{"csv", "stats"}, QStringList{"csv", "stats", file, "--channels", "Gier"},
              QStringList{"csv", "stats", file, "--from", "5", "--to", "2"},
              QStringList{"csv", "count", file},
              QStringList{"csv", "plot", file, "-o", dir.filePath("x.gif")},
              QStringList{"csv", "plot", file, "-o", dir.filePath("x.png"), "--size", "0x5"}})
            QVERIFY2(test::RunQhtool(args).exitCode == 2, qPrintable(args.join(' ')));
        const test::ToolRun missing = test::RunQhtool({"csv", "stats", dir.filePath("none.csv")});
        // Correct arguments with a missing file give 1, which keeps failed work apart from wrong
        // usage.
        QCOMPARE(missing.exitCode, 1);
        // The picture never replaces its input.
        QVERIFY(QFile::link(file, dir.filePath("link.png")));
        // The name ends in .png, so the format is accepted and the refusal has to come from
        // following the link back to the input.
        QCOMPARE(test::RunQhtool({"csv", "plot", file, "-o", dir.filePath("link.png")}).exitCode, 1);
        QCOMPARE(ReadAll(file), Wave());
    }

    // The chart drawn without a display, in each format, read back.
    void plotWritesEachFormat() {
        QTemporaryDir dir;
        const QString file = Write(dir, "wave.csv", Wave());
        const QString png = dir.filePath("wave.png"), svg = dir.filePath("wave.svg"),
                      pdf = dir.filePath("wave.pdf");
        for (const QString& out : {png, svg, pdf}) {
            const test::ToolRun run = test::RunQhtool({"csv", "plot", file, "-o", out, "--size", "640x360",
                                                       "--seconds", "50", "--from", "5", "--to", "30"});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        }
        const QImage image(png);
        // An image that could not be loaded has size 0x0, so this also catches a missing or broken
        // PNG.
        QCOMPARE(image.size(), QSize(640, 360));
        // Lines in the series' colours on the black background: both series' colours are there.
        int red = 0, green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Demanding a low second channel keeps white and grey pixels, such as text or grid
                // lines, out of both counts.
                red += c.red() > 200 && c.green() < 100;
                green += c.green() > 200 && c.red() < 100;
            }
        QVERIFY2(red > 100 && green > 100,
                 qPrintable(QStringLiteral("%1 red, %2 green").arg(red).arg(green)));

        // The loop ends at the document's end and also at the first syntax error, so hasError()
        // has to be asked afterwards.
        QXmlStreamReader xml(ReadAll(svg));
        int paths = 0;
        QString root;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                if (root.isEmpty()) root = xml.name().toString();
                paths += xml.name() == QLatin1String("path") || xml.name() == QLatin1String("polyline");
            }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(root, QStringLiteral("svg"));
        QVERIFY(paths > 2);

        const QByteArray doc = ReadAll(pdf);
        QVERIFY(doc.startsWith("%PDF"));
        // The lookahead skips the page tree's /Type /Pages entry, so only real pages are counted.
        static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
        // Latin-1 maps each byte to one character, so compressed parts of the PDF cannot upset the
        // search.
        QCOMPARE(QString::fromLatin1(doc).count(page), 1);

        // --channels leaves the others out: no green (Roll) pixel is left.
        QVERIFY(test::RunQhtool({"csv", "plot", file, "-o", png, "--size", "320x200", "--channels", "Nick"})
                    .exitCode == 0);
        const QImage one(png);
        // The second plot goes to the same path. The new size shows that the 640x360 picture was
        // replaced and not read again.
        QCOMPARE(one.size(), QSize(320, 200));
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x) {
                const QColor c = one.pixelColor(x, y);
                // Blue is limited here too, so a cyan pixel would not be taken for the Roll line.
                QVERIFY(!(c.green() > 200 && c.red() < 100 && c.blue() < 100));
            }
    }
};

// QImage and QColor work with a QCoreApplication, so this test needs no display itself.
QTEST_GUILESS_MAIN(CsvCliTest)
#include "test_csv_cli.moc"
