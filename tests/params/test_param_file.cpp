/*
 * Tests the text form of a parameter record: name bytes, integer parsing, defaults, file layout
 * and the displayed value. Most checks pass bytes through ReadParams or WriteParams on a
 * ProfileText held in memory; the others use SaveParamFile and LoadParamFile on real files.
 * Reading fills in defaults for missing keys but leaves the bytes a file does not carry, so the
 * tests preset those bytes to see that they stay. Saving merges into the existing text, and
 * foreign lines must come out unchanged. Sample supplies a record whose bytes reveal a skipped or
 * misplaced one.
 */
#include "params/ParamFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace qh;

namespace {

// A record in which every filed byte differs from its default and from its neighbours.
ParamRecord Sample() {
    ParamRecord r;
    // Values run from 7 in byte 0 upwards in steps of 3 and stay below 256 for the whole record,
    // so none repeats through wrapping.
    for (int i = 0; i < rec::Size; ++i)
        r[i] = uint8_t(3 * i + 7);
    // The file keeps this byte as a flag, so the formula's 166 would not survive saving and
    // loading.
    r[rec::ServoPitchInvert] = 1;
    r.SetNameBytes("Gr\xFC\x80n 12345678"); // Windows-1252 ü and €, cut to 11
    return r;
}

// An unreadable file gives the same empty result as an empty one, so callers compare against
// content that is not empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& content) {
    QFile f(path);
    // In a helper a failed QVERIFY marks the test as failed but leaves only the helper; the
    // calling test carries on. The file is closed when the function ends, so the content is there
    // for the next reader.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class ParamFileTest : public QObject {
    Q_OBJECT
private slots:
    void nameRules_data() {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("short") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("eleven") << QByteArray("ABCDEFGHIJK") << QByteArray("ABCDEFGHIJK");
        QTest::newRow("cut") << QByteArray("ABCDEFGHIJKLMNOP") << QByteArray("ABCDEFGHIJK");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void nameRules() {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, stored);
        ParamRecord r;
        for (int i = rec::Name; i < rec::Size; ++i)
            r[i] = 0xEE; // old bytes must not survive
        r.SetNameBytes(given);
        QCOMPARE(r.NameBytes(), stored);
        // Everything after the stored name must be zero up to the end of the record. Leftovers of
        // a longer old name would otherwise be sent to the board along with the new one.
        for (int i = rec::Name + int(stored.size()); i < rec::Size; ++i)
            QCOMPARE(r[i], uint8_t(0));
        // From a file: the same cut.
        ParamRecord fromFile;
        ReadParams(ProfileText("[Setup]\r\nName=" + given + "\r\n"), fromFile);
        // A key with nothing after the equals sign gives an empty name. The default name appears
        // only when the key itself is missing.
        QCOMPARE(fromFile.NameBytes(), given.isEmpty() ? QByteArray() : stored);
    }

    void nameFromBoardStopsAtByte69() {
        ParamRecord r;
        for (int i = rec::Name; i < rec::Size; ++i)
            r[i] = 'x'; // no terminating zero
        // Setting a name keeps 11 bytes so that a zero follows, but a name from a board may fill
        // all 12. Reading has to stop at the end of the field without relying on a terminator.
        QCOMPARE(r.NameBytes(), QByteArray(12, 'x'));
    }

    void windows1252() {
        // Every byte survives the way to text and back; 0x80..0x9F use the Windows table.
        QByteArray all;
        // Zero is left out because it ends a name. The range includes the five codes that
        // Windows-1252 leaves undefined; they must survive too, or loading and saving would alter
        // a name.
        for (int b = 1; b < 256; ++b)
            all.append(char(b));
        QCOMPARE(ToWindows1252(FromWindows1252(all)), all);
        QCOMPARE(FromWindows1252("\x80\x9F\xE4"), QStringLiteral("\u20AC\u0178\u00E4"));
        // The first two characters have codes in the table, 0x80 and 0x9A. The third has none and
        // becomes a question mark.
        QCOMPARE(ToWindows1252(QStringLiteral("\u20AC\u0161\u4E2D")), QByteArray("\x80\x9A?"));
        ParamRecord r;
        r.SetName(QStringLiteral("Anfänger"));
        QCOMPARE(r.NameBytes(), QByteArray("Anf\xE4nger"));
        QCOMPARE(r.Name(), QStringLiteral("Anfänger"));
    }

