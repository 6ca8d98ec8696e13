// Contact objects on the ground: bodies dropped onto the runway settle by
// their response law and stay; the rigid-body step's rest rule; the ground
// bounce of one slot; objects falling through y = 0; the surface queries.
#include "ContactFixture.h"

#include "engine/core/ObjectLinks.h"
#include "engine/core/SurfaceKinds.h"
#include "engine/core/SurfacePlanes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace contacttest {
namespace {

class DropTest : public ContactTest {
protected:
    void SetUp() override {
        ContactTest::SetUp();
        StartWorld();
        runway = Place("runway", 0, 0, 0);
        ASSERT_NE(runway, nullptr);
        Tick();
    }
    CDropBody* Drop(uint8_t law, int32_t height, int legs = 4, int16_t leg = kLeg) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {100, height, 2000};
        auto* b = new CDropBody(Def("probe"), sim::TheWorld()->NextDynamicId(), p, law, leg, legs);
        b->radius = 600;
        b->boundingRadius = 700;
        b->SetMoving(1);
        EXPECT_EQ(sim::ActivateNewObject(b), b);
        return b;
    }
    // Legs reach 40 units below the centre (1/16 units).
    static constexpr int16_t kLeg = 640;
    CWorldObject* runway = nullptr;
};

// At rest the points carry the weight: n F = mass x g / 256 with
// F = -d k / divisor, k = g x mass / 256, so the depth a law settles at is
// -divisor / n (law 6 counts the depth twice).
int32_t RestDepth(uint8_t law, int points) {
    switch (law) {
    case 0:
    case 1: return -640 / points;
    case 2:
    case 3: return -320 / points;
    case 4:
    case 5: return -160 / points;
    default: return -80 / points;
    }
}

TEST_F(DropTest, ABodyDroppedOnTheRunwaySettlesAtItsContactHeightAndStaysThere) {
    CDropBody* b = Drop(0, 100);
    for (int i = 0; i < 600; ++i)
        Tick();
    ASSERT_FALSE(b->IsDead());
    // Law 0 settles with its points on the surface: the centre one leg
    // above the runway.
    EXPECT_NEAR(b->lastDepth, RestDepth(0, 4), 8);
    EXPECT_NEAR(b->placement.position.y, kLeg / 16, 1);
    EXPECT_EQ(b->lastSurface, kRunwaySurface);
    EXPECT_EQ(b->lastColour, 1);
    const sim::WorldPoint settled = b->placement.position;
    int32_t low = settled.y, high = settled.y;
    for (int i = 0; i < 10000; ++i) {
        Tick();
        low = std::min(low, b->placement.position.y);
        high = std::max(high, b->placement.position.y);
        ASSERT_EQ(b->placement.position.x, settled.x) << "tick " << i;
        ASSERT_EQ(b->placement.position.z, settled.z) << "tick " << i;
    }
    EXPECT_GE(low, settled.y - 1);
    EXPECT_LE(high, settled.y + 1);
    EXPECT_FALSE(b->IsDead());
}

