#include "firmware/BootloaderSession.h"

#include "base/Wait.h"
#include "link/Protocol.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace qh {

namespace {
constexpr uint8_t Ack = 0x0D;
const char Signature[] = "QHBL";
const char OldSignature[] = "AVRTRVL";

struct ControllerInfo {
    uint8_t code;
    const char* name;
    uint8_t kind;
    uint32_t flashSize;
};
constexpr ControllerInfo Controllers[] = {
    {0x72, "MEGA32", 1, 32u * 1024},
    {0x74, "MEGA644", 2, 64u * 1024},
    {0x76, "MEGA8", 2, 8u * 1024},
    {0xE0, "STR91x", 3, 512u * 1024},
};

const ControllerInfo* FindController(uint8_t code) {
    for (const ControllerInfo& c : Controllers)
        if (c.code == code) return &c;
    return nullptr;
}

QString StepErase() {
    return QCoreApplication::translate("qh::BootloaderSession", "Löschen");
}
QString StepWrite() {
    return QCoreApplication::translate("qh::BootloaderSession", "Übertragen");
}
QString StepVerify() {
    return QCoreApplication::translate("qh::BootloaderSession", "Vergleichen");
}
} // namespace

BootloaderSession::BootloaderSession(SerialLink& link, Console& console, Clock* clock, FirmwareImage& image,
                                     ButtonsFn buttons)
    : link(link), console(console), clock(clock), image(image), buttons(std::move(buttons)) {}

Clock& BootloaderSession::Time() const {
    return clock ? *clock : TheClock();
}

bool BootloaderSession::PortOpen() const {
    return link.IsOpen();
}

uint32_t BootloaderSession::ControllerFlashSize() const {
    const ControllerInfo* c = ControllerKind ? FindController(DeviceCode) : nullptr;
    return c ? c->flashSize : 0;
}

QString BootloaderSession::ControllerName() const {
    const ControllerInfo* c = ControllerKind ? FindController(DeviceCode) : nullptr;
    return c ? QString::fromLatin1(c->name) : QString();
}

void BootloaderSession::Dot() {
    console.Write(QStringLiteral("."), Role::Progress);
}

void BootloaderSession::Send(std::initializer_list<uint8_t> bytes) {
    link.ResetRxBuf();
    if (link.IsOpen()) link.Write(bytes.begin(), qint64(bytes.size()));
}

bool BootloaderSession::Written(const uint8_t* data, uint32_t n) {
    return link.Write(data, qint64(n)) == SerialLink::WriteResult::Written;
}

bool BootloaderSession::ReplyWait(const std::function<bool()>& done, int limitMs) {
    // A closed port (a failed write, a vanished board) brings nothing more.
    return link.WaitUntil(done, limitMs, Time());
}

void BootloaderSession::WaitBytes(uint32_t count, int steps) {
    ReplyWait([&] { return link.rxCount >= count; }, steps * boot::ShortReplyStepMs);
}

bool BootloaderSession::WaitAck() {
    const int steps = ControllerKind == 3 ? boot::AckStepsStr91x : boot::AckSteps;
    const int limitMs = steps * boot::AckStepMs * boot::AckStretch;
    ProcessMessages();
    // Only the first byte counts: once one is there the answer is known.
    const auto answered = [this] { return link.rxCount > 0; };
    Clock& c = Time();
    const qint64 start = c.NowMs();
    qint64 nextDot = start + boot::AckDotMs;
    for (;;) {
        if (answered() || Terminating() || !link.IsOpen()) break;
        const qint64 now = c.NowMs();
        // The dot that falls on the limit belongs to the wait: every hundredth step has one.
        if (now >= nextDot && nextDot - start <= limitMs) {
            Dot();
            nextDot += boot::AckDotMs;
            continue;
        }
        if (now - start >= limitMs) break;
        link.WaitUntil(answered, int(qMin<qint64>(nextDot, start + limitMs) - now), c);
    }
    return link.rxBuf[0] == Ack;
}

