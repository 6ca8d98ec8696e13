/*
 * Checks how a definition's shape records become instances on an object, and how those instances
 * share points, take their colours and are chosen for drawing. The fixture builds a small world
 * image with definitions of three detail levels or just one; the tests then make instances, either
 * on the stack or through BuildObjectShapes. Relighting or a draw follows, and the results are
 * read back from face colours, flags, heap block counts and the calls noted by the spy. Objects
 * must be listed in the fixture, which takes their instances away and deletes them before the
 * world goes.
 */
#include "ObjectsFixture.h"

#include "engine/core/ColourTable.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/Trace.h"
#include "engine/core/Transform.h"
#include "engine/render/NestLink.h"
#include "engine/render/RenderState.h"

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// Colour indices of the test image (0, black, is not used by any face).
constexpr uint16_t kEarth = 1, kSky = 2, kLamp = 3;

// The part number goes into the record's surface field, from which the instance's face table takes
// its part. The default indices are the four ground corners of the level 0 shape, so a shape with
// fewer vertices must pass its own.
formats::Face MakeFace(uint16_t flags, uint16_t colour, uint8_t part, std::vector<int16_t> indices = {0, 1, 2, 3}) {
    formats::Face f;
    f.flags = flags;
    f.colour = colour;
    f.surface = part;
    f.indices = std::move(indices);
    return f;
}

class ShapeInstances : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The order of these two pushes gives the colours their indices 2 and 3, on which kSky and
        // kLamp rely.
        b.t.colours.push_back({0, 0, 200, 0, b.Atom("sky1")});
        b.t.colours.push_back({255, 255, 0, 1, b.Atom("lamp")});
        b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));

        formats::Shape s;
        s.nearDistance = 0;
        s.farDistance = 5000;
        s.chainHeads = 2;
        // Four corners on the ground and, as vertex 4, a point 300 up. That point is off the
        // ground plane, so it shows in the tests whether the points were rotated.
        s.vertices = {{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}, {0, 300, 0}};
        s.faces = {MakeFace(0, kEarth, 0x30),         MakeFace(kFaceUnlit, kEarth, 0x31),
                   MakeFace(kFaceGroundPatch, kSky, 0x40), MakeFace(kFaceLargeDots, kLamp, 0x10, {4}),
                   MakeFace(kFaceFixedDots, kLamp, 0x20, {4}), MakeFace(0, kEarth, 0x50, {0, 4, 1})};
        // One normal for each face, in face order, with 16384 as length one. Only face 5 points
        // down, which makes it the face turned away from a sun overhead.
        s.normals = {{0, 16384, 0}, {0, 16384, 0}, {0, 16384, 0}, {0, 16384, 0}, {0, 16384, 0}, {0, -16384, 0}};
        b.t.shapes.push_back(s);
        formats::Shape mid;
        mid.nearDistance = 5000;
        mid.farDistance = 20000;
        mid.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
        mid.faces = {MakeFace(0, kEarth, 0x30, {0, 1, 2})};
        mid.normals = {{0, 16384, 0}};
        b.t.shapes.push_back(mid);
        // Takes the middle level's geometry and changes the distances alone. The ranges of the
        // three levels meet without a gap at 5000 and 20000.
        formats::Shape far = mid;
        far.nearDistance = 20000;
        far.farDistance = 100000;
        b.t.shapes.push_back(far);

        const uint32_t thing = b.AddDefinition("thing", {{"allLODs", {}}}, 300);
        // These are indices into the image's shape list, one for each detail level; -1, as in the
        // definitions below, means no shape at that level.
        b.t.nodes[thing].shapes = {0, 1, 2};
        b.Child(ImageBuilder::kLibrary, thing);
        const uint32_t single = b.AddDefinition("single", {}, 300);
        b.t.nodes[single].shapes = {0, -1, -1};
        b.Child(ImageBuilder::kLibrary, single);
        const uint32_t mover = b.AddDefinition("mover", {{"CMovingObject", {}}}, 300);
        b.t.nodes[mover].shapes = {0, -1, -1};
        b.Child(ImageBuilder::kLibrary, mover);
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        thingDef = world->FindDefinition(Atom("thing"));
        singleDef = world->FindDefinition(Atom("single"));
        ASSERT_NE(thingDef, nullptr);
        ASSERT_NE(thingDef->shapes[2], nullptr) << "allLODs keeps the three levels";
    }

    // An object with a static id (its lights hide by day) or a dynamic one.
    CWorldObject* Object(DefinitionNode* d, int32_t id, const Placement& at = kIdentityPlacement) {
        // The object starts without shape instances; a test adds them with BuildObjectShapes or
        // makes its own. Being in the list is what gets it deleted in TearDown, so a test that
        // makes an object directly must add it there too.
        auto* o = new CWorldObject(d, id, at);
        objects.push_back(o);
        return o;
    }
    // The instances go before their object, and the objects before the world whose definitions
    // they were made from. The projection is cleared because the test of the detail levels changes
    // it.
    void TearDown() override {
        for (CWorldObject* o : objects) {
            for (int l = 0; l < 3; ++l)
                o->SetShapeInstance(static_cast<int16_t>(l), nullptr);
            delete o;
        }
        SetProjection(0, 0, 0);
        WorldTest::TearDown();
    }
    // The entry belongs to the world's colour table. Tests that relight a face more than once copy
    // it, so that an earlier result can still be compared.
    const ColourEntry& Entry(uint16_t index) { return *world->Colours().ColourEntryAt(index); }

    ImageBuilder b;
    // Notes the instances drawn, the cell updates and the guest draws. Tests that draw repeatedly
    // clear its lists between draws, so that each check sees one draw.
    objtest::ObjectSpy spy;
    DefinitionNode* thingDef = nullptr;
    DefinitionNode* singleDef = nullptr;
    std::vector<CWorldObject*> objects;
};

