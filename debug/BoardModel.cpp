/*
 * Turns the board's frames and the poll timer's ticks into one stored state and signals its
 * changes. PollOnce reads the link, then runs the session's tick, whose watchdog can lead to
 * FellSilent. The Receive methods store what a frame brought, and some also move the link state.
 * Whether values are current rests on haveValues and stale together, which silence, loss and new
 * data change differently.
 */
#include "debug/BoardModel.h"

#include "link/SerialLink.h"

#include <QTimer>

namespace qh {

BoardModel::BoardModel(PollSchedule::Sender send, QObject* parent)
    : QObject(parent), session(std::move(send)), pollTimer(new QTimer(this)),
      display(channels::StartLines()) {
    pollTimer->setObjectName(QStringLiteral("pollTimer"));
    pollTimer->setInterval(PollSchedule::TickMs);
    pollTimer->setTimerType(Qt::PreciseTimer);
    connect(pollTimer, &QTimer::timeout, this, &BoardModel::PollOnce);
    ResetNames();
}

namespace {
// The board's answers to one tick are read together at the next: a tick late by up to
// this much still finds them waiting; beyond it the link reads them as they come.
constexpr int TickLatenessMs = 20;
} // namespace

void BoardModel::SetPollSource(SerialLink* link, std::function<PollInputs()> inputs) {
    pollLink = link;
    pollInputs = std::move(inputs);
}

void BoardModel::PollOnce() {
    // The read comes before the tick, so answers already waiting are handled before the watchdog
    // is judged.
    if (pollLink) pollLink->ReadForCycle(PollSchedule::TickMs + TickLatenessMs);
    if (beforeCycle) beforeCycle();
    Tick(pollInputs ? pollInputs() : session.StoredInputs());
    emit Polled();
}

void BoardModel::ResetNames() {
    for (int c = 0; c < ChannelCount; ++c)
        names[size_t(c)] = channels::DefaultTitle(c);
    namesComplete = false;
}

void BoardModel::SetLink(Link to) {
    if (to == link) return;
    link = to;
    emit LinkChanged(to);
}

void BoardModel::SetDisplay(const DisplayLines& lines) {
    if (lines == display) return;
    display = lines;
    emit DisplayChanged(-1);
}

void BoardModel::ShowLines(const DisplayLines& lines) {
    // Signals even when the lines are equal, unlike SetDisplay.
    display = lines;
    emit DisplayChanged(-1);
}

void BoardModel::Tick(const PollInputs& in) {
    motorTest = in.motorTest;
    if (session.Tick(in)) {
        emit WatchdogRanOut();
        FellSilent();
    }
}

void BoardModel::FellSilent() {
    session.NoConnection();
    // Set before the setters signal, so their slots already find Connected() false. haveValues
    // stays as it is: the last values remain readable, but ShowsValues() is false.
    stale = true;
    SetDisplay(channels::NoConnectionLines());
    SetLink(Link::Silent);
}

void BoardModel::PortLost() {
    session.NoConnection();
    stale = true;
    haveValues = false;
    SetDisplay(channels::NoConnectionLines());
    SetLink(Link::Lost);
    emit MotorsMustStop();
}

void BoardModel::LinkRestored() {
    session.LinkRestored();
    RequestNames();
    // stale is left set, so Connected() stays false until a data frame arrives, even after a sync
    // reply.
    haveValues = false;
    SetLink(Link::Waiting);
}

void BoardModel::RequestNames() {
    session.poll.RequestLabels();
    ResetNames();
    emit NamesReset();
}

void BoardModel::Reconnect() {
    session.Reconnect();
    SetLink(Link::Waiting);
}

void BoardModel::Reset() {
    // Replaces the poll's state only; the stored inputs stay.
    session.poll.state = PollState();
    ResetNames();
    emit NamesReset();
    values = {};
    haveValues = false;
    stale = false;
    incompatible = false;
    dataFrames = 0;
    SetDisplay(channels::StartLines());
    SetLink(Link::Waiting);
}

void BoardModel::ReceiveDebugData(const Payload& p) {
    values = channels::DebugValues(p);
    haveValues = true;
    stale = false;
    ++dataFrames;
    // Data ends silence but not a loss, which lasts until the link is set anew. Without a sync
    // reply since the silence, debugOutActive is false and the link goes to Waiting, not
    // Connected.
    if (link == Link::Silent) SetLink(session.poll.state.debugOutActive ? Link::Connected : Link::Waiting);
    emit DataReceived(values);
}

void BoardModel::ReceiveAnalogLabel(uint8_t index, const Payload& p) {
    // Checked before the index reaches the names array.
    if (!DebugSession::IsLabelIndex(index)) {
        emit BadLabelIndex(index);
        return;
    }
    names[index] = channels::LabelText(p);
    emit NameChanged(index);
    // namesComplete lets NamesCompleted go out once per round; ResetNames opens the next.
    if (session.LabelReceived(index) && !namesComplete) {
        namesComplete = true;
        emit NamesCompleted();
    }
}

void BoardModel::ReceiveDisplayLine(uint8_t line, const Payload& p) {
    if (line >= channels::DisplayLines) return;
    const QString text = channels::DisplayLine(p);
    if (display[line] == text) return;
    display[line] = text;
    emit DisplayChanged(line);
}

void BoardModel::ReceiveSyncReply() {
    session.SyncReplied();
    SetLink(Link::Connected);
}

void BoardModel::ReceiveVersion(const Payload& p) {
    const bool compatible = session.VersionReceived(p);
    incompatible = !compatible;
    emit VersionReceived(compatible);
}

} // namespace qh
