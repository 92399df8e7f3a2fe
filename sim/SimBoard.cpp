/*
 * Plays the board's end of the serial line. Received bytes go raw to the bootloader while it has
 * the line; otherwise the collector cuts them into packets, and OnPacket checks and decodes each
 * one and calls the handler registered for its letter. Handlers answer through SendFrame on the
 * same line. Power-up hooks, the link path and the bootloader are read in Start, so they must be
 * set before it. SimHost moves a board to its own thread and reaches it there through Run.
 */
#include "sim/SimBoard.h"
#include "link/Protocol.h"

#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace qh::sim {

// The line is a child of the board, so moveToThread in SimHost takes it along.
SimBoard::SimBoard(Options opts, QObject* parent) : QObject(parent), options(opts), line(this) {
    line.SetThrottle(options.throttle);
    line.SetBaud(options.baud);
    connect(&line, &PtyLine::Received, this, &SimBoard::OnBytes);
    collector.SetSink([this](QByteArrayView packet) { OnPacket(packet); });
    // 'R' restarts the firmware into its bootloader, when the board has one.
    RegisterFrame(proto::ResetToBootloader, [](SimBoard& b, uint8_t, const uint8_t*, int) {
        if (b.Bootloader()) b.EnterBootloader();
    });
}

SimBoard::~SimBoard() {
    Stop();
}

bool SimBoard::Start(QString* error) {
    if (!line.Open(error)) return false;
    if (!UpdateLink()) {
        if (error) *error = QStringLiteral("cannot create the link %1").arg(linkPath);
        line.Close();
        return false;
    }
    if (options.startInBootloader && bootloader) {
        EnterBootloader();
    } else {
        // Runs after the line is open, because Send drops bytes while it is closed.
        for (const auto& f : powerUp)
            f(*this);
    }
    return true;
}

void SimBoard::Stop() {
    line.Close();
    if (!linkPath.isEmpty()) QFile::remove(linkPath);
}

bool SimBoard::UpdateLink() {
    if (linkPath.isEmpty()) return true;
    // A link cannot be created over an existing name, so the old one goes first.
    QFile::remove(linkPath);
    return QFile::link(line.DevicePath(), linkPath);
}

void SimBoard::Vanish() {
    line.Close();
    // As the system drops an unplugged adapter's links: a dangling link could meet a
    // new pseudo-terminal of another program under the old number.
    if (!linkPath.isEmpty()) QFile::remove(linkPath);
}

bool SimBoard::Return(QString* error) {
    if (!line.Open(error)) return false;
    collector.Reset();
    return UpdateLink();
}

void SimBoard::RegisterFrame(char letter, FrameHandler handler) {
    handlers[uint8_t(letter)] = std::move(handler);
}

void SimBoard::SendFrame(char letter, uint8_t address, const uint8_t* payload, uint32_t n) {
    // One buffer serves all frames: the line copies the bytes into its queue before Send returns.
    const int len = BuildFrame(std::span<uint8_t, TxFrameBufferSize>(txFrame), letter, address, n,
                               std::span<const uint8_t>(payload, payload ? n : 0));
    line.Send(QByteArrayView(txFrame, len));
}

void SimBoard::AddPeriodic(int periodMs, std::function<void(SimBoard&)> tick) {
    // Checked once, at registration; the other conditions are checked at each tick, while the
    // timer keeps running.
    if (!options.chatter) return;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, tick = std::move(tick)] {
        if (mode == Mode::Firmware && !silent && line.IsOpen() && Talking()) tick(*this);
    });
    timer->start(periodMs);
}

void SimBoard::EnterBootloader() {
    mode = Mode::Bootloader;
    collector.Reset();
    if (bootloader) bootloader->Enter(*this);
    emit ModeChanged(int(mode));
}

void SimBoard::EnterFirmware() {
    mode = Mode::Firmware;
    // Periodic sends stay quiet until the next valid frame restarts lastHeard.
    StopTalking();
    collector.Reset();
    emit ModeChanged(int(mode));
}

void SimBoard::OnBytes(const QByteArray& bytes) {
    if (mode == Mode::Bootloader && bootloader) {
        bootloader->OnBytes(*this, bytes);
        return;
    }
    collector.Feed(bytes);
}

void SimBoard::OnPacket(QByteArrayView packet) {
    if (!CheckFrame(packet)) return;
    uint8_t payload[RxPayloadSize] = {};
    const int n = DecodePayload(packet, std::span<uint8_t, RxPayloadSize>(payload));
    // The address character counts from 'a', so 'c' gives address 2.
    const uint8_t address = uint8_t(uint8_t(packet[0]) - 'a');
    const char letter = packet[1];
    ++framesReceived;
    lastHeard.start();
    emit FrameReceived(letter, address, QByteArray(reinterpret_cast<const char*>(payload), n));
    // A silent board still counts the frame and still obeys 'R', so it can be sent to its
    // bootloader.
    if (silent && letter != 'R') return;
    if (const FrameHandler& h = handlers[uint8_t(letter)]) h(*this, address, payload, n);
}

SimHost::SimHost(SimBoard::Options options) : thread(new QThread), board(new SimBoard(options)) {
    BuildSteerBoard(*board);
    board->moveToThread(thread);
    // Once the thread has run, the board is deleted there as it finishes; otherwise the destructor
    // deletes it directly.
    QObject::connect(thread, &QThread::finished, board, &QObject::deleteLater);
}

SimHost::~SimHost() {
    if (thread->isRunning()) {
        Run([](SimBoard& b) { b.Stop(); });
        thread->quit();
        thread->wait();
    } else {
        delete board;
    }
    delete thread;
}

bool SimHost::Start(QString* error) {
    thread->start();
    bool ok = false;
    Run([&](SimBoard& b) { ok = b.Start(error); });
    if (ok) path = board->DevicePath();
    return ok;
}

void SimHost::Run(const std::function<void(SimBoard&)>& f) {
    if (!thread->isRunning()) {
        f(*board);
        return;
    }
    // Waiting for f lets it capture locals by reference. Called from the board's own thread, this
    // would deadlock.
    QMetaObject::invokeMethod(
        board, [&] { f(*board); }, Qt::BlockingQueuedConnection);
}

} // namespace qh::sim
