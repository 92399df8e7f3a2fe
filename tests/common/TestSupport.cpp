/*
 * Gives the tests scripted dialogs, a private settings file, generated firmware, wire frames, a
 * runner for the command line tool and a watched FIFO. A dialog call is first appended to shown
 * and then, where it needs an answer, takes one from the front of a queue. A test therefore fills
 * answers and files before the action and reads shown after it.
 */
#include "tests/common/TestSupport.h"

#include "base/SettingsStore.h"
#include "link/FrameCodec.h"

#include "base/Wait.h"
#include <algorithm>
#include <array>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qh::test {

void ScriptedDialogs::Message(const QString& caption, const QString& text, MsgIcon icon) {
    shown.push_back({QStringLiteral("message"), caption, text, icon});
}

// Goes through AskYesNoCancel(), so it is recorded as "question" too and uses up one scripted
// answer.
bool ScriptedDialogs::AskYesNo(const QString& caption, const QString& text, MsgIcon icon) {
    return AskYesNoCancel(caption, text, icon, Reply::No) == Reply::Yes;
}

Reply ScriptedDialogs::AskYesNoCancel(const QString& caption, const QString& text, MsgIcon icon, Reply) {
    shown.push_back({QStringLiteral("question"), caption, text, icon});
    if (answers.empty()) return Reply::No;
    const Reply a = answers.front().reply;
    answers.pop_front();
    return a;
}

bool ScriptedDialogs::AskYesNoDefaultYes(const QString& caption, const QString& text, MsgIcon icon) {
    shown.push_back({QStringLiteral("question-yes"), caption, text, icon});
    if (answers.empty()) return true;
    const bool a = answers.front().reply == Reply::Yes;
    answers.pop_front();
    return a;
}

// The files queue is shared with SaveFile() and used in call order, so a script must list its
// paths in the order the dialogs will come.
QString ScriptedDialogs::OpenFile(const QString& title, const QString&, const QString& initialDir,
                                  const QString&) {
    shown.push_back({QStringLiteral("open"), title, {}, MsgIcon::None});
    lastInitialDir = initialDir;
    if (files.empty()) return {};
    const QString f = files.front();
    files.pop_front();
    return f;
}

QString ScriptedDialogs::SaveFile(const QString& title, const QString&, const QString& initialDir,
                                  const QString&, bool) {
    shown.push_back({QStringLiteral("save"), title, {}, MsgIcon::None});
    lastInitialDir = initialDir;
    if (files.empty()) return {};
    const QString f = files.front();
    files.pop_front();
    return f;
}

void ScriptedDialogs::ShowException(const QString& text) {
    shown.push_back({QStringLiteral("exception"), {}, text, MsgIcon::Error});
}

QStringList ScriptedDialogs::Texts(const QString& kind) const {
    QStringList out;
    for (const Shown& s : shown)
        if (kind.isEmpty() || s.kind == kind) out << s.text;
    return out;
}

TempSettings::TempSettings() : path(dir.path() + QStringLiteral("/settings.ini")) {
    Settings().UseFile(path);
}
// This body runs before the members are destroyed, so the store has left path by the time dir
// deletes the folder.
TempSettings::~TempSettings() {
    Settings().Sync();
    Settings().UseFile(dir.path() + QStringLiteral("/closed.ini"));
}

// 600 is not a multiple of 16, so the loop in FirmwareHex() ends with a whole record: 38 records,
// 608 bytes.
QByteArray SmallFirmwareHex(QByteArray* data) {
    return FirmwareHex(600, data);
}

QByteArray FirmwareHex(int size, QByteArray* data) {
    QByteArray hex;
    for (int at = 0; at < size; at += 16) {
        // Length 16, the 16-bit address and type 0 are packed as one number: at = 0x20 gives
        // 10002000, the bytes 10 00 20 00. From 0x10000 on, at would run into the length byte, so
        // size must stay within 64 KiB.
        QByteArray rec =
            QByteArray::fromHex(QByteArray::number(0x10000000 | (at << 8), 16).rightJustified(8, '0'));
        for (int i = 0; i < 16; ++i)
            rec.append(char((at + i) * 7));
        // The checksum makes all bytes of a record add up to 0 modulo 256. In the first record 16
        // + 840 = 856 has the low byte 0x58, so the checksum is 0xA8.
        uint8_t sum = 0;
        for (char c : rec)
            sum = uint8_t(sum + uint8_t(c));
        rec.append(char(uint8_t(-sum)));
        if (data) *data += rec.mid(4, 16);
        hex += ":" + rec.toHex().toUpper() + "\r\n";
    }
    return hex + ":00000001FF\r\n";
}

QString DataDir() {
    const QByteArray d = qgetenv("QH_TEST_DATA");
    return d.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(d);
}

QByteArray Frame(char letter, uint8_t address, const std::vector<uint8_t>& payload) {
    std::array<uint8_t, TxFrameBufferSize> tx{};
    const int len = BuildFrame(tx, letter, address, uint32_t(payload.size()), payload);
    return QByteArray(reinterpret_cast<const char*>(tx.data()), len);
}

Payload P(const std::vector<uint8_t>& bytes, uint8_t* storage) {
    const size_t n = std::min(bytes.size(), size_t(RxPayloadSize));
    std::fill(storage, storage + RxPayloadSize, 0);
    std::copy_n(bytes.begin(), n, storage);
    return Payload{storage, int(n)};
}

ToolRun RunQhtool(const QStringList& args, int timeoutMs) {
    QProcess p;
    p.start(qEnvironmentVariable("QH_BUILD_DIR") + QStringLiteral("/cli/qhtool"), args);
    TheClock().WaitUntil([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

HeldFifo::HeldFifo(const QString& path) : path(path) {
    const QByteArray name = QFile::encodeName(path);
    // With O_NONBLOCK the open for reading returns at once although there is no writer yet. A
    // failure of either call leaves reader at -1.
    if (::mkfifo(name.constData(), 0600) == 0) reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
}

HeldFifo::~HeldFifo() {
    if (reader >= 0) ::close(reader);
}

// A regular file put in the FIFO's place is caught by isFile(). A write into the FIFO leaves a
// byte behind, so read() returns 1 instead of 0.
bool HeldFifo::Untouched() const {
    const QFileInfo info(path);
    if (!info.exists() || info.isFile() || reader < 0) return false;
    // 0: no writer came and went; -1 (EAGAIN): a writer is still open.
    char byte;
    return ::read(reader, &byte, 1) == 0;
}

} // namespace qh::test
