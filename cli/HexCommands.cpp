#include "base/SettingsStore.h"
#include "cli/Cli.h"
#include "firmware/FirmwareFile.h"

#include <QFile>
#include <QSaveFile>

// Firmware files on the command line: read one as the update does, and make or
// undo the encipherment of *.hcx files with the configured keys.
namespace qh::cli {
namespace {

bool ReadInput(const QString& path, QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
        return false;
    }
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

// Written in full or not at all, so a failed write leaves an earlier file intact.
bool WriteOutput(const QString& path, QByteArrayView bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), bytes.size()) != bytes.size() || !f.commit()) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

bool Keys(HcxKeys& keys) {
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
    Out().Write(QStringLiteral("\n\rProgrammgröße: %1 Bytes").arg(fw.FlashSize), Role::Progress);
    Out().Write(QStringLiteral("\n"));
    if (wantImage && !WriteOutput(image, QByteArrayView(reinterpret_cast<const char*>(fw.FlashImage.data()),
                                                        qsizetype(fw.FlashSize))))
        return Failed;
    return Success;
}

int RunEncode(const QStringList& args) {
    Options opts(args);
    if (!opts.NoUnknown() || opts.Positional().size() != 2) return Usage;
    HcxKeys keys;
    QByteArray hex;
    if (!Keys(keys) || !ReadInput(opts.Positional()[0], hex)) return Failed;
    return WriteOutput(opts.Positional()[1], EncodeHcxText(hex, keys)) ? Success : Failed;
}

int RunDecode(const QStringList& args) {
    Options opts(args);
    if (!opts.NoUnknown() || opts.Positional().size() != 2) return Usage;
    HcxKeys keys;
    QByteArray text;
    if (!Keys(keys) || !ReadInput(opts.Positional()[0], text)) return Failed;
    const std::optional<QByteArray> hex = DecodeHcxText(text, keys);
    if (!hex) {
        Out().Write(QStringLiteral("Fehler bei Dekodierung!\n"), Role::Error);
        return Failed;
    }
    return WriteOutput(opts.Positional()[1], *hex) ? Success : Failed;
}

const Command
    hex("hex", "hex FILE [-o IMAGE.bin]",
        "read a *.hex or *.hcx firmware file as the update does and show its program size; -o writes "
        "the image from address 0 up to the program size (keys: HcxKey1, HcxKey2 of [Setup])",
        RunHex);
const Command encode("hcx-encode", "hcx-encode IN.hex OUT.hcx",
                     "encipher a HEX file into a *.hcx file with the keys HcxKey1, HcxKey2 of [Setup]",
                     RunEncode);
const Command decode("hcx-decode", "hcx-decode IN.hcx OUT.hex",
                     "decipher a *.hcx file into its HEX text with the keys HcxKey1, HcxKey2 of [Setup]",
                     RunDecode);

} // namespace
} // namespace qh::cli
