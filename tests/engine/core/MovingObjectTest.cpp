/*
 * Checks how moving objects are created, moved, collided and destroyed, down to the rounding of
 * their integer arithmetic. The tests mostly make objects by definition name through the fixture,
 * set fields directly, call one method, then compare the object's fields with what the fixture
 * recorded: range updates, pair clearances, re-sorts and sparks in spy, blasts in services, slot
 * events in gHostEvents. The random generator, the tick rate and the scenario are shared state, so
 * tests that predict a random draw reseed immediately before the call under test. Recorded lists
 * accumulate within a test and are cleared before a step that counts them afresh.
 */
#include "ObjectsFixture.h"

#include "engine/core/BlockFloat.h"
#include "engine/core/Collision.h"
#include "engine/core/ContactObject.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/WaypointPath.h"
#include "formats/ByteIo.h"

#include <span>
#include <vector>

using namespace sim;
using objtest::ObjectsTest;

namespace {

// Adds the definitions these tests name to the fixture's library. The plain "rock" used below is
// not among them and comes from the fixture.
class MovingObjects : public ObjectsTest {
protected:
    void AddDefinitions(worldtest::ImageBuilder& i) override {
        using worldtest::ImageBuilder;
        // A single vel0 value is a fixed start speed in knots.
        i.Child(ImageBuilder::kLibrary, i.AddDefinition("fast", {{"CMovingObject", {}}, {"vel0", {100}}}, 50));
        // Two vel0 values are an inclusive range, here 100 to 103, so four speeds are possible.
        i.Child(ImageBuilder::kLibrary,
                i.AddDefinition("ranged", {{"CMovingObject", {}}, {"vel0", {100, 103}}}, 50));
        // The second value is one below the first, so the inclusive width 99 - 100 + 1 is 0. That
        // is the divisor a random draw would use, which makes this the edge case for the range
        // code.
        i.Child(ImageBuilder::kLibrary,
                i.AddDefinition("swapped", {{"CMovingObject", {}}, {"vel0", {100, 99}}}, 50));
        // The pilot and driver properties carry no values; their presence alone gives the new
        // object a controller slot.
        i.Child(ImageBuilder::kLibrary, i.AddDefinition("piloted", {{"CMovingObject", {}}, {"pilot", {}}}, 50));
        i.Child(ImageBuilder::kLibrary, i.AddDefinition("driven", {{"CMovingObject", {}}, {"driver", {}}}, 50));
        // No class property, so this becomes an object that is not a mover. Its debris property is
        // what the crash test needs to tell it from a rock.
        i.Child(ImageBuilder::kLibrary, i.AddDefinition("wreck", {{"debris", {}}}, 80));
    }
};

TEST_F(MovingObjects, TheClassIsRegisteredAndStartsStill) {
    Placement at = kIdentityPlacement;
    at.position = {10, 20, 30};
    CMovingObject* m = NewMover(at);
    ASSERT_NE(m, nullptr) << "a definition of class CMovingObject makes a moving object";
    EXPECT_TRUE(m->flags & kObjMovingObject);
    EXPECT_TRUE(m->flags & kObjTicks);
    EXPECT_FALSE(m->flags & kObjMoves) << "moving is SetMoving's";
    // A new mover's previous placement equals its start placement, so nothing sees a jump from the
    // origin before the first move.
    EXPECT_EQ(m->previous.position.z, 30);
    EXPECT_EQ(m->Mode(), kModeMoving);
    EXPECT_EQ(m->path, nullptr);
    EXPECT_EQ(m->controller, nullptr);
    // Height is the y coordinate of the position, 20 here.
    EXPECT_EQ(m->Height(), 20);
    EXPECT_EQ(m->MaxStoreCount(3, 7), 1);
    // Filled with nonzero values first, so the zeros below prove that BlockVelocity writes every
    // component and the exponent even for an object at rest.
    BlockVector v{1, 2, 3, 4};
    m->BlockVelocity(&v);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0);
    EXPECT_EQ(v.e, kBlockZeroExponent);
    EXPECT_EQ(dynamic_cast<CMovingObject*>(NewObject("rock")), nullptr) << "a classless definition stays plain";
}

