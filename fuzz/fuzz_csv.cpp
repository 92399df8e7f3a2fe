// Scope CSV files: the reader on its own (both decimal separators), then the whole
// load of the scope's "Load CSV..." into a chart of 32 series.
#include "base/Dialogs.h"
#include "debug/ScopeCsv.h"
#include "debug/ScopeView.h"
#include "tests/common/FuzzSetup.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Answers the open dialog with a preset path, so LoadCsv runs without a user.
class FileDialogs : public qh::QuietDialogs {
public:
    QString file;
    QString OpenFile(const QString&, const QString&, const QString&, const QString&) override { return file; }
};

FileDialogs dialogs;
QTemporaryDir* dir = nullptr;
ScopeView* scope = nullptr;

} // namespace

// Everything here is built once and reused by each input: the application first, as widgets need
// it, and the dialogs before the scope can ask for a file.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qh::test::StartFuzzApplication<QApplication>(argc, argv);
    dir = new QTemporaryDir();
    dialogs.file = dir->filePath(QStringLiteral("scope.csv"));
    qh::SetDialogs(&dialogs);
    auto* owner = new QWidget();
    owner->resize(800, 500);
    scope = new ScopeView(owner);
    scope->BuildSeries(0xFFFFFFFFu);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char dec : {'.', ','}) {
        // The header callback sets channels, so a record that came before the header with a value
        // present would abort.
        int lastX = 0, channels = 0;
        const qh::CsvLoadInfo info = qh::CsvReader::Parse(
            bytes, dec,
            [&](const qh::CsvLoadInfo& header, int lineEstimate) {
                channels = header.headerFields - 1;
                // A text of n bytes holds at most n line breaks, hence n + 1 lines.
                if (lineEstimate < 0 || lineEstimate > int(size) + 1) std::abort();
            },
            [&](int x, const float*, uint32_t present) {
                // Records must count 1, 2, 3 without a gap, which lets lastX be compared with
                // info.records below.
                if (x != lastX + 1) std::abort();
                lastX = x;
                // no value beyond the header's channels
                const int usable = qBound(0, channels, qh::CsvReader::MaxChannels);
                // With usable at 3, bits 0 to 2 may be set and 0b1000 aborts. Shifting a 32-bit
                // value by 32 is undefined, hence the test before it.
                if (usable < 32 && (present >> usable) != 0) std::abort();
            });
        if (info.records != lastX || info.titles.size() != qMax(0, info.headerFields - 1)) std::abort();
    }
    {
        // Closed at the end of the block, so that LoadCsv finds the whole input on disk.
        QFile f(dialogs.file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(bytes.data(), bytes.size());
    }
    scope->LoadCsv();
    if (scope->SeriesCount() != ScopeView::AnalogCount) std::abort();
    return 0;
}
