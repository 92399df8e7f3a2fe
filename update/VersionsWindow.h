#pragma once
#include <QDialog>
#include <functional>
#include <memory>

class QListWidget;
class QPlainTextEdit;
class QTabBar;
class QToolButton;
namespace qh::update {
class VersionsBrowser;
class SecretStore;
struct HttpCredentials;
} // namespace qh::update

// Where the window keeps its files, its server and what it compares required
// versions with; an empty field takes the program's own (tests fill them).
struct VersionsWindowSetup {
    QString programFolder;              // the program's folder
    QString userDataFolder;             // the user's data folder for the tool
    QString server;                     // the "Server" setting of subkey "Update"
    QString secretService;              // "quendelhorn-tool"
    std::function<QString()> toolTitle; // the main window's title
};

// The online versions browser: the published versions on product tabs, their
// details, and downloads into the Downloads folder. Nothing downloaded is run.
class VersionsWindow : public QDialog {
    Q_OBJECT
public:
    VersionsWindow();
    explicit VersionsWindow(const VersionsWindowSetup& setup);
    ~VersionsWindow() override;

    qh::update::VersionsBrowser& Browser() { return *browser; }

    // Handlers; the work is done by the browser core.
    void Activate();
    void CheckForUpdates();
    void BuildTabs();
    void SelectTab(int index);
    void SelectVersion();
    void DownloadSelected();
    void CloseWindow();
    void FinishClose();

    void done(int r) override;
    // "Auf das Board schreiben": asks for the update with the firmware file just downloaded.
    void WriteToBoard();

signals:
    // A whole firmware download of a board's tab is to be written to the board: path is
    // the file, product the tab it was listed on ("SteerBoard", "Motorix").
    void WriteToBoardRequested(const QString& path, const QString& product);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Controls; tests find them by their object names.
    QToolButton* checkButton;
    QToolButton* downloadButton;
    QToolButton* closeButton;
    QToolButton* writeButton; // after a whole firmware download of a board's tab
    QListWidget* versionList;
    QTabBar* tabs;
    QPlainTextEdit* detailsText;

    class View;
    std::unique_ptr<View> view;
    std::unique_ptr<qh::update::SecretStore> store;
    std::unique_ptr<qh::update::VersionsBrowser> browser;
    std::unique_ptr<qh::update::HttpCredentials> restored;
    bool firstShow = true;
    bool closing = false;
};
