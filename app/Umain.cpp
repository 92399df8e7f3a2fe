/*
 * Builds the main window, a fixed-size panel with a terminal, a progress bar and a row of
 * controls, and ties it to one serial link. Received bytes go from the link to the terminal
 * widget; the program's own messages reach the same widget through the console. Start loads the
 * settings and runs the one-time setup, which ends in the debug dialog, before it shows the
 * window. closeRequested carries a wish to close out of that nested dialog, and the closing paths
 * share one FormClose that acts once.
 */
#include "app/Umain.h"

#include "app/Dialogs.h"
#include "app/Forms.h"
#include "app/LedIndicator.h"
#include "app/SettingsStore.h"
#include "app/TerminalConsole.h"
#include "app/TerminalWidget.h"
#include "app/Wait.h"
#include "debug/Udebug.h"
#include "firmware/BootloaderSession.h"
#include "update/Uupdate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QStyle>
#include <QToolButton>

namespace {
const QString Setup = QStringLiteral("Setup");
constexpr int ClientWidth = 749;
constexpr int ClientHeight = 521; // reduced by 25 at the first show
constexpr int RowTop = 460;
} // namespace

// Creates and wires the widgets but leaves two things to FormPaint: the geometry of the button
// row, and the click connections of Button2 and BReset.
TFMain::TFMain() : QWidget(nullptr), ComPort1(new qh::SerialLink(this)) {
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Quendelhorn-Tool"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);

    PTerm = new QWidget(this);
    PTerm->setObjectName(QStringLiteral("PTerm"));
    PTerm->setGeometry(0, 0, 748, ClientHeight);
    // Without this the child would not paint its palette's Window colour.
    PTerm->setAutoFillBackground(true);
    QPalette pal = PTerm->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    PTerm->setPalette(pal);

    ComTerminal1 = new TerminalWidget(PTerm);
    ComTerminal1->setObjectName(QStringLiteral("ComTerminal1"));
    ComTerminal1->setGeometry(0, 0, ClientWidth, RowTop - 4);
    // Members are destroyed before the QWidget base deletes its children, so the console goes
    // before the terminal it was given.
    console = std::make_unique<qh::TerminalConsole>(ComTerminal1);
    // The callbacks read ProgressBar when they run, not here, so no progress may be reported
    // before it is created below.
    console->onProgress = [this](const QString& s, qint64 d, qint64 t) { ShowProgress(s, d, t); };
    console->onProgressDone = [this] { ProgressBar->hide(); };

    ProgressBar = new QProgressBar(PTerm);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Lies over the terminal's last pixels (436 to 454, the terminal ends at 456). It is in front
    // because it is the later sibling.
    ProgressBar->setGeometry(2, RowTop - 24, ClientWidth - 4, 18);
    ProgressBar->setTextVisible(true);
    ProgressBar->hide();

    ComLed1 = new LedIndicator(PTerm);
    ComLed1->setObjectName(QStringLiteral("ComLed1"));
    ComLed1->setToolTip(QStringLiteral("Schnittstelle öffnen/trennen"));

    ComComboBox1 = new QComboBox(PTerm);
    ComComboBox1->setObjectName(QStringLiteral("ComComboBox1"));
    ComComboBox1->setEditable(true);
    // Typed names are not added to the list, so its positions, which ComComboBox1_Tag stores, stay
    // as FillPortList made them.
    ComComboBox1->setInsertPolicy(QComboBox::NoInsert);

    BDebug = new QPushButton(QStringLiteral("Debug..."), PTerm);
    BDebug->setObjectName(QStringLiteral("BDebug"));
    // A focused push button takes Enter itself; elsewhere Enter goes to the default button.
    BDebug->setAutoDefault(true);

    BCheckUpdate = new QToolButton(PTerm);
    BCheckUpdate->setObjectName(QStringLiteral("BCheckUpdate"));
    BCheckUpdate->setToolTip(QStringLiteral("Online Versions..."));
    BCheckUpdate->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

    BReset = new QToolButton(PTerm);
    BReset->setObjectName(QStringLiteral("BReset"));
    BReset->setToolTip(QStringLiteral("EEPROM neu initalisieren..."));
    BReset->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    Button2 = new QPushButton(QStringLiteral("Update Software (seriell)..."), PTerm);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setToolTip(QStringLiteral("über Bootlader updaten..."));
    Button2->setDefault(true);
    Button2->setAutoDefault(true);

    Button1 = new QPushButton(QStringLiteral("FLASH Bootloader (ISP)..."), PTerm);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(true);
    Button1->setToolTip(QStringLiteral("Bootloader flashen..."));

    ComPort1->SetTerminalSink([this](QByteArrayView bytes) { ComTerminal1->Feed(bytes); });
    connect(ComPort1, &qh::SerialLink::OpenChanged, ComLed1, &LedIndicator::SetLit);
    connect(ComPort1, &qh::SerialLink::PortLost, this,
            [this](const QString& text) { console->Write(text, qh::Role::Error); });
    connect(ComLed1, &LedIndicator::clicked, this, &TFMain::ComLed1Click);
    connect(BDebug, &QPushButton::clicked, this, &TFMain::BDebugClick);
    connect(BCheckUpdate, &QToolButton::clicked, this, &TFMain::BCheckUpdateClick);
    connect(Button1, &QPushButton::clicked, this, &TFMain::Button1Click);
    connect(ComComboBox1, &QComboBox::activated, this, &TFMain::ComComboBox1Change);
    // A typed name that is in the list takes the same path as a selection and updates the tag.
    // Another name goes to the link as typed and leaves the tag alone; empty text changes nothing.
    connect(ComComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString typed = ComComboBox1->currentText().trimmed();
        const int index = ComComboBox1->findText(typed);
        if (index >= 0)
            ComComboBox1Change(index);
        else if (!typed.isEmpty())
            ComPort1->SetPort(typed);
    });
    FillPortList();
}

