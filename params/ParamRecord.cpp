#include "params/ParamRecord.h"

#include "base/Dialogs.h"
#include "params/ParamDiff.h"

#include <QCoreApplication>
#include <QList>
#include <algorithm>
#include <cstring>

namespace qh {

// QT_TRANSLATE_NOOP only marks a text for translation; the array holds the source text, and the
// lookup happens where it is shown. The source text is the lookup key, so a changed letter or
// blank here loses its translation until the catalogue follows. "GPS" is not marked.
const std::array<const char*, 8> GlobalConfigTexts = {
    QT_TRANSLATE_NOOP("qh::ParamRecord", "Höhenregler / (Altitude control)"),
    QT_TRANSLATE_NOOP("qh::ParamRecord", "  ---  Höhenfunktion per Schalter (Switch for setpoint)"),
    QT_TRANSLATE_NOOP("qh::ParamRecord", "Heading Hold (Nick/Roll)"),
    QT_TRANSLATE_NOOP("qh::ParamRecord", "Kompass "),
    QT_TRANSLATE_NOOP("qh::ParamRecord", "  --- Kompass: Ausrichtung fest (Orientation fixed)"),
    "GPS",
    QT_TRANSLATE_NOOP("qh::ParamRecord", "Achsenkoplung / Couping "),
    QT_TRANSLATE_NOOP("qh::ParamRecord", "Drehratenbegrenzung / rotationrate limiter"),
};

// Names and texts belong together by index, so both arrays have to keep the same order.
const std::array<const char*, 4> LoopArrowNames = {"LoopUp", "LoopDown", "LoopLeft", "LoopRight"};
const std::array<const char*, 4> LoopArrowTexts = {"loop, while stick up", "loop, while stick down",
                                                   "loop, while stick left", "loop, while stick right"};

// ValueTable names its pages with these same spellings. A page renamed here has to be renamed in
// its rows there too.
const std::array<const char*, 11> PageNames = {"Configuration",
                                               "Channels",
                                               "Stick",
                                               QT_TRANSLATE_NOOP("qh::ParamRecord", "Ausrichtung"),
                                               QT_TRANSLATE_NOOP("qh::ParamRecord", "Höhe (Altitude)"),
                                               "Gyro",
                                               "Looping",
                                               "Camera",
                                               QT_TRANSLATE_NOOP("qh::ParamRecord", "Sonstiges"),
                                               "User",
                                               "Coupling"};

namespace {
// Stands in for the page name in the six altitude rows of ValueTable and has to match the entry in
// PageNames.
constexpr const char* Alt = QT_TRANSLATE_NOOP("qh::ParamRecord", "Höhe (Altitude)");
} // namespace

// clang-format off
const std::array<ValueEntry, rec::ValueCount> ValueTable = {{
    {"CBHoeheMinSchub",        Alt,           QT_TRANSLATE_NOOP("qh::ParamRecord", "Min. Gas:"),             "",                   "",                     false, "4"},
    {"CBLuftdruck_P",          Alt,           QT_TRANSLATE_NOOP("qh::ParamRecord", "Luftdruck D-Anteil:"),   "",                   "Barometric D",         true,  "1"},
    {"CBMaxHoehe",             Alt,           QT_TRANSLATE_NOOP("qh::ParamRecord", "SollHöhe:"),             "",                   "Setpoint",             true,  "4"},
    {"CBHoehe_P",              Alt,           QT_TRANSLATE_NOOP("qh::ParamRecord", "Höhe P-Anteil:"),        "",                   "Altitude P",           true,  "1"},
    {"CBHoeheGain",            Alt,           QT_TRANSLATE_NOOP("qh::ParamRecord", "Verstärkung"),           "",                   "gain",                 false, "1"},
    {"CBAccWirkung",           Alt,           QT_TRANSLATE_NOOP("qh::ParamRecord", "Z-ACC Wirkung:"),        "",                   "",                     true,  "1"},
    {"CBStick_P",              "Stick",       QT_TRANSLATE_NOOP("qh::ParamRecord", "Nick/Roll P-Anteil:"),   "",                   "",                     false, "4"},
    {"CBStick_D",              "Stick",       QT_TRANSLATE_NOOP("qh::ParamRecord", "Nick/Roll D-Anteil:"),   "",                   "",                     false, "1"},
    {"CBGier_P",               "Stick",       QT_TRANSLATE_NOOP("qh::ParamRecord", "Gier P-Anteil:"),        "",                   "",                     true,  "1"},
    {"CBSchubMin",             QT_TRANSLATE_NOOP("qh::ParamRecord", "Sonstiges"),   QT_TRANSLATE_NOOP("qh::ParamRecord", "Min. Gas:"),             "",                   "",                     false, "5"},
    {"CBSchubMax",             QT_TRANSLATE_NOOP("qh::ParamRecord", "Sonstiges"),   QT_TRANSLATE_NOOP("qh::ParamRecord", "Max. Gas:"),             "",                   "",                     false, "200"},
    {"CBACC_Gyro_Faktor",      "Gyro",        QT_TRANSLATE_NOOP("qh::ParamRecord", "ACC / Gyro - Faktor:"),  "",                   "",                     false, "1"},
    {"CBKompassWirkung",       QT_TRANSLATE_NOOP("qh::ParamRecord", "Sonstiges"),   QT_TRANSLATE_NOOP("qh::ParamRecord", "Kompass-Wirkung:"),      "",                   "Compass effect",       true,  "4"},
    {"CBGyro_P",               "Gyro",        QT_TRANSLATE_NOOP("qh::ParamRecord", "Gyro P-Anteil:"),        "",                   "",                     true,  "4"},
    {"CBGyro_D",               "Gyro",        QT_TRANSLATE_NOOP("qh::ParamRecord", "Gyro I-Anteil:"),        QT_TRANSLATE_NOOP("qh::ParamRecord", "(Winkelstabilität)"), "",                     true,  "1"},
    {"CBUnterSpannung",        QT_TRANSLATE_NOOP("qh::ParamRecord", "Sonstiges"),   QT_TRANSLATE_NOOP("qh::ParamRecord", "Unterspannung [0.1V]:"), "",                   "under voltage",        false, "90"},
    {"CBNotSchub",             QT_TRANSLATE_NOOP("qh::ParamRecord", "Sonstiges"),   QT_TRANSLATE_NOOP("qh::ParamRecord", "Not-Gas:"),              "",                   "",                     false, "50"},
    {"CBRxTimeout",            QT_TRANSLATE_NOOP("qh::ParamRecord", "Sonstiges"),   QT_TRANSLATE_NOOP("qh::ParamRecord", "Not-Gas Zeit [0.1s]:"),  "",                   "",                     false, "100"},
    {"CBAusrichtung",          QT_TRANSLATE_NOOP("qh::ParamRecord", "Ausrichtung"), QT_TRANSLATE_NOOP("qh::ParamRecord", "Ausrichtung:"),          "",                   "compass orientation",  false, "0"},
    {"CB_I_Faktor",            "Gyro",        QT_TRANSLATE_NOOP("qh::ParamRecord", "Hauptregler I-Anteil:"), "",                   "Main I",               true,  "10"},
    {"CBUserParam1",           "User",        "Parameter 1:",          "",                   "",                     true,  "0"},
    {"CBUserParam2",           "User",        "Parameter 2:",          "",                   "",                     true,  "0"},
    {"CBUserParam3",           "User",        "Parameter 3:",          "",                   "",                     true,  "0"},
    {"CBUserParam4",           "User",        "Parameter 4:",          "",                   "",                     true,  "0"},
    {"CBServoNickControl",     "Camera",      "Servo control:",        "",                   "",                     true,  "100"},
    {"CBServoNickComp",        "Camera",      "Nick compensation:",    "",                   "",                     false, "100"},
    {"CBServoNickMin",         "Camera",      "Servo min:",            "",                   "",                     false, "0"},
    {"CBServoNickMax",         "Camera",      "Servo max:",            "",                   "",                     false, "250"},
    {"CBServoNickRefresh",     "Camera",      "Servo refresh rate:",   "",                   "",                     false, "250"},
    {"CBLoopGasLimit",         "Looping",     "Gas limit:",            "",                   "",                     true,  "70"},
    {"CBLoopThreshold",        "Looping",     "Ansprechschwelle /",    "Response threshold", "",                     false, "90"},
    {"CBLoopHysteresis",       "Looping",     "Hysteresis",            "",                   "",                     false, "60"},
    {"CBNickRollMitkopplung",  "Coupling",    "Gier / yaw",            "pos. feedback",      "",                     true,  "100"},
    {"CBNickRollGegenkopplung","Coupling",    "Gier / yaw",            "neg. feedback",      "",                     true,  "100"},
    {"CBTurnOverNick",         "Looping",     "TurnOver Nick",         "",                   "",                     false, "100"},
    {"CBTurnOverRoll",         "Looping",     "TurnOver Roll",         "",                   "",                     false, "100"},
    {"CBKoppel_ACC_Wirkung",   "Gyro",        "ACC / Gyro - Comp:",    "(1 / x)",            "",                     false, "8"},
    {"CBDriftkomp",            "Gyro",        "Drift-Compensation",    "",                   "",                     false, "4"},
    {"CBDynStability",         "Gyro",        "Dynamic stability:",    "",                   "",                     true,  "100"},
    {"CBUserParam5",           "User",        "Parameter 5:",          "",                   "",                     true,  "0"},
    {"CBUserParam6",           "User",        "Parameter 6:",          "",                   "",                     true,  "0"},
    {"CBUserParam7",           "User",        "Parameter 7:",          "",                   "",                     true,  "0"},
    {"CBUserParam8",           "User",        "Parameter 8:",          "",                   "",                     true,  "0"},
}};
// clang-format on

uint8_t ShownValue(uint8_t v, bool offersPoti) {
    if (v == 255) return MaxValue;
    if (IsPoti(v) && !offersPoti) return ShownForPotiWithoutChoice;
    return v;
}

QString ValueText(uint8_t v, bool offersPoti) {
    v = ShownValue(v, offersPoti);
    return IsPoti(v) ? QStringLiteral("Poti %1").arg(v - FirstPoti + 1) : QString::number(v);
}

// A name may fill its field to the last byte with no zero after it. The search is therefore
// bounded by the field's size, and without a zero the whole field is the name. The result is a
// copy, independent of the record.
QByteArray ParamRecord::NameBytes() const {
    const char* p = reinterpret_cast<const char*>(bytes.data() + rec::Name);
    const auto* end = static_cast<const char*>(std::memchr(p, 0, rec::NameSize));
    return QByteArray(p, end ? end - p : rec::NameSize);
}

void ParamRecord::SetNameBytes(QByteArrayView name) {
    // The whole field is cleared first. Without that, "Heli" written over "Quadro" would read
    // "Heliro", because the new name brings no zero of its own.
    std::fill_n(bytes.begin() + rec::Name, rec::NameSize, uint8_t(0));
    // A bounded copy: it stops at a zero byte like the string copy it stands for.
    for (qsizetype i = 0; i < name.size() && i < rec::NameMaxChars && name[i] != 0; ++i)
        bytes[size_t(rec::Name + i)] = uint8_t(name[i]);
}

// The record keeps the name in Windows-1252, one byte for each character, so the limit in
// SetNameBytes counts characters and bytes alike.
QString ParamRecord::Name() const {
    return FromWindows1252(NameBytes());
}
void ParamRecord::SetName(const QString& name) {
    SetNameBytes(ToWindows1252(name));
}

// Copies as much as both sides hold: shorter data leaves the remaining bytes of the record as they
// were, longer data is cut at the record's end.
void ParamRecord::Assign(std::span<const uint8_t> data) {
    std::copy_n(data.begin(), std::min<size_t>(data.size(), bytes.size()), bytes.begin());
}

// Assign takes the front of the payload and ignores what is beyond the record, so the tail is
// copied separately. A payload no longer than the record leaves rest with its earlier content.
void ParamStorage::Receive(std::span<const uint8_t> payload) {
    record.Assign(payload);
    if (payload.size() > size_t(rec::Size)) {
        const auto tail = payload.subspan(rec::Size);
        // Bounded by rest as well, so a tail that is longer than rest is cut.
        std::copy_n(tail.begin(), std::min(tail.size(), rest.size()), rest.begin());
    }
}

// Kept as source text and translated when the question is asked, so it appears in the language set
// at that moment.
const char* const AltitudeQuestion = QT_TRANSLATE_NOOP(
    "qh::ParamRecord", "'Höhenfunktion als Schalter' macht nur Sinn, wenn der 'Höhenregler' "
                       "aktivert ist.\n\nHöhenregler aktiveren "
                       "?\n\nAlitude control not activated. Activate now?");
const char* const CompassQuestion = QT_TRANSLATE_NOOP(
    "qh::ParamRecord", "'Kompass: Ausrichtung fest' macht nur Sinn, wenn der Kompass aktivert "
                       "ist.\n\nKompass aktiveren ?\n\nCompass "
                       "not activated. Activate now ?");

bool CheckFunctionDependencies(uint8_t& config, Dialogs& dialogs) {
    auto has = [&](int bit) { return (config >> bit) & 1; };
    uint8_t checked = config;
    // Yes and No both go on with the write: the question's way out is Cancel.
    const auto ask = [&](const char* question, int bit) {
        const Reply r = dialogs.AskYesNoCancel(QCoreApplication::translate("qh::ParamRecord", "Hinweis"),
                                               QCoreApplication::translate("qh::ParamRecord", question),
                                               MsgIcon::Question, Reply::No);
        if (r == Reply::Yes) checked |= uint8_t(1u << bit);
        return r != Reply::Cancel;
    };
    if (has(CfgAltitudeSwitch) && !has(CfgAltitude) && !ask(AltitudeQuestion, CfgAltitude)) return false;
    if (has(CfgCompassFixed) && !has(CfgCompass) && !ask(CompassQuestion, CfgCompass)) return false;
    config = checked;
    return true;
}

void TakeAsShown(ParamRecord& r) {
    r.SetNameBytes(r.NameBytes());
    for (int i = 0; i < rec::ChannelCount; ++i)
        r[rec::ChannelPitch + i] =
            uint8_t(std::clamp(int(r[rec::ChannelPitch + i]), rec::MinChannel, rec::MaxChannel));
    r[rec::LoopConfig] &= 0x0F;
    r[rec::ServoPitchInvert] = r[rec::ServoPitchInvert] != 0 ? 1 : 0;
    for (int k = 0; k < rec::ValueCount; ++k) {
        uint8_t& v = r.Value(k);
        v = ShownValue(v, ValueTable[size_t(k)].poti);
    }
}

// Writes one line for each field, each with a line break at its end. The negative widths align
// page and caption to the left in columns of 16 and 56 characters; a longer text is not cut and
// pushes the value to the right.
QString DescribeRecord(const ParamRecord& r) {
    QString out;
    for (const ParamField& f : ParamFields()) {
        QString value = FieldText(f, r);
        // Above MaxValue the shown text is not the stored number, so the raw byte follows in
        // brackets: 252 with potis gives "Poti 2  [252]" and 255 gives "250  [255]", while a
        // stored 250 stands alone.
        if (f.kind == ParamField::Value && r[f.byte] > MaxValue)
            value += QStringLiteral("  [%1]").arg(r[f.byte]);
        out += QStringLiteral("%1 %2 %3\n").arg(f.shownPage, -16).arg(f.shownCaption, -56).arg(value);
    }
    return out;
}

} // namespace qh
