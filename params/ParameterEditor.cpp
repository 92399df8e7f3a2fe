/*
 * Moves a parameter set between the board, a file and the dialog's controls. The exchange holds
 * the working record: RecordToForm spreads it over the controls and ReadForm gathers it again,
 * before a write, a save or a comparison. A set that arrives is shown and then kept as a snapshot,
 * against which later edits are counted and coloured as not written. A write counts as done once
 * the set has been read back and equals what was sent. The pages stay hidden until a set arrives,
 * unless the editor works without a board.
 */
#include "params/ParameterEditor.h"

#include "base/Dialogs.h"
#include "base/Wait.h"
#include "base/ui/AccessibleNames.h"
#include "base/ui/CompactTabs.h"
#include "base/ui/ScreenFit.h"
#include "link/BoardSession.h"
#include "params/ParamCompareDialog.h"
#include "params/ParamDiff.h"
#include "params/ParamFile.h"
#include "params/ParamWidgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <utility>

using namespace qh;

namespace {

// A value edited and not written; the result line's colours, readable on the dialog's ground.
const QColor UnwrittenColour(0xFF, 0xF0, 0xA0);
const QColor ResultOkColour(0, 110, 0);
const QColor ResultErrorColour(170, 0, 0);

QString ParamFilter() {
    return QCoreApplication::translate("ParameterEditor", "Parameterdatei (*.qhp)|*.qhp");
}

QString U(const char* s) {
    return QString::fromUtf8(s);
}
// A caption of the parameter table as shown, in the program's language.
QString Shown(const char* s) {
    // The lookup uses the context of the parameter table, not the editor's, so captions passed
    // here must be marked for translation in that context.
    return QCoreApplication::translate("qh::ParamRecord", s);
}

QString ExplanationText(bool withPoti) {
    return withPoti ? QCoreApplication::translate(
                          "ParameterEditor",
                          "Werte: [0..250] oder Poti 1..4: der Wert folgt dann dem Poti am Sender.\nValues: "
                          "[0..250] or Poti 1..4: the value then follows the poti of the transmitter.")
                    : QCoreApplication::translate("ParameterEditor", "Werte: [0..250]\nValues: [0..250]");
}

// The range is set before the value, and it also bounds what a record can show: a channel byte of
// 0 appears as 1 and one of 200 as 8.
QSpinBox* ChannelSpin(QWidget* parent, const char* name, int initial) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(rec::MinChannel, rec::MaxChannel);
    s->setValue(initial);
    return s;
}

} // namespace