TEST_F(DropTest, EachResponseLawSettlesAtTheDepthItsDivisorGives) {
    // Each law on one point under the centre (as skids and debris have),
    // except law 0, too soft and too little damped to catch a body on one
    // point: it has four legs.
    const int points[8] = {4, 1, 1, 1, 1, 1, 1, 1};
    // A velocity below half a unit a tick moves nothing, so a body stops
    // where its law balances the weight with the point still creeping in at
    // up to 31/64 units a tick: the depth lies within the law's damping
    // share of that (c x 31, c the factor of vn) and one unit (16) of its
    // rest depth.
    const int32_t band[8] = {16 + 16, 16 + 124, 16 + 16, 16 + 31, 16 + 31, 16 + 62, 16 + 62, 16 + 62};
    struct Outcome {
        int32_t depth;
        int32_t lowest;  // deepest y on the way down
        int32_t swing;   // y range over the last 100 ticks
    };
    Outcome out[8];
    // Legs longer than the deepest a point can go (50 units), so that the
    // body itself never reaches the ground plane.
    constexpr int16_t kLongLeg = 60 * 16;
    for (uint8_t law = 0; law <= 7; ++law) {
        SCOPED_TRACE(law);
        CDropBody* b = Drop(law, kLongLeg / 16 + 2, points[law], kLongLeg);
        int32_t lowest = b->placement.position.y;
        int32_t low = 1 << 30, high = -(1 << 30);
        for (int i = 0; i < 800; ++i) {
            Tick();
            lowest = std::min(lowest, b->placement.position.y);
            if (i >= 700) {
                low = std::min(low, b->placement.position.y);
                high = std::max(high, b->placement.position.y);
            }
        }
        ASSERT_FALSE(b->IsDead());
        out[law] = {b->lastDepth, lowest, high - low};
        EXPECT_NEAR(b->lastDepth, RestDepth(law, points[law]), band[law]);
        EXPECT_LE(out[law].swing, 1);
        b->Kill();
        Tick();
    }
    // The laws with the stronger damping term stop the fall sooner: law 3
    // (vn) against law 2 (vn / 2), law 5 (2 vn) against law 4 (vn).
    EXPECT_GT(out[3].lowest, out[2].lowest);
    EXPECT_GT(out[5].lowest, out[4].lowest);
    // A law beyond 6 is taken as law 6.
    EXPECT_EQ(out[7].depth, out[6].depth);
    EXPECT_EQ(out[7].lowest, out[6].lowest);
}

TEST_F(DropTest, ABodyLandsOnAHangarRoofThroughItsCollisionPair) {
    CWorldObject* hangar = Place("hangar", 20000, 0, 40000);
    Tick();
    sim::Placement p = sim::kIdentityPlacement;
    p.position = {20000, 160 + kLeg / 16 + 20, 40000};
    auto* b = new CDropBody(Def("probe"), sim::TheWorld()->NextDynamicId(), p, 0, kLeg);
    b->radius = 50;
    b->boundingRadius = 60;
    b->SetMoving(1);
    ASSERT_EQ(sim::ActivateNewObject(b), b);
    for (int i = 0; i < 600; ++i)
        Tick();
    ASSERT_FALSE(b->IsDead());
    ASSERT_NE(sim::FindCollisionPair(b, hangar), nullptr);
    // On the roof (y 160), legs on its face, the face's surface.
    EXPECT_NEAR(b->placement.position.y, 160 + kLeg / 16, 1);
    EXPECT_NEAR(b->lastDepth, RestDepth(0, 4), 16);
    EXPECT_EQ(b->lastSurface, kHangarSurface);
    EXPECT_EQ(static_cast<CSpyStatic*>(hangar)->hits, 0);
}

TEST_F(DropTest, AStoppedBodyComesToRestAndStopsStepping) {
    CDropBody* b = Drop(3, 100);
    b->SetMode(sim::kModeStopped);
    for (int i = 0; i < 2000 && b->Mode() != sim::kModeAtRest; ++i)
        Tick();
    ASSERT_EQ(b->Mode(), sim::kModeAtRest);
    const sim::WorldPoint at = b->placement.position;
    for (int i = 0; i < 500; ++i)
        Tick();
    EXPECT_EQ(b->placement.position.y, at.y);
}

// The rigid-body step alone, on a body in the air.
class StepTest : public ContactTest {
protected:
    void SetUp() override {
        ContactTest::SetUp();
        StartWorld();
    }
    CDropBody* Body() {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {0, 50000, 0};
        return new CDropBody(Def("probe"), sim::TheWorld()->NextDynamicId(), p, 0, 640);
    }
};

