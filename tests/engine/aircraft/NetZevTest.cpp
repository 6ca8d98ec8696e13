// The network aircraft in one engine, over the network game of
// NetZevFixture.h.
#include "engine/aircraft/NetZevFixture.h"

#include "engine/aircraft/ZevController.h"
#include "engine/core/ColourTable.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/WarningSounds.h"
#include "engine/game/Missions.h"

#include <cmath>

namespace netzevtest {
namespace {

using sim::NetZev;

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


// The copy never halts.  The owner's machine runs its ticks a little slower
// than this one (four to this one's five, as two machines' frames do when one
// of them is late now and then): its records come to lie in the past, the
// copy runs on them until its late flag clears, and then its clock must let
// the records get ahead again.  Flying straight, the copy's step per tick
// stays at least half the owner's (no more than two ticks below it) once it
// follows, also after a gap in the packets; it follows by a bounded lag.
TEST_F(NetZevTest, ACopyCatchesUpWithoutHaltingAndFollowsByABoundedLag) {
    ASSERT_TRUE(StartArena());
    constexpr int32_t kStep = 250;  // a tick of the owner's
    owner.x = 3168000;
    owner.heading = 0;
    auto tick = [&](bool packet) {
        const uint32_t ownerTick = frame * 4 / 5;
        owner.z = 3168000 - 200000 + int32_t(ownerTick) * kStep;
        Bytes records;
        if (frame % 5 == 0)
            records = State(uint8_t(ownerTick), owner);
        if (packet)
            gNet.incoming.push_back(Packet(frame, records));
        ++frame;
        Tick();
    };
    for (int i = 0; i < 80 && !Copy(); ++i)
        tick(true);
    NetZev* copy = Copy();
    ASSERT_NE(copy, nullptr);
    const int32_t ownerStep = kStep * 4 / 5;  // the owner's, in this machine's ticks
    int32_t last = copy->placement.position.z;
    int slowRun = 0, worstRun = 0, slowTicks = 0;
    int32_t mostLag = 0;
    bool following = false;
    for (int i = 0; i < 900; ++i) {
        tick(i < 500 || i >= 506);  // no packet for six ticks
        ASSERT_EQ(Copy(), copy);
        const int32_t z = copy->placement.position.z;
        const int32_t step = z - last;
        last = z;
        following = following || step >= ownerStep / 2;
        if (!following)
            continue;
        slowRun = step < ownerStep / 2 ? slowRun + 1 : 0;
        slowTicks += step < ownerStep / 2;
        worstRun = std::max(worstRun, slowRun);
        if (i > 100)
            mostLag = std::max(mostLag, owner.z - z);
    }
    EXPECT_LE(worstRun, 2) << slowTicks << " slow ticks";
    std::printf("copy lag at most %d units (%.2f s of flight)\n", mostLag, mostLag / (ownerStep * 20.0));
    EXPECT_LT(mostLag, 40 * ownerStep);
}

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

// The remote player fires an AIM9L at the local aircraft: its word shows
// one store fewer on station 1 and its weapon record (slot 0) names the
// local player, so the copy releases a weapon copy into the record's slot
// 0, chasing the local aircraft; the copy only steers (the flares the local
// aircraft drops do not turn it), never sends, and its own hit does no
// damage here: the damage comes with the owner's damage record, and the
// kill is credited to the owner (the killer byte of the local aircraft's
// kill record).
TEST_F(NetZevTest, ARemotePlayersWeaponCopyChasesTheLocalAircraftAndItsHitIsCreditedToItsOwner) {
    ASSERT_TRUE(StartArena());
    owner.word |= 0x00010000 | 0x00020000;  // two AIM9L on station 1
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(FRAMES_UNTIL(copy->armament.Station(1)->count == 2 && copy->controller));
    // The local aircraft 3000 ahead of the copy, which flies level along z.
    local->placement.position = {owner.x, owner.y, owner.z + 3000};
    local->velocity = {};

    const Bytes chase{uint8_t(sim::kNetWeaponTarget + 0), kLocal};
    owner.word &= ~uint32_t{0x00010000};  // one left: code 0 went
    sim::CWorldObject* weapon = nullptr;
    for (int i = 0; i < 80 && !weapon; ++i) {
        Frame(chase);
        weapon = net->RecordOf(kRemote)->objects[0];
    }
    ASSERT_NE(weapon, nullptr);
    auto* missile = dynamic_cast<sim::CNetAIM9L*>(weapon);
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->net.index, 0);
    EXPECT_EQ(missile->ownerId, copy->controller->id);
    EXPECT_FALSE(sim::FiredHere(missile->ownerId));
    EXPECT_EQ(copy->armament.Station(1)->count, 1);
    Frame(chase);
    EXPECT_EQ(missile->target, local);

