// The network aircraft in one engine: the network scenario of mission 14 is
// fed the packets a second machine's program would hand over (that player's
// state records and messages, built byte by byte), and what this engine
// sends is kept.  "zev" is the network aircraft, so the scenario's local
// aircraft and the remote player's copy are both NetZevs.
#include "engine/core/ScenarioFixture.h"

#include "engine/core/EngineExports.h"
#include "engine/aircraft/NetZev.h"
#include "engine/cockpit/WarningSounds.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/NetScenario.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"
#include "engine/objects/NetWeapon.h"

#include <gtest/gtest.h>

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
    std::vector<std::string> scores;  // "slot points class"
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
void OnScore(uint32_t slot, int32_t points, int32_t objectClass) {
    gNet.scores.push_back(std::to_string(slot) + " " + std::to_string(points) + " " + std::to_string(objectClass));
}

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
        StartedTest::TearDown();
    }

    bool StartArena() {
        const uint32_t start = AddStart("start14");
        const uint32_t pad = image.AddDefinition("startpad", {{"CMovingObject", {}}}, 100, 40000, 80000);
        image.Child(worldtest::ImageBuilder::kLibrary, pad);
        image.Child(start, pad, worldtest::ImageBuilder::At(3168000, 20000, 3168000));
        Define("zev", {{"NetZev", {}}, {"class", {1}}}, 300, 264000, 1000000000);
        blocks.net.ReceivePacket = &Receive;
        blocks.net.PacketDone = &Done;
        blocks.net.SendPacket = &SendPacket;
        blocks.net.PlayerNumber = &Number;
        blocks.net.LocalPlayerId = &LocalPlayer;
        blocks.sim.OnScore = &OnScore;
        if (!Start(0))
            return false;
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
    Owner owner;
    uint32_t frame = 0;
};

// The owner flies a steady turn (a circle of 40000 at 500 a tick); its copy
// here, predicted from a state every fifth tick, stays within a few ticks'
// travel of where the owner is, and points the way the owner points.
TEST_F(NetZevTest, ACopyFollowsItsOwnerWithinABoundedLagWhileTheOwnerTurns) {
    ASSERT_TRUE(StartArena());
    const double radius = 40000, step = 500.0 / radius;
    auto fly = [&](uint32_t t) {
        const double a = step * t;
        owner.x = 3168000 + int32_t(std::lround(radius * std::sin(a)));
        owner.z = 3168000 + int32_t(std::lround(radius * std::cos(a)));
        // Heading along the circle's tangent (clockwise from +z toward +x).
        owner.heading = uint16_t(std::lround((a + M_PI / 2) * 32768 / M_PI));
    };
    fly(0);
    for (int i = 0; i < 80 && !Copy(); ++i) {
        fly(frame);
        Frame();
    }
    NetZev* copy = Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsLocal());
    EXPECT_EQ(copy->netRecord, net->RecordOf(kRemote));
    EXPECT_EQ(copy->playerIndex, 3);
    int32_t worst = 0;
    for (int i = 0; i < 300; ++i) {
        fly(frame);
        Frame();
        ASSERT_EQ(Copy(), copy);
        const sim::WorldPoint truth{owner.x, owner.y, owner.z};
        worst = std::max(worst, sim::ApproxDistance(&truth, &copy->placement.position));
    }
    // The prediction runs about a record interval and its window behind
    // (about 24 ticks of travel here): under 40 ticks of travel, and not
    // wandering off the circle.
    EXPECT_LT(worst, 40 * 500) << worst;
    const double dx = copy->placement.position.x - 3168000.0, dz = copy->placement.position.z - 3168000.0;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), radius, 2000);
    EXPECT_NEAR(copy->placement.position.y, 20000, 10);
    // The nose points along the tangent the owner flies.
    sim::BinaryAngle pitch = 0, heading = 0, roll = 0;
    sim::MatrixAngles(&copy->placement.matrix, &pitch, &heading, &roll);
    const int16_t off = int16_t(uint16_t(heading) - owner.heading);
    EXPECT_LT(std::abs(off), 65536 / 8) << heading << " " << owner.heading;
}


// Frames until the condition holds (the copy's state follows the owner's
// word once the prediction reaches the record); false after 80.
#define FRAMES_UNTIL(cond) [&] { for (int i_ = 0; i_ < 80; ++i_) { if (cond) return true; Frame(); } return bool(cond); }()

