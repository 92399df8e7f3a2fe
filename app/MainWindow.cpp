/*
 * Builds the main window from a terminal, a status line and a row of buttons, and ties them to the
 * serial link of the board session. Start restores the settings and runs FirstPaint, which
 * normally opens the port and the debug window before this window is shown. User actions go to the
 * link, and the link's signals come back to the lamp, the status line and the terminal, so whether
 * the port is open is read from the link. Closing saves the settings and then releases the link in
 * FinishClose, which a flag keeps to one run.
 */
#include "app/MainWindow.h"

#include "app/LanguageMenu.h"
#include "app/LedIndicator.h"
#include "app/PortSelector.h"
#include "app/StatusLine.h"
#include "app/TerminalConsole.h"
#include "app/TerminalWidget.h"
#include "base/AvailableScreens.h"
#include "base/Dialogs.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "base/ui/AccessibleNames.h"
#include "base/ui/ScreenFit.h"
#include "firmware/BootloaderSession.h"
#include "link/BoardSession.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {
const QString Setup = QStringLiteral("Setup");
constexpr int ClientWidth = 749;
constexpr int ClientHeight = 521; // reduced by 25 at the first show
// In panel coordinates. With buttons 25 px high the row ends at 485, inside the 496 px the panel
// keeps after the first show.
constexpr int RowTop = 460;
// Between the terminal and the button row.
constexpr int StatusHeight = 20;
// 460 - 2 - 20 = 438, so the status line covers 438 to 458 and the terminal above it ends at 436.
constexpr int StatusTop = RowTop - 2 - StatusHeight;
// Settings keys: the names stored files already hold.
const QString PortKey = QStringLiteral("ComPort1_Port");
// Kept beside the port's path; the link's port is restored from the path, not from this index.
const QString PortIndexKey = QStringLiteral("ComComboBox1_Tag");
const QString ClosePortWithDebugKey = QStringLiteral("CBCloseComport_Checked");
const QString VerifyKey = QStringLiteral("CBVerify_Checked");
const QString ReconnectKey = QStringLiteral("CBReconnect_Checked");
const QString IspFolderKey = QStringLiteral("OpenDialog1_InitialDir");
const QString FirmwareFolderKey = QStringLiteral("OpenDialog2_InitialDir");
const QString FormVersionKey = QStringLiteral("FormVersion");
// Used as a pair with TopKey: if either is missing, RestoreSettings centres the window on the
// primary screen.
const QString LeftKey = QStringLiteral("FMain_Left");
const QString TopKey = QStringLiteral("FMain_Top");
} // namespace

// Translated where it is written: this is made before the translators are installed.
const QString MainWindow::NoPortHint = QString::fromUtf8(QT_TRANSLATE_NOOP(
    "MainWindow", "\n\rKeine Schnittstelle gewählt: bitte unten links im Feld neben der Lampe "
                  "die Schnittstelle wählen (ttyUSB0, ttyACM0, ...), dann 'Debug...'.\n\r"));

