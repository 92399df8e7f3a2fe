#include "sim/SimParams.h"

#include "link/Protocol.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace qh::sim {

namespace {

constexpr int RecordSize = 70;
constexpr int SetCount = 5;
constexpr uint8_t ActiveSetRequest = 255;
constexpr int ChannelPeriodMs = 100;

// Kept in the board's EEPROM: survives a restart.
struct ParamSets {
    bool initialised = false;
    int active = 1;
    std::array<std::array<uint8_t, RecordSize>, SetCount> sets{};
    QElapsedTimer asked; // the last set request
    int unanswered = 0;  // a set whose reads get no answer (a fault for tests)
};

// The channels stream while the parameter editor asks for sets: shortly after a
// request, and while the display requests say the editor is open.
bool EditorAsking(SimBoard& board) {
    const ParamSets& s = board.State<ParamSets>();
    const bool recentRequest = s.asked.isValid() && s.asked.elapsed() < SimBoard::TalkWindowMs;
    return recentRequest || board.State<FirmwareState>().editorShown;
}

// The firmware's own defaults, written out here rather than taken from the editor's
// tables, so the simulated board is no copy of the code it tests.
std::array<uint8_t, RecordSize> DefaultSet(int set) {
    std::array<uint8_t, RecordSize> r{};
    const uint8_t head[] = {3, 4, 1, 2, 5, 6, 7, 8, 0x0D};
    std::copy(std::begin(head), std::end(head), r.begin());
    const uint8_t values[43] = {30, 90, 251, 10,  2,   15,  4, 8, 16,  15,  250, 26, 128, 120, 150,
                                90, 35, 20,  0,   5,   0,   0, 0, 0,   252, 100, 0,  250, 50,  70,
                                90, 60, 100, 100, 100, 100, 8, 4, 100, 0,   0,   0,  0};
    std::copy(std::begin(values), std::end(values), r.begin() + 9);
    r[15] = uint8_t(2 + set); // Nick/Roll P differs from set to set
    // Bytes the tool passes through unchanged.
    r[54] = 0xA5;
    r[55] = 0x5A;
    r[56] = uint8_t(set);
    r[57] = 0x3C;
    static const char* const names[SetCount] = {"Sport", "Normal", "Anf\xE4nger", "Kamera", "Test"};
    std::memcpy(r.data() + 58, names[set - 1], std::strlen(names[set - 1]));
    return r;
}

ParamSets& Sets(SimBoard& board) {
    ParamSets& s = board.State<ParamSets>();
    if (!s.initialised) {
        for (int i = 0; i < SetCount; ++i)
            s.sets[size_t(i)] = DefaultSet(i + 1);
        s.active = 1;
        s.initialised = true;
    }
    return s;
}

} // namespace

void ResetParamSetsToDefaults(SimBoard& board) {
    board.State<ParamSets>().initialised = false;
    Sets(board);
}

SimParamSet StoredParamSet(SimBoard& board, int set) {
    return Sets(board).sets.at(size_t(set - 1));
}

void StoreParamSet(SimBoard& board, int set, const SimParamSet& bytes) {
    Sets(board).sets.at(size_t(set - 1)) = bytes;
}

void SetUnansweredParamSet(SimBoard& board, int set) {
    Sets(board).unanswered = set;
}

void InstallParamSets(SimBoard& board) {
    // 'q': the requested set 1..5 comes back as 'L'..'P'; anything else as the active set.
    board.RegisterFrame(proto::ReadParamSet, [](SimBoard& b, uint8_t address, const uint8_t* payload, int) {
        ParamSets& s = Sets(b);
        s.asked.start();
        int set = payload[0];
        if (set < 1 || set > SetCount || payload[0] == ActiveSetRequest) set = s.active;
        if (set == s.unanswered && payload[0] != ActiveSetRequest) return;
        b.SendFrame(proto::ParamSet(set), address, s.sets[size_t(set - 1)].data(), RecordSize);
    });
    for (int set = 1; set <= SetCount; ++set)
        board.RegisterFrame(proto::WriteParamSet(set),
                            [set](SimBoard& b, uint8_t, const uint8_t* payload, int length) {
                                if (length < RecordSize) return; // a cut frame changes nothing
                                std::copy_n(payload, RecordSize, Sets(b).sets[size_t(set - 1)].begin());
                            });
    // '4': the eight receiver channels, sticks and potis moving slowly.
    auto phase = std::make_shared<int>(0);
    board.AddPeriodic(ChannelPeriodMs, [phase](SimBoard& b) {
        if (!EditorAsking(b)) return;
        uint8_t payload[18] = {};
        const int t = (*phase)++;
        for (int i = 0; i < 8; ++i) {
            const double v = 110.0 * std::sin(t * 0.08 * (1 + i * 0.25) + i);
            const auto value = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
            payload[2 + 2 * i] = uint8_t(value & 0xFF);
            payload[3 + 2 * i] = uint8_t(value >> 8);
        }
        b.SendFrame(proto::ReceiverChannels, 0, payload, sizeof payload);
    });
}

} // namespace qh::sim