// The callbacks keep a reference to the board session, so the session must outlive this dialog.
// They give the exchange its way to send, the current device address and a switch for pausing the
// poll.
ParameterEditor::ParameterEditor(qh::BoardSession& board)
    : QDialog(nullptr), exchange(
                            [&board](char letter, uint8_t address, std::span<const uint8_t> payload) {
                                board.Send(letter, address, uint32_t(payload.size()), payload);
                            },
                            [&board] { return uint8_t(board.DeviceAddress()); },
                            [&board](bool paused) { board.PausePoll(paused); }) {
    setObjectName(QStringLiteral("ParameterEditor"));
    setWindowTitle(QCoreApplication::translate("ParameterEditor", "Quendelhorn Parametereinstellungen"));
    setModal(true);

    // The pages are locked while a read is under way. ShowParamPages unlocks them when the set is
    // there, ReadWatchExpired when no answer came.
    exchange.onReadStarted = [this] { pages->setEnabled(false); };
    exchange.onReadWatch = [this] { ReadWatchExpired(); };

    auto* root = new QVBoxLayout(this);
    auto* stackHolder = new QWidget(this);
    auto* stack = new QGridLayout(stackHolder);
    stack->setContentsMargins(0, 0, 0, 0);
    noDataLabel = new QLabel(
        QCoreApplication::translate("ParameterEditor", "Keine Daten empfangen !\n\nNo data received !"),
        stackHolder);
    noDataLabel->setObjectName(QStringLiteral("noDataLabel"));
    noDataLabel->setAlignment(Qt::AlignCenter);
    QFont big = noDataLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    noDataLabel->setFont(big);
    // Created after the label with the same parent, so Qt stacks it in front; both share one grid
    // cell.
    pages = new QTabWidget(stackHolder);
    pages->setObjectName(QStringLiteral("pages"));
    ShowAllTabs(pages);
    // The label lies behind the pages and shows whenever they are hidden.
    stack->addWidget(noDataLabel, 0, 0);
    stack->addWidget(pages, 0, 0);
    root->addWidget(stackHolder, 1);

    // Must come before everything below that walks the controls: the simple style, the tab order
    // and WatchEdits.
    BuildPages();

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(panel);
    auto* setLabel = new QLabel(QCoreApplication::translate("ParameterEditor", "Parameterset:"), panel);
    row->addWidget(setLabel);
    setField = new QSpinBox(panel);
    setLabel->setBuddy(setField);
    setField->setObjectName(QStringLiteral("setField"));
    setField->setRange(ParamExchange::FirstSet, ParamExchange::LastSet);
    setField->setValue(1);
    row->addWidget(setField);
    auto button = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, panel);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // Push buttons in a dialog are auto-default, so Enter could press the one with the focus,
        // Write among them. With that off, Enter goes to OK, the default button.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    readButton = button("QH_ReadParam", QStringLiteral("Read"),
                        QCoreApplication::translate("ParameterEditor", "Parameter aus Controller lesen"));
    writeButton = button("QH_WriteParam", QStringLiteral("Write"),
                         QCoreApplication::translate("ParameterEditor", "Parameter in Controller schreiben"));
    row->addSpacing(16);
    loadButton = button("BParamLoad", QStringLiteral("Load..."),
                        QCoreApplication::translate("ParameterEditor", "Parameter aus Datei lesen"));
    saveButton = button("BParamSave", QStringLiteral("Save..."),
                        QCoreApplication::translate("ParameterEditor", "Parameter in Datei schreiben"));
    // The keys of every program's Open and Save, named in the tooltip.
    for (const auto& [b, key] : {std::pair{loadButton, QKeySequence(Qt::CTRL | Qt::Key_O)},
                                 std::pair{saveButton, QKeySequence(Qt::CTRL | Qt::Key_S)}}) {
        b->setShortcut(key);
        b->setToolTip(b->toolTip() + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
                      QLatin1Char(')'));
    }
    row->addSpacing(16);
    resultLabel = new QLabel(panel);
    resultLabel->setObjectName(QStringLiteral("resultLabel"));
    row->addWidget(resultLabel);
    unwrittenLabel = new QLabel(panel);
    unwrittenLabel->setObjectName(QStringLiteral("unwrittenLabel"));
    row->addWidget(unwrittenLabel);
    row->addStretch();
    okButton = button("BOK", QStringLiteral("OK"), QString());
    okButton->setDefault(true);
    root->addWidget(panel);

    connect(readButton, &QPushButton::clicked, this, &ParameterEditor::ReadSet);
    connect(writeButton, &QPushButton::clicked, this, &ParameterEditor::WriteSet);
    connect(loadButton, &QPushButton::clicked, this, &ParameterEditor::LoadFile);
    connect(saveButton, &QPushButton::clicked, this, &ParameterEditor::SaveFile);
    // accept() ends in done(), so OK meets the question about unwritten edits as well.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // The boxes without Poti choices are edit fields from the start, not only after
    // the first show, so that a record shown before it follows the same rules.
    for (ValueCombo* box : valueControls)
        if (!box->OffersPoti()) box->SetSimpleStyle();
    NameControls(this);

    // Tab as seen on the Looping page, once every control has its place: the fields, then
    // the arrows at their right: top, the middle row left to right, bottom.
    QWidget* previous = nullptr;
    // The loop runs on to the end, leaving the last Looping field in previous; the arrows are
    // chained behind it.
    for (int k = 0; k < rec::ValueCount; ++k)
        if (std::strcmp(ValueTable[size_t(k)].page, "Looping") == 0) previous = valueControls[size_t(k)];
    for (QWidget* arrow : std::initializer_list<QWidget*>{loopUp, loopLeft, loopRight, loopDown}) {
        if (previous) setTabOrder(previous, arrow);
        previous = arrow;
    }
    // Connected last because the handler reads the whole form and writes to unwrittenLabel, so
    // every control must exist by then.
    WatchEdits();
    FitWindowToScreen(this, QSize(800, 480));
}

ParameterEditor::~ParameterEditor() = default;

// Every control that edits the set marks what is not written yet as it changes.
void ParameterEditor::WatchEdits() {
    // RecordToForm changes controls one after the other; reacting to each would compare a
    // half-filled form with the board's set.
    const auto changed = [this] {
        if (!fillingForm) MarkUnwrittenEdits();
    };
    for (ValueCombo* box : valueControls)
        connect(box, &QComboBox::editTextChanged, this, changed);
    // The set number chooses a set and is not part of one, so changing it is no edit.
    for (QSpinBox* field : findChildren<QSpinBox*>())
        if (field != setField) connect(field, &QSpinBox::valueChanged, this, changed);
    for (QCheckBox* check : findChildren<QCheckBox*>())
        connect(check, &QCheckBox::toggled, this, changed);
    // LoopArrowClicked was connected in BuildValuePage, and Qt calls slots in the order of
    // connection. The arrow has therefore already flipped when this handler reads the form.
    for (ArrowToggle* arrow : {loopUp, loopDown, loopLeft, loopRight})
        connect(arrow, &ArrowToggle::Clicked, this, changed);
    connect(nameField, &QLineEdit::textChanged, this, changed);
}

// Starts from a copy of the working record, so bytes without a control, such as the four reserved
// ones, carry over. It runs at each keystroke and so stays silent: a field that is empty for a
// moment keeps the record's byte.
ParamRecord ParameterEditor::FormValues() const {
    ParamRecord r = exchange.Record();
    ReadForm(r, false);
    return r;
}

// Without a set from the board there is nothing to compare with, and the count is 0.
int ParameterEditor::UnwrittenEdits() const {
    // Counted as the compare view counts them: a name, a channel, a switch, a value each one.
    return boardShown ? int(DiffRecords(fromBoard, FormValues()).differing.size()) : 0;
}

