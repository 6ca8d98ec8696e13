// Each class of the scenery and of the water and ground marks made by its
// name in a small world, and followed tick by tick: that it appears, moves
// as it should, and is gone at its tick (or stays).
#include "../core/ObjectsFixture.h"

#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/objects/Crater.h"
#include "engine/objects/Effect.h"
#include "engine/objects/Egg.h"
#include "engine/objects/IVehicle.h"
#include "engine/objects/SceneryObject.h"
#include "engine/objects/Spillway.h"
#include "engine/objects/Spout.h"

#include <functional>
#include <memory>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

class SceneryLifeTest : public objtest::ObjectsTest {
protected:
    void AddDefinitions(ImageBuilder& ib) override {
        // A column: the top and three points of the foot, flat in x and y.
        Define(ib, "spout", "CSpout", Shape(ib, {{0, 0, 0}, {800, 0, 0}, {-400, 693, 0}, {-400, -693, 0}}, 3), 800);
        std::vector<formats::Point3> ring;
        for (int i = 0; i < 6; ++i)
            ring.push_back({static_cast<int16_t>(i < 3 ? 1000 - 1000 * i : -2000 + 1000 * (i - 3)),
                            static_cast<int16_t>(i % 3 == 0 ? 0 : (i < 3 ? 900 : -900)), 0});
        const int32_t wake = Shape(ib, ring, 1);
        Define(ib, "spoutw", "CSpoutWake", wake, 1000);
        Define(ib, "spoutwu", "CSpoutWake", wake, 1000);
        const int32_t patch = Shape(ib, ring, 1);
        Define(ib, "crater", "CCrater", patch, 1000);
        Define(ib, "crateru", "CCrater", patch, 1000);
        const int32_t square = ib.AddShape();
        Define(ib, "treecard", "CBillboard", square);
        Define(ib, "multi", "CMulti", square);
        Define(ib, "multib", "CMultiBillboard", square);
        Define(ib, "board", "CTarget", square);
        Define(ib, "lights", "CVASI", square);
        Define(ib, "dead", "Dead", square);
        Define(ib, "spill", "CSpillway", square);
        Define(ib, "meteor1", "Meteor", square);
        Define(ib, "jeep", "CIVehicle", square);
        const uint32_t egg = ib.AddDefinition("egg", {{"CEgg", {}}, {"create", {3}}, {"rock", {}}}, 100, 40000, 80000);
        ib.Child(ImageBuilder::kLibrary, egg);
    }
    int32_t Shape(ImageBuilder& ib, const std::vector<formats::Point3>& vertices, int faces) {
        formats::Shape s;
        s.farDistance = 1000000;
        s.vertices = vertices;
        for (int f = 0; f < faces; ++f) {
            formats::Face face;
            if (vertices.size() == 4)
                face.indices = {0, static_cast<int16_t>(1 + f), static_cast<int16_t>(1 + (f + 1) % 3)};
            else
                for (size_t i = 0; i < vertices.size(); ++i)
                    face.indices.push_back(static_cast<int16_t>(i));
            s.faces.push_back(face);
            s.normals.push_back({0, 0, 16384});
        }
        s.chainHeads = static_cast<int16_t>(faces);
        ib.t.shapes.push_back(s);
        return static_cast<int32_t>(ib.t.shapes.size() - 1);
    }
    void Define(ImageBuilder& ib, const char* name, const char* cls, int32_t shape, int32_t size = 200) {
        const uint32_t d = ib.AddDefinition(name, {{cls, {}}}, size, 400000, 800000);
        ib.t.nodes[d].shapes[0] = shape;
        ib.Child(ImageBuilder::kLibrary, d);
    }
    void SetUp() override {
        ObjectsTest::SetUp();
        scenario->gravity[0] = 10;
        scenario->defaultSurface = 0;
    }
    // The objects the scene was handed since the mark.
    std::vector<CWorldObject*> MadeSince(size_t mark) const {
        return {services.activated.begin() + static_cast<long>(mark), services.activated.end()};
    }
    template <class T>
    T* Newest(size_t mark) const {
        for (CWorldObject* o : MadeSince(mark))
            if (auto* t = dynamic_cast<T*>(o))
                return t;
        return nullptr;
    }
    // Ticks the object until it is dead or the limit passes; answers the
    // tick it died at (-1: still there).
    int32_t TickUntilGone(CWorldObject* o, int32_t limit, const std::function<void(int32_t)>& each = {}) {
        for (int32_t t = static_cast<int32_t>(scenario->tick) + 1; t <= limit; ++t) {
            scenario->tick = static_cast<uint32_t>(t);
            o->Tick();
            if (each)
                each(t);
            if (o->IsDead())
                return t;
        }
        return -1;
    }
};

const ShortVector kUp{0, 16384, 0};

