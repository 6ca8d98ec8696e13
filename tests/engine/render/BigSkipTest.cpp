// The ground planes (CBigSkip): the outline rebuilt around the eye, when it
// is rebuilt, the square it is cut to, the thinning of long outlines, the
// band colours, and the ground a small view shows from low and high up.
#include "../core/WorldFixture.h"
#include "RenderFixture.h"

#include "engine/core/ColourTable.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/Transform.h"
#include "engine/render/Background.h"
#include "engine/render/Big.h"
#include "engine/render/BigSkip.h"
#include "engine/render/Emitters.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShapeDraw.h"
#include "engine/render/ViewPane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// The ground shape as the models build it: an octagon of half-size 4.8M at
// y = 0, scale exponent -9 (512 world units a shape unit).
constexpr int16_t kE = -9;
// Half-size of the octagon in shape units, the unit in which the tests compare outlines.
constexpr int32_t kHalf = 4800000 >> 9;        // 9375
// The diagonal corners lie at 4.8M x cos 45 degrees on both axes, so all eight corners are equally
// far from the centre.
constexpr int32_t kDiag = 3394113 >> 9;        // 6629
// Half-sizes of the square around the eye for detail classes 0 to 3, in shape units: 1650, 3403,
// 5156 and 6805.
constexpr int32_t kSquare[4] = {844800 >> 9, 1742400 >> 9, 2640000 >> 9, 3484800 >> 9};

// One face runs through the eight corners from +z toward +x, with its normal straight up at 16384,
// which is 1.0 with 14 fraction bits.
formats::Shape Octagon() {
    formats::Shape s;
    s.farDistance = kRangeLimit;
    s.scaleExponent = kE;
    s.chainHeads = 1;
    const int16_t h = kHalf, d = kDiag;
    s.vertices = {{0, 0, h},  {d, 0, d},   {h, 0, 0},  {d, 0, static_cast<int16_t>(-d)},
                  {0, 0, static_cast<int16_t>(-h)}, {static_cast<int16_t>(-d), 0, static_cast<int16_t>(-d)},
                  {static_cast<int16_t>(-h), 0, 0}, {static_cast<int16_t>(-d), 0, d}};
    formats::Face f;
    f.colour = 1;
    f.indices = {0, 1, 2, 3, 4, 5, 6, 7};
    s.faces = {f};
    s.normals = {{0, 16384, 0}};
    return s;
}

// A star of 300 vertices (the most a face holds) about the centre,
// alternating 1000 and 3000 shape units out: seen from high up every vertex
// lies in another ring, so none is dropped by the walk.
constexpr int kStarPoints = 300;
formats::Shape Star() {
    formats::Shape s;
    s.farDistance = kRangeLimit;
    s.scaleExponent = kE;
    s.chainHeads = 1;
    formats::Face f;
    f.colour = 1;
    for (int i = 0; i < kStarPoints; ++i) {
        // Steps of 1.2 degrees from +z toward +x, the same way round as the octagon: vertex 0 is
        // (0, 0, 1000) and vertex 1 rounds to (63, 0, 2999).
        const double a = 2 * M_PI * i / kStarPoints;
        const double r = (i & 1) ? 3000 : 1000;
        s.vertices.push_back({static_cast<int16_t>(std::lround(r * std::sin(a))), 0,
                              static_cast<int16_t>(std::lround(r * std::cos(a)))});
        f.indices.push_back(static_cast<int16_t>(i));
    }
    s.faces = {f};
    s.normals = {{0, 16384, 0}};
    return s;
}

// A point on the ground plane in shape units, held in doubles so that the checks add no integer
// rounding of their own.
struct P2 {
    double x, z;
};

// Whether p lies inside the polygon (crossings of the ray toward +x).
bool Inside(const std::vector<P2>& poly, P2 p) {
    bool in = false;
    // j trails i by one and starts at the last vertex, which closes the polygon. An empty list
    // never enters the loop and counts as not inside.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const P2 a = poly[i], b = poly[j];
        // The two comparisons differ only when the edge crosses the row of p, so the divisor can't
        // be zero and a vertex exactly on that row isn't counted twice.
        if ((a.z > p.z) != (b.z > p.z) && p.x < (b.x - a.x) * (p.z - a.z) / (b.z - a.z) + a.x)
            in = !in;
    }
    return in;
}