// Colours the value fields alone; edits to the name, channels and switches appear just in the
// count beside the buttons.
void ParameterEditor::MarkUnwrittenEdits() {
    const ParamRecord now = FormValues();
    for (int k = 0; k < rec::ValueCount; ++k) {
        ValueCombo* box = valueControls[size_t(k)];
        const bool edited = boardShown && now.Value(k) != fromBoard.Value(k);
        // The property remembers the mark set last, so fields whose state is unchanged keep their
        // palette and are not restyled at each keystroke.
        if (box->property("unwritten").toBool() == edited) continue;
        box->setProperty("unwritten", edited);
        QPalette p = box->palette();
        // An unmarked field takes its ground from the dialog's palette, since its own may still
        // hold the mark's colour.
        p.setColor(QPalette::Base, edited ? UnwrittenColour : palette().color(QPalette::Base));
        box->setPalette(p);
        box->setAccessibleDescription(edited ? tr("geändert, nicht geschrieben") : QString());
    }
    const int count = UnwrittenEdits();
    unwrittenLabel->setText(count == 0   ? QString()
                            : count == 1 ? tr("1 Wert nicht geschrieben")
                                         : tr("%1 Werte nicht geschrieben").arg(count));
}

void ParameterEditor::ShowResult(const QString& text, bool ok) {
    resultLabel->setText(text);
    QPalette p = resultLabel->palette();
    p.setColor(QPalette::WindowText, ok ? ResultOkColour : ResultErrorColour);
    resultLabel->setPalette(p);
}

// The value fields are made first, in the order of ValueTable, so that field k edits record byte 9
// + k. The pages then merely place them, and the layouts hand each field over to its page.
void ParameterEditor::BuildPages() {
    valueControls.assign(rec::ValueCount, nullptr);
    for (int k = 0; k < rec::ValueCount; ++k) {
        const ValueEntry& e = ValueTable[size_t(k)];
        auto* box = new ValueCombo(e.poti, this);
        box->setObjectName(QLatin1String(e.control));
        // Byte 27 is entry 18. It gets a list of angles instead of the Poti choices.
        if (k + rec::FirstValue == rec::CompassOrientation)
            box->addItems({QStringLiteral("0"), QStringLiteral("45"), QStringLiteral("-45")});
        // Index before text: setting the index to -1 empties the field.
        box->SetItemIndex(-1);
        box->SetText(QLatin1String(e.initial));
        if (*e.gloss) box->setToolTip(U(e.gloss));
        box->setMinimumWidth(90);
        // The filter lets digits through and would refuse the minus of "-45", so the orientation
        // field goes without it.
        if (k + rec::FirstValue != rec::CompassOrientation) box->installEventFilter(this);
        valueControls[size_t(k)] = box;
    }

    // Configuration
    auto* config = new QWidget;
    {
        auto* v = new QVBoxLayout(config);
        auto* nameRow = new QHBoxLayout;
        auto* nameLabel = new QLabel(QStringLiteral("Name:"), config);
        nameRow->addWidget(nameLabel);
        nameField = new QLineEdit(QStringLiteral("leer"), config);
        nameLabel->setBuddy(nameField);
        nameField->setObjectName(QStringLiteral("nameField"));
        nameField->setMaximumWidth(200);
        nameRow->addWidget(nameField);
        nameRow->addStretch();
        v->addLayout(nameRow);
        QStringList items;
        for (const char* t : GlobalConfigTexts)
            items << Shown(t);
        // The texts stand in the order of the bits, so check box i is bit i of the configuration
        // byte; ReadForm and RecordToForm rely on it.
        globalConfigGroup = new CheckGroup(QStringLiteral(" Active Components / Functions"), items, config);
        globalConfigGroup->setObjectName(QStringLiteral("globalConfigGroup"));
        for (int i = 0; i < globalConfigGroup->Count(); ++i)
            globalConfigGroup->SetChecked(i, true);
        v->addWidget(globalConfigGroup, 1);
    }
    pages->addTab(config, QStringLiteral("Configuration"));

    // Channels
    auto* channels = new QWidget;
    {
        auto* h = new QHBoxLayout(channels);
        auto* grid = new QGridLayout;
        throttleChannel = ChannelSpin(channels, "throttleChannel", 1);
        yawChannel = ChannelSpin(channels, "yawChannel", 2);
        pitchChannel = ChannelSpin(channels, "pitchChannel", 3);
        rollChannel = ChannelSpin(channels, "rollChannel", 4);
        // The rows follow the order of display, not of the record: pitch stands in the third row
        // but is byte 0. ChannelFields() does the mapping.
        const std::pair<const char*, QSpinBox*> shown[] = {
            {QT_TRANSLATE_NOOP("qh::ParamRecord", "GAS:"), throttleChannel},
            {QT_TRANSLATE_NOOP("qh::ParamRecord", "GIER:"), yawChannel},
            {QT_TRANSLATE_NOOP("qh::ParamRecord", "NICK:"), pitchChannel},
            {"ROLL:", rollChannel}};
        int r = 0;
        for (const auto& [label, spin] : shown) {
            auto* caption = new QLabel(Shown(label), channels);
            caption->setBuddy(spin);
            grid->addWidget(caption, r, 0);
            // The row number moves on here, after caption and field have shared it; the Poti rows
            // below go on counting from there.
            grid->addWidget(spin, r++, 1);
        }
        // Poti 1 to 4 start on channels 5 to 8, behind the four sticks.
        for (int i = 0; i < 4; ++i) {
            potChannels[size_t(i)] = ChannelSpin(
                channels, QStringLiteral("potChannel%1").arg(i + 1).toLatin1().constData(), 5 + i);
            auto* caption = new QLabel(QStringLiteral("POTI%1:").arg(i + 1), channels);
            caption->setBuddy(potChannels[size_t(i)]);
            grid->addWidget(caption, r, 0);
            grid->addWidget(potChannels[size_t(i)], r++, 1);
        }
        grid->setRowStretch(r, 1);
        h->addLayout(grid);
        h->addSpacing(24);
        auto* barsBox = new QVBoxLayout;
        barsBox->addWidget(
            new QLabel(QCoreApplication::translate("ParameterEditor", "Empfänger / Receiver:"), channels));
        rxChannels = new ChannelBars(channels);
        rxChannels->setObjectName(QStringLiteral("rxChannels"));
        barsBox->addWidget(rxChannels, 1);
        h->addLayout(barsBox, 1);
    }
    pages->addTab(channels, QStringLiteral("Channels"));

    pages->addTab(BuildValuePage("Stick"), QStringLiteral("Stick"));

    // Ausrichtung: kept, but its tab is never shown, so byte 27 passes through unchanged.
    auto* orientationPage = new QWidget;
    {
        auto* v = new QVBoxLayout(orientationPage);
        auto* compass = new QLabel(QStringLiteral("N\n\u2191"), orientationPage);
        compass->setObjectName(QStringLiteral("compass"));
        compass->setAlignment(Qt::AlignCenter);
        v->addWidget(compass);
        auto* row = new QHBoxLayout;
        auto* caption =
            new QLabel(Shown(ValueTable[rec::CompassOrientation - rec::FirstValue].label), orientationPage);
        caption->setBuddy(valueControls[size_t(rec::CompassOrientation - rec::FirstValue)]);
        row->addWidget(caption);
        row->addWidget(valueControls[size_t(rec::CompassOrientation - rec::FirstValue)]);
        row->addStretch();
        v->addLayout(row);
        v->addStretch();
    }
    const int orientationIndex = pages->addTab(orientationPage, Shown("Ausrichtung"));
    pages->setTabVisible(orientationIndex, false);

    // These names are compared byte for byte with the page column of ValueTable; a different
    // spelling gives a page without fields. The translated form is used for the tab alone.
    for (const char* page : {"Höhe (Altitude)", "Gyro", "Looping", "Camera", "Sonstiges", "User", "Coupling"})
        pages->addTab(BuildValuePage(page), Shown(page));

    // Ctrl+Tab in Qt's tab widget stops at a hidden tab too (then no tab is highlighted):
    // such a page is passed by, on in the direction the keys went.
    connect(pages, &QTabWidget::currentChanged, this,
            [this, last = pages->currentIndex()](int index) mutable {
                // The lambda keeps the last visible page in last, to tell which way the keys went.
                const int n = pages->count();
                if (index >= 0 && !pages->isTabVisible(index)) {
                    // A step of n - 1 is one step back, modulo n. With 11 pages and the hidden one
                    // at 3: coming from 2, the page before would be 1, so the step is 1 and leads
                    // to 4. Coming from 4, the page before is 3 itself, so the step is 10 and (3 +
                    // 10) % 11 gives 2.
                    const int step = index == (last + n - 1) % n ? n - 1 : 1;
                    // The search gives up after a full round, so it ends even if no tab is
                    // visible.
                    int next = index;
                    do
                        next = (next + step) % n;
                    while (next != index && !pages->isTabVisible(next));
                    // This calls the handler again with a visible page, and that call updates
                    // last; hence the return.
                    pages->setCurrentIndex(next);
                    return;
                }
                last = index;
            });
}

