// A network game in one engine for the network aircraft's and the network
// weapons' tests: the network scenario of mission 14 is fed the packets a
// second machine's program would hand over (that player's state records and
// messages, built byte by byte), and what this engine sends is kept.  "zev"
// is the network aircraft, so the scenario's local aircraft and the remote
// player's copy are both NetZevs; the guided stores are network weapons.
#pragma once

#include "engine/core/ScenarioFixture.h"

#include "engine/aircraft/NetZev.h"
#include "engine/core/ColourTable.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/NetScenario.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/game/EngineExports.h"
#include "engine/game/Missions.h"
#include "engine/objects/NetWeapon.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace netzevtest {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::CNetScenario;
using sim::NetZev;

constexpr uint8_t kLocal = 0x41;
constexpr uint8_t kRemote = 0x42;

struct FakeNet {
    std::deque<Bytes> incoming;
    std::vector<Bytes> sent;
    Bytes delivered;
};
FakeNet gNet;

const uint8_t* Receive() {
    if (gNet.incoming.empty())
        return nullptr;
    gNet.delivered = gNet.incoming.front();
    gNet.incoming.pop_front();
    return gNet.delivered.data();
}
void Done(const uint8_t*) {}
void SendPacket(int32_t length, const void* data, int32_t) {
    const auto* p = static_cast<const uint8_t*>(data);
    gNet.sent.emplace_back(p, p + length);
}
// Player numbers (badges): the local player 1, the remote one 3.
int32_t Number(uint32_t id) { return (id & 0xFF) == kLocal ? 1 : (id & 0xFF) == kRemote ? 3 : 0; }
uint32_t LocalPlayer() { return kLocal; }

void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes Packet(uint32_t frame, const Bytes& records) {
    const std::vector<uint8_t> ids{kLocal, kRemote};
    Bytes p;
    Put32(p, frame << 8);
    Put16(p, uint16_t(ids.size()));
    p.insert(p.end(), ids.begin(), ids.end());
    const size_t slots = p.size();
    p.push_back(1);  // the local player's slot, empty
    p.push_back(uint8_t(records.size() + 1));
    p.insert(p.end(), records.begin(), records.end());
    p.resize(slots + 72, 1);
    return p;
}

// The remote owner's published state.
struct Owner {
    int32_t x = 0, y = 20000, z = 0;
    uint16_t heading = 0;
    uint32_t word = sim::kNetPilot | sim::kNetFuel;
    int8_t throttle = 100;
    uint8_t engines[2] = {sim::kEngRunning, sim::kEngRunning};
    int8_t aileron = 0, elevator = 0;
};

Bytes State(uint8_t tick, const Owner& o) {
    Bytes r{sim::kNetState, tick};
    Put16(r, 0);
    Put16(r, o.heading);
    Put16(r, 0);
    Put32(r, uint32_t(o.x));
    Put32(r, uint32_t(o.y));
    Put32(r, uint32_t(o.z));
    Put32(r, o.word);
    r.push_back(uint8_t(o.throttle));
    r.push_back(o.engines[0]);
    r.push_back(o.engines[1]);
    r.push_back(uint8_t(o.aileron));
    r.push_back(uint8_t(o.elevator));
    r.push_back(0);
    return r;
}

class NetZevTest : public scenariotest::StartedTest {
protected:
    void SetUp() override {
        StartedTest::SetUp();
        gNet = FakeNet{};
    }
    void TearDown() override {
        gNet = FakeNet{};
        delete player;
        player = nullptr;
        StartedTest::TearDown();
    }

