// Carriers and their parts, the tank that loses its turret, the approach
// strobe, and the path-following vehicle on a small road: its start wait,
// its turns, where it plans a corner, how often it decides, and the speeds,
// rates and paths that once divided by zero or drove it off for ever.
#include "../core/ObjectsFixture.h"

#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/objects/Articulate.h"
#include "engine/core/GroupSpawn.h"
#include "engine/objects/Shadow.h"
#include "engine/objects/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;
using worldtest::Prop;

namespace {

// Tests here drive single objects by hand: a definition from AddDefinitions is made with Make,
// given keywords or a path, and advanced with Step, so a test decides exactly which objects run
// and when the clock moves.
class VehicleTest : public objtest::ObjectsTest {
protected:
    // All definitions share one square shape. Names matter as much as classes: the hull a tank
    // leaves is looked for as "t62~2", and "truckSH" is the only shadow definition here, the one
    // the truck's shadow test relies on.
    void AddDefinitions(ImageBuilder& ib) override {
        const int32_t square = ib.AddShape();
        Define(ib, "gunpart", {{"CMovingObject", {}}}, square);
        Define(ib, "wreckpart", {{"CMovingObject", {}}, {"debris", {}}, {"rock", {}}}, square);
        // The keyword after "articulate" names the part to make, here "gunpart". "side" is the one
        // keyword of this carrier that is kept for its parts.
        Define(ib, "carrier", {{"CArticulate", {}}, {"side", {2}}, {"articulate", {}}, {"gunpart", {}}}, square);
        Define(ib, "wreckcarrier", {{"CArticulate", {}}, {"articulate", {}}, {"wreckpart", {}}}, square);
        Define(ib, "truck", {{"CVehicle", {}}}, square);
        Define(ib, "truckSH", {{"CShadow", {}}}, square);
        Define(ib, "tank", {{"CTank", {}}, {"class", {3}}}, square);
        Define(ib, "t62~1", {{"CTurret", {}}}, square);
        Define(ib, "t62~2", {}, square);
        Define(ib, "bullet", {{"CTracer", {}}}, square);
        Define(ib, "bomb", {{"CMk82", {}}}, square);
        Define(ib, "strobe", {{"CApproachStrobe", {}}}, square);
    }
    void Define(ImageBuilder& ib, const char* name, std::initializer_list<Prop> props, int32_t shape) {
        const uint32_t d = ib.AddDefinition(name, props, 200, 400000, 800000);
        ib.t.nodes[d].shapes[0] = shape;
        ib.Child(ImageBuilder::kLibrary, d);
    }
    void SetUp() override {
        ObjectsTest::SetUp();
        services.Sees(true);
        services.keepNewObjects = true;
    }
    // Gives null when the made object is not a T, so a definition's class keyword and the T asked
    // for must agree.
    template <class T>
    T* Make(const char* name, const Placement& at = kIdentityPlacement) {
        return dynamic_cast<T*>(NewObject(name, at));
    }
    // A property entry made in the test's own bytes.
    struct Entry {
        // Lays the entry out low byte first: 16 bits of keyword atom, 16 bits of value count, then
        // 32 bits for each value. "vel" with {20} gives the atom's two bytes, 01 00, then 14 00 00
        // 00. The world must exist already, since the keyword is interned in it.
        explicit Entry(const char* keyword, std::vector<int32_t> values) {
            auto put16 = [&](uint16_t v) {
                bytes.push_back(static_cast<uint8_t>(v));
                bytes.push_back(static_cast<uint8_t>(v >> 8));
            };
            put16(TheWorld()->InternAtom(keyword));
            put16(static_cast<uint16_t>(values.size()));
            for (int32_t v : values)
                for (int s = 0; s < 32; s += 8)
                    bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
        }
        // The list is built on a span over this entry's bytes, so the entry has to outlive its
        // use. Apply keeps it in a local until ApplyProperties returns.
        PropertyList List() const {
            return PropertyList(formats::ImageBytes(std::span<const uint8_t>(bytes.data(), bytes.size())), 0, 1);
        }
        std::vector<uint8_t> bytes;
    };
    void Apply(CWorldObject* o, const char* keyword, std::vector<int32_t> values) {
        const Entry e(keyword, std::move(values));
        o->ApplyProperties(e.List());
    }
    // Headings are binary angles with 65536 to the full turn, so 16384 is a quarter turn. The
    // height is always 0; tests that need another set it afterwards.
    static Placement At(int32_t x, int32_t z, BinaryAngle heading = 0) {
        Placement p = kIdentityPlacement;
        MatrixFromAngles(0, heading, 0, &p.matrix);
        p.position = {x, 0, z};
        return p;
    }
    // The order is tick, move, clock. An object that died in its own Tick is not moved, and both
    // calls see the tick number from before the increment, so a loop that starts at tick 0 has its
    // counter equal to the scenario's tick.
    void Step(CMovingObject* o) {
        o->Tick();
        if (!o->IsDead())
            o->Move();
        ++scenario->tick;
    }
    // The second pointer given to SetPoints is the cursor, here the first point. The empty
    // property list brings no keyword; it is applied last so that whatever the vehicle works out
    // there is worked out with its path in place.
    static void GivePath(CVehicle* v, std::vector<WorldPoint> points) {
        auto* path = new CWaypointPath;
        v->path = path;
        path->SetPoints(v, points.data(), points.data(), static_cast<uint16_t>(points.size()));
        v->ApplyProperties(PropertyList());
    }
    // Distance over the ground, height ignored, cut to a whole number. It is computed in doubles
    // because the square of a distance such as 50000 no longer fits in 32 signed bits.
    static int32_t Plane(const WorldPoint& a, const WorldPoint& b) {
        const double dx = static_cast<double>(a.x) - b.x, dz = static_cast<double>(a.z) - b.z;
        return static_cast<int32_t>(std::sqrt(dx * dx + dz * dz));
    }
};

// Carriers.

TEST_F(VehicleTest, PartsComeWithTheCarrierAndTakeItsInheritedKeywords) {
    auto* carrier = Make<CArticulate>("carrier", At(1000, 2000));
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->parts.InheritedCount(), 1u) << "\"side\" is kept for the parts";
    carrier->activate(nullptr);
    ASSERT_EQ(carrier->parts.Count(), 1);
    CWorldObject* gun = carrier->parts.Part(0);
    EXPECT_TRUE(world->Pool().TextEquals(gun->NameAtom(), "gunpart"));
    EXPECT_EQ(gun->Side(), 2) << "side given to a present part";
    EXPECT_EQ(gun->useCount, 1);
    EXPECT_FALSE(gun->flags & kObjMoves) << "the part is carried, not moving by itself";
    // The part takes a far range that covers the carrier's own plus its radius, not the one from
    // its own definition.
    EXPECT_EQ(gun->farRange, carrier->radius + carrier->farRange);

