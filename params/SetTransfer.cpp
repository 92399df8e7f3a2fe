/*
 * Moves whole parameter sets between the PC and the board over a serial link, and builds the
 * backup before an update and the later restore on top of that. A SetTransfer takes over the
 * link's receivers while it lives; its calls send a request and then wait until the answer has
 * come in through those receivers, the link has closed or the time is up. BackupBeforeUpdate turns
 * the result of ReadBackup into a decision whether the update goes on. RestoreBackup runs
 * RestoreSet for one set after another and reports each result on the console.
 */
#include "params/SetTransfer.h"

#include "base/Dialogs.h"
#include "base/Wait.h"
#include "link/Protocol.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QDir>

namespace qh {

namespace {
// After the last write frame, time for the driver to put it on the line.
constexpr int WriteFlushMs = 1000;
} // namespace

// The receivers and the terminal state in force now are noted here, before the body replaces them,
// so that the destructor can put them back.
SetTransfer::SetTransfer(SerialLink& l, ParamExchange::Sender s, uint8_t a, ParamExchange::PollPause pause)
    : link(l), send(std::move(s)), address(a), exchange(
                                                   send, [a] { return a; }, std::move(pause)),
      previousDebug(l.Dispatch().CurrentDebugReceiver()), previousParams(l.Dispatch().CurrentParamReceiver()),
      terminalWasAttached(l.TerminalAttached()) {
    // From here on the terminal is detached and incoming answers go to this object: version
    // answers to versionReceiver, parameter sets to exchange. Without this the waits below would
    // run into their time limit.
    link.AttachTerminal(false);
    link.Dispatch().SetDebugReceiver(&versionReceiver);
    link.Dispatch().SetParamReceiver(&exchange);
}

// Puts back what the constructor found. Two objects on one link must therefore end in reverse
// order of their creation, and the link and the earlier receivers must still exist at this point.
SetTransfer::~SetTransfer() {
    link.Dispatch().SetDebugReceiver(previousDebug);
    link.Dispatch().SetParamReceiver(previousParams);
    link.AttachTerminal(terminalWasAttached);
}

// Reads one set and blocks for up to ReadWatchMs. Unless the result is true, out keeps its old
// contents.
bool SetTransfer::Read(int set, ParamRecord& out) {
    if (!link.IsOpen()) return false;
    // Drops input that is still waiting, so that a late answer to an earlier request is not taken
    // for this one.
    link.PurgeInput();
    exchange.RequestSet(set);
    // The wait also ends when the link closes, so its result alone does not prove an answer;
    // Answered is asked once more for that.
    const bool arrived = TheClock().WaitUntil([&] { return !link.IsOpen() || exchange.Answered(set); },
                                              ParamExchange::ReadWatchMs) &&
                         exchange.Answered(set);
    exchange.ReadWatchExpired(); // the read ends either way
    if (arrived) out = exchange.Record();
    return arrived;
}

// The link is checked again after WriteSet because it can close while the set is being sent. True
// means that the data went out, not that the board holds it; RestoreSet reads the set back to find
// that out.
bool SetTransfer::Write(int set, const ParamRecord& r) {
    return link.IsOpen() && exchange.WriteSet(set, r) && link.IsOpen() && link.Flush(WriteFlushMs);
}

// The second byte is padded to two digits: bytes 2 and 5 give "V2.05". A payload of fewer than two
// bytes is ignored, and ReadVersion goes on waiting.
void SetTransfer::TakeVersion(const Payload& p) {
    if (p.length < 2) return;
    version = QStringLiteral("V%1.%2").arg(p[0]).arg(p[1], 2, 10, QLatin1Char('0'));
    versionAnswered = true;
}

QString SetTransfer::ReadVersion() {
    if (!link.IsOpen()) return {};
    // Cleared before the request goes out; otherwise the flag of an earlier call would end the
    // wait at once and return the old version.
    versionAnswered = false;
    link.PurgeInput();
    send(proto::VersionRequest, address, {});
    TheClock().WaitUntil([&] { return !link.IsOpen() || versionAnswered; }, ParamExchange::ReadWatchMs);
    return versionAnswered ? version : QString();
}

// Returns the number of the set the board answers with, or 0 if the link is closed or no answer
// comes in time.
int SetTransfer::ReadActiveSet() {
    if (!link.IsOpen()) return 0;
    link.PurgeInput();
    exchange.RequestActiveSet();
    int set = 0;
    TheClock().WaitUntil(
        [&] {
            // The request names no set, so the answer is found by trying each number in the range.
            for (int s = ParamExchange::FirstSet; s <= ParamExchange::LastSet; ++s)
                if (exchange.Answered(s)) set = s;
            return !link.IsOpen() || set != 0;
        },
        ParamExchange::ReadWatchMs);
    return set;
}

// The version and the active set are asked first, since an answer to either one earns the sets a
// second try. The number of the first missing set goes to missing, which may be null and is left
// alone on Complete.
SetTransfer::BackupRead SetTransfer::ReadBackup(BoardBackup& b, int* missing) {
    b.time = QDateTime::currentDateTime();
    b.boardVersion = ReadVersion();
    b.activeSet = ReadActiveSet();
    // A board that has answered gets a second request for a set that did not come: a
    // short glitch should not cost the backup. One that answered nothing gets none (a
    // board in its bootloader would only make the update wait).
    bool answered = !b.boardVersion.isEmpty() || b.activeSet != 0;
    // One set that arrives is enough to allow retries for those after it: if version and active
    // set stayed silent but set 1 came, a lost set 2 is requested again. A closed link gets no
    // second request.
    const auto read = [&](int set, ParamRecord& r) {
        const bool ok = Read(set, r) || (answered && link.IsOpen() && Read(set, r));
        answered = answered || ok;
        return ok;
    };
    int first = 0;
    if (ReadAllSets(read, b, &first)) return BackupRead::Complete;
    if (missing) *missing = first;
    // A first missing set above 1 means that set 1 did come. With first = 3 the result is Partial
    // even if the version and the active set went unanswered.
    const bool answeredAnything = !b.boardVersion.isEmpty() || b.activeSet != 0 || first > 1;
    return answeredAnything ? BackupRead::Partial : BackupRead::NoAnswer;
}

bool SetTransfer::LinkOpen() const {
    return link.IsOpen();
}

// The board's set is read first because the record to write is made from it and the file together;
// if that read fails, nothing is written. The set read back is compared with the record that went
// out, not with the file.
SetTransfer::Restore SetTransfer::RestoreSet(int set, const ParamRecord& fromFile) {
    ParamRecord onBoard;
    if (!Read(set, onBoard)) return Restore::NotRead;
    const ParamRecord written = RestoredRecord(onBoard, fromFile);
    if (!Write(set, written)) return Restore::NotWritten;
    ParamRecord back;
    if (!Read(set, back)) return Restore::NotReadBack;
    return back == written ? Restore::Ok : Restore::Differs;
}

// The result carries the outcome and, in goOn, whether the update may proceed. Paths that return
// without setting goOn leave it at its default.
UpdateBackup BackupBeforeUpdate(SetTransfer& board, BackupPolicy policy, const QString& root, Console& out,
                                Dialogs& dialogs) {
    UpdateBackup result;
    if (policy == BackupPolicy::Off) return result;
    const QString caption = QCoreApplication::translate("SetTransfer", "Sicherung");
    if (policy == BackupPolicy::Ask) {
        // No goes on without a backup: the way out before the board is touched is Cancel.
        const Reply r = dialogs.AskYesNoCancel(
            caption, QCoreApplication::translate("SetTransfer", "Parametersätze vor dem Update sichern?"),
            MsgIcon::Question, Reply::No);
        if (r == Reply::Cancel) {
            result.goOn = false;
            out.Write(QStringLiteral("\n\r") +
                          QCoreApplication::translate("SetTransfer",
                                                      "Abgebrochen; am Board wurde nichts geändert."),
                      Role::Error);
            return result;
        }
        if (r == Reply::No) return result;
    }
    out.Write(QStringLiteral("\n\r") +
                  QCoreApplication::translate("SetTransfer", "Sichere Parametersätze..."),
              Role::Progress);
    BoardBackup b;
    int missing = 0;
    const SetTransfer::BackupRead read = board.ReadBackup(b, &missing);
    if (read == SetTransfer::BackupRead::NoAnswer) {
        // Already in its bootloader or without firmware: nothing to back up, the update goes on.
        result.outcome = UpdateBackup::NoAnswer;
        out.Write(
            QCoreApplication::translate(
                "SetTransfer", "keine Antwort vom Steer-Board (Parametersatz %1) - weiter ohne Sicherung")
                .arg(missing),
            Role::Error);
        // Only Ask puts the question here; under other policies a silent board does not stop the
        // update.
        if (policy != BackupPolicy::Ask) return result;
        result.goOn = dialogs.AskYesNo(
            caption,
            QCoreApplication::translate("SetTransfer", "Ohne Sicherung der Parametersätze weitermachen?"),
            MsgIcon::Question);
        return result;
    }
    if (read == SetTransfer::BackupRead::Partial) {
        // The firmware runs but a set went missing: an update now would lose that set for good.
        result.outcome = UpdateBackup::Partial;
        out.Write(QCoreApplication::translate("SetTransfer", "FEHLER"), Role::Error);
        out.Write(
            QStringLiteral("\n\r") +
                (board.LinkOpen()
                     ? QCoreApplication::translate(
                           "SetTransfer", "Parametersatz %1 kam nicht an (keine Antwort vom Steer-Board).")
                     : QCoreApplication::translate("SetTransfer",
                                                   "Parametersatz %1 kam nicht an (Verbindung verloren)."))
                    .arg(missing),
            Role::Error);
    } else {
        QString error;
        // An empty folder name is the sign of failure, and error then holds the text shown below.
        result.folder = WriteBackup(root, b, &error);
        if (!result.folder.isEmpty()) {
            result.outcome = UpdateBackup::Saved;
            out.Write(QStringLiteral("OK  %1").arg(QDir::toNativeSeparators(result.folder)), Role::Ok);
            // Notes are printed in the error role although the backup counts as saved, so that
            // they stand out.
            for (const QString& note : BackupNotes(b))
                out.Write(QStringLiteral("\n\r") + note, Role::Error);
            return result;
        }
        result.outcome = UpdateBackup::NotWritten;
        out.Write(QCoreApplication::translate("SetTransfer", "FEHLER"), Role::Error);
        out.Write(QStringLiteral("\n\r%1").arg(error), Role::Error);
    }
    // Reached with an incomplete backup or one that could not be written. Under Ask the user may
    // still go on; otherwise the update stops here.
    if (policy == BackupPolicy::Ask) {
        result.goOn = dialogs.AskYesNo(
            caption,
            QCoreApplication::translate("SetTransfer", "Ohne Sicherung der Parametersätze weitermachen?"),
            MsgIcon::Question);
        if (result.goOn) return result;
    }
    result.goOn = false;
    out.Write(QStringLiteral("\n\r") + QCoreApplication::translate(
                                           "SetTransfer",
                                           "Abgebrochen ohne vollständige Sicherung; am Board wurde nichts "
                                           "geändert."),
              Role::Error);
    return result;
}

namespace {
QString SetList(const std::vector<int>& sets) {
    QStringList parts;
    for (int set : sets)
        parts << QString::number(set);
    return parts.join(QStringLiteral(", "));
}
} // namespace

// An empty list of sets stands for every set the backup has a file for. Set numbers count from 1
// and the arrays from 0, so a number passed in must lie between 1 and ParamSetCount. True only if
// each chosen set came back with both its values and its name.
bool RestoreBackup(SetTransfer& board, const BackupFiles& files, const std::vector<int>& sets, Console& out) {
    std::vector<int> chosen = sets;
    if (chosen.empty())
        for (int set = 1; set <= ParamSetCount; ++set)
            if (files.sets[size_t(set - 1)]) chosen.push_back(set);
    std::vector<int> failed, notAttempted, nameChanged;
    int restored = 0;
    bool boardGone = false;
    for (int set : chosen) {
        // After a set failed for want of an answer, the rest are only listed as not attempted. A
        // missing file or a set read back different does not lead here, so the next set is still
        // tried.
        if (boardGone) {
            notAttempted.push_back(set);
            continue;
        }
        out.Write(
            QStringLiteral("\n\r") +
                QCoreApplication::translate("SetTransfer", "Parametersatz %1 zurückschreiben...").arg(set),
            Role::Progress);
        // Without a file the board is not touched; NotRead stands in as the result, and the cause
        // below tells the two cases apart.
        const auto& file = files.sets.at(size_t(set - 1));
        const SetTransfer::Restore r = file ? board.RestoreSet(set, *file) : SetTransfer::Restore::NotRead;
        if (r == SetTransfer::Restore::Ok) {
            // The values are back; a name the backup could not hold is not the board's.
            const bool nameKept = !files.nameNotKept.at(size_t(set - 1));
            if (nameKept) {
                ++restored;
                out.Write(QStringLiteral("OK"), Role::Ok);
            } else {
                // Such a set counts neither as restored nor as failed. With five sets chosen and
                // one of them here, the summary says 4 of 5 and the function returns false.
                nameChanged.push_back(set);
                out.Write(QCoreApplication::translate("SetTransfer", "Werte OK, Name nicht wie gesichert"),
                          Role::Error);
            }
            for (const QString& note : files.notes.at(size_t(set - 1)))
                out.Write(QStringLiteral("\n\r  ") + note, Role::Progress);
            continue;
        }
        failed.push_back(set);
        QString cause;
        // The order matters: a missing file also carries NotRead, and a lost link can show up as
        // any of the failed results, so both are tested before the result itself.
        if (!file)
            cause = QCoreApplication::translate("SetTransfer", "keine Datei");
        else if (!board.LinkOpen())
            cause = QCoreApplication::translate("SetTransfer", "Verbindung verloren");
        else if (r == SetTransfer::Restore::Differs)
            cause = QCoreApplication::translate("SetTransfer", "zurückgelesen ungleich");
        else
            cause = QCoreApplication::translate("SetTransfer", "keine Antwort vom Steer-Board");
        // The addition tells the user whether the set on the board may have changed: not after
        // NotRead, but after NotReadBack the new values were sent.
        if (r == SetTransfer::Restore::NotRead)
            cause += QCoreApplication::translate("SetTransfer", ", nicht geschrieben");
        if (r == SetTransfer::Restore::NotReadBack)
            cause += QCoreApplication::translate("SetTransfer", ", geschrieben, nicht zurückgelesen");
        out.Write(QCoreApplication::translate("SetTransfer", "FEHLER (%1)").arg(cause), Role::Error);
        // A board that does not answer will not answer the next set either.
        boardGone = file && r != SetTransfer::Restore::Differs;
    }
    QString summary = QCoreApplication::translate("SetTransfer", "%1 von %2 Sätzen zurückgeschrieben")
                          .arg(restored)
                          .arg(chosen.size());
    if (!failed.empty())
        summary += QCoreApplication::translate("SetTransfer", "; FEHLER: Satz %1").arg(SetList(failed));
    if (!nameChanged.empty())
        summary += QCoreApplication::translate("SetTransfer", "; Name nicht wie gesichert: Satz %1")
                       .arg(SetList(nameChanged));
    if (!notAttempted.empty())
        summary += QCoreApplication::translate("SetTransfer", "; nicht versucht: Satz %1")
                       .arg(SetList(notAttempted));
    // With nothing chosen, 0 of 0 would count as complete; the test for an empty list makes that a
    // failure.
    const bool all = !chosen.empty() && restored == int(chosen.size());
    out.Write(QStringLiteral("\n\r") + summary, all ? Role::Ok : Role::Error);
    return all;
}

} // namespace qh