// The cell field comes from the face's flags: plain and unlit faces get -1, while the ground patch
// and both kinds of dots get 32767. The other fields must match the shape record face by face.
TEST_F(ShapeInstances, TheFaceTableCopiesTheFacesWithTheirCellField) {
    CWorldObject* o = Object(thingDef, 5);
    CShapeInstance s(thingDef->shapes[0], o);
    ASSERT_TRUE(s.Valid());
    EXPECT_EQ(s.faceCount, 6);
    EXPECT_EQ(s.vertexCount, 5);
    EXPECT_EQ(s.nearDistance, 0);
    EXPECT_EQ(s.farDistance, 5000);
    EXPECT_EQ(s.chainHeads, 2);
    struct Want {
        int16_t cell;
        uint16_t colour;
        uint8_t part;
        uint16_t vertices;
    };
    const Want want[6] = {{-1, kEarth, 0x30, 4},    {-1, kEarth, 0x31, 4}, {32767, kSky, 0x40, 4},
                          {32767, kLamp, 0x10, 1}, {32767, kLamp, 0x20, 1}, {-1, kEarth, 0x50, 3}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(s.faces[f].cell, want[f].cell) << f;
        EXPECT_EQ(s.faces[f].colour, want[f].colour) << f;
        EXPECT_EQ(s.faces[f].part, want[f].part) << f;
        EXPECT_EQ(s.faces[f].vertexCount, want[f].vertices) << f;
        EXPECT_EQ(s.faces[f].flags, thingDef->shapes[0]->faces[f].flags) << f;
    }
    // Face 5 lists the vertices 0, 4, 1, so its second index is 4.
    EXPECT_EQ(s.faces[5].indices.At(1), 4) << "the index list is the face record's";
}

