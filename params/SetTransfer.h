#pragma once
#include "base/Console.h"
#include "link/ReceiveDispatch.h"
#include "params/ParamBackup.h"
#include "params/ParamExchange.h"

#include <QString>

namespace qh {

class Dialogs;
class SerialLink;

// Whole parameter sets read and written on the editor's exchange, for backup and
// restore. While it lives it takes the parameter frames and the version answer of
// the dispatch and keeps the frames out of the terminal; it gives all back when it ends.
class SetTransfer {
public:
    SetTransfer(SerialLink& link, ParamExchange::Sender send, uint8_t address,
                ParamExchange::PollPause pause = {});
    ~SetTransfer();
    SetTransfer(const SetTransfer&) = delete;
    SetTransfer& operator=(const SetTransfer&) = delete;

    // One set with the read watch; false when it does not arrive.
    bool Read(int set, ParamRecord& out);
    bool Write(int set, const ParamRecord& r);
    // "V0.74"; empty when the firmware does not answer within the read watch.
    QString ReadVersion();
    // The set the board has active; 0 when it does not say. Only before the first Read:
    // the answer is told apart from a set read only by coming first.
    int ReadActiveSet();
    // Version, active set and the five sets, up to the first set that does not arrive
    // when asked twice (in *missing). NoAnswer: the board answered nothing at all (in its bootloader,
    // no firmware); Partial: it answered something, then a set did not arrive.
    enum class BackupRead { Complete, NoAnswer, Partial };
    BackupRead ReadBackup(BoardBackup& b, int* missing);

    // Writes a set from a file over the board's current one (bytes the file does not hold
    // keep the board's values), reads it back and compares. NotRead: nothing was written;
    // NotReadBack: written, but the read back did not arrive.
    enum class Restore { Ok, NotRead, NotWritten, NotReadBack, Differs };
    Restore RestoreSet(int set, const ParamRecord& fromFile);
    bool LinkOpen() const;

private:
    // The one debug frame the transfer takes: the version answer.
    struct VersionReceiver : DebugReceiver {
        explicit VersionReceiver(SetTransfer& t) : transfer(t) {}
        void ReceiveVersion(const Payload& p) override { transfer.TakeVersion(p); }
        SetTransfer& transfer;
    };
    void TakeVersion(const Payload& p);

    SerialLink& link;
    ParamExchange::Sender send;
    uint8_t address;
    ParamExchange exchange;
    DebugReceiver* previousDebug;
    ParamReceiver* previousParams;
    bool terminalWasAttached;
    bool versionAnswered = false;
    QString version;
    VersionReceiver versionReceiver{*this};
};

// The backup before a firmware update or an EEPROM re-initialisation, as both programs
// make it: asks first with the setting "ask". Only a board that answers nothing at all
// lets the update go on without one; when some sets answered or the backup cannot be
// written, the update stops (with "ask" the user decides).
struct UpdateBackup {
    enum Outcome {
        Saved,      // all five sets in a new folder
        Skipped,    // the setting is off, or the user chose no backup
        NoAnswer,   // no set answered
        Partial,    // some sets answered, then one did not
        NotWritten, // all five arrived, the folder could not be written
    };
    Outcome outcome = Skipped;
    QString folder; // the backup made, or empty
    bool goOn = true;
};
UpdateBackup BackupBeforeUpdate(SetTransfer& board, BackupPolicy policy, const QString& root, Console& out,
                                Dialogs& dialogs);

// Writes the sets of a backup folder back (only the sets listed, 1..5; all present when
// empty), each read back and compared, and lists each set as OK or FEHLER with the
// cause. A board that stops answering (or a lost port) ends the restore: the sets after
// it are listed as not attempted. The values the editor would not offer are listed under
// their set. Ends with one summary line. True when every set reads back equal and
// holds the name the board had.
bool RestoreBackup(SetTransfer& board, const BackupFiles& files, const std::vector<int>& sets, Console& out);

} // namespace qh
