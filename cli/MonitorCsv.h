#pragma once
#include "base/SafeFile.h"
#include "cli/Cli.h"
#include "debug/ChannelModel.h"
#include "debug/ScopeCsv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace qh::cli::monitor {

constexpr size_t MaxRowsBeforeNames = 100000; // 'D' frames kept until the names are in
using Row = std::array<double, channels::AnalogCount>;

// The CSV of a monitor run, written as the rows come. Rows wait until the board's
// names are in; a board with other names after a return continues in a new file
// beside the first (name-2.csv, ...), so that every file has one header and loads
// in the scope window as it is.
class CsvOut {
public:
    explicit CsvOut(QString p) : path(std::move(p)) {}
    bool Enabled() const { return !path.isEmpty(); }

    void Add(const Row& row) {
        if (!Enabled()) return;
        if (writer.IsOpen() && namesKnown)
            writer.AddRow(row);
        else if (pending.size() < MaxRowsBeforeNames)
            pending.push_back(row);
        else
            dropped = true;
    }
    // A return: the rows wait for the names again. Rows of the board before, which left
    // before all its names were in, go to the file under the names it gave.
    bool NamesUnknown(const QStringList& namesSoFar) {
        if (Enabled() && !namesKnown && !pending.empty() && !NamesKnown(namesSoFar)) return false;
        namesKnown = false;
        return !failed;
    }
    // The names are in: the rows go on in the file that has them as its header.
    bool NamesKnown(const QStringList& names) {
        if (!Enabled() || namesKnown) return true;
        namesKnown = true;
        if (writer.IsOpen() && names != titles) {
            if (!CloseFile()) return false;
            ++fileNumber;
            // Beside the first, spelt as the user gave it.
            const QFileInfo info(path);
            const QString name = info.suffix().isEmpty()
                                     ? QStringLiteral("%1-%2").arg(info.fileName()).arg(fileNumber)
                                     : QStringLiteral("%1-%2.%3")
                                           .arg(info.completeBaseName())
                                           .arg(fileNumber)
                                           .arg(info.suffix());
            const QString next = path.left(path.size() - info.fileName().size()) + name;
            Say(QCoreApplication::translate("MonitorCommand",
                                            "Andere Kanalnamen: die Aufzeichnung geht in %1 weiter.\n")
                    .arg(next));
            current = next;
        }
        if (!writer.IsOpen()) {
            if (current.isEmpty()) current = path;
            QString err;
            if (!writer.Open(current, names, QLatin1Char('.'), &err)) return Fail(err);
            titles = names;
        }
        for (const Row& row : pending)
            writer.AddRow(row);
        pending.clear();
        return Check();
    }
    // False once a write failed (said once).
    bool Check() {
        if (writer.IsOpen() && !writer.FlushIfDue()) return Fail(writer.Error());
        return !failed;
    }
    bool Finish(const QStringList& names) {
        if (!Enabled() || failed) return !failed;
        if (!writer.IsOpen() && !NamesKnown(names)) return false;
        if (!CloseFile()) return false;
        if (dropped)
            PrintError(QStringLiteral("the board never sent all names; only the first %1 records were kept")
                           .arg(MaxRowsBeforeNames));
        return true;
    }

    std::function<void(const QString&)> Say;

private:
    bool Fail(const QString& err) {
        if (!failed) PrintError(err);
        failed = true;
        return false;
    }
    bool CloseFile() {
        QString err;
        if (!writer.Close(&err)) return Fail(err);
        Say(QCoreApplication::translate("qhtool", "%1 Datensätze in %2 geschrieben.\n")
                .arg(writer.Rows())
                .arg(current));
        return true;
    }

    QString path, current;
    CsvWriter writer;
    QStringList titles;
    std::vector<Row> pending;
    int fileNumber = 1;
    bool namesKnown = false;
    bool dropped = false;
    bool failed = false;
};

} // namespace qh::cli::monitor