TEST_F(ShapeInstances, InstancesShareTheirShapesPointsUntilAPoseNeedsRotatedOnes) {
    ShapeRecord* shape = thingDef->shapes[0];
    CWorldObject* o = Object(thingDef, 5);
    CShapeInstance a(shape, o);
    // Counted after the first instance was made, so the shared points are already on the heap. The
    // second instance stands on the stack, which leaves its face table as the one new block.
    const uint32_t blocks = HeapLiveBlocks();
    CShapeInstance b2(shape, o);
    EXPECT_EQ(HeapLiveBlocks(), blocks + 1) << "the second instance: its face table, no points";
    EXPECT_EQ(a.pointCache, b2.pointCache);
    EXPECT_EQ(a.pointCache, SharedShapePoints(shape));
    EXPECT_FALSE(a.CacheIsPrivate());
    EXPECT_EQ(a.pointCache[4].y, 300);
    // The array holds the 5 vertices and then one normal for each face, so entry 5 + 5 is the
    // normal of face 5, the one that points down.
    EXPECT_EQ(a.pointCache[5 + 5].y, -16384) << "the face normals follow the vertices";

    // Built on a rotated static object: the rotated points, privately.
    Placement turned = kIdentityPlacement;
    // 16384 is a quarter of the 65536 steps in a full turn.
    MatrixRotX(16384, &turned.matrix);
    CWorldObject* rotated = Object(thingDef, 6, turned);
    BuildObjectShapes(rotated);
    for (CShapeInstance* s : rotated->shapes) {
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->CacheIsPrivate());
        EXPECT_FALSE(s->SourceIsPrivate());
        std::vector<ShortVector> want(s->PointCount());
        // The expected points are worked out from the shared source with the object's own matrix.
        // Comparing y and z is enough, as a turn about x leaves x alone.
        RotatePoints(static_cast<uint16_t>(want.size()), s->sourcePoints, want.data(), &turned.matrix);
        for (uint32_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(s->pointCache[i].y, want[i].y) << i;
            EXPECT_EQ(s->pointCache[i].z, want[i].z) << i;
        }
    }
    EXPECT_EQ(rotated->shapes[0]->pointCache[4].z, -300) << "up turns to -z by a quarter turn about x";
    EXPECT_TRUE(rotated->flags & kObjRelightPending);
    // The largest count over the levels, which have 6, 1 and 1 faces.
    EXPECT_EQ(rotated->largestFaceCount, 6);

    // An unrotated or dynamic pose keeps the shared points.
    CWorldObject* plain = Object(thingDef, 7);
    BuildObjectShapes(plain);
    EXPECT_FALSE(plain->shapes[0]->CacheIsPrivate());
    CWorldObject* dynamic = Object(thingDef, 8, turned);
    // The flag has to be set before the shapes are built, since it is the build that decides
    // between shared and rotated points. The object is turned, so without the flag it would get
    // private ones, as the object above did.
    dynamic->flags |= kObjDynamicPose;
    BuildObjectShapes(dynamic);
    EXPECT_FALSE(dynamic->shapes[1]->CacheIsPrivate());

    // Caching the points of an inactive object does nothing; of an active
    // one, rotates them into a private cache.
    dynamic->flags &= ~uint32_t{kObjDynamicPose};
    dynamic->CachePoints();
    EXPECT_FALSE(dynamic->shapes[1]->CacheIsPrivate());
    dynamic->flags |= kObjActive;
    dynamic->CachePoints();
    EXPECT_TRUE(dynamic->shapes[1]->CacheIsPrivate());
    EXPECT_EQ(dynamic->shapes[0]->pointCache[4].z, -300);

    // Deleting instances returns every private array.
    const uint32_t before = HeapLiveBlocks();
    for (int l = 0; l < 3; ++l)
        dynamic->SetShapeInstance(static_cast<int16_t>(l), nullptr);
    EXPECT_EQ(HeapLiveBlocks(), before - 9) << "three instances, three face tables, three caches";
}

// While the pose is dynamic the instance keeps the shared, unrotated points. Leaving that state
// must rotate them into a private cache, as a fixed pose is expected to have its points ready.
TEST_F(ShapeInstances, AMovingObjectCachesItsPointsWhenItsPoseStopsBeingDynamic) {
    Placement turned = kIdentityPlacement;
    MatrixRotY(8192, &turned.matrix);
    auto* m = new CMovingObject(world->FindDefinition(Atom("mover")), 9, turned);
    objects.push_back(m);
    m->SetDynamicPose(1);
    BuildObjectShapes(m);
    // Needed before the pose is changed: caching the points does nothing on an object that is not
    // active.
    m->flags |= kObjActive;
    EXPECT_FALSE(m->shapes[0]->CacheIsPrivate());
    m->SetDynamicPose(0);
    EXPECT_FALSE(m->flags & kObjDynamicPose);
    EXPECT_TRUE(m->shapes[0]->CacheIsPrivate());
    m->SetDynamicPose(0);  // not set: nothing
    EXPECT_TRUE(m->shapes[0]->CacheIsPrivate());
}