// Builds one tab from the table entries that name this page. The entries are gathered first,
// because the heading depends on whether one of them offers Poti choices and the layout on how
// many there are. The Looping page gains its arrows and the Camera page its check box.
QWidget* ParameterEditor::BuildValuePage(const char* page) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    const bool looping = std::strcmp(page, "Looping") == 0;
    const bool camera = std::strcmp(page, "Camera") == 0;

    std::vector<int> entries;
    bool withPoti = false;
    for (int k = 0; k < rec::ValueCount; ++k)
        if (std::strcmp(ValueTable[size_t(k)].page, page) == 0) {
            entries.push_back(k);
            withPoti |= ValueTable[size_t(k)].poti;
        }

    auto* heading =
        new QLabel(looping ? QStringLiteral("Setup of the looping feature") : ExplanationText(withPoti), w);
    heading->setWordWrap(true);
    if (looping) {
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
    }
    v->addWidget(heading);
    v->addSpacing(8);

    auto* body = new QHBoxLayout;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    // Up to five entries make one column. More are split in two, the left one taking the odd
    // entry: 7 give 4 and 3.
    const int perColumn = entries.size() > 5 ? int((entries.size() + 1) / 2) : int(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ValueEntry& e = ValueTable[size_t(entries[i])];
        QString caption = Shown(e.label);
        if (*e.note) caption += QLatin1Char('\n') + Shown(e.note);
        // The label must be made before the accessible name below, as remove() strips the colons
        // from caption itself.
        auto* label = new QLabel(caption, w);
        if (*e.gloss) label->setToolTip(U(e.gloss));
        // Named by both lines of its label: the second tells apart fields whose first
        // lines are the same ("Gier / yaw") or end half-way ("Ansprechschwelle /").
        SetAccessibleName(valueControls[size_t(entries[i])], caption.remove(QLatin1Char(':')).simplified());
        label->setBuddy(valueControls[size_t(entries[i])]);
        // Label and field take two grid columns, with a third as gap. Of 7 entries, number 5 lands
        // in row 5 % 4 = 1 and grid column 5 / 4 * 3 = 3, its field in column 4.
        const int r = int(i) % perColumn, c = int(i) / perColumn * 3;
        grid->addWidget(label, r, c);
        grid->addWidget(valueControls[size_t(entries[i])], r, c + 1);
        if (c == 0 && perColumn < int(entries.size())) grid->setColumnMinimumWidth(2, 24);
    }
    // The servo inversion is record byte 53 and has no entry in ValueTable, so its check box is
    // added by hand below the fields.
    if (camera) {
        servoPitchInvertCheck = new QCheckBox(QStringLiteral("invert direction"), w);
        servoPitchInvertCheck->setObjectName(QStringLiteral("servoPitchInvertCheck"));
        grid->addWidget(servoPitchInvertCheck, int(entries.size()), 1);
    }
    // An empty row takes up the spare height and keeps the fields together at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    body->addLayout(grid);
    body->addStretch();

    if (looping) {
        auto* cross = new QGridLayout;
        // index chooses name and text and matches the arrow's bit in the looping byte; r and c are
        // its place in the cross. Left is index 2, so bit value 4, in row 1, column 0.
        auto arrow = [&](ArrowToggle::Direction d, int index, int r, int c) {
            auto* a = new ArrowToggle(d, w);
            a->setObjectName(QLatin1String(LoopArrowNames[size_t(index)]));
            a->setToolTip(QLatin1String(LoopArrowTexts[size_t(index)]));
            a->setAccessibleName(a->toolTip());
            connect(a, &ArrowToggle::Clicked, this, [this, a] { LoopArrowClicked(a); });
            cross->addWidget(a, r, c, Qt::AlignCenter);
            return a;
        };
        loopUp = arrow(ArrowToggle::Direction::Up, 0, 0, 1);
        loopDown = arrow(ArrowToggle::Direction::Down, 1, 2, 1);
        loopLeft = arrow(ArrowToggle::Direction::Left, 2, 1, 0);
        loopRight = arrow(ArrowToggle::Direction::Right, 3, 1, 2);
        auto* stick = new QLabel(QStringLiteral("Stick"), w);
        stick->setAlignment(Qt::AlignCenter);
        cross->addWidget(stick, 1, 1);
        auto* side = new QVBoxLayout;
        side->addWidget(new QLabel(QStringLiteral("Looping:"), w));
        side->addLayout(cross);
        side->addStretch();
        body->addLayout(side);
    }
    v->addLayout(body, 1);
    return w;
}

