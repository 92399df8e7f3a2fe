/*
 * Answers the bootloader's serial commands against flash and EEPROM images kept as state of the
 * board. OnBytes applies the configured line faults and buffers what is left, Process cuts
 * complete commands off the buffer, Command works on the images, and Reply answers at once or
 * after a timer that models the programming time. While that timer runs no further command is
 * taken, so replies keep the order of the commands. The images outlive a bootloader session: they
 * are built on first use, filled from files where paths are set, and written back on Exit.
 */
#include "sim/SimBootloader.h"
#include "sim/SimParams.h"

#include "sim/SimBoard.h"

#include "firmware/BootProtocol.h"

#include <QFile>
#include <QTimer>
#include <cstring>
#include <map>

namespace qh::sim {

namespace {

using namespace qh::boot;

// The controller's facts come from the bootloader's vocabulary; the rest models its timing.
constexpr const ControllerInfo& Facts(Controller c) {
    return *InfoOf(c);
}

// ModelInfo indexes this table with the BootModel value, so the rows must stay in the order of
// that enum. Times are in microseconds, sizes in bytes.
constexpr BootModelInfo Models[] = {
    {Facts(Controller::Mega644).name,
     Facts(Controller::Mega644).deviceCode,
     Facts(Controller::Mega644).flashSize,
     60u * 1024,
     256,
     256,
     2048,
     4500,
     256,
     4500,
     3400,
     {0x1E, 0x96, 0x09},
     true},
    {Facts(Controller::Mega32).name,
     Facts(Controller::Mega32).deviceCode,
     Facts(Controller::Mega32).flashSize,
     28u * 1024,
     128,
     128,
     1024,
     4500,
     128,
     4500,
     3400,
     {0x1E, 0x95, 0x02},
     true},
    {Facts(Controller::Mega8).name,
     Facts(Controller::Mega8).deviceCode,
     Facts(Controller::Mega8).flashSize,
     6u * 1024,
     64,
     64,
     512,
     4500,
     64,
     4500,
     3400,
     {0x1E, 0x93, 0x07},
     true},
    // The STR91x keeps its bootloader in the second bank: all of the main flash is the
    // application's; it erases 64 KiB sectors, only as many as the announced size needs.
    {Facts(Controller::Str91x).name,
     Facts(Controller::Str91x).deviceCode,
     Facts(Controller::Str91x).flashSize,
     512u * 1024,
     512,
     512,
     16384,
     2500,
     64u * 1024,
     800000,
     3400,
     {0, 0, 0},
     false},
};

QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}
constexpr uint8_t BootCodeFill = 0x5A; // stands for the bootloader's own code

// Reads at most as many bytes as the image holds and replaces just its start, so the image keeps
// its size and a short file leaves the rest at its fill value.
bool LoadFile(const QString& path, QByteArray& into) {
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.read(into.size());
    into.replace(0, data.size(), data);
    return true;
}

bool SaveFile(const QString& path, const QByteArray& data, QString* error) {
    // No path means that nothing is to be kept, which counts as success.
    if (path.isEmpty()) return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// AVR109 with this system's wake-up, signature and size announcement.
class SimBootloader : public SimBootloaderBase {
public:
    void Enter(SimBoard& board) override {
        // Memory builds the images if this is the first entry; on later entries their contents
        // stay.
        BootMemory& mem = Memory(board);
        ++mem.entries;
        input.clear();
        busy = false;
        esc = false;
        vanished = false;
        address = 0;
        // The fault positions and reply counts start anew with each entry, so a configured fault
        // is counted from the start of the session.
        fromTool = toTool = 0;
        replies.clear();
        debtUs = 0;
    }

    void OnBytes(SimBoard& board, const QByteArray& bytes) override {
        const BootFaults& f = BootSettings(board).faults;
        for (char c : bytes) {
            if (vanished) return;
            // A dropped byte still uses up its index. With vanishAfter at 10, bytes 0 to 9 are
            // taken and byte 10 makes the board vanish.
            const qint64 index = fromTool++;
            if (f.vanishAfter >= 0 && index >= f.vanishAfter) {
                // The board is gone: close the line once the current delivery is done.
                vanished = true;
                QMetaObject::invokeMethod(
                    &board, [&board] { board.Stop(); }, Qt::QueuedConnection);
                // Returns without Process, so commands completed by earlier bytes of this delivery
                // are not run.
                return;
            }
            if (index == f.dropToBoard) continue;
            // Flips the lowest bit: 0x41 arrives as 0x40.
            input.append(index == f.corruptToBoard ? char(c ^ 0x01) : c);
        }
        Process(board);
    }

private:
    static BootMemory& Memory(SimBoard& board) {
        BootMemory& mem = BootMemoryOf(board);
        const BootConfig& cfg = BootSettings(board);
        // A change of model rebuilds both images, so contents not saved before are lost.
        if (!mem.ready || mem.model != cfg.model) {
            const BootModelInfo& m = ModelInfo(cfg.model);
            mem.model = cfg.model;
            // The whole flash gets the bootloader fill first, then the application part is erased;
            // the fill remains from appSize up. A flash file loaded afterwards may replace both
            // parts.
            mem.flash = QByteArray(int(m.flashSize), char(BootCodeFill));
            memset(mem.flash.data(), 0xFF, m.appSize);
            mem.eeprom = QByteArray(int(m.eepromSize), char(0x2A)); // parameters of an earlier run
            LoadFile(cfg.flashFile, mem.flash);
            LoadFile(cfg.eepromFile, mem.eeprom);
            mem.ready = true;
        }
        return mem;
    }

    // Length of the command at the front of the buffer, its letter included; the buffer must not
    // be empty. An unknown letter counts as one byte, so whatever follows it is read as new
    // commands.
    static int Needed(const QByteArray& in) {
        switch (uint8_t(in[0])) {
        case SetAddress:
            return 3;
        case SelectDevice:
        case SetLed:
        case ClearLed:
            return 2;
        case AnnounceSize:
        case BlockRead:
            return 4;
        case BlockLoad:
            // The length stands in bytes 1 and 2, high byte first, so four bytes must be there
            // before it can be read. Length bytes 01 00 give 4 + 256 = 260.
            return in.size() < 4 ? 4 : 4 + (uint8_t(in[1]) << 8 | uint8_t(in[2]));
        default:
            return 1;
        }
    }

    void Process(SimBoard& board) {
        while (!busy && !vanished && !input.isEmpty()) {
            const int n = Needed(input);
            if (input.size() < n) return;
            const QByteArray cmd = input.left(n);
            // Taken off before it runs: sending a reply pumps the line, which can deliver more
            // bytes and enter this loop again. The same command would otherwise run twice.
            input.remove(0, n);
            Command(board, cmd);
        }
    }

    // Sends after the programming time (µs); meanwhile the bootloader reads nothing.
    void Reply(SimBoard& board, uint8_t letter, QByteArray bytes, qint64 busyUs = 0) {
        const BootConfig& cfg = BootSettings(board);
        const BootFaults& f = cfg.faults;
        // Counted per command letter from 1, so a fault can hit, say, the third block load and
        // spare the others.
        const int nth = ++replies[letter];
        // Applies to a lone acknowledgement, not to data. The cleared reply still goes through the
        // timing below, so the work takes as long as usual.
        if (bytes == QByteArray(1, char(Ack)) && letter == uint8_t(f.withholdAckFor) &&
            nth == f.withholdAckNth)
            bytes.clear();
        // Cleared before the stall is added, so a configured stall also works with flash timing
        // off.
        if (!cfg.flashTiming) busyUs = 0;
        if (letter == uint8_t(f.stallFor) && nth == f.stallNth) busyUs += qint64(f.stallMs) * 1000;
        if (busyUs <= 0) {
            Send(board, bytes);
            return;
        }
        // Timers count whole milliseconds: carry the rest so that many pages add up.
        debtUs += busyUs;
        // With 4500 µs per reply, the first wait is 4 ms and carries 500 µs; the second has 5000
        // µs to its account and waits 5 ms.
        const int ms = int(debtUs / 1000);
        debtUs -= qint64(ms) * 1000;
        busy = true;
        // With the board as context, the callback is dropped if the board is destroyed first.
        QTimer::singleShot(ms, Qt::PreciseTimer, &board, [this, &board, bytes] {
            // Cleared before Process, which would return at once while busy is set; the reply goes
            // out before the next buffered command runs.
            busy = false;
            Send(board, bytes);
            Process(board);
        });
    }

    void Send(SimBoard& board, const QByteArray& bytes) {
        const BootFaults& f = BootSettings(board).faults;
        QByteArray out;
        for (char c : bytes) {
            // Counts the bytes of the session, dropped ones included, so positions refer to the
            // undisturbed stream.
            const qint64 index = toTool++;
            if (index == f.dropFromBoard) continue;
            out.append(index == f.corruptFromBoard ? char(c ^ 0x01) : c);
        }
        if (!out.isEmpty()) board.SendBytes(out);
    }

    // The AVR models address flash in words of two bytes: address 0x0100 is byte 0x0200 there, but
    // stays 0x0100 in the EEPROM.
    uint32_t ByteAddress(const BootModelInfo& m, uint8_t memory) const {
        return memory == FlashMemory && m.wordAddress ? address * 2 : address;
    }
    // Moves on in the same unit: 256 bytes add 128 to a flash word address and 256 to an EEPROM
    // address.
    void Advance(const BootModelInfo& m, uint8_t memory, uint32_t n) {
        address += memory == FlashMemory && m.wordAddress ? n / 2 : n;
    }

    void Command(SimBoard& board, const QByteArray& cmd) {
        const BootConfig& cfg = BootSettings(board);
        BootMemory& mem = Memory(board);
        const BootModelInfo& m = ModelInfo(cfg.model);
        const uint8_t letter = uint8_t(cmd[0]);
        // The command has already left the buffer, so it is swallowed without an answer or an
        // effect.
        if (!cfg.answers) return;
        // The escape holds for one command: any other letter between it and the wake call cancels
        // it.
        const bool afterEsc = esc;
        esc = false;
        // The wake-up bytes are left out of the record; unknown letters are recorded too.
        if (letter != WakeEscape && letter != WakeCall) mem.commands.append(char(letter));
        const QByteArray ack(1, char(Ack));
        const QByteArray unknown(1, char(Unknown));
        switch (letter) {
        case WakeEscape:
            esc = true;
            return; // AVR109: escape does nothing
        case SoftwareIdRequest:
            Reply(board, letter, Bytes(SoftwareId));
            return;
        case SoftwareVersion:
            Reply(board, letter, QByteArrayLiteral("02"));
            return;
        case HardwareVersion:
            Reply(board, letter, QByteArrayLiteral("10"));
            return;
        case ProgrammerType:
            Reply(board, letter, QByteArrayLiteral("S"));
            return;
        case AutoIncrement:
            Reply(board, letter, QByteArray(1, char(Yes)));
            return;
        case BlockSupport: {
            if (!cfg.blockSupport) {
                Reply(board, letter, unknown);
                return;
            }
            // A negative setting means the model's own size. It is sent high byte first: 256 goes
            // out as 01 00.
            const int size = cfg.blockSize >= 0 ? cfg.blockSize : int(m.blockSize);
            Reply(board, letter, QByteArray(1, char(Yes)) + char(size >> 8) + char(size & 0xFF));
            return;
        }
        case DeviceCodes: {
            // A negative setting means the model's own code; the zero byte after it ends the list.
            const uint8_t code = cfg.deviceCode >= 0 ? uint8_t(cfg.deviceCode) : m.deviceCode;
            Reply(board, letter, QByteArray(1, char(code)) + '\0');
            return;
        }
        case SelectDevice:
        case EnterProgramming:
        case LeaveProgramming:
        case SetLed:
        case ClearLed:
            Reply(board, letter, ack);
            return;
        case ReadSignature:
            // Sent last byte first: 1E 96 09 in the table goes out as 09 96 1E.
            Reply(board, letter,
                  QByteArray{} + char(m.signature[2]) + char(m.signature[1]) + char(m.signature[0]));
            return;
        case ReadLockBits:
            Reply(board, letter, QByteArray(1, char(0xEF)));
            return; // lock: bootloader section protected
        case ReadLowFuse:
            Reply(board, letter, QByteArray(1, char(0xFF)));
            return; // low fuse
        case ReadHighFuse:
            Reply(board, letter, QByteArray(1, char(0xDA)));
            return; // high fuse
        case ReadExtendedFuse:
            Reply(board, letter, QByteArray(1, char(0xFD)));
            return; // extended fuse
        case SetAddress: {
            // Two bytes reach no further than 65535; higher addresses are reached by the advance
            // after each block, as the field is 32 bits wide.
            address = uint32_t(uint8_t(cmd[1])) << 8 | uint8_t(cmd[2]);
            Reply(board, letter, ack);
            return;
        }
        case AnnounceSize: {
            if (cfg.model != BootModel::Str91x) {
                Reply(board, letter, unknown);
                return;
            }
            // Three bytes, high byte first: 01 00 00 is 65536. The value is kept with the memory
            // and not cleared by Enter, so it holds until the next announcement.
            mem.announcedSize =
                uint32_t(uint8_t(cmd[1])) << 16 | uint32_t(uint8_t(cmd[2])) << 8 | uint8_t(cmd[3]);
            Reply(board, letter, ack);
            return;
        }
        case ChipErase: {
            uint32_t end = m.appSize;
            // Rounded up to whole sectors and capped at the application part: 100000 bytes with 64
            // KiB sectors erase 131072. Without an announced size the whole application part is
            // erased. The EEPROM is not touched.
            if (cfg.model == BootModel::Str91x && mem.announcedSize > 0)
                end = qMin(m.appSize, (mem.announcedSize + m.eraseUnit - 1) / m.eraseUnit * m.eraseUnit);
            memset(mem.flash.data(), 0xFF, end);
            const qint64 units = (end + m.eraseUnit - 1) / m.eraseUnit;
            Reply(board, letter, ack, units * m.eraseUnitUs);
            return;
        }
        case BlockLoad: {
            const uint8_t memory = uint8_t(cmd[3]);
            const QByteArray data = cmd.mid(4);
            const uint32_t n = uint32_t(data.size());
            if (memory == FlashMemory) {
                const uint32_t at = ByteAddress(m, memory);
                // The bootloader's own section stays as it is.
                for (uint32_t i = 0; i < n; ++i)
                    if (at + i < m.appSize) mem.flash[int(at + i)] = data[int(i)];
                // Advances by the full length even if bytes were skipped above, and before the
                // reply, because sending it may already run the next command.
                Advance(m, memory, n);
                // A started page costs a full page write: 300 bytes at 256 per page take two.
                const qint64 pages = (n + m.pageSize - 1) / m.pageSize;
                Reply(board, letter, ack, pages * m.pageWriteUs);
            } else if (memory == EepromMemory) {
                const uint32_t at = ByteAddress(m, memory);
                for (uint32_t i = 0; i < n; ++i)
                    if (at + i < uint32_t(mem.eeprom.size())) mem.eeprom[int(at + i)] = data[int(i)];
                // An erased header makes the firmware fall back to its default parameters.
                if (mem.eeprom.startsWith(QByteArray(4, char(0xFF)))) ResetParamSetsToDefaults(board);
                Advance(m, memory, n);
                Reply(board, letter, ack, qint64(n) * m.eepromByteUs);
            } else {
                Reply(board, letter, unknown);
            }
            return;
        }
        case BlockRead: {
            const uint32_t n = uint32_t(uint8_t(cmd[1])) << 8 | uint8_t(cmd[2]);
            const uint8_t memory = uint8_t(cmd[3]);
            const QByteArray& src = memory == FlashMemory ? mem.flash : mem.eeprom;
            if (memory != FlashMemory && memory != EepromMemory) {
                Reply(board, letter, unknown);
                return;
            }
            const uint32_t at = ByteAddress(m, memory);
            // Filled with 0xFF first, so a read past the end of the memory still returns the full
            // number of bytes asked for.
            QByteArray out(int(n), char(0xFF));
            for (uint32_t i = 0; i < n; ++i)
                if (at + i < uint32_t(src.size())) out[int(i)] = src[int(at + i)];
            Advance(m, memory, n);
            Reply(board, letter, out);
            return;
        }
        case Exit: {
            Reply(board, letter, ack);
            // Saved before the mode changes, so a listener to ModeChanged runs after the files
            // have been dealt with.
            SaveBootMemory(board);
            board.EnterFirmware();
            return;
        }
        default:
            // Without the escape directly before it, the wake call is answered like an unknown
            // command.
            if (letter == WakeCall && afterEsc) {
                Reply(board, letter, Bytes(cfg.oldBootloader ? OldSignature : Signature) + cfg.signatureTail);
                return;
            }
            Reply(board, letter, unknown);
            return;
        }
    }

    // Bytes not yet run: an incomplete command, or whole ones waiting for the programming time to
    // pass.
    QByteArray input;
    bool busy = false;
    bool esc = false;
    bool vanished = false;
    uint32_t address = 0;
    qint64 fromTool = 0, toTool = 0;
    // Programming time not yet waited for, below one millisecond between replies.
    qint64 debtUs = 0;
    std::map<uint8_t, int> replies;
};

} // namespace

const BootModelInfo& ModelInfo(BootModel model) {
    return Models[int(model)];
}

bool ParseBootModel(const QString& name, BootModel& model) {
    QString n = name.toLower();
    if (n.startsWith(QLatin1String("mega"))) n = QStringLiteral("m") + n.mid(4);
    if (n.startsWith(QLatin1String("atm"))) n = n.mid(2);
    static const std::pair<const char*, BootModel> names[] = {{"m644", BootModel::Mega644},
                                                              {"m32", BootModel::Mega32},
                                                              {"m8", BootModel::Mega8},
                                                              {"str91x", BootModel::Str91x},
                                                              {"str9", BootModel::Str91x}};
    for (const auto& [text, m] : names)
        if (n == QLatin1String(text)) {
            model = m;
            return true;
        }
    // The caller's model stays as it was when the name matches none of the table.
    return false;
}

BootConfig& BootSettings(SimBoard& board) {
    // Created with its defaults on the first call; the reference stays valid as long as the board
    // lives.
    return board.State<BootConfig>();
}
BootMemory& BootMemoryOf(SimBoard& board) {
    return board.State<BootMemory>();
}

bool SaveBootMemory(SimBoard& board, QString* error) {
    const BootConfig& cfg = BootSettings(board);
    const BootMemory& mem = BootMemoryOf(board);
    // Images that were never built are empty, and writing them would truncate the files.
    if (!mem.ready) return true;
    // If the flash file fails, the EEPROM file is not written, so error names the first failure.
    return SaveFile(cfg.flashFile, mem.flash, error) && SaveFile(cfg.eepromFile, mem.eeprom, error);
}

void InstallBootloader(SimBoard& board) {
    // The board owns the bootloader. Without one, 'R' has no effect and Start goes to the firmware
    // even if startInBootloader is set.
    board.SetBootloader(std::make_unique<SimBootloader>());
}

} // namespace qh::sim