bool BootloaderSession::Connect() {
    ControllerKind = 0;
    BlockSize = 0;
    DeviceCode = 0;
    EepromAcknowledged = false;
    presetSent = false;
    if (buttons) buttons(false);
    QString error;
    if (!link.SetTerminalConnected(true, &error) && !link.IsOpen()) {
        // The port cannot be opened: nothing to wake. The open error begins with the
        // device path, which the line names already.
        const QString port = link.Port();
        if (const QString named = port + QStringLiteral(": "); !port.isEmpty() && error.startsWith(named))
            error.remove(0, named.size());
        QString line = QStringLiteral("\n\r") +
                       QCoreApplication::translate("qh::BootloaderSession", "FEHLER: Schnittstelle ");
        if (!port.isEmpty()) line += port + QLatin1Char(' ');
        line += QCoreApplication::translate("qh::BootloaderSession", "nicht verfügbar.");
        if (!error.isEmpty()) line += QLatin1Char(' ') + error;
        console.Write(line, Role::Error);
        return false;
    }
    link.AttachCollector(false);
    Clock& c = Time();

    c.WaitMs(boot::ResetSettleMs);
    link.PurgeInput();
    link.PurgeOutput();
    c.WaitMs(boot::ResetSettleMs);
    const uint8_t none[3] = {};
    link.SendFrame(proto::ResetToBootloader, 0, 0, std::span<const uint8_t>(none));
    c.WaitMs(boot::ResetSettleMs);
    link.PurgeInput();
    link.AttachTerminal(false);
    console.Write(QStringLiteral("\r\n") +
                      QCoreApplication::translate("qh::BootloaderSession", "Verbinde (ggf. Resetten)."),
                  Role::Progress);

    const qint64 drainStart = c.NowMs();
    for (;;) {
        link.PurgeInput();
        link.ResetRxBuf();
        c.WaitMs(boot::DrainStepMs);
        if (link.rxCount == 0 || Terminating() || c.NowMs() - drainStart >= boot::DrainLimitMs) break;
    }

    for (int pass = 0; pass < boot::WakePasses; ++pass) {
        Send({0x1B});
        ProcessMessages();
        c.WaitMs(boot::WakeGapMs);
        Send({0xAA});
        ProcessMessages();
        c.WaitMs(boot::WakeRestMs);
        if (Terminating()) break;
        if (pass % boot::WakeDotEvery == 0) Dot();
        if (link.rxBuf[0] == uint8_t(Signature[0])) break;
    }
    // Replies compare as zero-terminated strings: a zero byte ends the reply.
    const auto holds = [this](const char* text) {
        return qstrcmp(reinterpret_cast<const char*>(link.rxBuf), text) == 0;
    };
    if (holds(OldSignature)) {
        console.Write(
            QStringLiteral("\n\r") +
                QCoreApplication::translate("qh::BootloaderSession", "ERROR: Inkomp. Bootloader - ABBRUCH"),
            Role::Progress);
        ControllerKind = 0;
    }
    c.WaitMs(boot::SignatureRestMs);
    if (!holds(Signature)) {
        console.Write(QStringLiteral("\n\rTIMEOUT!"), Role::Progress);
        return false;
    }
    if (link.IsOpen()) console.Write(QStringLiteral("OK"), Role::Ok);

    link.PurgeInput();
    c.WaitMs(boot::CommandSettleMs);
    Send({'t'});
    WaitBytes(2, boot::ShortReplySteps);
    const uint8_t code = link.rxBuf[0];
    const ControllerInfo* info = link.rxCount >= 2 && link.rxBuf[1] == 0x00 ? FindController(code) : nullptr;
    if (!info) {
        console.Write(
            QStringLiteral("\n\r") +
                QCoreApplication::translate("qh::BootloaderSession", "Controller: %1 unbekannt - ABBRUCH")
                    .arg(QString::asprintf("%02X", code)),
            Role::Progress);
        ControllerKind = 0;
        return false;
    }
    console.Write(QStringLiteral("\n\rController: ") + QString::fromLatin1(info->name), Role::Progress);
    ControllerKind = info->kind;
    DeviceCode = code;

    link.PurgeInput();
    c.WaitMs(boot::CommandSettleMs);
    Send({'T'});
    Send({code});
    if (!WaitAck()) return false;

    link.PurgeInput();
    c.WaitMs(boot::CommandSettleMs);
    Send({'V'});
    WaitBytes(2, boot::ShortReplySteps);
    console.Write(QStringLiteral("\n\rBootloader V") + QChar(char16_t(link.rxBuf[0])) + QLatin1Char('.') +
                      QChar(char16_t(link.rxBuf[1])),
                  Role::Progress);

    link.PurgeInput();
    c.WaitMs(boot::CommandSettleMs);
    Send({'b'});
    WaitBytes(3, boot::ShortReplySteps);
    if (link.rxCount < 3 || link.rxBuf[0] != 'Y') {
        BlockSize = 0;
        console.Write(QStringLiteral("\n\r") +
                          QCoreApplication::translate("qh::BootloaderSession",
                                                      "Transmit-Buffer: nicht unterstützt - ABBRUCH"),
                      Role::Progress);
        return false;
    }
    BlockSize = uint32_t(link.rxBuf[1]) * 256 + link.rxBuf[2];
    console.Write(
        QStringLiteral("\n\r") +
            QCoreApplication::translate("qh::BootloaderSession", "Sende-Buffer: %1 Bytes").arg(BlockSize),
        Role::Progress);
    if (!BlockSizeUsable()) {
        // Zero moves nothing, and more than rxBuf holds cannot be read back.
        console.Write(
            QStringLiteral("\n\r") +
                QCoreApplication::translate("qh::BootloaderSession",
                                            "Sende-Buffer: %1 Bytes nicht verwendbar (1 bis %2) - ABBRUCH")
                    .arg(BlockSize)
                    .arg(boot::MaxBlockSize),
            Role::Progress);
        BlockSize = 0;
        return false;
    }
    return true;
}

