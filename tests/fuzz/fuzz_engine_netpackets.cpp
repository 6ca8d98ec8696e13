// Fuzz target of the network scenario's packet reader: the input is a run of
// game packets as another machine's program would hand them over (each a
// length byte and that many bytes, up to the packet's 86), read tick after
// tick by a network scenario without a world, and then by a started engine
// of a network mission whose aircraft are network aircraft and whose guided
// stores are network weapons, after packets that make the other player's
// copy (so that its state, stores, damage, kill, crash and weapon records
// reach the aircraft and its weapon copies).  Every id list, slot length and
// record must be checked before use: nothing may read outside a packet.
#include "abi/Blocks.h"
#include "abi/SimInfo.h"
#include "abi/WorldImage.h"
#include "engine/game/EngineExports.h"
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/NetScenario.h"
#include "engine/core/World.h"
#include "engine/core/Keywords.h"
#include "formats/WorldImage.h"
#include "tests/support/HostBlocks.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

using namespace sim;

namespace {

std::vector<std::vector<uint8_t>> gPackets;
size_t gNext = 0;

// In the started run one packet a frame, as they come over the network.
bool gOnePerFrame = false;
bool gGivenThisFrame = false;

const uint8_t* Receive() {
    if (gNext >= gPackets.size() || (gOnePerFrame && gGivenThisFrame))
        return nullptr;
    gGivenThisFrame = true;
    return gPackets[gNext++].data();
}
void Done(const uint8_t*) {}
void Send(int32_t, const void*, int32_t) {}
int32_t Number(uint32_t id) { return static_cast<int32_t>(id & 7); }
uint32_t Local() { return 0x41; }
void Chat(const char*, int32_t) {}

// The world of the started run: mission 14's start, "zev" a network
// aircraft, the three guided stores network weapons.
struct Image {
    formats::WorldImage t;
    uint16_t Atom(std::string_view name) {
        if (auto a = t.findAtom(name))
            return *a;
        const auto atom = static_cast<uint16_t>(t.pool.size());
        t.pool.insert(t.pool.end(), name.begin(), name.end());
        t.pool.push_back(0);
        return atom;
    }
    uint32_t Node(const char* name, bool group, const char* cls = nullptr, int32_t size = 100) {
        formats::WorldNode n;
        n.type = group ? formats::kGroupNode : formats::kDefinitionNode;
        n.name = Atom(name);
        n.nearRange = group ? 0 : 264000;
        n.farRange = group ? 0 : 1000000000;
        if (!group)
            n.size = size;
        if (cls)
            n.properties.push_back({Atom(cls), {}});
        if (cls && std::string_view(cls) == "NetZev")
            n.properties.push_back({Atom("class"), {1}});
        t.nodes.push_back(n);
        return static_cast<uint32_t>(t.nodes.size() - 1);
    }
};

std::vector<uint8_t> NetWorld() {
    Image im;
    const uint32_t root = im.Node("root", true), world = im.Node("WORLD", true), library = im.Node("LIB", true);
    im.t.root = root;
    im.t.colours = {{0, 0, 0, 0, im.Atom("mgColor")}, {90, 80, 70, 0, im.Atom("mgColor")}};
    im.t.nodes[root].children = {{{}, world}, {{}, library}};
    im.t.nodes[world].farRange = 5000000;
    const uint32_t start = im.Node("start14", true);
    im.t.nodes[start].farRange = 5000000;
    im.t.nodes[world].children.push_back({{}, start});
    const uint32_t pad = im.Node("startpad", false, "CMovingObject");
    formats::Placement at;
    at.x = 3168000;
    at.y = 20000;
    at.z = 3168000;
    im.t.nodes[start].children.push_back({at, pad});
    for (auto [name, cls] : {std::pair{"zev", "NetZev"}, {"AIM9L", "CNetAIM9L"}, {"AGM65", "CNetAGM65"},
                             {"Mk82LG", "CNetMk82LG"}, {"flare", "CFlare"}}) {
        const uint32_t node = im.Node(name, false, cls, 300);
        im.t.nodes[library].children.push_back({{}, node});
    }
    im.t.nodes[library].children.push_back({{}, pad});
    return formats::WriteWorldImage(im.t);
}

// A well-formed packet of player 0x42 with its state (stores on every
// networked station, a pilot, engines running) at tick t.
std::vector<uint8_t> StatePacket(uint8_t t) {
    std::vector<uint8_t> p = {0, t, 0, 0, 2, 0, 0x41, 0x42, 1, 31, kNetState, t};
    const uint8_t rest[28] = {0, 0, 0, 0, 0, 0,
                              0x00, 0x4E, 0x30, 0x00,  // x = 3165696
                              0x20, 0x4E, 0x00, 0x00,  // y = 20000
                              0x00, 0x4E, 0x30, 0x00,  // z
                              0x10, 0x04, 0xFF, 0xFF,  // gear, fuel, pilot and every store bit
                              100, 0x08, 0x08, 0, 0, 0};
    p.insert(p.end(), rest, rest + 28);
    p.resize(86, 1);
    return p;
}

void StartedRun() {
    ResetEngineRun();
    std::vector<uint8_t> bytes = NetWorld();
    const formats::WorldImageView view(bytes);
    zabi::WorldImageDesc desc{};
    desc.image = bytes.data();
    desc.imageLength = static_cast<uint32_t>(bytes.size());
    desc.poolLength = view.poolLength();
    desc.pool = static_cast<char*>(MemAlloc(desc.poolLength));
    std::memcpy(desc.pool, bytes.data() + view.poolOffset(), desc.poolLength);
    desc.colourCount = view.colourCount();
    desc.colours = static_cast<uint8_t*>(MemAlloc(desc.colourCount * zabi::kColourEntryBytes));
    std::memcpy(desc.colours, bytes.data() + view.colourOffset(), desc.colourCount * zabi::kColourEntryBytes);
    auto blocks = std::make_unique<testsupport::HostBlocks>();
    blocks->table.worldImage = &desc;
    blocks->net.ReceivePacket = &Receive;
    blocks->net.PacketDone = &Done;
    blocks->net.SendPacket = &Send;
    blocks->net.PlayerNumber = &Number;
    blocks->net.LocalPlayerId = &Local;
    blocks->sim.ShowChatLine = &Chat;
    blocks->sim.missionNumber = 0;
    if (SIM_Init(&blocks->table) == 1 && SIM_Start(7) == 1) {
        // The fuzzed packets after twenty good ones, one a frame.
        std::vector<std::vector<uint8_t>> fuzzed = std::move(gPackets);
        gPackets.clear();
        for (uint8_t t = 0; t < 20; ++t)
            gPackets.push_back(StatePacket(t));
        for (auto& p : fuzzed)
            gPackets.push_back(std::move(p));
        gNext = 0;
        gOnePerFrame = true;
        // Every packet and ten frames after, at most 200 frames.
        const size_t frames = gPackets.size() + 10 < 200 ? gPackets.size() + 10 : 200;
        for (size_t frame = 0; frame < frames; ++frame) {
            gGivenThisFrame = false;
            SIM_ProcessEvent(0, 0, nullptr, 0);
        }
    }
    gOnePerFrame = false;
    ResetEngineRun();
}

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
    gNext = 0;
    StartedRun();
    return 0;
}
