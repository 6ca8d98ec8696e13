// Hits, collisions and their malfunctions; the pilot's ejection; the Zev's
// lost wing and tail parts.
#include "AircraftFixture.h"

#include "engine/core/EffectProbe.h"
#include "engine/core/Random.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"

#include <string>
#include <vector>

namespace aircrafttest {
namespace {

// The host's sound hook is set to a plain function, which has no object to write to, so the number
// passed last is left here. A test sets it to -1 before the action it checks, which makes even
// sound 0 distinguishable from no call at all.
int32_t gSelectedEngineSound = -1;
void RecordEngineSound(int32_t sound) {
    gSelectedEngineSound = sound;
}

struct SpawnedObject {
    std::string name;
    sim::WorldPoint at;
    sim::WorldPoint velocity;
};

// Records the named objects and the ejection seats asked for.
class CRecordingSpawns : public sim::IEffectProbe {
public:
    // Puts this probe in place and keeps the one it displaced, which the destructor sets again.
    // Probes therefore have to be destroyed in the reverse order of their creation.
    CRecordingSpawns() : previous_(sim::SetEffectProbe(this)) {}
    ~CRecordingSpawns() { sim::SetEffectProbe(previous_); }
    void Spawned(const sim::EffectRequest& r) override {
        if (r.what == sim::EffectSpawn::Named)
            spawned.push_back({r.name, r.at, r.velocity});
        if (r.what == sim::EffectSpawn::Seat) {
            seats.push_back(r.owner);
            // For a seat the position is relative to the aircraft: a Zev at y = 2000 gives (0, 44,
            // 169) in the ejection test. Only the last seat's offset is kept.
            seatOffset[0] = r.at.x, seatOffset[1] = r.at.y, seatOffset[2] = r.at.z;
        }
    }
    std::vector<SpawnedObject> spawned;
    // Owners are not owned here and may be destroyed during a test, so compare these pointers and
    // don't follow them.
    std::vector<const sim::CWorldObject*> seats;
    int32_t seatOffset[3] = {};

private:
    sim::IEffectProbe* previous_;
};

// Adds to the runway world a recorder for spawned parts and seats. The recorder is a member, so it
// is listening before a test body starts and still is during TearDown; each test gets a fresh
// fixture and so empty lists.
class DamageTest : public FlightTest {
protected:
    // The runway world with the Zev's damaged airframes in it.
    void StartWithVariants() {
        // Same order as StartRunway: tick rate and definitions come before StartWorld, and the
        // runway is placed in the running world. The four variants carry no "Zev" entry, because
        // the tests never create them; a damaged Zev changes over to their names.
        blocks.sim.ticksPerSecond = kTicks;
        Define("zev", {{"Zev", {}}, {"class", {1}}}, 500, 264000, 1000000000);
        for (const char* v : {"zevlw~", "zevrw~", "zevlr~", "zevrr~"})
            Define(v, {{"class", {1}}}, 500, 264000, 1000000000);
        StartWorld();
        runway = Place("runway", 0, 0, 0);
    }
    const char* DefinitionName(const sim::CWorldObject* o) {
        // The static string keeps the returned pointer valid after the call, but the next call
        // overwrites it. Compare one result before asking for another.
        static std::string text;
        text = std::string(sim::TheWorld()->AtomText(o->NameAtom()));
        return text.c_str();
    }
    // A computer pilot's slot on the aircraft.
    sim::CPlayerSlot* Pilot(sim::CAircraft* a) {
        auto* s = new sim::CPlayerSlot(1);
        // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns a pointer. Unlike Hold, no CPlayer is linked to the slot.
        EXPECT_EQ(s->AttachTo(a, 0), 0);
        return s;
    }
    CRecordingSpawns seams;
};

// OnHit returns 1 when the contact is let go and 0 when it counts. The second Zev has no local
// player, so under the same option its contact counts and its damage is taken.
TEST_F(DamageTest, TheIndestructibleOptionShieldsOnlyTheLocalPlayersAircraft) {
    StartRunway();
    blocks.sim.optionBits = zabi::kSimOptIndestructible;
    sim::Zev* mine = SpawnZev(0, 2000, 0);
    sim::Zev* other = SpawnZev(3000, 2000, 0);
    Hold(mine);
    sim::CWorldObject* wall = Place("wall", 0, 0, 9000);
    const int16_t hp = mine->hitPoints;
    EXPECT_EQ(mine->TakeDamage(120, 0, 0), 0);
    EXPECT_EQ(mine->hitPoints, hp);
    // Contacts with moving things let go; with the static wall they count.
    EXPECT_EQ(mine->OnHit(other, nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(mine->OnHit(wall, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(other->OnHit(mine, nullptr, nullptr, 0, 0), 0);
    EXPECT_NE(other->TakeDamage(120, 0, 0), 0);

    // A bounce: the normal part of the velocity reversed, a quarter kept,
    // back to the last position, airspeed gone.
    mine->velocity = {640, -6400, 3200};
    // The height 2100 differs from both the present height and the contact point's, 2000, so the
    // check below can only pass if the aircraft was moved back. With the normal along y, only that
    // part of the velocity changes: -6400 becomes 6400 / 4 = 1600.
    mine->previous.position = {5, 2100, 7};
    const sim::ShortVector up{0, 16384, 0};
    const sim::WorldPoint p{0, 2000, 0};
    mine->CollideWith(nullptr, &p, &up, 0, 0);
    EXPECT_EQ(mine->velocity.x, 640);
    EXPECT_EQ(mine->velocity.y, 1600);
    EXPECT_EQ(mine->velocity.z, 3200);
    EXPECT_EQ(mine->placement.position.y, 2100);
    EXPECT_EQ(mine->airspeed, 0);
    EXPECT_FALSE(mine->IsDead());
}

TEST_F(DamageTest, WithMidAirCollisionsOffAircraftPassThroughAircraftAndHelicoptersOnly) {
    StartRunway();
    // The bit works in reverse to its name: set, it lets planes and helicopters pass; with the
    // option bits at 0, the same plane-class object is hit.
    blocks.sim.optionBits = zabi::kSimOptMidAirCollisions;
    sim::Zev* a = SpawnZev(0, 2000, 0);
    sim::CWorldObject* wall = Place("wall", 0, 0, 9000);
    struct Case {
        uint16_t cls;
        int16_t passes;
    } cases[] = {{sim::kClassPlane, 1}, {sim::kClassHelo, 1}, {sim::kClassTank, 0}, {sim::kClassWeapon, 0}};
    const uint16_t kept = wall->classWord;
    for (const Case& c : cases) {
        // One object wears each class in turn, so the class is the only thing that can change the
        // answer.
        wall->SetClass(c.cls);
        EXPECT_EQ(a->OnHit(wall, nullptr, nullptr, 0, 0), c.passes) << "class " << c.cls;
    }
    wall->classWord = kept;
    blocks.sim.optionBits = 0;
    wall->SetClass(sim::kClassPlane);
    EXPECT_EQ(a->OnHit(wall, nullptr, nullptr, 0, 0), 0);
}

TEST_F(DamageTest, SmallHitsSkipTheBaseDamageThreeTimesInFourAndNearKillsCripple) {
    StartRunway();
    sim::SeedRandom(11);
    sim::Zev* a = SpawnZev(0, 2000, 0);
    a->gunRounds = 0;
    int based = 0;
    const int kHits = 2000;
    for (int i = 0; i < kHits; ++i) {
        // Refilled for each hit, so that exactly 190 means the base damage of 10 was taken. The
        // return value is 10 either way and can't tell the two apart.
        a->hitPoints = 200;
        EXPECT_EQ(a->TakeDamage(10, 0, 0), 10);
        based += a->hitPoints == 190 ? 1 : 0;
    }
    // One in four of 2000 is 500, and the limits allow 100 either way, about five standard
    // deviations.
    EXPECT_GT(based, kHits / 4 - 100);
    EXPECT_LT(based, kHits / 4 + 100);

    // A hit that would leave -50: nine times in ten one hit point is left
    // and the damage counts as 500; otherwise the aircraft is destroyed.
    int crippled = 0, destroyed = 0;
    for (int i = 0; i < 200; ++i) {
        // A new aircraft for each hit, as a crippled one keeps its single hit point and its
        // malfunctions. From 200 hit points, 250 damage would leave -50.
        sim::Zev* z = SpawnZev(0, 2000 + i, 0);
        const int16_t taken = z->TakeDamage(250, 0, 0);
        if (z->IsDead() || taken == 0) {
            ++destroyed;
            continue;
        }
        ++crippled;
        EXPECT_EQ(taken, 500);
        EXPECT_EQ(z->hitPoints, 1);
        // Two surfaces at least: a wing part and the tail beyond it.
        EXPECT_NE(z->malfunctions & (sim::kMalLeftWing | sim::kMalRightWing), 0u);
        EXPECT_NE(z->malfunctions & sim::kMalTail, 0u);
        z->Destroy();
    }
    // About 180 crippled and 20 destroyed are expected. The two counts add up to 200, so together
    // the limits accept 4 to 34 destroyed.
    EXPECT_GT(crippled, 165);
    EXPECT_GT(destroyed, 3);
}

TEST_F(DamageTest, ARandomSurfaceIsNeverTheBodyAndOneSurfaceOrNoneIsSafe) {
    StartRunway();
    sim::SeedRandom(3);
    sim::Placement p = sim::kIdentityPlacement;
    p.position = {0, 2000, 0};
    // A plain CAircraft, so that the test itself can choose the number of surfaces and their
    // scales. Surface 0 stands for the body, and surface 2 starts at zero to show that damage
    // leaves a zero scale alone.
    auto* a = new sim::CAircraft(Def("zev"), sim::TheWorld()->NextDynamicId(), p);
    ASSERT_EQ(sim::ActivateNewObject(a), a);
    a->surfaceCount = 4;
    const int16_t scales[4] = {239, 253, 0, 115};
    for (int i = 0; i < 4; ++i)
        a->surfaces[i].forceScale = scales[i];
    // With 200 draws among three surfaces, missing surface 1 or 3 altogether is practically
    // impossible.
    for (int i = 0; i < 200; ++i)
        a->DamageRandomSurface();
    EXPECT_EQ(a->surfaces[0].forceScale, 239);
    EXPECT_EQ(a->surfaces[2].forceScale, 0);
    EXPECT_LT(a->surfaces[1].forceScale, 253);
    EXPECT_LT(a->surfaces[3].forceScale, 115);
    EXPECT_NE(a->malfunctions & sim::kMalSurfaceDamaged, 0u);
    EXPECT_EQ(a->switches & sim::kSwStability, 0);

    // With one surface there is only the body, and with none there is nothing to draw from; both
    // calls have to return without touching the array.
    for (uint16_t n : {1, 0}) {
        a->surfaceCount = n;
        a->surfaces[0].forceScale = 239;
        a->DamageRandomSurface();
        EXPECT_EQ(a->surfaces[0].forceScale, 239) << n << " surfaces";
    }
    // Heavy hits on an aircraft without legs, engines or surfaces.
    a->legCount = 0;
    a->engineCount = 0;
    for (int i = 0; i < 20; ++i) {
        // Refilled so that 400 points never come near to killing it. Twenty hits give the
        // malfunction rolls many chances to pick a leg, engine or surface that isn't there.
        a->hitPoints = 30000;
        a->TakeDamage(400, 0, 0);
    }
    EXPECT_FALSE(a->IsDead());
}

TEST_F(DamageTest, APilotKilledAmongTheRollsLeavesTheAircraftFlyingWithoutASlot) {
    StartRunway();
    sim::Zev* a = nullptr;
    uint32_t seed = 1;
    // Crippling hits give 126 rolls; some seed kills the pilot among them.
    for (; seed < 400; ++seed) {
        sim::SeedRandom(seed);
        a = SpawnZev(0, 2000, static_cast<int32_t>(seed) * 10);
        Hold(a);
        // Kept before the hit because the slot may be gone afterwards; the id can still be looked
        // up, while the slot pointer may no longer be followed.
        const uint32_t id = slot->id;
        a->TakeDamage(250, 0, 77);
        if (!a->IsDead() && !a->controller) {
            EXPECT_EQ(sim::FindPlayerSlot(id), nullptr);
            EXPECT_EQ(player->slot, nullptr);
            break;
        }
        // Hold makes a new player on each try and TearDown deletes just the last one, so a failed
        // try has to delete its own. After the break the player is left for TearDown.
        delete player;
        player = nullptr;
        if (!a->IsDead())
            a->Destroy();
        a = nullptr;
    }
    ASSERT_NE(a, nullptr) << "no seed killed the pilot";
    // It flies on without a slot: no thinking, no ejection.
    Run(kTicks);
    EXPECT_FALSE(a->IsDead());
    EXPECT_EQ(a->ShouldEject(), 0);
    a->Eject();
    EXPECT_TRUE(seams.seats.empty());
}

TEST_F(DamageTest, HitsWithASlotMarkTheAttackerWhomACrashCredits) {
    StartRunway();
    sim::SeedRandom(5);
    sim::Zev* a = SpawnZev(0, 2000, 0);
    Pilot(a);
    a->TakeDamage(15, 0, 4321);
    // A hit of 15 may skip its base damage, so the attacker is checked only when hit points were
    // really lost.
    if (a->hitPoints < 200) {
        EXPECT_EQ(a->lastAttacker, 4321u);
    }
    // Set by hand so that the crash part doesn't depend on the roll above. The crash uses up the
    // mark, which reads 0 afterwards.
    a->lastAttacker = 4321;
    const sim::ShortVector up{0, 16384, 0};
    const sim::WorldPoint p = a->placement.position;
    a->CollideWith(nullptr, &p, &up, 0, 0);
    EXPECT_TRUE(a->IsDead());
    EXPECT_EQ(a->lastAttacker, 0u);
}

TEST_F(DamageTest, TheComputerPilotsEjectionTest) {
    StartRunway(kTicks);
    sim::Zev* a = SpawnZev(0, 1500, 0);
    Pilot(a);
    // By the fixture's Knots, 13500 / 270 is 50 knots, and the factor 4 turns airspeed into units
    // of velocity. The rows scale it: 6/5 is 60 knots, 4/5 is 40 and 4 is 200.
    const int32_t sink50 = sim::PerTick(13500) * 4;
    struct Case {
        const char* what;
        int32_t y;
        // A full circle is 65536, so -8192 is 45 degrees down, -3641 is 20 degrees down and 0x8000
        // is half a turn.
        sim::BinaryAngle pitch, roll;
        int32_t vy;
        uint16_t eject;
    } cases[] = {
        {"high", 2500, 0, 0, -4 * sink50, 0},
        {"upside down", 500, 0, 0x8000, -4 * sink50, 0},
        {"nose 45 down", 1500, static_cast<sim::BinaryAngle>(-8192), 0, 0, 1},
        {"nose 20 down", 1500, static_cast<sim::BinaryAngle>(-3641), 0, 0, 0},
        {"level at 1500", 1500, 0, 0, -4 * sink50, 0},
        {"low, sinking 60 knots", 500, 0, 0, -sink50 * 6 / 5, 1},
        {"low, sinking 40 knots", 500, 0, 0, -sink50 * 4 / 5, 0},
    };
    // The rows come in pairs around each limit. Sinking at 200 knots doesn't eject at 1500 but 60
    // knots does at 500, and being upside down at 500 holds the pilot in. A steep nose ejects even
    // without any sink.
    for (const Case& c : cases) {
        a->hitPoints = 200;
        sim::MatrixHeadingPitchRoll(c.pitch, 0, c.roll, &a->placement.matrix);
        a->placement.position.y = c.y;
        a->velocity = {0, c.vy, 0};
        EXPECT_EQ(a->ShouldEject(), c.eject) << c.what;
    }
    // A player's aircraft is never asked.
    sim::MatrixHeadingPitchRoll(static_cast<sim::BinaryAngle>(-8192), 0, 0, &a->placement.matrix);
    Hold(a);
    EXPECT_EQ(a->ShouldEject(), 0);
}

TEST_F(DamageTest, EjectingThrowsTheSeatAndTellsTheViewedCockpit) {
    StartRunway();
    blocks.sound.SelectEngineSound = &RecordEngineSound;
    sim::Zev* a = SpawnZev(0, 2000, 0);
    // Nobody holds the aircraft yet, so this call must throw no seat.
    a->Eject();
    EXPECT_TRUE(seams.seats.empty());
    Hold(a);
    sim::ListenedVehicle = a;
    gSelectedEngineSound = -1;
    // The warning counts outlive a single test, so the check is for one more than before and not
    // for a fixed number.
    const int16_t reports = sim::WarningSounds().lightMissileCount;
    a->controlled.Eject();
    ASSERT_EQ(seams.seats.size(), 1u);
    EXPECT_EQ(seams.seats[0], a);
    EXPECT_EQ(seams.seatOffset[0], 0);
    EXPECT_EQ(seams.seatOffset[1], 44);
    EXPECT_EQ(seams.seatOffset[2], 169);
    EXPECT_EQ(gSelectedEngineSound, 25);
    EXPECT_EQ(sim::WarningSounds().lightMissileCount, reports + 1);
}

TEST_F(DamageTest, APartLossSwapsTheAirframeAndDropsItsDebris) {
    StartWithVariants();
    sim::SeedRandom(21);
    sim::Zev* a = SpawnZev(100, 2000, 300);
    // Shares the definition with the first Zev, to show that a lost part changes one aircraft and
    // not the definition both came from.
    sim::Zev* b = SpawnZev(5000, 2000, 300);
    a->velocity = {64, 0, 12800};
    const uint16_t originalName = a->NameAtom();
    a->DamageRandomSurface();
    const bool leftGone = a->malfunctions & sim::kMalLeftWing;
    const bool rightGone = a->malfunctions & sim::kMalRightWing;
    // Exactly one wing must be gone. Which one depends on the draw, so the checks below choose
    // their expected values by side.
    ASSERT_NE(leftGone, rightGone);
    EXPECT_STREQ(DefinitionName(a), leftGone ? "zevlw~" : "zevrw~");
    EXPECT_EQ(a->NameAtom() != originalName, true);
    EXPECT_EQ(b->NameAtom(), originalName);
    EXPECT_EQ(a->malfunctions & (leftGone ? sim::kMalLeftAileron : sim::kMalRightAileron),
              leftGone ? sim::kMalLeftAileron : sim::kMalRightAileron);
    const int wing = leftGone ? 1 : 2;
    EXPECT_EQ(a->surfaces[wing].forceScale, leftGone ? -67 : -31);
    EXPECT_EQ(a->surfaces[wing].inducedDrag, 512);
    // Wings are surfaces 1 and 2, so 3 - wing is the other one: 3 - 1 = 2. It keeps the full 253.
    EXPECT_EQ(a->surfaces[3 - wing].forceScale, 253);
    ASSERT_EQ(seams.spawned.size(), 1u);
    EXPECT_EQ(seams.spawned[0].name, leftGone ? "zevlwDe" : "zevrwDe");
    EXPECT_EQ(seams.spawned[0].at.x, 100);
    EXPECT_EQ(seams.spawned[0].velocity.z, 12800);

    // The next surface hit takes the tail part on the other side, once.
    a->DamageRandomSurface();
    EXPECT_NE(a->malfunctions & sim::kMalTail, 0u);
    EXPECT_STREQ(DefinitionName(a), leftGone ? "zevrr~" : "zevlr~");
    const int16_t tail = a->surfaces[3].forceScale, fins = a->surfaces[4].forceScale;
    EXPECT_EQ(tail, leftGone ? -9 : 57);
    EXPECT_EQ(fins, leftGone ? -42 : 53);
    a->DamageRandomSurface();
    EXPECT_EQ(a->surfaces[3].forceScale, tail);
    EXPECT_EQ(a->surfaces[4].forceScale, fins);
    // After three hits there are three pieces: one of the wing and two bearing the same tail
    // part's name.
    ASSERT_EQ(seams.spawned.size(), 3u);
    EXPECT_EQ(seams.spawned[1].name, leftGone ? "zevrrDe" : "zevlrDe");
    EXPECT_EQ(seams.spawned[2].name, seams.spawned[1].name);
    // The other Zev is untouched.
    EXPECT_EQ(b->malfunctions, 0u);
    EXPECT_EQ(b->surfaces[1].forceScale, 253);
    EXPECT_EQ(b->surfaces[2].forceScale, 253);
}

TEST_F(DamageTest, AWingTipDrivenIntoTheRunwayBreaksThatWingOff) {
    StartWithVariants();
    sim::RotationMatrix banked;
    // Right wing down by 30 degrees, low over the runway.
    sim::MatrixHeadingPitchRoll(0, 0, static_cast<sim::BinaryAngle>(5461), &banked);
    sim::Zev* a = SpawnZev(0, 120, -5000, &banked);
    // Stops at the first lost wing, or after one second of flight. Either wing is accepted, and
    // the name and debris must then match the one that went.
    for (int t = 0; t < kTicks && !(a->malfunctions & (sim::kMalLeftWing | sim::kMalRightWing)); ++t)
        Tick();
    const uint32_t lost = a->malfunctions & (sim::kMalLeftWing | sim::kMalRightWing);
    ASSERT_NE(lost, 0u);
    const bool right = lost == sim::kMalRightWing;
    EXPECT_STREQ(DefinitionName(a), right ? "zevrw~" : "zevlw~");
    ASSERT_FALSE(seams.spawned.empty());
    EXPECT_EQ(seams.spawned[0].name, right ? "zevrwDe" : "zevlwDe");
    // With one wing gone the other tip's strikes do nothing more.
    const size_t spawned = seams.spawned.size();
    Run(kTicks);
    EXPECT_EQ(a->malfunctions & (sim::kMalLeftWing | sim::kMalRightWing), lost);
    EXPECT_EQ(seams.spawned.size(), spawned);
}

TEST_F(DamageTest, TheIndestructibleLocalAircraftKeepsItsWings) {
    StartWithVariants();
    blocks.sim.optionBits = zabi::kSimOptIndestructible;
    sim::Zev* a = SpawnZev(0, 2000, 0);
    Hold(a);
    // Called directly, without TakeDamage, so the wing methods themselves must honour the option.
    // The variants are defined, so a missing airframe can't be the reason that nothing happens.
    a->LoseLeftWing();
    a->LoseRightWing();
    EXPECT_EQ(a->malfunctions & (sim::kMalLeftWing | sim::kMalRightWing), 0u);
    EXPECT_TRUE(seams.spawned.empty());
}

// Until someone holds an aircraft, the newest Zev is the current one; from then on the held one
// is. Once that is destroyed the answer is null, although two other Zevs are still in the world.
TEST_F(DamageTest, TheCurrentPlayersAircraftIsTheLocalPlayersAndGoesWithIt) {
    StartRunway();
    sim::Zev* first = SpawnZev(0, 2000, 0);
    EXPECT_EQ(sim::CurrentPlayerAircraft(), first);
    sim::Zev* second = SpawnZev(4000, 2000, 0);
    EXPECT_EQ(sim::CurrentPlayerAircraft(), second);
    Hold(first);
    EXPECT_EQ(sim::CurrentPlayerAircraft(), first);
    // A copy made later does not take the local player's place.
    SpawnZev(8000, 2000, 0);
    EXPECT_EQ(sim::CurrentPlayerAircraft(), first);
    first->Destroy();
    EXPECT_EQ(sim::CurrentPlayerAircraft(), nullptr);
}

TEST_F(DamageTest, TheAuxiliaryUnitsStartReachesTheHostsEngineSound) {
    StartRunway();
    blocks.sound.SelectEngineSound = &RecordEngineSound;
    gSelectedEngineSound = -1;
    sim::Zev* a = SpawnZev(0, 82, -5000);
    Hold(a);
    sim::ListenedVehicle = a;
    a->StartEngines();
    // The sound comes during the start sequence and not with the StartEngines call, so three
    // seconds, 60 ticks, are run before looking.
    Run(3 * kTicks);
    EXPECT_EQ(gSelectedEngineSound, 0);
}

} // namespace
} // namespace aircrafttest