// AsMoving answers what dynamic_cast<CMovingObject*> answers: for moving
// objects, not for other objects (a wreck here) nor for a plain object
// whose definition's initial flags carry the moving-object bit.
TEST_F(MovingObjects, AsMovingAnswersAsTheCast) {
    CWorldObject* rock = NewObject("rock");
    ASSERT_NE(rock, nullptr);
    rock->flags |= kObjMovingObject;  // as a definition's initial flags may set it
    // The cast gives the braced list one element type, as NewMover returns a CMovingObject pointer
    // and NewObject a CWorldObject pointer.
    for (CWorldObject* o : {static_cast<CWorldObject*>(NewMover(kIdentityPlacement)), NewObject("wreck"),
                            NewObject("piloted"), rock}) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->AsMoving(), dynamic_cast<CMovingObject*>(o)) << o->id;
        EXPECT_EQ(MovingOf(o), dynamic_cast<CMovingObject*>(o)) << o->id;
        EXPECT_EQ(static_cast<const CWorldObject*>(o)->AsMoving(), dynamic_cast<const CMovingObject*>(o));
    }
    // States the flagged rock's answer outright, so the loop above cannot pass merely because both
    // sides agree on something wrong.
    EXPECT_EQ(rock->AsMoving(), nullptr);
    EXPECT_NE(NewObject("piloted")->AsMoving(), nullptr);
    // MovingOf accepts null and answers null, so callers need no test of their own before it. The
    // member AsMoving needs an object to be called on.
    EXPECT_EQ(MovingOf(static_cast<CWorldObject*>(nullptr)), nullptr);
}

// Velocity is in 64ths of a unit per tick and the step is (v + 32) >> 6, so exact halves round
// towards positive infinity. 95 gives 127 >> 6 = 1 and 96 gives 128 >> 6 = 2, while -32 gives 0
// and -33 gives -1 >> 6 = -1. Rounding by magnitude would break the negative cases.
TEST_F(MovingObjects, AMoveRoundsTheVelocityToWholeUnits) {
    struct Case {
        int32_t velocity;
        int32_t moved;
    };
    const Case cases[] = {{0, 0},  {31, 0},  {32, 1},   {95, 1},  {96, 2},    {-32, 0},
                          {-33, -1}, {-96, -1}, {-97, -2}, {640, 10}, {-640, -10}};
    for (const Case& c : cases) {
        Placement at = kIdentityPlacement;
        at.position = {1000, 1000, 1000};
        CMovingObject* m = NewMover(at);
        m->velocity = {c.velocity, c.velocity, c.velocity};
        m->Move();
        EXPECT_EQ(m->placement.position.x, 1000 + c.moved) << c.velocity;
        EXPECT_EQ(m->placement.position.y, 1000 + c.moved) << c.velocity;
        EXPECT_EQ(m->placement.position.z, 1000 + c.moved) << c.velocity;
        EXPECT_EQ(m->previous.position.x, 1000) << "the previous position is the one before the move";
    }
}

// Move applies y and tests the lower limit before it applies z. A step of -11 from -149990 lands
// on -150001, past the limit, so the object dies with z still 500 and its range is not updated.
TEST_F(MovingObjects, AnObjectFallingOutOfTheWorldGoesBeforeItsZMoves) {
    Placement at = kIdentityPlacement;
    at.position = {0, -149990, 500};
    CMovingObject* m = NewMover(at);
    m->velocity = {0, -11 * 64, 64 * 5};
    m->Move();
    EXPECT_TRUE(m->IsDead());
    EXPECT_EQ(m->placement.position.y, -150001);
    EXPECT_EQ(m->placement.position.z, 500);
    EXPECT_TRUE(spy.rangeUpdates.empty()) << "nothing more happens";

    // One unit less of fall lands exactly on -150000. The limit is exclusive, so the move
    // completes and z gains 320 / 64 = 5.
    at.position = {0, -149990, 500};
    CMovingObject* k = NewMover(at);
    k->velocity = {0, -10 * 64, 64 * 5};
    k->Move();
    EXPECT_FALSE(k->IsDead()) << "exactly -150000 stays";
    EXPECT_EQ(k->placement.position.z, 505);
}

// Each Move takes one off the countdown: 3 becomes 2, then 1, and the third call reaches 0 and
// asks for the range update. The spy only records the request, so the countdown stays at 0
// afterwards.
TEST_F(MovingObjects, TheRangeIsTestedWhenTheCountdownRunsOut) {
    CMovingObject* m = NewMover();
    m->rangeCountdown = 3;
    m->Move();
    m->Move();
    EXPECT_TRUE(spy.rangeUpdates.empty());
    m->Move();
    ASSERT_EQ(spy.rangeUpdates.size(), 1u);
    EXPECT_EQ(spy.rangeUpdates[0], m);
    EXPECT_EQ(m->rangeCountdown, 0);
}

