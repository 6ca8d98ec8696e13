// The effects' rules on small shapes: how spark bursts are counted, merged
// and capped, the dust colour ramp, the wreck's hit points, draws that stay
// within short shapes and clouds too small to have a size, and the random
// ranges whose ends come swapped.
#include "../core/ObjectsFixture.h"

#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/objects/Debris.h"
#include "engine/objects/Decoy.h"
#include "engine/objects/Dust.h"
#include "engine/objects/Fire.h"
#include "engine/objects/Shadow.h"
#include "engine/objects/Sparks.h"

#include <cstdlib>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

class EffectTest : public objtest::ObjectsTest {
protected:
    void AddDefinitions(ImageBuilder& ib) override {
        const int32_t square = ib.AddShape();
        Define(ib, "sparks", "CSparks", square);
        // A fire, a fire trail and a flare with four points where they read
        // 22, 10 and 8.
        Define(ib, "fire", "CFire", square);
        Define(ib, "firetrl", "CFireTrail", square);
        Define(ib, "flare", "CFlare", square);
        Define(ib, "chaff", "CChaff", square);
        Define(ib, "dust", "CDust", square);
        // A spark generator whose shape has no face (so no normal after its
        // points).
        formats::Shape bare;
        bare.farDistance = 100000;
        bare.vertices = {{0, 0, 0}, {0, 100, 0}};
        ib.t.shapes.push_back(bare);
        Define(ib, "sparkgen", "CSparkGenerator", static_cast<int32_t>(ib.t.shapes.size() - 1));
        const uint32_t big = Define(ib, "bighulk", "CHulk", square);
        ib.t.nodes[big].properties.push_back({ib.Atom("hits"), {2000}});
        const uint32_t small = Define(ib, "smallhulk", "CHulk", square);
        ib.t.nodes[small].properties.push_back({ib.Atom("hits"), {3}});
        const uint32_t mid = Define(ib, "hulk", "CHulk", square);
        ib.t.nodes[mid].properties.push_back({ib.Atom("hits"), {1000}});
        const uint32_t rock = Define(ib, "deb1", "CDebris", square);
        ib.t.nodes[rock].properties.push_back({ib.Atom("lifespan"), {0}});
        Define(ib, "deb1SH", "CShadow", square);
    }
    uint32_t Define(ImageBuilder& ib, const char* name, const char* cls, int32_t shape) {
        const uint32_t d = ib.AddDefinition(name, {{cls, {}}}, 200, 400000, 800000);
        ib.t.nodes[d].shapes[0] = shape;
        ib.Child(ImageBuilder::kLibrary, d);
        return d;
    }
    void SetUp() override {
        ObjectsTest::SetUp();
        services.Sees(true);
        services.keepNewObjects = true;
        simInfo.optionBits |= kOptionSparkDetail;
    }
    // Every burst made so far, oldest first.
    std::vector<CSparks*> Bursts() {
        std::vector<CSparks*> out;
        for (CWorldObject* o : services.activated)
            if (auto* b = dynamic_cast<CSparks*>(o); b && !b->IsDead())
                out.push_back(b);
        return out;
    }
    template <class T>
    T* Make(const char* name, const Placement& at = kIdentityPlacement) {
        auto* o = dynamic_cast<T*>(NewObject(name, at));
        if (!o)
            return nullptr;
        BuildObjectShapes(o);
        o->flags |= kObjActive;
        o->currentShape = o->shapes[0];
        if (auto* e = dynamic_cast<CMovingEffect*>(o))
            e->Publish();
        return o;
    }
};

const WorldPoint kAt{1000, 0, 2000};
const int16_t kStill[3] = {0, 0, 0};
const int16_t kFast[3] = {1500, 0, 0};