TEST_F(ShapeInstances, SettingAnInstanceReplacesTheOldOne) {
    CWorldObject* o = Object(thingDef, 5);
    BuildObjectShapes(o);
    // The three fields are put into the state a drawn and relit object would have, so that the
    // checks below can see each of them change.
    o->currentShape = o->shapes[1];
    o->nearDrawBound = 10;
    o->flags &= ~uint32_t{kObjRelightPending};
    const uint32_t blocks = HeapLiveBlocks();
    // The record of level 0 is put in slot 1 on purpose: the instance must take its level from the
    // slot, not from the record.
    o->SetShapeInstance(1, NewShapeInstanceFor(thingDef->shapes[0], o));
    EXPECT_EQ(HeapLiveBlocks(), blocks) << "the old one went (instance and face table)";
    EXPECT_EQ(o->currentShape, nullptr) << "no draw of a deleted instance";
    EXPECT_EQ(o->shapes[1]->level, 1);
    EXPECT_EQ(o->shapes[1]->owner, o);
    // With the near bound at the largest value no key lies above it, so the next draw sets the
    // object up anew instead of using the bounds of the deleted instance.
    EXPECT_EQ(o->nearDrawBound, 0x7FFFFFFF);
    EXPECT_TRUE(o->flags & kObjRelightPending);
    EXPECT_EQ(NewShapeInstanceFor(nullptr, o), nullptr);
}

// A relight replaces the face's colour index with one for the shaded colour. The light falls
// straight down at full strength, so for red a face toward it gets 45 + 45 = 90 and a face away
// from it keeps the plain half, 45. A haze factor of 256 means no haze.
TEST_F(ShapeInstances, RelightShadesSurfaceColoursAndHidesLightsByDay) {
    CWorldObject* fixed = Object(thingDef, 5);       // a static id
    CWorldObject* dynamic = Object(thingDef, 0x10000005);
    // The id decides how the lamps are treated: those of an object with a low, static id hide by
    // day, those of a dynamic one do so only when the object is large.
    CShapeInstance s(thingDef->shapes[0], fixed);
    CShapeInstance d(thingDef->shapes[0], dynamic);
    SceneLighting noon{{0, 16384, 0}, false, false, false, {{252, 63, 42}, 0, 0}, 0, {{255, 255, 255}, 0, 0}};

    s.RelightWith(noon, 256);
    const ColourEntry lit = Entry(s.faces[0].colour);
    EXPECT_GE(s.faces[0].colour, world->Colours().StoredCount() + kNamedColourSlots) << "an anonymous colour";
    EXPECT_EQ(lit.name, Keywords().mg2Color);
    EXPECT_EQ(lit.rgb[0], 90) << "facing the sun: half the colour lit plus half";
    EXPECT_EQ(lit.rgb[1], 80);
    EXPECT_EQ(lit.rgb[2], 70);
    const ColourEntry away = Entry(s.faces[5].colour);
    EXPECT_EQ(away.rgb[0], 45) << "facing away: half the colour";
    EXPECT_EQ(away.rgb[2], 35);
    const ColourEntry unlit = Entry(s.faces[1].colour);
    EXPECT_EQ(unlit.rgb[0], 90) << "an unlit face takes the colour as it is";
    EXPECT_EQ(s.faces[2].colour, kSky) << "a colour named other than mgColor is kept";
    EXPECT_TRUE(s.faces[3].flags & kFaceHidden) << "a lamp of a static object by day";
    EXPECT_FALSE(s.faces[4].flags & kFaceHidden) << "part type 2 never hides";
    d.RelightWith(noon, 256);
    EXPECT_FALSE(d.faces[3].flags & kFaceHidden) << "a dynamic, not large object keeps its lamps as they are";

    SceneLighting night = noon;
    night.night = true;
    s.RelightWith(night, 256);
    EXPECT_FALSE(s.faces[3].flags & kFaceHidden);
    // Hides the lamp again after the night, so that the next check shows that dusk itself brings
    // it back.
    s.RelightWith(noon, 256);
    SceneLighting dusk = noon;
    dusk.dusk = true;
    s.RelightWith(dusk, 256);
    EXPECT_FALSE(s.faces[3].flags & kFaceHidden) << "shown at dusk";
    dynamic->flags |= kObjLarge;
    d.RelightWith(noon, 256);
    EXPECT_TRUE(d.faces[3].flags & kFaceHidden) << "a large object's lamps hide by day";

    // Haze moves the colour toward the light far things fade to.
    s.RelightWith(noon, 128);
    const ColourEntry hazy = Entry(s.faces[0].colour);
    EXPECT_EQ(hazy.rgb[0], 255 + (((90 - 255) * 128) >> 8));
    EXPECT_EQ(hazy.rgb[2], 255 + (((70 - 255) * 128) >> 8));
}

