#include "app/MainWindow.h"

#include "app/LedIndicator.h"
#include "app/TerminalConsole.h"
#include "app/TerminalWidget.h"
#include "base/Dialogs.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "firmware/BootloaderSession.h"
#include "link/BoardSession.h"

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

MainWindow::MainWindow(qh::BoardSession& session) : QWidget(nullptr), session(session) {
    qh::SerialLink* link = &session.Link();
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Quendelhorn-Tool"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);

    terminalPanel = new QWidget(this);
    terminalPanel->setObjectName(QStringLiteral("PTerm"));
    terminalPanel->setGeometry(0, 0, 748, ClientHeight);
    terminalPanel->setAutoFillBackground(true);
    QPalette pal = terminalPanel->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    terminalPanel->setPalette(pal);

    terminal = new TerminalWidget(terminalPanel);
    terminal->setObjectName(QStringLiteral("ComTerminal1"));
    terminal->setGeometry(0, 0, ClientWidth, RowTop - 4);
    console = std::make_unique<qh::TerminalConsole>(terminal);
    console->onProgress = [this](const QString& s, qint64 d, qint64 t) { ShowProgress(s, d, t); };
    console->onProgressDone = [this] { ProgressBar->hide(); };

    ProgressBar = new QProgressBar(terminalPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(2, RowTop - 24, ClientWidth - 4, 18);
    ProgressBar->setTextVisible(true);
    ProgressBar->hide();

    portLed = new LedIndicator(terminalPanel);
    portLed->setObjectName(QStringLiteral("ComLed1"));
    portLed->setToolTip(QStringLiteral("Schnittstelle öffnen/trennen"));

    portSelector = new QComboBox(terminalPanel);
    portSelector->setObjectName(QStringLiteral("ComComboBox1"));
    portSelector->setEditable(true);
    portSelector->setInsertPolicy(QComboBox::NoInsert);

    debugButton = new QPushButton(QStringLiteral("Debug..."), terminalPanel);
    debugButton->setObjectName(QStringLiteral("BDebug"));
    // A focused push button takes Enter itself; elsewhere Enter goes to the default button.
    debugButton->setAutoDefault(true);

    versionsButton = new QToolButton(terminalPanel);
    versionsButton->setObjectName(QStringLiteral("BCheckUpdate"));
    versionsButton->setToolTip(QStringLiteral("Online Versions..."));
    versionsButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

    eepromButton = new QToolButton(terminalPanel);
    eepromButton->setObjectName(QStringLiteral("BReset"));
    eepromButton->setToolTip(QStringLiteral("EEPROM neu initalisieren..."));
    eepromButton->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    backupButton = new QToolButton(terminalPanel);
    backupButton->setObjectName(QStringLiteral("BBackup"));
    backupButton->setToolTip(QStringLiteral("Sicherungen der Parametersätze"));
    backupButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    backupButton->setPopupMode(QToolButton::InstantPopup);

    updateButton = new QPushButton(QStringLiteral("Update Software (seriell)..."), terminalPanel);
    updateButton->setObjectName(QStringLiteral("Button2"));
    updateButton->setToolTip(QStringLiteral("über Bootlader updaten..."));
    updateButton->setDefault(true);
    updateButton->setAutoDefault(true);

    ispButton = new QPushButton(QStringLiteral("FLASH Bootloader (ISP)..."), terminalPanel);
    ispButton->setObjectName(QStringLiteral("Button1"));
    ispButton->setAutoDefault(true);
    ispButton->setToolTip(QStringLiteral("Bootloader flashen..."));

    link->SetTerminalSink([this](QByteArrayView bytes) { terminal->Feed(bytes); });
    connect(link, &qh::SerialLink::OpenChanged, portLed, &LedIndicator::SetLit);
    connect(link, &qh::SerialLink::PortLost, this,
            [this](const QString& text) { console->Write(text, qh::Role::Error); });
    connect(portLed, &LedIndicator::clicked, this, &MainWindow::TogglePort);
    connect(debugButton, &QPushButton::clicked, this, &MainWindow::OpenDebugWindow);
    connect(versionsButton, &QToolButton::clicked, this, &MainWindow::OpenVersionsWindow);
    connect(ispButton, &QPushButton::clicked, this, &MainWindow::StartIspFlash);
    connect(portSelector, &QComboBox::activated, this, &MainWindow::SelectPort);
    connect(portSelector->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString typed = portSelector->currentText().trimmed();
        const int index = portSelector->findText(typed);
        if (index >= 0)
            SelectPort(index);
        else if (!typed.isEmpty())
            this->session.Link().SetPort(typed);
    });
    FillPortList();
    BuildBackupMenu();
}

