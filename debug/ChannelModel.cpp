/*
 * Turns the bytes of received frames into what the user sees: labels, display lines, channel
 * values and the version text, along with the fixed texts shown when there is no display data. The
 * functions keep no state between calls, so the callers hold what has to last, such as the index
 * of the activity mark.
 */
#include "debug/ChannelModel.h"

#include <QCoreApplication>

#include "base/Windows1252.h"

namespace qh::channels {

QString DefaultTitle(int channel) {
    return QStringLiteral("Analog%1").arg(channel);
}

// Trims in two passes: the zero or byte 16 sets the end, then both ends move inwards. The bytes 32
// 32 65 32 0 give end 4, begin 2, then end 3, so the text is A; blanks alone give an empty text.
QString LabelText(const Payload& p) {
    int end = 0;
    while (end < LabelLength && p[end] != 0)
        ++end;
    int begin = 0;
    while (begin < end && p[begin] <= 32)
        ++begin;
    while (end > begin && p[end - 1] <= 32)
        --end;
    QString text;
    for (int i = begin; i < end; ++i)
        text += FromWindows1252(p[i]);
    return text;
}

// Apply it once: 0xE2 becomes 0xDF, which a second pass would turn into 0xB0.
uint8_t DisplayCode(uint8_t boardCode) {
    switch (boardCode) {
    case 0xE1:
        return 0xE4; // ä
    case 0xEF:
        return 0xF6; // ö
    case 0xF5:
        return 0xFC; // ü
    case 0xE2:
        return 0xDF; // ß
    case 0xDF:
        return 0xB0; // °
    default:
        return boardCode;
    }
}

QString DisplayLine(const Payload& p) {
    QString text;
    text.reserve(DisplayColumns);
    for (int i = 0; i < DisplayColumns; ++i)
        text += FromWindows1252(DisplayCode(p[i]));
    return text;
}

// Channel c starts at byte 2 + 2c, so channel 31 ends at byte 65 and a frame needs 66 bytes.
std::array<int16_t, AnalogCount> DebugValues(const Payload& p) {
    std::array<int16_t, AnalogCount> v{};
    for (int c = 0; c < AnalogCount; ++c)
        v[size_t(c)] = p.Int16(2 + 2 * c);
    return v;
}

QString Version::Text() const {
    return QString::asprintf("V%d.%02d", major, minor);
}

QString Version::Incompatible() const {
    return QCoreApplication::translate(
               "qh::Version",
               "Steer-Board %1 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:%2 != uC:%3)\n\r"
               "SETTINGS deaktiviert !\n\rUpdatefunktionen noch aktiv !")
        .arg(Text())
        .arg(int(ToolCompatVersion))
        .arg(compat);
}

QString ActivityCharacter(uint32_t index) {
    static const QString cycle[4] = {QStringLiteral("|"), QStringLiteral("/"), QStringLiteral("-"),
                                     QStringLiteral("\\")};
    return cycle[index % 4];
}

namespace {
std::array<QString, 4> RemoteDisplay(const char* text) {
    return {QStringLiteral("--= Quendelhorn  =--"), QString(),
            QCoreApplication::translate("qh::channels", text), QString()};
}
} // namespace

std::array<QString, 4> StartLines() {
    return RemoteDisplay(QT_TRANSLATE_NOOP("qh::channels", " keine Displaydaten "));
}
std::array<QString, 4> NoConnectionLines() {
    return RemoteDisplay(QT_TRANSLATE_NOOP("qh::channels", "  Keine Verbindung  "));
}
std::array<QString, 4> ConnectingLines() {
    return RemoteDisplay(QT_TRANSLATE_NOOP("qh::channels", " Verbinde...        "));
}

} // namespace qh::channels
