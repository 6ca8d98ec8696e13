/*
 * Checks how definitions become scaled copies, objects and shapes, and how objects enter and leave
 * the scene. SetUp loads a library of tank, tankSH and tankXX; tank has two levels of detail, and
 * the other two serve lookups by name and suffix. A SceneWatch can stand in for the scene: it
 * decides whether a spawn is seen and records the objects handed to it, while the activation test
 * works with the real rings. Heap block counts taken around a step show when a copy is freed.
 */
#include "SceneWatch.h"
#include "WorldFixture.h"

#include "engine/core/Heap.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"

#include <vector>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

class WorldShapes : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        services.Open();
        b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
        const uint32_t tank = b.AddDefinition("tank", {}, 1000, 4000, 5000000);
        b.t.nodes[tank].shapes[0] = b.AddShape(2, 20000, {0, 1});
        b.t.nodes[tank].shapes[1] = b.AddShape(-1, 90000);
        b.Child(ImageBuilder::kLibrary, tank);
        b.Child(ImageBuilder::kLibrary, b.AddDefinition("tankSH", {}, 300));
        b.Child(ImageBuilder::kLibrary, b.AddDefinition("tankXX", {}, 50));
        const char* error = "";
        // A fatal failure in SetUp keeps the test body from running, so the tests use tankDef
        // without checking it.
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        tankDef = world->FindDefinition(Atom("tank"));
        ASSERT_NE(tankDef, nullptr);
    }

    ImageBuilder b;
    DefinitionNode* tankDef = nullptr;
    worldtest::SceneWatch services;
};

TEST_F(WorldShapes, ScaleExponentOfASize) {
    // For a positive size the exponent is 13 minus the position of its highest set bit: 8191 has
    // bit 12 and gives 1, 8192 has bit 13 and gives 0, 0x7FFFFFFF has bit 30 and gives -17. Zero
    // and negative sizes give 6.
    const std::pair<int32_t, int16_t> cases[] = {
        {0, 6},     {1, 13},     {8191, 1},   {8192, 0},  {16383, 0},
        {16384, -1}, {32767, -1}, {32768, -2}, {-5, 6},    {0x7FFFFFFF, -17},
    };
    for (auto [size, want] : cases)
        EXPECT_EQ(ScaleExponent(size), want) << size;
}

TEST_F(WorldShapes, AScaledDefinitionIsATemporaryCopy) {
    const uint32_t blocks = HeapLiveBlocks();
    // The factor counts in 256ths, so 512 doubles: 1000 x 512 / 256 = 2000.
    DefinitionNode* big = world->ScaleDefinition(tankDef, 512);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(HeapLiveBlocks(), blocks + 1) << "one block for the node, its shapes and their points";
    EXPECT_TRUE(big->temporary);
    EXPECT_FALSE(tankDef->temporary);
    EXPECT_EQ(big->name, tankDef->name);
    EXPECT_EQ(big->size, 2000);
    EXPECT_EQ(big->nearRange, 8000);
    // 5000000 x 512 = 2560000000 does not fit in 32 signed bits, so here the factor is shifted
    // first: 2 x 5000000.
    EXPECT_EQ(big->farRange, 10000000) << "a product that wraps: (factor >> 8) x value";
    EXPECT_EQ(big->properties.Offset(), tankDef->properties.Offset());

    // Size 2000 has exponent 3.  Level 0 was written with 2: components x 512
    // shifted right by 8 - (3 - 2) = 7, so x 4; level 1 with -1: shifted
    // right by 8 - (3 + 1) = 4, so x 32.
    const ShapeRecord* s0 = big->shapes[0];
    const ShapeRecord* s1 = big->shapes[1];
    ASSERT_NE(s0, nullptr);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(big->shapes[2], nullptr);
    EXPECT_EQ(s0->scaleExponent, 3);
    EXPECT_EQ(s0->points.At(0).x, -400);
    EXPECT_EQ(s0->points.At(2).z, 400);
    EXPECT_EQ(s1->points.At(0).x, static_cast<int16_t>(-3200));
    // Points 0 to 3 are vertices, 4 and 5 the normals of the two faces; a normal is a direction,
    // so scaling must leave it alone.
    EXPECT_EQ(s0->points.At(4).y, 16384) << "normals unchanged";
    EXPECT_EQ(s0->points.At(5).y, 16384);
    EXPECT_EQ(s0->farDistance, 40000);
    EXPECT_EQ(s1->farDistance, 180000);
    EXPECT_EQ(s0->faces, tankDef->shapes[0]->faces) << "face records stay shared";
    EXPECT_EQ(tankDef->shapes[0]->points.At(0).x, -100) << "the original is untouched";

    // Made into an object, the copy goes with it.
    CWorldObject* o = world->CreateObject(big, kIdentityPlacement);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->radius, 2000);
    const uint32_t withObject = HeapLiveBlocks();
    delete o;
    EXPECT_EQ(HeapLiveBlocks(), withObject - 2) << "the object and the copy";

    // A spawn that no eyepoint would see frees the copy at once.
    services.Sees(false);
    const uint32_t before = HeapLiveBlocks();
    DefinitionNode* unseen = world->ScaleDefinition(tankDef, 128);
    ASSERT_NE(unseen, nullptr);
    // The spawn takes the copy over even when it gives back no object, so unseen must not be used
    // after this call.
    EXPECT_EQ(world->SpawnObject(unseen, kIdentityPlacement), nullptr);
    EXPECT_EQ(HeapLiveBlocks(), before);
    EXPECT_TRUE(services.activated.empty());
}