namespace {
// The main window is a plain widget: on the bus it would be a filler, not a window.
QAccessibleInterface* MainWindowFactory(const QString& className, QObject* object) {
    // The isWidgetType test is what makes the static_cast below valid.
    if (className == QLatin1String("MainWindow") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    // Null tells Qt that this factory does not serve the class, and it looks further.
    return nullptr;
}
} // namespace

// The session is kept as a reference and still used by the destructor, so it must outlive the
// window. The button row gets its places later, in LayoutButtonRow.
MainWindow::MainWindow(qh::BoardSession& session) : QWidget(nullptr), session(session) {
    // A function-local static is initialised once per process, so a second window would not
    // install the factory again.
    static const bool factory = [] {
        QAccessible::installFactory(MainWindowFactory);
        return true;
    }();
    (void)factory;
    qh::SerialLink* link = &session.Link();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quendelhorn-Tool"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    qh::FitWindowToScreen(this, QSize(ClientWidth, ClientHeight), true);

    // The panel keeps its designed size; on a screen too small for it, it scrolls.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("scroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    // A scroll area accepts focus by default and would otherwise be an additional Tab stop.
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    terminalPanel = new QWidget;
    terminalPanel->setObjectName(QStringLiteral("terminalPanel"));
    terminalPanel->setFixedSize(748, ClientHeight);
    // Without this the grey set in the palette below would not be painted, because a child widget
    // leaves its background to its parent.
    terminalPanel->setAutoFillBackground(true);
    QPalette pal = terminalPanel->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    terminalPanel->setPalette(pal);
    scroller->setWidget(terminalPanel);

    terminal = new TerminalWidget(terminalPanel);
    terminal->setObjectName(QStringLiteral("terminal"));
    terminal->setFocusPolicy(Qt::StrongFocus);
    terminal->setGeometry(0, 0, ClientWidth, StatusTop - 2);
    // As a member the console is destroyed before the child widgets, which go with the QWidget
    // base, so the terminal it writes to outlives it.
    console = std::make_unique<qh::TerminalConsole>(terminal);
    // Both lambdas read progressBar when they run, so no progress may be reported before the bar
    // is created below.
    console->onProgress = [this](const QString& s, qint64 d, qint64 t) { ShowProgress(s, d, t); };
    console->onProgressDone = [this] { progressBar->hide(); };

    progressBar = new QProgressBar(terminalPanel);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // Covers 416 to 434, on top of the terminal's lowest lines. Later siblings are stacked above
    // earlier ones, so the bar has to be created after the terminal.
    progressBar->setGeometry(2, StatusTop - 22, ClientWidth - 4, 18);
    progressBar->setTextVisible(true);
    progressBar->setAccessibleName(tr("Fortschritt"));
    progressBar->hide();

    statusLine = new StatusLine(terminalPanel);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setGeometry(2, StatusTop, ClientWidth - 4, StatusHeight);

    portLed = new LedIndicator(terminalPanel);
    portLed->setObjectName(QStringLiteral("portLed"));
    portLed->setToolTip(tr("Schnittstelle öffnen/trennen"));

    portSelector = new PortSelector(terminalPanel);
    portSelector->setObjectName(QStringLiteral("portSelector"));
    qh::SetAccessibleName(portSelector, tr("Schnittstelle"));

    debugButton = new QPushButton(QStringLiteral("Debug..."), terminalPanel);
    debugButton->setObjectName(QStringLiteral("debugButton"));
    // A focused push button takes Enter itself. No button is the window's default: Return
    // in the port field or the terminal confirms that field and starts no update.
    debugButton->setAutoDefault(true);

    versionsButton = new QToolButton(terminalPanel);
    versionsButton->setObjectName(QStringLiteral("versionsButton"));
    versionsButton->setToolTip(QStringLiteral("Online Versions..."));
    versionsButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

    eepromButton = new QToolButton(terminalPanel);
    eepromButton->setObjectName(QStringLiteral("eepromButton"));
    eepromButton->setToolTip(tr("EEPROM neu initalisieren..."));
    eepromButton->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    backupButton = new QToolButton(terminalPanel);
    backupButton->setObjectName(QStringLiteral("backupButton"));
    backupButton->setToolTip(tr("Sicherungen der Parametersätze"));
    backupButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    backupButton->setPopupMode(QToolButton::InstantPopup);

    updateButton = new QPushButton(tr("Update Software (seriell)..."), terminalPanel);
    updateButton->setObjectName(QStringLiteral("updateButton"));
    updateButton->setToolTip(tr("über Bootlader updaten..."));
    updateButton->setAutoDefault(true);

    ispButton = new QPushButton(QStringLiteral("FLASH Bootloader (ISP)..."), terminalPanel);
    ispButton->setObjectName(QStringLiteral("ispButton"));
    ispButton->setAutoDefault(true);
    ispButton->setToolTip(tr("Bootloader flashen..."));

    // Bytes from the link go straight to the terminal widget and bypass the console, which carries
    // the program's own messages.
    link->SetTerminalSink([this](QByteArrayView bytes) { terminal->Feed(bytes); });
    // The lamp and the status line follow the link's signal, so they also change when the port is
    // opened or closed by something other than a click on the lamp.
    connect(link, &qh::SerialLink::OpenChanged, portLed, &LedIndicator::SetLit);
    connect(link, &qh::SerialLink::OpenChanged, this, &MainWindow::ShowPortState);
    connect(link, &qh::SerialLink::PortLost, this,
            [this](const QString& text) { console->Write(text, qh::Role::Error); });
    connect(link, &qh::SerialLink::WriteFailed, this,
            [](const QString& text) { qh::TheDialogs().Message(tr("FEHLER"), text, qh::MsgIcon::Error); });
    connect(link, &qh::SerialLink::Reconnected, this, [this](const QString& device) {
        console->Write(QStringLiteral("\n\r") +
                           (tr("Verbindung wiederhergestellt: %1") + QStringLiteral("\n\r")).arg(device),
                       qh::Role::Ok);
    });
    // The clicks of updateButton and eepromButton are not connected here but in FirstPaint, whose
    // firstShow guard keeps them from being connected twice.
    connect(portLed, &LedIndicator::clicked, this, &MainWindow::TogglePort);
    connect(debugButton, &QPushButton::clicked, this, &MainWindow::OpenDebugWindow);
    connect(versionsButton, &QToolButton::clicked, this, &MainWindow::OpenVersionsWindow);
    connect(ispButton, &QPushButton::clicked, this, &MainWindow::StartIspFlash);
    connect(portSelector, &PortSelector::PortChosen, this, &MainWindow::ChoosePort);
    // Must come before BuildBackupMenu, which adds reconnectAction to its menu; the other way
    // round that pointer would still be null.
    BuildReconnectAction();
    BuildBackupMenu();

    // Tab goes through the controls as they are seen: the terminal, then the row left to right.
    const QList<QWidget*> chain{terminal,       portLed,      portSelector, debugButton, backupButton,
                                versionsButton, eepromButton, updateButton, ispButton};
    // setTabOrder links one pair at a time: the nine controls take eight calls, with i running
    // from 0 to 7.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    qh::NameControls(this);
}

MainWindow::~MainWindow() {
    // Covers a window destroyed without having been closed; after a normal close this returns at
    // once.
    FinishClose();
}

qh::Console& MainWindow::TerminalOutput() {
    return *console;
}

// Leaves the port selector, the lamp and the backup and versions buttons alone; BootloaderSetup
// switches those itself during a bootloader run.
void MainWindow::SetButtonsEnabled(bool on) {
    ispButton->setEnabled(on);
    updateButton->setEnabled(on);
    debugButton->setEnabled(on);
    eepromButton->setEnabled(on);
}

// Runs at start and again after the versions window, so it must bear repetition. The present
// values serve as defaults, and a missing key therefore changes nothing.
void MainWindow::RestoreSettings() {
    qh::SettingsStore& s = qh::Settings();
    // The port is taken from the first source that has one: this run's override, then the stored
    // path, then a USB adapter.
    if (!portOverride.isEmpty()) {
        session.Link().SetPort(portOverride);
        portChosenByUser = true;
    } else if (const QString stored = s.String(Setup, PortKey).trimmed(); !stored.isEmpty()) {
        session.Link().SetPort(stored);
        portChosenByUser = true;
    } else if (firstShow) {
        // Limited to the time before the first show: on a later restore with nothing stored, the
        // link keeps the port it has.
        ChooseFirstPort();
    }
    storedPortIndex = s.Int(Setup, PortIndexKey, storedPortIndex);
    closePortWithDebugWindow = s.Bool(Setup, ClosePortWithDebugKey, closePortWithDebugWindow);
    verifyAfterWrite = s.Bool(Setup, VerifyKey, verifyAfterWrite);
    session.Link().SetAutoReconnect(s.Bool(Setup, ReconnectKey, session.Link().AutoReconnect()));
    // setChecked does not emit triggered, so the handler that stores the setting does not run
    // here.
    reconnectAction->setChecked(session.Link().AutoReconnect());
    ispFileFolder = s.String(Setup, IspFolderKey, ispFileFolder);
    firmwareFileFolder = s.String(Setup, FirmwareFolderKey, firmwareFileFolder);
    // The stored place is the frame's corner (x(), y()), so it goes back there.
    if (s.Contains(Setup, LeftKey) && s.Contains(Setup, TopKey))
        qh::PlaceWindowFrame(this, qh::FitToAvailableScreens(
                                       QPoint(s.Int(Setup, LeftKey, x()), s.Int(Setup, TopKey, y())), size())
                                       .topLeft());
    else if (const QScreen* screen = QApplication::primaryScreen())
        qh::PlaceWindowFrame(this, screen->availableGeometry().center() - rect().center());
    ShowPortState();
}

void MainWindow::SaveSettings() {
    qh::SettingsStore& s = qh::Settings();
    // A port given for this run is not stored, and an empty one does not overwrite the stored
    // path.
    if (portOverride.isEmpty() && !session.Link().Port().isEmpty())
        s.SetString(Setup, PortKey, session.Link().Port());
    s.SetInt(Setup, PortIndexKey, storedPortIndex);
    s.SetBool(Setup, ClosePortWithDebugKey, closePortWithDebugWindow);
    s.SetBool(Setup, VerifyKey, verifyAfterWrite);
    s.SetBool(Setup, ReconnectKey, session.Link().AutoReconnect());
    s.SetString(Setup, IspFolderKey, ispFileFolder);
    s.SetString(Setup, FirmwareFolderKey, firmwareFileFolder);
    s.SetInt(Setup, FormVersionKey, 0);
    // The same point that RestoreSettings hands to PlaceWindowFrame; saving the client area's
    // corner would shift the window by its frame at each start.
    const QPoint corner = qh::WindowFrameCorner(this);
    s.SetInt(Setup, LeftKey, corner.x());
    s.SetInt(Setup, TopKey, corner.y());
    s.Sync();
}

bool MainWindow::Start() {
    RestoreSettings();
    // Called before show(), so the debug window runs while this one is still hidden. The showEvent
    // that follows finds firstShow cleared and does no further work.
    FirstPaint();
    // The program may have been ended from the debug window; showing this window would then bring
    // it up for nothing.
    if (closeRequested) return false;
    show();
    return !closeRequested;
}

void MainWindow::RequestClose() {
    // Set before closing, so that Start and OpenDebugWindow, which may be waiting further up the
    // call stack, stop when control returns to them.
    closeRequested = true;
    if (isVisible())
        close();
    else {
        // A hidden window is wound up directly, without the quit in closeEvent; during start-up
        // the caller learns of the end from Start's false.
        SaveSettings();
        FinishClose();
    }
}

void MainWindow::LayoutButtonRow() {
    // ispButton and updateButton 200 wide, 5 px apart; eepromButton 5 px left of updateButton,
    // versionsButton 2 px left of eepromButton.
    ispButton->setGeometry(539, RowTop, 200, 25);
    // Places run from right to left, from the neighbour just set: 539 - 5 - 200 = 334 here, then
    // 297 for eepromButton and 263 for versionsButton. Changing the order of the calls would read
    // an outdated x().
    updateButton->setGeometry(ispButton->x() - 5 - 200, RowTop, 200, 25);
    eepromButton->setGeometry(updateButton->x() - 5 - 32, RowTop, 32, 25);
    versionsButton->setGeometry(eepromButton->x() - 2 - 32, RowTop, 32, 25);
    backupButton->setGeometry(versionsButton->x() - 2 - 32, RowTop, 32, 25);
    debugButton->setGeometry(142, RowTop, 95, 25);
    portSelector->setGeometry(27, RowTop, 99, 25);
    portLed->move(2, RowTop - 1);
}

// Work of the first show, done once: final layout, the messages about the port, opening it, and
// then the debug window.
void MainWindow::FirstPaint() {
    if (!firstShow) return;
    setWindowTitle(QStringLiteral("Quendelhorn-Tool ") + qh::ProgramVersion + tr(" - Quendelhorn-Projekt"));
    terminal->SetFontSize(8);
    terminal->SetColumns(80);
    connect(updateButton, &QPushButton::clicked, this, &MainWindow::UpdateFirmware);
    connect(eepromButton, &QToolButton::clicked, this, &MainWindow::ReinitialiseEeprom);
    LayoutButtonRow();
    terminalPanel->setFixedSize(748, ClientHeight - 25);
    qh::FitWindowToScreen(this, QSize(ClientWidth, ClientHeight - 25), true);
    // Narrower than asked for means the screen fit has cut the width, so the panel has to scroll
    // sideways.
    if (width() < ClientWidth) {
        // Scrolled sideways: the bar takes the strip below the button row, not the row.
        const int rowBottom = RowTop + 25 + 2;
        // 460 + 25 + 2 = 487. The window is asked to be higher by the scroll bar's thickness, so a
        // 16 px bar gives 503.
        terminalPanel->setFixedHeight(rowBottom);
        qh::FitWindowToScreen(
            this, QSize(ClientWidth, rowBottom + style()->pixelMetric(QStyle::PM_ScrollBarExtent)), true);
    }
    // Cleared before the port and the debug window are opened, because that window runs modally
    // and a show event in the meantime must not start this work again.
    firstShow = false;
    // The field shows the port the link uses; the stored index follows it.
    portSelector->ShowPort(session.Link().Port());
    // A negative index means that no list entry is current; the stored index then stays as it was.
    if (const int index = portSelector->currentIndex(); index >= 0) storedPortIndex = index;
    updateButton->setFocus();
    if (session.Link().Port().isEmpty()) {
        // NoPortHint holds the untranslated source text, which tr looks up here, once the
        // translators exist. The temporary byte array lives until the whole expression ends, so
        // the pointer is valid during the call.
        console->Write(tr(NoPortHint.toUtf8().constData()), qh::Role::Error);
    } else if (!portChosenByUser) {
        // A port that is not in the list gives a negative index, and its path is shown in place of
        // the entry's text.
        const int index = qh::FindPort(portSelector->Entries(), session.Link().Port());
        const QString what = index >= 0 ? portSelector->Entries()[index].ListText() : session.Link().Port();
        console->Write(QStringLiteral("\n\r") +
                           (tr("Schnittstelle: %1 (%2), der erste USB-Seriell-Adapter; eine andere ist unten "
                               "links neben der Lampe zu wählen.") +
                            QStringLiteral("\n\r"))
                               .arg(what, session.Link().Port()),
                       qh::Role::Progress);
    }
    QString error;
    // Remembers a failure of the first attempt, so that the second one below does not try the same
    // port again.
    bool openFailed = false;
    // With closePortWithDebugWindow set, the port is not opened at this point. The conditions are
    // tested from left to right, so the link is asked to connect only if the setting allows it and
    // there is a port.
    if (!closePortWithDebugWindow && !session.Link().Port().isEmpty() &&
        !session.Link().SetTerminalConnected(true, &error)) {
        console->Write(QStringLiteral("\n\r") +
                           (tr("FEHLER: Konnte COM-Port nicht öffnen !") + QStringLiteral("\n\r")),
                       qh::Role::Error);
        console->Write(error + QStringLiteral("\n\r"), qh::Role::Error);
        openFailed = true;
    }
    console->Write(QStringLiteral("---== ") + qh::WebAddress + QStringLiteral(" ==---"), qh::Role::Progress);
    if (session.Link().Port().isEmpty()) return;
    // A port nobody chose that will not open gets no box (the debug button's
    // connect would show one): the terminal says what happened and what to do.
    if (!portChosenByUser && !openFailed && !session.Link().SetTerminalConnected(true, &error)) {
        console->Write(QStringLiteral("\n\r") + error + QStringLiteral("\n\r"), qh::Role::Error);
        openFailed = true;
    }
    // A port the user chose goes on even after a failure: OpenDebugWindow tries once more and
    // shows the error in a box.
    if (!portChosenByUser && openFailed) return;
    OpenDebugWindow();
}

void MainWindow::ChooseFirstPort() {
    const auto usb = qh::FirstUsbAdapter(portSelector->Entries());
    // Without an adapter the port becomes empty, which FirstPaint answers with NoPortHint.
    session.Link().SetPort(usb ? usb->devicePath : QString());
    portChosenByUser = false;
}

void MainWindow::OpenDebugWindow() {
    QString error;
    if (session.Link().Port().isEmpty()) {
        console->Write(tr(NoPortHint.toUtf8().constData()), qh::Role::Error);
        return;
    }
    if (!session.Link().SetTerminalConnected(true, &error)) {
        // The link may refuse without giving a text; the message then names the port instead of
        // leaving the box empty.
        qh::TheDialogs().ShowException(
            error.isEmpty() ? tr("Schnittstelle %1 nicht verfügbar.").arg(session.Link().Port()) : error);
        return;
    }
    // Returns when the debug window has closed; what follows belongs to the time after it.
    if (showDebugWindow) showDebugWindow();
    // If the program was ended from the debug window, the terminal is left as it is.
    if (closeRequested) return;
    console->Clear();
    console->Write((tr("Debug-Mode aus.") + QStringLiteral("\n\r")), qh::Role::Progress);
}

void MainWindow::BuildReconnectAction() {
    reconnectAction = new QAction(tr("Automatisch wieder verbinden"), this);
    reconnectAction->setObjectName(QStringLiteral("reconnectAction"));
    reconnectAction->setCheckable(true);
    reconnectAction->setChecked(session.Link().AutoReconnect());
    // Stored at once: every show of the window reads the settings again.
    connect(reconnectAction, &QAction::triggered, this, [this](bool on) {
        session.Link().SetAutoReconnect(on);
        qh::Settings().SetBool(Setup, ReconnectKey, on);
        qh::Settings().Sync();
    });
    // Right next to the port: the lamp's context menu (the backup menu has it too).
    portLed->addAction(reconnectAction);
    portLed->addAction(qh::MakeLanguageMenu(this)->menuAction());
    // With this policy Qt builds the context menu from the widget's own actions, here the
    // reconnect switch and the language menu as a submenu.
    portLed->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::OpenVersionsWindow() {
    hide();
    // While this is set, UpdateFirmwareFromDownload only leaves its request in pendingUpdate. The
    // exchange below empties that again, so a request runs once.
    versionsWindowOpen = true;
    if (showVersionsWindow) showVersionsWindow();
    // Must be cleared before the pending update starts, or the request would merely be put off
    // again.
    versionsWindowOpen = false;
    RestoreSettings();
    show();
    // A download to be written to the board: here, where the terminal is seen.
    if (const auto pending = std::exchange(pendingUpdate, std::nullopt))
        UpdateFirmwareFromDownload(pending->path, pending->product);
}

void MainWindow::TogglePort() {
    QString error;
    // The wanted state is the opposite of the link's, not of the lamp's. A refusal without an
    // error text brings no box.
    if (!session.Link().SetTerminalConnected(!session.Link().TerminalConnected(), &error) && !error.isEmpty())
        qh::TheDialogs().ShowException(error);
}

void MainWindow::MarkSimulatedPort(const QString& devicePath) {
    portSelector->SetSimulatedPort(devicePath);
}

void MainWindow::SelectPort(int index) {
    // Indexes outside the list are ignored: with 3 entries, 0 to 2 pass, while -1 and 3 do not.
    if (index < 0 || index >= portSelector->Entries().size()) return;
    portSelector->setCurrentIndex(index);
    ChoosePort(portSelector->Entries()[index].devicePath, index);
}

void MainWindow::ChoosePort(const QString& devicePath, int index) {
    if (devicePath.isEmpty()) return;
    session.Link().SetPort(devicePath);
    portChosenByUser = true;
    // A path that is no list entry comes with a negative index and leaves the stored one
    // unchanged.
    if (index >= 0) storedPortIndex = index;
    ShowPortState();
}

void MainWindow::ShowPortState() {
    const QString port = session.Link().Port();
    const bool open = session.Link().IsOpen();
    // A version belongs to the board on one open port. If ttyUSB0 was shown and the link now has
    // ttyACM0, or the port is closed, the old version must not stay in the status line.
    if (port != shownPort || !open) boardVersion.clear();
    shownPort = port;
    statusLine->ShowPort(port, open);
    statusLine->ShowBoard(boardVersion, statusLine->Connected());
}

void MainWindow::ShowBoardState(const QString& version, bool connected) {
    // Kept so that ShowPortState can draw it again; an empty version makes the window forget the
    // last one, as after an update.
    boardVersion = version;
    statusLine->ShowBoard(version, connected);
}

void MainWindow::ReportResult(const QString& line, bool ok) {
    EndConsoleLine();
    console->Write(line + QStringLiteral("\n\r"), ok ? qh::Role::Ok : qh::Role::Error);
    statusLine->ShowResult(line, ok);
}

void MainWindow::EndConsoleLine() {
    // Column 0 is already a fresh line, so no blank one is added. The column is the screen's, so a
    // line the board left unfinished counts too.
    if (terminal->Screen().CursorColumn() > 0) console->Write(QStringLiteral("\n\r"));
}

QString MainWindow::LastConsoleLine() const {
    return console->LastLine();
}

void MainWindow::ShowProgress(const QString& step, qint64 done, qint64 total) {
    // A step is known by its name: a new name restarts the clock and the rate, the same name goes
    // on counting from its first call.
    if (!progressClock || step != progressStep) {
        progressClock = std::make_unique<QElapsedTimer>();
        progressClock->start();
        progressStep = step;
        progressMoved = false;
    }
    // A step that jumps from nothing to all at once (the erase) has no rate to tell.
    if (done > 0 && done < total) progressMoved = true;
    const double seconds = progressClock->elapsed() / 1000.0;
    // No rate is given for the first 50 ms, where the tiny divisor would make it meaningless. For
    // example, 2048 of 8192 bytes after 4 s give 512 bytes/s and 6144 / 512 = 12 s remaining.
    const double rate = seconds > 0.05 ? done / seconds : 0.0;
    const int remaining = rate > 0 ? int((total - done) / rate + 0.5) : 0;
    // The upper end is at least 1, because a range of 0 to 0 would turn the bar into Qt's busy
    // indicator.
    progressBar->setRange(0, int(qMax<qint64>(1, total)));
    progressBar->setValue(int(qBound<qint64>(0, done, total)));
    QString text = QStringLiteral("%1: %2 / %3 Bytes").arg(step).arg(done).arg(total);
    if (progressMoved && rate > 0)
        text += QStringLiteral(", %1 Bytes/s, noch %2 s").arg(qRound(rate)).arg(remaining);
    progressBar->setFormat(text);
    progressBar->setAccessibleDescription(text);
    progressBar->show();
}

void MainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Does the first show's work if the window is shown without Start; after Start it returns at
    // once.
    FirstPaint();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // Ended now, the board would stay in its bootloader or half programmed. The refusal
    // goes to the terminal: a box would hold the transfer until it is answered.
    if (session.Link().LineClaimed()) {
        // A refused close stops here, with the settings unsaved and the link still open.
        e->ignore();
        TerminalOutput().Write(tr("\n\rEin Vorgang am Board läuft noch: das Programm kann erst nach "
                                  "seinem Ende geschlossen werden.\n\r"),
                               qh::Role::Error);
        return;
    }
    closeRequested = true;
    // Comes before FinishClose, so the port and the reconnect setting are read before the link is
    // closed.
    SaveSettings();
    FinishClose();
    qh::SetTerminating(true);
    e->accept();
    // The other windows live for the whole run, so the end is requested here and not left to Qt's
    // rule of the last closed window.
    QApplication::quit();
}

void MainWindow::FinishClose() {
    if (closed) return;
    // Set before the work, since the ProcessMessages call below may run handlers that lead back
    // here.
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