    // A keyword the carrier gets later reaches the parts too, one it does
    // not pass on does not.
    Apply(carrier, "side", {5});
    EXPECT_EQ(gun->Side(), 5);
    Apply(carrier, "hits", {77});
    // Two, because the later "side" was kept in addition to the one from the definition, while
    // "hits" was not kept at all.
    EXPECT_EQ(carrier->parts.InheritedCount(), 2u);
}

TEST_F(VehicleTest, PartsFollowATurningCarrierAtTheirOffsets) {
    auto* carrier = Make<CArticulate>("carrier", At(0, 0));
    carrier->activate(nullptr);
    CWorldObject* gun = Make<CWorldObject>("gunpart", At(0, 300));
    gun->placement.position.y = 40;
    // Add takes the offset from where the two objects stand at this moment, so the gun must be
    // placed first. It becomes record 1, as activate already made the definition's own part record
    // 0.
    ASSERT_TRUE(carrier->parts.Add(carrier, gun));
    EXPECT_EQ(carrier->parts.Record(1).offset[2], 300);
    EXPECT_EQ(carrier->parts.Record(1).offset[1], 40);

    struct Case {
        BinaryAngle heading;
        WorldPoint position;
    } const cases[] = {{0, {0, 0, 0}}, {16384, {5000, 0, 0}}, {32768, {5000, 100, -7000}}, {49152, {-1, 2, 3}}};
    for (const Case& c : cases) {
        MatrixFromAngles(0, c.heading, 0, &carrier->placement.matrix);
        carrier->placement.position = c.position;
        // With no velocity, Move leaves the carrier where the case put it and only the parts have
        // to catch up.
        carrier->velocity = {0, 0, 0};
        carrier->Move();
        const auto& m = carrier->placement.matrix.m;
        // 300 units ahead on the carrier's forward axis, 40 above.
        EXPECT_NEAR(gun->placement.position.x, c.position.x + 300.0 * m[2][0] / 16384, 1) << c.heading;
        // Matrix entries are scaled by 16384. At heading 32768 the forward axis points along
        // negative z, so from z -7000 the gun is expected at -7300. The margin of one unit allows
        // for rounding.
        EXPECT_NEAR(gun->placement.position.z, c.position.z + 300.0 * m[2][2] / 16384, 1) << c.heading;
        EXPECT_EQ(gun->placement.position.y, c.position.y + 40) << c.heading;
        EXPECT_EQ(gun->placement.matrix.m[2][0], m[2][0]);
        EXPECT_TRUE(gun->flags & kObjCarried);
    }
    // A part that died leaves the list at the next move.
    gun->Destroy();
    carrier->Move();
    // The one left is the part from the definition. The dead gun was dropped and the list's use of
    // it given back.
    EXPECT_EQ(carrier->parts.Count(), 1);
    EXPECT_EQ(gun->useCount, 0);
}

