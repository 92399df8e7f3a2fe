#pragma once
#include "debug/ChannelModel.h"
#include "debug/DebugSession.h"
#include "link/ReceiveDispatch.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <functional>

class QTimer;

namespace qh {

class SerialLink;

// What the board on the line has told us, and what its silence or loss means: one
// model for the debug window, qhtool monitor and the replays of both. The receive
// dispatch feeds it, the poll (Tick) drives it, the views draw or print it from its
// signals. Widget-free.
class BoardModel : public QObject, public DebugReceiver {
    Q_OBJECT
public:
    static constexpr int ChannelCount = channels::AnalogCount;
    using Values = std::array<int16_t, ChannelCount>;
    using Names = std::array<QString, ChannelCount>;
    using DisplayLines = std::array<QString, channels::DisplayLines>;

    // Waiting: not synchronised yet (or again after a resynchronisation); Connected: the
    // board answers; Silent: the watchdog ran out; Lost: the port is gone.
    enum class Link { Waiting, Connected, Silent, Lost };

    explicit BoardModel(PollSchedule::Sender send, QObject* parent = nullptr);

    // The poll cycle, its stored inputs and the frames outside it.
    DebugSession session;

    const Names& ChannelNames() const { return names; }
    QStringList Titles() const { return QStringList(names.begin(), names.end()); }
    const Values& ChannelValues() const { return values; }
    // Values arrived since the start or the last loss of the port.
    bool HaveValues() const { return haveValues; }
    // The values stand for the board now: they came, and it has not fallen silent or
    // been lost since the last of them.
    bool ShowsValues() const { return haveValues && !stale; }
    // Silent or lost since the last data frame.
    bool Stale() const { return stale; }
    const DisplayLines& Display() const { return display; }
    const channels::Version& BoardVersion() const { return session.BoardVersion(); }
    bool VersionKnown() const { return session.poll.state.versionKnown; }
    bool Incompatible() const { return incompatible; }
    bool NamesComplete() const { return namesComplete; }
    quint64 DataFrames() const { return dataFrames; }
    Link LinkState() const { return link; }
    // Synchronised, and not silent since its last data.
    bool Connected() const { return !stale && session.poll.state.debugOutActive; }
    // The motor test was on in the last poll cycle.
    bool MotorTestRunning() const { return motorTest; }

    // The poll's clock: a cycle every PollSchedule::TickMs while PollTimer() runs; the
    // views start and stop it. Each cycle first has the link hand on what came since the
    // last one (SerialLink::ReadForCycle: the board's answers to one tick are read together
    // at the next, one wake instead of one a frame), then runs with inputs() (the stored
    // inputs when unset).
    void SetPollSource(SerialLink* link, std::function<PollInputs()> inputs = {});
    QTimer* PollTimer() const { return pollTimer; }
    void PollOnce();
    // Called at the start of every cycle, after the read (the window's pending motor stop).
    std::function<void()> beforeCycle;

    // One poll cycle. When the watchdog runs out the board counts as silent: the display
    // says so and the values are no news; a motor test goes on (it sends only 't' frames,
    // which a board need not answer), only the port's loss ends it.
    void Tick(const PollInputs& in);
    // The watchdog's verdict from outside the cycle (a recording's mark).
    void FellSilent();
    // The port is gone: nothing shown is the board's any more, and motors must stop.
    void PortLost();
    // Another board may be on the line now: version, names and values are read anew.
    void LinkRestored();
    // The names are asked for again from the first (a window shown anew).
    void RequestNames();
    // A new device address: start over as with a new board.
    void Reconnect();
    // Texts of the program's own on the display (connecting, started); shown at once.
    void ShowLines(const DisplayLines& lines);
    // Back to the state of a fresh start (a replay moving back to its beginning).
    void Reset();

    // DebugReceiver
    void ReceiveDebugData(const Payload& p) override;
    void ReceiveAnalogLabel(uint8_t index, const Payload& p) override;
    void ReceiveDisplayLine(uint8_t line, const Payload& p) override;
    void ReceiveSyncReply() override;
    void ReceiveVersion(const Payload& p) override;
    void ResetNoDataTicks() override { session.ResetNoDataTicks(); }

signals:
    void Polled();                                           // a cycle ran
    void DataReceived(const qh::BoardModel::Values& values); // each 'D' frame
    void NameChanged(int channel);
    void NamesCompleted();
    void NamesReset();
    void DisplayChanged(int line); // -1: all four lines
    void VersionReceived(bool compatible);
    void LinkChanged(qh::BoardModel::Link link);
    // The watchdog ran out (a recording marks it).
    void WatchdogRanOut();
    // A label reply with an index no channel has. Reported, not shown: a view shows its box
    // once the read that brought the frame has returned.
    void BadLabelIndex(int index);
    // The motors must be stopped at once (the port was lost).
    void MotorsMustStop();

private:
    void SetLink(Link to);
    void SetDisplay(const DisplayLines& lines);
    void ResetNames();

    QTimer* pollTimer;
    SerialLink* pollLink = nullptr;
    std::function<PollInputs()> pollInputs;
    Names names;
    Values values{};
    DisplayLines display;
    Link link = Link::Waiting;
    quint64 dataFrames = 0;
    bool haveValues = false;
    bool stale = false; // silent or lost since the last data frame
    bool namesComplete = false;
    bool incompatible = false;
    bool motorTest = false;
};

} // namespace qh