TEST_F(StepTest, SpinBelowTheLimitDiesAwayAndAStoppedBodyWithoutSpeedRests) {
    struct Case {
        const char* what;
        sim::BlockVector spin;
        sim::WorldPoint velocity;
        sim::BlockVector spinAfter;
        uint8_t modeAfter;
    };
    // Gravity is taken out of the velocity after the step's own test, so
    // vy = -31 + g would still be inside the limit; vy is given as seen by
    // the test: the step adds -g before it.
    const int16_t g = Gravity();
    const Case cases[] = {
        {"exponent -32 becomes exactly zero", {5000, -3000, 100, -32}, {100, g, 0}, {0, 0, 0, -31}, sim::kModeStopped},
        {"exponent -25 keeps what is not negligible", {9000, -4500, 100, -25}, {0, g, 0}, {9000, -4500, 0, -25},
         sim::kModeStopped},
        {"no spin and speeds within 31 rest", {0, 0, 0, -31}, {31, g - 31, 0}, {0, 0, 0, -31}, sim::kModeAtRest},
        {"32 on one axis keeps it going", {0, 0, 0, -31}, {32, g, 0}, {0, 0, 0, -31}, sim::kModeStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDropBody* b = Body();
        b->SetMode(sim::kModeStopped);
        b->spin = c.spin;
        b->velocity = c.velocity;
        b->Step(b);
        // A turning body's spin loses a 32nd every fourth tick.
        const bool decays = sim::CurrentScenario()->tick % 4 == 0;
        const auto after = [&](int16_t m) { return static_cast<int16_t>(decays ? m * 31 / 32 : m); };
        EXPECT_EQ(b->spin.x, after(c.spinAfter.x));
        EXPECT_EQ(b->spin.y, after(c.spinAfter.y));
        EXPECT_EQ(b->spin.z, c.spinAfter.z);
        EXPECT_EQ(b->spin.e, c.spinAfter.e);
        EXPECT_EQ(b->Mode(), c.modeAfter);
        delete b;
    }
}

TEST_F(StepTest, TheScenarioTakesItsSurfaceCoefficientsFromTheSurfaceKinds) {
    // Friction, grip and rolling of kinds 0 to 15, in 1/4096.
    const int16_t rows[16][3] = {
        {2867, 2457, 81}, {8192, 8192, 8192}, {819, 409, 81},    {2048, 2048, 409},
        {2048, 2048, 204}, {2048, 3686, 2048}, {8192, 8192, 8192}, {3686, 3686, 2048},
        {1638, 1638, 81},  {8192, 8192, 8192}, {2048, 2048, 409},  {8192, 8192, 8192},
        {0, 0, 0},         {0, 0, 0},          {0, 0, 0},          {0, 0, 0},
    };
    const sim::SurfaceCoefficients& c = sim::CurrentScenario()->surfaces;
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c.first[k], rows[k][0]);
        EXPECT_EQ(c.second[k], rows[k][1]);
        EXPECT_EQ(c.third[k], rows[k][2]);
        EXPECT_EQ(sim::SurfaceFriction(static_cast<uint8_t>(k | 0x30)), rows[k][0]);
    }
    // Soft: water and marsh; dust: bytes 0, 4, 5, 7, 8, 9 and (spray) 1, 6.
    for (int b = 0; b < 16; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(sim::SurfaceIsSoft(static_cast<uint8_t>(b)), b == 1 || b == 9);
        const bool dusty = b == 0 || b == 4 || b == 5 || b == 7 || b == 8 || b == 9;
        const int16_t dust = b == 1 || b == 6 ? 10240 : dusty ? 1536 : 0;
        EXPECT_EQ(sim::SurfaceDustFactor(static_cast<uint8_t>(b)), dust);
    }
}

