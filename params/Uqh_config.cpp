/*
 * Shows and edits the board's parameter sets through a single record, Storage.record. The
 * constructor builds the controls, the value boxes from ValueTable; FormToRecord and RecordToForm
 * then copy between controls and record. A read only sends a request: the answer arrives later
 * through the ParamReceiver methods, which fill the record, refresh the form and bring the pages
 * back. Writing and saving run the other way: complete the function ticks, copy the form, then
 * send or store the record. The enabled state of PageControl1 doubles as the flag for a read still
 * unanswered.
 */
#include "params/Uqh_config.h"

#include "app/Dialogs.h"
#include "app/Forms.h"
#include "app/Umain.h"
#include "app/Wait.h"
#include "debug/Udebug.h"
#include "params/ParamFile.h"
#include "params/ParamWidgets.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

using namespace qh;

namespace {

constexpr uint8_t ReadActiveSet = 255; // 'q' on show: whichever set the board answers with
const QString ParamFilter = QStringLiteral("Parameterdatei (*.qhp)|*.qhp");

// Decodes UTF-8 because texts such as the page name "Höhe (Altitude)" go beyond ASCII;
// QLatin1String would turn the ö into two wrong characters.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

QString ExplanationText(bool withPoti) {
    return withPoti
               ? QStringLiteral(
                     "Werte: [0..250] oder Poti 1..4: der Wert folgt dann dem Poti am Sender.\n"
                     "Values: [0..250] or Poti 1..4: the value then follows the poti of the transmitter.")
               : QStringLiteral("Werte: [0..250]\nValues: [0..250]");
}

// The spin box clamps to 1..8, so a channel byte of 0 in a record shows as 1 and goes back as 1
// with the next FormToRecord.
QSpinBox* ChannelSpin(QWidget* parent, const char* name, int initial) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(1, 8);
    s->setValue(initial);
    return s;
}

} // namespace

TFQH_Config::TFQH_Config() : QDialog(nullptr) {
    setObjectName(QStringLiteral("FQH_Config"));
    setWindowTitle(QStringLiteral("Quendelhorn Parametereinstellungen"));
    setModal(true);
    resize(800, 480);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A QTimer repeats by default; it is the stop() in Timer1Timer that limits it to one tick per
    // read.
    Timer1->setInterval(ReadWatchMs);
    connect(Timer1, &QTimer::timeout, this, &TFQH_Config::Timer1Timer);

    auto* root = new QVBoxLayout(this);
    auto* stackHolder = new QWidget(this);
    auto* stack = new QGridLayout(stackHolder);
    stack->setContentsMargins(0, 0, 0, 0);
    // Has to be created before PageControl1: sibling widgets stack in order of creation, so the
    // later tab widget covers the label in the grid cell they share.
    LNoData = new QLabel(QStringLiteral("Keine Daten empfangen !\n\nNo data received !"), stackHolder);
    LNoData->setObjectName(QStringLiteral("LNoData"));
    LNoData->setAlignment(Qt::AlignCenter);
    QFont big = LNoData->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    LNoData->setFont(big);
    PageControl1 = new QTabWidget(stackHolder);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The label lies behind the pages and shows whenever they are hidden.
    stack->addWidget(LNoData, 0, 0);
    stack->addWidget(PageControl1, 0, 0);
    root->addWidget(stackHolder, 1);

    BuildPages();

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(panel);
    row->addWidget(new QLabel(QStringLiteral("Parameterset:"), panel));
    SE_ParamSet = new QSpinBox(panel);
    SE_ParamSet->setObjectName(QStringLiteral("SE_ParamSet"));
    SE_ParamSet->setRange(1, 5);
    SE_ParamSet->setValue(1);
    row->addWidget(SE_ParamSet);
    auto button = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, panel);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // Push buttons in a QDialog are auto-default, so Enter would press the one with the focus,
        // for example Write. With this off, Enter goes to BOK, the default button.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    QH_ReadParam =
        button("QH_ReadParam", QStringLiteral("Read"), QStringLiteral("Parameter aus Controller lesen"));
    QH_WriteParam =
        button("QH_WriteParam", QStringLiteral("Write"), QStringLiteral("Parameter in Controller schreiben"));
    row->addSpacing(16);
    BParamLoad = button("BParamLoad", QStringLiteral("Load..."), QStringLiteral("Parameter aus Datei lesen"));
    BParamSave =
        button("BParamSave", QStringLiteral("Save..."), QStringLiteral("Parameter in Datei schreiben"));
    row->addStretch();
    BOK = button("BOK", QStringLiteral("OK"), QString());
    BOK->setDefault(true);
    root->addWidget(panel);

    connect(QH_ReadParam, &QPushButton::clicked, this, &TFQH_Config::QH_ReadParamClick);
    connect(QH_WriteParam, &QPushButton::clicked, this, &TFQH_Config::QH_WriteParamClick);
    connect(BParamLoad, &QPushButton::clicked, this, &TFQH_Config::BParamLoadClick);
    connect(BParamSave, &QPushButton::clicked, this, &TFQH_Config::BParamSaveClick);
    connect(BOK, &QPushButton::clicked, this, &QDialog::accept);

    // The boxes without Poti choices are edit fields from the start, not only after
    // the first show, so that a record shown before it follows the same rules.
    for (ValueCombo* box : ValueList)
        if (!box->OffersPoti()) box->SetSimpleStyle();
}

