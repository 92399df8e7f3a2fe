/*
 * Writes a controller's flash by running avrdude with an ISP programmer, with a backup before it
 * and an EEPROM restore after it, both optional. ReadBackup has avrdude read into a provisional
 * folder and commits it only when every expected file has content. RunIspFlash then writes, and
 * offers the restore only if such a folder exists. avrdude is started through setup.run, and
 * setup.stopped, where set, tells whether the user broke off. IspRunResult collects how far the
 * run came, and the console gets a closing summary unless the run ended early.
 */
#include "firmware/IspFlow.h"

#include "base/Dialogs.h"
#include "base/SafeFile.h"
#include "params/ParamFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace qh {

namespace {

void Line(Console& out, const QString& text, Role role = Role::Progress) {
    out.Write(QStringLiteral("\n\r") + text, role);
}

// Shows the command in its text form; what gets run is its argList.
void ShowCall(Console& out, const AvrdudeCommand& cmd) {
    out.Write(QStringLiteral("\n\r") + AvrdudeProgramName() + QStringLiteral(" ") + cmd.arguments +
                  QStringLiteral("\n\r"),
              Role::Progress);
}

// What the backup folder holds, for a reader who finds it later.
bool WriteIspInfo(const QString& path, const AvrdudeConfig& config, const IspBackupCommands& backup,
                  const QDateTime& time, QString* error) {
    ProfileText ini;
    const char* section = "IspBackup";
    ini.Write(section, "Part", backup.part.toUtf8());
    ini.Write(section, "Programmer", config.programmer.toUtf8());
    ini.Write(section, "Port", config.port.toUtf8());
    ini.Write(section, "Files", backup.files.join(QLatin1Char(',')).toUtf8());
    ini.Write(section, "Time", time.toString(Qt::ISODate).toUtf8());
    return SaveProfile(path, ini, error);
}

// A filled folder means success. Otherwise problem holds the text for the user, or notStarted is
// set; after a stop by the user all three stay at their defaults.
struct BackupAttempt {
    QString folder; // made whole
    QString problem;
    bool notStarted = false;
};

// Each early return leaves the provisional folder uncommitted, so folder stays empty and the
// caller sees that there is no usable backup.
BackupAttempt ReadBackup(const AvrdudeConfig& config, const IspBackupCommands& backup,
                         const IspRunSetup& setup, Console& out) {
    BackupAttempt a;
    Line(out, QCoreApplication::translate(
                  "qh::IspFlow", "Sichere EEPROM, Flash und Fuses über das ISP-Programmiergerät..."));
    ShowCall(out, backup.read);
    PartialBackupFolder folder(setup.backupRoot);
    if (!folder.Valid(&a.problem)) return a;
    // avrdude gets the names alone: a drive letter or a ':' in the path would end its -U field.
    const int exit = setup.run(backup.read.argList, folder.Path());
    if (exit == AvrdudeNotStarted) {
        a.notStarted = true;
        return a;
    }
    // Asked before the exit code is judged, so that a run the user broke off is not reported as an
    // avrdude error. The caller asks again and ends there.
    if (setup.stopped && setup.stopped()) return a;
    if (exit != 0) {
        a.problem = QCoreApplication::translate("qh::IspFlow", "avrdude endete mit %1").arg(exit);
        return a;
    }
    QStringList missing;
    for (const QString& file : backup.files) {
        // An exit code of 0 is not enough. QFileInfo gives size 0 for a file that does not exist,
        // so this catches absent and empty files alike, and the loop goes on to name them all in
        // one message.
        if (QFileInfo(folder.FilePath(file)).size() <= 0) missing << file;
        SyncFile(folder.FilePath(file));
    }
    if (!missing.isEmpty()) {
        a.problem = QCoreApplication::translate("qh::IspFlow", "avrdude hat %1 nicht geschrieben")
                        .arg(missing.join(QStringLiteral(", ")));
        return a;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Written before the commit, so a finished folder includes its description; if that fails, the
    // backup counts as failed. The same time goes into the file and the folder name.
    if (!WriteIspInfo(folder.FilePath(QStringLiteral("isp.txt")), config, backup, now, &a.problem)) return a;
    a.folder = folder.Commit(BackupFolderName(now, QStringLiteral("ISP-") + backup.part), &a.problem);
    return a;
}

} // namespace

// Runs backup, write and restore in that order. A run that is stopped, or whose avrdude does not
// start during backup or write, returns at once without the summary.
IspRunResult RunIspFlash(const AvrdudeConfig& config, const AvrdudeCommand& write, const QString& writeFolder,
                         const IspBackupCommands& backup, const IspRunSetup& setup, Console& out,
                         Dialogs& dialogs) {
    IspRunResult r;
    const auto stopped = [&] { return setup.stopped && setup.stopped(); };
    const QString caption = QCoreApplication::translate("qh::IspFlow", "Sicherung");
    // Off skips the backup, Ask leaves it to the user, and any other policy makes it without a
    // question.
    bool wanted = setup.backup != BackupPolicy::Off;
    if (setup.backup == BackupPolicy::Ask)
        wanted = dialogs.AskYesNo(
            caption,
            QCoreApplication::translate("qh::IspFlow",
                                        "EEPROM, Flash und Fuses des Controllers vor dem Schreiben sichern?"),
            MsgIcon::Question);
    if (wanted) {
        const BackupAttempt a = ReadBackup(config, backup, setup, out);
        if (a.notStarted || stopped()) {
            r.backupOk = false;
            return r;
        }
        r.backupFolder = a.folder;
        r.backupOk = !a.folder.isEmpty();
        if (r.backupOk) {
            Line(out, QCoreApplication::translate("qh::IspFlow", "Sicherung: %1 ")
                          .arg(QDir::toNativeSeparators(a.folder)));
            out.Write(QStringLiteral("OK"), Role::Ok);
        } else {
            Line(out,
                 QCoreApplication::translate("qh::IspFlow",
                                             "FEHLER: die Sicherung über ISP ist misslungen (%1).")
                     .arg(a.problem),
                 Role::Error);
            // Going on without a backup needs an explicit yes. backupFolder then stays empty, so
            // no restore is offered after the write.
            if (!dialogs.AskYesNo(caption,
                                  QCoreApplication::translate(
                                      "qh::IspFlow",
                                      "Die Sicherung von EEPROM, Flash und Fuses ist misslungen: %1\n\nOhne "
                                      "Sicherung schreiben? Das EEPROM mit den Parametersätzen geht dabei "
                                      "verloren.")
                                      .arg(a.problem),
                                  MsgIcon::Warning)) {
                Line(out,
                     QCoreApplication::translate("qh::IspFlow", "ABBRUCH: nichts geschrieben.") +
                         QStringLiteral("\n\r"),
                     Role::Error);
                return r;
            }
        }
        out.Write(QStringLiteral("\n\r"));
    }

    ReportIspCommand(out, write);
    // Set before the call, so it records the attempt only; writeExit tells how it ended.
    r.written = true;
    r.writeExit = setup.run(write.argList, writeFolder);
    if (r.writeExit == AvrdudeNotStarted || stopped()) return r;

    // A non-zero writeExit does not skip this: a write that failed midway may already have cost
    // the EEPROM its contents.
    if (!r.backupFolder.isEmpty()) {
        bool restore = setup.restore == EepromRestore::Yes;
        if (setup.restore == EepromRestore::Ask)
            restore = dialogs.AskYesNoDefaultYes(
                QCoreApplication::translate("qh::IspFlow", "EEPROM"),
                QCoreApplication::translate(
                    "qh::IspFlow", "Das EEPROM (die Parametersätze) aus der Sicherung %1 zurückschreiben?")
                    .arg(QDir::toNativeSeparators(r.backupFolder)),
                MsgIcon::Question);
        // Stands unless the restore really runs; NotOffered is thus left for runs without a
        // backup.
        r.restore = IspRunResult::Restore::Declined;
        if (restore) {
            Line(out, QCoreApplication::translate("qh::IspFlow",
                                                  "Schreibe das EEPROM aus der Sicherung zurück..."));
            ShowCall(out, backup.restore);
            // Runs inside the backup folder, because avrdude is given bare file names there too.
            const int exit = setup.run(backup.restore.argList, r.backupFolder);
            r.restore = exit == 0 ? IspRunResult::Restore::Done : IspRunResult::Restore::Failed;
        }
    }

    // What happened, in three lines.
    Line(out, r.backupFolder.isEmpty() ? QCoreApplication::translate("qh::IspFlow", "ISP gelesen: nichts")
                                       : QCoreApplication::translate("qh::IspFlow", "ISP gelesen: %1 in %2")
                                             .arg(backup.files.join(QStringLiteral(", ")),
                                                  QDir::toNativeSeparators(r.backupFolder)));
    // The file shown is the first argument containing "flash:w:"; value(0) gives an empty text
    // when there is none, where an index would be out of range.
    Line(out,
         QCoreApplication::translate("qh::IspFlow", "ISP geschrieben: %1 (avrdude: %2)")
             .arg(write.argList.filter(QStringLiteral("flash:w:")).value(0), QString::number(r.writeExit)),
         r.writeExit == 0 ? Role::Progress : Role::Error);
    switch (r.restore) {
    case IspRunResult::Restore::NotOffered:
        Line(out,
             QCoreApplication::translate("qh::IspFlow", "EEPROM zurückgeschrieben: nein (keine Sicherung)"));
        break;
    case IspRunResult::Restore::Declined:
        Line(out, QCoreApplication::translate("qh::IspFlow", "EEPROM zurückgeschrieben: nein"));
        break;
    case IspRunResult::Restore::Done:
        Line(out, QCoreApplication::translate("qh::IspFlow", "EEPROM zurückgeschrieben: %1")
                      .arg(QDir::toNativeSeparators(r.backupFolder + QLatin1Char('/') + IspEepromFile)));
        break;
    case IspRunResult::Restore::Failed:
        Line(out, QCoreApplication::translate("qh::IspFlow", "EEPROM zurückgeschrieben: FEHLER"),
             Role::Error);
        break;
    }
    out.Write(QStringLiteral("\n\r"));
    return r;
}

} // namespace qh
