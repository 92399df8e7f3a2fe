#pragma once
#include "link/FrameCodec.h"
#include "link/PacketCollector.h"
#include "sim/PtyLine.h"

#include <QElapsedTimer>
#include <QObject>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QThread;

namespace qh::sim {

class SimBoard;

struct SimOptions {
    bool throttle = true;
    int baud = 57600;
    bool startInBootloader = false;
    // Besides its answers, the board sends of its own accord what a board in a model
    // sends (its run state, the receiver channels while the parameter editor is open).
    // Off, it is a plain board: it answers what it is asked and sends nothing else.
    bool chatter = false;
};

// The board's bootloader: takes the line while the board is in its bootloader.
class SimBootloaderBase {
public:
    virtual ~SimBootloaderBase() = default;
    virtual void Enter(SimBoard& board) { Q_UNUSED(board) } // the firmware restarted into it
    virtual void OnBytes(SimBoard& board, const QByteArray& bytes) = 0;
};

// A simulated Steer-Board on a pseudo-terminal. Its firmware side speaks frames:
// modules register a handler per command letter; its bootloader side (when one is
// installed) takes the raw bytes after an 'R' frame until it returns to the firmware.
class SimBoard : public QObject {
    Q_OBJECT
public:
    using Options = SimOptions;
    enum class Mode { Firmware, Bootloader };
    // address: the frame's address character minus 'a'; payload: the decoded bytes
    using FrameHandler =
        std::function<void(SimBoard& board, uint8_t address, const uint8_t* payload, int length)>;

    explicit SimBoard(SimOptions options = SimOptions(), QObject* parent = nullptr);
    ~SimBoard() override;

    bool Start(QString* error = nullptr);
    void Stop();
    // Keeps a symbolic link at path pointing at the current device (and removes it at Stop).
    void SetLinkPath(const QString& path) { linkPath = path; }
    // The device vanishes (an adapter unplugged) and comes back under a new
    // pseudo-terminal; the link follows it.
    void Vanish();
    bool Return(QString* error = nullptr);
    QString DevicePath() const { return line.DevicePath(); }
    PtyLine& Line() { return line; }
    const Options& Settings() const { return options; }

    // Firmware side
    void RegisterFrame(char letter, FrameHandler handler);
    void SendFrame(char letter, uint8_t address, const uint8_t* payload, uint32_t n);
    void SendBytes(QByteArrayView bytes) { line.Send(bytes); }
    // A silent board receives but neither answers nor streams.
    void SetSilent(bool on) { silent = on; }
    bool Silent() const { return silent; }
    // What the board sends unasked (only with the chatter option): runs every period ms
    // while in firmware mode, not silent, and a program is talking to the board.
    void AddPeriodic(int periodMs, std::function<void(SimBoard&)> tick);
    // A program is talking: a frame arrived within the last TalkWindowMs.
    static constexpr int TalkWindowMs = 2000;
    bool Talking() const { return lastHeard.isValid() && lastHeard.elapsed() < TalkWindowMs; }
    // The program said goodbye (or the firmware restarted): quiet until the next frame.
    void StopTalking() { lastHeard.invalidate(); }
    // Runs when the board powers up in its firmware (Start): the console's banner.
    void OnPowerUp(std::function<void(SimBoard&)> f) { powerUp.push_back(std::move(f)); }

    // Bootloader side
    void SetBootloader(std::unique_ptr<SimBootloaderBase> b) { bootloader = std::move(b); }
    SimBootloaderBase* Bootloader() { return bootloader.get(); }
    Mode CurrentMode() const { return mode; }
    void EnterBootloader();
    void EnterFirmware(); // a firmware restart: streaming starts again

    quint64 FramesReceived() const { return framesReceived; }

    // Shared board state that modules keep across restarts.
    template <class T> T& State() {
        static_assert(sizeof(T) > 0);
        auto& slot = states[TypeKey<T>()];
        if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        return *static_cast<T*>(slot.get());
    }

signals:
    void FrameReceived(char letter, uint8_t address, const QByteArray& payload);
    void ModeChanged(int mode);

private:
    template <class T> static const void* TypeKey() {
        static const char key = 0;
        return &key;
    }
    void OnBytes(const QByteArray& bytes);
    void OnPacket(QByteArrayView packet);

    bool UpdateLink();

    Options options;
    QString linkPath;
    PtyLine line;
    PacketCollector collector;
    std::array<FrameHandler, 256> handlers{};
    std::unique_ptr<SimBootloaderBase> bootloader;
    Mode mode = Mode::Firmware;
    bool silent = false;
    quint64 framesReceived = 0;
    QElapsedTimer lastHeard;
    std::vector<std::function<void(SimBoard&)>> powerUp;
    uint8_t txFrame[TxFrameBufferSize] = {};
    std::map<const void*, std::shared_ptr<void>> states;
};

// Installs everything a Steer-Board answers (firmware frames, streams, parameter
// sets, bootloader). Each module adds itself here.
void BuildSteerBoard(SimBoard& board);

// A simulated board on a thread of its own, for tests and for --simulator:
// the tool's nested waits never hold it up.
class SimHost {
public:
    explicit SimHost(SimOptions options = SimOptions());
    ~SimHost();
    bool Start(QString* error = nullptr);
    QString DevicePath() const { return path; }
    // Runs f on the board's thread and waits for it.
    void Run(const std::function<void(SimBoard&)>& f);
    SimBoard& Board() { return *board; } // touch only through Run() while running

private:
    QThread* thread;
    SimBoard* board;
    QString path;
};

} // namespace qh::sim
