#pragma once
// Header only: the fuzz build has no test helpers library.
#include <QByteArray>
#include <QtGlobal>

namespace qh::test {

// The application object of a fuzz target, made in LLVMFuzzerInitialize: it takes the
// run's program name only (libFuzzer's options are not Qt's), and windows draw offscreen.
template <class App> App* StartFuzzApplication(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz"), nullptr};
    return new App(qtArgc, qtArgv);
}

} // namespace qh::test