TFQH_Config::~TFQH_Config() = default;

// Creates the value boxes before the pages, because BuildValuePage picks them out of ValueList by
// index. They belong to the dialog at first and move to a page once its layout takes them in.
// Index k means the same entry in ValueTable, in ValueList and in the record's Value(k).
void TFQH_Config::BuildPages() {
    ValueList.assign(rec::ValueCount, nullptr);
    for (int k = 0; k < rec::ValueCount; ++k) {
        const ValueEntry& e = ValueTable[size_t(k)];
        auto* box = new ValueCombo(e.poti, this);
        box->setObjectName(QLatin1String(e.control));
        // k counts from 0 while the rec constants are byte positions: byte 27 less the first value
        // byte 9 makes Ausrichtung entry 18.
        if (k + rec::FirstValue == rec::Ausrichtung)
            box->addItems({QStringLiteral("0"), QStringLiteral("45"), QStringLiteral("-45")});
        box->SetItemIndex(-1);
        box->SetText(QLatin1String(e.initial));
        if (*e.gloss) box->setToolTip(U(e.gloss));
        box->setMinimumWidth(90);
        // The key filter discards a minus sign, which "-45" needs, so this box goes without it.
        if (k + rec::FirstValue != rec::Ausrichtung) box->installEventFilter(this);
        ValueList[size_t(k)] = box;
    }

    // Configuration
    auto* config = new QWidget;
    {
        auto* v = new QVBoxLayout(config);
        auto* nameRow = new QHBoxLayout;
        nameRow->addWidget(new QLabel(QStringLiteral("Name:"), config));
        EName = new QLineEdit(QStringLiteral("leer"), config);
        EName->setObjectName(QStringLiteral("EName"));
        EName->setMaximumWidth(200);
        nameRow->addWidget(EName);
        nameRow->addStretch();
        v->addLayout(nameRow);
        QStringList items;
        for (const char* t : GlobalConfigTexts)
            items << U(t);
        CBGlobalConfig = new CheckGroup(QStringLiteral(" Active Components / Functions"), items, config);
        CBGlobalConfig->setObjectName(QStringLiteral("CBGlobalConfig"));
        for (int i = 0; i < CBGlobalConfig->Count(); ++i)
            CBGlobalConfig->SetChecked(i, true);
        v->addWidget(CBGlobalConfig, 1);
    }
    PageControl1->addTab(config, QStringLiteral("Configuration"));

    // Channels
    auto* channels = new QWidget;
    {
        auto* h = new QHBoxLayout(channels);
        auto* grid = new QGridLayout;
        SE_Gas = ChannelSpin(channels, "SE_Gas", 1);
        SE_GIER = ChannelSpin(channels, "SE_GIER", 2);
        SE_Nick = ChannelSpin(channels, "SE_Nick", 3);
        SE_Roll = ChannelSpin(channels, "SE_Roll", 4);
        const std::pair<const char*, QSpinBox*> shown[] = {
            {"GAS:", SE_Gas}, {"GIER:", SE_GIER}, {"NICK:", SE_Nick}, {"ROLL:", SE_Roll}};
        // The row counter runs on through both loops: rows 0 to 3 take the sticks, 4 to 7 the
        // Potis, and row 8 gets the stretch that pushes them to the top.
        int r = 0;
        for (const auto& [label, spin] : shown) {
            grid->addWidget(new QLabel(QLatin1String(label), channels), r, 0);
            grid->addWidget(spin, r++, 1);
        }
        for (int i = 0; i < 4; ++i) {
            // The temporary from toLatin1() lives until the end of this statement, which is long
            // enough because ChannelSpin copies the name into a QString.
            SE_Poti[size_t(i)] =
                ChannelSpin(channels, QStringLiteral("SE_Poti%1").arg(i + 1).toLatin1().constData(), 5 + i);
            grid->addWidget(new QLabel(QStringLiteral("POTI%1:").arg(i + 1), channels), r, 0);
            grid->addWidget(SE_Poti[size_t(i)], r++, 1);
        }
        grid->setRowStretch(r, 1);
        h->addLayout(grid);
        h->addSpacing(24);
        auto* barsBox = new QVBoxLayout;
        barsBox->addWidget(new QLabel(QStringLiteral("Empfänger / Receiver:"), channels));
        RxChannels = new ChannelBars(channels);
        RxChannels->setObjectName(QStringLiteral("RxChannels"));
        barsBox->addWidget(RxChannels, 1);
        h->addLayout(barsBox, 1);
    }
    PageControl1->addTab(channels, QStringLiteral("Channels"));

    PageControl1->addTab(BuildValuePage("Stick"), QStringLiteral("Stick"));

    // Ausrichtung: kept, but its tab is never shown, so byte 27 passes through unchanged.
    auto* ausrichtung = new QWidget;
    {
        auto* v = new QVBoxLayout(ausrichtung);
        auto* compass = new QLabel(QStringLiteral("N\n\u2191"), ausrichtung);
        compass->setObjectName(QStringLiteral("VrCompass1"));
        compass->setAlignment(Qt::AlignCenter);
        v->addWidget(compass);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(U(ValueTable[rec::Ausrichtung - rec::FirstValue].label), ausrichtung));
        row->addWidget(ValueList[size_t(rec::Ausrichtung - rec::FirstValue)]);
        row->addStretch();
        v->addLayout(row);
        v->addStretch();
    }
    const int ausrichtungIndex = PageControl1->addTab(ausrichtung, QStringLiteral("Ausrichtung"));
    PageControl1->setTabVisible(ausrichtungIndex, false);

    // Each string selects the ValueTable rows and is also the tab caption, so it must match the
    // table's page text byte for byte; otherwise the tab comes up without value boxes.
    for (const char* page : {"Höhe (Altitude)", "Gyro", "Looping", "Camera", "Sonstiges", "User", "Coupling"})
        PageControl1->addTab(BuildValuePage(page), U(page));
}