TEST_F(ShapeInstances, AFaceWhoseColourIsNamedKeepsItAmongFacesOfItsShapesColour) {
    // Faces 0, 1 and 5 have the shape's colour kEarth; one of them is given
    // the named colour kSky first.  It keeps kSky, the others are relit as
    // on an instance left as it was, whichever face comes first.
    SceneLighting noon{{0, 16384, 0}, false, false, false, {{252, 63, 42}, 0, 0}, 0, {{255, 255, 255}, 0, 0}};
    // The measure for the others: an instance whose faces all keep the colours of the shape.
    CShapeInstance plain(thingDef->shapes[0], Object(thingDef, 5));
    plain.RelightWith(noon, 256);
    for (const uint16_t named : {0, 1, 5}) {
        SCOPED_TRACE(named);
        CShapeInstance s(thingDef->shapes[0], Object(thingDef, 5));
        // Set before the relight, so the face no longer has the shape's colour when the shading
        // looks at it.
        s.faces[named].colour = kSky;
        s.RelightWith(noon, 256);
        for (const uint16_t f : {0, 1, 5}) {
            SCOPED_TRACE(f);
            // The colour indices themselves are compared, not the colours behind them, so equal
            // shaded colours must share one entry of the table across instances.
            EXPECT_EQ(s.faces[f].colour, f == named ? kSky : plain.faces[f].colour);
        }
    }
}

// The same face is relit by day, at dusk and at dusk under cloud with an unchanged sun, so any
// difference in colour comes from those flags alone.
TEST_F(ShapeInstances, DuskTintsSunlitFacesTowardTheSunset) {
    CWorldObject* o = Object(thingDef, 5);
    CShapeInstance s(thingDef->shapes[0], o);
    // A low sun: 30 degrees up.
    SceneLighting day{{0, 8192, 14189}, false, false, false, {{252, 63, 42}, 0, 0}, 128, {{255, 255, 255}, 0, 0}};
    s.RelightWith(day, 256);
    const ColourEntry plain = Entry(s.faces[0].colour);
    SceneLighting dusk = day;
    dusk.dusk = true;
    s.RelightWith(dusk, 256);
    const ColourEntry tinted = Entry(s.faces[0].colour);
    // Compares the ratios of red to green by multiplying crosswise, which avoids the rounding of
    // an integer division. A face that only got brighter would not pass.
    EXPECT_GT(tinted.rgb[0] * plain.rgb[1], plain.rgb[0] * tinted.rgb[1]) << "redder than by day";
    EXPECT_EQ(Entry(s.faces[5].colour).rgb[0], 45) << "a face away from the sun is not tinted";
    SceneLighting cloudy = dusk;
    cloudy.overcast = true;
    s.RelightWith(cloudy, 256);
    const ColourEntry overcast = Entry(s.faces[0].colour);
    EXPECT_EQ(overcast.rgb[0], plain.rgb[0]) << "no tint under an overcast sky";
    EXPECT_EQ(overcast.rgb[1], plain.rgb[1]);
}

TEST_F(ShapeInstances, TheRelightOfAnObjectAsksTheHazeOfItsDrawKey) {
    CWorldObject* o = Object(thingDef, 5);
    BuildObjectShapes(o);
    // Far away the scenario's haze pulls the faces toward its light.
    std::unique_ptr<CScenario> scenario(new CScenario);
    const int32_t far = 3000000;
    scenario->currentLight = {{10, 20, 30}, 0, 0};
    const int16_t haze = scenario->HazeFactor(far);
    // If there were no haze at this distance, the checks below could not tell a hazed relight from
    // a plain one, so the test stops here.
    ASSERT_LT(haze, 256);
    o->drawKey = far;
    // Relights all the levels with the haze of the draw key just set, and clears the pending mark.
    o->RelightShapes();
    EXPECT_FALSE(o->flags & kObjRelightPending);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CShapeInstance* s = o->shapes[i];
        ASSERT_NE(s, nullptr);
        // Copied by value, as the same face is relit twice more below.
        const ColourEntry e = Entry(s->faces[0].colour);
        s->RelightWith(CurrentSceneLighting(), haze);
        const ColourEntry atFar = Entry(s->faces[0].colour);
        EXPECT_EQ(e.rgb[0], atFar.rgb[0]) << "relit with the haze of its draw key";
        EXPECT_EQ(e.rgb[2], atFar.rgb[2]);
        EXPECT_EQ(e.rgb[1], atFar.rgb[1]);
        s->RelightWith(CurrentSceneLighting(), 256);
        const ColourEntry unhazed = Entry(s->faces[0].colour);
        EXPECT_LT(e.rgb[0], unhazed.rgb[0]) << "toward the light's 10";
    }
}