// The argument of SetMoving is not the wanted state: 0 is ignored and 1 flips the flag. A caller
// that needs a definite state must look at kObjMoves first.
TEST_F(MovingObjects, SetMovingTogglesAndPreparesTheContactState) {
    CMovingObject* m = NewMover();
    // Sets the three contact bits that starting must clear, plus 0x50 in the upper bits, which
    // hold the range state and must survive.
    m->collisionState = kCollTouched | kCollPointsRotated | kCollFaceHit | 0x50;
    m->rangeCountdown = 9;
    m->SetMoving(0);
    EXPECT_FALSE(m->flags & kObjMoves) << "0 does nothing";
    m->SetMoving(1);
    EXPECT_TRUE(m->flags & kObjMoves);
    EXPECT_EQ(m->collisionState, kCollMoved | 0x50) << "bits 0, 2, 3 cleared, bit 1 set, the range state kept";
    EXPECT_EQ(m->rangeCountdown, 0);
    m->SetMoving(1);
    EXPECT_FALSE(m->flags & kObjMoves) << "a second call stops it";

    CMovingObject* inert = NewMover();
    // Inert is set before moving here, so SetMoving must flip the flag yet leave collisionState
    // alone. The case after it covers an object that becomes inert while its moved bit is already
    // set.
    inert->SetInert(1);
    inert->collisionState = kCollTouched;
    inert->SetMoving(1);
    EXPECT_TRUE(inert->flags & kObjMoves);
    EXPECT_EQ(inert->collisionState, kCollTouched) << "an inert object keeps its contact state";

    CMovingObject* m2 = NewMover();
    m2->collisionState = kCollMoved | kCollTouched;
    m2->SetInert(1);
    EXPECT_EQ(m2->collisionState, kCollTouched) << "becoming inert clears the moved bit";
    EXPECT_TRUE(m2->flags & kObjInert);
}

// A moving object that records the gear contact ticks it is given.
class GearSpy : public CMovingObject {
public:
    using CMovingObject::CMovingObject;
    // Overrides the hook that SetMode calls, so a test can count the stamps and read their values.
    void SetGearContactTick(uint32_t tick) override { ticks.push_back(tick); }
    std::vector<uint32_t> ticks;
};

// SetMode acts only on a real change. Returning to kModeMoving from another mode clears the
// object's collision pairs, while stopping or coming to rest does not. Coming to rest also stamps
// the gear contact tick, but only for an object of class Plane.
TEST_F(MovingObjects, AModeChangeClearsPairsAndStampsAPlanesGear) {
    scenario->tick = 4321;
    CMovingObject* m = NewMover();
    m->SetMode(kModeMoving);
    EXPECT_TRUE(spy.clearances.empty()) << "no change, nothing";
    m->SetMode(kModeStopped);
    EXPECT_EQ(m->Mode(), kModeStopped);
    EXPECT_TRUE(spy.clearances.empty());
    // Built directly with no definition, as the fixture's factory could not make this subclass. It
    // has no class set, so coming to rest must not stamp it.
    GearSpy car(nullptr, kFirstDynamicId + 900, kIdentityPlacement);
    car.SetMode(kModeAtRest);
    EXPECT_TRUE(car.ticks.empty()) << "not a Plane";
    m->motionState |= 0x40;  // a subclass bit
    m->SetMode(kModeMoving);
    // One entry in total: neither the stop above nor the car's coming to rest added a clearance.
    EXPECT_EQ(spy.clearances.size(), 1u);
    // kModeMoving is 0 in the low two bits, so only the subclass bit is left. SetMode must mask
    // those two bits rather than overwrite the whole field.
    EXPECT_EQ(m->motionState, 0x40) << "only bits 0-1 are the mode";

    GearSpy plane(nullptr, kFirstDynamicId + 901, kIdentityPlacement);
    plane.SetClass(kClassPlane);
    plane.SetMode(kModeAtRest);
    ASSERT_EQ(plane.ticks.size(), 1u);
    // The stamp is the scenario's current tick, set at the top of the test.
    EXPECT_EQ(plane.ticks[0], 4321u);
    // Repeating the same mode must not stamp again, or the recorded contact time would creep
    // forward while the plane stands still.
    plane.SetMode(kModeAtRest);
    EXPECT_EQ(plane.ticks.size(), 1u);
}