TFMain::~TFMain() {
    FormClose();
}

qh::Console& TFMain::TermConsole() {
    return *console;
}

// Filling the list makes its first entry current, but activated is emitted for user choices only,
// so the link's port does not change here.
void TFMain::FillPortList() {
    ComComboBox1->clear();
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        ComComboBox1->addItem(info.portName(), info.portName());
        if (!info.description().isEmpty())
            ComComboBox1->setItemData(ComComboBox1->count() - 1, info.description(), Qt::ToolTipRole);
    }
}

void TFMain::SendFrame(char command, uint8_t address, uint32_t n, std::span<const uint8_t> payload) {
    ComPort1->SendFrame(command, address, n, payload);
}

// BCheckUpdate, the LED and the port list stay usable. Disabling Button2 also stops the Enter
// shortcut in keyPressEvent.
void TFMain::SetButtonsEnabled(bool on) {
    Button1->setEnabled(on);
    Button2->setEnabled(on);
    BDebug->setEnabled(on);
    BReset->setEnabled(on);
}

// Each member's present value is passed as the default for its own key.
void TFMain::RestoreSettings() {
    qh::SettingsStore& s = qh::Settings();
    const QString port = s.String(Setup, QStringLiteral("ComPort1_Port"), ComPort1->Port());
    // An override beats the stored port; SaveSettings then skips the port, so the override does
    // not replace the stored one.
    ComPort1->SetPort(PortOverride.isEmpty() ? port : PortOverride);
    ComComboBox1_Tag = s.Int(Setup, QStringLiteral("ComComboBox1_Tag"), ComComboBox1_Tag);
    CBCloseComport_Checked = s.Bool(Setup, QStringLiteral("CBCloseComport_Checked"), CBCloseComport_Checked);
    CBVerify_Checked = s.Bool(Setup, QStringLiteral("CBVerify_Checked"), CBVerify_Checked);
    OpenDialog1_InitialDir =
        s.String(Setup, QStringLiteral("OpenDialog1_InitialDir"), OpenDialog1_InitialDir);
    OpenDialog2_InitialDir =
        s.String(Setup, QStringLiteral("OpenDialog2_InitialDir"), OpenDialog2_InitialDir);
    // Both coordinates must be stored, else the window is centred: an available area of 1920 x
    // 1040 at 0,0 has its centre at 959,519, the 749 x 521 window at 374,260, so it moves to
    // 585,259.
    if (s.Contains(Setup, QStringLiteral("FMain_Left")) && s.Contains(Setup, QStringLiteral("FMain_Top")))
        move(s.Int(Setup, QStringLiteral("FMain_Left"), x()), s.Int(Setup, QStringLiteral("FMain_Top"), y()));
    else if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFMain::SaveSettings() {
    qh::SettingsStore& s = qh::Settings();
    if (PortOverride.isEmpty()) s.SetString(Setup, QStringLiteral("ComPort1_Port"), ComPort1->Port());
    s.SetInt(Setup, QStringLiteral("ComComboBox1_Tag"), ComComboBox1_Tag);
    s.SetBool(Setup, QStringLiteral("CBCloseComport_Checked"), CBCloseComport_Checked);
    s.SetBool(Setup, QStringLiteral("CBVerify_Checked"), CBVerify_Checked);
    s.SetString(Setup, QStringLiteral("OpenDialog1_InitialDir"), OpenDialog1_InitialDir);
    s.SetString(Setup, QStringLiteral("OpenDialog2_InitialDir"), OpenDialog2_InitialDir);
    s.SetInt(Setup, QStringLiteral("FormVersion"), 0);
    s.SetInt(Setup, QStringLiteral("FMain_Left"), x());
    s.SetInt(Setup, QStringLiteral("FMain_Top"), y());
    s.Sync();
}

// Returns false if a close was requested on the way, for instance during the debug dialog; before
// show() that also keeps the window from appearing.
bool TFMain::Start() {
    RestoreSettings();
    FormPaint();
    if (closeRequested) return false;
    show();
    return !closeRequested;
}

// A visible window goes through closeEvent. A hidden one, as during FormPaint within Start, is
// saved and shut down directly.
void TFMain::RequestClose() {
    closeRequested = true;
    if (isVisible())
        close();
    else {
        SaveSettings();
        FormClose();
    }
}

void TFMain::LayoutButtonRow() {
    // Button1 and Button2 200 wide, 5 px apart; BReset 5 px left of Button2,
    // BCheckUpdate 2 px left of BReset.
    Button1->setGeometry(539, RowTop, 200, 25);
    // Each position is taken from the control placed before it, so the order matters: Button2
    // lands at 334, BReset at 297, BCheckUpdate at 263, clear of BDebug, which ends at 237.
    Button2->setGeometry(Button1->x() - 5 - 200, RowTop, 200, 25);
    BReset->setGeometry(Button2->x() - 5 - 32, RowTop, 32, 25);
    BCheckUpdate->setGeometry(BReset->x() - 2 - 32, RowTop, 32, 25);
    BDebug->setGeometry(142, RowTop, 95, 25);
    ComComboBox1->setGeometry(27, RowTop, 99, 25);
    ComLed1->move(2, RowTop - 1);
}

// Runs its body once, from Start or else from the first showEvent. A second run would connect the
// two slots again and each click would call them twice.
void TFMain::FormPaint() {
    if (!firstShow) return;
    setWindowTitle(QStringLiteral("Quendelhorn-Tool ") + Version + QStringLiteral(" - Quendelhorn-Projekt"));
    ComTerminal1->SetFontSize(8);
    ComTerminal1->SetColumns(80);
    connect(Button2, &QPushButton::clicked, this, &TFMain::BFirmwareupdateClick);
    connect(BReset, &QToolButton::clicked, this, &TFMain::EepromReinit);
    LayoutButtonRow();
    setFixedSize(ClientWidth, ClientHeight - 25);
    // Cleared before BDebugClick below, whose dialog can run events for a long time, so a show
    // event meanwhile finds the setup done.
    firstShow = false;
    // The list may be shorter than when the tag was saved: tag 3 with two ports leaves the
    // selection as it is. setCurrentIndex does not emit activated, so the link keeps the port from
    // RestoreSettings.
    if (ComComboBox1_Tag >= 0 && ComComboBox1_Tag < ComComboBox1->count())
        ComComboBox1->setCurrentIndex(ComComboBox1_Tag);
    // After the index, because selecting an entry replaces the edit text.
    if (!PortOverride.isEmpty()) ComComboBox1->setEditText(PortOverride);
    Button2->setFocus();
    if (!CBCloseComport_Checked && !ComPort1->SetTerminalConnected(true))
        console->Write(QStringLiteral("\n\rFEHLER: Konnte COM-Port nicht öffnen !\n\r"), qh::Role::Error);
    console->Write(QStringLiteral("---== ") + WebAddress + QStringLiteral(" ==---"), qh::Role::Progress);
    BDebugClick();
}

void TFMain::BDebugClick() {
    QString error;
    if (!ComPort1->SetTerminalConnected(true, &error)) {
        // The link's own text is preferred; the general message with the port's name stands in
        // when it gave none.
        qh::TheDialogs().ShowException(
            error.isEmpty() ? QStringLiteral("Schnittstelle %1 nicht verfügbar.").arg(ComPort1->Port())
                            : error);
        return;
    }
    if (FDebug) FDebug->exec();
    // The dialog may have ended because the program is closing; the terminal is then left alone.
    if (closeRequested) return;
    console->Clear();
    console->Write(QStringLiteral("Debug-Mode aus.\n\r"), qh::Role::Progress);
}

void TFMain::BCheckUpdateClick() {
    hide();
    if (FUpdate) FUpdate->exec();
    // Settings changed in the store during the dialog take effect before the window returns.
    RestoreSettings();
    show();
}

void TFMain::ComLed1Click() {
    QString error;
    if (!ComPort1->SetTerminalConnected(!ComPort1->TerminalConnected(), &error) && !error.isEmpty())
        qh::TheDialogs().ShowException(error);
}

void TFMain::ComComboBox1Change(int index) {
    if (index < 0 || index >= ComComboBox1->count()) return;
    // Uses the item's data, which FillPortList set to the port name, rather than the editable
    // text.
    ComPort1->SetPort(ComComboBox1->itemData(index).toString());
    ComComboBox1_Tag = index;
}

// Speed is the average since the step's text last changed. With 3000 of 12000 bytes after 2 s the
// rate is 1500 bytes/s, and the remaining 9000 bytes give 6 s.
void TFMain::ShowProgress(const QString& step, qint64 done, qint64 total) {
    if (!progressClock || step != progressStep) {
        progressClock = std::make_unique<QElapsedTimer>();
        progressClock->start();
        progressStep = step;
    }
    const double seconds = progressClock->elapsed() / 1000.0;
    // In the first 50 ms the quotient would be wild or divide by zero, so the rate, and with it
    // the remaining time, shows as 0.
    const double rate = seconds > 0.05 ? done / seconds : 0.0;
    const int remaining = rate > 0 ? int((total - done) / rate + 0.5) : 0;
    // At least 1, since a range of 0 to 0 turns a QProgressBar into a busy indicator.
    ProgressBar->setRange(0, int(qMax<qint64>(1, total)));
    ProgressBar->setValue(int(qBound<qint64>(0, done, total)));
    ProgressBar->setFormat(QStringLiteral("%1: %2 / %3 Bytes, %4 Bytes/s, noch %5 s")
                               .arg(step)
                               .arg(done)
                               .arg(total)
                               .arg(qRound(rate))
                               .arg(remaining));
    ProgressBar->show();
}

void TFMain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FormPaint();
}

void TFMain::keyPressEvent(QKeyEvent* e) {
    // Button2 is the default button: Enter starts the serial firmware update.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && Button2->isEnabled()) {
        // Qt acts on a default button only inside a QDialog; this window is a plain QWidget and
        // has to pass Enter on itself.
        Button2->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFMain::closeEvent(QCloseEvent* e) {
    // Set first, so code still waiting in a nested dialog sees it when it resumes.
    closeRequested = true;
    SaveSettings();
    FormClose();
    qh::SetTerminating(true);
    e->accept();
    QApplication::quit();
}

void TFMain::FormClose() {
    if (closed) return;
    // Set before the work, so a nested call while ProcessMessages runs, or the later one from the
    // destructor, returns at once.
    closed = true;
    if (ComPort1->IsOpen()) {
        ComPort1->PurgeInput();
        ComPort1->PurgeOutput();
    }
    ComPort1->Close();
    qh::ProcessMessages();
    ComPort1->AttachTerminal(false);
    ComPort1->AttachCollector(false);
}