bool BootloaderSession::EraseFlash() {
    const uint32_t size = image.FlashSize;
    const uint32_t flash = ControllerFlashSize();
    if (flash == 0) return false;
    if (size > flash) {
        console.Write(
            QStringLiteral("\n\r") +
                QCoreApplication::translate("qh::BootloaderSession",
                                            "Programm zu groß: %1 Bytes, Flash des %2: %3 Bytes - ABBRUCH")
                    .arg(size)
                    .arg(ControllerName())
                    .arg(flash),
            Role::Progress);
        return false;
    }
    console.Progress(StepErase(), 0, size);
    if (ControllerKind == 3) {
        Send({'X', uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
        if (!WaitAck()) return false;
    }
    Send({'e'});
    const bool ok = WaitAck();
    if (ok) console.Progress(StepErase(), size, size);
    return ok;
}

bool BootloaderSession::ImageFits(uint32_t size) const {
    if (!BlockSizeUsable()) return false;
    // The last block is read whole: it must lie inside the image buffer.
    return uint64_t(size) + BlockSize <= FlashImageCapacity;
}

const uint8_t* BootloaderSession::Block(uint32_t offset, uint32_t size) {
    if (offset + BlockSize <= size) return image.FlashImage.data() + offset;
    // The last block reaches past the program: the rest stays erased flash.
    const uint32_t have = size - offset;
    std::memcpy(padded, image.FlashImage.data() + offset, have);
    std::memset(padded + have, 0xFF, BlockSize - have);
    return padded;
}

bool BootloaderSession::SendBlock(char command, uint32_t offset, uint32_t size) {
    const uint8_t header[4] = {uint8_t(command), uint8_t(BlockSize >> 8), uint8_t(BlockSize), 'F'};
    if (command == 'g') {
        Send({header[0], header[1], header[2], header[3]});
        return true;
    }
    // The command and its block leave in one write.
    std::memcpy(frame, header, sizeof header);
    std::memcpy(frame + sizeof header, Block(offset, size), BlockSize);
    link.ResetRxBuf();
    return Written(frame, uint32_t(sizeof header) + BlockSize) && WaitAck();
}

bool BootloaderSession::WriteFlash(uint32_t size) {
    if (!ImageFits(size)) return false;
    const uint32_t blocks = (size + BlockSize - 1) / BlockSize;
    Send({'A', 0x00, 0x00});
    if (!WaitAck()) return false;
    console.Write(QStringLiteral("\n\r") +
                      QCoreApplication::translate("qh::BootloaderSession", "Übertrage Daten."),
                  Role::Progress);
    console.Progress(StepWrite(), 0, size);
    for (uint32_t k = 0; k < blocks; ++k) {
        if (!SendBlock('B', k * BlockSize, size)) return false;
        if (k % 10 == 0) Dot();
        console.Progress(StepWrite(), qMin<qint64>(qint64(k + 1) * BlockSize, size), size);
    }
    return true;
}

bool BootloaderSession::VerifyFlash(uint32_t size) {
    if (!ImageFits(size)) return false;
    const uint32_t blocks = (size + BlockSize - 1) / BlockSize;
    Send({'A', 0x00, 0x00});
    if (!WaitAck()) return false;
    console.Write(QStringLiteral("\n\r") +
                      QCoreApplication::translate("qh::BootloaderSession", "Vergleiche Daten"),
                  Role::Progress);
    console.Progress(StepVerify(), 0, size);
    for (uint32_t k = 0; k < blocks; ++k) {
        SendBlock('g', k * BlockSize, size);
        if (k % 10 == 0) Dot();
        if (!CompareBlock(Block(k * BlockSize, size), BlockSize)) return false;
        console.Progress(StepVerify(), qMin<qint64>(qint64(k + 1) * BlockSize, size), size);
    }
    return true;
}

bool BootloaderSession::CompareBlock(const uint8_t* expected, uint32_t count) {
    if (count > boot::MaxBlockSize) return false;
    Clock& c = Time();
    const qint64 start = c.NowMs();
    // The block's bytes follow one another on the line: the wait may let them travel.
    link.WaitUntil([&] { return link.rxCount >= count || Terminating(); },
                   boot::ReadBackSteps * boot::ReadBackStepMs, c, count);
    const qint64 used = c.NowMs() - start;
    if (link.rxCount < count || used >= boot::ReadBackLateSteps * boot::ReadBackStepMs) {
        console.Write(QStringLiteral("TIMEOUT"), Role::Progress);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (link.rxBuf[i] != expected[i]) {
            console.Write(QString::asprintf(" Pos %d: %02X != %02X", int(i), expected[i], link.rxBuf[i]),
                          Role::Progress);
            return false;
        }
    }
    return true;
}

bool BootloaderSession::PresetEeprom() {
    Send({'B', 0x00, 0x04, 'E'});
    console.Write(QStringLiteral("\n\r") +
                      QCoreApplication::translate("qh::BootloaderSession", "EEPROM init. vorbereiten..."),
                  Role::Progress);
    const uint8_t erased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    presetSent = Written(erased, sizeof erased);
    return presetSent;
}

void BootloaderSession::Leave() {
    Clock& c = Time();
    // Interrupted (Ctrl-C, the program quitting), the board must still get its exit
    // command, or it stays in its bootloader: the waits of the leave run once more.
    // 300 ms in all, well within the time an interruption is given.
    const bool interrupted = Terminating();
    SetTerminating(false);
    c.WaitMs(boot::LeaveSettleMs);
    // No acknowledge is awaited for the preset; whether one came is known by now.
    if (presetSent) EepromAcknowledged = link.rxBuf[0] == Ack;
    presetSent = false;
    Send({'E'});
    c.WaitMs(boot::LeaveRestMs);
    SetTerminating(interrupted || Terminating());
    link.AttachTerminal(true);
    link.AttachCollector(true);
    console.ProgressDone();
    if (buttons) buttons(true);
}

bool RunFirmwareUpdate(BootloaderSession& s, const std::function<bool()>& read, bool verify) {
    Console& out = s.Out();
    out.Clear();
    if (s.PortOpen()) {
        out.Write(QCoreApplication::translate("qh::BootloaderSession", "Flashprogramm - Update"),
                  Role::Error);
        out.Write(QStringLiteral("\n\r============================"), Role::Error);
    }
    if (!read()) return false;
    const uint32_t size = s.Image().FlashSize;
    if (size == 0) {
        // Erasing the board for an empty program would leave it without firmware.
        out.Write(QStringLiteral("\n\r") +
                      QCoreApplication::translate("qh::BootloaderSession",
                                                  "Die Datei enthält keine Programmdaten - ABBRUCH"),
                  Role::Progress);
        return false;
    }
    out.Write(QStringLiteral("\n\r") +
                  QCoreApplication::translate("qh::BootloaderSession", "Programmgröße: %1 Bytes").arg(size),
              Role::Progress);
    bool ok = false;
    const auto failed = [&] {
        if (s.PortOpen())
            out.Write(QCoreApplication::translate("qh::BootloaderSession", "FEHLER"), Role::Error);
    };
    const auto done = [&] {
        if (s.PortOpen()) out.Write(QStringLiteral("OK"), Role::Ok);
    };
    if (s.beforeReset && !s.beforeReset()) return false;
    if (s.Connect()) {
        out.Write(QStringLiteral("\n\r") +
                      QCoreApplication::translate("qh::BootloaderSession", "Lösche Flash..."),
                  Role::Progress);
        if (!s.EraseFlash())
            failed();
        else {
            done();
            if (!s.WriteFlash(size))
                failed();
            else {
                done();
                if (!verify)
                    ok = true;
                else if (s.VerifyFlash(size)) {
                    done();
                    ok = true;
                } else
                    failed();
            }
        }
    }
    out.Write(QStringLiteral("\n\rReset..."), Role::Progress);
    s.Leave();
    return ok;
}

bool RunEepromReinit(BootloaderSession& s) {
    Console& out = s.Out();
    out.Clear();
    if (s.PortOpen())
        out.Write(QCoreApplication::translate("qh::BootloaderSession", "EEPROM neu initalisieren:"),
                  Role::Error);
    if (s.beforeReset && !s.beforeReset()) return false;
    bool ok = false;
    if (s.Connect()) ok = s.PresetEeprom();
    out.Write(QStringLiteral("\n\rReset..."), Role::Progress);
    s.Leave();
    return ok && s.EepromAcknowledged;
}

} // namespace qh