    local->flares = 160;
    local->salvoSize = 5;
    local->DropFlares();
    const size_t sentBefore = gNet.sent.size();
    const sim::WorldPoint start = missile->placement.position;
    const int32_t before = sim::ApproxDistance(&start, &local->placement.position);
    int32_t closest = before;
    const sim::WorldPoint hold = local->placement.position;
    const int16_t hitPoints = local->hitPoints;
    for (int i = 0; i < 30 && !missile->IsDead(); ++i) {
        local->placement.position = hold;  // held where it is
        local->velocity = {};
        Frame(chase);
        closest = std::min(closest, sim::ApproxDistance(&missile->placement.position, &local->placement.position));
        if (!missile->IsDead()) {
            EXPECT_EQ(missile->target, local) << i;
        }
    }
    // It reaches the local aircraft, within one tick's travel, where the
    // collision ends it.
    EXPECT_LT(closest, 500) << before;
    for (size_t k = sentBefore; k < gNet.sent.size(); ++k)
        EXPECT_FALSE(gNet.sent[k][0] >= sim::kNetWeaponTarget && gNet.sent[k][0] < sim::kNetWeaponTarget + 14);

    // Its own hit here does nothing to the local aircraft: neither the
    // collision nor a hit it is handed.
    EXPECT_EQ(local->hitPoints, hitPoints);
    EXPECT_FALSE(local->IsDead());
    const sim::WorldPoint at = local->placement.position;
    if (!missile->IsDead())
        missile->OnHit(local, &at, nullptr, 0, 0);
    EXPECT_EQ(local->hitPoints, hitPoints);
    EXPECT_FALSE(local->IsDead());

    // The owner's damage record does, and the kill is the owner's.
    Bytes damage{sim::kNetDamage, kLocal};
    Put16(damage, 32767);
    Frame(damage);
    EXPECT_TRUE(local->IsDead());
    const auto kills = SentOfKind(sim::kNetKilled);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0], (Bytes{sim::kNetKilled, kRemote}));
}

// The local player fires at the remote player's copy: the weapon carries
// code 0 and sends the copy's player each tick; its hit on the copy goes to
// the owner's machine as a damage record (the copy itself takes none), and
// when that machine reports its aircraft killed by the local player, the
// kill is scored to the local player's slot here.
TEST_F(NetZevTest, TheLocalPlayersWeaponHitsACopyAndTheKillIsScoredToTheLocalPlayer) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    local->placement.position = {owner.x, owner.y, owner.z - 4000};
    local->velocity = {};
    local->armament.Station(1)->Set(1, local, 15, 2);
    local->ReleaseStore(1);
    EXPECT_EQ(sim::NetZevReleaseCode(), sim::kNoWeaponCode);
    sim::CNetAIM9L* missile = nullptr;
    for (sim::CNetAIM9L* m : sim::NetAim9lList())
        missile = m;
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->net.index, 0);
    EXPECT_EQ(missile->ownerId, kLocal);
    missile->SetTarget(copy);
    const size_t sentBefore = gNet.sent.size();
    Frame();
    Frame();
    std::vector<Bytes> chases;
    for (size_t k = sentBefore; k < gNet.sent.size(); ++k)
        if (gNet.sent[k][0] == sim::kNetWeaponTarget)
            chases.push_back(gNet.sent[k]);
    ASSERT_GE(chases.size(), 2u);
    EXPECT_EQ(chases.back(), (Bytes{sim::kNetWeaponTarget, kRemote}));

    const int16_t hitPoints = copy->hitPoints;
    const sim::WorldPoint at = copy->placement.position;
    missile->OnHit(copy, &at, nullptr, 0, 0);
    EXPECT_EQ(copy->hitPoints, hitPoints);
    const auto damage = SentOfKind(sim::kNetDamage);
    ASSERT_EQ(damage.size(), 1u);
    ASSERT_EQ(damage[0].size(), 4u);
    EXPECT_EQ(damage[0][1], kRemote);
    EXPECT_GT(damage[0][2] | damage[0][3] << 8, 0);

    auto& scores = scenariotest::Host().scores;
    scores.clear();
    Frame({sim::kNetKilled, kLocal});
    EXPECT_TRUE(copy->IsDead());
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].substr(0, 3), std::to_string(kLocal) + " ");
}

