// Scenery classes on small shapes: the shared point caches of multi
// objects, approach-slope lights, target boards, the placeholder that goes,
// and the spillway's falling sheets.
#include "../core/ObjectsFixture.h"

#include "engine/core/Matrix.h"
#include "engine/core/ShapeInstance.h"
#include "engine/objects/SceneryObject.h"
#include "engine/objects/Spillway.h"
#include "engine/render/RenderState.h"

#include <cstdlib>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// Tests scenery classes on shapes of a few faces that are built in memory. AddDefinitions turns
// FaceSpec lists into shapes and binds them to named definitions, and Make then creates a live
// object from such a name. The tests call PreDraw, OnHit, Tick or SetUp on it directly and read
// the results back from its face flags, face colours and point cache. Time moves only where a test
// sets scenario->tick, and the spillway tests call SetUp before their first draw.
struct FaceSpec {
    std::vector<int16_t> indices;
    uint8_t surface = 0;
    uint16_t flags = 0;
    // Index of the next face in the chain. 0 ends the chain, which works because face 0 is the
    // head and so never follows another face.
    int16_t next = 0;
};

class SceneryTest : public objtest::ObjectsTest {
protected:
    void AddDefinitions(ImageBuilder& ib) override {
        const int32_t square = ib.AddShape();
        Define(ib, "multi", "CMulti", square);
        // Same shape as "multi" on purpose: a cache that differs between the two can then only
        // come from the definition.
        Define(ib, "multi2", "CMulti", square);
        // In the surface byte the high digit is the part and the low digit the kind: 0x10 and 0x12
        // both belong to part 1 and act as lights, 0x00 does not.
        Define(ib, "lights", "CVASI",
               Shape(ib, {{-100, 0, 0}, {100, 0, 0}, {100, 50, 0}, {-100, 50, 0}},
                     {{{0, 1, 2, 3}, 0x10}, {{3, 2, 1, 0}, 0x00}, {{0, 1, 2, 3}, 0x12}}));
        // The whole board is visible, and two triangles start hidden as the holes that hits
        // uncover.
        Define(ib, "board", "CTarget",
               Shape(ib, {{-100, 0, 0}, {100, 0, 0}, {100, 50, 0}, {-100, 50, 0}},
                     {{{0, 1, 2, 3}}, {{0, 1, 2}, 0, kFaceHidden}, {{0, 2, 3}, 0, kFaceHidden}}));
        Define(ib, "dead", "Dead", square);
        // Shape -1 means none. The tracer only serves as the hitting object, so it is made with
        // NewObject and not with Make.
        Define(ib, "tracer", "CTracer", -1);
        // A lip from y 0 to 1000 along x, and four diamond sheets chained
        // behind it.
        std::vector<formats::Point3> v = {{-1000, 1000, 0}, {1000, 1000, 0}, {1000, 0, 0}, {-1000, 0, 0}};
        std::vector<FaceSpec> faces = {{{0, 1, 2, 3}, 0x10, 0, 1}};
        // Each sheet adds four corners in the order top, left, right, bottom. The lip takes
        // vertices 0 to 3, so sheet 0 owns 4 to 7 and sheet 1 owns 8 to 11.
        for (int16_t s = 0; s < kSheets; ++s) {
            const auto base = static_cast<int16_t>(v.size());
            v.push_back({0, 1000, 10});
            v.push_back({-50, 950, 10});
            v.push_back({50, 950, 10});
            v.push_back({0, 900, 10});
            // The face runs round the diamond: top, right, bottom, left. Sheet s is face s + 1, so
            // its successor is s + 2: sheet 0 links to face 2, and sheet 3, the last, ends the
            // chain with 0.
            faces.push_back({{base, static_cast<int16_t>(base + 2), static_cast<int16_t>(base + 3),
                              static_cast<int16_t>(base + 1)},
                             0x00,
                             kFaceTwoSided,
                             static_cast<int16_t>(s + 1 < kSheets ? s + 2 : 0)});
        }
        Define(ib, "spill", "CSpillway", Shape(ib, v, faces), 1500);
        // The same without its lip.
        faces[0].surface = 0;
        // Shape copies its input, so clearing the surface byte leaves "spill" as it was. Vertices
        // and chain are equal in both.
        Define(ib, "nolip", "CSpillway", Shape(ib, v, faces), 1500);
    }
    static constexpr int16_t kSheets = 4;