// The part number's high nibble names the group, so 0x30 takes faces 0 and 1 of level 0, with
// parts 0x30 and 0x31, and face 0 of both other levels. Passing 0x3F afterwards must bring the
// same faces back.
TEST_F(ShapeInstances, FacesOfOnePartAreShownAndHidden) {
    CWorldObject* o = Object(thingDef, 5);
    BuildObjectShapes(o);
    o->SetFaceGroupVisible(0x30, 0);
    std::vector<bool> hidden;
    for (uint16_t f = 0; f < o->shapes[0]->faceCount; ++f)
        hidden.push_back(o->shapes[0]->faces[f].flags & kFaceHidden);
    EXPECT_EQ(hidden, (std::vector<bool>{true, true, false, false, false, false})) << "parts 0x30 to 0x3F";
    EXPECT_TRUE(o->shapes[1]->faces[0].flags & kFaceHidden) << "in every level";
    EXPECT_TRUE(o->shapes[2]->faces[0].flags & kFaceHidden);
    o->SetFaceGroupVisible(0x3F, 1);
    EXPECT_FALSE(o->shapes[0]->faces[1].flags & kFaceHidden) << "only the high nibble counts";
    EXPECT_FALSE(o->shapes[2]->faces[0].flags & kFaceHidden);
}

// The key is shifted down by the view's depth shift and then looked up in the levels' ranges,
// whose far end is exclusive: 4999 is level 0, 5000 is level 1. With a shift of 2, 45000 becomes
// 11250 and falls in level 1. A key outside every range, such as 100000 or -5, gets level 0.
TEST_F(ShapeInstances, TheDrawChoosesTheDetailLevelByDistance) {
    CWorldObject* o = Object(thingDef, 5);
    BuildObjectShapes(o);
    struct Case {
        int32_t key;
        uint8_t shift;
        int level;
    };
    const Case cases[] = {{100, 0, 0},     {4999, 0, 0},  {5000, 0, 1},  {19999, 0, 1},
                          {20000, 0, 2},   {99999, 0, 2}, {100000, 0, 0}, {12000, 1, 1},
                          {45000, 1, 2},   {45000, 2, 1}, {-5, 0, 0}};
    for (const Case& c : cases) {
        // The view's depth shift, not the projection's (which is 4 more).
        SetProjection(100, 100, static_cast<uint8_t>(c.shift + 4));
        // Taking the projection's shift by mistake would show: 45000 >> 5 is 1406, which is level
        // 0, where the case with shift 1 wants level 2.
        Render().viewDepthShift = c.shift;
        spy.drawn.clear();
        o->drawKey = c.key;
        // Forces a new choice of level; otherwise a key within the bounds of the last pass could
        // be drawn with the level chosen then.
        o->nearDrawBound = 0x7FFFFFFF;
        o->DrawCollect();
        ASSERT_EQ(spy.drawn.size(), 1u);
        EXPECT_EQ(spy.drawn[0], o->shapes[c.level]) << c.key << " >> " << int(c.shift);
        EXPECT_EQ(o->currentShape, o->shapes[c.level]);
    }

    CWorldObject* single = Object(singleDef, 6);
    BuildObjectShapes(single);
    // There are no shapes for levels 1 and 2, so 6000 and 50000 must fall back to the shape of
    // level 0.
    for (int32_t key : {0, 6000, 50000}) {
        spy.drawn.clear();
        single->drawKey = key;
        single->DrawCollect();
        EXPECT_EQ(spy.drawn, (std::vector<CShapeInstance*>{single->shapes[0]})) << key;
    }
}

// The draw methods set in the test below capture nothing, so they report the instance they were
// given through this global.
CShapeInstance* gMethodDrew = nullptr;

