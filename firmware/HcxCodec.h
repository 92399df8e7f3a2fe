#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <optional>

// The building blocks of enciphered firmware files (*.hcx): each file is the HEX
// text run twice through an encode pass (Blowfish with feedback, then Base64).
namespace qh::hcx {

// The Blowfish key of a key text: its RIPEMD-256 digest, all 32 bytes.
QByteArray BlowfishKey(QByteArrayView keyText);

// The files' own Base64 reading: '=' filled up to a multiple of four characters
// (every character counted), the separator characters skipped, a group cut short by
// the end stored unshifted. nullopt for a character outside the allowed set.
std::optional<QByteArray> Base64Read(QByteArrayView text);

// One decoding pass: Base64 reading, then Blowfish decryption with feedback.
std::optional<QByteArray> DecodePass(QByteArrayView text, QByteArrayView keyText);
// Its inverse: Blowfish encryption with feedback, then standard Base64 with '=' fill.
QByteArray EncodePass(QByteArrayView data, QByteArrayView keyText);

} // namespace qh::hcx