    // Appends a shape and returns its index for Define. Every face gets the same normal whatever
    // its winding, and face 0 is the single chain head.
    int32_t Shape(ImageBuilder& ib, const std::vector<formats::Point3>& vertices, const std::vector<FaceSpec>& faces) {
        formats::Shape s;
        s.farDistance = 1000000;
        s.chainHeads = 1;
        s.vertices = vertices;
        for (const FaceSpec& f : faces) {
            formats::Face face;
            face.indices = f.indices;
            face.surface = f.surface;
            face.flags = f.flags;
            face.nextFace = f.next;
            s.faces.push_back(face);
            s.normals.push_back({0, 0, -16384});
        }
        ib.t.shapes.push_back(s);
        return static_cast<int32_t>(ib.t.shapes.size() - 1);
    }
    void Define(ImageBuilder& ib, const char* name, const char* cls, int32_t shape, int32_t size = 200) {
        const uint32_t d = ib.AddDefinition(name, {{cls, {}}}, size, 400000, 800000);
        ib.t.nodes[d].shapes[0] = shape;
        ib.Child(ImageBuilder::kLibrary, d);
    }
    // An object with its shapes built and its first one current.
    template <class T>
    T* Make(const char* name, const Placement& at = kIdentityPlacement) {
        // The cast gives null both for a missing object and for one of another class, so a test's
        // null check also proves the class.
        auto* o = dynamic_cast<T*>(NewObject(name, at));
        if (!o)
            return nullptr;
        BuildObjectShapes(o);
        o->flags |= kObjActive;
        o->currentShape = o->shapes[0];
        return o;
    }
    // Counts on the object's own first shape. The tests rely on these flags not being shared: a
    // new board has to start with both holes hidden after another was shot open.
    static int HiddenFaces(const CWorldObject* o) {
        int n = 0;
        for (uint16_t f = 0; f < o->shapes[0]->faceCount; ++f)
            n += (o->shapes[0]->faces[f].flags & kFaceHidden) ? 1 : 0;
        return n;
    }
};

TEST_F(SceneryTest, MultiObjectsShareOneCachePerDefinitionAndRotation) {
    Placement turned = kIdentityPlacement;
    // Angles count 65536 to the full circle, so this is a quarter turn.
    MatrixRotY(16384, &turned.matrix);
    CMulti* a = Make<CMulti>("multi");
    CMulti* b = Make<CMulti>("multi", turned);
    CMulti* c = Make<CMulti>("multi");
    CMulti* d = Make<CMulti>("multi2");
    for (CMulti* o : {a, b, c, d}) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->PreDraw(0), 1);
        EXPECT_EQ(o->drawMethod, &DrawMultiShape);
    }
    EXPECT_EQ(a->cache, c->cache);
    EXPECT_NE(a->cache, b->cache);
    EXPECT_NE(a->cache, d->cache);
    // Four objects give three caches: a and c share one, b differs by its rotation and d by its
    // definition.
    EXPECT_EQ(MultiCacheCount(), 3);
    EXPECT_EQ(MultiCacheOf(b), b->cache);
    EXPECT_EQ(a->cache->slots[0].tick, scenario->tick);  // filled by the first draw of the tick
    EXPECT_EQ(a->cache->slots[0].count, 4);
    EXPECT_EQ(a->cache->slots[1].points, nullptr);    // no second level
}

