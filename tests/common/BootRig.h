/*
 * Runs a BootloaderSession over a serial link against a simulated board, so that tests can look at
 * both ends. The constructor configures the simulated bootloader, starts the host, then opens the
 * link on the host's device path; started and opened tell how far that got. Tests fill the
 * firmware image, drive the session, and compare the board's memory and the console text with what
 * they expect.
 */
#pragma once
// A bootloader session against the simulated board over a pseudo-terminal.
#include "base/Console.h"
#include "base/Wait.h"
#include "firmware/BootloaderSession.h"
#include "link/SerialLink.h"
#include "sim/SimBoard.h"
#include "sim/SimBootloader.h"

#include <QRandomGenerator>
#include <QTest>
#include <functional>
#include <memory>

namespace qh::test {

// What a dialogue wrote to its console.
struct ConsoleChecks {
    // The texts appear in this order (dots and other texts may lie between them).
    bool InOrder(const QStringList& texts, QString* missing = nullptr) const {
        const QString all = console.Text();
        qsizetype at = 0;
        for (const QString& t : texts) {
            const qsizetype i = all.indexOf(t, at);
            if (i < 0) {
                if (missing) *missing = t;
                return false;
            }
            // The search goes on behind the match, so a text listed twice must appear twice;
            // missing names the first text not found from there on, even if it stands earlier.
            at = i + t.size();
        }
        return true;
    }
    int Count(const QString& text, Role role) const {
        int n = 0;
        for (const auto& e : console.entries)
            n += e.text == text && e.role == role;
        return n;
    }

    // Kept in a base class, so it exists before BootRig's session, which is given it, and is
    // destroyed after it.
    RecordingConsole console;
};

struct BootRig : ConsoleChecks {
    explicit BootRig(const std::function<void(sim::BootConfig&)>& configure = {}, bool throttle = false,
                     Clock* clock = nullptr)
        : host(Options(throttle)), image(std::make_unique<FirmwareImage>()),
          session(link, console, clock, *image, [this](bool on) { buttons.push_back(on); }) {
        host.Run([&](sim::SimBoard& b) {
            sim::BootConfig& cfg = sim::BootSettings(b);
            cfg.flashTiming = throttle;
            // Runs after flashTiming is set, so a test can override that too, and before the host
            // starts.
            if (configure) configure(cfg);
        });
        QString error;
        started = host.Start(&error);
        link.SetPort(host.DevicePath());
        opened = started && link.Open(&error);
    }
    ~BootRig() { link.Close(); }

    static sim::SimOptions Options(bool throttle) {
        sim::SimOptions o;
        o.throttle = throttle;
        return o;
    }

    // size bytes of random data; the bytes after them hold what an earlier file left.
    QByteArray Fill(uint32_t size, quint32 seed = 7) {
        QRandomGenerator rng(seed);
        for (uint32_t i = 0; i < size; ++i)
            image->flash[i] = uint8_t(rng.generate());
        // The image needs room for size + 4096 bytes.
        std::fill(image->flash.begin() + size, image->flash.begin() + size + 4096, uint8_t(0x00));
        image->size = size;
        return QByteArray(reinterpret_cast<const char*>(image->flash.data()), int(size));
    }

    // value is returned as soon as Run comes back, so f must have finished by then; T needs a
    // default value.
    template <class T> T Board(const std::function<T(sim::SimBoard&)>& f) {
        T value{};
        host.Run([&](sim::SimBoard& b) { value = f(b); });
        return value;
    }
    QByteArray Flash() {
        return Board<QByteArray>([](sim::SimBoard& b) { return sim::BootMemoryOf(b).flash; });
    }
    QByteArray Eeprom() {
        return Board<QByteArray>([](sim::SimBoard& b) { return sim::BootMemoryOf(b).eeprom; });
    }
    QByteArray Commands() {
        return Board<QByteArray>([](sim::SimBoard& b) { return sim::BootMemoryOf(b).commands; });
    }
    bool InBootloader() {
        return Board<bool>(
            [](sim::SimBoard& b) { return b.CurrentMode() == sim::SimBoard::Mode::Bootloader; });
    }
    quint64 Frames() {
        return Board<quint64>([](sim::SimBoard& b) { return b.FramesReceived(); });
    }

    // After every path: the bootloader left, the port back in normal use, buttons on.
    void CheckLeft() {
        // A failed check returns from this function only; the calling test is marked as failed but
        // runs on.
        QVERIFY(!InBootloader());
        QVERIFY(link.TerminalAttached());
        QVERIFY(link.CollectorAttached());
        QVERIFY(!buttons.empty());
        QCOMPARE(buttons.front(), false);
        QCOMPARE(buttons.back(), true);
        QVERIFY(console.Text().endsWith(QStringLiteral("\n\rReset...")));
    }

    sim::SimHost host;
    SerialLink link;
    std::unique_ptr<FirmwareImage> image;
    std::vector<bool> buttons;
    // Declared after link, image and buttons, which it uses, so it is built after them and
    // destroyed before them.
    BootloaderSession session;
    bool started = false;
    bool opened = false;
};

} // namespace qh::test
