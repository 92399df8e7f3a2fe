/*
 * Updates a board's flash or presets its EEPROM through its serial bootloader, one command and
 * reply at a time. Replies gather in the port's collect buffer, which is cleared before a command
 * goes out, so the reply helpers see the latest answer. Connect has to succeed first: it sets
 * controller and blockSize, on which erasing, writing and comparing depend. Writing and comparing
 * walk the image in blocks of blockSize bytes, the last one padded. RunFirmwareUpdate and
 * RunEepromReinit order the steps, and once they have tried Connect they call Leave whatever the
 * outcome.
 */
#include "firmware/BootloaderSession.h"

#include "firmware/BootProtocol.h"

#include "base/Wait.h"
#include "link/BytePort.h"
#include "link/FrameCodec.h"
#include "link/Protocol.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cstring>

namespace qh {

namespace {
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

BootloaderSession::BootloaderSession(BytePort& port, Console& console, Clock* clock, FirmwareImage& image,
                                     ButtonsFn buttons)
    : port(port), console(console), clock(clock), image(image), buttons(std::move(buttons)) {}

Clock& BootloaderSession::Time() const {
    return clock ? *clock : TheClock();
}

bool BootloaderSession::PortOpen() const {
    return port.IsOpen();
}

uint32_t BootloaderSession::ControllerFlashSize() const {
    const boot::ControllerInfo* c = boot::InfoOf(controller);
    return c ? c->flashSize : 0;
}

QString BootloaderSession::ControllerName() const {
    const boot::ControllerInfo* c = boot::InfoOf(controller);
    return c ? QString::fromLatin1(c->name) : QString();
}

void BootloaderSession::Dot() {
    console.Write(QStringLiteral("."), Role::Progress);
}

void BootloaderSession::Send(std::initializer_list<uint8_t> bytes) {
    Send(std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

// The clearing matters: a byte left from the previous reply would end the next WaitAck at once and
// be judged as its answer. A closed port or a failed write is not reported here; it shows up later
// as a missing reply.
void BootloaderSession::Send(std::span<const uint8_t> bytes) {
    port.ClearCollected();
    if (port.IsOpen()) port.WriteBytes(bytes);
}

bool BootloaderSession::Written(const uint8_t* data, uint32_t n) {
    return port.WriteBytes(std::span<const uint8_t>(data, n));
}

// A missing byte and a received zero look alike here, so a caller that must tell them apart checks
// ReplySize as well.
uint8_t BootloaderSession::ReplyByte(uint32_t i) const {
    const std::span<const uint8_t> reply = port.Collected();
    return i < reply.size() ? reply[i] : 0;
}

uint32_t BootloaderSession::ReplySize() const {
    return uint32_t(port.Collected().size());
}

// The view borrows the port's collect buffer: use it before the next Send or clearing.
std::string_view BootloaderSession::ReplyText() const {
    // Replies compare as zero-terminated strings: a zero byte ends the reply.
    const std::span<const uint8_t> reply = port.Collected();
    const auto end = std::find(reply.begin(), reply.end(), uint8_t(0));
    return {reinterpret_cast<const char*>(reply.data()), size_t(end - reply.begin())};
}

// Returns without saying whether the bytes came, so callers look at ReplySize or the bytes
// afterwards. Ten steps of 50 ms make a limit of 500 ms.
void BootloaderSession::WaitBytes(uint32_t count, int steps) {
    // A closed port (a failed write, a vanished board) brings nothing more.
    port.WaitForBytes(count, steps * boot::ShortReplyStepMs, Time());
}

// Waits for the first reply byte in slices that end at the next progress dot or at the limit. The
// limit is 200 * 5 * 3 = 3000 ms, or 1000 * 5 * 3 = 15000 ms for the Str91x. A wrong first byte
// fails just as silence, an interruption or a closed port does.
bool BootloaderSession::WaitAck() {
    const int steps = controller == boot::Controller::Str91x ? boot::AckStepsStr91x : boot::AckSteps;
    const int limitMs = steps * boot::AckStepMs * boot::AckStretch;
    ProcessMessages();
    // Only the first byte counts: once one is there the answer is known.
    const auto answered = [this] { return ReplySize() > 0; };
    Clock& c = Time();
    const qint64 start = c.NowMs();
    qint64 nextDot = start + boot::AckDotMs;
    for (;;) {
        if (answered() || Terminating() || !port.IsOpen()) break;
        const qint64 now = c.NowMs();
        // The dot that falls on the limit belongs to the wait: every hundredth step has one.
        if (now >= nextDot && nextDot - start <= limitMs) {
            Dot();
            nextDot += boot::AckDotMs;
            // Goes round again without waiting, so dots that fell due during one long wait are all
            // caught up before the limit is tested. With 3000 ms and a dot each 500 ms, the sixth
            // and last dot is the one at 3000.
            continue;
        }
        if (now - start >= limitMs) break;
        // The remaining time is positive here: the tests above have ruled out both a due dot and a
        // reached limit.
        port.WaitForBytes(1, int(qMin<qint64>(nextDot, start + limitMs) - now), c);
    }
    return ReplyByte(0) == boot::Ack;
}

// Forgets the previous board first, so that a failed attempt cannot leave another controller's
// block size behind. The buttons are switched off here and on again only in Leave, so the caller
// must call Leave even when this returns false.
bool BootloaderSession::Connect() {
    controller = boot::Controller::None;
    blockSize = 0;
    deviceCode = 0;
    eepromAcknowledged = false;
    presetSent = false;
    if (buttons) buttons(false);
    if (!Reset()) return false;
    Drain();
    return Wake() && Identify();
}

bool BootloaderSession::Reset() {
    QString error;
    if (!port.TakeLine(&error)) {
        // The port cannot be opened: nothing to wake. The open error begins with the
        // device path, which the line names already.
        const QString device = port.Name();
        if (const QString named = device + QStringLiteral(": "); !device.isEmpty() && error.startsWith(named))
            error.remove(0, named.size());
        QString line = QStringLiteral("\n\r") +
                       QCoreApplication::translate("qh::BootloaderSession", "FEHLER: Schnittstelle ");
        if (!device.isEmpty()) line += device + QLatin1Char(' ');
        line += QCoreApplication::translate("qh::BootloaderSession", "nicht verfügbar.");
        if (!error.isEmpty()) line += QLatin1Char(' ') + error;
        console.Write(line, Role::Error);
        return false;
    }
    Clock& c = Time();
    // The rests before and after the purges let the line go quiet, so that neither old input nor
    // unsent output gets mixed up with the reset frame.
    c.WaitMs(boot::ResetSettleMs);
    port.PurgeInput();
    port.PurgeOutput();
    c.WaitMs(boot::ResetSettleMs);
    // The firmware's own frame: its reset into the bootloader.
    std::array<uint8_t, TxFrameBufferSize> reset{};
    const uint8_t none[3] = {};
    const int length = BuildFrame(reset, proto::ResetToBootloader, 0, 0, std::span<const uint8_t>(none));
    // BuildFrame returns the length it used; the rest of the buffer is not sent.
    Send(std::span<const uint8_t>(reset.data(), size_t(length)));
    ProcessMessages();
    c.WaitMs(boot::ResetSettleMs);
    // Input that arrived up to now is dropped before collecting is switched on, so it does not
    // count as a bootloader reply. Leave switches collecting off again.
    port.PurgeInput();
    port.Collect(true);
    console.Write(QStringLiteral("\r\n") +
                      QCoreApplication::translate("qh::BootloaderSession", "Verbinde (ggf. Resetten)."),
                  Role::Progress);
    return true;
}

// Repeats purge, clear and wait until one 50 ms step brings no byte, so that leftover output is
// not taken for the signature. After about 3 s of steady talk it gives up and lets Wake try
// anyway.
void BootloaderSession::Drain() {
    Clock& c = Time();
    const qint64 start = c.NowMs();
    for (;;) {
        port.PurgeInput();
        port.ClearCollected();
        c.WaitMs(boot::DrainStepMs);
        if (ReplySize() == 0 || Terminating() || c.NowMs() - start >= boot::DrainLimitMs) break;
    }
}

// Calls the bootloader until the first signature character comes back. A pass takes at least 20 +
// 80 = 100 ms, so 51 passes leave a good 5 s for resetting the board by hand. Dots appear at
// passes 0, 10 and so on up to 50.
bool BootloaderSession::Wake() {
    Clock& c = Time();
    for (int pass = 0; pass < boot::WakePasses; ++pass) {
        Send({boot::WakeEscape});
        ProcessMessages();
        c.WaitMs(boot::WakeGapMs);
        // This Send also clears whatever the escape byte brought back, so the test below sees only
        // the answer to the call.
        Send({boot::WakeCall});
        ProcessMessages();
        c.WaitMs(boot::WakeRestMs);
        if (Terminating()) break;
        if (pass % boot::WakeDotEvery == 0) Dot();
        if (ReplyByte(0) == uint8_t(boot::Signature[0])) break;
    }
    if (ReplyText() == boot::OldSignature)
        console.Write(
            QStringLiteral("\n\r") +
                QCoreApplication::translate("qh::BootloaderSession", "ERROR: Inkomp. Bootloader - ABBRUCH"),
            Role::Progress);
    // The loop stops at the first matching byte while the others may still be on the line.
    // Comparing without this rest could take half a signature for a time-out.
    c.WaitMs(boot::SignatureRestMs);
    if (ReplyText() != boot::Signature) {
        console.Write(QStringLiteral("\n\rTIMEOUT!"), Role::Progress);
        return false;
    }
    if (port.IsOpen()) console.Write(QStringLiteral("OK"), Role::Ok);
    return true;
}

void BootloaderSession::Command(uint8_t command) {
    port.PurgeInput();
    Time().WaitMs(boot::CommandSettleMs);
    Send({command});
}

// Fills in controller and deviceCode as soon as the code is recognised. A later refusal therefore
// returns false with those two set, but with blockSize still or again zero.
bool BootloaderSession::Identify() {
    Command(boot::DeviceCodes);
    WaitBytes(2, boot::ShortReplySteps);
    // A valid answer is the code followed by 0x00. The size has to be tested too, because a
    // missing second byte also reads as zero and would pass for that ending.
    const uint8_t code = ReplyByte(0);
    const boot::ControllerInfo* info =
        ReplySize() >= 2 && ReplyByte(1) == 0x00 ? boot::FindController(code) : nullptr;
    if (!info) {
        console.Write(
            QStringLiteral("\n\r") +
                QCoreApplication::translate("qh::BootloaderSession", "Controller: %1 unbekannt - ABBRUCH")
                    .arg(QString::asprintf("%02X", code)),
            Role::Progress);
        return false;
    }
    console.Write(QStringLiteral("\n\rController: ") + QString::fromLatin1(info->name), Role::Progress);
    controller = info->controller;
    deviceCode = code;

    Command(boot::SelectDevice);
    // The code leaves in a Send of its own, which clears the reply again: the acknowledge judged
    // below is one that came after the code.
    Send({code});
    if (!WaitAck()) return false;

    // The version is only shown; a missing or unexpected answer does not stop the connect.
    Command(boot::SoftwareVersion);
    WaitBytes(2, boot::ShortReplySteps);
    console.Write(QStringLiteral("\n\rBootloader V") + QChar(char16_t(ReplyByte(0))) + QLatin1Char('.') +
                      QChar(char16_t(ReplyByte(1))),
                  Role::Progress);

    Command(boot::BlockSupport);
    WaitBytes(3, boot::ShortReplySteps);
    if (ReplySize() < 3 || ReplyByte(0) != boot::Yes) {
        console.Write(QStringLiteral("\n\r") +
                          QCoreApplication::translate("qh::BootloaderSession",
                                                      "Transmit-Buffer: nicht unterstützt - ABBRUCH"),
                      Role::Progress);
        return false;
    }
    // The size comes high byte first: 0x01 0x00 is 256. An answer of 0x08 0x00 is 2048, which is
    // above MaxBlockSize (2000) and is refused below.
    blockSize = uint32_t(ReplyByte(1)) * 256 + ReplyByte(2);
    console.Write(
        QStringLiteral("\n\r") +
            QCoreApplication::translate("qh::BootloaderSession", "Sende-Buffer: %1 Bytes").arg(blockSize),
        Role::Progress);
    if (!BlockSizeUsable()) {
        // Zero moves nothing, and more than a reply may hold cannot be read back.
        console.Write(
            QStringLiteral("\n\r") +
                QCoreApplication::translate("qh::BootloaderSession",
                                            "Sende-Buffer: %1 Bytes nicht verwendbar (1 bis %2) - ABBRUCH")
                    .arg(blockSize)
                    .arg(boot::MaxBlockSize),
            Role::Progress);
        blockSize = 0;
        return false;
    }
    return true;
}

// Takes the size from the image, so the file must be read before. Every size check comes ahead of
// the erase command: a program that does not fit leaves the flash as it was.
bool BootloaderSession::EraseFlash() {
    const uint32_t size = image.size;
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
    if (controller == boot::Controller::Str91x) {
        // The size goes out in three bytes, high byte first: 0x012345 is sent as 01 23 45.
        Send({boot::AnnounceSize, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
        if (!WaitAck()) return false;
    }
    // The whole erase is answered by a single acknowledge, so the progress can only jump from 0 to
    // the full size.
    Send({boot::ChipErase});
    const bool ok = WaitAck();
    if (ok) console.Progress(StepErase(), size, size);
    return ok;
}

bool BootloaderSession::ImageFits(uint32_t size) const {
    if (!BlockSizeUsable()) return false;
    // The last block is read whole: it must lie inside the image buffer.
    return uint64_t(size) + blockSize <= FlashImageCapacity;
}

// Returns a pointer into the image for a full block, otherwise into padded, which the next short
// block overwrites. The offset must lie below size, or the subtraction wraps. With size 1000 and
// 256-byte blocks, offset 768 gives 232 program bytes and 24 bytes of 0xFF.
const uint8_t* BootloaderSession::Block(uint32_t offset, uint32_t size) {
    if (offset + blockSize <= size) return image.flash.data() + offset;
    // The last block reaches past the program: the rest stays erased flash.
    const uint32_t have = size - offset;
    std::memcpy(padded, image.flash.data() + offset, have);
    std::memset(padded + have, 0xFF, blockSize - have);
    return padded;
}

// For a read, true means only that the block was requested; the data is awaited and judged by
// CompareBlock. For a load, true means the block was written to the port and acknowledged.
bool BootloaderSession::SendBlock(uint8_t command, uint32_t offset, uint32_t size) {
    const uint8_t header[4] = {command, uint8_t(blockSize >> 8), uint8_t(blockSize), boot::FlashMemory};
    if (command == boot::BlockRead) {
        Send({header[0], header[1], header[2], header[3]});
        return true;
    }
    // The command and its block leave in one write.
    std::memcpy(frame, header, sizeof header);
    std::memcpy(frame + sizeof header, Block(offset, size), blockSize);
    // Written reports a failed write, which Send does not, but it leaves the old reply in place.
    // Hence the clearing here, before WaitAck looks at the first byte.
    port.ClearCollected();
    return Written(frame, uint32_t(sizeof header) + blockSize) && WaitAck();
}

// The address is set once and the block commands carry none, so the blocks must follow one another
// from zero without a gap or a repeat. The count rounds up: 1000 bytes in 256-byte blocks make
// (1000 + 255) / 256 = 4.
bool BootloaderSession::WriteFlash(uint32_t size) {
    if (!ImageFits(size)) return false;
    const uint32_t blocks = (size + blockSize - 1) / blockSize;
    Send({boot::SetAddress, 0x00, 0x00});
    if (!WaitAck()) return false;
    console.Write(QStringLiteral("\n\r") +
                      QCoreApplication::translate("qh::BootloaderSession", "Übertrage Daten."),
                  Role::Progress);
    console.Progress(StepWrite(), 0, size);
    for (uint32_t k = 0; k < blocks; ++k) {
        if (!SendBlock(boot::BlockLoad, k * blockSize, size)) return false;
        if (k % 10 == 0) Dot();
        // Capped at the program size, since the padded last block reaches past it: four 256-byte
        // blocks are 1024, shown as 1000 of 1000.
        console.Progress(StepWrite(), qMin<qint64>(qint64(k + 1) * blockSize, size), size);
    }
    return true;
}

// Reads the flash back in the same blocks WriteFlash uses. The padding is compared as well, so the
// bytes behind the program's end must read 0xFF up to the end of the last block.
bool BootloaderSession::VerifyFlash(uint32_t size) {
    if (!ImageFits(size)) return false;
    const uint32_t blocks = (size + blockSize - 1) / blockSize;
    Send({boot::SetAddress, 0x00, 0x00});
    if (!WaitAck()) return false;
    console.Write(QStringLiteral("\n\r") +
                      QCoreApplication::translate("qh::BootloaderSession", "Vergleiche Daten"),
                  Role::Progress);
    console.Progress(StepVerify(), 0, size);
    for (uint32_t k = 0; k < blocks; ++k) {
        SendBlock(boot::BlockRead, k * blockSize, size);
        if (k % 10 == 0) Dot();
        if (!CompareBlock(Block(k * blockSize, size), blockSize)) return false;
        console.Progress(StepVerify(), qMin<qint64>(qint64(k + 1) * blockSize, size), size);
    }
    return true;
}

// Judges the reply to the read request sent just before. A longer count than the link collects
// could never be complete, so it is refused without waiting.
bool BootloaderSession::CompareBlock(const uint8_t* expected, uint32_t count) {
    if (count > boot::MaxBlockSize) return false;
    Clock& c = Time();
    const qint64 start = c.NowMs();
    // The block's bytes follow one another on the line: the wait may let them travel.
    port.WaitForBytes(count, boot::ReadBackSteps * boot::ReadBackStepMs, c);
    const qint64 used = c.NowMs() - start;
    // The wait is given 150 * 5 = 750 ms, but a block that took 700 ms or more fails even when
    // complete.
    if (ReplySize() < count || used >= boot::ReadBackLateSteps * boot::ReadBackStepMs) {
        console.Write(QStringLiteral("TIMEOUT"), Role::Progress);
        return false;
    }
    const std::span<const uint8_t> reply = port.Collected();
    for (uint32_t i = 0; i < count; ++i) {
        if (reply[i] != expected[i]) {
            // The position counts from the start of the block, not of the flash. The expected byte
            // is printed first, the one read second.
            console.Write(QString::asprintf(" Pos %d: %02X != %02X", int(i), expected[i], reply[i]),
                          Role::Progress);
            return false;
        }
    }
    return true;
}

// Sends a block load of four bytes (0x00 0x04) for the EEPROM. The data goes through Written
// because its result is needed: presetSent tells Leave to look for the acknowledge.
bool BootloaderSession::PresetEeprom() {
    Send({boot::BlockLoad, 0x00, 0x04, boot::EepromMemory});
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
    // The flag is lowered only for the waits below, then put back, together with any interruption
    // that arrived meanwhile.
    SetTerminating(false);
    c.WaitMs(boot::LeaveSettleMs);
    // No acknowledge is awaited for the preset; whether one came is known by now.
    if (presetSent) eepromAcknowledged = ReplyByte(0) == boot::Ack;
    presetSent = false;
    Send({boot::Exit});
    c.WaitMs(boot::LeaveRestMs);
    SetTerminating(interrupted || Terminating());
    port.Collect(false);
    console.ProgressDone();
    if (buttons) buttons(true);
}

// Everything that can be refused beforehand is checked while the board still runs its firmware: an
// unreadable file, an empty program, a failed beforeReset. These return without Leave, since
// Connect has not yet disabled the buttons or reset the board.
bool RunFirmwareUpdate(BootloaderSession& s, const std::function<bool()>& read, bool verify) {
    Console& out = s.Out();
    out.Clear();
    if (s.PortOpen()) {
        out.Write(QCoreApplication::translate("qh::BootloaderSession", "Flashprogramm - Update"),
                  Role::Error);
        out.Write(QStringLiteral("\n\r============================"), Role::Error);
    }
    if (!read()) return false;
    const uint32_t size = s.Image().size;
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
    // When Connect or beforeErase says no, the flash is untouched and control drops straight to
    // the reset below.
    if (s.Connect() && (!s.beforeErase || s.beforeErase())) {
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
    // Also reached after a failed erase, write or comparison: the board has to get its exit
    // command and the buttons have to come back.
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
    // Read after Leave, because only Leave sets eepromAcknowledged. PresetEeprom's true by itself
    // says that the bytes went out, not that the board took them.
    return ok && s.eepromAcknowledged;
}

} // namespace qh