TEST_F(WorldShapes, SpawningAsksTheScene) {
    CWorldObject* o = world->SpawnObjectByName(Atom("tankSH"), kIdentityPlacement);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(services.activated.size(), 1u);
    EXPECT_EQ(services.activated[0], o);
    EXPECT_NE(o->eyepointMask & services.eye->maskBit, 0u) << "in the eyepoint's reach";
    EXPECT_EQ(world->SpawnObjectByName(Atom("nothing"), kIdentityPlacement), nullptr);
    services.keepNewObjects = false;
    EXPECT_EQ(world->SpawnObjectByName(Atom("tankSH"), kIdentityPlacement), nullptr)
        << "the scene did not keep it";
    services.Sees(false);
    EXPECT_EQ(world->SpawnObjectByName(Atom("tankSH"), kIdentityPlacement), nullptr);
    // Only the first spawn and the one not kept got as far as the scene; the unknown name and the
    // unseen spawn stopped before it.
    EXPECT_EQ(services.activated.size(), 2u);
}

TEST_F(WorldShapes, AShapePointInTheWorld) {
    struct Case {
        const char* what;
        int level;
        bool turned;
        WorldPoint want;
    };
    // Point 1 is (-100, 0, 100); level 0 has exponent 2, level 1 -1.
    const Case cases[] = {
        {"copied and shifted right", 0, false, {975, 5, 25}},
        {"turned a quarter about y", 0, true, {975, 5, -25}},
        {"a negative exponent shifts left", 1, false, {800, 5, 200}},
    };
    // Level 0: -100 >> 2 = -25, so x is 1000 - 25 = 975. For the turn the point is a row times the
    // matrix: (-25, 0, 25) gives x = 25 x -1 = -25 and z = -25 x 1 = -25. Level 1: -100 x 2 =
    // -200, so x is 800.
    for (const Case& c : cases) {
        Placement p = kIdentityPlacement;
        p.position = {1000, 5, 0};
        if (c.turned) {
            p.matrix = {2, {{0, 0, 16384}, {0, 16384, 0}, {-16384, 0, 0}}};
        }
        WorldPoint out{};
        TransformShapePoint(tankDef->shapes[c.level], 1, &out, &p);
        EXPECT_EQ(out.x, c.want.x) << c.what;
        EXPECT_EQ(out.y, c.want.y) << c.what;
        EXPECT_EQ(out.z, c.want.z) << c.what;
    }
}