// The turn a force off the centre gives a body agrees with the way its
// spin moves the body's points: a force lifting the +x tip raises it, a push
// to the right at the nose yaws the nose right, a lift at the nose raises it;
// and the velocity the contact pass sees at the pushed point after the turn
// has the force's direction.  (Axes: x right, y up, z forward.)
TEST_F(StepTest, AForceOffTheCentreTurnsTheBodyTheWayItPushes) {
    struct Case {
        const char* what;
        int16_t point[3];  // 1/16 units
        int16_t force[3];
        int axis;          // the matrix row of the body axis through the point
        int component;     // its world component that must grow
    };
    const Case cases[] = {
        {"up at the +x tip raises the +x side", {800, 0, 0}, {0, 2000, 0}, 0, 1},
        {"up at the -x tip raises the -x side", {-800, 0, 0}, {0, 2000, 0}, 0, 1},
        {"right at the nose yaws the nose right", {0, 0, 800}, {2000, 0, 0}, 2, 0},
        {"up at the nose raises the nose", {0, 0, 800}, {0, 2000, 0}, 2, 1},
        {"up at the tail lowers the nose", {0, 0, -800}, {0, 2000, 0}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDropBody* b = Body();
        b->SetMode(sim::kModeStopped);
        for (int i = 0; i < 8; ++i) {
            b->AddForce(c.point, c.force);
            b->Step(b);
        }
        // The world direction of the pushed point: the body axis through it,
        // signed by the side the point lies on.
        const int16_t side = c.point[0] + c.point[1] + c.point[2] > 0 ? 1 : -1;
        const int32_t moved = side * b->placement.matrix.m[c.axis][c.component];
        const int32_t pushed = c.force[c.component];
        EXPECT_GT(moved * pushed, 0) << "row " << b->placement.matrix.m[c.axis][0] << " "
                                     << b->placement.matrix.m[c.axis][1] << " " << b->placement.matrix.m[c.axis][2];
        // The point's own velocity (the spin's share: the body's velocity is
        // zeroed) goes the force's way.
        sim::ContactRecord r{};
        for (int k = 0; k < 3; ++k)
            r.local[k] = c.point[k];
        b->velocity = {0, 0, 0};
        int16_t v[3];
        b->ContactPointVelocity(r, v);
        int32_t along = 0;
        for (int k = 0; k < 3; ++k)
            along += int32_t{v[k]} * c.force[k];
        EXPECT_GT(along, 0) << v[0] << " " << v[1] << " " << v[2];
        delete b;
    }
}

TEST_F(StepTest, ABodyWithoutMassFallsWithGravityAlone) {
    CDropBody* b = Body();
    b->mass = 0;
    const int16_t push[3] = {100, 100, 100};
    b->AddCentralForce(push);
    b->Step(b);
    EXPECT_EQ(b->velocity.x, 0);
    EXPECT_EQ(b->velocity.y, -Gravity());
    delete b;
}

TEST_F(StepTest, GroundBounceOfOneSlot) {
    // A slot 40/16 units deep under a body of mass 1000 on tarmac.
    struct Case {
        const char* what;
        int16_t v[3];
        uint8_t law;
        int16_t normalForce;    // y of the force sum
        int16_t frictionX;      // x of the force sum
    };
    const int16_t g = Gravity();
    const int32_t k = (g * 1000) >> 8;
    const int32_t d = -200;
    const int16_t f0 = static_cast<int16_t>(d * k / -640);
    // Friction: -(mu x 7/4 F) >> 12 against the sliding direction, scaled
    // by s / 160 below 160.
    const auto friction = [&](int32_t force, int32_t s) {
        const int32_t used = s < 160 ? s * force / 160 : force;
        const int32_t mu = sim::kSurfaceKinds[0].friction;
        const int32_t f = -(mu * (used * 7 / 4)) >> 12;
        return static_cast<int16_t>(s * f / s);
    };
    const Case cases[] = {
        {"pressing straight in", {0, 0, 0}, 0, f0, 0},
        {"moving away at 64 gives no force", {0, 64, 0}, 0, 0, 0},
        {"moving away at 63 still pushes", {0, 63, 0}, 0, static_cast<int16_t>(((63 / 2) + d) * k / -640), 0},
        {"sliding at 80 halves the friction force", {80, 0, 0}, 0, f0, friction(f0, 80)},
        {"sliding at 400 takes the full force", {400, 0, 0}, 0, f0, friction(f0, 400)},
        {"law 4 is four times as stiff", {0, 0, 0}, 4, static_cast<int16_t>(d * k / -160), 0},
        {"law 9 is taken as law 6", {0, 0, 0}, 9, static_cast<int16_t>(d * k * 2 / -160), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDropBody* b = Body();
        sim::ContactRecord& r = b->contacts[0];
        r.kind = c.law;
        r.slots[1] = {kRunwaySurface, 1, {0, 16384, 0}, static_cast<int16_t>(d), 0};
        int16_t* sum = sim::ContactForceSum();
        sum[0] = sum[1] = sum[2] = 0;
        b->GroundBounce(&r, 1, c.v);
        EXPECT_EQ(sum[1], c.normalForce);
        EXPECT_EQ(sum[0], c.frictionX);
        EXPECT_EQ(r.slots[1].depth, sim::kSlotEmpty);
        delete b;
    }
}

// The dust a sliding contact asks for.
class DustLinks : public sim::CEffectLinks {
public:
    DustLinks() : previous_(sim::SetEffectLinks(this)) {}
    ~DustLinks() { sim::SetEffectLinks(previous_); }
    void SpawnEmittedSparks(sim::CWorldObject*, int16_t, const int32_t*, int16_t, const int16_t*,
                            const sim::Placement*, int16_t) override {}
    void SpawnContactSparks(sim::CWorldObject*, uint8_t point, const int32_t at[3], int16_t intensity,
                            const int16_t*, const int16_t*, uint8_t surface, uint16_t) override {
        calls += 1;
        lastIntensity = intensity;
        lastPoint = point;
        lastSurface = surface;
        lastY = at[1];
    }
    int calls = 0;
    int16_t lastIntensity = 0;
    uint8_t lastPoint = 0xFF;
    uint8_t lastSurface = 0xFF;
    int32_t lastY = 0;

private:
    sim::CEffectLinks* previous_;
};

TEST_F(StepTest, ASlidingContactThrowsDustBySurface) {
    struct Case {
        const char* what;
        uint8_t surface;
        int16_t slide;
        bool dust;
    };
    const Case cases[] = {
        {"tarmac", sim::kSurfaceTarmac, 400, true},
        {"grass throws none", sim::kSurfaceGrass, 400, false},
        {"a byte with a part type throws none", 0x10, 400, false},
        {"not sliding throws none", sim::kSurfaceTarmac, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DustLinks seams;
        CDropBody* b = Body();
        sim::ContactRecord& r = b->contacts[0];
        r.slots[1] = {c.surface, 1, {0, 16384, 0}, -600, 0};
        const int16_t v[3] = {c.slide, 0, 0};
        b->GroundBounce(&r, 1, v);
        EXPECT_EQ(seams.calls, c.dust ? 1 : 0);
        if (c.dust) {
            EXPECT_EQ(seams.lastPoint, r.index);
            EXPECT_EQ(seams.lastSurface, c.surface);
            EXPECT_GE(seams.lastIntensity, 1);
            EXPECT_LE(seams.lastIntensity, 10);
            // The point moved back out of the surface: the leg's end (40
            // below the centre) plus the depth, -600/16 = -37.5 shifted
            // down to -38.
            EXPECT_EQ(seams.lastY, b->placement.position.y - 40 + 38);
        }
        delete b;
    }
}

TEST_F(DropTest, AnObjectFallingThroughTheGroundMeetsTheSurfaceUnderIt) {
    struct Case {
        const char* what;
        int32_t x, z;
        uint8_t surface;
        bool runwayColour;
    };
    const sim::CScenario* s = sim::CurrentScenario();
    const Case cases[] = {
        {"over the runway", 100, 3000, kRunwaySurface, true},
        {"over open ground", 5000, 3000, s->defaultSurface, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* m = Launch<CSpyMover>({c.x, 300, c.z}, {0, -64 * 70, 0});
        m->radius = 5;
        m->boundingRadius = 10;
        for (int i = 0; i < 10; ++i)
            Tick();
        EXPECT_EQ(m->calls.collideWith, 1);
        EXPECT_EQ(m->calls.other, nullptr);
        EXPECT_EQ(m->calls.surface, c.surface);
        EXPECT_EQ(m->calls.colour, c.runwayColour ? uint16_t{1} : s->groundColourIndex[0]);
        EXPECT_EQ(m->calls.normal.y, 16384);
        EXPECT_EQ(m->calls.point.y, 0);
        m->Kill();
        Tick();
    }
}

TEST_F(DropTest, ADropOfExactly65536UnitsInOneTickStillMeetsTheGround) {
    // The drop taken to 16 bits is 0: the crossing is put at the end of the
    // step instead of dividing by it.
    auto* m = Launch<CSpyMover>({5000, 30000, 3000}, {0, -64 * 65536, 0});
    m->radius = 5;
    m->boundingRadius = 10;
    Tick();
    Tick();
    EXPECT_EQ(m->calls.collideWith, 1);
    EXPECT_EQ(m->calls.normal.y, 16384);
}

TEST_F(DropTest, SurfaceQueriesAnswerFromTheGroundAndTheRunway) {
    const sim::CScenario* s = sim::CurrentScenario();
    uint16_t colour = 0;
    uint8_t surface = 0;
    sim::ShortVector normal{};
    // Open ground.
    EXPECT_EQ(sim::SurfaceAt(9000, 9000, &colour, &surface, &normal, 1), 0);
    EXPECT_EQ(normal.y, 16384);
    EXPECT_EQ(colour, s->groundColourIndex[0]);
    EXPECT_EQ(surface, s->defaultSurface);
    // The runway gives its own.
    EXPECT_EQ(sim::SurfaceAt(0, 500, &colour, &surface, &normal, 1), 0);
    EXPECT_EQ(colour, 1);
    EXPECT_EQ(surface, kRunwaySurface);

    // The cached query: a second one at the same point adds no entry, one
    // asking for the surface near it is answered from the entry that knows
    // it.
    const int32_t before = sim::SurfacePlaneCount();
    EXPECT_EQ(sim::HighestSurfaceBelow(0, 1000, 500, &colour, &surface, &normal, 1), 0);
    EXPECT_EQ(surface, kRunwaySurface);
    EXPECT_EQ(sim::SurfacePlaneCount(), before + 1);
    EXPECT_EQ(sim::HighestSurfaceBelow(0, 1000, 500, &colour, &surface, &normal, 1), 0);
    EXPECT_EQ(sim::HighestSurfaceBelow(10, 1000, 510, &colour, &surface, &normal, 1), 0);
    EXPECT_EQ(surface, kRunwaySurface);
    EXPECT_EQ(sim::SurfacePlaneCount(), before + 1);
    // Off the runway's edge (750) the entry no longer reaches.
    EXPECT_EQ(sim::HighestSurfaceBelow(2000, 1000, 500, &colour, &surface, &normal, 1), 0);
    EXPECT_EQ(surface, s->defaultSurface);
    EXPECT_EQ(sim::SurfacePlaneCount(), before + 2);

    // A large object entering the scene drops the entries that know a
    // surface at the next ageing.
    sim::ClearLargeObjectMark();
    sim::AgeSurfacePlanes();
    EXPECT_EQ(sim::SurfacePlaneCount(), before);
}

} // namespace
} // namespace contacttest