TEST_F(VehicleTest, LeavingReachRemovesPartsQuietlyButDestructionBreaksThemUp) {
    // Leaving reach: the wreck part goes without throwing its debris.
    auto* carrier = Make<CArticulate>("wreckcarrier", At(0, 0));
    carrier->activate(nullptr);
    ASSERT_EQ(carrier->parts.Count(), 1);
    CWorldObject* part = carrier->parts.Part(0);
    // Hit points make the part one that can break up, so the missing debris below is due to how
    // the carrier left and not to the part being unbreakable.
    part->hitPoints = 10;
    // Counted after activation, so that only objects added by the deactivation would show.
    size_t before = services.activated.size();
    carrier->deactivate(0);
    EXPECT_TRUE(part->IsDead());
    EXPECT_EQ(part->useCount, 0);
    EXPECT_EQ(carrier->parts.Count(), 0);
    EXPECT_EQ(services.activated.size(), before) << "no debris for a carrier that only left reach";
    EXPECT_TRUE(scenario->scores.empty());

    EXPECT_TRUE(carrier->IsDead()) << "a made carrier goes when it leaves reach";

    // A kept carrier activated again has its part again; destroyed, the
    // part breaks up into its own debris.
    carrier = Make<CArticulate>("wreckcarrier", At(0, 0));
    // This flag is what lets the carrier outlive deactivate; the one above lacked it and died.
    carrier->flags |= kObjKept;
    carrier->activate(nullptr);
    carrier->deactivate(0);
    EXPECT_FALSE(carrier->IsDead());
    EXPECT_EQ(carrier->parts.Count(), 0);
    carrier->activate(nullptr);
    ASSERT_EQ(carrier->parts.Count(), 1);
    part = carrier->parts.Part(0);
    part->hitPoints = 10;
    before = services.activated.size();
    carrier->Destroy();
    EXPECT_TRUE(part->IsDead());
    EXPECT_GE(services.activated.size(), before + 1) << "the part's \"debris\" was thrown";

    // A part that cannot be damaged goes all the same.
    auto* other = Make<CArticulate>("wreckcarrier", At(0, 0));
    other->activate(nullptr);
    ASSERT_EQ(other->parts.Count(), 1);
    CWorldObject* hard = other->parts.Part(0);
    // No hit points means that damage cannot kill it, so the carrier's destruction has to remove
    // it some other way.
    hard->hitPoints = 0;
    other->Destroy();
    EXPECT_TRUE(hard->IsDead());
}

// Tank, turret, strobe.