TEST_F(EffectTest, SparkCountsBySpeedAndDetail) {
    struct Case {
        int16_t count;
        const int16_t* velocity;
        bool detail;
        int16_t sparks;  // 0: no burst
    } const cases[] = {
        {4, kStill, true, 0},   // too slow and too few
        {5, kStill, true, 5},   // too slow: thrown at the standard speed
        {5, kStill, false, 2},  // detail off halves
        {1, kFast, false, 0},   // halved to none
        {0, kFast, true, 0},
        {60, kFast, true, 40},  // cut to a full burst
    };
    for (const Case& c : cases) {
        const size_t before = Bursts().size();
        if (c.detail)
            simInfo.optionBits |= kOptionSparkDetail;
        else
            simInfo.optionBits &= ~kOptionSparkDetail;
        SpawnSparks(nullptr, 0, kAt, c.count, c.velocity, nullptr, 0, 0, 0, false);
        const std::vector<CSparks*> after = Bursts();
        if (c.sparks == 0) {
            EXPECT_EQ(after.size(), before) << c.count;
        } else {
            ASSERT_EQ(after.size(), before + 1) << c.count;
            EXPECT_EQ(after.back()->points.Count(), c.sparks) << c.count;
        }
    }
}

TEST_F(EffectTest, SparksOfOneSourceMergeUntilTheBurstIsFull) {
    CWorldObject* owner = NewMover();
    SpawnSparks(owner, 7, kAt, 20, kFast, nullptr, 1, 0, 0, false);
    SpawnSparks(owner, 7, kAt, 20, kFast, nullptr, 1, 0, 0, false);
    ASSERT_EQ(Bursts().size(), 1u);
    EXPECT_EQ(Bursts()[0]->points.Count(), 40);
    // Another key, another kind, or no owner: bursts of their own.
    SpawnSparks(owner, 8, kAt, 5, kFast, nullptr, 1, 0, 0, false);
    SpawnSparks(owner, 7, kAt, 5, kFast, nullptr, 0, 0, 0, false);
    SpawnSparks(nullptr, 7, kAt, 5, kFast, nullptr, 1, 0, 0, false);
    EXPECT_EQ(Bursts().size(), 4u);
    // The full burst takes no more: the next sparks of the source start a
    // new one, which the following ones join.
    SpawnSparks(owner, 7, kAt, 5, kFast, nullptr, 1, 0, 0, false);
    SpawnSparks(owner, 7, kAt, 5, kFast, nullptr, 1, 0, 0, false);
    const std::vector<CSparks*> all = Bursts();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0]->points.Count(), 40);
    EXPECT_EQ(all.back()->points.Count(), 10);
}

TEST_F(EffectTest, ASourceThatMovedAwayStartsANewBurst) {
    CWorldObject* owner = NewMover();
    SpawnSparks(owner, 7, kAt, 5, kFast, nullptr, 1, 0, 0, false);
    const WorldPoint far{kAt.x + 40000, kAt.y, kAt.z};
    SpawnSparks(owner, 7, far, 5, kFast, nullptr, 1, 0, 0, false);
    const std::vector<CSparks*> all = Bursts();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->placement.position.x, far.x);
    // Every point of the second burst lies near it, none clipped far off.
    for (int i = 0; i < all[1]->points.Count(); ++i)
        EXPECT_LT(std::abs(all[1]->points[i].x), 4000);
}

TEST_F(EffectTest, AtMostEightyOneBurstsLiveAndGoingLowersTheCount) {
    for (int i = 0; i < 90; ++i)
        SpawnSparks(nullptr, 0, kAt, 5, kFast, nullptr, 0, 0, 0, false);
    EXPECT_EQ(LiveSparkBursts(), kMaxSparkBursts + 1);
    std::vector<CSparks*> all = Bursts();
    all[0]->Destroy();
    all[0]->Destroy();
    EXPECT_EQ(LiveSparkBursts(), kMaxSparkBursts);
}