TEST_F(SceneryLifeTest, EveryClassMadeByNameLivesItsLife) {
    struct Case {
        const char* name;
        int32_t goneAt;  // -1: still there after 2000 ticks
    };
    const Case cases[] = {
        {"treecard", -1}, {"multi", -1}, {"multib", -1}, {"board", -1},
        {"lights", -1},   {"spill", -1}, {"dead", 1}, {"meteor1", -1},
    };
    for (const Case& c : cases) {
        scenario->tick = 0;
        CWorldObject* o = NewObject(c.name);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_NE(o->Definition()->ClassAtom(), 0) << c.name;
        EXPECT_EQ(TickUntilGone(o, 2000), c.goneAt) << c.name;
    }
    // Each made as its own class.
    EXPECT_NE(dynamic_cast<CBillboard*>(NewObject("treecard")), nullptr);
    EXPECT_NE(dynamic_cast<CMultiBillboard*>(NewObject("multib")), nullptr);
    EXPECT_NE(dynamic_cast<CTarget*>(NewObject("board")), nullptr);
    EXPECT_NE(dynamic_cast<CVASI*>(NewObject("lights")), nullptr);
    EXPECT_NE(dynamic_cast<CDead*>(NewObject("dead")), nullptr);
    EXPECT_NE(dynamic_cast<CSpillway*>(NewObject("spill")), nullptr);
    EXPECT_NE(dynamic_cast<CEgg*>(NewObject("egg")), nullptr);
    EXPECT_NE(dynamic_cast<CMeteor*>(NewObject("meteor1")), nullptr);
}

TEST_F(SceneryLifeTest, PicturesTurnLikeTheViewAndMultiPicturesDrawAsBillboards) {
    // The view turned a quarter round: a billboard takes its rotation before
    // each draw (and keeps its own position).
    MatrixRotY(16384, &scenario->viewPlacement.matrix);
    scenario->viewPlacement.position = {1, 2, 3};
    Placement at = kIdentityPlacement;
    at.position = {500, 0, 700};
    auto* card = dynamic_cast<CBillboard*>(NewObject("treecard", at));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->flags & kObjPreDraw);
    EXPECT_EQ(card->PreDraw(0), 0) << "the ordinary draw follows";
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(card->placement.matrix.m[i][j], scenario->viewPlacement.matrix.m[i][j]);
    EXPECT_EQ(card->placement.position.x, 500);

    // A multi picture keeps its points in its own axes and draws as a
    // billboard.
    auto* many = dynamic_cast<CMultiBillboard*>(NewObject("multib"));
    ASSERT_NE(many, nullptr);
    BuildObjectShapes(many);
    many->flags |= kObjActive;
    many->currentShape = many->shapes[0];
    EXPECT_TRUE(many->flags & kObjDynamicPose);
    EXPECT_EQ(many->PreDraw(0), 1);
    EXPECT_EQ(many->drawMethod, &DrawMultiBillboard);
}

TEST_F(SceneryLifeTest, ASpoutRisesFallsBackAndLeavesItsWake) {
    // Size 256 with g = 10: t = ISqrt(32768 / 10) = 57, a wake of 114 ticks.
    scenario->tick = 1000;
    const size_t mark = services.activated.size();
    SpawnSpout({5000, 0, 7000}, kUp, 1, 256);
    CSpout* spout = Newest<CSpout>(mark);
    CSpoutWake* wake = Newest<CSpoutWake>(mark);
    ASSERT_NE(spout, nullptr);
    ASSERT_NE(wake, nullptr);
    EXPECT_EQ(spout->verticalSpeed, 570);
    EXPECT_EQ(wake->deathTick, 1000 + 114);
    EXPECT_EQ(wake->fadeStart, 1000 + 114 - 32);
    EXPECT_EQ(wake->spreadEnd, 1000 + 20);
    // The level wake lies on the surface; the spout stands 64 above it.
    EXPECT_EQ(wake->placement.position.y, 0);
    EXPECT_EQ(spout->placement.position.y, 8 + 64);

    int16_t highest = spout->points[0].z;
    int32_t topAt = 0;
    const int16_t foot = spout->points[1].x;
    const int32_t gone = TickUntilGone(spout, 1400, [&](int32_t t) {
        if (!spout->IsDead() && spout->points[0].z > highest) {
            highest = spout->points[0].z;
            topAt = t;
        }
    });
    EXPECT_NEAR(topAt - 1000, 57, 2);
    EXPECT_NEAR(gone - 1000, 114, 3);
    EXPECT_GT(highest, spout->bottom);
    EXPECT_GT(spout->points[1].x, foot) << "the foot spreads";

    // The ring spreads for 20 ticks from a quarter of its size to nearly all
    // of it, then waits; it is gone the tick after its death tick.
    scenario->tick = 1000;
    const int16_t full = wake->Definition()->shapes[0]->points.At(0).x;
    EXPECT_EQ(wake->points[0].x, full / 4);
    const int32_t wakeGone = TickUntilGone(wake, 1400);
    EXPECT_NEAR(wake->points[0].x, full, full / 50);
    EXPECT_EQ(wakeGone, 1000 + 114 + 1);
}