TEST_F(SceneryTest, SlopeLightsRedBelowFourDegreesWhiteFromThere) {
    CVASI* v = Make<CVASI>("lights");
    ASSERT_NE(v, nullptr);
    struct Case {
        int32_t height;  // of the eye 100000 units away
        bool red;
    };
    // 100000 x tan 4° is about 6992.7, so 6993 lies just above the limit, while 6817 is about
    // 3.9°. An eye below the lights sees red too.
    const Case cases[] = {{6993, false}, {20000, false}, {6817, true}, {0, true}, {-5000, true}};
    uint16_t red = 0, white = 0;
    for (const Case& c : cases) {
        Render().camera.position = {0, c.height, -100000};
        EXPECT_EQ(v->PreDraw(0), 0);
        // A face colour is an index into the world's colour table. The last index of each kind is
        // kept for the comparison after the loop.
        const uint16_t light = v->shapes[0]->faces[0].colour;
        (c.red ? red : white) = light;
        EXPECT_EQ(v->shapes[0]->faces[2].colour, light) << "part 1 with surface kind 2 is a light too";
        EXPECT_NE(v->shapes[0]->faces[1].colour, light) << c.height;
    }
    EXPECT_NE(red, white);
    const ColourEntry* r = world->Colours().ColourEntryAt(red);
    EXPECT_EQ(r->rgb[0], 255);
    EXPECT_EQ(r->rgb[1], 0);
}

TEST_F(SceneryTest, TracerHitsUncoverTheBoardsHolesOneAtATime) {
    CTarget* board = Make<CTarget>("board");
    CWorldObject* tracer = NewObject("tracer");
    CWorldObject* rock = NewObject("rock");
    ASSERT_NE(board, nullptr);
    // At one chance in four, 200 hits would almost surely open a hole, so an unchanged count shows
    // that only tracers matter.
    for (int i = 0; i < 200; ++i)
        board->OnHit(rock, nullptr, nullptr, 0, 0);
    EXPECT_EQ(HiddenFaces(board), 2);
    int hits = 0;
    int previous = 2;
    // The limit of 1000 ends the loop if no hole ever opens, and the check after it then fails.
    while (HiddenFaces(board) > 0 && hits < 1000) {
        EXPECT_EQ(board->OnHit(tracer, nullptr, nullptr, 0, 0), 0);
        ++hits;
        // A single hit may uncover one hole at most.
        EXPECT_GE(HiddenFaces(board), previous - 1);
        previous = HiddenFaces(board);
    }
    EXPECT_EQ(HiddenFaces(board), 0);
    board->OnHit(tracer, nullptr, nullptr, 0, 0);
    EXPECT_EQ(HiddenFaces(board), 0);

    // One hit in four uncovers a hole.
    int tries = 0;
    for (int i = 0; i < 200; ++i) {
        CTarget* fresh = Make<CTarget>("board");
        while (HiddenFaces(fresh) == 2) {
            fresh->OnHit(tracer, nullptr, nullptr, 0, 0);
            ++tries;
        }
    }
    // The wait for a one in four chance averages 4 hits with a deviation of about 3.46. Over 200
    // boards the mean deviates by about 0.245, so 0.8 leaves more than three deviations for
    // chance.
    EXPECT_NEAR(tries / 200.0, 4.0, 0.8);
}

TEST_F(SceneryTest, APlaceholderIsGoneAtItsFirstUpdate) {
    CWorldObject* d = Make<CWorldObject>("dead");
    ASSERT_NE(d, nullptr);
    // Make sets only kObjActive, so the ticking flag has to come from the object's creation.
    EXPECT_TRUE(d->flags & kObjTicks);
    EXPECT_FALSE(d->IsDead());
    d->Tick();
    EXPECT_TRUE(d->IsDead());
}

