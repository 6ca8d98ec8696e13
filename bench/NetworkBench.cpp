// The UDP transport between two machines in one process over loopback:
// a batch of 64-byte messages sent by the joined machine and taken by the
// host, per batch size (the cost of a message should not grow with it).
//
// Then a network game's tick: four and eight machines in one process, each an
// engine session with its own engine over its own UDP transport on
// loopback (the harness of tests/integration/NetGameHarness.h), one round
// a frame of every machine with rendering off.  Without added records the
// round is the engines' own traffic; with them each player sends, after
// each tick, a state record and one weapon-copy record per copy through the
// program's "netinfo" path, so the round holds the send, the transport, the
// receive into packets and the scenario reading the records on every other
// machine.  Reported: time per machine tick, and the bytes each player's
// machine sends per second of game time.
#include "frontend/host/NetInfo.h"
#include "frontend/host/UdpNetwork.h"
#include "integration/NetGameHarness.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using vesk::CNetPlayer;
using vesk::CNetSession;
using vesk::CUdpNetwork;

struct Pair {
    CUdpNetwork host, guest;
    const CNetPlayer* toHost = nullptr;
    bool ok = false;
    Pair() {
        const uint16_t port = uint16_t(40000 + ::getpid() % 10000);
        for (CUdpNetwork* n : {&host, &guest}) {
            n->EnumTransports();
            n->SetBroadcast(false);
            n->SetWaits(200, 3000);
        }
        host.SetPort(port);
        if (!host.CreateSession("bench", 0, 8) || !host.CreatePlayer("Host", "00")) return;
        guest.SetTypedAddresses({"127.0.0.1:" + std::to_string(port)});
        guest.SetWaitWork([this] { host.Service(); });
        std::vector<std::unique_ptr<CNetSession>> found;
        guest.EnumSessions(found);
        if (found.empty() || !guest.JoinSession(found[0].get()) || !guest.CreatePlayer("Guest", "01")) return;
        toHost = guest.FindPlayer(host.LocalPlayer()->id);
        ok = toHost != nullptr;
    }
};

void BM_Messages(benchmark::State& state, uint32_t flags) {
    Pair pair;
    if (!pair.ok) {
        state.SkipWithError("no session");
        return;
    }
    const int batch = int(state.range(0));
    uint8_t message[64] = {};
    uint8_t buffer[CUdpNetwork::kMessageMax];
    int64_t taken = 0;
    for (auto _ : state) {
        int got = 0;
        for (int i = 0; i < batch; ++i) {
            pair.guest.Send(pair.toHost, flags, message, sizeof message);
            for (;;) {
                CNetPlayer* sender = nullptr;
                uint32_t length = sizeof buffer;
                if (!pair.host.Receive(sender, 0, buffer, length)) break;
                ++got;
            }
        }
        // The rest of the batch (unguaranteed ones may be lost: a time limit).
        for (int spins = 0; got < batch && spins < 20000; ++spins) {
            pair.guest.Service();
            CNetPlayer* sender = nullptr;
            uint32_t length = sizeof buffer;
            if (pair.host.Receive(sender, 0, buffer, length)) ++got;
        }
        taken += got;
    }
    state.SetItemsProcessed(taken);
}

BENCHMARK_CAPTURE(BM_Messages, guaranteed, vesk::kSendGuaranteed)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Messages, unguaranteed, 0u)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

using vesk::CNetInfo;
using vesk::test::NetGame;
using vesk::test::NetGameRun;

// The records a player adds after each tick: its state (moving along x on
// a line of its own),
// when `state`, and `copies` weapon-copy records chasing another player.
void AddRecords(NetGameRun& run, const NetGame& game, int copies, bool state) {
    const uint32_t frame = run.FrameCounter();
    if (state) {
        uint8_t record[30] = {0x11, uint8_t(frame)};
        // Each player's aircraft on a line of its own, 40000 apart.
        const int32_t lane = int32_t(uint8_t(CNetInfo::LocalPlayerId()));
        const int32_t x = int32_t(frame) * 400, y = 30000, z = lane * 40000;
        std::memcpy(record + 8, &x, 4);
        std::memcpy(record + 12, &y, 4);
        std::memcpy(record + 16, &z, 4);
        CNetInfo::SendPacket(int32_t(sizeof record), record, 1);
    }
    uint8_t target = 0;
    for (const auto& m : game.all)
        if (m->run.get() != &run && m->Local()) target = uint8_t(m->LocalId());
    for (int k = 0; k < copies; ++k) {
        const uint8_t record[2] = {uint8_t(0x18 + k), target};
        CNetInfo::SendPacket(2, record, 1);
    }
}

void BM_NetGameTick(benchmark::State& state) {
    const int players = int(state.range(0)), copies = int(state.range(1));
    const bool states = state.range(2) != 0;
    NetGame game(players);
    if (!game.Ready() || !game.Gather() || !game.StartAll()) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto& m : game.all)
        m->run->afterTick = [&game, copies, states](NetGameRun& r) { AddRecords(r, game, copies, states); };
    for (int i = 0; i < 40; ++i) game.Round();  // past the start's first second
    uint64_t bytesBefore = 0, messagesBefore = 0;
    for (auto& m : game.all) {
        bytesBefore += m->net.sentBytes;
        messagesBefore += m->net.sentMessages;
    }
    const uint32_t roundsBefore = game.rounds;
    for (auto _ : state) game.Round();
    uint64_t bytes = 0, messages = 0;
    for (auto& m : game.all) {
        bytes += m->net.sentBytes;
        messages += m->net.sentMessages;
    }
    const double rounds = double(game.rounds - roundsBefore);
    const double seconds = rounds * game[0].run->FramePeriod() / 1000.0;
    // Items: machine ticks.
    state.SetItemsProcessed(int64_t(state.iterations()) * players);
    state.counters["bytes_per_s_per_player"] = double(bytes - bytesBefore) / players / seconds;
    // Each message sent is taken by every other machine.
    state.counters["taken_per_tick"] = double(messages - messagesBefore) * (players - 1) / players / rounds;
    uint32_t bad = 0;
    for (auto& m : game.all) bad += m->run->BadMessages();
    state.counters["bad"] = bad;
}

// Players, weapon-copy records per player and tick, state records (1) or
// not: the engines' own traffic; the messages alone at 1x and 10x; a game
// with moving aircraft at 1x and 10x.
BENCHMARK(BM_NetGameTick)
    ->Args({4, 0, 0})
    ->Args({8, 0, 0})
    ->Args({4, 2, 0})
    ->Args({8, 9, 0})
    ->Args({4, 1, 1})
    ->Args({8, 8, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
