#pragma once
#include "params/ParamRecord.h"

#include <QString>
#include <vector>

namespace qh {

// One value of a parameter set as the editor shows it: the name, a channel, a
// function switch, one of the 43 values, a loop arrow, the servo's invert box.
struct ParamField {
    enum Kind { Name, Channel, Bit, Value, Flag };
    Kind kind;
    QString page;
    QString caption;
    int byte;          // the record byte (the name: its first)
    int bit = 0;       // Bit: which bit of the byte
    bool poti = false; // Value: the field offers "Poti 1".."Poti 4"
    // Byte 27 (the compass orientation) is neither edited nor filed.
    bool filed = true;
    // page and caption in the program's language, for tables a user reads (page and
    // caption themselves stay as they are for the JSON output).
    QString shownPage = {};
    QString shownCaption = {};
};

// The fields in the order the editor's pages show them.
const std::vector<ParamField>& ParamFields();

// The field's text as the editor shows it ("Poti 2", "250" for 255, "on"/"off").
QString FieldText(const ParamField& f, const ParamRecord& r);
// Copies the field's byte (its bit, the whole name) from one record into another.
void CopyField(const ParamField& f, const ParamRecord& from, ParamRecord& to);

struct ParamDiffRow {
    int field; // index into ParamFields()
    QString left, right;
};

// The filed values compared as the editor shows them (after TakeAsShown).
struct ParamDiffResult {
    std::vector<ParamDiffRow> differing;
    int equal = 0;
    bool Same() const { return differing.empty(); }
};
ParamDiffResult DiffRecords(const ParamRecord& left, const ParamRecord& right);

// A table of the differing values and the counts, for qhtool.
QString DiffTable(const ParamDiffResult& diff, const QString& leftTitle, const QString& rightTitle);

} // namespace qh