TEST_F(EffectTest, BurstsBeyondTheFramesSparkBudgetAreNotDrawn) {
    for (int i = 0; i < 20; ++i)
        SpawnSparks(nullptr, 0, kAt, 40, kFast, nullptr, 0, 0, 0, false);
    int drawn = 0;
    for (CSparks* b : Bursts())
        drawn += b->PreDraw(0) == 0 ? 1 : 0;
    // 600 points fit in 15 bursts; the 16th is drawn over the line, then none.
    EXPECT_EQ(drawn, 16);
    Bursts()[0]->Tick();  // a burst update starts the count again
    EXPECT_EQ(Bursts()[1]->PreDraw(0), 0);
}

TEST_F(EffectTest, TheDustRampShadesAGroundColour) {
    struct Case {
        uint16_t ground;
        uint8_t shades[3][3];
    } const cases[] = {
        {0, {{24, 24, 24}, {12, 12, 12}, {0, 0, 0}}},    // black: every channel raised to 36 first
        {1, {{55, 48, 40}, {43, 36, 28}, {31, 24, 16}}},  // (90, 80, 70)
    };
    for (const Case& c : cases) {
        const DustRamp* ramp = DustColorRamp(c.ground);
        ASSERT_NE(ramp, nullptr);
        for (int i = 0; i < 3; ++i) {
            const ColourEntry* e = world->Colours().ColourEntryAt(ramp->shades[i]);
            EXPECT_EQ(e->rgb[0], c.shades[i][0]) << c.ground << " shade " << i;
            EXPECT_EQ(e->rgb[1], c.shades[i][1]) << c.ground << " shade " << i;
            EXPECT_EQ(e->rgb[2], c.shades[i][2]) << c.ground << " shade " << i;
        }
        EXPECT_EQ(DustColorRamp(c.ground), ramp) << "kept";
    }
    // The ground colour changes: the same record, its shades rewritten.
    const DustRamp* before = DustColorRamp(1);
    world->Colours().SetColourRgb(1, 200, 200, 200);
    const DustRamp* after = DustColorRamp(1);
    EXPECT_EQ(after, before);
    EXPECT_EQ(world->Colours().ColourEntryAt(after->shades[0])->rgb[0], 150 - 12);
}

TEST_F(EffectTest, AWreckHasTwentyTimesItsHitPoints) {
    struct Case {
        const char* name;
        int16_t hitPoints;
    } const cases[] = {{"bighulk", 0}, {"smallhulk", 100}, {"hulk", 20000}};
    for (const Case& c : cases) {
        CWorldObject* w = NewObject(c.name);
        ASSERT_NE(dynamic_cast<CHulk*>(w), nullptr) << c.name;
        EXPECT_EQ(w->hitPoints, c.hitPoints) << c.name;
    }
}

