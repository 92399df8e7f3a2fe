/*
 * Reads a firmware file into the image that is later sent to the board. ReadFirmwareFile takes the
 * file in whole, turns an .hcx file into Intel HEX text with the two keyed passes of
 * DecodeHcxText, and hands the text to ReadIntelHexText together with the image. The two keys come
 * from the settings, and without them both decoding and encoding refuse to work.
 */
#include "firmware/FirmwareFile.h"

#include "base/SafeFile.h"
#include "base/Windows1252.h"

#include "base/SettingsStore.h"
#include "firmware/HcxCodec.h"
#include "firmware/IntelHex.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cryptopp/cryptlib.h>

namespace qh {

HcxKeys HcxKeys::FromSettings() {
    return {ToWindows1252(Settings().String(QStringLiteral("Setup"), QStringLiteral("HcxKey1"))),
            ToWindows1252(Settings().String(QStringLiteral("Setup"), QStringLiteral("HcxKey2")))};
}

QString HcxKeysMissingText() {
    const QString where = Settings().Location();
    return QStringLiteral("\r\n") +
           QCoreApplication::translate(
               "qh::FirmwareFile",
               "Die Schlüssel HcxKey1 und HcxKey2 sind nicht eingestellt. Sie werden als HcxKey1 und "
               "HcxKey2 im Abschnitt [Setup] von %1 eingetragen (qhtool: oder in der mit --settings DATEI "
               "gewählten Datei; ein Wert mit Komma in Anführungszeichen).\r\n\r\n"
               "The keys HcxKey1 and HcxKey2 are not configured. Set HcxKey1 and HcxKey2 in section "
               "[Setup] of %1 (qhtool: or in the file chosen with --settings FILE; a value holding a "
               "comma in double quotes).\r\n")
               .arg(where);
}

std::optional<QByteArray> DecodeHcxText(const QByteArray& text, const HcxKeys& keys) {
    if (!keys.Configured()) return std::nullopt;
    QByteArrayView t(text);
    // Line breaks after the encoded text are no part of it; they are dropped, however many there
    // are.
    while (!t.isEmpty() && (t.back() == '\n' || t.back() == '\r'))
        t.chop(1);
    // Crypto++ reports errors by exception; caught here, they look to the caller like any other
    // failed pass.
    try {
        const std::optional<QByteArray> first = hcx::DecodePass(t, keys.key1);
        if (!first) return std::nullopt;
        return hcx::DecodePass(*first, keys.key2);
    } catch (const CryptoPP::Exception&) {
        return std::nullopt;
    }
}

// The mirror of DecodeHcxText: key2 is applied first and key1 last, because decoding starts with
// key1. Missing keys give an empty array.
QByteArray EncodeHcxText(const QByteArray& hexText, const HcxKeys& keys) {
    if (!keys.Configured()) return {};
    return hcx::EncodePass(hcx::EncodePass(hexText, keys.key2), keys.key1);
}

ReadResult ReadFirmwareFile(const QString& fileName, Console& console, FirmwareImage& image, bool portOpen,
                            const HcxKeys& keys, QString* error) {
    console.Write(QStringLiteral("\n\r") + QCoreApplication::translate("qh::FirmwareFile", "Lese Datei..."),
                  Role::Progress);
    // Zeroed before anything can fail, so a file that cannot be opened or decoded leaves an empty
    // program and not the size of the previous one.
    image.size = 0;
    // As erased flash reads: gaps and the padding of the last transfer block.
    image.flash.fill(0xFF);

    // Checked before opening: a FIFO would block in open() and a device never ends.
    QByteArray text;
    QString reason;
    const bool isDir = QFileInfo(fileName).isDir();
    if (isDir || !ReadWholeFile(fileName, MaxFirmwareFileBytes, text, &reason)) {
        if (error)
            *error = QStringLiteral("Cannot open file \"%1\". %2")
                         .arg(QFileInfo(fileName).absoluteFilePath(),
                              isDir ? QStringLiteral("Is a directory") : reason);
        return ReadResult::CannotOpen;
    }

    if (fileName.contains(QLatin1String(".hcx")) || fileName.contains(QLatin1String(".HCX"))) {
        std::optional<QByteArray> hex = DecodeHcxText(text, keys);
        if (!hex) {
            console.Write(QCoreApplication::translate("qh::FirmwareFile", "Fehler bei Dekodierung!"),
                          Role::Progress);
            // Decoding also fails when the keys are not set; in that case the user is told where
            // to enter them.
            if (!keys.Configured()) console.Write(HcxKeysMissingText(), Role::Progress);
            return ReadResult::Failed;
        }
        text = std::move(*hex);
    }

    if (!ReadIntelHexText(text, console, image)) return ReadResult::Failed;
    if (portOpen) console.Write(QStringLiteral("OK"), Role::Ok);
    return ReadResult::Ok;
}

} // namespace qh
