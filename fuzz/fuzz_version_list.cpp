// The version list as downloaded: split into lines, its tabs, the rows of every tab,
// the details of every row and the required-tool step, through the browser's logic.
#include "base/Dialogs.h"
#include "tests/common/FuzzSetup.h"
#include "update/VersionsBrowser.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Answers No to the download question, so the required-tool step never goes online.
using QuietDialogs = qh::QuietDialogs;

struct NullView : qh::update::BrowserView {
    int rows = 0, tabs = 0;
    void TextClear() override {}
    void TextAdd(const QString&, qh::update::TextKind) override {}
    void SetCaption(const QString&) override {}
    void SetDownloadEnabled(bool) override {}
    void ListClear() override { rows = 0; }
    void ListAdd(const QString&) override { ++rows; }
    void ListSelect(int row) override {
        if (row < 0 || row >= rows) std::abort();
    }
    void TabsSet(const QStringList& names) override { tabs = int(names.size()); }
    void TabsSelect(int index) override {
        if (index < 0 || index >= tabs) std::abort();
    }
};

QuietDialogs quiet;
QTemporaryDir* downloads = nullptr;
NullView* view = nullptr;
qh::update::VersionsBrowser* browser = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qh::test::StartFuzzApplication<QCoreApplication>(argc, argv);
    qh::SetDialogs(&quiet);
    downloads = new QTemporaryDir();
    view = new NullView();
    qh::update::BrowserSetup setup;
    setup.downloadsFolder = downloads->path();
    setup.toolTitle = [] { return QStringLiteral("Quendelhorn-Tool V1.50 - Quendelhorn-Projekt"); };
    browser = new qh::update::VersionsBrowser(*view, setup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qh::update;
    const QStringList lines =
        SplitVersionText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const bool user : {false, true}) {
        browser->SetCredentials(user ? HttpCredentials{QStringLiteral("pilot"), QStringLiteral("pw")}
                                     : HttpCredentials{});
        browser->list.versionLines = lines;
        browser->BuildTabs();
        for (int tab = 0; tab < browser->tabs.size(); ++tab) {
            browser->SelectTab(tab);
            if (browser->entryStart.empty()) std::abort(); // a tab exists only for its rows
            for (size_t row = 0; row < browser->entryStart.size(); ++row) {
                browser->SelectVersion(int(row));
                const int t = browser->entryStart[row];
                (void)browser->list.FileUrl(t);
                if (!browser->FetchRequiredTool(t)) std::abort(); // offline: nothing fails
            }
        }
        for (const QString& l : lines)
            (void)TitleTabName(l);
    }
    return 0;
}