// Each machine reports what its own aircraft and weapons did, and only what
// it could have done counts: damage from a player whose aircraft is not near
// the victim (nor any of its weapon copies), or on an aircraft already dead,
// is refused; a death record credits its killer only after that killer hit
// the victim, once for those hits.  What is refused is counted.
TEST_F(NetZevTest, RecordsClaimingWhatTheirSenderCouldNotHaveDoneAreRefused) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    auto& scores = scenariotest::Host().scores;
    // Kills scored to the local player (a death credited to nobody scores
    // slot 0).
    const auto localKills = [&] {
        return std::count_if(scores.begin(), scores.end(),
                             [](const std::string& s) { return s.substr(0, 3) == std::to_string(kLocal) + " "; });
    };

    // Far away, the remote player's damage (and a kill's worth of it) does nothing.
    local->placement.position = {owner.x + 2 * sim::kNetDamageReach, owner.y, owner.z};
    local->velocity = {};
    const int16_t hitPoints = local->hitPoints;
    Bytes lethal{sim::kNetDamage, kLocal};
    Put16(lethal, 0x7FFF);
    Frame(lethal);
    EXPECT_FALSE(local->IsDead());
    EXPECT_EQ(local->hitPoints, hitPoints);
    EXPECT_EQ(net->refusedRecords, 1u);
    EXPECT_EQ(net->badRecords, 0u);
    // Its own kill record naming the local player, who never hit it: its
    // aircraft goes, credited to nobody.
    scores.clear();
    Frame({sim::kNetKilled, kLocal});
    EXPECT_TRUE(copy->IsDead());
    EXPECT_EQ(localKills(), 0);
    EXPECT_EQ(net->refusedRecords, 2u);
    // Damage on an aircraft already dead (the copy) is refused too.
    Frame({sim::kNetDamage, kRemote, 5, 0});
    EXPECT_EQ(net->refusedRecords, 3u);

    // Its next aircraft, hit by the local player: one kill, once.
    NetZev* next = MakeCopy();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, copy);
    next->TakeDamage(5, 0, uint32_t{kLocal});
    scores.clear();
    Frame({sim::kNetCrashed, 0, kLocal, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0});
    EXPECT_TRUE(next->IsDead());
    EXPECT_EQ(localKills(), 1);
    EXPECT_EQ(net->refusedRecords, 3u);
    NetZev* third = MakeCopy();
    ASSERT_NE(third, nullptr);
    scores.clear();
    Frame({sim::kNetKilled, kLocal});
    EXPECT_TRUE(third->IsDead());
    EXPECT_EQ(localKills(), 0);
    EXPECT_EQ(net->refusedRecords, 4u);

    // Near again, the remote player's damage counts.
    MakeCopy();
    local->placement.position = {owner.x, owner.y, owner.z + 3000};
    Bytes some{sim::kNetDamage, kLocal};
    Put16(some, 5);
    Frame(some);
    EXPECT_EQ(net->PlayerByteOfSource(local->lastAttacker), kRemote);
    EXPECT_EQ(net->refusedRecords, 4u);
}