// Inside or within a unit of the ground's octagon: its diagonal edges are
// d |x| + (h - d) |z| = d h and the same with x and z swapped.
bool OnGround(P2 p) {
    const double h = kHalf, d = kDiag, x = std::abs(p.x), z = std::abs(p.z);
    // Both corners of an edge satisfy its equation: (h, 0) and (d, d) each give d h. The extra h
    // is the slack for rounding; divided by the length of (d, h - d), about 7175, it allows some
    // 1.3 units across the edge.
    return d * x + (h - d) * z <= d * h + h && (h - d) * x + d * z <= d * h + h;
}

// Builds a world with the two ground definitions, one 64 by 48 display and a scenario with known
// light. The helpers then place the eye, draw the ground and read back its outline or pixels.
// Camera, emitters, eye octave and band query are shared engine state, so TearDown resets them.
class GroundObjects : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
        // Both definitions have to be in the tables before MakeWorld turns them into a world.
        AddGround("GROUND1", Octagon());
        AddGround("STAR", Star());
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        savedCamera_ = Render().camera;

        CreateDisplayRecords();
        CreateSpanViews();
        display.Describe(kWidth, kHeight);
        ConfigureDisplays(display.descs);
        rendertest::CentrePane(pane, SpanViewAt(0), kWidth, kHeight);
        rendertest::MakeCurrentPane(pane);
        Render().emitters = kEmitSingle;
        // A 64-pixel pane: 18 quarter pixels per unit over a depth scaled by 8.
        SetProjection(kScale, -kScale, 3);
        SetNearPlaneScales(kScale, -kScale);

        // Made after the world, because its constructor creates the ground object from the world's
        // definitions.
        scenario = new CScenario;
        scenario->ambient = 256;
        scenario->rendererNight = 0;
        // The bands fade toward this colour; its red of 200 is written out again in the halfway
        // check of the band test.
        scenario->currentLight = ColourEntry{{200, 220, 240}, 0, 0};
        sky = world->Colours().ColourIndex(Atom("testsky"), 30, 60, 250, 0);
        // The outline tests expect exact counts of 0 or 1, so the counters must start from zero.
        ResetRenderStatistics();
    }
    void TearDown() override {
        // The scenario goes first, before the base class takes down what SetUp built beneath it.
        delete scenario;
        Render().camera = savedCamera_;
        Render().emitters = {};
        ComputeEyeOctave(0);
        SetGroundBandQuery(nullptr);
        WorldTest::TearDown();
    }

    void AddGround(const char* name, formats::Shape shape) {
        const uint32_t def = b.AddDefinition(name, {{"CBigSkip", {}}}, 4800000, 1000000000, 1000000000);
        b.t.shapes.push_back(std::move(shape));
        // The definition refers to its shape by index, so the shape is appended first and the last
        // index is stored.
        b.t.nodes[def].shapes[0] = static_cast<int32_t>(b.t.shapes.size() - 1);
        b.Child(ImageBuilder::kLibrary, def);
    }
    // Gives null when the definition doesn't create a CBigSkip. An object made here is activated
    // by hand, unlike the scenario's own ground.
    CBigSkip* Make(const char* name) {
        CWorldObject* o = world->CreateObject(world->FindDefinition(Atom(name)), kIdentityPlacement);
        auto* g = dynamic_cast<CBigSkip*>(o);
        if (g)
            g->activate(nullptr);
        return g;
    }
    // The scenario's own ground object (made by its constructor).
    CBigSkip* Ground() { return dynamic_cast<CBigSkip*>(scenario->groundObjects[0]); }

    // The eye at `eye` looking level toward +x (a little toward +z).
    static void Look(WorldPoint eye) {
        // The target is at the eye's own height, which keeps the view level, and 0.3 aside for
        // each unit ahead turns it about 17 degrees off the x axis.
        const WorldPoint at{eye.x + 1000000, eye.y, eye.z + 300000};
        RotationMatrix m;
        LookAtMatrix(&eye, &at, &m);
        Render().camera = Placement{m, eye};
    }
    // One draw of the ground from the eye, as the background draws it.
    void DrawAt(CWorldObject* g, WorldPoint eye, int16_t detail = -1) {
        Look(eye);
        ComputeEyeOctave(eye.y);
        // This picks the class from the camera, so a class forced by the caller has to be written
        // after it. A negative detail keeps the computed class.
        SetBigDetailClass(&Render().camera);
        if (detail >= 0)
            Big().detailClass = detail;
        scenario->groundDetail = static_cast<uint16_t>(GroundDetailLevel(eye.y, scenario->rendererNight != 0));
        // PreDraw compares this key with the big distance, so it must be the distance from the eye
        // just set.
        g->drawKey = ApproxDistance(&Render().camera.position, &g->placement.position);
        g->DrawCollect();
    }
    void Frame() {
        // Empties the view, then lays a sky polygon over the whole pane. Its corners are in
        // quarter pixels about the centre, from -128 to 127 across. The ground is drawn after it
        // and covers it.
        SpanViewAt(0)->Reset();
        const int16_t whole[8] = {-4 * kWidth / 2, -4 * kHeight / 2, 4 * kWidth / 2 - 1, -4 * kHeight / 2,
                                  4 * kWidth / 2 - 1, 4 * kHeight / 2, -4 * kWidth / 2, 4 * kHeight / 2};
        AddBackgroundPolygon(sky, 4, whole);
    }

    // The derived outline in shape units.
    static std::vector<P2> Outline(const CBigSkip& g) {
        std::vector<P2> out;
        // Before the first draw, and after BuildShapes, there is no derived instance; the result
        // is then empty and the size checks catch it.
        const CShapeInstance* d = g.derived;
        if (!d)
            return out;
        for (uint16_t i = 0; i < d->vertexCount; ++i)
            out.push_back({double(d->pointCache[i].x), double(d->pointCache[i].z)});
        return out;
    }
    // The shift by 9 matches the scale exponent and rounds down, so -4400000 becomes -8594. It
    // holds only for a ground that stands unturned at the world's origin.
    static P2 EyeInShape() {
        const WorldPoint& e = Render().camera.position;
        return {double(e.x >> 9), double(e.z >> 9)};
    }

    // The low byte of the map word is the palette entry. It still belongs to the colour only while
    // both stamps agree; otherwise 0 is returned, meaning the colour has no entry now.
    uint8_t IndexOf(uint16_t c) {
        const DisplayRecord* r = DisplayRecordAt(0);
        const uint32_t e = r->mapWords[c] & 0xFF;
        return r->colourStamps[c] == r->ownerStamp[e] ? static_cast<uint8_t>(e) : 0;
    }

    static constexpr int kWidth = 64, kHeight = 48;
    static constexpr int16_t kScale = 18;

    ImageBuilder b;
    rendertest::HostDisplay display;
    ViewPane pane;
    CScenario* scenario = nullptr;
    uint16_t sky = 0;