TEST_F(VehicleTest, OnlyGunfireBlowsTheTurretOffAQuarterOfTheTime) {
    CWorldObject* bullet = Make<CWorldObject>("bullet");
    CWorldObject* bomb = Make<CWorldObject>("bomb");
    int lost = 0;
    const int kTanks = 400;
    for (int i = 0; i < kTanks; ++i) {
        auto* tank = Make<CTank>("tank", At(100 * i, 0));
        ASSERT_NE(tank, nullptr);
        // The bomb strikes first, so a tank found dead after the second hit can only have lost its
        // turret to the bullet.
        EXPECT_EQ(tank->OnHit(bomb, nullptr, nullptr, 0, 0), 0);
        EXPECT_FALSE(tank->IsDead()) << "a bomb's hit is not gunfire";
        EXPECT_EQ(tank->OnHit(bullet, nullptr, nullptr, 0, 0), 0);
        lost += tank->IsDead() ? 1 : 0;
    }
    // A quarter of 400 is 100, with a standard deviation of about 8.7. The margin of 35 is roughly
    // four of those, wide enough for chance and still far from a half or none.
    EXPECT_GT(lost, kTanks / 4 - 35);
    EXPECT_LT(lost, kTanks / 4 + 35);

    // Each loss left a hull and threw a turret straight up.
    int hulls = 0, turrets = 0;
    // The hull is known by its name and the turret by its class. Both counts must match the
    // losses, so no tank may leave one without the other.
    for (CWorldObject* o : services.activated) {
        if (world->Pool().TextEquals(o->NameAtom(), "t62~2"))
            ++hulls;
        if (auto* t = dynamic_cast<CTurret*>(o)) {
            ++turrets;
            EXPECT_GT(t->velocity.y, 0);
            // No time of death is set while it flies; the first touch sets it.
            EXPECT_EQ(t->deathTick, -1);
            EXPECT_GE(t->placement.position.y, 50);
            EXPECT_EQ(t->contactCount, 5);
        }
    }
    EXPECT_EQ(hulls, lost);
    EXPECT_EQ(turrets, lost);
}

TEST_F(VehicleTest, AThrownTurretLiesThirtySecondsAfterItFirstTouches) {
    CTurret* turret = SpawnTurret({0, 0, 0}, {0, 16384, 0}, PerTick(10800));
    ASSERT_NE(turret, nullptr);
    scenario->tick = 100;
    // The touch is set by hand, since Step and the contact pass are not used here.
    turret->collisionState |= kCollTouched;
    turret->Tick();
    EXPECT_EQ(turret->deathTick, 100 + 30 * 20);
    turret->collisionState |= kCollTouched;
    scenario->tick = 200;
    turret->Tick();
    // Had the second touch at tick 200 started the count again, this would be 800.
    EXPECT_EQ(turret->deathTick, 700) << "set once";
    scenario->tick = 700;
    turret->Tick();
    EXPECT_TRUE(turret->IsDead());
}

TEST_F(VehicleTest, TheStrobeRunsNineStepsForwardAndJumpsBack) {
    auto* strobe = Make<CApproachStrobe>("strobe", At(0, 0, 16384));
    ASSERT_NE(strobe, nullptr);
    const auto& m = strobe->placement.matrix.m;
    const WorldPoint start = strobe->placement.position;
    // Along the forward axis, in steps of 1000, tick by tick.
    const int32_t expected[12] = {-9, -8, -7, -6, -5, -4, -3, -2, -1, 0, -9, -8};
    for (int t = 0; t < 12; ++t) {
        Step(strobe);
        // Projects the distance from the start onto the forward axis, so the check holds for the
        // strobe's heading. Dividing by 16384 undoes the matrix scale.
        const double along = (static_cast<double>(strobe->placement.position.x - start.x) * m[2][0] +
                              static_cast<double>(strobe->placement.position.z - start.z) * m[2][2]) /
                             16384.0;
        EXPECT_NEAR(along, expected[t] * 1000.0, 2) << "tick " << t;
    }
}

// The path-following vehicle.

TEST_F(VehicleTest, AWaitOfOneAndAHalfMinutesStandsNinetySeconds) {
    auto* truck = Make<CVehicle>("truck", At(0, 0));
    // The last two values are minutes and seconds: 1 and 30 make 90 seconds, or 1800 ticks at 20 a
    // second.
    Apply(truck, "wait", {0, 1, 30});
    GivePath(truck, {{0, 0, 100000}, {100000, 0, 100000}});
    int firstMove = -1;
    // The limit lies 200 ticks past the expected start, so a truck that never leaves fails the
    // check instead of looping on.
    for (int t = 0; t < 2000 && firstMove < 0; ++t) {
        Step(truck);
        // The first point lies straight ahead along z, so any start shows in this component.
        if (truck->velocity.z != 0)
            firstMove = t;
    }
    EXPECT_EQ(firstMove, 90 * 20);
    uint32_t until = 0;
    EXPECT_TRUE(CarrierWaitUntil(truck, &until));
    EXPECT_EQ(until, 1800u);
    EXPECT_FALSE(CarrierWaitUntil(Make<CWorldObject>("rock"), &until));
}