// The speed is scaled to s = knots x 270 / tick rate, then multiplied by the matrix's forward row,
// where 16384 stands for 1.0, and shifted right by 12. The result is in the 64ths of a unit per
// tick that Move uses, so 5400 is a little over 84 units a tick.
TEST_F(MovingObjects, StartSpeedInKnotsAlongTheForwardAxis) {
    CMovingObject* m = NewMover(kIdentityPlacement, "fast");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->velocity.x, 0);
    EXPECT_EQ(m->velocity.y, 0);
    EXPECT_EQ(m->velocity.z, 5400) << "100 knots at 20 ticks: s = 1350, 1350 x 16384 >> 12";

    Placement turned = kIdentityPlacement;
    MatrixRotY(16384, &turned.matrix);  // a quarter turn: forward along -x
    CMovingObject* t = NewMover(turned, "fast");
    // Row 2 of the matrix is the forward axis. The product is formed before the shift, since *
    // binds tighter than >>.
    EXPECT_EQ(t->velocity.x, turned.matrix.m[2][0] * 1350 >> 12);
    // Guards the sign and the row: a forward entry near -16384 gives about -5400, whereas a wrong
    // row would give about 0 or a positive value.
    EXPECT_LT(t->velocity.x, -5000);

    // A higher tick rate means less distance per tick: 100 x 270 / 30 = 900, and 900 x 4 = 3600.
    ComputeRateConstants(30);
    CMovingObject* slow = NewMover(kIdentityPlacement, "fast");
    EXPECT_EQ(slow->velocity.z, 3600) << "s = 900 at 30 ticks";
}

TEST_F(MovingObjects, AStartSpeedRangeDrawsFromTheGenerator) {
    SeedRandom(77);
    // Takes the first number that seed 77 yields. The generator is then reseeded, so the object's
    // speed draw must be the first one made during its creation; an earlier draw would shift the
    // sequence and fail the test.
    const uint16_t draw = [] {
        SeedRandom(77);
        return Random16();
    }();
    SeedRandom(77);
    CMovingObject* m = NewMover(kIdentityPlacement, "ranged");
    const int32_t v = 100 + draw % 4;
    // The division by the tick rate truncates before the matrix is applied. A drawn speed of 101
    // gives 27270 / 20 = 1363, hence 5452 and not 5454.
    EXPECT_EQ(m->velocity.z, static_cast<int16_t>(v * 270 / 20) * 16384 >> 12);

    CMovingObject* s = NewMover(kIdentityPlacement, "swapped");
    EXPECT_EQ(s->velocity.z, 5400) << "a range without width takes its first value (no division by zero)";
}

TEST_F(MovingObjects, AStartSpeedWithoutAValueLeavesTheVelocity) {
    // A bare "vel0" (for instance a command of a waypoint) has no speed to
    // read; with one value it still sets the speed.
    CMovingObject* m = NewMover(kIdentityPlacement, "fast");
    ASSERT_EQ(m->velocity.z, 5400);
    // Two property records back to back: a keyword and a value count of 16 bits each, then that
    // many 32-bit values. The bare vel0 takes bytes 0 to 3, and vel0 with the value 50 takes bytes
    // 4 to 11.
    std::vector<uint8_t> bytes(4 + 8);
    formats::StoreU16(bytes.data(), Keywords().vel0);
    formats::StoreU16(bytes.data() + 2, 0);
    formats::StoreU16(bytes.data() + 4, Keywords().vel0);
    formats::StoreU16(bytes.data() + 6, 1);
    formats::StoreU32(bytes.data() + 8, 50);
    const formats::ImageBytes image{std::span<const uint8_t>(bytes)};
    m->ApplyProperties(PropertyList(image, 0, 1));
    EXPECT_EQ(m->velocity.z, 5400) << "bare vel0";
    m->ApplyProperties(PropertyList(image, 4, 1));
    // 50 x 270 / 20 = 675, and 675 x 4 = 2700. The new speed replaces the old velocity and is not
    // added to it.
    EXPECT_EQ(m->velocity.z, 2700) << "vel0 50";
}

