/*
 * Describes the parameter record as an ordered list of fields and uses that list to show, copy and
 * compare single values. BuildFields makes the list from the shared text and value tables, and
 * ParamFields keeps one copy per language. FieldText turns a field into text, and DiffRecords
 * calls two values equal when their texts match. A difference stores the field's index in the
 * list, through which DiffTable and other callers find the captions again, so the order must be
 * the same in each language.
 */
#include "params/ParamDiff.h"

#include "base/Language.h"

#include <QCoreApplication>
#include <cstring>

namespace qh {

namespace {

// The source text itself is the lookup key; Qt returns it unchanged when there is no translation.
QString Shown(const QString& text) {
    return QCoreApplication::translate("qh::ParamRecord", text.toUtf8().constData());
}

// The order of the add calls is the order of rows in each comparison. Page and caption keep the
// source text, while the shown texts follow the current language.
std::vector<ParamField> BuildFields() {
    std::vector<ParamField> out;
    auto add = [&out](ParamField::Kind kind, const QString& page, const QString& caption, int byte,
                      int bit = 0) {
        ParamField f{kind, page, caption, byte};
        f.bit = bit;
        out.push_back(f);
    };
    const QString config = QString::fromUtf8(PageNames[0]);
    add(ParamField::Name, config, QStringLiteral("Name:"), rec::Name);
    for (int i = 0; i < 8; ++i) {
        add(ParamField::Bit, config, QString::fromUtf8(GlobalConfigTexts[size_t(i)]).trimmed(),
            rec::GlobalConfig, i);
        // Translated before trimming, because the lookup needs the table's exact text, blanks
        // included. The general pass at the end would look up the trimmed caption.
        out.back().shownCaption = Shown(QString::fromUtf8(GlobalConfigTexts[size_t(i)])).trimmed();
    }
    // The channels page lists Gas and Gier before Nick and Roll.
    const QString channels = QString::fromUtf8(PageNames[1]);
    const char* channelLabels[] = {"NICK:", "ROLL:", "GAS:", "GIER:", "POTI1:", "POTI2:", "POTI3:", "POTI4:"};
    // The number is both the label's index and the byte in the record, so this sequence changes
    // only the listing: GAS still reads byte 2.
    for (int i : {2, 3, 0, 1, 4, 5, 6, 7})
        add(ParamField::Channel, channels, QString::fromLatin1(channelLabels[i]), i);
    for (const char* page : PageNames) {
        const QString pageName = QString::fromUtf8(page);
        // The position in ValueTable gives the byte: entry 5 is byte rec::FirstValue + 5,
        // whichever page it is on. Reordering the table would therefore attach captions to other
        // bytes.
        for (int k = 0; k < rec::ValueCount; ++k) {
            const ValueEntry& e = ValueTable[size_t(k)];
            if (std::strcmp(e.page, page) != 0) continue;
            QString caption = QString::fromUtf8(e.label);
            if (*e.note) caption += QLatin1Char(' ') + QString::fromUtf8(e.note);
            QString shown = Shown(QString::fromUtf8(e.label));
            if (*e.note) shown += QLatin1Char(' ') + Shown(QString::fromUtf8(e.note));
            // The English hint beside a German caption; a translated caption needs none.
            if (*e.gloss) {
                const QString gloss = QStringLiteral(" (%1)").arg(QString::fromUtf8(e.gloss));
                caption += gloss;
                // A shown text that still begins with the source label counts as untranslated and
                // gets the hint as well.
                if (shown.startsWith(QString::fromUtf8(e.label))) shown += gloss;
            }
            const int byte = rec::FirstValue + k;
            add(ParamField::Value, pageName, caption, byte);
            out.back().shownCaption = shown;
            out.back().poti = e.poti;
            // The compass orientation stays in the list but is left out of comparisons.
            out.back().filed = byte != rec::CompassOrientation;
        }
        if (std::strcmp(page, "Looping") == 0)
            for (int i = 0; i < 4; ++i)
                add(ParamField::Bit, pageName, QString::fromLatin1(LoopArrowTexts[size_t(i)]),
                    rec::LoopConfig, i);
        if (std::strcmp(page, "Camera") == 0)
            add(ParamField::Flag, pageName, QStringLiteral("invert direction"), rec::ServoPitchInvert);
    }
    for (ParamField& f : out) {
        f.shownPage = Shown(f.page);
        // Fills in only what was not set above; bits of the global configuration and table values
        // already have their shown captions.
        if (f.shownCaption.isEmpty()) f.shownCaption = Shown(f.caption);
    }
    return out;
}

} // namespace

// The references stay valid until the program ends. An index found under one language fits the
// other list too, since the build order does not depend on the language.
const std::vector<ParamField>& ParamFields() {
    // One list per language, its shown texts made at the first use in it.
    if (CurrentLanguage() == UiLanguage::English) {
        static const std::vector<ParamField> english = BuildFields();
        return english;
    }
    static const std::vector<ParamField> german = BuildFields();
    return german;
}

// Also decides equality for DiffRecords: a flag byte of 1 and one of 2 both read "on" and count as
// equal.
QString FieldText(const ParamField& f, const ParamRecord& r) {
    switch (f.kind) {
    case ParamField::Name:
        return QLatin1Char('"') + r.Name() + QLatin1Char('"');
    case ParamField::Channel:
        return QString::number(r[f.byte]);
    case ParamField::Bit:
        return r.Bit(f.byte, f.bit) ? QStringLiteral("on") : QStringLiteral("off");
    case ParamField::Flag:
        return r[f.byte] ? QStringLiteral("on") : QStringLiteral("off");
    case ParamField::Value:
        return ValueText(r[f.byte], f.poti);
    }
    return {};
}

void CopyField(const ParamField& f, const ParamRecord& from, ParamRecord& to) {
    switch (f.kind) {
    case ParamField::Name:
        to.SetNameBytes(from.NameBytes());
        return;
    case ParamField::Bit: {
        // Only the chosen bit moves. For bit 1 the mask is 2: a target of 0101 and a source of
        // 0010 give 0111, the other bits staying the target's.
        const uint8_t mask = uint8_t(1u << f.bit);
        to[f.byte] = uint8_t((to[f.byte] & ~mask) | (from[f.byte] & mask));
        return;
    }
    default:
        to[f.byte] = from[f.byte];
        return;
    }
}

// Works on copies, so the caller's records keep their raw bytes.
ParamDiffResult DiffRecords(const ParamRecord& leftRecord, const ParamRecord& rightRecord) {
    // Compared as the editor shows them: a channel of 96 is the 8 the editor would show.
    ParamRecord left = leftRecord, right = rightRecord;
    TakeAsShown(left);
    TakeAsShown(right);
    ParamDiffResult out;
    const auto& fields = ParamFields();
    // Going up by index leaves the differing rows in ascending field order, which the compare
    // dialog relies on when it pairs them with its table.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].filed) continue;
        QString l = FieldText(fields[i], left), r = FieldText(fields[i], right);
        if (l == r)
            ++out.equal;
        else
            out.differing.push_back({int(i), std::move(l), std::move(r)});
    }
    return out;
}

QString DiffTable(const ParamDiffResult& diff, const QString& leftTitle, const QString& rightTitle) {
    QString out;
    auto row = [&](const QString& page, const QString& caption, const QString& l, const QString& r) {
        // A negative width pads on the right, so columns align to the left; a longer text is not
        // cut but pushes the rest of its line along.
        out += QStringLiteral("%1 %2 %3 %4\n").arg(page, -16).arg(caption, -56).arg(l, -14).arg(r);
    };
    // Equal records give just the summary line; three differences give a title line, three rows
    // and the summary.
    if (!diff.Same()) {
        row(QString(), QString(), leftTitle, rightTitle);
        for (const ParamDiffRow& d : diff.differing) {
            const ParamField& f = ParamFields()[size_t(d.field)];
            row(f.shownPage, f.shownCaption, d.left, d.right);
        }
    }
    out += QCoreApplication::translate("qh::ParamDiff", "%1 gleich, %2 verschieden\n")
               .arg(diff.equal)
               .arg(diff.differing.size());
    return out;
}

} // namespace qh