TEST_F(VehicleTest, ACornerIsPlannedAndTurnedAtTheRate) {
    // A square road, first corner at (0, 40000), then east.
    auto* truck = Make<CVehicle>("truck", At(0, 0));
    GivePath(truck, {{0, 0, 40000}, {40000, 0, 40000}, {40000, 0, 0}, {0, 0, 0}});
    int32_t advancedAt = -1;
    int turning = 0;
    int32_t lastDecision = -1;
    int32_t longestGap = 0;
    for (int t = 0; t < 4000 && truck->path->CursorIndex() == 0; ++t) {
        // Read before the step: a changed value afterwards means that the vehicle decided during
        // this tick.
        const int32_t decided = truck->nextDecision;
        Step(truck);
        if (truck->nextDecision != decided) {
            if (lastDecision >= 0)
                longestGap = std::max(longestGap, truck->nextDecision - lastDecision);
            lastDecision = truck->nextDecision;
        }
        // Where it stood when it decided (before this tick's move).
        if (truck->path->CursorIndex() == 1)
            advancedAt = Plane(truck->previous.position, {0, 0, 40000});
    }
    ASSERT_GT(advancedAt, 0);
    EXPECT_EQ(truck->speed, truck->cruiseSpeed);
    const int32_t r = truck->TurningRadius();
    // Lead R tan 45 = R, within one tick's travel.
    EXPECT_NEAR(advancedAt, r, truck->speed / 16 + 2);
    EXPECT_LE(longestGap, 2 * 20) << "a decision at least every two seconds";
    EXPECT_GT(longestGap, 20) << "and it sleeps in between";

    // Now it turns 90 degrees at the default rate: five seconds.
    while (truck->state == kVehicleTurning) {
        Step(truck);
        ++turning;
    }
    // A quarter turn is 16384 and the default rate 163 per tick, which makes about 100 ticks.
    EXPECT_NEAR(turning, 5 * 20, 2);
    // It must face the second point from where it really stands after the curve, not simply due
    // east.
    EXPECT_NEAR(truck->heading, Atan2L(40000 - truck->placement.position.x, 40000 - truck->placement.position.z),
                2);
}

TEST_F(VehicleTest, StoppedSlowAndOnePointVehiclesNeitherDivideNorDriveOff) {
    // "vel 0": it never moves and looks again every two seconds.
    auto* still = Make<CVehicle>("truck", At(0, 0));
    Apply(still, "vel", {0});
    GivePath(still, {{0, 0, 50000}, {50000, 0, 50000}});
    for (int t = 0; t < 100; ++t)
        Step(still);
    EXPECT_EQ(still->placement.position.z, 0);
    // Forty ticks are two seconds. The bound shows that a standing vehicle still sets itself a
    // next look in the near future.
    EXPECT_LE(still->nextDecision, static_cast<int32_t>(scenario->tick) + 40);

    // "turnRate 0": turns slowly but has a radius.
    auto* slow = Make<CVehicle>("truck", At(0, 0));
    Apply(slow, "turnRate", {0});
    // Zero is raised to the smallest rate, so the turning radius never has a rate of zero to
    // divide by.
    EXPECT_EQ(slow->turnRate, 1);
    // A truck without a path has no speed, and a radius above zero needs one.
    slow->speed = 200;
    EXPECT_GT(slow->TurningRadius(), 0);

    // One point: it drives there and stops.
    auto* lone = Make<CVehicle>("truck", At(0, 0));
    GivePath(lone, {{0, 0, 20000}});
    // At 42 units a tick the 20000 units take about 500 ticks, so this leaves ample time to arrive
    // and stop.
    for (int t = 0; t < 3000; ++t)
        Step(lone);
    EXPECT_EQ(lone->speed, 0);
    EXPECT_EQ(lone->velocity.z, 0);
    const WorldPoint stopped = lone->placement.position;
    // It may stop up to 1000 units short of the point.
    EXPECT_GT(stopped.z, 19000);
    for (int t = 0; t < 100; ++t)
        Step(lone);
    EXPECT_EQ(lone->placement.position.z, stopped.z) << "and stays";

    // "vel0" with its ends swapped draws from the range all the same.
    auto* drawn = Make<CVehicle>("truck", At(0, 0));
    Apply(drawn, "vel0", {30, 10});
    // Ten gives 135 and thirty gives 405, so the drawn speed must lie between these although the
    // larger value came first.
    EXPECT_GE(drawn->speed, 10 * 270 / 20);
    EXPECT_LE(drawn->speed, 30 * 270 / 20);
    EXPECT_TRUE(drawn->flags & kObjMoves) << "a speed makes it move";
}

