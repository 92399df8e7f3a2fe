#pragma once
#include "params/ParamRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace qh {

// A Windows profile (INI) text held as its lines, so that writing a key leaves every
// other line byte for byte as it was. Sections and keys compare without regard to
// case; the first of several equal sections or keys counts. Lines end in CR LF or LF
// when read; every line written ends in CR LF.
class ProfileText {
public:
    explicit ProfileText(const QByteArray& content = {});
    // The value as the profile functions give it: trimmed, one pair of quotes removed.
    std::optional<QByteArray> Read(QByteArrayView section, QByteArrayView key) const;
    // Replaces the key's line, or adds it after the section's last entry, or adds the
    // section at the end.
    void Write(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    QByteArray Content() const;

private:
    struct Line {
        QByteArray text;
        QByteArray end; // "\r\n", "\n" or "" (the last line without one)
    };
    int FindSection(QByteArrayView section) const; // the header's line, or -1
    int SectionEnd(int header) const;              // the next header's line, or the line count
    int FindKey(int header, QByteArrayView key) const;
    std::vector<Line> lines;
};

// Decimal or 0x-hexadecimal, the whole text; anything else is no integer.
std::optional<int32_t> ParseProfileInt(QByteArrayView text);

// The entries of a parameter file in the order they are written.
struct ParamFileEntry {
    enum Kind { Name, Byte, Flag };
    const char* section;
    const char* key;
    int byte; // record byte (the name: its first)
    Kind kind;
    int def; // the default on load (not used for the name)
};
extern const std::array<ParamFileEntry, 54> ParamFileEntries;
extern const char* const DefaultParamName; // "<unbenannt>"

// Fills the record from the profile; missing or non-integer entries take their
// defaults; bytes 27 and 54..57 stay as they were.
void ReadParams(const ProfileText& ini, ParamRecord& r);
void WriteParams(ProfileText& ini, const ParamRecord& r);
// The value of the Name key: the name's bytes, CR and LF (which would end the line) as
// '?', in quotes where it begins or ends with a blank, a control byte or a quote.
QByteArray NameInFile(const ParamRecord& r);
// The name bytes (58..69) a file cannot give back as the record holds them: a line end,
// bytes after the name's end, a twelfth character. Empty when the file keeps the name.
std::vector<int> NameBytesNotKept(const ParamRecord& r);

// A file that does not exist loads the defaults. False (and error) when an existing
// file cannot be read; the record is then unchanged.
bool LoadParamFile(const QString& path, ParamRecord& r, QString* error);
// Updates an existing file in place of its keys, or creates it. The file is replaced
// only once everything is written, so a failure leaves it as it was.
bool SaveParamFile(const QString& path, const ParamRecord& r, QString* error);
// The check before a restore, which writes a file to the board unseen: a regular
// file holding every key the format writes, each value a number that fits its byte.
// Every such value is taken as it stands (the flag too); those the editor would not
// offer are listed in notes. False with the file and its first problem in error; r is
// then unchanged.
bool LoadRestorableParamFile(const QString& path, ParamRecord& r, QString* error,
                             QStringList* notes = nullptr);
// Replaces the file with the profile's text once all of it is written.
bool SaveProfile(const QString& path, const ProfileText& ini, QString* error);

} // namespace qh
