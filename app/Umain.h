#pragma once
#include "app/Console.h"
#include "link/SerialLink.h"

#include <QWidget>
#include <memory>
#include <span>

class QComboBox;
class QPushButton;
class QToolButton;
class QProgressBar;
class QElapsedTimer;
class QProcess;
class TerminalWidget;
class LedIndicator;
namespace qh {
class TerminalConsole;
class BootloaderSession;
} // namespace qh

// The main window: a terminal showing everything the board sends, the button row
// of the firmware commands, the port selector and the port LED.
class TFMain : public QWidget {
    Q_OBJECT
public:
    static inline const QString Version = QStringLiteral("V1.50");
    static inline const QString WebAddress = QStringLiteral("www.quendelhorn.example");

    TFMain();
    ~TFMain() override;

    // Start-up: restore the settings, run the first show (which opens the debug
    // window modally), then put the window on the screen unless the program was
    // ended meanwhile. False when the program is to end.
    bool Start();
    bool CloseRequested() const { return closeRequested; }
    // Closes the main window and with it the program (also while it is hidden).
    void RequestClose();

    // Link
    void SendFrame(char command, uint8_t address, uint32_t n, std::span<const uint8_t> payload);
    qh::Console& TermConsole();

    // Handlers
    void FormPaint();
    void BDebugClick();
    void BCheckUpdateClick();
    void ComLed1Click();
    void ComComboBox1Change(int index);
    void BFirmwareupdateClick(); // firmware/UmainUpdate.cpp
    void EepromReinit();         // firmware/UmainUpdate.cpp
    void Button1Click();         // firmware/UmainIsp.cpp

    // Firmware file reader (firmware/UmainReadFile.cpp): reads into FlashImage/FlashSize.
    bool ReadFirmwareFile(const QString& fileName);

    // Bootloader operations (firmware/UmainBoot.cpp), delegating to the core session.
    bool BootConnect();
    bool BootEraseFlash();
    bool BootWriteFlash(uint32_t size);
    bool BootVerifyFlash(uint32_t size);
    void BootPresetEeprom();
    void BootLeave();
    std::unique_ptr<qh::BootloaderSession> Boot;
    qh::BootloaderSession& BootSession(); // made on first use

    // ISP flashing (firmware/UmainIsp.cpp)
    void FlashBootloaderIsp(const QString& fileName);
    QString RunAvrdude(const QString& program, const QStringList& arguments, const QString& workingFolder);
    QProcess* AvrdudeProcess = nullptr;

    void RestoreSettings();
    void SaveSettings();
    void SetButtonsEnabled(bool on); // Button1, Button2, BDebug, BReset

    // Components
    qh::SerialLink* ComPort1;
    TerminalWidget* ComTerminal1;
    LedIndicator* ComLed1;
    QComboBox* ComComboBox1;
    QPushButton* BDebug;
    QToolButton* BCheckUpdate;
    QToolButton* BReset;
    QPushButton* Button2;
    QPushButton* Button1;
    QWidget* PTerm;
    QProgressBar* ProgressBar;

    // Settings of subkey "Setup"
    int ComComboBox1_Tag = 0;
    bool CBCloseComport_Checked = false;
    bool CBVerify_Checked = true;
    QString OpenDialog1_InitialDir;
    QString OpenDialog2_InitialDir;
    // --port / --simulator: the port of this run, not stored.
    QString PortOverride;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FillPortList();
    void ShowProgress(const QString& step, qint64 done, qint64 total);
    void LayoutButtonRow();
    void FormClose();

    bool firstShow = true;
    bool closeRequested = false;
    bool closed = false;
    std::unique_ptr<qh::TerminalConsole> console;
    std::unique_ptr<QElapsedTimer> progressClock;
    QString progressStep;
};