TEST_F(SceneryLifeTest, WakesAloneAndWakesTooShortToShow) {
    // A surface leaning 45 degrees: a wake alone, for 4 f ticks.
    scenario->tick = 0;
    size_t mark = services.activated.size();
    SpawnSpout({0, 0, 0}, {0, 11585, 11585}, 1, 256);
    EXPECT_EQ(Newest<CSpout>(mark), nullptr);
    CSpoutWake* wake = Newest<CSpoutWake>(mark);
    ASSERT_NE(wake, nullptr);
    EXPECT_EQ(wake->deathTick, 4 * 20);
    EXPECT_EQ(TickUntilGone(wake, 400), 4 * 20 + 1);

    // A life below 32 ticks: gone at once.
    mark = services.activated.size();
    Placement at = kIdentityPlacement;
    EXPECT_EQ(SpawnSpoutWake(at, kUp, 1, 256, 31), nullptr);
    CSpoutWake* brief = Newest<CSpoutWake>(mark);
    ASSERT_NE(brief, nullptr);
    EXPECT_TRUE(brief->IsDead());
}

TEST_F(SceneryLifeTest, CratersLieTheirLifeAndTheOldestMakesRoom) {
    Placement on = kIdentityPlacement;
    on.position = {3000, 8, 3000};
    // Two wheeled vehicles, one within 52800 of the crater across x and one
    // beyond: the near one is told the ground changed (both its checks due
    // now), the far one is not.
    Placement nearAt = kIdentityPlacement, farAt = kIdentityPlacement;
    nearAt.position = {3000 + 52800, 0, 90000};
    farAt.position = {3000 - 52801, 0, 3000};
    auto* nearVehicle = dynamic_cast<CIVehicle*>(NewObject("jeep", nearAt));
    auto* farVehicle = dynamic_cast<CIVehicle*>(NewObject("jeep", farAt));
    ASSERT_NE(nearVehicle, nullptr);
    ASSERT_NE(farVehicle, nullptr);
    for (CIVehicle* v : {nearVehicle, farVehicle}) {
        v->vehicleCheckTick = 9999;
        v->craterCheckTick = 9999;
    }
    scenario->tick = 500;
    size_t mark = services.activated.size();
    EXPECT_EQ(SpawnCrater(on, kUp, 1, 4, 256, 100, 1), 1);
    CCrater* c = Newest<CCrater>(mark);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->placement.position.y, 0) << "a level crater lies on the surface";
    EXPECT_GE(c->deathTick, 500 + 50);
    EXPECT_LT(c->deathTick, 500 + 150);
    EXPECT_EQ(nearVehicle->craterCheckTick, 0) << "the near vehicle looks at the ground again";
    EXPECT_EQ(nearVehicle->vehicleCheckTick, sim::EffectTick());
    EXPECT_EQ(farVehicle->craterCheckTick, 9999) << "the far one is not told";
    EXPECT_EQ(farVehicle->vehicleCheckTick, 9999);
    const int32_t death = c->deathTick;
    EXPECT_EQ(TickUntilGone(c, 2000), death + 1);
    // Life 0: about three minutes.
    mark = services.activated.size();
    EXPECT_EQ(SpawnCrater(on, kUp, 1, 4, 256, 0, 1), 1);
    c = Newest<CCrater>(mark);
    ASSERT_NE(c, nullptr);
    EXPECT_GE(c->deathTick - static_cast<int32_t>(scenario->tick), 90 * 20);
    EXPECT_LT(c->deathTick - static_cast<int32_t>(scenario->tick), 270 * 20);

    // On water, or where the ground leans another way, no crater.
    scenario->defaultSurface = 1;
    EXPECT_EQ(SpawnCrater(on, kUp, 1, 1, 256, 0, 1), 0);
    scenario->defaultSurface = 0;
    EXPECT_EQ(SpawnCrater(on, {0, 11585, 11585}, 1, 4, 256, 0, 1), 0);

    // The cap: the 201st live crater removes the first.
    const int16_t before = CraterCount();
    CCrater* first = CraterAt(0);
    ASSERT_NE(first, nullptr);
    // One a tick, within the tick's budget of spawns.
    for (int i = before; i < kMaxCraters; ++i) {
        ++scenario->tick;
        ASSERT_EQ(SpawnCrater(on, kUp, 1, 4, 256, 0, 1), 1);
    }
    EXPECT_EQ(CraterCount(), kMaxCraters);
    EXPECT_FALSE(first->IsDead());
    ++scenario->tick;
    ASSERT_EQ(SpawnCrater(on, kUp, 1, 4, 256, 0, 1), 1);
    EXPECT_EQ(CraterCount(), kMaxCraters);
    EXPECT_TRUE(first->IsDead());
}

TEST_F(SceneryLifeTest, SpoutsStayFiniteWithoutGravity) {
    // A tick rate so high that g rounds to 0 still gives a column that ends.
    scenario->gravity[0] = 0;
    scenario->tick = 0;
    const size_t mark = services.activated.size();
    SpawnSpout({0, 0, 0}, kUp, 1, 256);
    CSpout* spout = Newest<CSpout>(mark);
    ASSERT_NE(spout, nullptr);
    EXPECT_GT(TickUntilGone(spout, 100000), 0);
}

} // namespace
