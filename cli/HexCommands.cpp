#include "base/SafeFile.h"
#include "base/SettingsStore.h"
#include "cli/Cli.h"
#include "firmware/FirmwareFile.h"

#include <QCoreApplication>

// Firmware files on the command line: read one as the update does, and make or
// undo the encipherment of *.hcx files with the configured keys.
namespace qh::cli {
namespace {

bool ReadInput(const QString& path, QByteArray& bytes) {
    QString error;
    if (ReadWholeFile(path, MaxFirmwareFileBytes, bytes, &error)) return true;
    PrintError(error);
    return false;
}

// Written in full or not at all, so a failed write leaves an earlier file intact;
// a FIFO or a device is never replaced.
bool WriteOutput(const QString& path, QByteArrayView bytes) {
    QString error;
    if (WriteWholeFile(path, bytes, &error)) return true;
    PrintError(error);
    return false;
}

// The deciphered text of the right keys is Intel HEX; wrong keys give noise.
bool LooksLikeHex(const QByteArray& text) {
    // Judges only the first character of each line, not lengths or checksums. ":00000001FF" with a
    // CR at its end passes, since the lines are trimmed; blank lines are skipped; a text of
    // nothing but white space fails.
    const QByteArray t = text.trimmed();
    if (t.isEmpty()) return false;
    for (const QByteArray& line : t.split('\n')) {
        const QByteArray l = line.trimmed();
        if (!l.isEmpty() && !l.startsWith(':')) return false;
    }
    return true;
}

// IN OUT of hcx-encode and hcx-decode.
bool InAndOutApart(const Options& opts) {
    return OutputsApart({{{}, opts.Positional()[0]}}, {{{}, opts.Positional()[1]}});
}

bool Keys(HcxKeys& keys) {
    // Overwrites keys in either case; a caller may use them only after true.
    keys = HcxKeys::FromSettings();
    if (keys.Configured()) return true;
    Out().Write(HcxKeysMissingText(), Role::Error);
    return false;
}

int RunHex(const QStringList& args) {
    Options opts(args);
    QString image;
    const bool wantImage = opts.Value(QStringLiteral("-o"), image);
    if (!opts.NoUnknown() || opts.Positional().size() != 1) return Usage;
    const QString file = opts.Positional().first();
    if (!OutputsApart({{{}, file}}, {{QStringLiteral("-o"), image}})) return Usage;

    FirmwareImage& fw = TheFirmwareImage();
    QString error;
    const ReadResult r = ReadFirmwareFile(file, Out(), fw, true, HcxKeys::FromSettings(), &error);
    if (r == ReadResult::CannotOpen) {
        Out().Write(QStringLiteral("\n"));
        PrintError(error);
        return Failed;
    }
    if (r != ReadResult::Ok) {
        Out().Write(QStringLiteral("\n"));
        return Failed;
    }
    Out().Write(QStringLiteral("\n\r") +
                    QCoreApplication::translate("qhtool", "Programmgröße: %1 Bytes").arg(fw.size),
                Role::Progress);
    Out().Write(QStringLiteral("\n"));
    if (wantImage && !WriteOutput(image, QByteArrayView(reinterpret_cast<const char*>(fw.flash.data()),
                                                        qsizetype(fw.size))))
        return Failed;
    return Success;
}

int RunEncode(const QStringList& args) {
    Options opts(args);
    if (!opts.NoUnknown() || opts.Positional().size() != 2) return Usage;
    if (!InAndOutApart(opts)) return Usage;
    HcxKeys keys;
    QByteArray hex;
    if (!Keys(keys) || !ReadInput(opts.Positional()[0], hex)) return Failed;
    return WriteOutput(opts.Positional()[1], EncodeHcxText(hex, keys)) ? Success : Failed;
}

int RunDecode(const QStringList& args) {
    Options opts(args);
    if (!opts.NoUnknown() || opts.Positional().size() != 2) return Usage;
    if (!InAndOutApart(opts)) return Usage;
    HcxKeys keys;
    QByteArray text;
    if (!Keys(keys) || !ReadInput(opts.Positional()[0], text)) return Failed;
    const std::optional<QByteArray> hex = DecodeHcxText(text, keys);
    if (!hex) {
        Out().Write(QCoreApplication::translate("qhtool", "Fehler bei Dekodierung!\n"), Role::Error);
        return Failed;
    }
    if (!LooksLikeHex(*hex)) {
        PrintError(QStringLiteral("%1: the deciphered text is no Intel HEX - wrong keys or damaged file")
                       .arg(opts.Positional()[0]));
        return Failed;
    }
    return WriteOutput(opts.Positional()[1], *hex) ? Success : Failed;
}

const Command hex(
    "hex", QT_TRANSLATE_NOOP("qhtool", "hex DATEI [-o ABBILD.bin]"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "liest eine Firmware-Datei *.hex oder *.hcx so wie das Update und zeigt ihre Programmgröße; -o "
        "schreibt das Abbild von Adresse 0 bis zur Programmgröße (Schlüssel: HcxKey1, HcxKey2 in [Setup])"),
    RunHex);
const Command encode(
    "hcx-encode", QT_TRANSLATE_NOOP("qhtool", "hcx-encode EIN.hex AUS.hcx"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "verschlüsselt eine HEX-Datei in eine *.hcx-Datei mit den Schlüsseln HcxKey1, HcxKey2 in [Setup]"),
    RunEncode);
const Command decode(
    "hcx-decode", QT_TRANSLATE_NOOP("qhtool", "hcx-decode EIN.hcx AUS.hex"),
    QT_TRANSLATE_NOOP(
        "qhtool",
        "entschlüsselt eine *.hcx-Datei in ihren HEX-Text mit den Schlüsseln HcxKey1, HcxKey2 in [Setup]"),
    RunDecode);

} // namespace
} // namespace qh::cli
