// The receive path into the real windows: every byte goes to the terminal and to the
// packet collector of the board session, whose dispatch calls the debug window's and
// the parameter editor's receive operations, in chunk sizes taken from the input.
#include "app/MainWindow.h"
#include "app/TerminalWidget.h"
#include "base/Dialogs.h"
#include "base/SettingsStore.h"
#include "debug/DebugWindow.h"
#include "debug/ScopeView.h"
#include "params/ParameterEditor.h"
#include "tests/common/FuzzSetup.h"
#include "tests/common/ProgramUnderTest.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// The program under test, alive for the whole process as in the program itself.
qh::test::ProgramUnderTest* program = nullptr;

// Message boxes and file dialogs answer at once: No, cancelled.
using QuietDialogs = qh::QuietDialogs;

QuietDialogs quiet;
constexpr unsigned RecordRestartEvery = 2000;
QTemporaryDir* settingsDir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qh::test::StartFuzzApplication<QApplication>(argc, argv);
    settingsDir = new QTemporaryDir();
    qh::Settings().UseFile(settingsDir->path() + QStringLiteral("/settings.ini"));
    // No port: the windows live as with an unplugged board.
    qh::Settings().SetString(QStringLiteral("Setup"), QStringLiteral("ComPort1_Port"),
                             settingsDir->path() + QStringLiteral("/no-port"));
    qh::SetDialogs(&quiet);
    program = new qh::test::ProgramUnderTest();
    program->main->RestoreSettings();
    // The debug window in the state after start-up (its show runs PrepareShow and the
    // first FirstPaint), shown without its modal loop so the fuzzer keeps the thread;
    // the scope recording, so 'D' frames take the ScopeStep path too.
    program->debug->show();
    program->debug->FirstPaint();
    program->debug->grab();
    program->debug->findChild<ScopeView*>(QStringLiteral("scope"))->StartRecording();
    program->editor->show();
    program->editor->grab();
    QApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh record now and then, so memory stays bounded over millions of inputs.
    static unsigned inputs = 0;
    if (++inputs % RecordRestartEvery == 0) {
        program->debug->findChild<ScopeView*>(QStringLiteral("scope"))->StopRecording();
        program->debug->findChild<ScopeView*>(QStringLiteral("scope"))->StartRecording();
    }
    qh::SerialLink& link = program->Link();
    link.Collector().Reset();
    size_t pos = 0;
    while (pos < size) {
        const size_t chunk = 1 + data[pos] % 64;
        const size_t n = chunk < size - pos ? chunk : size - pos;
        const QByteArrayView bytes(reinterpret_cast<const char*>(data + pos), qsizetype(n));
        program->main->findChild<TerminalWidget*>(QStringLiteral("terminal"))->Feed(bytes);
        link.Collector().Feed(bytes);
        pos += n;
    }
    // Let the windows repaint what arrived, as the event loop would.
    QApplication::processEvents();
    program->debug->grab();
    return 0;
}