// What the owner publishes is what its copy shows: the local aircraft's own
// state word, fed back as a remote owner's, puts the copy in the same
// state (gear, flaps, broken leg, gun rate, stores on the networked
// stations, fuel), and the state record this machine sends carries it.
TEST_F(NetZevTest, TheStateWordTheOwnerPublishesPutsTheCopyInTheOwnersState) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->IsLocal());

    local->gearState = local->gearTravel;
    local->flapCommand = 85;
    local->legs[2].flags |= sim::kLegBroken;
    local->switches |= sim::kSwFastGun;
    local->armament.Station(1)->Set(1, local, 15, 2);   // two AIM9L
    local->armament.Station(10)->Set(10, local, 15, 1); // one AIM9L
    local->armament.Station(8)->Set(8, local, 10, 1);   // a Mk82LG
    local->armament.Station(3)->Set(3, local, 2, 2);    // two AGM65E
    local->armament.Station(9)->Set(9, local, 10, 1);   // not an AGM65E: not published
    const uint32_t word = local->StateWord();
    EXPECT_EQ(word & 0x300u, 2u << 8);
    EXPECT_EQ(word & 0xFFFF0000u, 0x00010000u | 0x00020000u | 0x02000000u | 0x08000000u | 0x10000000u |
                                      0x20000000u | sim::kNetPilot);

    // The word goes out in the state record, ORed over the status interval.
    const size_t before = gNet.sent.size();
    for (int i = 0; i < 6; ++i)
        Frame();
    bool found = false;
    for (size_t k = before; k < gNet.sent.size(); ++k)
        if (gNet.sent[k].size() == 30 && gNet.sent[k][0] == sim::kNetState) {
            uint32_t w;
            std::memcpy(&w, &gNet.sent[k][20], 4);
            EXPECT_EQ(w & ~uint32_t{sim::kNetTrigger}, word);
            found = true;
        }
    EXPECT_TRUE(found);

    owner.word = word;
    ASSERT_TRUE(FRAMES_UNTIL(copy->armament.Station(3)->count == 2));
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_GT(copy->gearState, 0);
    EXPECT_EQ(copy->flapCommand, 85);
    EXPECT_TRUE(copy->legs[2].flags & sim::kLegBroken);
    EXPECT_FALSE(copy->legs[1].flags & sim::kLegBroken);
    EXPECT_TRUE(copy->switches & sim::kSwFastGun);
    const struct { int16_t station, type, count; } stores[] = {
        {1, 15, 2}, {11, 0, 0}, {2, 0, 0}, {10, 15, 1}, {4, 0, 0}, {8, 10, 1}, {3, 2, 2}, {9, 0, 0}};
    for (const auto& e : stores) {
        const sim::StoreStation* st = copy->armament.Station(e.station);
        EXPECT_EQ(st->count, e.count) << e.station;
        if (e.count) {
            EXPECT_EQ(st->storeType, e.type) << e.station;
        }
    }
    EXPECT_EQ(copy->StateWord() & 0xFFFFFFF0u & ~sim::kNetPilot, word & 0xFFFFFFF0u & ~sim::kNetPilot);

    // The owner's pilot gone without ejecting: the copy's slot goes.
    ASSERT_NE(copy->controller, nullptr);
    EXPECT_EQ(net->RecordOf(kRemote)->controllerSlotId, copy->controller->id);
    owner.word &= ~sim::kNetPilot;
    EXPECT_TRUE(FRAMES_UNTIL(copy->controller == nullptr));
    EXPECT_FALSE(copy->ejected);
}

// A copy that shows damage the owner's word no longer shows is made whole,
// its airframe's surfaces and contact points as built (the tail part's
// loss moved the fins along x, not only their force).
TEST_F(NetZevTest, ACopyRepairsWhenTheOwnersWordShowsAnIntactAircraft) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    const sim::SurfaceRecord fins = copy->surfaces[4];
    const int16_t rightFinY = copy->contacts[copy->legCount + 7].local[1];

    owner.word |= sim::kNetLeftWingLost | sim::kNetTailLost;
    ASSERT_TRUE(FRAMES_UNTIL((copy->malfunctions & sim::kMalTail) != 0));
    EXPECT_TRUE(copy->malfunctions & sim::kMalLeftWing);
    EXPECT_NE(copy->surfaces[4].position[0], fins.position[0]);
    EXPECT_NE(copy->surfaces[1].forceScale, 253);

    owner.word &= ~(sim::kNetLeftWingLost | sim::kNetTailLost);
    ASSERT_TRUE(FRAMES_UNTIL(copy->malfunctions == 0));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(copy->surfaces[4].position[k], fins.position[k]) << k;
    EXPECT_EQ(copy->surfaces[4].forceScale, fins.forceScale);
    EXPECT_EQ(copy->surfaces[1].forceScale, 253);
    EXPECT_EQ(copy->contacts[copy->legCount + 7].local[1], rightFinY);
    EXPECT_EQ(copy->gearState, copy->gearTravel);
    // Whole again, the copy stays so.
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(copy->malfunctions, 0u);
}

// At a re-arm point each re-arm raises the engines' rated thrust by half
// while engine 0's is at most twice the type's: twice, to 9/4, then no more;
// away from the points nothing.
TEST_F(NetZevTest, ReArmingTwiceAtAReArmPointRaisesTheThrustToNineQuartersAThirdTimeChangesNothing) {
    ASSERT_TRUE(StartArena());
    auto make = [&](int32_t x, int32_t y, int32_t z) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, y, z};
        auto* a = dynamic_cast<NetZev*>(
            sim::TheWorld()->CreateObject(sim::TheWorld()->FindDefinition(Atom("zev")), p));
        EXPECT_NE(a, nullptr);
        return a;
    };
    NetZev* there = make(3429150 + 9000, 10000, 3037060 - 9000);
    NetZev* away = make(3429150 + 30000, 10000, 3037060);
    ASSERT_TRUE(there && away);
    // The type's thrust, as made away from the points; made at a point the
    // aircraft is re-armed once already.
    const uint16_t first = away->engines[0].ratedThrust;
    ASSERT_GT(first, 0);
    EXPECT_EQ(there->engines[0].ratedThrust, first * 3 / 2);
    const uint16_t expected[] = {uint16_t(first * 3 / 2 * 3 / 2), uint16_t(first * 3 / 2 * 3 / 2)};
    for (uint16_t e : expected) {
        there->Rearm();
        away->Rearm();
        EXPECT_EQ(there->engines[0].ratedThrust, e);
        EXPECT_EQ(there->engines[1].ratedThrust, e);
        EXPECT_EQ(away->engines[0].ratedThrust, first);
    }
    EXPECT_NEAR(there->engines[0].ratedThrust * 4.0 / first, 9.0, 0.02);
    EXPECT_EQ(there->chaff, 0);
    EXPECT_EQ(there->flares, 160);
    there->Destroy();
    away->Destroy();
}

} // namespace
} // namespace netzevtest
