#include "sim/SimBootloader.h"
#include "sim/SimParams.h"

#include "sim/SimBoard.h"

#include <QFile>
#include <QTimer>
#include <cstring>
#include <map>

namespace qh::sim {

namespace {

constexpr BootModelInfo Models[] = {
    {"MEGA644",
     0x74,
     64u * 1024,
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
    {"MEGA32", 0x72, 32u * 1024, 28u * 1024, 128, 128, 1024, 4500, 128, 4500, 3400, {0x1E, 0x95, 0x02}, true},
    {"MEGA8", 0x76, 8u * 1024, 6u * 1024, 64, 64, 512, 4500, 64, 4500, 3400, {0x1E, 0x93, 0x07}, true},
    // The STR91x keeps its bootloader in the second bank: all of the main flash is the
    // application's; it erases 64 KiB sectors, only as many as the announced size needs.
    {"STR91x",
     0xE0,
     512u * 1024,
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

constexpr uint8_t Ack = 0x0D;
const QByteArray SoftwareId = QByteArrayLiteral("QHBLOAD"); // AVR109: exactly seven characters
const QByteArray Signature = QByteArrayLiteral("QHBL");
const QByteArray OldSignature = QByteArrayLiteral("AVRTRVL");
constexpr uint8_t BootCodeFill = 0x5A; // stands for the bootloader's own code

bool LoadFile(const QString& path, QByteArray& into) {
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.read(into.size());
    into.replace(0, data.size(), data);
    return true;
}

bool SaveFile(const QString& path, const QByteArray& data, QString* error) {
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
        BootMemory& mem = Memory(board);
        ++mem.entries;
        input.clear();
        busy = false;
        esc = false;
        vanished = false;
        address = 0;
        fromTool = toTool = 0;
        replies.clear();
        debtUs = 0;
    }

    void OnBytes(SimBoard& board, const QByteArray& bytes) override {
        const BootFaults& f = BootSettings(board).faults;
        for (char c : bytes) {
            if (vanished) return;
            const qint64 index = fromTool++;
            if (f.vanishAfter >= 0 && index >= f.vanishAfter) {
                // The board is gone: close the line once the current delivery is done.
                vanished = true;
                QMetaObject::invokeMethod(
                    &board, [&board] { board.Stop(); }, Qt::QueuedConnection);
                return;
            }
            if (index == f.dropToBoard) continue;
            input.append(index == f.corruptToBoard ? char(c ^ 0x01) : c);
        }
        Process(board);
    }

private:
    static BootMemory& Memory(SimBoard& board) {
        BootMemory& mem = BootMemoryOf(board);
        const BootConfig& cfg = BootSettings(board);
        if (!mem.ready || mem.model != cfg.model) {
            const BootModelInfo& m = ModelInfo(cfg.model);
            mem.model = cfg.model;
            mem.flash = QByteArray(int(m.flashSize), char(BootCodeFill));
            memset(mem.flash.data(), 0xFF, m.appSize);
            mem.eeprom = QByteArray(int(m.eepromSize), char(0x2A)); // parameters of an earlier run
            LoadFile(cfg.flashFile, mem.flash);
            LoadFile(cfg.eepromFile, mem.eeprom);
            mem.ready = true;
        }
        return mem;
    }

    static int Needed(const QByteArray& in) {
        switch (in[0]) {
        case 'A':
            return 3;
        case 'T':
        case 'x':
        case 'y':
            return 2;
        case 'X':
        case 'g':
            return 4;
        case 'B':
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
            input.remove(0, n);
            Command(board, cmd);
        }
    }

    // Sends after the programming time (µs); meanwhile the bootloader reads nothing.
    void Reply(SimBoard& board, char letter, QByteArray bytes, qint64 busyUs = 0) {
        const BootConfig& cfg = BootSettings(board);
        const BootFaults& f = cfg.faults;
        const int nth = ++replies[letter];
        if (bytes == QByteArray(1, char(Ack)) && letter == f.withholdAckFor && nth == f.withholdAckNth)
            bytes.clear();
        if (!cfg.flashTiming) busyUs = 0;
        if (letter == f.stallFor && nth == f.stallNth) busyUs += qint64(f.stallMs) * 1000;
        if (busyUs <= 0) {
            Send(board, bytes);
            return;
        }
        // Timers count whole milliseconds: carry the rest so that many pages add up.
        debtUs += busyUs;
        const int ms = int(debtUs / 1000);
        debtUs -= qint64(ms) * 1000;
        busy = true;
        QTimer::singleShot(ms, Qt::PreciseTimer, &board, [this, &board, bytes] {
            busy = false;
            Send(board, bytes);
            Process(board);
        });
    }

    void Send(SimBoard& board, const QByteArray& bytes) {
        const BootFaults& f = BootSettings(board).faults;
        QByteArray out;
        for (char c : bytes) {
            const qint64 index = toTool++;
            if (index == f.dropFromBoard) continue;
            out.append(index == f.corruptFromBoard ? char(c ^ 0x01) : c);
        }
        if (!out.isEmpty()) board.SendBytes(out);
    }

    uint32_t ByteAddress(const BootModelInfo& m, char memory) const {
        return memory == 'F' && m.wordAddress ? address * 2 : address;
    }
    void Advance(const BootModelInfo& m, char memory, uint32_t n) {
        address += memory == 'F' && m.wordAddress ? n / 2 : n;
    }

    void Command(SimBoard& board, const QByteArray& cmd) {
        const BootConfig& cfg = BootSettings(board);
        BootMemory& mem = Memory(board);
        const BootModelInfo& m = ModelInfo(cfg.model);
        const char letter = cmd[0];
        if (!cfg.answers) return;
        const bool afterEsc = esc;
        esc = false;
        if (uint8_t(letter) != 0x1B && uint8_t(letter) != 0xAA) mem.commands.append(letter);
        const QByteArray ack(1, char(Ack));
        switch (letter) {
        case 0x1B:
            esc = true;
            return; // AVR109: escape does nothing
        case 'S':
            Reply(board, letter, SoftwareId);
            return;
        case 'V':
            Reply(board, letter, QByteArrayLiteral("02"));
            return;
        case 'v':
            Reply(board, letter, QByteArrayLiteral("10"));
            return;
        case 'p':
            Reply(board, letter, QByteArrayLiteral("S"));
            return;
        case 'a':
            Reply(board, letter, QByteArrayLiteral("Y"));
            return;
        case 'b': {
            if (!cfg.blockSupport) {
                Reply(board, letter, QByteArrayLiteral("?"));
                return;
            }
            const int size = cfg.blockSize >= 0 ? cfg.blockSize : int(m.blockSize);
            Reply(board, letter, QByteArray{"Y"} + char(size >> 8) + char(size & 0xFF));
            return;
        }
        case 't': {
            const uint8_t code = cfg.deviceCode >= 0 ? uint8_t(cfg.deviceCode) : m.deviceCode;
            Reply(board, letter, QByteArray(1, char(code)) + '\0');
            return;
        }
        case 'T':
        case 'P':
        case 'L':
        case 'x':
        case 'y':
            Reply(board, letter, ack);
            return;
        case 's':
            Reply(board, letter,
                  QByteArray{} + char(m.signature[2]) + char(m.signature[1]) + char(m.signature[0]));
            return;
        case 'r':
            Reply(board, letter, QByteArray(1, char(0xEF)));
            return; // lock: bootloader section protected
        case 'F':
            Reply(board, letter, QByteArray(1, char(0xFF)));
            return; // low fuse
        case 'N':
            Reply(board, letter, QByteArray(1, char(0xDA)));
            return; // high fuse
        case 'Q':
            Reply(board, letter, QByteArray(1, char(0xFD)));
            return; // extended fuse
        case 'A': {
            address = uint32_t(uint8_t(cmd[1])) << 8 | uint8_t(cmd[2]);
            Reply(board, letter, ack);
            return;
        }
        case 'X': {
            if (cfg.model != BootModel::Str91x) {
                Reply(board, letter, QByteArrayLiteral("?"));
                return;
            }
            mem.announcedSize =
                uint32_t(uint8_t(cmd[1])) << 16 | uint32_t(uint8_t(cmd[2])) << 8 | uint8_t(cmd[3]);
            Reply(board, letter, ack);
            return;
        }
        case 'e': {
            uint32_t end = m.appSize;
            if (cfg.model == BootModel::Str91x && mem.announcedSize > 0)
                end = qMin(m.appSize, (mem.announcedSize + m.eraseUnit - 1) / m.eraseUnit * m.eraseUnit);
            memset(mem.flash.data(), 0xFF, end);
            const qint64 units = (end + m.eraseUnit - 1) / m.eraseUnit;
            Reply(board, letter, ack, units * m.eraseUnitUs);
            return;
        }
        case 'B': {
            const char memory = cmd[3];
            const QByteArray data = cmd.mid(4);
            const uint32_t n = uint32_t(data.size());
            if (memory == 'F') {
                const uint32_t at = ByteAddress(m, memory);
                // The bootloader's own section stays as it is.
                for (uint32_t i = 0; i < n; ++i)
                    if (at + i < m.appSize) mem.flash[int(at + i)] = data[int(i)];
                Advance(m, memory, n);
                const qint64 pages = (n + m.pageSize - 1) / m.pageSize;
                Reply(board, letter, ack, pages * m.pageWriteUs);
            } else if (memory == 'E') {
                const uint32_t at = ByteAddress(m, memory);
                for (uint32_t i = 0; i < n; ++i)
                    if (at + i < uint32_t(mem.eeprom.size())) mem.eeprom[int(at + i)] = data[int(i)];
                // An erased header makes the firmware fall back to its default parameters.
                if (mem.eeprom.startsWith(QByteArray(4, char(0xFF)))) ResetParamSetsToDefaults(board);
                Advance(m, memory, n);
                Reply(board, letter, ack, qint64(n) * m.eepromByteUs);
            } else {
                Reply(board, letter, QByteArrayLiteral("?"));
            }
            return;
        }
        case 'g': {
            const uint32_t n = uint32_t(uint8_t(cmd[1])) << 8 | uint8_t(cmd[2]);
            const char memory = cmd[3];
            const QByteArray& src = memory == 'F' ? mem.flash : mem.eeprom;
            if (memory != 'F' && memory != 'E') {
                Reply(board, letter, QByteArrayLiteral("?"));
                return;
            }
            const uint32_t at = ByteAddress(m, memory);
            QByteArray out(int(n), char(0xFF));
            for (uint32_t i = 0; i < n; ++i)
                if (at + i < uint32_t(src.size())) out[int(i)] = src[int(at + i)];
            Advance(m, memory, n);
            Reply(board, letter, out);
            return;
        }
        case 'E': {
            Reply(board, letter, ack);
            SaveBootMemory(board);
            board.EnterFirmware();
            return;
        }
        default:
            if (uint8_t(letter) == 0xAA && afterEsc) {
                Reply(board, letter, (cfg.oldBootloader ? OldSignature : Signature) + cfg.signatureTail);
                return;
            }
            Reply(board, letter, QByteArrayLiteral("?"));
            return;
        }
    }

    QByteArray input;
    bool busy = false;
    bool esc = false;
    bool vanished = false;
    uint32_t address = 0;
    qint64 fromTool = 0, toTool = 0;
    qint64 debtUs = 0;
    std::map<char, int> replies;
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
    return false;
}

BootConfig& BootSettings(SimBoard& board) {
    return board.State<BootConfig>();
}
BootMemory& BootMemoryOf(SimBoard& board) {
    return board.State<BootMemory>();
}

bool SaveBootMemory(SimBoard& board, QString* error) {
    const BootConfig& cfg = BootSettings(board);
    const BootMemory& mem = BootMemoryOf(board);
    if (!mem.ready) return true;
    return SaveFile(cfg.flashFile, mem.flash, error) && SaveFile(cfg.eepromFile, mem.eeprom, error);
}

void InstallBootloader(SimBoard& board) {
    board.SetBootloader(std::make_unique<SimBootloader>());
}

} // namespace qh::sim