TEST_F(SceneryTest, SpillwaySheetsFallBottomFirstAndStartAgain) {
    CSpillway* s = Make<CSpillway>("spill");
    ASSERT_NE(s, nullptr);
    s->SetUp();
    ASSERT_EQ(s->lipCount, 1);
    ASSERT_EQ(s->sheetCount, kSheets);
    EXPECT_EQ(s->top, 1000);
    EXPECT_EQ(s->floor, 0);
    EXPECT_LT(s->fall[1], 0);
    // The sheets were defined visible. After SetUp all of them are hidden and wait for their first
    // drop.
    EXPECT_EQ(HiddenFaces(s), kSheets);

    // PreDraw moves the corners in place in this cache, so the pointer is taken once and read
    // after each draw.
    const ShortVector* p = s->shapes[0]->pointCache;
    // For each sheet the order its corners reached the floor in, per fall.
    struct Watch {
        int16_t lastState = 0;
        int falls = 0;
        std::string order;
    } watch[kSheets];
    for (uint32_t t = 0; t < 4000; ++t) {
        scenario->tick = t;
        s->PreDraw(0);
        for (int16_t i = 0; i < kSheets; ++i) {
            const CSpillway::Sheet& sh = s->sheets[i];
            Watch& w = watch[i];
            const bool shown = !(s->shapes[0]->faces[sh.face].flags & kFaceHidden);
            EXPECT_EQ(shown, sh.state != CSpillway::kWaiting) << t;
            // Letters are logged only on a change of state: D for the bottom corner, BC for the
            // two sides, A for the top. "?" marks a corner that was not at the expected height.
            if (sh.state != w.lastState) {
                if (sh.state == CSpillway::kFalling4)
                    w.order += p[sh.corner[3]].y == 0 ? "D" : "?";
                if (sh.state == CSpillway::kFalling5)
                    w.order += (p[sh.corner[1]].y == 0 && p[sh.corner[2]].y == 0 && p[sh.corner[0]].y > 0) ? "BC"
                                                                                                           : "?";
                if (sh.state == CSpillway::kDone)
                    w.order += p[sh.corner[0]].y == 0 ? "A " : "? ";
                if (sh.state == CSpillway::kWaiting)
                    ++w.falls;
                w.lastState = sh.state;
            }
            // Two sheets in the air keep apart along the lip.
            for (int16_t j = 0; j < i; ++j) {
                const CSpillway::Sheet& other = s->sheets[j];
                if (sh.state != CSpillway::kWaiting && other.state != CSpillway::kWaiting &&
                    sh.state != CSpillway::kFalling1 && other.state != CSpillway::kFalling1) {
                    EXPECT_GE(std::abs(int32_t{sh.u} - int32_t{other.u}), 500) << t;
                }
            }
            // A sheet just dropped hangs from the lip: only its bottom falls.
            if (sh.state == CSpillway::kFalling1) {
                EXPECT_EQ(p[sh.corner[0]].y, 1000) << t;
                EXPECT_EQ(p[sh.corner[1]].y, 1000) << t;
                EXPECT_EQ(p[sh.corner[2]].y, 1000) << t;
            }
            // The sides never leave the lip.
            EXPECT_GE(p[sh.corner[1]].x, -1000);
            EXPECT_LE(p[sh.corner[2]].x, 1000);
        }
    }
    for (const Watch& w : watch) {
        EXPECT_GE(w.falls, 2);
        ASSERT_GE(w.order.size(), 8u);
        // One complete fall, "DBCA ", is five characters, and the next three are the start of the
        // second fall.
        EXPECT_EQ(w.order.substr(0, 8), "DBCA DBC");
        EXPECT_EQ(w.order.find('?'), std::string::npos) << w.order;
    }
}

TEST_F(SceneryTest, ASpillwayWithoutALipAnimatesNothing) {
    CSpillway* s = Make<CSpillway>("nolip");
    ASSERT_NE(s, nullptr);
    s->SetUp();
    EXPECT_EQ(s->lipCount, 0);
    // The diamonds are still chained behind face 0, but without a lip none of them is taken as a
    // sheet.
    EXPECT_EQ(s->sheetCount, 0);
    const int hidden = HiddenFaces(s);
    // A copy, not a pointer, because later draws could change the cache. Vertex 5 is the left
    // corner of the first diamond.
    const ShortVector before = s->shapes[0]->pointCache[5];
    for (uint32_t t = 0; t < 1200; ++t) {
        scenario->tick = t;
        s->PreDraw(0);
    }
    EXPECT_EQ(HiddenFaces(s), hidden);
    EXPECT_EQ(s->shapes[0]->pointCache[5].y, before.y);
}

} // namespace
