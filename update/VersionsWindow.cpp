/*
 * Builds the online versions dialog and joins its controls to a browser core that does the listing
 * and downloading. User input goes from the controls through the window's handlers to the core,
 * and the core answers through View, which writes into the same controls. View blocks signals
 * where it changes the list selection or the tabs, so the core's own changes don't return to it as
 * user input. Showing the window starts a session and done() ends it; credentials are restored on
 * the first show and saved on closing if they changed.
 */
#include "update/VersionsWindow.h"

#include "update/VersionsBrowser.h"

#include "base/ui/AccessibleNames.h"
#include "base/ui/ScreenFit.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace qh::update;

namespace {
QToolButton* SpeedButton(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(140);
    return b;
}
} // namespace

// The window's controls as the browser core sees them.
class VersionsWindow::View : public BrowserView {
public:
    // Only stores the reference: the window creates the view in its initializer list, before any
    // control exists, so nothing may be called on it until the constructor body has made them.
    explicit View(VersionsWindow& w) : w(w) {}
    void TextClear() override {
        w.detailsText->clear();
        lines = 0;
    }
    // Line by line as the memo holds them; a leading empty line stays a line.
    void TextAdd(const QString& line, TextKind) override {
        QTextCursor c(w.detailsText->document());
        c.movePosition(QTextCursor::End);
        // The count decides on the break, not whether the document is empty. Adding "" and then
        // "a" gives two lines: the first call leaves the empty block, the second sees lines == 1
        // and starts a new one.
        if (lines++ > 0) c.insertBlock();
        c.insertText(line);
        w.detailsText->ensureCursorVisible();
    }
    void TextScrollBar(bool visible) override {
        w.detailsText->setVerticalScrollBarPolicy(visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Goes back to the top, since each TextAdd has scrolled to the end.
        if (visible) w.detailsText->moveCursor(QTextCursor::Start);
    }
    void SetCaption(const QString& caption) override { w.setWindowTitle(caption); }
    void SetDownloadEnabled(bool on) override { w.downloadButton->setEnabled(on); }
    void ListClear() override {
        // Clearing changes the current row; unblocked, that would call SelectVersion and re-enter
        // the core in the middle of its own update.
        const QSignalBlocker block(w.versionList);
        w.versionList->clear();
    }
    void ListAdd(const QString& row) override { w.versionList->addItem(row); }
    void ListSelect(int row) override {
        const QSignalBlocker block(w.versionList);
        w.versionList->setCurrentRow(row);
    }
    void TabsSet(const QStringList& names) override {
        const QSignalBlocker block(w.tabs);
        // Removing the current tab and adding the first one both change the current index, so
        // unblocked signals would report tabs of a half-built set.
        while (w.tabs->count() > 0)
            w.tabs->removeTab(0);
        for (const QString& n : names)
            w.tabs->addTab(n);
        w.tabs->setVisible(!names.isEmpty());
    }
    void TabsSelect(int index) override {
        const QSignalBlocker block(w.tabs);
        w.tabs->setCurrentIndex(index);
    }

private:
    VersionsWindow& w;
    int lines = 0;
};

VersionsWindow::VersionsWindow() : VersionsWindow(VersionsWindowSetup{}) {}

VersionsWindow::VersionsWindow(const VersionsWindowSetup& setup)
    : QDialog(nullptr), view(std::make_unique<View>(*this)),
      store(
          std::make_unique<SecretStore>(setup.secretService.isEmpty() ? SecretService : setup.secretService)),
      restored(std::make_unique<HttpCredentials>()) {
    setObjectName(QStringLiteral("VersionsWindow"));
    setWindowTitle(QStringLiteral("Online-Versions"));

    checkButton = SpeedButton(QStringLiteral("checkButton"), QStringLiteral("Update Version-List..."), this);
    downloadButton = SpeedButton(QStringLiteral("downloadButton"), QStringLiteral("Download"), this);
    // From here on the core switches this button through SetDownloadEnabled, while writeButton is
    // switched by the window itself.
    downloadButton->setEnabled(false);
    closeButton = SpeedButton(QStringLiteral("closeButton"), QStringLiteral("Close"), this);
    writeButton = SpeedButton(QStringLiteral("writeToBoardButton"), tr("Auf das Board schreiben"), this);
    writeButton->setEnabled(false);
    writeButton->setFocusPolicy(Qt::StrongFocus);
    qh::SetAccessibleName(writeButton, tr("Auf das Board schreiben"));
    writeButton->setToolTip(tr("Die eben geladene Firmware über den Bootloader auf das Board schreiben, wie "
                               "\"Update Software (seriell)...\" im Hauptfenster"));

    versionList = new QListWidget(this);
    versionList->setObjectName(QStringLiteral("versionList"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    versionList->setFont(mono);
    versionList->setSelectionMode(QAbstractItemView::SingleSelection);
    versionList->installEventFilter(this);
    qh::SetAccessibleName(versionList, tr("Versionen"));

    // The tab set hangs below the list, above the details.
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    qh::SetAccessibleName(tabs, tr("Produkte"));
    // Without a list there are no tabs: no empty, nameless stop for Tab; the space stays.
    QSizePolicy keepPlace = tabs->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    tabs->setSizePolicy(keepPlace);
    tabs->hide();

    detailsText = new QPlainTextEdit(this);
    detailsText->setObjectName(QStringLiteral("detailsText"));
    detailsText->setReadOnly(true);
    detailsText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    qh::SetAccessibleName(detailsText, tr("Details"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(checkButton);
    buttons->addWidget(downloadButton);
    buttons->addWidget(writeButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    // The stretch factors share the height 3 to 2 between list and details, so of 500 pixels the
    // list gets about 300.
    layout->addWidget(versionList, 3);
    layout->addWidget(tabs);
    layout->addSpacing(4);
    layout->addWidget(detailsText, 2);

    BrowserSetup core;
    core.server = setup.server.isEmpty() ? ServerSetting() : setup.server;
    core.downloadsFolder = PrepareDownloadsFolder(
        setup.programFolder.isEmpty() ? DefaultProgramFolder() : setup.programFolder,
        setup.userDataFolder.isEmpty() ? qh::DefaultUserDataFolder() : setup.userDataFolder);
    // Calling an empty std::function throws, so the core always gets a callable one, with an empty
    // title as fallback.
    core.toolTitle = setup.toolTitle ? setup.toolTitle : [] { return QString(); };
    // Must come after the controls, which the view writes to, and before the connections, whose
    // handlers use the browser.
    browser = std::make_unique<VersionsBrowser>(*view, core);
    qh::FitWindowToScreen(this, QSize(860, 560));

    connect(checkButton, &QToolButton::clicked, this, &VersionsWindow::CheckForUpdates);
    connect(downloadButton, &QToolButton::clicked, this, &VersionsWindow::DownloadSelected);
    connect(closeButton, &QToolButton::clicked, this, &VersionsWindow::CloseWindow);
    connect(writeButton, &QToolButton::clicked, this, &VersionsWindow::WriteToBoard);
    connect(tabs, &QTabBar::currentChanged, this, &VersionsWindow::SelectTab);
    connect(versionList, &QListWidget::currentRowChanged, this, [this] { SelectVersion(); });
    connect(versionList, &QListWidget::itemDoubleClicked, this, [this] { DownloadSelected(); });
}

// Defaulted here because the unique_ptr members need complete types, which the header only
// declares. Members go in reverse order, so the browser is destroyed before the view it refers to.
VersionsWindow::~VersionsWindow() = default;

void VersionsWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    closing = false;
    // A file downloaded while the window was last open may have changed since.
    browser->lastDownload.reset();
    writeButton->setEnabled(false);
    QStringList notes;
    // The store is read once. The copy in restored is the baseline against which FinishClose
    // detects a change, and the notes wait until Activate has put out its own text.
    if (firstShow) {
        firstShow = false;
        *restored = RestoreCredentials(*store, notes);
        browser->SetCredentials(*restored);
    }
    Activate();
    for (const QString& n : notes)
        view->TextAdd(n, TextKind::Status);
}

bool VersionsWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == versionList && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Return is the main key, Enter the keypad's. Returning true keeps the event from the
        // list; other keys, such as the arrows, pass through.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DownloadSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void VersionsWindow::Activate() {
    browser->Activate();
}
void VersionsWindow::CheckForUpdates() {
    browser->CheckForUpdates();
}
void VersionsWindow::BuildTabs() {
    browser->BuildTabs();
}
void VersionsWindow::SelectTab(int index) {
    browser->SelectTab(index);
}
void VersionsWindow::SelectVersion() {
    browser->SelectVersion(versionList->currentRow());
}
void VersionsWindow::DownloadSelected() {
    // Stays off while the download runs. Afterwards lastDownload decides, not the return value, so
    // a completed file that isn't board firmware leaves it off.
    writeButton->setEnabled(false);
    browser->DownloadSelected();
    writeButton->setEnabled(browser->lastDownload && browser->lastDownload->IsBoardFirmware());
}
void VersionsWindow::WriteToBoard() {
    // Checked again because this public method can be called without the button. The window only
    // emits the request; writing is up to the receiver.
    if (!browser->lastDownload || !browser->lastDownload->IsBoardFirmware() || browser->Busy()) return;
    emit WriteToBoardRequested(browser->lastDownload->path, browser->lastDownload->tab);
}
void VersionsWindow::CloseWindow() {
    // QDialog turns closing a visible window into reject(), which ends in done(), so FinishClose
    // runs there.
    close();
}

void VersionsWindow::FinishClose() {
    browser->FinishClose();
    // The window has no fields for them; they change only through qhtool or the migration.
    const HttpCredentials now = browser->Credentials();
    // A difference in either field triggers saving; an unchanged pair leaves the store untouched.
    // The baseline then moves on, so the next close doesn't save the same pair again.
    if (now.user != restored->user || now.password != restored->password) {
        QStringList notes;
        SaveCredentials(*store, now, notes);
        *restored = now;
    }
}

void VersionsWindow::done(int r) {
    // The flag is set before FinishClose, so a nested or repeated done() skips it. showEvent
    // clears the flag for the next session.
    if (!closing) {
        closing = true;
        FinishClose();
    }
    QDialog::done(r);
}