TEST_F(MovingObjects, AnImpulseAlongAJitteredDirection) {
    SeedRandom(5);
    int32_t j[3];
    for (int32_t& c : j)
        c = static_cast<int16_t>(Random16()) >> 2;
    const int32_t d[3] = {static_cast<int16_t>(1000 + j[0]), static_cast<int16_t>(j[1]),
                          static_cast<int16_t>(-2000 + j[2])};
    // The squares fit in 32 bits: no component exceeds 10192 in size, so the sum stays near 255
    // million at most.
    const int32_t length = ISqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);

    SeedRandom(5);
    // Creating this mover must not draw from the generator, or AddImpulse would see other jitters
    // than those computed above.
    CMovingObject* m = NewMover();
    m->velocity = {7, 8, 9};
    m->AddImpulse(1000, 0, -2000, 300);
    // The push is added to the present velocity, not put in its place. The order of operations
    // matters: the division truncates before the multiplication by 4, so each component changes by
    // a multiple of 4. With a component of 1000 and a length of 2999, 300000 / 2999 is 100 and the
    // change is 400.
    EXPECT_EQ(m->velocity.x, 7 + d[0] * 300 / length * 4);
    EXPECT_EQ(m->velocity.y, 8 + d[1] * 300 / length * 4);
    EXPECT_EQ(m->velocity.z, 9 + d[2] * 300 / length * 4);

    // A direction that the jitter cancels has no length: no push.
    SeedRandom(5);
    CMovingObject* n = NewMover();
    // The same seed yields the same jitters, so passing their negatives makes all three components
    // 0. The length is then 0 and must be caught before the division.
    n->AddImpulse(static_cast<int16_t>(-j[0]), static_cast<int16_t>(-j[1]), static_cast<int16_t>(-j[2]), 300);
    EXPECT_EQ(n->velocity.x, 0);
    EXPECT_EQ(n->velocity.y, 0);
    EXPECT_EQ(n->velocity.z, 0);
}

TEST_F(MovingObjects, TheEmissionPointLiesAheadAtOneAndAHalfRadii) {
    Placement at = kIdentityPlacement;
    at.position = {100, 200, 300};
    CMovingObject* m = NewMover(at);  // radius 200
    Placement out = kIdentityPlacement;
    // Given a rotation that differs from the object's identity matrix, so a copy of the object's
    // own matrix into the result would be noticed.
    MatrixRotX(1000, &out.matrix);
    const RotationMatrix before = out.matrix;
    m->EmissionPoint(50, &out, 0);
    EXPECT_EQ(out.position.x, 100);
    EXPECT_EQ(out.position.y, 200);
    // Along the forward axis from the centre: half the radius (100), the whole radius (200) and
    // the distance asked for (50).
    EXPECT_EQ(out.position.z, 300 + 100 + 200 + 50);
    EXPECT_TRUE(SameMatrix(&out.matrix, &before)) << "the out matrix is not touched";

    for (int i = 0; i < 20; ++i) {
        // A spread moves each coordinate by less than 40 either way and also moves the centre of
        // the scatter 40 further ahead. The nearest possible z is 690 - 39 = 651, so a scattered
        // point never falls behind the unscattered one at 650.
        m->EmissionPoint(50, &out, 40);
        EXPECT_LT(std::abs(out.position.x - 100), 40);
        EXPECT_LT(std::abs(out.position.y - 200), 40);
        EXPECT_LT(std::abs(out.position.z - (300 + 100 + 40 + 200 + 50)), 40);
    }
}

TEST_F(MovingObjects, SparksStartAtTheRotatedBodyPointWithAQuarterOfTheVelocity) {
    Placement at = kIdentityPlacement;
    MatrixRotY(16384, &at.matrix);
    at.position = {1000, 2000, 3000};
    CMovingObject* m = NewMover(at);
    m->velocity = {400, -800, 1203};
    // Body points are in 16ths of a unit, so 160 is 10 units and 320 is 20.
    const int16_t local[3] = {0, 160, 320};  // 10 up, 20 forward
    uint8_t intensity = 6;
    for (int i = 0; i < 40; ++i) {
        // The same intensity variable goes through all the calls, so its wandering accumulates.
        // Its type is unsigned, so the upper bound of 6 also catches a step below 0, which would
        // wrap to 255.
        m->EmitSparks(local, &intensity, &at, 1);
        EXPECT_LE(intensity, 6);
    }
    ASSERT_EQ(spy.sparks.size(), 40u);
    const objtest::SparkCall& s = spy.sparks[0];
    EXPECT_EQ(s.point[1], 2010);
    // The tolerance of 1 allows for rounding in the rotation matrix.
    EXPECT_NEAR(s.point[0], 1000 - 20, 1) << "forward is -x after a quarter turn";
    EXPECT_NEAR(s.point[2], 3000, 1);
    EXPECT_EQ(s.velocity[0], 100);
    EXPECT_EQ(s.velocity[1], -200);
    // A quarter of 1203 is 300.75, and the fraction is dropped.
    EXPECT_EQ(s.velocity[2], 300);
    // The spark speed is a per-tick value: 16200 / 20 = 810 at 20 ticks.
    EXPECT_EQ(s.speed, 16200 / 20);
    EXPECT_EQ(s.mode, 1);
    bool sawLow = false;
    for (const auto& c : spy.sparks)
        sawLow = sawLow || c.intensity < 6;
    EXPECT_TRUE(sawLow) << "the intensity wanders";
}

