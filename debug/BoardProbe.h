#pragma once
#include "link/PortWatcher.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace qh {

// What answers on a port: the board's firmware (with its version), its bootloader
// (bytes, but no frame), nothing, or the port does not open.
struct ProbeResult {
    enum class Answer { Firmware, Bootloader, Silent, CannotOpen };
    Answer answer = Answer::Silent;
    bool versionKnown = false;
    bool compatible = false;
    QString version; // "V1.05"
    QString incompatibleText;
    QString error; // CannotOpen: the system's reason; otherwise a failed write's text, if one failed
};

inline constexpr int ProbeTimeoutMs = 1000;

// Sends the synchronisation request and, when the firmware answers, asks for its version;
// each answer is waited for at most timeoutMs.
ProbeResult ProbeBoard(const QString& port, uint8_t address = 0, int timeoutMs = ProbeTimeoutMs);

// --port auto: the first candidate on which a board answers (firmware or bootloader),
// empty when none does; tried gets every candidate asked, in order.
QString FindAnsweringPort(const QList<PortEntry>& candidates, QStringList* tried,
                          int timeoutMs = ProbeTimeoutMs);

} // namespace qh
