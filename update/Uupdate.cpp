/*
 * Builds the online versions window and ties it to a VersionsBrowser, which holds the logic.
 * Clicks and keys go through thin handlers to the browser, and the browser answers through View,
 * which writes to the widgets. View blocks the signals of the list and the tab bar while it
 * clears, rebuilds or selects, so the browser's own changes do not come back as user input.
 * Credentials are loaded at the first show and saved on closing if they changed.
 */
#include "update/Uupdate.h"

#include "app/Forms.h"
#include "app/Umain.h"
#include "update/VersionsBrowser.h"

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
class TFUpdate::View : public BrowserView {
public:
    // Only keeps the reference, because the window creates its View before the widgets exist; the
    // other methods may be called only after the constructor has made them.
    explicit View(TFUpdate& w) : w(w) {}
    void TextClear() override {
        w.MText->clear();
        lines = 0;
    }
    // Line by line as the memo holds them; a leading empty line stays a line.
    void TextAdd(const QString& line, TextKind) override {
        QTextCursor c(w.MText->document());
        c.movePosition(QTextCursor::End);
        // lines counts calls, not text. The cleared document already has one empty block for the
        // first line, so a break goes in only before the second and later ones; a test for an
        // empty document would swallow a leading empty line.
        if (lines++ > 0) c.insertBlock();
        c.insertText(line);
        w.MText->ensureCursorVisible();
    }
    void TextScrollBar(bool visible) override {
        w.MText->setVerticalScrollBarPolicy(visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Adding text leaves the memo scrolled to its last line, while details are read from the
        // top.
        if (visible) w.MText->moveCursor(QTextCursor::Start);
    }
    void SetCaption(const QString& caption) override { w.setWindowTitle(caption); }
    void SetDownloadEnabled(bool on) override { w.BDownload->setEnabled(on); }
    void ListClear() override {
        // clear() also resets the current row, and the signal for it would run LBVersionsClick()
        // in the middle of a rebuild.
        const QSignalBlocker block(w.LBVersions);
        w.LBVersions->clear();
    }
    void ListAdd(const QString& row) override { w.LBVersions->addItem(row); }
    void ListSelect(int row) override {
        const QSignalBlocker block(w.LBVersions);
        w.LBVersions->setCurrentRow(row);
    }
    void TabsSet(const QStringList& names) override {
        // Removing and adding tabs moves the current index, and each move would reach TabsChange()
        // while the names are only half set.
        const QSignalBlocker block(w.Tabs);
        while (w.Tabs->count() > 0)
            w.Tabs->removeTab(0);
        for (const QString& n : names)
            w.Tabs->addTab(n);
    }
    void TabsSelect(int index) override {
        const QSignalBlocker block(w.Tabs);
        w.Tabs->setCurrentIndex(index);
    }

private:
    TFUpdate& w;
    int lines = 0;
};

// With an empty setup each fallback of the other constructor applies: server from the settings,
// default folders, usual secret service, title of the main window.
TFUpdate::TFUpdate() : TFUpdate(UpdateWindowSetup{}) {}

TFUpdate::TFUpdate(const UpdateWindowSetup& setup)
    : QDialog(nullptr), view(std::make_unique<View>(*this)),
      store(
          std::make_unique<SecretStore>(setup.secretService.isEmpty() ? SecretService : setup.secretService)),
      restored(std::make_unique<HttpCredentials>()) {
    setObjectName(QStringLiteral("FUpdate"));
    setWindowTitle(QStringLiteral("Online-Versions"));
    resize(860, 560);

    BCheckForUpdates =
        SpeedButton(QStringLiteral("BCheckForUpdates"), QStringLiteral("Update Version-List..."), this);
    BDownload = SpeedButton(QStringLiteral("BDownload"), QStringLiteral("Download"), this);
    BDownload->setEnabled(false);
    SpeedButton1 = SpeedButton(QStringLiteral("SpeedButton1"), QStringLiteral("Close"), this);

    LBVersions = new QListWidget(this);
    LBVersions->setObjectName(QStringLiteral("LBVersions"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    LBVersions->setFont(mono);
    LBVersions->setSelectionMode(QAbstractItemView::SingleSelection);
    LBVersions->installEventFilter(this);

    // The tab set hangs below the list, above the details.
    Tabs = new QTabBar(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->setShape(QTabBar::RoundedSouth);
    Tabs->setExpanding(false);
    Tabs->setDrawBase(false);

    MText = new QPlainTextEdit(this);
    MText->setObjectName(QStringLiteral("MText"));
    MText->setReadOnly(true);
    MText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BCheckForUpdates);
    buttons->addWidget(BDownload);
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(LBVersions, 3);
    layout->addWidget(Tabs);
    layout->addSpacing(4);
    layout->addWidget(MText, 2);

    BrowserSetup core;
    core.server = setup.server.isEmpty() ? ServerSetting() : setup.server;
    core.downloadsFolder = PrepareDownloadsFolder(
        setup.programFolder.isEmpty() ? DefaultProgramFolder() : setup.programFolder,
        setup.userDataFolder.isEmpty() ? DefaultUserDataFolder() : setup.userDataFolder);
    // A function, so that the title is read when the browser asks and not now. Without a main
    // window it is empty and matches no required version, so the tool is not taken for the right
    // one.
    core.toolTitle =
        setup.toolTitle ? setup.toolTitle : [] { return FMain ? FMain->windowTitle() : QString(); };
    // The order is widgets, browser, connections: the browser writes to the widgets through View,
    // and the handlers connected below use the browser.
    browser = std::make_unique<VersionsBrowser>(*view, core);

    connect(BCheckForUpdates, &QToolButton::clicked, this, &TFUpdate::BCheckForUpdatesClick);
    connect(BDownload, &QToolButton::clicked, this, &TFUpdate::BDownloadClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFUpdate::SpeedButton1Click);
    connect(Tabs, &QTabBar::currentChanged, this, &TFUpdate::TabsChange);
    connect(LBVersions, &QListWidget::currentRowChanged, this, [this] { LBVersionsClick(); });
    connect(LBVersions, &QListWidget::itemDoubleClicked, this, [this] { BDownloadClick(); });
}

TFUpdate::~TFUpdate() = default;

void TFUpdate::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    closing = false;
    QStringList notes;
    // Credentials are read once per window object, as the store may ask the user to unlock it.
    // Later shows go on with those the browser holds.
    if (firstShow) {
        firstShow = false;
        *restored = RestoreCredentials(*store, notes);
        browser->SetCredentials(*restored);
    }
    FormActivate();
    // The notes come last because filling the version list clears the memo.
    for (const QString& n : notes)
        view->TextAdd(n, TextKind::Status);
}

bool TFUpdate::eventFilter(QObject* watched, QEvent* e) {
    if (watched == LBVersions && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            LBVersionsKeyPress(13);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFUpdate::FormActivate() {
    browser->FormActivate();
}
void TFUpdate::BCheckForUpdatesClick() {
    browser->BCheckForUpdatesClick();
}
bool TFUpdate::DownloadVersionList() {
    return browser->DownloadVersionList();
}
void TFUpdate::BuildTabs() {
    browser->BuildTabs();
}
void TFUpdate::TabsChange(int index) {
    browser->TabsChange(index);
}
void TFUpdate::FillVersionList() {
    browser->FillVersionList();
}
void TFUpdate::LBVersionsClick() {
    browser->LBVersionsClick(LBVersions->currentRow());
}
void TFUpdate::BDownloadClick() {
    browser->BDownloadClick();
}
bool TFUpdate::FetchRequiredTool(int t) {
    return browser->FetchRequiredTool(t);
}
void TFUpdate::SpeedButton1Click() {
    close();
}

// eventFilter() sends 13 for both Enter keys.
void TFUpdate::LBVersionsKeyPress(char key) {
    if (key == 13) BDownloadClick();
}

void TFUpdate::FormClose() {
    browser->FormClose();
    // The window has no fields for them; they change only through qhtool or the migration.
    const HttpCredentials now = browser->Credentials();
    // Comparing with the last known state keeps an ordinary close away from the secret store and
    // its possible prompt.
    if (now.user != restored->user || now.password != restored->password) {
        QStringList notes;
        SaveCredentials(*store, now, notes);
        *restored = now;
    }
}

// The Close button, Esc and the title bar all end here through QDialog's reject(). Saving
// credentials runs an event loop in which a second close can arrive; closing keeps FormClose()
// from running twice, and showEvent() resets it for the next round.
void TFUpdate::done(int r) {
    if (!closing) {
        closing = true;
        FormClose();
    }
    QDialog::done(r);
}