// Builds one tab from the table rows whose page text equals the argument. "Looping" and "Camera"
// also create the arrows and ChkServoNickInvert, which FormToRecord and RecordToForm dereference,
// so both pages must be built before either of those runs.
QWidget* TFQH_Config::BuildValuePage(const char* page) {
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
    // More than five entries are split over two columns, the left one taking the odd entry: 7 give
    // 4 and 3. Without entries this is 0, but then the loop that divides by it does not run.
    const int perColumn = entries.size() > 5 ? int((entries.size() + 1) / 2) : int(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ValueEntry& e = ValueTable[size_t(entries[i])];
        QString caption = U(e.label);
        if (*e.note) caption += QLatin1Char('\n') + U(e.note);
        auto* label = new QLabel(caption, w);
        if (*e.gloss) label->setToolTip(U(e.gloss));
        // The division has to come before the multiplication: with perColumn 4, entry 5 lands in
        // row 1, column 5 / 4 * 3 = 3. Columns 0 and 1 hold label and box, 2 is the gap, 3 and 4
        // the second pair.
        const int r = int(i) % perColumn, c = int(i) / perColumn * 3;
        grid->addWidget(label, r, c);
        grid->addWidget(ValueList[size_t(entries[i])], r, c + 1);
        if (c == 0 && perColumn < int(entries.size())) grid->setColumnMinimumWidth(2, 24);
    }
    if (camera) {
        ChkServoNickInvert = new QCheckBox(QStringLiteral("invert direction"), w);
        ChkServoNickInvert->setObjectName(QStringLiteral("ChkServoNickInvert"));
        // Row entries.size() lies below the last value row with one column or two, so the check
        // box cannot land on a value box.
        grid->addWidget(ChkServoNickInvert, int(entries.size()), 1);
    }
    grid->setRowStretch(grid->rowCount(), 1);
    body->addLayout(grid);
    body->addStretch();

    if (looping) {
        auto* cross = new QGridLayout;
        auto arrow = [&](ArrowToggle::Direction d, int index, int r, int c) {
            auto* a = new ArrowToggle(d, w);
            a->setObjectName(QLatin1String(LoopArrowNames[size_t(index)]));
            a->setToolTip(QLatin1String(LoopArrowTexts[size_t(index)]));
            connect(a, &ArrowToggle::Clicked, this, [this, a] { LoopUpClick(a); });
            cross->addWidget(a, r, c, Qt::AlignCenter);
            return a;
        };
        // The second argument picks name and tooltip and equals the arrow's bit number in
        // LoopConfig: up 0, down 1, left 2, right 3.
        LoopUp = arrow(ArrowToggle::Direction::Up, 0, 0, 1);
        LoopDown = arrow(ArrowToggle::Direction::Down, 1, 2, 1);
        LoopLeft = arrow(ArrowToggle::Direction::Left, 2, 1, 0);
        LoopRight = arrow(ArrowToggle::Direction::Right, 3, 1, 2);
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

// Searches by the object name BuildPages took from the table's control field; gives nullptr when
// no box carries the name.
ValueCombo* TFQH_Config::ValueControl(const char* name) const {
    for (ValueCombo* box : ValueList)
        if (box->objectName() == QLatin1String(name)) return box;
    return nullptr;
}

// This is the order of the record's channel bytes from rec::ChannelNick on, not that of the page,
// where Gas comes first. Both copy directions use it, so a swap here would go unnoticed in a round
// trip through the form, yet put channels into the wrong bytes.
std::array<QSpinBox*, 8> TFQH_Config::ChannelFields() const {
    return {SE_Nick, SE_Roll, SE_Gas, SE_GIER, SE_Poti[0], SE_Poti[1], SE_Poti[2], SE_Poti[3]};
}

void TFQH_Config::FormToRecord() {
    ParamRecord& r = Record();
    r.SetName(EName->text());
    const auto fields = ChannelFields();
    for (int i = 0; i < rec::ChannelCount; ++i)
        r[rec::ChannelNick + i] = uint8_t(fields[size_t(i)]->value());
    // Box i is bit i: boxes 0 and 3 ticked give 1 + 8 = 9.
    uint8_t config = 0;
    for (int i = 0; i < 8; ++i)
        if (CBGlobalConfig->Checked(i)) config |= uint8_t(1u << i);
    r[rec::GlobalConfig] = config;
    r[rec::ServoNickInvert] = ChkServoNickInvert->isChecked() ? 1 : 0;
    // Up and Left together give 1 + 4 = 5. The upper four bits are written as zero whatever the
    // record held before.
    r[rec::LoopConfig] = uint8_t((LoopUp->Active() ? 1 : 0) | (LoopDown->Active() ? 2 : 0) |
                                 (LoopLeft->Active() ? 4 : 0) | (LoopRight->Active() ? 8 : 0));
    for (int k = 0; k < rec::ValueCount; ++k) {
        const ValueCombo* box = ValueList[size_t(k)];
        const int item = box->ItemIndex();
        // A chosen Poti takes precedence over the text: item 2 is stored as FirstPoti + 2 and the
        // text is not parsed.
        if (item >= 0 && item <= 3) {
            r.Value(k) = uint8_t(FirstPoti + item);
            continue;
        }
        bool ok = false;
        const int v = box->Text().trimmed().toInt(&ok);
        // Text that is not a number leaves the old byte in the record; the message names the entry
        // index k, and the loop goes on with the next box.
        if (ok)
            r.Value(k) = uint8_t(v & 0xFF);
        else
            TheDialogs().Message(QString::asprintf("%i", k), QStringLiteral("Fehler in Wert"),
                                 MsgIcon::Error);
    }
}

// Fills the controls from the record. The window title uses the current value of SE_ParamSet, so
// SetParamSet has to run before ReceiveParamSet for the title to carry the number of the set
// received.
void TFQH_Config::RecordToForm() {
    ParamRecord& r = Record();
    EName->setText(r.Name());
    // The name is inserted last, so a "%1" typed into it is not taken for a placeholder.
    setWindowTitle(QStringLiteral("Parametersatz %1 : %2").arg(SE_ParamSet->value()).arg(EName->text()));
    const auto fields = ChannelFields();
    for (int i = 0; i < rec::ChannelCount; ++i)
        fields[size_t(i)]->setValue(r[rec::ChannelNick + i]);
    for (int i = 0; i < 8; ++i)
        CBGlobalConfig->SetChecked(i, r.Bit(rec::GlobalConfig, i));
    // Any nonzero byte ticks the box, and FormToRecord writes it back as 1.
    ChkServoNickInvert->setChecked(r[rec::ServoNickInvert] != 0);
    LoopUp->SetActive(r.Bit(rec::LoopConfig, 0));
    LoopDown->SetActive(r.Bit(rec::LoopConfig, 1));
    LoopLeft->SetActive(r.Bit(rec::LoopConfig, 2));
    LoopRight->SetActive(r.Bit(rec::LoopConfig, 3));
    for (int k = 0; k < rec::ValueCount; ++k) {
        ValueCombo* box = ValueList[size_t(k)];
        // Changes the record as well as the display, so after this call no value entry holds 255.
        if (r.Value(k) == 255) r.Value(k) = MaxValue;
        const uint8_t v = r.Value(k);
        if (v <= MaxValue) {
            // Without this an earlier Poti choice would stay selected, and FormToRecord would
            // store it instead of the number shown.
            if (!box->SimpleStyle()) box->SetItemIndex(-1);
            box->SetText(QString::number(v));
        } else if (box->SimpleStyle()) {
            // A box without Poti choices cannot show this value. The substitute number is ordinary
            // text, so the next FormToRecord stores it in place of the Poti code.
            box->SetText(QString::number(ShownForPotiWithoutChoice));
        } else {
            // The reverse of FormToRecord: FirstPoti + 2 selects item 2.
            box->SetItemIndex(v - FirstPoti);
        }
    }
}

// Ticks the boxes whose bits are set after the check and never unticks one. Write and Save call it
// before FormToRecord, so that added ticks still reach the record.
void TFQH_Config::CheckFunctionDependencies() {
    uint8_t config = 0;
    for (int i = 0; i < 8; ++i)
        if (CBGlobalConfig->Checked(i)) config |= uint8_t(1u << i);
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // arguments.
    qh::CheckFunctionDependencies(config, TheDialogs());
    for (int i = 0; i < 8; ++i)
        if ((config >> i) & 1) CBGlobalConfig->SetChecked(i, true);
}

// Lets ASCII digits, backspace and keys without text through; a letter, '-' or '.' gives true, and
// eventFilter then swallows the key.
bool TFQH_Config::CBStick_PKeyPress(const QKeyEvent* e) const {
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
    // isDigit() also accepts the digits of other scripts; the two comparisons narrow it to
    // '0'..'9'.
    if (text.size() == 1 && (text[0].isDigit() && text[0] <= QLatin1Char('9') && text[0] >= QLatin1Char('0')))
        return false;
    return text != QLatin1String("\b");
}

void TFQH_Config::CBStick_PExit(ValueCombo* box) {
    // Has to come before the number check, where empty text would fail to parse and turn into
    // MaxValue instead of 0.
    if (box->Text().isEmpty()) box->SetText(QStringLiteral("0"));
    if (box->ItemIndex() >= 0) return;
    bool ok = false;
    const int v = box->Text().toInt(&ok);
    // Both a number above the limit and text toInt cannot read end up as MaxValue. A Poti choice
    // has already returned above, as its text is no number.
    if (!ok || v > MaxValue) box->SetText(QString::number(MaxValue));
}

bool TFQH_Config::eventFilter(QObject* watched, QEvent* e) {
    auto* box = qobject_cast<ValueCombo*>(watched);
    if (box) {
        // Returning true ends the key press here. A FocusOut is still passed on after the check,
        // so the box handles it as usual.
        if (e->type() == QEvent::KeyPress && CBStick_PKeyPress(static_cast<QKeyEvent*>(e))) return true;
        if (e->type() == QEvent::FocusOut) {
            const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
            // Opening the Poti list or switching windows does not leave the field.
            if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) CBStick_PExit(box);
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFQH_Config::LoopUpClick(ArrowToggle* arrow) {
    arrow->SetActive(!arrow->Active());
}

// The poll timer belongs to the debug window; without that window there is nothing to pause. Calls
// do not nest: a single false starts the timer however many true calls came before.
void TFQH_Config::PausePollTimer(bool stop) {
    if (!FDebug) return;
    if (stop)
        FDebug->Timer1->stop();
    else
        FDebug->Timer1->start();
}

namespace {
uint8_t Address() {
    return FDebug ? uint8_t(FDebug->SEAdresse()) : 0;
}
// Without a main window the frame is dropped and the caller is not told; after a Read click the
// user then learns of it through Timer1Timer.
void Send(char letter, std::span<const uint8_t> payload) {
    if (FMain) FMain->SendFrame(letter, Address(), uint32_t(payload.size()), payload);
}
} // namespace

// Asks for the active set but does not start Timer1. If the board stays silent there is no
// message: the pages remain hidden and LNoData is what the user sees.
void TFQH_Config::FormShow() {
    // "/no_qh" is for working on files without a board: the pages stay up, also after a close.
    if (!FirstArgumentIsNoQh())
        PageControl1->hide();
    else
        PageControl1->show();
    PageControl1->setCurrentIndex(0);
    const uint8_t active[1] = {ReadActiveSet};
    Send('q', active);
    for (ValueCombo* box : ValueList)
        if (!box->OffersPoti()) box->SetSimpleStyle();
    TheClock().WaitMs(SendPauseMs);
    PausePollTimer(false);
}

// Hidden pages make the next show begin with the label again until a set arrives, rather than with
// the values of the last session.
void TFQH_Config::FormClose() {
    PageControl1->hide();
}

void TFQH_Config::QH_ReadParamClick() {
    const uint8_t set[1] = {uint8_t(SE_ParamSet->value())};
    PausePollTimer(true);
    // Gives a poll frame already under way time to finish before the request goes out.
    TheClock().WaitMs(SendPauseMs);
    // Marks the read as pending. ShowParamPages enables the pages again when the answer is in; if
    // they are still disabled when Timer1 fires, the read counts as failed.
    PageControl1->setEnabled(false);
    Send('q', set);
    Timer1->start();
    TheClock().WaitMs(SendPauseMs);
    PausePollTimer(false);
}

// Works from the form, not from the last record received: edits are copied into the record first,
// then the whole record is sent.
void TFQH_Config::QH_WriteParamClick() {
    CheckFunctionDependencies();
    FormToRecord();
    const int set = SE_ParamSet->value();
    if (set <= 0) {
        TheDialogs().Message(
            QStringLiteral("FEHLER"),
            QStringLiteral("Der Default-Parametersatz [0] kann nur gelesen und nicht geschrieben werden!"),
            MsgIcon::Error);
        return;
    }
    PausePollTimer(true);
    TheClock().WaitMs(SendPauseMs);
    // The letter itself carries the set number: set 1 goes out as 'l', set 5 as 'p'.
    Send(char('k' + set), Record().Bytes());
    TheClock().WaitMs(SendPauseMs);
    PausePollTimer(false);
}

void TFQH_Config::Timer1Timer() {
    // Stopped before the message, so that the timer does not tick again while the user has the box
    // open.
    Timer1->stop();
    if (PageControl1->isEnabled()) return;
    TheDialogs().Message(
        QStringLiteral("FEHLER"),
        QStringLiteral("Keine Daten von Steer-Board empfangen !\n\nNo data received from Steer-Board !"),
        MsgIcon::Error);
    // After a failed read the old values become editable again; nothing in the record or the form
    // has changed.
    PageControl1->setEnabled(true);
}

// Loads into the record and the form only; the board gets the values with the next Write. The form
// is refilled even after a cancel or an error, so edits not yet copied by FormToRecord give way to
// the record's values.
void TFQH_Config::BParamLoadClick() {
    const QString file = TheDialogs().OpenFile(QStringLiteral("Parameter laden"), ParamFilter, QString(),
                                               QStringLiteral("qhp"));
    if (!file.isEmpty()) {
        QString error;
        if (!LoadParamFile(file, Record(), &error)) TheDialogs().ShowException(error);
    }
    RecordToForm();
}

void TFQH_Config::BParamSaveClick() {
    CheckFunctionDependencies();
    // The record takes over the form before the file is chosen, so it holds the edits even if the
    // user cancels.
    FormToRecord();
    const QString file = TheDialogs().SaveFile(QStringLiteral("Parameter sichern"), ParamFilter, QString(),
                                               QStringLiteral("qhp"), false);
    if (file.isEmpty()) return;
    QString error;
    if (!SaveParamFile(file, Record(), &error)) TheDialogs().ShowException(error);
}

void TFQH_Config::ShowRxChannels(const Payload& p) {
    constexpr int ChannelPayload = 18; // 2 unused bytes, then 8 channels of 16 bits
    if (!isVisible() || p.length < ChannelPayload) return;
    // Channel 0 is read at offset 2 and the eighth at 2 + 2 * 7 = 16, which ends at byte 17; hence
    // the minimum length of 18.
    for (int i = 0; i < ChannelBars::Columns; ++i)
        RxChannels->SetPosition(i, p.Int16(2 + 2 * i));
}

void TFQH_Config::SetParamSet(int set) {
    // The spin box clamps to its range of 1 to 5, so a set number of 0 would show as 1.
    SE_ParamSet->setValue(set);
}

void TFQH_Config::ReceiveParamSet(const Payload& p) {
    // The span covers RxPayloadSize bytes whatever p.length says, so p.data must point to a buffer
    // at least that long.
    Storage.Receive(std::span<const uint8_t>(p.data, RxPayloadSize));
    RecordToForm();
}

// Both calls are needed: after FormShow the pages are hidden, after a Read click they are visible
// but disabled.
void TFQH_Config::ShowParamPages() {
    PageControl1->setVisible(true);
    PageControl1->setEnabled(true);
}

void TFQH_Config::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they must not reset the page or request the set again.
    if (!e->spontaneous()) FormShow();
}

// OK, Escape and the window's close button all end in done(), so the pages are hidden whichever
// way the dialog is left.
void TFQH_Config::done(int r) {
    FormClose();
    QDialog::done(r);
}