MainWindow::~MainWindow() {
    FinishClose();
}

qh::Console& MainWindow::TerminalOutput() {
    return *console;
}

void MainWindow::FillPortList() {
    portSelector->clear();
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        portSelector->addItem(info.portName(), info.portName());
        if (!info.description().isEmpty())
            portSelector->setItemData(portSelector->count() - 1, info.description(), Qt::ToolTipRole);
    }
}

void MainWindow::SetButtonsEnabled(bool on) {
    ispButton->setEnabled(on);
    updateButton->setEnabled(on);
    debugButton->setEnabled(on);
    eepromButton->setEnabled(on);
}

void MainWindow::RestoreSettings() {
    qh::SettingsStore& s = qh::Settings();
    const QString port = s.String(Setup, QStringLiteral("ComPort1_Port"), session.Link().Port());
    session.Link().SetPort(portOverride.isEmpty() ? port : portOverride);
    storedPortIndex = s.Int(Setup, QStringLiteral("ComComboBox1_Tag"), storedPortIndex);
    closePortWithDebugWindow =
        s.Bool(Setup, QStringLiteral("CBCloseComport_Checked"), closePortWithDebugWindow);
    verifyAfterWrite = s.Bool(Setup, QStringLiteral("CBVerify_Checked"), verifyAfterWrite);
    ispFileFolder = s.String(Setup, QStringLiteral("OpenDialog1_InitialDir"), ispFileFolder);
    firmwareFileFolder = s.String(Setup, QStringLiteral("OpenDialog2_InitialDir"), firmwareFileFolder);
    if (s.Contains(Setup, QStringLiteral("FMain_Left")) && s.Contains(Setup, QStringLiteral("FMain_Top")))
        move(s.Int(Setup, QStringLiteral("FMain_Left"), x()), s.Int(Setup, QStringLiteral("FMain_Top"), y()));
    else if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::SaveSettings() {
    qh::SettingsStore& s = qh::Settings();
    if (portOverride.isEmpty()) s.SetString(Setup, QStringLiteral("ComPort1_Port"), session.Link().Port());
    s.SetInt(Setup, QStringLiteral("ComComboBox1_Tag"), storedPortIndex);
    s.SetBool(Setup, QStringLiteral("CBCloseComport_Checked"), closePortWithDebugWindow);
    s.SetBool(Setup, QStringLiteral("CBVerify_Checked"), verifyAfterWrite);
    s.SetString(Setup, QStringLiteral("OpenDialog1_InitialDir"), ispFileFolder);
    s.SetString(Setup, QStringLiteral("OpenDialog2_InitialDir"), firmwareFileFolder);
    s.SetInt(Setup, QStringLiteral("FormVersion"), 0);
    s.SetInt(Setup, QStringLiteral("FMain_Left"), x());
    s.SetInt(Setup, QStringLiteral("FMain_Top"), y());
    s.Sync();
}

bool MainWindow::Start() {
    RestoreSettings();
    FirstPaint();
    if (closeRequested) return false;
    show();
    return !closeRequested;
}

void MainWindow::RequestClose() {
    closeRequested = true;
    if (isVisible())
        close();
    else {
        SaveSettings();
        FinishClose();
    }
}

void MainWindow::LayoutButtonRow() {
    // ispButton and updateButton 200 wide, 5 px apart; eepromButton 5 px left of updateButton,
    // versionsButton 2 px left of eepromButton.
    ispButton->setGeometry(539, RowTop, 200, 25);
    updateButton->setGeometry(ispButton->x() - 5 - 200, RowTop, 200, 25);
    eepromButton->setGeometry(updateButton->x() - 5 - 32, RowTop, 32, 25);
    versionsButton->setGeometry(eepromButton->x() - 2 - 32, RowTop, 32, 25);
    backupButton->setGeometry(versionsButton->x() - 2 - 32, RowTop, 32, 25);
    debugButton->setGeometry(142, RowTop, 95, 25);
    portSelector->setGeometry(27, RowTop, 99, 25);
    portLed->move(2, RowTop - 1);
}

void MainWindow::FirstPaint() {
    if (!firstShow) return;
    setWindowTitle(QStringLiteral("Quendelhorn-Tool ") + qh::ProgramVersion +
                   QStringLiteral(" - Quendelhorn-Projekt"));
    terminal->SetFontSize(8);
    terminal->SetColumns(80);
    connect(updateButton, &QPushButton::clicked, this, &MainWindow::UpdateFirmware);
    connect(eepromButton, &QToolButton::clicked, this, &MainWindow::ReinitialiseEeprom);
    LayoutButtonRow();
    setFixedSize(ClientWidth, ClientHeight - 25);
    firstShow = false;
    if (storedPortIndex >= 0 && storedPortIndex < portSelector->count())
        portSelector->setCurrentIndex(storedPortIndex);
    if (!portOverride.isEmpty()) portSelector->setEditText(portOverride);
    updateButton->setFocus();
    if (!closePortWithDebugWindow && !session.Link().SetTerminalConnected(true))
        console->Write(QStringLiteral("\n\rFEHLER: Konnte COM-Port nicht öffnen !\n\r"), qh::Role::Error);
    console->Write(QStringLiteral("---== ") + qh::WebAddress + QStringLiteral(" ==---"), qh::Role::Progress);
    OpenDebugWindow();
}

void MainWindow::OpenDebugWindow() {
    QString error;
    if (!session.Link().SetTerminalConnected(true, &error)) {
        qh::TheDialogs().ShowException(
            error.isEmpty() ? QStringLiteral("Schnittstelle %1 nicht verfügbar.").arg(session.Link().Port())
                            : error);
        return;
    }
    if (showDebugWindow) showDebugWindow();
    if (closeRequested) return;
    console->Clear();
    console->Write(QStringLiteral("Debug-Mode aus.\n\r"), qh::Role::Progress);
}

void MainWindow::OpenVersionsWindow() {
    hide();
    if (showVersionsWindow) showVersionsWindow();
    RestoreSettings();
    show();
}

void MainWindow::TogglePort() {
    QString error;
    if (!session.Link().SetTerminalConnected(!session.Link().TerminalConnected(), &error) && !error.isEmpty())
        qh::TheDialogs().ShowException(error);
}

void MainWindow::SelectPort(int index) {
    if (index < 0 || index >= portSelector->count()) return;
    session.Link().SetPort(portSelector->itemData(index).toString());
    storedPortIndex = index;
}

void MainWindow::ShowProgress(const QString& step, qint64 done, qint64 total) {
    if (!progressClock || step != progressStep) {
        progressClock = std::make_unique<QElapsedTimer>();
        progressClock->start();
        progressStep = step;
    }
    const double seconds = progressClock->elapsed() / 1000.0;
    const double rate = seconds > 0.05 ? done / seconds : 0.0;
    const int remaining = rate > 0 ? int((total - done) / rate + 0.5) : 0;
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

void MainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FirstPaint();
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    // updateButton is the default button: Enter starts the serial firmware update.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && updateButton->isEnabled()) {
        updateButton->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    closeRequested = true;
    SaveSettings();
    FinishClose();
    qh::SetTerminating(true);
    e->accept();
    QApplication::quit();
}

void MainWindow::FinishClose() {
    if (closed) return;
    closed = true;
    if (session.Link().IsOpen()) {
        session.Link().PurgeInput();
        session.Link().PurgeOutput();
    }
    session.Link().Close();
    qh::ProcessMessages();
    session.Link().AttachTerminal(false);
    session.Link().AttachCollector(false);
}
