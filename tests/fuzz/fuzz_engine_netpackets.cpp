// Fuzz target of the network scenario's packet reader: the input is a run of
// game packets as another machine's program would hand them over (each a
// length byte and that many bytes, up to the packet's 86), read tick after
// tick by a network scenario without a world.  Every id list, slot length
// and record must be checked before use: nothing may read outside a packet.
#include "abi/Blocks.h"
#include "abi/SimInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/NetScenario.h"

#include <cstring>
#include <vector>

using namespace sim;

namespace {

std::vector<std::vector<uint8_t>> gPackets;
size_t gNext = 0;

const uint8_t* Receive() {
    if (gNext >= gPackets.size())
        return nullptr;
    return gPackets[gNext++].data();
}
void Done(const uint8_t*) {}
void Send(int32_t, const void*, int32_t) {}
int32_t Number(uint32_t id) { return static_cast<int32_t>(id & 7); }
uint32_t Local() { return 0x41; }
void Chat(const char*, int32_t) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gPackets.clear();
    gNext = 0;
    // Each packet in a buffer of exactly the size the program's packets
    // have (6 + 8 ids + 72 slot bytes), whatever its contents say, so that a
    // read past it is found.
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at] % 87;
        ++at;
        const size_t take = length < size - at ? length : size - at;
        std::vector<uint8_t> packet(data + at, data + at + take);
        packet.resize(86, 0);
        gPackets.push_back(std::move(packet));
        at += take;
    }

    zabi::NetInfo net{};
    net.ReceivePacket = &Receive;
    net.PacketDone = &Done;
    net.SendPacket = &Send;
    net.PlayerNumber = &Number;
    net.LocalPlayerId = &Local;
    zabi::SimInfo sim{};
    sim.ticksPerSecond = 20;
    sim.interpolation = 256;
    sim.ShowChatLine = &Chat;
    gEngine.blocks.netInfo = &net;
    gEngine.blocks.simInfo = &sim;
    {
        CNetScenario* scenario = new CNetScenario();
        for (int tick = 0; tick < 4 && gNext < gPackets.size(); ++tick)
            scenario->TickBefore(0);
        delete scenario;
    }
    ResetEngineRun();
    return 0;
}