TEST_F(EffectTest, ShortShapesAreDrawnWithinTheirPoints) {
    scenario->tick = 100;
    CFire* fire = Make<CFire>("fire");
    ASSERT_NE(fire, nullptr);
    fire->Setup(100, 0, 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(fire->PreDraw(0), 0);
    EXPECT_EQ(fire->shapes[0]->vertexCount, 4);
    // Dying down in its last three seconds, still within its points.
    scenario->tick = static_cast<uint32_t>(fire->deathTick - 1);
    EXPECT_EQ(fire->PreDraw(0), 0);

    CFlare* flare = Make<CFlare>("flare");
    ASSERT_NE(flare, nullptr);
    flare->velocity = {6400, 0, 0};
    EXPECT_EQ(flare->PreDraw(0), 0);
    EXPECT_EQ(flare->points.Count(), 4);

    CFireTrail* trail = Make<CFireTrail>("firetrl");
    ASSERT_NE(trail, nullptr);
    trail->Attach(NewMover({kIdentityMatrix, {100, 0, 0}}), 0, {0, 0, 0});
    trail->Feed({0, 0, -100});
    trail->PreDraw(0);
    EXPECT_EQ(trail->shapes[0]->vertexCount, 4) << "the ribbon's ten points stay the trail's own";

    // A generator whose shape has no point after its vertices throws its
    // sparks straight up.
    CSparkGenerator* generator = Make<CSparkGenerator>("sparkgen");
    ASSERT_NE(generator, nullptr);
    for (int i = 0; i < 50; ++i)
        generator->Tick();
}

TEST_F(EffectTest, AChaffCloudWithoutASizeScattersWithinOneUnit) {
    CChaff* chaff = Make<CChaff>("chaff");
    ASSERT_NE(chaff, nullptr);
    chaff->radius = 0;
    for (uint32_t t = 0; t < 4; ++t) {
        scenario->tick = t;
        chaff->PreDraw(0);
    }
    for (int i = 0; i < chaff->points.Count(); ++i) {
        EXPECT_EQ(chaff->points[i].x, 0);
        EXPECT_EQ(chaff->points[i].y, 0);
    }
}

TEST_F(EffectTest, RandomRangesWithSwappedEndsGiveTheirFirstEnd) {
    struct Case {
        int32_t a, b;
    } const cases[] = {{10, 20}, {5, 5}, {20, 10}, {-3, -9}, {0, 65535 * 4}};
    for (const Case& c : cases) {
        for (int i = 0; i < 200; ++i) {
            const int32_t v = RandomBetween(c.a, c.b);
            if (c.b < c.a) {
                ASSERT_EQ(v, c.a) << c.a << ".." << c.b;
            } else {
                ASSERT_GE(v, c.a);
                ASSERT_LE(v, c.b);
            }
        }
    }
}

TEST_F(EffectTest, DebrisWithoutLifespanGoesTheTickAfterItTouches) {
    scenario->tick = 100;
    auto* piece = dynamic_cast<CDebris*>(NewObject("deb1"));
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->lifespan, 0);
    piece->deathTick = 100 + piece->lifespan;  // touched at tick 100
    scenario->tick = 101;
    piece->Tick();
    EXPECT_TRUE(piece->IsDead());
}

// A debris piece has a mass for the forces on it (its contact forces push
// it off the ground), not only the shift of its mass.
TEST_F(EffectTest, DebrisHasAMassThatForcesAccelerate) {
    auto* piece = dynamic_cast<CDebris*>(NewObject("deb1"));
    ASSERT_NE(piece, nullptr);
    piece->UpdateMass();
    EXPECT_GT(piece->mass, 0);
    const int32_t before = piece->velocity.y;
    const int16_t up[3] = {0, 8000, 0};
    piece->AddCentralForce(up);
    piece->Step(piece);
    // The push up outweighs the tick's gravity.
    EXPECT_GT(piece->velocity.y, before);
}

// A piece in the air keeps its shadow on the ground under it (at 0 with no
// support near, 20 above), move after move; the piece's removal lets the
// shadow go.
TEST_F(EffectTest, AFlyingPiecesShadowFollowsItOnTheGround) {
    Placement at = kIdentityPlacement;
    at.position = {1000, 50000, 2000};
    auto* piece = dynamic_cast<CDebris*>(NewObject("deb1", at));
    ASSERT_NE(piece, nullptr);
    CShadow* s = ShadowOf(piece->shadow);
    ASSERT_NE(s, nullptr);
    piece->velocity = {6400, 0, -12800};
    for (int i = 0; i < 3; ++i) {
        piece->Move();
        ASSERT_FALSE(piece->IsDead());
        EXPECT_EQ(s->placement.position.x, piece->placement.position.x) << i;
        EXPECT_EQ(s->placement.position.z, piece->placement.position.z) << i;
        EXPECT_EQ(s->placement.position.y, 20) << i;
    }
    EXPECT_NE(s->placement.position.x, 1000) << "the piece moved";
    piece->Destroy();
    EXPECT_EQ(piece->shadow->Object(), nullptr);
    EXPECT_TRUE(s->IsDead());
}

} // namespace
