// The programmer file "avrdude_programmer.txt": read from disk as the ISP command
// does, then turned into the avrdude command line and its report.
#include "base/Console.h"
#include "firmware/Avrdude.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* dir = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!dir) dir = new QTemporaryDir();
    const QString path = dir->filePath(qh::AvrdudeConfigFileName);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const qh::AvrdudeConfig config = qh::ReadAvrdudeConfig(path, QStringLiteral("/dev/ttyS0"));
    // The values the command line trusts: never empty, programmer and port one argument each.
    if (config.programmer.isEmpty() || config.port.isEmpty()) std::abort();
    for (const QString& file :
         {QStringLiteral("/x/QH_MEGA644P_Boot.hex"), QStringLiteral("/x/a:b MEGA8.hex")}) {
        QString error;
        const auto cmd = qh::BuildAvrdudeCommand(config, file, &error);
        if (!cmd) {
            if (error.isEmpty()) std::abort();
            continue;
        }
        if (cmd->argList.size() < 4 || cmd->argList[1] != config.programmer || cmd->argList[3] != config.port)
            std::abort();
        qh::RecordingConsole console;
        qh::ReportIspCommand(console, *cmd);
    }
    // The same text as a whole, straight through the INI reader and the splitter.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)qh::IniValue(text, qh::AvrdudeConfigSection, QStringLiteral("Parameter"));
    (void)qh::SplitArguments(text);
    return 0;
}