// A hit may kill the pilot and leave the airframe flying (its slot goes, and
// with it the player's death): the death goes to the others as a kill record
// naming the player who hit last, once, and the pilotless airframe credits
// nobody after.
TEST_F(NetZevTest, APilotKilledInAFlyingAirframeIsReportedAsTheDeathItIs) {
    ASSERT_TRUE(StartArena());
    ASSERT_NE(MakeCopy(), nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    local->placement.position = {owner.x, owner.y, owner.z + 3000};
    local->velocity = {};
    Frame({sim::kNetDamage, kLocal, 5, 0});
    ASSERT_EQ(net->PlayerByteOfSource(local->lastAttacker), kRemote);
    ASSERT_NE(local->controller, nullptr);
    EXPECT_TRUE(SentOfKind(sim::kNetKilled).empty());
    // As the damage rule does when the pilot is killed.
    delete local->controller;
    local->controller = nullptr;
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_FALSE(local->IsDead());
    ASSERT_EQ(SentOfKind(sim::kNetKilled).size(), 1u);
    EXPECT_EQ(SentOfKind(sim::kNetKilled)[0], (Bytes{sim::kNetKilled, kRemote}));
    // Hit again and then destroyed: nobody is credited with the airframe.
    Frame({sim::kNetDamage, kLocal, 5, 0});
    local->Destroy();
    ASSERT_EQ(SentOfKind(sim::kNetKilled).size(), 2u);
    EXPECT_EQ(SentOfKind(sim::kNetKilled)[1], (Bytes{sim::kNetKilled, 0}));
}

// Every record from another machine is checked before use: a player byte
// naming nobody of the session, a damage out of range, a material beyond
// the surface kinds, a colour that does not exist, a sound that is not a
// taunt, a state of undefined bits or commands, a weapon slot's unknown
// player.  Each is dropped and counted and changes nothing.
TEST_F(NetZevTest, MalformedRecordsAreDroppedAndCounted) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    auto crash = [](uint8_t material, uint8_t killer, uint16_t face) {
        Bytes r{sim::kNetCrashed, material, killer, 0};
        for (int i = 0; i < 3; ++i)
            Put32(r, 1000);
        Put16(r, face);
        Put16(r, 0);
        Put16(r, 16384);
        Put16(r, 0);
        return r;
    };
    auto damage = [](uint8_t victim, uint16_t amount) {
        Bytes r{sim::kNetDamage, victim};
        Put16(r, amount);
        return r;
    };
    auto state = [&](uint32_t word, int8_t aileron, uint8_t engine) {
        Owner o = owner;
        o.word = word;
        o.aileron = aileron;
        o.engines[1] = engine;
        return State(uint8_t(frame), o);
    };
    const struct {
        const char* what;
        Bytes record;
    } cases[] = {
        {"damage to nobody", damage(0x77, 500)},
        {"no damage", damage(kLocal, 0)},
        {"negative damage", damage(kLocal, 0x8000)},
        {"killed by nobody", {sim::kNetKilled, 0x77}},
        {"crash on a part byte", crash(0x35, 0, 5)},
        {"crash credited to nobody", crash(3, 0x77, 5)},
        {"crash on a colour that does not exist", crash(3, kLocal, 0xFFFF)},
        {"not a taunt", {sim::kNetWarning, 9}},
        {"a taunt too high", {sim::kNetWarning, 51}},
        {"a weapon chasing nobody", {uint8_t(sim::kNetWeaponTarget + 3), 0x77}},
        {"undefined state bits", state(owner.word | 0x800, 0, sim::kEngRunning)},
        {"a command out of range", state(owner.word, -128, sim::kEngRunning)},
        {"an engine flag out of range", state(owner.word, 0, 0x88)},
        {"an unknown kind", {0x7F, sim::kNetCounterA}},
    };
    const int16_t hitPoints = local->hitPoints;
    const int16_t sound = sim::WarningSounds().exclusiveSound;
    const int32_t flares = net->RecordOf(kRemote)->counterA;
    for (const auto& c : cases) {
        const uint32_t bad = net->badRecords;
        const int32_t history = net->RecordOf(kRemote)->historyCount;
        Bytes records = c.record;
        gNet.incoming.push_back(Packet(frame++, records));
        Tick();
        EXPECT_EQ(net->badRecords, bad + 1) << c.what;
        EXPECT_FALSE(copy->IsDead()) << c.what;
        EXPECT_FALSE(local->IsDead()) << c.what;
        EXPECT_EQ(local->hitPoints, hitPoints) << c.what;
        EXPECT_EQ(sim::WarningSounds().exclusiveSound, sound) << c.what;
        EXPECT_EQ(net->RecordOf(kRemote)->historyCount, history) << c.what;
        EXPECT_EQ(net->RecordOf(kRemote)->counterA, flares) << c.what;
    }
    // Good records still act.
    Frame({sim::kNetWarning, 45});
    EXPECT_EQ(sim::WarningSounds().exclusiveSound, 45);
}