TEST_F(MovingObjects, ACrashDamagesTheOtherAndExplodesOnTheSurface) {
    CMovingObject* m = NewMover();  // radius 200: charge 200 x 200 x 4 / 5200 = 30
    auto* slot = new CPlayerSlot(1);
    slot->AttachTo(m, 0);
    // The slot's id must be read before the collision, because the crash destroys the slot along
    // with its object.
    const uint32_t owner = slot->id;
    CWorldObject* rock = NewObject("rock");  // radius 100: 40 hit points
    const WorldPoint point{5, 6, 7};
    const ShortVector normal{0, 16384, 0};
    m->CollideWith(rock, &point, &normal, 9, 0x21);
    EXPECT_TRUE(m->IsDead());
    // 160000 / 5200 truncates to a charge of 30. The same figure is the damage dealt to the other
    // object and the charge of the surface explosion.
    EXPECT_EQ(rock->hitPoints, 40 - 30);
    ASSERT_EQ(services.detonations.size(), 1u);
    const auto& d = services.detonations[0];
    EXPECT_TRUE(d.surface);
    EXPECT_EQ(d.charge, 30);
    EXPECT_EQ(d.full, 1);
    // The blast is credited to the controller slot's id, although that slot no longer exists once
    // the collision returns.
    EXPECT_EQ(d.owner, owner);
    EXPECT_EQ(d.colour, 9);
    EXPECT_EQ(d.material, 0x21);
    EXPECT_EQ(FindPlayerSlot(owner), nullptr) << "the controller slot went with the object";

    // The other dies of it and leaves no debris: no explosion.
    services.detonations.clear();
    CMovingObject* m2 = NewMover();
    CWorldObject* rock2 = NewObject("rock");
    // With 10 hit points left, the damage of 30 kills the rock, which takes the crash down the
    // branch for a dying other.
    rock2->hitPoints = 10;
    m2->CollideWith(rock2, &point, &normal, 0, 0);
    EXPECT_TRUE(rock2->IsDead());
    EXPECT_TRUE(m2->IsDead());
    EXPECT_EQ(services.detonations.size(), 1u) << "only the rock's own blast";

    // A dying other with debris: this one explodes too.
    services.detonations.clear();
    CMovingObject* m3 = NewMover();
    CWorldObject* wreck = NewObject("wreck");
    wreck->hitPoints = 10;
    m3->CollideWith(wreck, &point, &normal, 0, 0);
    EXPECT_TRUE(m3->IsDead());
    ASSERT_FALSE(services.detonations.empty());
    // The rock case shows that a dying object can record a blast of its own, so this looks for the
    // mover's charge in the last entry and does not demand a count.
    EXPECT_EQ(services.detonations.back().charge, 30);

    // No other: the surface alone.
    services.detonations.clear();
    CMovingObject* m4 = NewMover();
    // Null stands for a hit with no other object and must not be dereferenced. Without a
    // controller the owner is recorded as 0.
    m4->CollideWith(nullptr, &point, &normal, 0, 0);
    EXPECT_EQ(services.detonations.size(), 1u);
    EXPECT_EQ(services.detonations[0].owner, 0u);
}

TEST_F(MovingObjects, APilotOrDriverGetsAComputerSlot) {
    for (const char* name : {"piloted", "driven"}) {
        // The event list is global, so it is emptied on each pass for the count below to concern
        // this object alone.
        objtest::gHostEvents.clear();
        CMovingObject* m = NewMover(kIdentityPlacement, name);
        ASSERT_NE(m->controller, nullptr) << name;
        EXPECT_EQ(m->controller->kind, 1);
        EXPECT_EQ(m->controller->vehicle, m);
        ASSERT_EQ(objtest::gHostEvents.size(), 1u);
        EXPECT_EQ(objtest::gHostEvents[0], (objtest::HostEvent{"assigned", m->controller->id, uint32_t(m->id)}));
    }
}

