#pragma once
#include "cli/Cli.h"
#include "debug/BoardModel.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

namespace qh::cli::monitor {

void Print(const QString& text);
void PrintJson(const QJsonObject& o);
// Seconds since the start, as the rows show them.
double JsonSeconds(qint64 us);
// The three ways a row is shown: a table redrawn in place on a terminal (returns its
// lines), a line of name=value pairs, a JSON object.
int PrintTable(const BoardModel& m, const QString& port, qint64 us, int previousLines);
void PrintLine(const BoardModel& m, qint64 us);
void PrintJsonRow(const BoardModel& m, const QString& port, qint64 us);

// Quiet: nothing but errors (a recording read into a CSV for another command).
enum class Style { Table, Lines, Json, Quiet };

// What a run shows, the same whether the bytes come from the port or a recording.
struct Screen {
    Style style = Style::Lines;
    QString port;
    int shownLines = 0;

    // Texts between the rows; with --json they go to stderr, so stdout stays JSON.
    void Say(const QString& text) const {
        if (style == Style::Quiet) return;
        if (style == Style::Json)
            std::fputs(PrintableLines(text).toLocal8Bit().constData(), stderr);
        else
            Out().Write(text);
    }
    void Event(const char* name, const QString& text, const QString& detail, qint64 us) {
        if (style == Style::Quiet) return;
        if (style == Style::Json)
            PrintJson({{QStringLiteral("time"), JsonSeconds(us)},
                       {QStringLiteral("event"), QLatin1String(name)},
                       {QStringLiteral("port"), detail}});
        else
            Out().Write(text);
        shownLines = 0; // the table starts afresh below the event's line
    }
    void Lost(qint64 us) {
        Event("lost",
              QCoreApplication::translate("qhtool", "Verbindung zu %1 verloren, warte auf das Gerät...\n")
                  .arg(Printable(port)),
              port, us);
    }
    void Back(const QString& device, qint64 us) {
        Event("reconnected",
              QCoreApplication::translate("qhtool", "Verbindung wiederhergestellt: %1\n")
                  .arg(Printable(device)),
              device, us);
    }
    void Started(const BoardModel& m) const {
        Say(QCoreApplication::translate("qhtool", "Steer-Board %1 (kompatibel), lese die Kanalnamen...\n")
                .arg(Printable(m.BoardVersion().Text())));
    }
    void ShowRow(const BoardModel& m, qint64 us) {
        switch (style) {
        case Style::Table:
            shownLines = PrintTable(m, port, us, shownLines);
            break;
        case Style::Lines:
            PrintLine(m, us);
            break;
        case Style::Json:
            PrintJsonRow(m, port, us);
            break;
        case Style::Quiet:
            break;
        }
    }
};

} // namespace qh::cli::monitor