// What the local aircraft sends: a record per flare that leaves (a salvo of
// five is five), a taunt only from the taunt sounds, its crash with the
// surface's kind and colour, its kill with the killer's byte.
TEST_F(NetZevTest, TheLocalAircraftsRecords) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    // The salvo dropped by the player's key, in the aircraft's tick.
    local->flares = 160;
    local->salvoSize = 5;
    blocks.input.keyCode = sim::vk::kQuote;
    blocks.input.keyDown = 1;
    Frame();
    blocks.input.keyCode = 0;
    blocks.input.keyDown = 0;
    for (int i = 0; i < 100; ++i)
        Frame();
    EXPECT_EQ(SentOfKind(sim::kNetCounterA).size(), 5u);
    EXPECT_EQ(local->flares, 155);

    local->PlayTaunt(45);
    local->PlayTaunt(12);
    const auto taunts = SentOfKind(sim::kNetWarning);
    ASSERT_EQ(taunts.size(), 1u);
    EXPECT_EQ(taunts[0], (Bytes{sim::kNetWarning, 45}));

    // Damage by the remote player's record (its aircraft near), then a
    // crash: the crash and the kill both name that player.
    local->placement.position = {owner.x, owner.y, owner.z + 3000};
    local->velocity = {};
    Bytes damage{sim::kNetDamage, kLocal};
    Put16(damage, 5);
    Frame(damage);
    ASSERT_FALSE(local->IsDead());
    EXPECT_EQ(net->PlayerByteOfSource(local->lastAttacker), kRemote);
    const sim::WorldPoint at{100, -200, 300};
    const sim::ShortVector up{0, 16384, 0};
    local->CollideWith(nullptr, &at, &up, 7, 0x23);
    const auto crashes = SentOfKind(sim::kNetCrashed);
    ASSERT_EQ(crashes.size(), 1u);
    Bytes expected{sim::kNetCrashed, 3, kRemote, 0};
    Put32(expected, 100);
    Put32(expected, uint32_t(-200));
    Put32(expected, 300);
    Put16(expected, 7);
    Put16(expected, 0);
    Put16(expected, 16384);
    Put16(expected, 0);
    EXPECT_EQ(crashes[0], expected);
    EXPECT_TRUE(local->IsDead());
    const auto kills = SentOfKind(sim::kNetKilled);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0], (Bytes{sim::kNetKilled, kRemote}));
}

