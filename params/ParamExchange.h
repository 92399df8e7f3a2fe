#pragma once
#include "link/Protocol.h"
#include "link/ReceiveDispatch.h"
#include "params/ParamRecord.h"

#include <QTimer>
#include <cstdint>
#include <functional>
#include <span>

namespace qh {

// The exchange of parameter sets with the board, shared by the parameter editor and
// qhtool params: the requests, the answer, the read watch and the writes. As the
// receiver of the parameter frames it keeps the set that came in.
class ParamExchange : public ParamReceiver {
public:
    using Sender = std::function<void(char letter, uint8_t address, std::span<const uint8_t> payload)>;
    using AddressSource = std::function<uint8_t()>;
    using PollPause = std::function<void(bool paused)>;

    // The pauses around each send, so the poll timer's frames keep out of the way.
    static constexpr int SendPauseMs = 100;
    // The one-shot watch for the answer to a read.
    static constexpr int ReadWatchMs = 1000;
    static constexpr char ReadLetter = proto::ReadParamSet;
    static constexpr uint8_t ActiveSet = 255; // a read of whichever set the board has active
    static constexpr int FirstSet = 1;
    static constexpr int LastSet = FirstSet + ParamSetCount - 1;
    static constexpr bool IsSet(int set) { return set >= FirstSet && set <= LastSet; }
    static constexpr char WriteLetter(int set) { return proto::WriteParamSet(set); }

    // Without a poll pause there is no poll to keep out of the way: the sends go
    // out without the pauses.
    ParamExchange(Sender send, AddressSource address, PollPause pause = {});

    // Asks for the active set, as the editor does when it opens.
    void RequestActiveSet();
    // Asks for set 1..5; the read watch runs from the send.
    void RequestSet(int set);
    // Sends r into set; false for a set that cannot be written (nothing is sent).
    bool WriteSet(int set, const ParamRecord& r);

    // The answer to a read of set is in.
    bool Answered(int set) const { return answered && answerSet == set; }
    // The read watch ran out: true when the read was still unanswered. The read ends
    // either way.
    bool ReadWatchExpired();
    // Runs as a read goes out (the owner locks what the answer will fill).
    std::function<void()> onReadStarted;
    // Runs when the read watch runs out (the owner reports a lost read).
    std::function<void()> onReadWatch;

    ParamRecord& Record() { return storage.record; }
    const ParamRecord& Record() const { return storage.record; }
    ParamStorage storage;

    // ParamReceiver: the answer, in the order the dispatch delivers it.
    void SetParamSet(int set) override { answerSet = set; }
    void ReceiveParamSet(const Payload& p) override;
    void ShowParamPages() override; // the answer is complete

private:
    void Send(char letter, std::span<const uint8_t> payload);
    void Pause(bool paused);
    void Wait();
    Sender send;
    AddressSource address;
    PollPause pause;
    QTimer watch;
    bool awaiting = false;
    bool answered = false;
    int answerSet = 0;
};

} // namespace qh