// Searches by the object name taken from ValueTable; null when no field has it.
ValueCombo* ParameterEditor::ValueControl(const char* name) const {
    for (ValueCombo* box : valueControls)
        if (box->objectName() == QLatin1String(name)) return box;
    return nullptr;
}

// Element i edits record byte i. Reading and filling the form both depend on this order.
std::array<QSpinBox*, 8> ParameterEditor::ChannelFields() const {
    return {pitchChannel,   rollChannel,    throttleChannel, yawChannel,
            potChannels[0], potChannels[1], potChannels[2],  potChannels[3]};
}

// Overwrites the working record in place. Needed before each write or save, because edits
// otherwise live in the controls alone.
void ParameterEditor::FormToRecord() {
    ReadForm(Record(), true);
}

// Gathers the controls into r. Bytes 54 to 57 are not touched, so r must already hold the set
// being edited. With complain, each field that is not a number brings up a message.
void ParameterEditor::ReadForm(ParamRecord& r, bool complain) const {
    r.SetName(nameField->text());
    const auto fields = ChannelFields();
    for (int i = 0; i < rec::ChannelCount; ++i)
        r[rec::ChannelPitch + i] = uint8_t(fields[size_t(i)]->value());
    // Built from zero, so a switch that is off clears its bit. Compass (bit 3) and GPS (bit 5)
    // alone give 8 + 32 = 40.
    uint8_t config = 0;
    for (int i = 0; i < 8; ++i)
        if (globalConfigGroup->Checked(i)) config |= uint8_t(1u << i);
    r[rec::GlobalConfig] = config;
    r[rec::ServoPitchInvert] = servoPitchInvertCheck->isChecked() ? 1 : 0;
    // The upper four bits become 0 whatever the record held. Up and right together give 1 + 8 = 9.
    r[rec::LoopConfig] = uint8_t((loopUp->Active() ? 1 : 0) | (loopDown->Active() ? 2 : 0) |
                                 (loopLeft->Active() ? 4 : 0) | (loopRight->Active() ? 8 : 0));
    for (int k = 0; k < rec::ValueCount; ++k) {
        const ValueCombo* box = valueControls[size_t(k)];
        const int item = box->ItemIndex();
        // A Poti choice is stored above the numbers: "Poti 2" is item 1 and becomes 251 + 1 = 252.
        if (item >= 0 && item <= 3) {
            r.Value(k) = uint8_t(FirstPoti + item);
            continue;
        }
        // If the text is not a number the byte keeps its earlier value, with or without a message.
        bool ok = false;
        const int v = box->Text().trimmed().toInt(&ok);
        if (ok)
            r.Value(k) = uint8_t(v & 0xFF);
        else if (complain)
            TheDialogs().Message(QString::asprintf("%i", k),
                                 QCoreApplication::translate("ParameterEditor", "Fehler in Wert"),
                                 MsgIcon::Error);
    }
}

