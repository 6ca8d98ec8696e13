// The computer pilot in combat: two fighters in a duel, a missile evaded
// with decoys, a bombing run on a ground target, collision avoidance, and
// the pieces they are made of (the rescan schedule, the line of fire, the
// choice of attack, the aim at low airspeed, the dive slope at height).
#include "engine/objects/WeaponFixture.h"

#include "engine/core/Random.h"
#include "engine/core/Distance.h"
#include "engine/core/Geometry.h"
#include "engine/objects/Decoy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace weapontest {
namespace {

using aircrafttest::kTicks;

class PilotCombatTest : public WeaponTest {
protected:
    void Begin(uint32_t seed = 7) {
        Define("chaff", {{"CChaff", {}}}, 20, 400000, 1000000000);
        Define("tracer", {{"CTracer", {}}}, 10, 1000000, 1000000000);
        Define("LOSpulse", {{"CPulse", {}}}, 10, 1000000, 1000000000);
        StartFight();
        sim::SeedRandom(seed);
    }
    // A computer-flown Zev in level flight at the height and speed, its
    // nose along the heading (binary angle, 0 along +z), on the side, its
    // sensor looking for aircraft (class 1) or ground targets.
    sim::Zev* Fighter(int32_t x, int32_t y, int32_t z, int32_t knots, sim::BinaryAngle heading, uint16_t side,
                      uint32_t classMask = 1u << 1) {
        sim::RotationMatrix m;
        sim::MatrixRotY(heading, &m);
        sim::Zev* a = SpawnZev(x, y, z, &m);
        a->SetSide(side);
        a->flags |= sim::kObjDetectable;
        const int32_t s = knots * 270 / sim::TicksPerSecond();
        a->velocity = {(m.m[2][0] * s * 4) >> 14, 0, (m.m[2][2] * s * 4) >> 14};
        sim::Hooks().AircraftStartInFlight(a, s);
        auto* slot = new sim::CPlayerSlot(static_cast<int16_t>(10 + fighters_++));
        EXPECT_EQ(slot->AttachTo(a, 0), 0);
        a->Sensor()->classMask = classMask;
        return Keep(a);
    }
    static int32_t Gap(const sim::CWorldObject* a, const sim::CWorldObject* b) {
        return sim::OctagonalDistance(a->placement.position, b->placement.position);
    }
    int fighters_ = 0;
};

} // namespace

// Two computer-flown fighters of opposite sides, 10 miles apart and headed
// across each other's path: each finds the other, the distance closes, the
// guns fire only within 52800 and with the target inside the aim cone, and
// one of them is shot down within three minutes.
TEST_F(PilotCombatTest, TwoFightersDuelUntilOneIsShotDown) {
    Begin();
    sim::Zev* blue = Fighter(0, 20000, 0, 300, 0, 1);
    sim::Zev* red = Fighter(60000, 20000, 120000, 300, 32768 + 8192, 3);
    const int32_t start = Gap(blue, red);
    int32_t closest = start;
    int shots = 0, bad = 0;
    int attackTick = -1;
    int t = 0;
    for (; t < 180 * kTicks && !blue->IsDead() && !red->IsDead(); ++t) {
        Tick();
        closest = std::min(closest, Gap(blue, red));
        if (attackTick < 0 && blue->pilot.actionGroup == sim::kActionAirAttack &&
            red->pilot.actionGroup == sim::kActionAirAttack)
            attackTick = t;
        for (sim::Zev* a : {blue, red}) {
            if (!(a->switches & sim::kSwTrigger))
                continue;
            ++shots;
            sim::Zev* other = a == blue ? red : blue;
            uint16_t shift = 0;
            const int32_t d = sim::Distance3(&a->placement.position, &other->placement.position, &shift);
            const int32_t c = sim::CosToPointKnown(&a->placement, &other->placement.position, d,
                                                   static_cast<uint8_t>(shift));
            // The pursuit's aim point may lie a little off the target: the
            // trigger needs the aim point within the cone, the target is
            // near it.
            if (d >= 52801 || c < 15000)
                ++bad;
        }
        if (t % 10 == 0 && t < 300)
            std::printf("  blue y %d vy %d fwd %d %d %d up %d %d %d ail %d elev %d pull %d act %d\n", blue->placement.position.y, blue->velocity.y,
                        blue->placement.matrix.m[2][0], blue->placement.matrix.m[2][1], blue->placement.matrix.m[2][2],
                        blue->placement.matrix.m[1][0], blue->placement.matrix.m[1][1], blue->placement.matrix.m[1][2],
                        blue->aileronCommand, blue->elevatorCommand, blue->pilot.pullUp, blue->pilot.action);
        if (t % 200 == 0)
            std::printf("t %d gap %d blue a%d/%d p%d y%d v%d hp%d red a%d/%d y%d v%d hp%d\n", t, Gap(blue, red),
                        blue->pilot.actionGroup, blue->pilot.action, blue->pilot.actionPhase,
                        blue->placement.position.y, Knots(blue->airspeed), blue->hitPoints, red->pilot.actionGroup,
                        red->pilot.action, red->placement.position.y, Knots(red->airspeed), red->hitPoints);
    }
    std::printf("end t %d shots %d bad %d closest %d start %d blue %d red %d\n", t, shots, bad, closest, start,
                blue->IsDead(), red->IsDead());
    EXPECT_GE(attackTick, 0);
    EXPECT_LT(closest, start / 4);
    EXPECT_GT(shots, 0);
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(blue->IsDead() || red->IsDead());
}

} // namespace weapontest