private:
    Placement savedCamera_{};
};

TEST_F(GroundObjects, TheScenariosGroundIsACBigSkipThatAsksPreDraw) {
    CBigSkip* g = Ground();
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->flags & kObjPreDraw, 0u);
    EXPECT_EQ(g->derived, nullptr);
    // Start values that match no real draw: classes run from 0 to 3, and an eye is never within
    // the allowed movement of 1000000000. The first draw therefore has to build the outline.
    EXPECT_EQ(g->rebuildDetail, -1);
    EXPECT_EQ(g->rebuildX, 1000000000);
    EXPECT_EQ(g->rebuildZ, 1000000000);
    EXPECT_NE(g->shapes[0], nullptr);

    // The world build fills the identity index list.
    Big().indices[7] = -1;
    // One entry was spoiled above, so finding 7 there again shows that this call writes the list
    // itself.
    InitBigIndexTable();
    EXPECT_EQ(Big().indices[7], 7);
}

TEST(BigEdge, NearTheCameraWhenItPassesNearerThanItsLength) {
    struct Case {
        OutlinePoint c, a, b;
        int16_t nearer;
        const char* what;
    };
    // The edge counts as near when its length exceeds the camera's distance to its closest point.
    // If the foot of the perpendicular falls outside the edge, that point is an end: (500, 500) is
    // 707 away and the edge is 1005 long, so the result is 1.
    const Case cases[] = {
        {{0, 0}, {50, 50}, {50, 50}, 0, "no length"},
        {{0, 0}, {-100, 1000}, {100, 1000}, 0, "short and far"},
        {{0, 0}, {-2000, 100}, {2000, 100}, 1, "long and near"},
        {{0, 0}, {-1000, 1000}, {1000, 1000}, 1, "distance 1000 below length 2000"},
        {{0, 0}, {-400, 1000}, {400, 1000}, 0, "distance 1000 above length 800"},
        {{0, 0}, {1000, -50}, {1000, 50}, 0, "vertical, foot on the edge, far"},
        {{0, 0}, {500, 500}, {1500, 600}, 1, "foot beyond a: longer than a's distance"},
        {{0, 0}, {1000, 1000}, {1100, 1100}, 0, "foot beyond both: shorter than either"},
        {{5000, 5000}, {3000, 5100}, {7000, 5100}, 1, "away from the origin"},
        {{5000, 5000}, {4900, 6000}, {5100, 6000}, 0, "away from the origin, far"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(BigEdgeNearCamera(k.c, k.a, k.b), k.nearer) << k.what;
}

TEST_F(GroundObjects, TheEyeMayMove52800BeforeARebuild) {
    CBigSkip* g = Ground();
    ASSERT_NE(g, nullptr);
    // On the limit nothing happens: 42240 + 42240 / 4 = 52800 keeps the outline, while 42241 +
    // 10560 = 52801 rebuilds it. Height also counts through its octave, so 500 to 510 keeps it and
    // 500 to 600 does not.
    struct Case {
        WorldPoint to;
        bool rebuild;
    };
    // Approximate distance: the largest axis difference plus a quarter of the others.
    const Case cases[] = {
        {{52800, 500, 0}, false},  {{52801, 500, 0}, true},     {{0, 500, -52800}, false},
        {{42240, 500, 42240}, false}, {{42241, 500, 42240}, true}, {{-42240, 500, -42241}, true},
        {{0, 510, 0}, false},      {{0, 600, 0}, true},  // 600 is in the next octave
    };
    for (const Case& c : cases) {
        // Brings the ground back to the same starting state. A case that rebuilt lies far enough
        // away for the return to rebuild too, and one that didn't still holds this centre.
        DrawAt(g, {0, 500, 0});
        ASSERT_EQ(g->rebuildX, 0);
        ASSERT_EQ(g->rebuildY, 500);
        DrawAt(g, c.to);
        // The stored eye changes only in a rebuild, and every target differs from the start, so
        // equality on all three axes means a rebuild took place.
        EXPECT_EQ(g->rebuildX == c.to.x && g->rebuildY == c.to.y && g->rebuildZ == c.to.z, c.rebuild)
            << c.to.x << " " << c.to.y << " " << c.to.z;
    }

    // Another detail class, another start instance: rebuilt in place.
    DrawAt(g, {0, 500, 0});
    const CShapeInstance* before = g->derived;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(g->startInstance, g->shapes[0]);
    g->rebuildX = 1;  // marks the next rebuild
    // The marker 1 is a single unit from the eye, far below the limit, so movement can't cause
    // this rebuild.
    DrawAt(g, {0, 500, 0}, 2);
    EXPECT_EQ(g->rebuildX, 0) << "the detail class changed";
    EXPECT_EQ(g->rebuildDetail, 2);
    // BuildShapes drops both the derived outline and the record of the instance it came from; the
    // next draw starts again from shapes[0].
    g->BuildShapes(0);
    EXPECT_EQ(g->derived, nullptr);
    EXPECT_EQ(g->startInstance, nullptr);
    g->rebuildX = 1;
    DrawAt(g, {0, 500, 0});
    EXPECT_EQ(g->rebuildX, 0) << "a new start instance";
    EXPECT_EQ(g->startInstance, g->shapes[0]);
}

TEST_F(GroundObjects, TheSquareGrowsWithTheDetailClass) {
    CBigSkip* g = Ground();
    ASSERT_NE(g, nullptr);
    double extent[4] = {};
    for (int16_t detail = 0; detail < 4; ++detail) {
        // Drops the outline of the previous class, so each draw cuts the original octagon and not
        // an already smaller piece.
        g->BuildShapes(0);
        DrawAt(g, {0, 500, 0}, detail);
        ASSERT_NE(g->derived, nullptr);
        // The eye stands over the centre, so the largest coordinate is the half-size of the cut.
        // The corners of the class 2 square at 5156 still lie inside the octagon's diagonal
        // corners at 6629, so the octagon doesn't shorten the first three.
        for (const P2& p : Outline(*g))
            extent[detail] = std::max({extent[detail], std::abs(p.x), std::abs(p.z)});
    }
    // Classes 0 to 2 cut the outline to their square; class 3's square is
    // the reach itself, which the thinned outline stays inside.
    EXPECT_EQ(extent[0], kSquare[0]);
    EXPECT_EQ(extent[1], kSquare[1]);
    EXPECT_EQ(extent[2], kSquare[2]);
    EXPECT_GT(extent[3], extent[2]);
    EXPECT_LE(extent[3], kSquare[3]);
}

TEST_F(GroundObjects, ARebuiltOutlineContainsTheEyeAndLiesWithinItsSquareAndTheGround) {
    CBigSkip* g = Ground();
    ASSERT_NE(g, nullptr);
    const int32_t spots[] = {-4400000, -2500000, -1000000, 0, 700000, 2200000, 4300000};
    const int32_t heights[] = {300, 4000, 12000, 30000, 100000};
    int checked = 0;
    for (const int32_t x : spots)
        for (const int32_t z : spots)
            for (const int32_t y : heights) {
                // An eye outside the octagon has no ground beneath it, so its outline couldn't
                // contain it.
                if (!OnGround({double(x >> 9), double(z >> 9)}))
                    continue;
                g->BuildShapes(0);
                DrawAt(g, {x, y, z});
                const std::vector<P2> outline = Outline(*g);
                const P2 c = EyeInShape();
                // Read after the draw, which has just chosen the class for this height.
                const double half = kSquare[Big().detailClass];
                ASSERT_GE(outline.size(), 3u) << x << " " << y << " " << z;
                ASSERT_LE(outline.size(), 150u);
                EXPECT_TRUE(Inside(outline, c)) << x << " " << y << " " << z;
                for (const P2& p : outline) {
                    EXPECT_LE(std::abs(p.x - c.x), half) << x << " " << y << " " << z;
                    EXPECT_LE(std::abs(p.z - c.z), half) << x << " " << y << " " << z;
                    EXPECT_TRUE(OnGround(p)) << p.x << " " << p.z;
                }
                ++checked;
            }
    // Of the 49 spots 35 lie on the ground, which makes 175 checks at five heights. The bound
    // keeps the skip above from emptying the test unnoticed.
    EXPECT_GT(checked, 150);
    // An octagon cut by a square has few corners, so neither thinning nor overflow may occur here.
    EXPECT_EQ(RenderStatistics().groundOutlinesReduced, 0u);
    EXPECT_EQ(RenderStatistics().outlineOverflows, 0u);
}

TEST_F(GroundObjects, AManyVertexOutlineIsThinnedToTheIndexList) {
    CBigSkip* g = Make("STAR");
    ASSERT_NE(g, nullptr);
    // The original corners, kept for comparison: thinning may leave corners out but must not move
    // or invent any.
    std::set<std::pair<int, int>> star;
    for (const formats::Point3& v : Star().vertices)
        star.insert({v.x, v.z});
    // The star reaches 3000 units, less than the squares of classes 1 to 3, so no cut adds corners
    // and the 300 have to be thinned.
    DrawAt(g, {0, 100000, 0});
    const std::vector<P2> outline = Outline(*g);
    EXPECT_EQ(RenderStatistics().groundOutlinesReduced, 1u);
    EXPECT_EQ(RenderStatistics().outlineOverflows, 0u);
    ASSERT_GE(outline.size(), 3u);
    EXPECT_LE(outline.size(), 150u);
    EXPECT_TRUE(Inside(outline, EyeInShape()));
    for (const P2& p : outline)
        EXPECT_EQ(star.count({int(p.x), int(p.z)}), 1u) << "a vertex of the star: " << p.x << " " << p.z;
    // The face uses the identity list.
    const ShapeFace& f = g->derived->faces[0];
    // An assertion that stops the test, since the loop below reads as many indices as the face
    // claims to have.
    ASSERT_EQ(f.vertexCount, outline.size());
    for (uint16_t i = 0; i < f.vertexCount; ++i)
        ASSERT_EQ(f.indices.At(i), i);
}

TEST_F(GroundObjects, BandsFadeTowardTheLightByTheAmbientLevel) {
    struct Case {
        int32_t ambient;
        int16_t weights[3];
    };
    // The weight is the ground's share out of 256, and each band loses a quarter of the ambient
    // level: at 160 that is 40 a band, giving 216, 176 and 136.
    const Case cases[] = {{256, {192, 128, 64}}, {64, {240, 224, 208}}, {160, {216, 176, 136}}};
    CBigSkip* g = Ground();
    ASSERT_NE(g, nullptr);
    CColourTable& table = world->Colours();
    for (const Case& c : cases) {
        for (int band = 1; band <= 3; ++band)
            EXPECT_EQ(GroundBandWeight(band, c.ambient), c.weights[band - 1]) << c.ambient;
        // RelightShapes takes the ambient level and the night flag from the scenario, so both are
        // set before the call.
        scenario->ambient = static_cast<uint16_t>(c.ambient);
        scenario->rendererNight = 0;
        g->RelightShapes();
        EXPECT_EQ(scenario->rendererNight, 0) << "put back after the relight";
        EXPECT_EQ(g->groundColour, g->shapes[0]->faces[0].colour);
        const ColourEntry ground = *table.ColourEntryAt(g->groundColour);
        for (int band = 0; band < 3; ++band) {
            const ColourEntry e = *table.ColourEntryAt(g->bandColours[band]);
            for (int i = 0; i < 3; ++i) {
                const int l = scenario->currentLight.rgb[i];
                // The floor matters where the ground is darker than the light: from 200 to 51 at
                // weight 128 the step is -74.5, which must become -75 and give 125. Plain
                // truncation would give 126.
                const int expected = l + int(std::floor((ground.rgb[i] - l) * c.weights[band] / 256.0));
                EXPECT_EQ(e.rgb[i], expected) << "ambient " << c.ambient << " band " << band + 1;
            }
        }
    }
    // Full ambient: 3/4, 1/2 and 1/4 of the way from the light colour.
    scenario->ambient = 256;
    g->RelightShapes();
    const ColourEntry ground = *table.ColourEntryAt(g->groundColour);
    const ColourEntry half = *table.ColourEntryAt(g->bandColours[1]);
    // One level of tolerance covers the rounding down in the mixed colour.
    EXPECT_NEAR(half.rgb[0], (ground.rgb[0] + 200) / 2.0, 1.0);

    // At night the bands stay; the derived face follows the ground colour.
    DrawAt(g, {0, 500, 0});
    ASSERT_NE(g->derived, nullptr);
    const uint16_t bands[3] = {g->bandColours[0], g->bandColours[1], g->bandColours[2]};
    scenario->rendererNight = 1;
    scenario->ambient = 64;
    // A wrong colour is planted in the derived face, so the relight has to write the right one.
    // The ambient level of 64 would also give other bands if they were mixed again at night.
    g->derived->faces[0].colour = 0;
    g->RelightShapes();
    EXPECT_EQ(scenario->rendererNight, 1);
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ(g->bandColours[band], bands[band]);
    EXPECT_EQ(g->derived->faces[0].colour, g->groundColour);
}

TEST_F(GroundObjects, DrawnInBandsByDayWithinTheBigDistanceOnly) {
    CBigSkip* g = Ground();
    ASSERT_NE(g, nullptr);
    Frame();
    DrawAt(g, {0, 30000, 0});
    // Either band method will do here; what matters is that daylight picks one of the two.
    EXPECT_TRUE(g->drawMethod == &DrawGroundBands || g->drawMethod == &DrawGroundBandsNear);
    EXPECT_NE(g->flags & kObjPreDraw, 0u) << "asked again after the draw";
    EXPECT_GT(SpanViewAt(0)->EdgesTaken(), 0u);

    // Beyond the big distance (plus its radius) nothing is drawn.
    SpanViewAt(0)->Reset();
    const uint32_t before = SpanViewAt(0)->EdgesTaken();
    // This is exactly the limit, and it already counts as too far. PreDraw still returns 1, adds
    // no edges and leaves its flag set for the next time.
    g->drawKey = g->radius + Big().bigDistance;
    EXPECT_EQ(g->PreDraw(0), 1);
    EXPECT_EQ(SpanViewAt(0)->EdgesTaken(), before);
    EXPECT_NE(g->flags & kObjPreDraw, 0u);

    // At night (no haze) the ground is drawn whole with the ordinary method.
    scenario->rendererNight = 1;
    g->nearDrawBound = 0x7FFFFFFF;
    DrawAt(g, {0, 30000, 0});
    EXPECT_FALSE(g->drawMethod == &DrawGroundBands || g->drawMethod == &DrawGroundBandsNear);
    // The bands are switched off through a detail of 0, which the scenario's night flag brings
    // about.
    EXPECT_EQ(GroundBandsOf(g).detail, 0);
    scenario->rendererNight = 0;
    // Set by hand after the last DrawAt, which would overwrite it with the level for its own
    // height.
    scenario->groundDetail = 2;
    EXPECT_EQ(GroundBandsOf(g).detail, 2);
    EXPECT_EQ(GroundBandsOf(g).colours[2], g->bandColours[2]);
    EXPECT_EQ(GroundBandsOf(nullptr).detail, 0);
}

TEST_F(GroundObjects, TheGroundFillsTheViewBelowTheHorizonFromLowAndHighUp) {
    CBigSkip* g = Ground();
    ASSERT_NE(g, nullptr);
    const WorldPoint eyes[] = {
        {0, 300, 0}, {1500000, 2000, -900000}, {-600000, 15000, 2000000}, {0, 100000, 0}, {1200000, 100000, -800000},
    };
    const int horizon = kHeight / 2;  // the eye looks level: the horizon is the middle row
    // 18 quarter pixels times 8, over 4, is 36 pixels: a point one unit aside at depth one appears
    // 36 pixels from the centre.
    const double focal = kScale * 8 / 4.0;  // pixels per unit of x / z
    for (const WorldPoint& eye : eyes) {
        // Mixes the ground and band colours for the scenario's light before they are drawn and
        // looked up.
        g->RelightShapes();
        Frame();
        DrawAt(g, eye);
        EndFrame();
        ASSERT_NE(g->derived, nullptr);
        // The ground's edge lies at least this far (world units) from the eye.
        const std::vector<P2> outline = Outline(*g);
        const P2 c = EyeInShape();
        double nearest = 1e30;
        for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
            const P2 a = outline[j], e = outline[i];
            const double dx = e.x - a.x, dz = e.z - a.z;
            // The nearest point of the edge as a fraction of its length, held between 0 and 1 so
            // that it can't leave the edge.
            const double t = std::clamp(((c.x - a.x) * dx + (c.z - a.z) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(a.x + t * dx - c.x, a.z + t * dz - c.z) * 512);
        }
        // Ground at distance D appears focal x height / D rows below the horizon. From 100000 up
        // with the edge 2400000 away that is 1.5, rounded up to 2, so rows from 24 + 1 + 2 = 27 on
        // must show ground.
        const int groundFrom = horizon + 1 + int(std::ceil(focal * eye.y / nearest));
        // At least the five lowest rows must remain to be checked.
        ASSERT_LT(groundFrom, kHeight - 4) << eye.y;

        // The palette entries of the colours drawn (0: a colour not drawn).
        std::set<uint8_t> ground{IndexOf(g->groundColour)};
        for (const uint16_t band : g->bandColours)
            ground.insert(IndexOf(band));
        ground.erase(0);
        const uint8_t skyIndex = IndexOf(sky);
        // If sky and ground shared a palette entry, the pixel count below would prove nothing.
        ASSERT_EQ(ground.count(skyIndex), 0u);
        int misses = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t p = display.At(x, y);
                // Rows above the horizon must be sky and rows from groundFrom down must be ground.
                // The rows between are not judged, since the far edge may fall anywhere among
                // them.
                if (y < horizon)
                    misses += p != skyIndex;
                else if (y >= groundFrom)
                    misses += ground.count(p) == 0;
            }
        EXPECT_EQ(misses, 0) << eye.x << " " << eye.y << " " << eye.z;
        if (eye.y == 100000 && eye.x == 0) {
            // From high up the far ground shows its first band.
            std::set<uint8_t> seen(display.pixels.begin(), display.pixels.end());
            EXPECT_EQ(seen.count(IndexOf(g->bandColours[0])), 1u);
        }
    }
}

} // namespace