// Fills the controls from the working record and adjusts that record on the way, so afterwards it
// may differ from the bytes received. Text typed but not yet taken into the record is replaced.
void ParameterEditor::RecordToForm() {
    // Keeps the change handlers quiet until this function is left, by whatever way, and then
    // restores the earlier value.
    const QScopedValueRollback filling(fillingForm, true);
    ParamRecord& r = Record();
    nameField->setText(r.Name());
    // Uses the set number in its field, so SetParamSet has to come before the record is shown for
    // the title to match.
    setWindowTitle(QCoreApplication::translate("ParameterEditor", "Parametersatz %1 : %2")
                       .arg(setField->value())
                       .arg(nameField->text()));
    const auto fields = ChannelFields();
    for (int i = 0; i < rec::ChannelCount; ++i)
        fields[size_t(i)]->setValue(r[rec::ChannelPitch + i]);
    for (int i = 0; i < 8; ++i)
        globalConfigGroup->SetChecked(i, r.Bit(rec::GlobalConfig, i));
    // Any value but 0 ticks the box, and reading the form back then gives 1: a byte of 7 returns
    // as 1.
    servoPitchInvertCheck->setChecked(r[rec::ServoPitchInvert] != 0);
    loopUp->SetActive(r.Bit(rec::LoopConfig, 0));
    loopDown->SetActive(r.Bit(rec::LoopConfig, 1));
    loopLeft->SetActive(r.Bit(rec::LoopConfig, 2));
    loopRight->SetActive(r.Bit(rec::LoopConfig, 3));
    for (int k = 0; k < rec::ValueCount; ++k) {
        ValueCombo* box = valueControls[size_t(k)];
        // The record takes the 250 shown for 255; a Poti choice stays until the form is read.
        r.Value(k) = ShownValue(r.Value(k), true);
        // A field in the simple style cannot show a Poti choice: a byte of 252 appears there as
        // 127, elsewhere it selects "Poti 2".
        const uint8_t v = ShownValue(r.Value(k), !box->SimpleStyle());
        if (IsPoti(v)) {
            box->SetItemIndex(v - FirstPoti);
        } else {
            // Drops an earlier Poti choice first. This empties the text, so the number has to
            // follow.
            if (!box->SimpleStyle()) box->SetItemIndex(-1);
            box->SetText(QString::number(v));
        }
    }
}

// Packs the switches into a byte, has the shared check ask its questions and shows the outcome. It
// works on the controls, so callers run it before FormToRecord to get the answers into the record.
// On false they must stop.
bool ParameterEditor::CheckFunctionDependencies() {
    uint8_t config = 0;
    for (int i = 0; i < 8; ++i)
        if (globalConfigGroup->Checked(i)) config |= uint8_t(1u << i);
    if (!qh::CheckFunctionDependencies(config, TheDialogs())) return false;
    // Switches are turned on but never off here, since a Yes can only add a bit.
    for (int i = 0; i < 8; ++i)
        if ((config >> i) & 1) globalConfigGroup->SetChecked(i, true);
    return true;
}

// True means the key is swallowed before the field sees it.
bool ParameterEditor::DiscardsStickKey(const QKeyEvent* e) const {
    switch (e->key()) {
    // Keys the dialog itself acts on never reach the field's key filter.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const QString text = e->text();
    if (text.isEmpty()) return false; // cursor and editing keys carry no character
    // isDigit() also accepts digits of other scripts, so the range check narrows it to 0 to 9.
    if (text.size() == 1 && (text[0].isDigit() && text[0] <= QLatin1Char('9') && text[0] >= QLatin1Char('0')))
        return false;
    // Backspace carries a character but must work; a letter, a space or a minus is discarded.
    return text != QLatin1String("\b");
}

// Brings the text into range once typing is over. Empty becomes 0, a Poti choice stays, 300
// becomes 250. The empty case must come first, because empty text is no number and would otherwise
// end as 250.
void ParameterEditor::StickFieldLeft(ValueCombo* box) {
    if (box->Text().isEmpty()) box->SetText(QStringLiteral("0"));
    if (box->ItemIndex() >= 0) return;
    bool ok = false;
    const int v = box->Text().toInt(&ok);
    if (!ok || v > MaxValue) box->SetText(QString::number(MaxValue));
}

// Watches the value fields. A discarded key ends here, while the loss of focus is passed on after
// the text has been corrected, as the field needs that event too.
bool ParameterEditor::eventFilter(QObject* watched, QEvent* e) {
    auto* box = qobject_cast<ValueCombo*>(watched);
    if (box) {
        if (e->type() == QEvent::KeyPress && DiscardsStickKey(static_cast<QKeyEvent*>(e))) return true;
        if (e->type() == QEvent::FocusOut) {
            const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
            // Opening the Poti list or switching windows does not leave the field.
            if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) StickFieldLeft(box);
        }
    }
    return QDialog::eventFilter(watched, e);
}