// A set-up is the chosen level, a draw method and the two bounds. While the draw key stays between
// the bounds the method is called at once with the current shape, and the level is not chosen
// again.
TEST_F(ShapeInstances, AStandingSetUpIsDrawnAgainWithItsMethod) {
    CWorldObject* o = Object(thingDef, 5);
    BuildObjectShapes(o);
    o->drawKey = 6000;
    o->DrawCollect();
    o->nearDrawBound = 5000;
    o->farDrawBound = 7000;
    o->drawMethod = [](CShapeInstance* s) { gMethodDrew = s; };
    spy.drawn.clear();
    o->drawKey = 30000;  // level 2 by distance, but ...
    o->DrawCollect();
    EXPECT_TRUE(spy.drawn.size() == 1u) << "... outside the bounds: set up anew";
    // The new set-up installed the drawing's own method and bounds: the
    // test's are put back.
    EXPECT_NE(o->drawMethod, nullptr);
    o->drawMethod = [](CShapeInstance* s) { gMethodDrew = s; };
    o->drawKey = 6500;
    o->nearDrawBound = 5000;
    o->farDrawBound = 7000;
    spy.drawn.clear();
    gMethodDrew = nullptr;
    // The draw at 30000 left another level as the current shape. It is set by hand here because
    // the standing method is given whatever this field holds.
    o->currentShape = o->shapes[1];
    o->DrawCollect();
    // The spy sees only draws that are set up anew, so an empty list together with the method's
    // note shows that the short way was taken.
    EXPECT_TRUE(spy.drawn.empty());
    EXPECT_EQ(gMethodDrew, o->shapes[1]);
}

TEST_F(ShapeInstances, PreDrawIsAskedOnceAndHostsAreDrawnApart) {
    struct Asking : CWorldObject {
        using CWorldObject::CWorldObject;
        // Counts the questions. With answer set it returns 1, which tells DrawCollect that the
        // object has drawn itself; otherwise the base draws the object.
        int16_t PreDraw(int16_t flag) override {
            ++asked;
            return answer ? 1 : CWorldObject::PreDraw(flag);
        }
        int asked = 0;
        bool answer = false;
    };
    auto* a = new Asking(thingDef, 5, kIdentityPlacement);
    objects.push_back(a);
    BuildObjectShapes(a);
    a->EnablePreDraw(1);
    a->DrawCollect();
    EXPECT_EQ(a->asked, 1) << "the base PreDraw draws through DrawCollect, which does not ask again";
    EXPECT_EQ(spy.drawn.size(), 1u);
    a->answer = true;
    spy.drawn.clear();
    // Makes the second draw set up anew, so that it asks again instead of reusing the first one's
    // method.
    a->nearDrawBound = 0x7FFFFFFF;
    a->DrawCollect();
    EXPECT_EQ(a->asked, 2);
    EXPECT_TRUE(spy.drawn.empty()) << "an object that drew itself is not drawn again";

    // A host of guests goes to the separate-display list, once.
    CWorldObject* host = Object(thingDef, 6);
    BuildObjectShapes(host);
    host->guestCount = 2;
    host->flags |= kObjGuestsInView;
    host->DrawCollect();
    EXPECT_EQ(spy.cellUpdates, (std::vector<CWorldObject*>{host})) << "the cells made valid at the draw";
    EXPECT_TRUE(host->flags & kObjGuestCellsValid) << "by the nesting code";
    // The first draw left the cells marked as valid. Taking the mark off makes the second draw
    // update them again, which brings the count of updates to 2.
    host->flags &= ~uint32_t{kObjGuestCellsValid};
    host->nearDrawBound = 0x7FFFFFFF;
    host->DrawCollect();
    // The host was drawn twice but is listed once; kObjInSeparateList records that it is there
    // already.
    EXPECT_EQ(SeparateDisplayList().Count(), 1);
    EXPECT_EQ(SeparateDisplayList()[0], host);
    EXPECT_TRUE(host->flags & kObjInSeparateList);
    EXPECT_FALSE(host->flags & kObjGuestsInView);
    EXPECT_EQ(spy.cellUpdates.size(), 2u) << "cells made valid at every draw until the nesting code marks them";

    // A guest is drawn by the nesting code, inside its host's cell (here
    // none: its link's cells are not made, so nothing is drawn).
    CNestLink link;
    link.host = host;
    CWorldObject* guest = Object(singleDef, 7);
    link.guest = guest;
    BuildObjectShapes(guest);
    guest->nestLink = &link;
    spy.drawn.clear();
    guest->DrawCollect();
    EXPECT_TRUE(spy.drawn.empty());
    ASSERT_EQ(spy.guestDraws.size(), 1u);
    EXPECT_EQ(spy.guestDraws[0].first, guest);
    EXPECT_EQ(spy.guestDraws[0].second, guest->shapes[0]);
    EXPECT_TRUE(host->flags & kObjGuestsInView) << "the nesting code marks the host";
    // The link is on the stack and ends with the test body, while the guest lives until TearDown,
    // so the guest must not keep pointing to it.
    guest->nestLink = nullptr;
}