TEST_F(MovingObjects, DestroyTakesTheSlotAndThePath) {
    CMovingObject* m = NewMover(kIdentityPlacement, "piloted");
    const uint32_t slot = m->controller->id;
    // The mover owns its path once the pointer is set: Destroy frees it, and the test must not
    // delete it.
    m->path = new CWaypointPath();
    const WorldPoint pts[2] = {{0, 0, 0}, {10, 0, 10}};
    m->path->SetPoints(m, pts, nullptr, 2);
    objtest::gHostEvents.clear();
    const uint32_t blocks = HeapLiveBlocks();
    m->Destroy();
    EXPECT_TRUE(m->IsDead());
    EXPECT_EQ(m->controller, nullptr);
    EXPECT_EQ(m->path, nullptr);
    EXPECT_EQ(FindPlayerSlot(slot), nullptr);
    EXPECT_LT(HeapLiveBlocks(), blocks);
    // The order is part of the contract: the slot is released from its vehicle, then killed. The
    // object has already given up its id by then, so the host sees -1 in the release and cannot
    // look the vehicle up by it.
    const std::vector<objtest::HostEvent> want = {{"released", slot, uint32_t(-1)}, {"killed", slot, 0}};
    EXPECT_EQ(objtest::gHostEvents, want) << "the object id is -1 once killed";
}

// Credit needs both a controller on the killer and a class on the victim. The classless rock adds
// no score, and neither does a tank killed by a mover without a controller.
TEST_F(MovingObjects, KillsOfClassifiedVictimsAreCreditedToTheController) {
    CMovingObject* m = NewMover(kIdentityPlacement, "piloted");
    CWorldObject* plain = NewObject("rock");
    CWorldObject* tank = NewObject("rock");
    tank->SetClass(kClassTank);
    m->ScoreKill(plain);
    m->ScoreKill(tank);
    ASSERT_EQ(scenario->scores.size(), 1u);
    EXPECT_EQ(scenario->scores[0].first, m->controller->id);
    EXPECT_EQ(scenario->scores[0].second, tank);
    NewMover()->ScoreKill(tank);
    EXPECT_EQ(scenario->scores.size(), 1u) << "no controller, no credit";
}

TEST_F(MovingObjects, TheControllerRunsInTheTick) {
    struct Counting : CMovingObject {
        using CMovingObject::CMovingObject;
        void ControlledUpdate() override { ++updates; }
        int updates = 0;
    };
    // Created outside the fixture's factory, so the test deletes both objects itself, the slot
    // first, while its vehicle still exists.
    auto* c = new Counting(nullptr, 0x10000100, kIdentityPlacement);
    c->Tick();
    EXPECT_EQ(c->updates, 0);
    auto* slot = new CPlayerSlot(1);
    slot->AttachTo(c, 0);
    // Only the attached controller differs from the first Tick, so it alone decides whether
    // ControlledUpdate is called.
    c->Tick();
    EXPECT_EQ(c->updates, 1);
    delete slot;
    delete c;
}

TEST_F(MovingObjects, ANetworkPoseTakesTheSourcesMotion) {
    Placement at = kIdentityPlacement;
    at.position = {100, 100, 100};
    CMovingObject* copy = NewMover(at);
    CMovingObject* source = NewMover();
    source->velocity = {64, 0, -64};
    source->boundingRadius = 999;
    // A countdown of 2 makes the first pose leave the range and the radius alone, while the second
    // reaches 0, takes over the source's radius and requests a range update.
    copy->rangeCountdown = 2;
    const int32_t point[3] = {5000, 200, -3000};
    copy->SetNetworkPose(source, point);
    EXPECT_EQ(copy->velocity.x, 64);
    EXPECT_EQ(copy->velocity.z, -64);
    EXPECT_EQ(copy->previous.position.x, 100) << "not moving by itself: previous = the placement";
    EXPECT_EQ(copy->placement.position.x, 5000);
    // The sort key is an approximate distance less the bounding radius: the largest coordinate in
    // full plus a quarter of the sizes of the other two. Here that is 5000 + 3200 / 4 = 5800,
    // still less the copy's own radius.
    EXPECT_EQ(copy->sweepKey, 5000 + (200 + 3000) / 4 - copy->boundingRadius);
    EXPECT_NE(copy->boundingRadius, 999) << "the countdown had not run out";
    ASSERT_EQ(spy.resorted.size(), 1u);
    copy->SetNetworkPose(source, point);
    EXPECT_EQ(copy->boundingRadius, 999);
    // The radius must be taken over before the key is computed, or the key would still reflect the
    // old one: 5800 - 999 = 4801.
    EXPECT_EQ(copy->sweepKey, 5000 + 800 - 999);
    EXPECT_EQ(spy.rangeUpdates.size(), 1u);
    EXPECT_EQ(copy->previous.position.x, 5000);

    copy->SetMoving(1);
    const int32_t later[3] = {6000, 0, 0};
    copy->SetNetworkPose(source, later);
    EXPECT_EQ(copy->previous.position.x, 5000) << "a moving copy keeps its previous placement";
}