// The arrow does not flip itself, so mouse, Space and assistive tools all change it here.
void ParameterEditor::LoopArrowClicked(ArrowToggle* arrow) {
    arrow->SetActive(!arrow->Active());
}

// Runs at each opening. With a board the pages vanish until ShowParamPages brings them back, so an
// earlier set is not taken for the current one.
void ParameterEditor::PrepareShow() {
    // "/no_qh" is for working on files without a board: the pages stay up, also after a close.
    if (!pagesWithoutBoard)
        pages->hide();
    else
        pages->show();
    pages->setCurrentIndex(0);
    for (ValueCombo* box : valueControls)
        if (!box->OffersPoti()) box->SetSimpleStyle();
    // Comes last because it starts a read, which may lock the pages prepared above. The reply
    // fills the form later.
    exchange.RequestActiveSet();
}

// Leaves the "no data" label in view for the next opening.
void ParameterEditor::FinishClose() {
    pages->hide();
}

void ParameterEditor::ReadSet() {
    // Gives up a check still pending from a write, so the answer is reported as a read and not
    // compared with what was written earlier.
    verifyingSet = 0;
    exchange.RequestSet(setField->value());
}

// The order matters: the questions may still turn switches on, the form then goes into the record,
// and the record goes out. A cancelled question leaves board and record as they were.
void ParameterEditor::WriteSet() {
    if (!CheckFunctionDependencies()) return;
    FormToRecord();
    const int set = setField->value();
    if (exchange.WriteSet(set, Record())) {
        // "OK" only once the board gives back what went out.
        written = Record();
        // Set before the request, since ShowParamPages tells by it whether an arriving set is a
        // check or a plain read.
        verifyingSet = set;
        exchange.RequestSet(set);
        return;
    }
    // The exchange refused the set. Nothing was remembered, so no check is pending.
    ShowResult(tr("Satz %1: FEHLER, der Default-Parametersatz kann nicht geschrieben werden").arg(set),
               false);
    TheDialogs().Message(QCoreApplication::translate("ParameterEditor", "FEHLER"),
                         QCoreApplication::translate(
                             "ParameterEditor",
                             "Der Default-Parametersatz [0] kann nur gelesen und nicht geschrieben werden!"),
                         MsgIcon::Error);
}

// The exchange decides whether the expiry still matters; if not, nothing is reported.
void ParameterEditor::ReadWatchExpired() {
    if (!exchange.ReadWatchExpired()) return;
    if (verifyingSet != 0)
        ShowResult(tr("Satz %1 „%2“ geschrieben, aber nicht zurückgelesen: keine Antwort vom Steer-Board")
                       .arg(verifyingSet)
                       .arg(written.Name()),
                   false);
    else
        ShowResult(tr("Satz %1 lesen: FEHLER, keine Antwort vom Steer-Board").arg(setField->value()), false);
    // Cleared after the text above has used it and before the message opens, so an answer that
    // still arrives counts as a plain read.
    verifyingSet = 0;
    TheDialogs().Message(
        QCoreApplication::translate("ParameterEditor", "FEHLER"),
        QCoreApplication::translate(
            "ParameterEditor",
            "Keine Daten von Steer-Board empfangen !\n\nNo data received from Steer-Board !"),
        MsgIcon::Error);
    // Unlocks what the start of the read had locked, so the form can be used again without an
    // answer.
    pages->setEnabled(true);
}

// Loads in one of two ways. If a board's set is on show, the file is compared with it and the user
// picks what to take over; otherwise the file goes straight into the working record.
void ParameterEditor::LoadFile() {
    const QString file =
        TheDialogs().OpenFile(QCoreApplication::translate("ParameterEditor", "Parameter laden"),
                              ParamFilter(), QString(), QStringLiteral("qhp"));
    if (!file.isEmpty()) {
        QString error;
        if (!pagesWithoutBoard && pages->isVisible()) {
            // A set from the board is shown: the file's values only as the user picks them,
            // beside what the board holds (the form may hold edits not written yet).
            FormToRecord();
            const ParamRecord edited = Record();
            // The snapshot is what the board holds; the form stands in for it while there is none.
            ParamRecord board = edited;
            if (boardShown) board = fromBoard;
            // Starts from the form's values, so bytes the loader leaves alone keep them. A failed
            // load returns with the controls untouched.
            ParamRecord fromFile = edited;
            if (!LoadParamFile(file, fromFile, &error)) {
                TheDialogs().ShowException(error);
                return;
            }
            // Both sides go through the same conversion as the form. Otherwise a 255 in the file
            // and the 250 shown for it would count as a difference.
            TakeAsShown(board);
            ParamRecord asShown = fromFile;
            TakeAsShown(asShown);
            if (DiffRecords(board, asShown).differing.empty()) {
                TheDialogs().Message(
                    tr("Parameter laden"),
                    tr("Die Datei hält dieselben Werte wie das Board: nichts zu übernehmen."),
                    MsgIcon::Information);
                // Returns without refilling the form, so edits not yet written stay.
                return;
            }
            // Where board and file differ, the user's pick counts, even over an edit in the form.
            // Where they agree, the edit wins: board 100, file 100 and form 120 leave 120.
            ParamRecord merged = board;
            if (!RunCompareView(board, fromFile, merged)) return;
            // Where board and file agree the view offered nothing: the form's edits stay.
            for (int i = 0; i < rec::Size; ++i)
                if (board[i] == asShown[i]) merged[i] = edited[i];
            Record() = merged;
        } else if (!LoadParamFile(file, Record(), &error)) {
            TheDialogs().ShowException(error);
        }
    }
    RecordToForm();
}