    bool StartArena() {
        const uint32_t start = AddStart("start14");
        const uint32_t pad = image.AddDefinition("startpad", {{"CMovingObject", {}}}, 100, 40000, 80000);
        image.Child(worldtest::ImageBuilder::kLibrary, pad);
        image.Child(start, pad, worldtest::ImageBuilder::At(3168000, 20000, 3168000));
        const uint32_t zev = Define("zev", {{"NetZev", {}}, {"class", {1}}}, 300, 264000, 1000000000);
        if (withShapes) {
            // The four camouflage shades and a plain grey after the image's
            // two colours; the aircraft and the cockpit interior wear three
            // shades and the grey.
            const uint16_t mg = image.Atom("mgColor");
            for (auto c : {std::array<uint8_t, 3>{57, 69, 23}, {46, 57, 27}, {36, 46, 23}, {32, 41, 20}, {50, 50, 50}})
                image.t.colours.push_back({c[0], c[1], c[2], 0, mg});
            image.t.nodes[zev].shapes[0] = image.AddShape(0, 100000, {2, 3, 6, 5});
            for (const char* debris : {"zevlwDe", "zevrwDe"}) {
                const uint32_t d = Define(debris, {{"NetZevDebris", {}}, {"lifespan", {30}}}, 100, 264000, 1000000000);
                image.t.nodes[d].shapes[0] = image.AddShape(0, 100000, {2, 6});
            }
            for (const char* interior : {"zevcpito4", "zevcpito14"}) {
                const uint32_t cockpit = Define(interior, {{"CWorldObject", {}}});
                image.t.nodes[cockpit].shapes[0] = image.AddShape(0, 100000, {2, 6, 5});
            }
        }
        Define("AIM9L", {{"CNetAIM9L", {}}}, 20, 264000, 1000000000);
        Define("flare", {{"CFlare", {}}}, 10, 264000, 1000000000);
        Define("AGM65", {{"CNetAGM65", {}}}, 20, 264000, 1000000000);
        Define("Mk82LG", {{"CNetMk82LG", {}}}, 20, 264000, 1000000000);
        blocks.net.ReceivePacket = &Receive;
        blocks.net.PacketDone = &Done;
        blocks.net.SendPacket = &SendPacket;
        blocks.net.PlayerNumber = &Number;
        blocks.net.LocalPlayerId = &LocalPlayer;
        if (!Start(0))
            return false;
        // The program's player, on input record 0: the local aircraft's
        // slot is linked to it when it comes.
        player = new sim::CPlayer(0);
        std::vector<const char*> names(sim::kChannelNames, nullptr);
        player->SetNames(names.data());
        net = dynamic_cast<CNetScenario*>(sim::CurrentScenario());
        return net != nullptr;
    }
    void Tick() { SIM_ProcessEvent(0, 0, nullptr, 0); }

    // One frame: the remote player's packet (its state every fifth frame,
    // and any records given), then the engine's tick.
    void Frame(const Bytes& extra = {}) {
        Bytes records;
        if (frame % 5 == 0)
            records = State(uint8_t(frame), owner);
        records.insert(records.end(), extra.begin(), extra.end());
        gNet.incoming.push_back(Packet(frame, records));
        ++frame;
        Tick();
    }
    NetZev* Copy() const { return dynamic_cast<NetZev*>(net->PlayerAircraftOf(kRemote)); }
    NetZev* Local() const { return dynamic_cast<NetZev*>(net->localAircraft); }
    // Frames until the copy exists (the ring of ten states full).
    NetZev* MakeCopy() {
        for (int i = 0; i < 80 && !Copy(); ++i)
            Frame();
        return Copy();
    }
    std::vector<Bytes> SentOfKind(uint8_t kind) const {
        std::vector<Bytes> out;
        for (const Bytes& b : gNet.sent)
            if (!b.empty() && b[0] == kind)
                out.push_back(b);
        return out;
    }

    CNetScenario* net = nullptr;
    sim::CPlayer* player = nullptr;
    bool withShapes = false;
    Owner owner;
    uint32_t frame = 0;
};

} // namespace
} // namespace netzevtest

// Frames until the condition holds (the copy's state follows the owner's
// word once the prediction reaches the record); false after 80.
#define FRAMES_UNTIL(cond) [&] { for (int i_ = 0; i_ < 80; ++i_) { if (cond) return true; Frame(); } return bool(cond); }()