    void parseInt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value"); // -999: no integer
        QTest::newRow("decimal") << QByteArray("42") << 42;
        QTest::newRow("spaces") << QByteArray("  42 ") << 42;
        QTest::newRow("signs") << QByteArray("-1") << -1;
        QTest::newRow("plus") << QByteArray("+5") << 5;
        QTest::newRow("hex") << QByteArray("0x1F") << 31;
        QTest::newRow("HEX") << QByteArray("0XfF") << 255;
        // Hexadecimal text is taken as a 32-bit pattern, so all ones is -1, while 0x100000000
        // needs a 33rd bit and is refused.
        QTest::newRow("hex 32 bits") << QByteArray("0xFFFFFFFF") << -1;
        QTest::newRow("empty") << QByteArray() << -999;
        QTest::newRow("bare 0x") << QByteArray("0x") << -999;
        QTest::newRow("trailing text") << QByteArray("12abc") << -999;
        QTest::newRow("word") << QByteArray("abc") << -999;
        QTest::newRow("float") << QByteArray("1.5") << -999;
        // One more than the largest int: decimal text must fit as a signed number and is not
        // wrapped.
        QTest::newRow("too large") << QByteArray("2147483648") << -999;
        QTest::newRow("hex too large") << QByteArray("0x100000000") << -999;
    }
    void parseInt() {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        // -999 stands for an empty result. This works only as long as no row expects -999 as a
        // real number.
        QCOMPARE(ParseProfileInt(text).value_or(-999), value);
    }

    void load_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("value");
        QTest::newRow("empty: setpoint Poti 1") << QByteArray() << 11 << 251;
        QTest::newRow("empty: servo Poti 2") << QByteArray() << 33 << 252;
        QTest::newRow("empty: switches off") << QByteArray() << 8 << 0;
        QTest::newRow("empty: loop off") << QByteArray() << 52 << 0;
        QTest::newRow("empty: Nick channel 3") << QByteArray() << 0 << 3;
        QTest::newRow("empty: Gier channel 2") << QByteArray() << 3 << 2;
        QTest::newRow("foreign") << QByteArray("[Foo]\r\nMaxGas=3\r\n") << 19 << 250;
        // Only the low byte is stored: 300 - 256 = 44. In the same way -1 becomes 255 in the next
        // row.
        QTest::newRow("MaxGas 300") << QByteArray("[Others]\r\nMaxGas=300\r\n") << 19 << 44;
        QTest::newRow("negative") << QByteArray("[Others]\r\nMaxGas=-1\r\n") << 19 << 255;
        QTest::newRow("hex") << QByteArray("[Others]\r\nMaxGas=0x20\r\n") << 19 << 32;
        // Text that is no integer counts like a missing key, so the default 250 is stored and not
        // 0.
        QTest::newRow("not an integer") << QByteArray("[Others]\r\nMaxGas=viel\r\n") << 19 << 250;
        QTest::newRow("case, LF, spaces") << QByteArray("[others]\nmaxgas = 12 \n") << 19 << 12;
        QTest::newRow("quoted") << QByteArray("[Others]\r\nMaxGas=\"13\"\r\n") << 19 << 13;
        QTest::newRow("same key, other section") << QByteArray("[Altitude]\r\nMinGas=1\r\n") << 18 << 15;
        // Of two lines with the same key the first one counts.
        QTest::newRow("first of twice") << QByteArray("[Others]\r\nMinGas=1\r\nMinGas=2\r\n") << 18 << 1;
        QTest::newRow("comment is no key") << QByteArray("[Others]\r\n;MinGas=1\r\n") << 18 << 15;
        // The flag is tested for nonzero before it is narrowed to a byte; narrowing 256 first
        // would give 0.
        QTest::newRow("flag any integer") << QByteArray("[Camera]\r\nServoNickInvert=256\r\n") << 53 << 1;
        QTest::newRow("flag not integer") << QByteArray("[Camera]\r\nServoNickInvert=ja\r\n") << 53 << 0;
        // The channel keys carry the bytes under other names: Gas is byte 0 (Nick's channel).
        QTest::newRow("key Gas -> byte 0") << QByteArray("[Channels]\r\nGas=7\r\n") << 0 << 7;
        QTest::newRow("key Nick -> byte 2") << QByteArray("[Channels]\r\nNick=7\r\n") << 2 << 7;
        QTest::newRow("key Roll -> byte 3") << QByteArray("[Channels]\r\nRoll=7\r\n") << 3 << 7;
    }
    void load() {
        QFETCH(QByteArray, content);
        QFETCH(int, byte);
        QFETCH(int, value);
        // Starting from a filled record shows that defaults are really written: MaxGas is 64 in
        // the sample, so the 250 expected for an unusable value cannot be left over from before.
        ParamRecord r = Sample();
        ReadParams(ProfileText(content), r);
        QCOMPARE(int(r[byte]), value);
        // Orientation and the reserved bytes are not in the file: they stay.
        QCOMPARE(r[rec::CompassOrientation], Sample()[rec::CompassOrientation]);
        for (int i = rec::Reserved; i < rec::Reserved + rec::ReservedSize; ++i)
            QCOMPARE(r[i], Sample()[i]);
        if (content.isEmpty()) QCOMPARE(r.NameBytes(), QByteArray("<unbenannt>"));
    }

    void newFileLayout() {
        ParamRecord r;
        // Four different numbers in the first four bytes show which key each byte is written
        // under: byte 0 appears as Gas and byte 2 as Nick.
        r[0] = 3, r[1] = 4, r[2] = 1, r[3] = 2;
        r.SetNameBytes("Test");
        ProfileText ini;
        WriteParams(ini, r);
        const QByteArray out = ini.Content();
        QVERIFY(out.startsWith(
            "[Setup]\r\nName=Test\r\nGlobalConfig=0\r\n\r\n[Channels]\r\nGas=3\r\nGier=4\r\nNick=1\r\n"
            "Roll=2\r\n"));
        // Equal counts mean that no line feed stands without a carriage return before it.
        QCOMPARE(out.count('\n'), out.count("\r\n"));
        qsizetype at = 0;
        for (const char* section : {"[Setup]", "[Channels]", "[Stick]", "[Altitude]", "[Gyro]", "[Others]",
                                    "[User]", "[Camera]", "[Loop]", "[Coupling]"}) {
            const qsizetype next = out.indexOf(section, at);
            // A section that is missing gives -1, and one out of order is not found from this
            // position on, which gives -1 as well. Since the position starts at 0, both cases fail
            // the comparison.
            QVERIFY2(next >= at, section);
            at = next;
        }
        // One equals sign per key: bytes 0 to 53 without byte 27 make 53, and the name is one
        // more. The name used here contains no equals sign itself.
        QCOMPARE(out.count('='), 54);
    }

    void roundTripThroughFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("set.qhp");
        const ParamRecord saved = Sample();
        QString error;
        QVERIFY(SaveParamFile(path, saved, &error));
        ParamRecord loaded;
        // The saved record holds 88 in this byte. Finding 9 after loading proves that the file
        // neither carries the byte nor resets it.
        loaded[rec::CompassOrientation] = 9;
        QVERIFY(LoadParamFile(path, loaded, &error));
        ParamRecord expected = saved;
        expected[rec::CompassOrientation] = 9;
        // The target record starts with zeros here and the file has no keys for these bytes, so
        // the sample's values do not arrive.
        for (int i = rec::Reserved; i < rec::Reserved + rec::ReservedSize; ++i)
            expected[i] = 0;
        QCOMPARE(loaded, expected);
        // Saving the same record again changes nothing.
        const QByteArray once = ReadAll(path);
        // The second save merges into the existing file. It must find its own keys again and not
        // append them a second time.
        QVERIFY(SaveParamFile(path, saved, &error));
        QCOMPARE(ReadAll(path), once);
    }

    void saveKeepsEverythingElse() {
        QTemporaryDir dir;
        const QString path = dir.filePath("mixed.qhp");
        // A comment, a foreign section with LF line ends, our section in other case with
        // a foreign key, and a last line without a line end.
        const QByteArray head =
            "; meine Einstellungen\r\n[Extra]\nFoo = bar ; x\n\n[setup]\r\nname=alt\r\n; mitten\r\n"
            "Other=1\r\n";
        // The last line lacks a line end, so the first key added after it must begin a new line
        // and not extend Gas=9.
        WriteAll(path, head + "\r\n[Channels]\r\nGas=9");
        ParamRecord r = Sample();
        r.SetNameBytes("Neu");
        QString error;
        QVERIFY(SaveParamFile(path, r, &error));
        const QByteArray out = ReadAll(path);
        // An existing key is replaced in its place and takes on the program's spelling, while the
        // section line keeps its own. The missing GlobalConfig follows the last entry of its
        // section, before the blank line. With the sample, GlobalConfig is 31 and Gas is 7.
        const QByteArray expectedHead =
            "; meine Einstellungen\r\n[Extra]\nFoo = bar ; x\n\n[setup]\r\nName=Neu\r\n"
            "; mitten\r\nOther=1\r\nGlobalConfig=" +
            QByteArray::number(r[8]) + "\r\n\r\n[Channels]\r\nGas=" + QByteArray::number(r[0]) + "\r\nGier=";
        QVERIFY2(out.startsWith(expectedHead), out.left(200).constData());
        ParamRecord back;
        QVERIFY(LoadParamFile(path, back, &error));
        QCOMPARE(back.NameBytes(), QByteArray("Neu"));
        QCOMPARE(back[0], r[0]);
        // The key is found in spite of its different case. A semicolon within a value belongs to
        // the value; it does not begin a comment there.
        QCOMPARE(ProfileText(out).Read("Extra", "foo").value_or("-"), QByteArray("bar ; x"));
    }

    // A name's line keeps every byte but a line end; where the reader would trim or
    // unquote, the name stands in quotes. The editor loads it as it was.
    void nameLine_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("loaded");
        QTest::newRow("plain") << QByteArray("Sport") << QByteArray("Name=Sport") << QByteArray("Sport");
        // The literal is split before the letter b because b is also a hexadecimal digit and would
        // be read as part of the \xFF escape.
        QTest::newRow("control bytes inside") << QByteArray("a\x01\x1B\x7F\xFF"
                                                            "b")
                                              << QByteArray("Name=a\x01\x1B\x7F\xFF"
                                                            "b")
                                              << QByteArray("a\x01\x1B\x7F\xFF"
                                                            "b");
        // Each of the two bytes becomes its own question mark, so the name keeps its length and
        // cannot start a new line in the file.
        QTest::newRow("line ends") << QByteArray("a\r\nb") << QByteArray("Name=a??b") << QByteArray("a??b");
        QTest::newRow("escape first")
            << QByteArray("\x1B[2J\t;=") << QByteArray("Name=\"\x1B[2J\t;=\"") << QByteArray("\x1B[2J\t;=");
        QTest::newRow("blanks") << QByteArray(" x\t") << QByteArray("Name=\" x\t\"") << QByteArray(" x\t");
        // The name gets a further pair of quotes around its own. Reading removes only the outer
        // pair, so the inner one survives.
        QTest::newRow("quotes") << QByteArray("\"q\"") << QByteArray("Name=\"\"q\"\"") << QByteArray("\"q\"");
        QTest::newRow("one quote") << QByteArray("'q") << QByteArray("Name=\"'q\"") << QByteArray("'q");
    }
    void nameLine() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, loaded);
        ParamRecord r;
        r.SetNameBytes(name);
        ProfileText ini;
        WriteParams(ini, r);
        const QByteArray text = ini.Content();
        // Checking the following GlobalConfig line as well shows that the name takes up exactly
        // one line and adds no entry of its own.
        QVERIFY2(text.startsWith("[Setup]\r\n" + line + "\r\nGlobalConfig=0\r\n"), text.left(40).constData());
        ParamRecord back;
        ReadParams(ProfileText(text), back);
        QCOMPARE(back.NameBytes(), loaded);
    }

    void missingAndUnreadableFiles() {
        QTemporaryDir dir;
        ParamRecord r = Sample();
        QString error;
        // A missing file is not an error: the record receives the defaults, including the default
        // name, in place of the sample's values.
        QVERIFY(LoadParamFile(dir.filePath("none.qhp"), r, &error)); // no file: defaults, no message
        QCOMPARE(r.NameBytes(), QByteArray("<unbenannt>"));
        const QString nowhere = dir.filePath("no/such/dir/x.qhp");
        QVERIFY(!SaveParamFile(nowhere, Sample(), &error));
        QVERIFY(error.contains(nowhere));
        // Permission bits do not stop root. QSKIP ends the function, so the checks that need no
        // permissions stand before it.
        if (::geteuid() == 0) QSKIP("root reads and writes every file");
        const QString locked = dir.filePath("locked.qhp");
        WriteAll(locked, "[Setup]\r\nName=x\r\n");
        QFile::setPermissions(locked, QFile::ReadOwner);
        // Replacing a file by renaming another over it needs rights on the folder only, so the
        // write permission of the file itself has to be respected as well.
        QVERIFY(!SaveParamFile(locked, Sample(), &error));
        QVERIFY(error.contains(locked));
        // Compared while the file is still readable; the next step takes away the read permission
        // too.
        QCOMPARE(ReadAll(locked), QByteArray("[Setup]\r\nName=x\r\n"));
        QFile::setPermissions(locked, QFileDevice::Permissions());
        r = Sample();
        QVERIFY(!LoadParamFile(locked, r, &error));
        // A failed load must leave the record as it was, without putting in defaults as for a
        // missing file.
        QCOMPARE(r, Sample());
    }

    void valueText_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("poti");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << 17 << true << "17";
        QTest::newRow("255 as 250") << 255 << false << "250";
        // The Poti codes start at 251, so 252 is Poti 2 and 254 is Poti 4. Without Poti choices
        // the same 252 is displayed as 127.
        QTest::newRow("Poti 2") << 252 << true << "Poti 2";
        QTest::newRow("no choice") << 252 << false << "127";
        QTest::newRow("Poti 4") << 254 << true << "Poti 4";
    }
    void valueText() {
        QFETCH(int, value);
        QFETCH(bool, poti);
        QFETCH(QString, text);
        QCOMPARE(ValueText(uint8_t(value), poti), text);
    }

    void valueTable() {
        // 22 fields offer Poti choices; the table's control names are unique.
        int poti = 0;
        QSet<QString> names;
        for (const ValueEntry& e : ValueTable) {
            // The flag adds 1 for each entry that offers Poti choices.
            poti += e.poti;
            names.insert(QLatin1String(e.control));
        }
        QCOMPARE(poti, 22);
        // A set drops duplicates, so reaching the full count proves both that no name repeats and
        // that the table covers each value byte.
        QCOMPARE(names.size(), rec::ValueCount);
        // Entries follow the order of the record's bytes, so a byte's index in the table is its
        // offset from the first value. An entry inserted or moved before this one would shift the
        // name found here.
        QCOMPARE(QLatin1String(ValueTable[rec::CompassOrientation - rec::FirstValue].control),
                 QLatin1String("CBAusrichtung"));
    }
};

// None of these tests needs a window, so the runner starts without a graphical application.
QTEST_GUILESS_MAIN(ParamFileTest)
#include "test_param_file.moc"
