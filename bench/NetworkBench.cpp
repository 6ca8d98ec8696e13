// The UDP transport between two machines in one process over loopback:
// a batch of 64-byte messages sent by the joined machine and taken by the
// host, per batch size (the cost of a message should not grow with it).
#include "frontend/host/UdpNetwork.h"

#include <benchmark/benchmark.h>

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
