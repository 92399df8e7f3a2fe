// The building blocks of *.hcx files: the library calls against published vectors,
// the files' own Base64 reading, and the two passes' chaining.
#include "base/Windows1252.h"
#include "firmware/FirmwareFile.h"
#include "firmware/HcxCodec.h"

#include <QTest>
#include <cryptopp/blowfish.h>

using namespace qh;

namespace {
QByteArray Hex(const char* s) {
    return QByteArray::fromHex(s);
}

QByteArray BlowfishEcb(const QByteArray& key, const QByteArray& plain) {
    CryptoPP::BlowfishEncryption enc(reinterpret_cast<const CryptoPP::byte*>(key.constData()),
                                     size_t(key.size()));
    QByteArray out(8, '\0');
    enc.ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(plain.constData()),
                     reinterpret_cast<CryptoPP::byte*>(out.data()));
    return out;
}

// A HEX-like text of n bytes (every byte value from the file's character set).
QByteArray HexText(int n) {
    static const char chars[] = ":0123456789ABCDEF\r\n";
    QByteArray t(n, '\0');
    for (int i = 0; i < n; ++i)
        t[i] = chars[(i * 7 + i / 5) % 19];
    return t;
}

const HcxKeys Keys{"Erster Schlüssel der Tests, 72 Zeichen lang? Nein, aber mit Umlaut \xE4.",
                   "zweiter Testschl\xFC"
                   "ssel"};
} // namespace

