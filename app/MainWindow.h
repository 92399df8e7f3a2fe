#pragma once
#include "base/Console.h"
#include "base/ProgramInfo.h"

#include <functional>

#include <QWidget>
#include <memory>
#include <optional>

class QAction;
class QPushButton;
class QToolButton;
class QProgressBar;
class QElapsedTimer;
class QProcess;
class TerminalWidget;
class LedIndicator;
class PortSelector;
class StatusLine;
namespace qh {
class BoardSession;
class TerminalConsole;
class SetTransfer;
struct UpdateSetup;
} // namespace qh

// The main window: a terminal showing everything the board sends, the button row
// of the firmware commands, the port selector and the port LED.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(qh::BoardSession& session);
    ~MainWindow() override;

    // Start-up: restore the settings, run the first show (which opens the debug
    // window modally), then put the window on the screen unless the program was
    // ended meanwhile. False when the program is to end.
    bool Start();
    bool CloseRequested() const { return closeRequested; }
    // Closes the main window and with it the program (also while it is hidden).
    void RequestClose();

    qh::BoardSession& Session() { return session; }
    qh::Console& TerminalOutput();

    // Handlers
    void FirstPaint();
    void OpenDebugWindow();
    void OpenVersionsWindow();
    void TogglePort();
    // A list entry picked in the selector.
    void SelectPort(int index);
    // What the selector reports: a picked entry or a typed path.
    void ChoosePort(const QString& devicePath, int index);
    void UpdateFirmware(); // MainWindowFirmware.cpp
    // The same update with a file downloaded from the version list's tab product: the
    // file's board is checked against the board's word first. Asked for while the
    // versions window is open, it runs once that window has closed.
    void UpdateFirmwareFromDownload(const QString& path, const QString& product);
    void ReinitialiseEeprom(); // MainWindowFirmware.cpp
    void StartIspFlash();      // MainWindowIsp.cpp

    // Firmware file reader (MainWindowFirmware.cpp): reads into the program's firmware image.
    bool ReadFirmwareFile(const QString& fileName);

    // The parameter backup before the reset into the bootloader, and the offer to write
    // it back after a successful command (MainWindowFirmware.cpp).
    std::unique_ptr<qh::SetTransfer> MakeSetTransfer();
    void OfferRestore();
    void OpenBackupsFolder();
    void BuildBackupMenu();
    // "Automatisch wieder verbinden": the link's reconnect and its setting together.
    void BuildReconnectAction();
    QAction* reconnectAction = nullptr;
    QString backupsFolder; // empty: the user data folder's Backups
    QString lastBackupFolder;

    // What a bootloader run of this window needs: its backup, its controls.
    qh::UpdateSetup BootloaderSetup();
    // The update of path (absolute), as the button runs it; product "" for a file of no tab.
    void RunFirmwareUpdate(const QString& path, const QString& product);
    struct PendingUpdate {
        QString path;
        QString product;
    };
    std::optional<PendingUpdate> pendingUpdate;
    bool versionsWindowOpen = false;

    // ISP flashing (MainWindowIsp.cpp)
    void FlashBootloaderIsp(const QString& fileName);
    // avrdude's exit code; qh::AvrdudeNotStarted (and the box said so) when it cannot start.
    int RunAvrdude(const QString& program, const QStringList& arguments, const QString& workingFolder);
    QProcess* avrdudeProcess = nullptr;

    void RestoreSettings();
    void SaveSettings();
    void SetButtonsEnabled(bool on); // ispButton, updateButton, debugButton, eepromButton

    // The windows this one opens; start-up wires them.
    std::function<void()> showDebugWindow;
    std::function<void()> showVersionsWindow;

    // Settings of subkey "Setup"
    int storedPortIndex = 0;
    bool closePortWithDebugWindow = false;
    bool verifyAfterWrite = true;
    QString ispFileFolder;
    QString firmwareFileFolder;
    // --port / --simulator: the port of this run, not stored.
    QString portOverride;
    // The port of this run is the simulated board's: the selector says so.
    void MarkSimulatedPort(const QString& devicePath);
    // The port came from the user (stored, typed, picked or given on the command
    // line), not from the first start's choice of a USB adapter.
    bool portChosenByUser = false;

    static const QString NoPortHint;

    // The status line: the port's state (read from the link), and what the debug window
    // learned of the board when it closed.
    void ShowPortState();
    void ShowBoardState(const QString& version, bool connected);
    // One line that says how a command ended, on a line of its own in the terminal (what
    // the board sends next starts below it) and in the status line.
    void ReportResult(const QString& line, bool ok);
    // The terminal's cursor back at the start of a line.
    void EndConsoleLine();
    // The result line of the update and the EEPROM command; cause empty: the command's own last line.
    void ReportCommandResult(const QString& command, bool ok, qint64 ms, const QString& cause);
    // The last line of the commands' own text in the terminal.
    QString LastConsoleLine() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Controls; tests find them by their object names.
    TerminalWidget* terminal;
    LedIndicator* portLed;
    PortSelector* portSelector;
    QPushButton* debugButton;
    QToolButton* versionsButton;
    QToolButton* eepromButton;
    QToolButton* backupButton; // the backups folder and the setting "Backup before update"
    QPushButton* updateButton;
    QPushButton* ispButton;
    QWidget* terminalPanel;
    QProgressBar* progressBar;
    StatusLine* statusLine;
    QString shownPort;
    QString boardVersion;

    // An avrdude run is going on: the ISP button stops it.
    bool ispRunning = false;
    bool ispStopped = false; // "! STOP !" pressed: the run starts no further avrdude

    qh::BoardSession& session;
    void ChooseFirstPort();
    void ShowProgress(const QString& step, qint64 done, qint64 total);
    void LayoutButtonRow();
    void FinishClose();

    bool firstShow = true;
    bool closeRequested = false;
    bool closed = false;
    std::unique_ptr<qh::TerminalConsole> console;
    std::unique_ptr<QElapsedTimer> progressClock;
    QString progressStep;
    bool progressMoved = false;
};