TEST_F(WorldShapes, ActivationAndDeactivation) {
    // The real scene: its rings closed, one active eyepoint at the origin.
    CloseSceneRings();
    const SceneRing& scene = Scene().activeRing;
    CEyepoint* eye = new CEyepoint(&kIdentityPlacement);
    eye->active = 1;
    CWorldObject* o = world->CreateObject(tankDef, kIdentityPlacement);
    o->placement.position = {100, 0, -40};
    o->activate(eye);
    // Seen from the origin the offsets are 100 and 40 without their signs; the larger counts in
    // full, the smaller by a quarter: 110.
    EXPECT_EQ(o->drawKey, 100 + 40 / 4);
    ASSERT_NE(o->shapes[0], nullptr) << "the shapes are built";
    ASSERT_NE(o->shapes[1], nullptr);
    EXPECT_EQ(o->largestFaceCount, 2);
    EXPECT_TRUE(InRing(scene, o)) << "it enters the scene";
    EXPECT_TRUE(o->flags & kObjActive);
    // An emptied slot shows whether a second activation builds shapes again.
    delete o->shapes[1];
    o->shapes[1] = nullptr;
    o->activate(eye);
    EXPECT_EQ(o->shapes[1], nullptr) << "already active: nothing built";

    // Without an eyepoint the shapes are built, nothing enters the scene.
    CWorldObject* p = world->CreateObject(tankDef, kIdentityPlacement);
    p->activate(nullptr);
    EXPECT_NE(p->shapes[0], nullptr);
    EXPECT_FALSE(InRing(scene, p));

    // A dynamic object that is neither dead nor kept is destroyed when it
    // goes; its instances are deleted (the heap's blocks go), it leaves the
    // scene's rings.
    o->shapes[1] = new CShapeInstance(tankDef->shapes[1], o);
    o->currentShape = o->shapes[1];
    NestObjectForced(p, o);
    ASSERT_NE(o->nestLink, nullptr);
    const uint32_t blocks = HeapLiveBlocks();
    o->deactivate(1);
    EXPECT_TRUE(o->IsDead());
    EXPECT_FALSE(o->flags & kObjActive);
    EXPECT_LT(HeapLiveBlocks(), blocks);
    EXPECT_EQ(o->shapes[0], nullptr);
    EXPECT_EQ(o->shapes[1], nullptr);
    EXPECT_EQ(o->currentShape, nullptr);
    EXPECT_FALSE(InRing(scene, o));
    EXPECT_EQ(o->nestLink, nullptr) << "unnested";
    // 5 is a marker: it survives a call that changes nothing, while turning pre-draw on sets the
    // bound to the largest value.
    p->nearDrawBound = 5;
    p->EnablePreDraw(0);
    EXPECT_EQ(p->nearDrawBound, 5) << "no change, no new set-up";
    p->EnablePreDraw(1);
    EXPECT_TRUE(p->flags & kObjPreDraw);
    EXPECT_EQ(p->nearDrawBound, 0x7FFFFFFF);
    // kObjKept spares p the destruction that o went through. Since activate(nullptr) left p out of
    // the scene, it is put in by hand.
    p->flags |= kObjKept;
    ActivateObjectInScene(p);
    ASSERT_TRUE(InRing(scene, p));
    p->deactivate(0);
    EXPECT_FALSE(p->IsDead());
    EXPECT_TRUE(InRing(scene, p)) << "no unlink asked";
    delete eye;
}

TEST_F(WorldShapes, AShapeHandleHoldsTheSuffixedObject) {
    Placement at = kIdentityPlacement;
    at.position = {5, 6, 7};
    {
        // With no suffix given the handle takes SH: tank and SH make tankSH.
        CShapeHandle handle(tankDef, at);
        CWorldObject* shadow = handle.Object();
        ASSERT_NE(shadow, nullptr);
        EXPECT_TRUE(world->Pool().TextEquals(shadow->NameAtom(), "tankSH"));
        EXPECT_EQ(shadow->useCount, 1);
        EXPECT_EQ(shadow->placement.position.z, 7);
        const int32_t extent = shadow->boundingRadius;

        // A replacement keeps the extent of the shape it replaces.
        CWorldObject* other = handle.Set(tankDef, at, "XX");
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(shadow->IsDead());
        EXPECT_EQ(shadow->useCount, 0);
        EXPECT_EQ(other->radius, 50);
        EXPECT_EQ(other->boundingRadius, extent);

        CWorldObject* bare = handle.Set(nullptr, at, "tankSH");
        ASSERT_NE(bare, nullptr) << "no definition: the suffix alone";
        EXPECT_EQ(bare, handle.Object());
        // There is no tankYY: the object held so far is given up all the same, and the handle is
        // left empty.
        EXPECT_EQ(handle.Set(tankDef, at, "YY"), nullptr);
        EXPECT_EQ(handle.Object(), nullptr);
        EXPECT_EQ(handle.Set(tankDef, at, std::string(48, 's').c_str()), nullptr) << "52 characters";
        handle.Set(tankDef, at, "SH");
        shadow = handle.Object();
        ASSERT_NE(shadow, nullptr);
        services.Sees(false);
        EXPECT_EQ(handle.Set(tankDef, at, "SH"), nullptr) << "no eyepoint would see it";
        // The old object is let go even though no new one takes its place.
        EXPECT_TRUE(shadow->IsDead());
        services.Sees(true);
        handle.Set(tankDef, at, "SH");
        shadow = handle.Object();
        ASSERT_NE(shadow, nullptr);
        EXPECT_FALSE(shadow->IsDead());
    }
}

} // namespace