// Each player's aircraft wears its player's set: while one is relit, the
// shape's camouflage faces take that set's shades (the faces are the
// definition's, shared by every aircraft of it), and get their own colours
// back after; the local player's set recolours the cockpit interior once.
// The 36 colours are distinct entries of the colour table.  (The runs of
// the tests before this one in the process recoloured their cockpits: this
// run's is recoloured all the same, the flag being the run's.)
TEST_F(NetZevTest, EachAircraftIsRelitInItsPlayersColoursAndTheSharedFacesKeepTheirOwn) {
    withShapes = true;
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    sim::CWorld* world = sim::TheWorld();
    sim::CColourTable& table = world->Colours();
    const uint16_t* camo = sim::NetZevCamouflage();
    EXPECT_EQ(camo[0], 2);
    EXPECT_EQ(camo[3], 5);
    for (int set = 0; set < 8; ++set) {
        const uint16_t* shades = sim::NetZevPlayerColours(set);
        for (int other = 0; other < set; ++other)
            EXPECT_NE(shades[0], sim::NetZevPlayerColours(other)[0]) << set << " " << other;
        EXPECT_NE(shades[0], camo[0]);
    }
    EXPECT_EQ(table.ColourEntryAt(sim::NetZevPlayerColours(5)[1])->rgb[2], 60);

    EXPECT_EQ(local->playerIndex, 1);
    EXPECT_EQ(copy->playerIndex, 3);
    ASSERT_NE(copy->shapes[0], nullptr);
    ASSERT_NE(local->shapes[0], nullptr);
    sim::ShapeRecord* shape = copy->shapes[0]->shape;
    ASSERT_EQ(shape, local->shapes[0]->shape);
    ASSERT_EQ(shape->faceCount, 4);
    const uint16_t own[4] = {2, 3, 6, 5};

    copy->RelightShapes();
    local->RelightShapes();
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(shape->faces[f].colour, own[f]) << f;
    // The relit faces: the camouflage ones differ between the sets (the
    // shades of sets 1 and 3 differ), the grey one is the same.
    auto relit = [&](NetZev* a, int f) { return table.ColourEntryAt(a->shapes[0]->faces[f].colour)->rgb[0]; };
    EXPECT_NE(relit(copy, 0), relit(local, 0));
    EXPECT_NE(relit(copy, 1), relit(local, 1));
    EXPECT_EQ(relit(copy, 2), relit(local, 2));
    // Relit with set 3's first shade (80, 60, 40) the face is redder than
    // the camouflage's green.
    const sim::ColourEntry* c0 = table.ColourEntryAt(copy->shapes[0]->faces[0].colour);
    EXPECT_GT(c0->rgb[0], c0->rgb[1]);

    // Both cockpit interiors, the free-look one and the forward views' one,
    // wear the local player's set.
    for (const char* interior : {"zevcpito4", "zevcpito14"}) {
        SCOPED_TRACE(interior);
        const sim::DefinitionNode* cockpit = world->FindDefinition(Atom(interior));
        ASSERT_NE(cockpit, nullptr);
        ASSERT_NE(cockpit->shapes[0], nullptr);
        EXPECT_EQ(cockpit->shapes[0]->faces[0].colour, sim::NetZevPlayerColours(1)[0]);
        EXPECT_EQ(cockpit->shapes[0]->faces[1].colour, 6);
        EXPECT_EQ(cockpit->shapes[0]->faces[2].colour, sim::NetZevPlayerColours(1)[3]);
    }
    // Once: the local player's colours again change nothing more.
    const sim::DefinitionNode* cockpit = world->FindDefinition(Atom("zevcpito4"));
    local->SetPlayerColours(1);
    EXPECT_EQ(cockpit->shapes[0]->faces[0].colour, sim::NetZevPlayerColours(1)[0]);
    // An index outside the eight sets is refused.
    copy->SetPlayerColours(8);
    copy->SetPlayerColours(-1);
    EXPECT_EQ(copy->playerIndex, 3);

    // The debris of a part the copy loses wears the copy's player's set.
    owner.word |= sim::kNetRightWingLost;
    ASSERT_TRUE(FRAMES_UNTIL((copy->malfunctions & sim::kMalRightWing) != 0));
    sim::NetZevDebris* debris = nullptr;
    for (int b = 0; b < sim::CWorld::kBuckets; ++b)
        for (sim::CDistance* d = world->Bucket(b); d; d = d->hashLink)
            if (auto* piece = dynamic_cast<sim::NetZevDebris*>(d))
                debris = piece;
    ASSERT_NE(debris, nullptr);
    EXPECT_EQ(debris->playerIndex, 3);
    ASSERT_NE(debris->shapes[0], nullptr);
    debris->RelightShapes();
    EXPECT_EQ(debris->shapes[0]->shape->faces[0].colour, 2);
    // Set 3's first shade, redder than green, as the camouflage is not.
    const sim::ColourEntry* d0 = table.ColourEntryAt(debris->shapes[0]->faces[0].colour);
    EXPECT_GT(d0->rgb[0], d0->rgb[1]);
}

// The local aircraft beyond the limit outside the playing area loses its
// fuel at once; back inside with dry tanks it is refuelled and its engines
// start.
TEST_F(NetZevTest, OutsideThePlayingAreaTheFuelGoesBackInsideItIsRefuelled) {
    ASSERT_TRUE(StartArena());
    for (int i = 0; i < 20; ++i)
        Frame();
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    int32_t capacity = 0;
    ASSERT_GT(local->GetFuel(&capacity), 0);
    const sim::WorldPoint inside = local->placement.position;
    sim::WorldPoint outside = inside;
    outside.x = 3168000 + sim::kArenaHalfWidth + 52801;
    ASSERT_GE(net->DistanceOutside(outside), 52801);
    local->placement.position = outside;
    Frame();
    EXPECT_EQ(local->GetFuel(&capacity), 0);
    EXPECT_FALSE(local->engineFlags & sim::kEnginesFuel);
    local->placement.position = inside;
    local->velocity = {};
    Frame();
    EXPECT_EQ(local->GetFuel(&capacity), 27728);
    EXPECT_TRUE(local->engineFlags & sim::kEnginesFuel);
    EXPECT_TRUE(local->engines[sim::kApu].flags & (sim::kEngStarting | sim::kEngRunning));
}

