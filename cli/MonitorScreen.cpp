/*
 * Turns the state of a BoardModel into rows on stdout: a table redrawn in place, a tab-separated
 * line or a compact JSON object. Each row is built completely from the model before Print receives
 * it, so a row goes out in one piece. Times arrive in microseconds and are converted here. The
 * table needs one thing remembered between calls, its height, which the caller keeps and passes
 * back in.
 */
#include "cli/MonitorScreen.h"

#include "cli/Cli.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace qh::cli::monitor {
namespace {
constexpr int AnalogCount = channels::AnalogCount;
} // namespace

void Print(const QString& text) {
    WriteStdout(text.toLocal8Bit());
}

// One decimal is enough for reading along: 12345678 us becomes "12.3".
QString SecondsText(qint64 us) {
    return QString::number(double(us) / 1e6, 'f', 1);
}

// On a terminal: one table, redrawn in place.
int PrintTable(const BoardModel& m, const QString& port, qint64 us, int previousLines) {
    QStringList out;
    out << QCoreApplication::translate("qhtool", "Steer-Board %1 an %2   %3 s   %4 Datensätze%5")
               .arg(Printable(m.BoardVersion().Text()), Printable(port), SecondsText(us))
               .arg(m.DataFrames())
               .arg(m.Connected() ? QString()
                                  : QCoreApplication::translate("qhtool", "   (Keine Verbindung)"));
    out << QStringLiteral("+--------------------+");
    // Padded and also cut to 20 characters, the width of the border, so a longer text cannot push
    // the right edge out.
    for (const QString& l : m.Display())
        out << QStringLiteral("|%1|").arg(Printable(l).leftJustified(20, QLatin1Char(' '), true));
    out << QStringLiteral("+--------------------+");
    // Channel numbers run down the left half first, then down the right: row r pairs channel r
    // with r + AnalogCount / 2.
    for (int r = 0; r < AnalogCount / 2; ++r) {
        QString row;
        for (int c : {r, r + AnalogCount / 2})
            row += QStringLiteral("%1 %2 %3   ")
                       .arg(c, 2)
                       .arg(Printable(m.ChannelNames()[size_t(c)]).leftJustified(16, QLatin1Char(' '), true))
                       .arg(m.ShowsValues() ? QString::number(m.ChannelValues()[size_t(c)])
                                            : QStringLiteral("??"),
                            6);
        while (row.endsWith(QLatin1Char(' ')))
            row.chop(1);
        out << row;
    }
    QString text;
    // Moves the cursor up over the last table. With 0 lines, at the start or after an event's
    // text, nothing is overwritten. Each line is then erased to its end, so a shorter row leaves
    // no remains of a longer one.
    if (previousLines > 0) text += QStringLiteral("\x1b[%1A").arg(previousLines);
    for (const QString& l : out)
        text += QStringLiteral("\r\x1b[K") + l + QLatin1Char('\n');
    Print(text);
    return int(out.size());
}

// Elsewhere: one line of name=value pairs per refresh.
void PrintLine(const BoardModel& m, qint64 us) {
    QString line = SecondsText(us);
    // The last values of a board that fell silent are no news.
    if (m.Stale()) {
        Print(line + QCoreApplication::translate("qhtool", "\tKeine Verbindung\n"));
        return;
    }
    for (int c = 0; c < AnalogCount; ++c)
        line += QStringLiteral("\t%1=%2").arg(Printable(m.ChannelNames()[size_t(c)]),
                                              m.HaveValues() ? QString::number(m.ChannelValues()[size_t(c)])
                                                             : QStringLiteral("??"));
    Print(line + QLatin1Char('\n'));
}

// The integer division drops what is below a millisecond: 1234567 us gives 1234, then 1.234.
double JsonSeconds(qint64 us) {
    return double(us / 1000) / 1000.0; // milliseconds, as the other outputs count them
}

// Compact form has no line breaks inside, so each object is exactly one line of output.
void PrintJson(const QJsonObject& o) {
    Print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

// With --json: one object per row (its shape is in the README).
void PrintJsonRow(const BoardModel& m, const QString& port, qint64 us) {
    QJsonArray channels, display;
    for (int c = 0; c < AnalogCount; ++c)
        channels.append(
            QJsonObject{{QStringLiteral("name"), m.ChannelNames()[size_t(c)]},
                        {QStringLiteral("value"),
                         m.ShowsValues() ? QJsonValue(m.ChannelValues()[size_t(c)]) : QJsonValue()}});
    for (const QString& l : m.Display())
        display.append(l);
    PrintJson({{QStringLiteral("time"), JsonSeconds(us)},
               {QStringLiteral("port"), port},
               {QStringLiteral("board"), m.BoardVersion().Text()},
               {QStringLiteral("connected"), m.Connected()},
               {QStringLiteral("records"), double(m.DataFrames())},
               {QStringLiteral("display"), display},
               {QStringLiteral("channels"), channels}});
}

} // namespace qh::cli::monitor