// compareView, when set, answers in place of the dialog. On false the caller drops the whole load;
// merged is filled from the dialog only after it was accepted.
bool ParameterEditor::RunCompareView(const ParamRecord& shown, const ParamRecord& file, ParamRecord& merged) {
    if (compareView) return compareView(shown, file, merged);
    ParamCompareDialog view(shown, file, this);
    if (view.exec() != QDialog::Accepted) return false;
    merged = view.Merged();
    return true;
}

// Asks the same questions as a write, before the file name. A save does not touch the board's
// snapshot, so edits still count as not written to the board.
void ParameterEditor::SaveFile() {
    if (!CheckFunctionDependencies()) return;
    FormToRecord();
    const QString file =
        TheDialogs().SaveFile(QCoreApplication::translate("ParameterEditor", "Parameter sichern"),
                              ParamFilter(), QString(), QStringLiteral("qhp"), false);
    if (file.isEmpty()) return;
    QString error;
    if (!SaveParamFile(file, Record(), &error)) TheDialogs().ShowException(error);
}

void ParameterEditor::ShowRxChannels(const Payload& p) {
    constexpr int ChannelPayload = 18; // 2 unused bytes, then 8 channels of 16 bits
    // A shorter payload is dropped whole, so no channel is read past its end.
    if (!isVisible() || p.length < ChannelPayload) return;
    // Channel i starts at byte 2 + 2 * i: the last one, i = 7, takes bytes 16 and 17. SetPosition
    // clamps the 16-bit values to the bars' range.
    for (int i = 0; i < ChannelBars::Columns; ++i)
        rxChannels->SetPosition(i, p.Int16(2 + 2 * i));
}

// Keeps the exchange and the number on screen in step. The field is not watched for edits, so this
// marks nothing.
void ParameterEditor::SetParamSet(int set) {
    exchange.SetParamSet(set);
    setField->setValue(set);
}

// Puts the received set into the working record and the form. The snapshot for counting edits is
// taken later, in ShowParamPages.
void ParameterEditor::ReceiveParamSet(const Payload& p) {
    exchange.ReceiveParamSet(p);
    RecordToForm();
}

void ParameterEditor::ShowParamPages() {
    exchange.ShowParamPages();
    pages->setVisible(true);
    pages->setEnabled(true);
    // Taken from the form rather than the raw record, so conversions made for showing, such as 255
    // to 250, do not count as edits. It must precede CheckWrittenSet, which may put other values
    // into the form.
    fromBoard = FormValues();
    boardShown = true;
    if (verifyingSet != 0)
        CheckWrittenSet();
    else
        ShowResult(tr("Satz %1 „%2“ gelesen: OK").arg(setField->value()).arg(Record().Name()), true);
    // Comes last, so that after a failed check the fields that differ from the board are marked.
    MarkUnwrittenEdits();
}

// The set read back after a write: equal, the write is done; else the form keeps what
// was to be written, marked as not written.
void ParameterEditor::CheckWrittenSet() {
    // Takes the set number and ends the check in one step; the next set to arrive is a plain read
    // again.
    const int set = std::exchange(verifyingSet, 0);
    // Compares all 70 bytes, so the name and the reserved bytes count too.
    const bool equal = std::ranges::equal(Record().Bytes(), written.Bytes());
    if (equal) {
        ShowResult(tr("Satz %1 „%2“ geschrieben: OK").arg(set).arg(written.Name()), true);
        return;
    }
    // The snapshot already holds what the board gave back. If 120 was written and 100 came back,
    // the field shows 120 again and is marked, ready for another write.
    Record() = written;
    RecordToForm();
    ShowResult(tr("Satz %1 „%2“: FEHLER, zurückgelesen ungleich").arg(set).arg(written.Name()), false);
}

void ParameterEditor::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window
    // returns. Preparing then would hide the pages and ask the board again in the middle of
    // editing.
    if (!e->spontaneous()) PrepareShow();
}

// A No to the question returns early and the dialog stays open with its edits. While the program
// is terminating the question is skipped.
void ParameterEditor::done(int r) {
    // Closing (Escape, the close box, OK) would lose edits the board has not got.
    if (const int count = UnwrittenEdits();
        count > 0 && !Terminating() &&
        !TheDialogs().AskYesNo(tr("Parameter"),
                               tr("%1 geänderte Werte sind nicht geschrieben.\n\nDen Editor "
                                  "trotzdem schließen und die Änderungen verwerfen?")
                                   .arg(count),
                               MsgIcon::Question))
        return;
    // Reached once nothing is left to keep. Without a snapshot the count is 0 until the next set
    // arrives, and a late answer is no longer checked against the last write.
    boardShown = false;
    verifyingSet = 0;
    FinishClose();
    // Comes last, since it hides the dialog and ends a running exec() with r.
    QDialog::done(r);
}
