/*
 * Drives qhtool's params commands as a child process against one simulated board and checks exit
 * code, stdout and stderr separately. A second path watches the board: each frame it receives is
 * queued in seen, and TakeSeen() picks out those of one letter, which shows what really went over
 * the line. Board, folder and settings file are shared by all the tests, so changes to them last.
 * Tests that alter the address, a set's name or the board's silence put it back for those that
 * follow.
 */
#include "base/Wait.h"
#include "params/ParamFile.h"
#include "sim/SimBoard.h"
#include "sim/SimParams.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <utility>
#include <vector>

using namespace qh;

namespace {

// Exit stays -1 when the run does not finish in time. The two streams are kept apart because
// warnings and errors are expected on err and results on out.
struct Run {
    int exit = -1;
    QString out, err;
};

// One frame as the board received it: its command letter, the address it was sent to and its
// payload.
struct SeenFrame {
    char letter;
    uint8_t address;
    QByteArray payload;
};

} // namespace

// qhtool params against the simulated board, as a bench script would use it.
class ParamsCliTest : public QObject {
    Q_OBJECT
    sim::SimHost sim{sim::SimOptions{false}};
    QTemporaryDir dir;

    // Each call starts a new process, so nothing but the settings file and the board carries over
    // between calls. A run that takes longer than 20 seconds returns the default Run, which no
    // expected exit code matches.
    Run Qhtool(QStringList args) {
        QProcess p;
        p.setProgram(qEnvironmentVariable("QH_BUILD_DIR") + QStringLiteral("/cli/qhtool"));
        p.setArguments(QStringList{"--settings", dir.filePath("settings.ini")} + args);
        p.start();
        p.closeWriteChannel(); // a question asked on the terminal gets no answer
        if (!p.waitForFinished(20000)) return {};
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    void Silent(bool on) {
        sim.Run([on](sim::SimBoard& b) { b.SetSilent(on); });
    }
    // The frames the board took since the last call; they arrive as events of this thread.
    std::vector<SeenFrame> seen;
    // Receiver of the frame connection, living in the test's thread. It is declared after seen and
    // so destroyed before it, which cuts the connection while the list still exists.
    QObject context;
    // The frames with letter the board took since the last call; they arrive as events
    // of this thread.
    std::vector<SeenFrame> TakeSeen(char letter) {
        std::vector<SeenFrame> out;
        // The wait ends with the first look that finds a matching frame. An empty result comes
        // back only after the whole time is used up, so a test expecting no frame takes that long.
        TheClock().WaitUntil(
            [&] {
                // The exchange empties the list at each look. Frames with another letter are
                // dropped for good, so asking for 'q' also discards an 'o' that has already
                // arrived.
                for (const SeenFrame& f : std::exchange(seen, {}))
                    if (f.letter == letter) out.push_back(f);
                return !out.empty();
            },
            5000);
        return out;
    }
    static QByteArray Replaced(QByteArray text, const char* key, const char* value) {
        // The newline in front ties the match to the start of a line: looking for "Gas=" alone
        // would also hit "MaxGas=". A key on the very first line is not found.
        const qsizetype at = text.indexOf(QByteArray("\n") + key + '=');
        // A missing key is a mistake in the test, so it aborts instead of sending an unchanged
        // file.
        if (at < 0) qFatal("no key %s", key);
        const qsizetype begin = at + 1;
        // Replaces from the key up to the carriage return, so the line's ending stays as it was:
        // Gas=3 becomes Gas=0 and the CR LF behind it is kept.
        return text.replace(begin, text.indexOf('\r', begin) - begin, QByteArray(key) + '=' + value);
    }

private slots:
    void initTestCase() {
        QVERIFY(sim.Start());
        // Stays connected for the whole class, so frames of earlier tests can still be waiting in
        // seen when a later one starts.
        QObject::connect(&sim.Board(), &sim::SimBoard::FrameReceived, &context,
                         [this](char l, uint8_t a, const QByteArray& p) {
                             seen.push_back({l, a, p});
                         });
    }

    void readEditWriteRead() {
        const QString file = dir.filePath("p3.qhp");
        Run r = Qhtool({"params", "read", "3", "--port", sim.DevicePath(), "-o", file});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Parametersatz 3 : Anfänger")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("Poti 1")));

        r = Qhtool({"params", "show", file});
        QCOMPARE(r.exit, 0);
        QVERIFY(r.out.contains(QStringLiteral("Anfänger")));

        // Edit: only the altitude switch and another P value.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace(QByteArray("Nick_Roll-P=5"), QByteArray("Nick_Roll-P=77"));
        // The whole value is replaced up to the end of its line, whatever number the board's set
        // had there.
        const qsizetype at = text.indexOf("GlobalConfig=");
        text.replace(at, text.indexOf('\r', at) - at, "GlobalConfig=2");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();

        // No answers only the question about the altitude control. The set is still written, with
        // exit 0: the new P value of 77 arrives while the switch stays off.
        r = Qhtool({"params", "write", "3", file, "--port", sim.DevicePath(), "--no"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.err.contains(QStringLiteral("Höhenregler aktiveren")), qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("'n', 70 Bytes")));
        r = Qhtool({"params", "read", "3", "--port", sim.DevicePath()});
        QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("Nick/Roll P-Anteil: +77\n"))));
        QVERIFY(
            r.out.contains(QRegularExpression(QStringLiteral("Höhenregler / \\(Altitude control\\) +off"))));

        // The same file again with Yes: now the altitude switch is taken over too.
        r = Qhtool({"params", "write", "3", file, "--port", sim.DevicePath(), "--yes"});
        QCOMPARE(r.exit, 0);
        r = Qhtool({"params", "read", "3", "--port", sim.DevicePath()});
        QVERIFY(
            r.out.contains(QRegularExpression(QStringLiteral("Höhenregler / \\(Altitude control\\) +on"))));
    }

    // A set's name is the board's text: printed with its control characters escaped.
    void setNameCannotSteerTheTerminal() {
        sim::SimParamSet before{};
        // The old set is kept to be put back, since the board serves the later tests as well.
        sim.Run([&](sim::SimBoard& b) {
            before = sim::StoredParamSet(b, 4);
            sim::SimParamSet s = before;
            // Two terminal sequences, one that clears the screen and one that sets the title. They
            // come to 11 characters and leave one zero in the 12 bytes of the name.
            const QByteArray name("\x1b[2JS\x1b]0;x\x07");
            // Cleared first, so nothing of a longer old name is left behind the new one.
            std::fill(s.begin() + 58, s.end(), '\0');
            std::copy(name.begin(), name.end(), s.begin() + 58);
            sim::StoreParamSet(b, 4, s);
        });
        const Run r = Qhtool({"params", "read", "4", "--port", sim.DevicePath()});
        // Put back before the first check, because a failing check leaves the function at once.
        sim.Run([&](sim::SimBoard& b) { sim::StoreParamSet(b, 4, before); });
        QCOMPARE(r.exit, 0);
        // The control characters must appear as visible text, a backslash, an x and two digits,
        // while the printable ones pass unchanged.
        QVERIFY2(r.out.contains(QStringLiteral("Parametersatz 4 : \\x1b[2JS\\x1b]0;x\\x07\n")),
                 qPrintable(r.out));
        QVERIFY(!r.out.contains(QChar(0x1b)) && !r.out.contains(QChar(0x07)));
    }

    // The device address is the debug window's stored one unless --address names
    // another, and what goes to the board is the file's bytes, as a restore writes them.
    void addressAndEditorLimits() {
        QFile ini(dir.filePath("settings.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Debug]\nSEAdresse_Value=7\n");
        ini.close();
        // Clears out waiting reads, so the counts below belong to this test's own calls.
        TakeSeen('q'); // the reads of the tests before

        const QString file = dir.filePath("p4.qhp");
        Run r = Qhtool({"params", "read", "4", "--port", sim.DevicePath(), "-o", file});
        QCOMPARE(r.exit, 0);
        std::vector<SeenFrame> frames = TakeSeen('q');
        // One read asks the board exactly once, and the address is taken from the settings just
        // written.
        QCOMPARE(frames.size(), size_t(1));
        QCOMPARE(int(frames[0].address), 7);

        r = Qhtool({"params", "read", "4", "--port", sim.DevicePath(), "--address", "26"});
        QCOMPARE(r.exit, 0);
        frames = TakeSeen('q');
        QCOMPARE(frames.size(), size_t(1));
        QCOMPARE(int(frames[0].address), 26);
        // 26 is the highest address taken; 27 is a wrong call and ends with exit 2.
        r = Qhtool({"params", "read", "4", "--port", sim.DevicePath(), "--address", "27"});
        QCOMPARE(r.exit, 2);
        QVERIFY2(r.err.contains("0..26"), qPrintable(r.err));

        // Channels outside 1..8 as a hand-edited file or a board may hold them: written as
        // they stand (as a restore writes them), each named in a note.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Kept unedited, as the refused values further down are each put into a fresh copy of it.
        const QByteArray original = f.readAll();
        f.close();
        QByteArray text = original;
        text = Replaced(text, "Gas", "0");
        text = Replaced(text, "Nick", "9");
        text = Replaced(text, "Poti_4", "200");
        // In range on purpose: it must reach the board but must not be named in a note.
        text = Replaced(text, "Gier", "5");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        r = Qhtool({"params", "write", "4", file, "--port", sim.DevicePath(), "--yes"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.err.contains("[Channels] Gas=0 liegt nicht in 1..8") &&
                     r.err.contains("[Channels] Poti_4=200 liegt nicht in 1..8") && !r.err.contains("Gier="),
                 qPrintable(r.err));
        // Set 4 goes out under the letter 'o', as set 3 does under 'n' in the first test.
        frames = TakeSeen('o');
        QCOMPARE(frames.size(), size_t(1));
        const SeenFrame& write = frames.back();
        QCOMPARE(int(write.address), 7);
        QVERIFY(write.payload.size() >= 8);
        // The file keys Gas, Gier, Nick, Poti_4 are bytes 0, 1, 2 and 7.
        QCOMPARE(int(uint8_t(write.payload[0])), 0);
        // The file's keys are not in the order of the board's bytes, so different values show that
        // each one lands in its own place.
        QCOMPARE(int(uint8_t(write.payload[1])), 5);
        QCOMPARE(int(uint8_t(write.payload[2])), 9);
        QCOMPARE(int(uint8_t(write.payload[7])), 200);

        // A value no byte holds is refused before anything is sent (it went out as its low byte).
        for (const char* bad : {"999", "-5", "0x1FF", "viel"}) {
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Cut to a byte, 999 would be 231, -5 would be 251 and 0x1FF would be 255, none of
            // which would look wrong on the board. The message therefore has to name the text as
            // it stands in the file.
            f.write(Replaced(original, "MaxGas", bad));
            f.close();
            r = Qhtool({"params", "write", "4", file, "--port", sim.DevicePath(), "--yes"});
            QCOMPARE(r.exit, 1);
            QVERIFY2(r.err.contains(QString("[Others] MaxGas=%1 ").arg(bad)) &&
                         r.err.contains("nichts geschrieben") && !r.out.contains("OK"),
                     qPrintable(r.err));
            // The refusal must come before the line is used: no write frame within the whole wait.
            QCOMPARE(TakeSeen('o').size(), size_t(0));
        }

        // Otherwise the tests that follow would go on using address 7.
        QVERIFY(QFile::remove(dir.filePath("settings.ini")));
    }

    // --json: stdout is one document and nothing else; the diff names exactly the value changed.
    void readAndDiffAsJson() {
        const QString file = dir.filePath("p2.qhp");
        // With --json the remark about the saved file moves to stderr, as anything else on stdout
        // would break the parsing.
        Run r = Qhtool({"params", "read", "2", "--port", sim.DevicePath(), "-o", file, "--json"});
        QCOMPARE(r.exit, 0);
        QJsonParseError error;
        const QJsonObject read = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
        QCOMPARE(read["set"].toInt(), 2);
        QCOMPARE(read["file"].toString(), file);
        const QJsonArray fields = read["fields"].toArray();
        const auto found = std::find_if(fields.begin(), fields.end(), [](const QJsonValue& v) {
            return v.toObject()["caption"].toString().startsWith("Nick/Roll P-Anteil");
        });
        QVERIFY(found != fields.end());
        const QJsonObject field = (*found).toObject();
        QVERIFY(r.err.contains("gesichert in"));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        // The old value is taken from the JSON just read, so the test does not depend on what set
        // 2 holds, and it checks that file and JSON agree.
        const QByteArray was = "Nick_Roll-P=" + field["value"].toString().toUtf8();
        QVERIFY(text.contains(was));
        text.replace(was, "Nick_Roll-P=99");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();

        r = Qhtool({"params", "diff", "2", file, "--port", sim.DevicePath(), "--json"});
        QCOMPARE(r.exit, 0);
        const QJsonObject diff = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
        QCOMPARE(diff["same"].toBool(), false);
        const QJsonArray rows = diff["differing"].toArray();
        QCOMPARE(rows.size(), 1);
        // The left side is the first argument, the board's set, and the right side the edited
        // file.
        QCOMPARE(rows[0].toObject()["caption"].toString(), field["caption"].toString());
        QCOMPARE(rows[0].toObject()["left"].toString(), field["value"].toString());
        QCOMPARE(rows[0].toObject()["right"].toString(), QStringLiteral("99"));
        // One field is taken off for the value changed and one for the byte the file does not
        // hold, which is counted neither as equal nor as differing.
        QCOMPARE(diff["equal"].toInt(), fields.size() - 1 - 1); // byte 27 is not filed

        // Two folders: a set only on one side is named with its folder.
        QTemporaryDir a, b;
        // Set1 is the same file in both folders and Set2 exists only in the first, so the missing
        // counterpart alone accounts for the exit of 1.
        QVERIFY(QFile::copy(file, a.filePath("Set1.qhp")) && QFile::copy(file, b.filePath("Set1.qhp")) &&
                QFile::copy(file, a.filePath("Set2.qhp")));
        r = Qhtool({"params", "diff", a.path(), b.path(), "--json", "--exit-code"});
        QCOMPARE(r.exit, 1);
        const QJsonObject folders = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
        const QJsonArray sets = folders["sets"].toArray();
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets[0].toObject()["same"].toBool(), true);
        QCOMPARE(sets[1].toObject()["only_in"].toString(), a.path());
    }

    void failures_data() {
        // An "@" stands for the device path, which is known only once the board runs. Exit 2 means
        // a wrong call, exit 1 a command that was right but failed.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        QTest::newRow("silent board")
            << QStringList{"params", "read", "2", "--port", "@"} << true << 1 << "no answer";
        QTest::newRow("set 9") << QStringList{"params", "read", "9", "--port", "@"} << false << 2 << "1..5";
        QTest::newRow("no file") << QStringList{"params", "write", "1", "/nonexistent.qhp", "--port", "@"}
                                 << false << 1 << "no parameter file";
        // The file x.qhp does not exist either, but the contradictory options have to be noticed
        // first: exit 2 and not the 1 of a missing file.
        QTest::newRow("yes and no") << QStringList{"params", "write", "1",     "x.qhp",
                                                   "--port", "@",     "--yes", "--no"}
                                    << false << 2 << "usage";
        QTest::newRow("no port") << QStringList{"params", "read", "1"} << false << 2 << "usage";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(bool, silent);
        QFETCH(int, exit);
        QFETCH(QString, message);
        args.replaceInStrings(QStringLiteral("@"), sim.DevicePath());
        Silent(silent);
        const Run r = Qhtool(args);
        // Switched back before the checks, so a failing row does not leave the shared board silent
        // for the next one.
        Silent(false);
        QCOMPARE(r.exit, exit);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(ParamsCliTest)
#include "test_params_cli.moc"
