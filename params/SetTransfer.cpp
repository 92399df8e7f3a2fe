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

SetTransfer::SetTransfer(SerialLink& l, ParamExchange::Sender s, uint8_t a, ParamExchange::PollPause pause)
    : link(l), send(std::move(s)), address(a), exchange(
                                                   send, [a] { return a; }, std::move(pause)),
      previousDebug(l.Dispatch().CurrentDebugReceiver()), previousParams(l.Dispatch().CurrentParamReceiver()),
      terminalWasAttached(l.TerminalAttached()) {
    link.AttachTerminal(false);
    link.Dispatch().SetDebugReceiver(this);
    link.Dispatch().SetParamReceiver(&exchange);
}

SetTransfer::~SetTransfer() {
    link.Dispatch().SetDebugReceiver(previousDebug);
    link.Dispatch().SetParamReceiver(previousParams);
    link.AttachTerminal(terminalWasAttached);
}

bool SetTransfer::Read(int set, ParamRecord& out) {
    if (!link.IsOpen()) return false;
    link.PurgeInput();
    exchange.RequestSet(set);
    const bool arrived = TheClock().WaitUntil([&] { return !link.IsOpen() || exchange.Answered(set); },
                                              ParamExchange::ReadWatchMs) &&
                         exchange.Answered(set);
    exchange.ReadWatchExpired(); // the read ends either way
    if (arrived) out = exchange.Record();
    return arrived;
}

bool SetTransfer::Write(int set, const ParamRecord& r) {
    return link.IsOpen() && exchange.WriteSet(set, r) && link.IsOpen() && link.Flush(WriteFlushMs);
}

void SetTransfer::ReceiveVersion(const Payload& p) {
    if (p.length < 2) return;
    version = QStringLiteral("V%1.%2").arg(p[0]).arg(p[1], 2, 10, QLatin1Char('0'));
    versionAnswered = true;
}

QString SetTransfer::ReadVersion() {
    if (!link.IsOpen()) return {};
    versionAnswered = false;
    link.PurgeInput();
    send(proto::VersionRequest, address, {});
    TheClock().WaitUntil([&] { return !link.IsOpen() || versionAnswered; }, ParamExchange::ReadWatchMs);
    return versionAnswered ? version : QString();
}

int SetTransfer::ReadActiveSet() {
    if (!link.IsOpen()) return 0;
    link.PurgeInput();
    exchange.RequestActiveSet();
    int set = 0;
    TheClock().WaitUntil(
        [&] {
            for (int s = ParamExchange::FirstSet; s <= ParamExchange::LastSet; ++s)
                if (exchange.Answered(s)) set = s;
            return !link.IsOpen() || set != 0;
        },
        ParamExchange::ReadWatchMs);
    return set;
}

bool SetTransfer::ReadBackup(BoardBackup& b, int* missing) {
    b.time = QDateTime::currentDateTime();
    b.boardVersion = ReadVersion();
    b.activeSet = ReadActiveSet();
    return ReadAllSets([this](int set, ParamRecord& r) { return Read(set, r); }, b, missing);
}

SetTransfer::Restore SetTransfer::RestoreSet(int set, const ParamRecord& fromFile) {
    ParamRecord onBoard;
    if (!Read(set, onBoard)) return Restore::NotRead;
    const ParamRecord written = RestoredRecord(onBoard, fromFile);
    if (!Write(set, written)) return Restore::NotWritten;
    ParamRecord back;
    if (!Read(set, back)) return Restore::NotRead;
    return back == written ? Restore::Ok : Restore::Differs;
}

bool BackupBeforeUpdate(SetTransfer& board, BackupPolicy policy, const QString& root, Console& out,
                        Dialogs& dialogs, QString& folder) {
    folder.clear();
    if (policy == BackupPolicy::Off) return true;
    const QString caption = QCoreApplication::translate("qh::SetTransfer", "Sicherung");
    if (policy == BackupPolicy::Ask &&
        !dialogs.AskYesNo(
            caption, QCoreApplication::translate("qh::SetTransfer", "Parametersätze vor dem Update sichern?"),
            MsgIcon::Question))
        return true;
    out.Write(QStringLiteral("\n\r") +
                  QCoreApplication::translate("qh::SetTransfer", "Sichere Parametersätze..."),
              Role::Progress);
    BoardBackup b;
    int missing = 0;
    if (!board.ReadBackup(b, &missing)) {
        // Already in its bootloader or without firmware: nothing to back up, the update goes on.
        out.Write(
            QCoreApplication::translate(
                "qh::SetTransfer", "keine Antwort vom Steer-Board (Parametersatz %1) - weiter ohne Sicherung")
                .arg(missing),
            Role::Error);
    } else {
        QString error;
        folder = WriteBackup(root, b, &error);
        if (!folder.isEmpty()) {
            out.Write(QStringLiteral("OK  %1").arg(QDir::toNativeSeparators(folder)), Role::Ok);
            return true;
        }
        out.Write(QCoreApplication::translate("qh::SetTransfer", "FEHLER"), Role::Error);
        out.Write(QStringLiteral("\n\r%1").arg(error), Role::Error);
    }
    if (policy != BackupPolicy::Ask) return true;
    return dialogs.AskYesNo(
        caption,
        QCoreApplication::translate("qh::SetTransfer", "Ohne Sicherung der Parametersätze weitermachen?"),
        MsgIcon::Question);
}

bool RestoreBackup(SetTransfer& board, const BackupFiles& files, const std::vector<int>& sets, Console& out) {
    std::vector<int> chosen = sets;
    if (chosen.empty())
        for (int set = 1; set <= ParamSetCount; ++set)
            if (files.sets[size_t(set - 1)]) chosen.push_back(set);
    bool all = !chosen.empty();
    for (int set : chosen) {
        out.Write(QStringLiteral("\n\r") +
                      QCoreApplication::translate("qh::SetTransfer", "Parametersatz %1 zurückschreiben...")
                          .arg(set),
                  Role::Progress);
        const auto& file = files.sets.at(size_t(set - 1));
        const bool ok = file && board.RestoreSet(set, *file) == SetTransfer::Restore::Ok;
        out.Write(ok ? QStringLiteral("OK") : QCoreApplication::translate("qh::SetTransfer", "FEHLER"),
                  ok ? Role::Ok : Role::Error);
        all = all && ok;
    }
    return all;
}

} // namespace qh
