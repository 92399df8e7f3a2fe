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
class SetTransfer : public DebugReceiver {
public:
    SetTransfer(SerialLink& link, ParamExchange::Sender send, uint8_t address,
                ParamExchange::PollPause pause = {});
    ~SetTransfer() override;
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
    // Version, active set and the five sets; false and the first missing set when one
    // does not arrive.
    bool ReadBackup(BoardBackup& b, int* missing);

    // Writes a set from a file over the board's current one (bytes the file does not hold
    // keep the board's values), reads it back and compares.
    enum class Restore { Ok, NotRead, NotWritten, Differs };
    Restore RestoreSet(int set, const ParamRecord& fromFile);

    void ReceiveVersion(const Payload& p) override;

private:
    SerialLink& link;
    ParamExchange::Sender send;
    uint8_t address;
    ParamExchange exchange;
    DebugReceiver* previousDebug;
    ParamReceiver* previousParams;
    bool terminalWasAttached;
    bool versionAnswered = false;
    QString version;
};

// The backup before a firmware update or an EEPROM re-initialisation, as both programs
// make it: asks first with the setting "ask"; a board that does not answer leaves the
// update to go on without one (with "ask" the user decides). folder: the backup made,
// or empty. False: the user stopped the update.
bool BackupBeforeUpdate(SetTransfer& board, BackupPolicy policy, const QString& root, Console& out,
                        Dialogs& dialogs, QString& folder);

// Writes the sets of a backup folder back (only the sets listed, 1..5; all present when
// empty), each read back and compared, and lists each set as OK or FEHLER. True when
// every written set reads back equal.
bool RestoreBackup(SetTransfer& board, const BackupFiles& files, const std::vector<int>& sets, Console& out);

} // namespace qh