TEST_F(MovingObjects, AnObjectWithoutStationsReleasesNothing) {
    // The stations and their release are the aircraft's (CAircraft).
    CMovingObject* m = NewMover();
    // Making an object uses up a dynamic id, so an unchanged next id shows that ReleaseStore
    // created nothing.
    const int32_t next = TheWorld()->PeekDynamicId();
    m->ReleaseStore(4);
    EXPECT_EQ(TheWorld()->PeekDynamicId(), next);
}

TEST_F(MovingObjects, TheWorldReadsTheMovingObjectsPreviousPositionAndVelocity) {
    CMovingObject* m = NewMover();
    m->previous.position = {1, 2, 3};
    m->velocity = {100, -101, 7};
    WorldPoint p{};
    EXPECT_TRUE(PreviousPosition(m, &p));
    EXPECT_EQ(p.y, 2);
    CWorldObject* rock = NewObject("rock");
    rock->flags |= kObjMovingObject;  // a flag from the image makes no moving object
    EXPECT_FALSE(PreviousPosition(rock, &p));
    CMovingObject* piece = NewMover();
    piece->velocity = {10, 10, 10};
    AddHalfVelocity(piece, m);
    EXPECT_EQ(piece->velocity.x, 60);
    // Half of -101 is -50, because integer division truncates towards zero; an arithmetic shift
    // would give -51.
    EXPECT_EQ(piece->velocity.y, 10 - 50);
    EXPECT_EQ(piece->velocity.z, 13);
    AddHalfVelocity(rock, m);  // nothing to add to
}

// A plain object whose definition's initial flags carry the moving-object
// bit is no mover to the collision passes: no pair is listed for it, and the
// ground and contact tests leave it alone (read as a moving object, its
// previous placement and collision state lie past its end).
TEST_F(MovingObjects, APlainObjectWithTheMovingFlagIsNoMoverToTheCollisions) {
    CMovingObject* m = NewMover();
    CWorldObject* rock = NewObject("rock");
    ASSERT_NE(rock, nullptr);
    rock->flags |= kObjMovingObject | kObjMoves;
    rock->placement.position = {0, -10, 0};
    // Saved after the flags are forced, so the comparison below reveals any change made by the
    // collision passes.
    const uint32_t flags = rock->flags;
    // Refused although the other partner is a real mover: both objects must qualify by type and
    // not by flag.
    AddCollisionPair(rock, m);
    EXPECT_EQ(FindCollisionPair(rock, m), nullptr);
    EXPECT_EQ(CollisionPairCount(), 0);
    GroundPlaneImpact(rock);
    CheckContactPoints(rock);
    EXPECT_EQ(rock->flags, flags);
    EXPECT_FALSE(rock->IsDead());
}

// The same for the contact-object flag: a moving object that is no contact
// object, its definition's flags carrying the flag, has no contact points to
// check (read as one, its fields past the moving object's are not its own).
TEST_F(MovingObjects, AMovingObjectWithTheContactFlagHasNoContactPoints) {
    CMovingObject* m = NewMover();
    ASSERT_NE(m, nullptr);
    m->flags |= kObjContactObject;
    m->placement.position = {0, 10, 0};
    // ContactOf goes by the object's real type, as MovingOf does, and so answers null in spite of
    // the flag.
    EXPECT_EQ(ContactOf(m), nullptr);
    CheckContactPoints(m);
    EXPECT_FALSE(m->IsDead());
}

} // namespace