// Two players' aircraft collide on the machine that finds it: both go, the
// local one at once (its kill naming the other player), the other's by a
// damage record to its machine.
TEST_F(NetZevTest, AMidAirCollisionOfTwoPlayersDestroysBoth) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(copy->OnHit(local, &copy->placement.position, nullptr, 0, 0), 1);  // the copy lets it go
    EXPECT_FALSE(local->IsDead());
    EXPECT_EQ(local->OnHit(copy, &local->placement.position, nullptr, 0, 0), 1);
    EXPECT_TRUE(local->IsDead());
    const auto damage = SentOfKind(sim::kNetDamage);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0], (Bytes{sim::kNetDamage, kRemote, 0xFF, 0x7F}));
    const auto kills = SentOfKind(sim::kNetKilled);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0], (Bytes{sim::kNetKilled, kRemote}));
}

// Damage to the local aircraft by its source: a remote player's (the slot
// id its copy's weapons carry here) does nothing, the machine of that player
// sends it; nobody's (a blast of source 0 or -1) and its own slot's count.
TEST_F(NetZevTest, TheLocalAircraftTakesDamageExceptARemotePlayersHitsMadeHere) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    ASSERT_NE(copy->controller, nullptr);
    ASSERT_NE(local->controller, nullptr);
    const struct {
        const char* what;
        uint32_t source;
        bool taken;
    } cases[] = {
        {"the remote player's", copy->controller->id, false},
        {"nobody's", 0, true},
        {"none", UINT32_MAX, true},
        {"its own", local->controller->id, true},
    };
    for (const auto& c : cases) {
        const int16_t before = local->hitPoints;
        local->TakeDamage(40, 1, c.source);
        EXPECT_EQ(local->hitPoints < before, c.taken) << c.what;
        EXPECT_EQ(local->lastAttackerPlayer, 0) << c.what;
        local->hitPoints = before;
    }
}

// The copy's engines take the owner's states: the fuel, the throttle while
// running, and each change of running, burning, extinguisher, damage and
// failure, engine by engine.
TEST_F(NetZevTest, TheCopysEnginesTakeTheOwnersStates) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(FRAMES_UNTIL((copy->engines[0].flags & sim::kEngRunning) && (copy->engines[1].flags & sim::kEngRunning)));
    const struct {
        const char* what;
        uint8_t flags[2];
        uint8_t expectSet[2];
        uint8_t expectClear[2];
    } cases[] = {
        {"left burning", {sim::kEngRunning | sim::kEngBurning | sim::kEngDamaged, sim::kEngRunning},
         {sim::kEngBurning | sim::kEngDamaged, 0}, {0, sim::kEngBurning}},
        {"left put out", {sim::kEngRunning | sim::kEngDamaged | sim::kEngExtinguished, sim::kEngRunning},
         {sim::kEngExtinguished | sim::kEngDamaged, 0}, {sim::kEngBurning, 0}},
        {"right failed", {sim::kEngRunning | sim::kEngDamaged, sim::kEngFailed},
         {sim::kEngDamaged, sim::kEngFailed}, {0, sim::kEngRunning}},
        {"right back", {sim::kEngRunning | sim::kEngDamaged, sim::kEngRunning | sim::kEngDamaged},
         {0, sim::kEngDamaged}, {0, sim::kEngFailed}},
    };
    for (const auto& c : cases) {
        sim::NetZevState st;
        st.word = sim::kNetFuel | sim::kNetPilot;
        st.throttle = 90;
        st.engineFlags[0] = c.flags[0];
        st.engineFlags[1] = c.flags[1];
        // Applied each tick: a repaired failure takes the damage a tick later.
        copy->ApplyEngineStates(st);
        copy->ApplyEngineStates(st);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(copy->engines[i].flags & c.expectSet[i], c.expectSet[i]) << c.what << " " << i;
            EXPECT_EQ(copy->engines[i].flags & c.expectClear[i], 0) << c.what << " " << i;
        }
    }
    EXPECT_EQ(copy->engines[0].throttleCommand, 90);
    sim::NetZevState dry;
    dry.word = sim::kNetPilot;
    dry.engineFlags[0] = dry.engineFlags[1] = 0;
    copy->ApplyEngineStates(dry);
    EXPECT_FALSE(copy->engineFlags & sim::kEnginesFuel);
    EXPECT_FALSE(copy->engines[0].flags & sim::kEngRunning);
    copy->ApplyEngineStates(dry);
    EXPECT_EQ(copy->engines[0].throttleCommand, -127);
}

} // namespace
} // namespace netzevtest