class HcxCodecTest : public QObject {
    Q_OBJECT
private slots:
    void ripemd256_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray("")
                               << Hex("02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d");
        QTest::newRow("a") << QByteArray("a")
                           << Hex("f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925");
        QTest::newRow("abc") << QByteArray("abc")
                             << Hex("afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65");
        QTest::newRow("message digest")
            << QByteArray("message digest")
            << Hex("87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e");
    }
    void ripemd256() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, digest);
        QCOMPARE(hcx::BlowfishKey(message).toHex(), digest.toHex());
    }

    void blowfish_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("zero") << Hex("0000000000000000") << Hex("0000000000000000")
                              << Hex("4EF997456198DD78");
        QTest::newRow("ones") << Hex("FFFFFFFFFFFFFFFF") << Hex("FFFFFFFFFFFFFFFF")
                              << Hex("51866FD5B85ECB8A");
        QTest::newRow("30..") << Hex("3000000000000000") << Hex("1000000000000001")
                              << Hex("7D856F9A613063F2");
        QTest::newRow("11..") << Hex("1111111111111111") << Hex("1111111111111111")
                              << Hex("2466DD878B963C9D");
        QTest::newRow("0123..") << Hex("0123456789ABCDEF") << Hex("1111111111111111")
                                << Hex("61F9C3802281B096");
        QTest::newRow("23 bytes") << Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F00112233445566")
                                  << Hex("FEDCBA9876543210") << Hex("80C7D7D45A5479AD");
        QTest::newRow("24 bytes") << Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677")
                                  << Hex("FEDCBA9876543210") << Hex("05044B62FA52D080");
        QTest::newRow("32 bytes, RIPEMD-256(abc)")
            << hcx::BlowfishKey("abc") << Hex("0000000000000000") << Hex("c7c9d9240712bc48");
    }
    void blowfish() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        QCOMPARE(BlowfishEcb(key, plain).toHex(), cipher.toHex());
    }

    // Alphabet-only texts read as standard Base64; the separators are skipped but
    // still counted in the length, so the result grows by zero bytes.
    void base64Read_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("f") << QByteArray("Zg==") << QByteArray("f");
        QTest::newRow("fo") << QByteArray("Zm8=") << QByteArray("fo");
        QTest::newRow("foo") << QByteArray("Zm9v") << QByteArray("foo");
        QTest::newRow("foob") << QByteArray("Zm9vYg==") << QByteArray("foob");
        QTest::newRow("fooba") << QByteArray("Zm9vYmE=") << QByteArray("fooba");
        QTest::newRow("foobar") << QByteArray("Zm9vYmFy") << QByteArray("foobar");
        QTest::newRow("fill missing") << QByteArray("Zm9vYmE") << QByteArray("fooba");
        QTest::newRow("every '=' counts") << QByteArray("Zm9v====") << QByteArray("fo");
        QTest::newRow("only '='") << QByteArray("========") << QByteArray("");
        QTest::newRow("CR LF inside") << QByteArray("Zm9v\r\nYmFy") << QByteArray("foobar\0", 7);
        QTest::newRow("one separator") << QByteArray("Zm9v YmFy") << QByteArray("foobar");
        QTest::newRow("four separators") << QByteArray("Zm9v{}()YmFy") << QByteArray("foobar\0\0\0", 9);
        // One separator and no fill: the last group holds three characters and is
        // stored unshifted: Y m E = 24, 38, 4 -> 0x018984 (standard: 0x626100).
        QTest::newRow("group cut short") << QByteArray("Zm9vYmE,") << QByteArray("foo\x01\x89\x84", 6);
        QTest::newRow("all separators") << QByteArray(" \t\n\r$()[]{},;:-_\\*'\"") << QByteArray(15, '\0');
    }
    void base64Read() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, data);
        const auto out = hcx::Base64Read(text);
        QVERIFY(out.has_value());
        QCOMPARE(out->toHex(' '), data.toHex(' '));
    }

    void base64RefusesOtherCharacters() {
        for (const char* c : {"!", "#", ".", "\x01", "\x7F", "\xE4", "~", "@"}) {
            const QByteArray text = QByteArray("Zm9v") + c + "YmFy";
            QVERIFY2(!hcx::Base64Read(text).has_value(), text.constData());
            QVERIFY(!hcx::DecodePass(text, "k").has_value());
        }
        QVERIFY(!hcx::Base64Read(QByteArray("Zg\0=", 4)).has_value());
    }

    // The chaining: a single pass against a block computed here by hand from the
    // library's raw block cipher, full block and partial block.
    void passChaining() {
        const QByteArray key = hcx::BlowfishKey("k");
        const QByteArray f0 = BlowfishEcb(key, QByteArray(8, '\xFF'));
        const QByteArray plain = "0123456789AB"; // one full block, four bytes left
        QByteArray x(8, '\0');
        for (int i = 0; i < 8; ++i)
            x[i] = char(plain[i] ^ f0[i]);
        const QByteArray c1 = BlowfishEcb(key, x);
        QByteArray f1(8, '\0');
        for (int i = 0; i < 8; ++i)
            f1[i] = char(c1[i] ^ f0[i]);
        const QByteArray e = BlowfishEcb(key, f1);
        QByteArray cipher = c1;
        for (int i = 0; i < 4; ++i)
            cipher += char(plain[8 + i] ^ e[i]);
        QCOMPARE(hcx::EncodePass(plain, "k"), cipher.toBase64());
        QCOMPARE(hcx::DecodePass(cipher.toBase64(), "k").value(), plain);
    }

    void roundTrip_data() {
        QTest::addColumn<int>("length");
        for (int n : {0, 1, 2, 3, 5, 7, 8, 9, 16, 23, 24, 25, 64, 100, 1001, 4099})
            QTest::addRow("%d bytes", n) << n;
    }
    void roundTrip() {
        QFETCH(int, length);
        const QByteArray text = HexText(length);
        const QByteArray hcxText = EncodeHcxText(text, Keys);
        const QByteArray inner = hcx::EncodePass(text, Keys.key2);
        QCOMPARE(hcxText, hcx::EncodePass(inner, Keys.key1));
        QCOMPARE(hcx::DecodePass(hcxText, Keys.key1).value(), inner);
        QCOMPARE(DecodeHcxText(hcxText, Keys).value(), text);
        // line breaks at the very end of the file are removed before the first pass
        QCOMPARE(DecodeHcxText(hcxText + "\r\n\n", Keys).value(), text);
        // the keys matter, and their order
        const auto swapped = DecodeHcxText(hcxText, HcxKeys{Keys.key2, Keys.key1});
        QVERIFY(length == 0 || !swapped || *swapped != text);
    }

    // Separators inside a pass's text lengthen its cipher text by zero bytes: the
    // decrypted data keeps its beginning, and its end differs.
    void skippedCharactersChangeTheEnd_data() {
        QTest::addColumn<int>("every");
        QTest::addColumn<int>("extra");
        // 40 bytes -> 56 characters ending in "==". CR LF after every 28: 58
        // characters + 2 fill = 60 -> 45 - 4 '=' = 41 bytes, 1 more.
        QTest::newRow("CR LF every 28") << 28 << 1;
        // every 16: 62 + 2 = 64 -> 48 - 4 = 44, 4 more (within the partial block)
        QTest::newRow("CR LF every 16") << 16 << 4;
        // every 8: 68 characters, no fill -> 51 - 2 = 49, 9 more (a whole block of zeros)
        QTest::newRow("CR LF every 8") << 8 << 9;
    }
    void skippedCharactersChangeTheEnd() {
        QFETCH(int, every);
        QFETCH(int, extra);
        const QByteArray data = HexText(40);
        const QByteArray text = hcx::EncodePass(data, "k");
        QCOMPARE(text.size(), 56);
        QByteArray wrapped;
        for (int i = 0; i < text.size(); i += every)
            wrapped += (i ? "\r\n" : "") + text.mid(i, every);
        const QByteArray cipher = hcx::Base64Read(text).value();
        QCOMPARE(hcx::Base64Read(wrapped).value(), cipher + QByteArray(extra, '\0'));
        const QByteArray out = hcx::DecodePass(wrapped, "k").value();
        QCOMPARE(out.size(), data.size() + extra);
        QCOMPARE(out.left(data.size()), data);
        QVERIFY(out.mid(data.size()) != QByteArray(extra, '\0'));
    }

    void notConfigured() {
        QVERIFY(!DecodeHcxText(EncodeHcxText("x", Keys), HcxKeys{Keys.key1, {}}).has_value());
        QVERIFY(!DecodeHcxText("Zg==", HcxKeys{}).has_value());
    }

    void windows1252() {
        QCOMPARE(ToWindows1252(QString::fromUtf8("Aä€ŸÿЖ\u0081")), QByteArray("A\xE4\x80\x9F\xFF?\x81"));
        QCOMPARE(FromWindows1252(0x80), QChar(0x20AC));
        QCOMPARE(FromWindows1252(0xE4), QChar(0xE4));
    }
};

QTEST_GUILESS_MAIN(HcxCodecTest)
#include "test_hcx_codec.moc"