TEST_F(VehicleTest, KeywordsOfTheVehicle) {
    auto* truck = Make<CVehicle>("truck", At(0, 0));
    EXPECT_EQ(truck->turnRate, 16384 / 100);
    EXPECT_EQ(truck->cruiseSpeed, 13500 / 20);
    EXPECT_FALSE(truck->flags & kObjMoves) << "no path, no speed";
    Apply(truck, "vel", {20});
    Apply(truck, "turnRate", {18});
    Apply(truck, "smokeStack", {1, 2, 3});
    EXPECT_EQ(truck->cruiseSpeed, 270);
    // Degrees per second become binary angle per tick: 18 * 65536 / 360 is 3276, and over 20 ticks
    // 163, the same as the default rate.
    EXPECT_EQ(truck->turnRate, 18 * 65536 / 360 / 20);
    // The values are scaled by 16 and the last two change places: 3 becomes 48 in the second slot
    // and 2 becomes 32 in the third.
    EXPECT_EQ(truck->smokePoint[0], 16);
    EXPECT_EQ(truck->smokePoint[1], 48);
    EXPECT_EQ(truck->smokePoint[2], 32);
    const size_t before = spy.sparks.size();
    Step(truck);
    EXPECT_EQ(spy.sparks.size(), before + 1) << "smoke from the stack";
}

TEST_F(VehicleTest, TheShadowFollowsADrivingVehicleAndTheTankIsHeard) {
    Placement at = At(0, 0);
    at.position.y = 300;
    auto* tank = Make<CVehicle>("truck", at);
    CShadow* shadow = ShadowOf(tank->shadow);
    ASSERT_NE(shadow, nullptr);
    // The vehicle's height plus its shape's lowest point (0), lifted by the
    // shadow's own 20 above the ground.
    EXPECT_EQ(shadow->groundHeight, 300 + 0 + 20);
    EXPECT_TRUE(shadow->flags & kObjSeparateDisplay) << "drawn apart while it stands";
    GivePath(tank, {{0, 300, 100000}, {100000, 300, 100000}});
    // The object is still a CVehicle made from "truck"; only its class number is changed, and that
    // is enough for the tank's sound.
    tank->SetClass(kClassTank);
    // This is a global, so it is cleared at the end of the test to keep later tests from finding
    // this tank in it.
    ListenedVehicle = tank;
    for (int t = 0; t < 20; ++t)
        Step(tank);
    EXPECT_GT(tank->speed, 0);
    EXPECT_EQ(shadow->placement.position.z, tank->placement.position.z);
    EXPECT_EQ(shadow->placement.position.y, 320);
    EXPECT_FALSE(shadow->flags & kObjSeparateDisplay);
    // The record is packed: its fields are read into locals.
    const int16_t index = WarningSounds().vehicleSoundIndex;
    EXPECT_EQ(index, 7);
    // Its rate follows the speed it had when the tick began.
    const int16_t speed = tank->speed;
    Step(tank);
    const uint32_t rate = WarningSounds().vehicleRate;
    // 65536 is the rate at standstill and speed adds to it. At a speed of 675 the quotient is
    // 12288, doubled 24576, which gives 90112.
    EXPECT_EQ(rate, static_cast<uint32_t>(2 * ((int32_t{speed} << 17) / 7200) + 65536));
    EXPECT_GT(rate, 65536u);
    tank->Destroy();
    const uint32_t after = WarningSounds().vehicleRate;
    EXPECT_EQ(after, 0u) << "silent once it is gone";
    ListenedVehicle = nullptr;
}

} // namespace