// The level is taken without regard to distance: the last one that has a shape, so slot 2 for the
// full definition and slot 0 for the one with a single level.
TEST_F(ShapeInstances, DrawnApartAnObjectUsesItsLeastDetailedLevel) {
    CWorldObject* o = Object(thingDef, 5);
    BuildObjectShapes(o);
    o->nearDrawBound = 123;
    o->guestCount = 1;
    // The mark tells the draw that the cells need no update; the spy's list of updates must
    // therefore stay empty.
    o->flags |= kObjGuestCellsValid;
    // The object's name goes to the trace: nothing on the terminal unless
    // tracing is on.
    const bool tracing = sim::Tracing();
    sim::SetTracing(false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o->DrawSeparate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(o->currentShape, o->shapes[2]);
    // The current shape is now one that was not chosen by distance, so the next ordinary draw has
    // to set up anew.
    EXPECT_EQ(o->nearDrawBound, 0x7FFFFFFF);
    EXPECT_EQ(spy.drawnWithGuests, (std::vector<CShapeInstance*>{o->shapes[2]}));
    EXPECT_TRUE(spy.cellUpdates.empty()) << "valid cells are not made again";
    EXPECT_EQ(SeparateDisplayList().Count(), 1);

    CWorldObject* single = Object(singleDef, 6);
    BuildObjectShapes(single);
    // Switched on after the shapes were built, so that the captured text is the one line written
    // by DrawSeparate. The earlier setting is put back below.
    sim::SetTracing(true);
    testing::internal::CaptureStderr();
    single->DrawSeparate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SEPDISPLAY " + std::string(TheWorld()->AtomText(single->NameAtom())) + "\n");
    sim::SetTracing(tracing);
    EXPECT_EQ(single->currentShape, single->shapes[0]);
}

// The numbers stand in three runs: the vertices used by this part alone, the normals of its faces
// and then the faces. A normal's number is the shape's vertex count plus the face's, so part 0x10,
// which is face 3 of level 0, gives 5 + 3 = 8 and then 3. Its only vertex, 4, is also used by
// other parts and is left out.
TEST_F(ShapeInstances, ThePointsAndFacesOfOnePart) {
    struct Want {
        uint16_t vertices, faces;
        std::vector<int16_t> numbers;
    };
    struct Case {
        uint8_t part;
        Want levels[3];
    };
    const Case cases[] = {
        // Level 0: the four corners are shared with part 0x40; only the two
        // faces' normal records (5 + f) and the faces themselves.
        {0x30, {{0, 2, {5, 6, 0, 1}}, {3, 1, {0, 1, 2, 3, 0}}, {3, 1, {0, 1, 2, 3, 0}}}},
        {0x10, {{0, 1, {8, 3}}, {0, 0, {}}, {0, 0, {}}}},
        {0x50, {{0, 1, {10, 5}}, {0, 0, {}}, {0, 0, {}}}},
        {0x77, {{0, 0, {}}, {0, 0, {}}, {0, 0, {}}}},
    };
    for (const Case& c : cases) {
        FacePartRecord out[3];
        CollectFacePart(c.part, out, thingDef);
        for (int l = 0; l < 3; ++l) {
            EXPECT_EQ(out[l].vertexCount, c.levels[l].vertices) << int(c.part) << " level " << l;
            EXPECT_EQ(out[l].faceCount, c.levels[l].faces) << int(c.part) << " level " << l;
            const size_t n = c.levels[l].numbers.size();
            // A null array is read as empty, so a missing result fails the comparison instead of
            // being read through.
            std::vector<int16_t> got(out[l].numbers, out[l].numbers + (out[l].numbers ? n : 0));
            EXPECT_EQ(got, c.levels[l].numbers) << int(c.part) << " level " << l;
            // The numbers are allocated for the caller, who must free them for each level.
            MemFree(out[l].numbers);
        }
    }

    // A vertex used only by the part's faces is the part's.
    FacePartRecord single[3];
    // Only level 0 has a shape here, so the other levels must come back with a count of 0 and no
    // array.
    CollectFacePart(0x30, single, singleDef);
    EXPECT_EQ(single[1].vertexCount, 0) << "no shape at that level";
    EXPECT_EQ(single[1].numbers, nullptr);
    MemFree(single[0].numbers);
}

} // namespace
