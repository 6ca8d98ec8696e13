#include "RenderFixture.h"
#include "ShapeFixture.h"

#include "engine/core/Heap.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Scenario.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Emitters.h"
#include "engine/render/NestCell.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShapeDraw.h"
#include "engine/render/ViewPane.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace sim;
using rendertest::Box;
using rendertest::ShapeImage;
using rendertest::TestShape;

namespace {

std::vector<int16_t> Listed(const ShapeView& shape) {
    std::vector<int16_t> out;
    const VisibleFaceList& list = VisibleFaces();
    for (uint16_t i = 0; i < list.count; ++i)
        out.push_back(static_cast<int16_t>(list.faces[i] - shape.faces));
    return out;
}

ShortVector Offset(int16_t x, int16_t y, int16_t z) {
    // The object at the origin seen from (x, y, z).
    return {static_cast<int16_t>(-x), static_cast<int16_t>(-y), static_cast<int16_t>(-z)};
}

// --- Visible-face lists ----------------------------------------------------

class FaceLists : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRenderStatistics();
        VisibleFaces().Clear();
    }
};

TEST_F(FaceLists, BackFaceListKeepsTheFacesTurnedTowardTheEye) {
    const uint16_t c[6] = {1, 2, 3, 4, 5, 6};
    TestShape box = Box(100, c);
    const ShapeView view = box.View(0);
    struct Case {
        ShortVector eye;
        std::vector<int16_t> faces;
    };
    const Case cases[] = {
        {{1000, 0, 0}, {1}},
        {{-1000, 0, 0}, {0}},
        {{0, 0, -1000}, {4}},
        {{-300, 250, -500}, {0, 3, 4}},
        {{300, -250, 500}, {1, 2, 5}},
        {{0, 0, 0}, {}},             // inside: every face turned away
        {{100, 0, 0}, {}},           // in the plane of +x: t = 0 is not drawn
        {{100, 500, 0}, {3}},
    };
    for (const Case& k : cases) {
        VisibleFaces().Clear();
        BackFaceList(view, 0, Offset(k.eye.x, k.eye.y, k.eye.z));
        EXPECT_EQ(Listed(view), k.faces) << k.eye.x << " " << k.eye.y << " " << k.eye.z;
    }
    // A two-sided face is listed from its plane and from behind.
    box.faces[1].flags = kFaceTwoSided;
    for (const ShortVector eye : {ShortVector{100, 0, 0}, ShortVector{-1000, 0, 0}}) {
        VisibleFaces().Clear();
        BackFaceList(view, 0, Offset(eye.x, eye.y, eye.z));
        EXPECT_THAT(Listed(view), ::testing::Contains(1));
    }
}

TEST_F(FaceLists, TheFaceTestUsesThePointShift) {
    // Vertices at 100 shifted right by 2 are at 25: an eye offset of -30
    // along x lies in front of the +x face, one of -20 behind it.
    const uint16_t c[6] = {1, 2, 3, 4, 5, 6};
    TestShape box = Box(100, c);
    const ShapeView view = box.View(0);
    EXPECT_LT(FaceTest(view, 1, 2, Offset(30, 0, 0)), 0);
    EXPECT_GT(FaceTest(view, 1, 2, Offset(20, 0, 0)), 0);
    EXPECT_EQ(FaceTest(view, 1, 2, Offset(25, 0, 0)), 0);
    // A face whose first vertex is not a vertex of the shape never faces the eye.
    box.lists[1][0] = 99;
    const ShapeView bad = box.View(0);
    EXPECT_EQ(FaceTest(bad, 1, 0, Offset(1000, 0, 0)), 0);
}

TEST_F(FaceLists, ChainsFollowTheirHeadAndEndAtAHiddenFace) {
    const uint16_t c[6] = {1, 2, 3, 4, 5, 6};
    TestShape box = Box(100, c);
    // Markings on the +x face: 6 and 7 chained after it, 8 behind a hidden 7.
    const int16_t a = box.Face(7, {1, 5, 7}, {16384, 0, 0});
    const int16_t b = box.Face(8, {1, 7, 3}, {16384, 0, 0}, kFaceHidden);
    const int16_t d = box.Face(9, {5, 7, 3}, {16384, 0, 0});
    box.faces[1].nextFace = a;
    box.faces[static_cast<size_t>(a)].nextFace = b;
    box.faces[static_cast<size_t>(b)].nextFace = d;
    const ShapeView view = box.View(0);
    BackFaceList(view, 0, Offset(1000, 0, 0));
    EXPECT_EQ(Listed(view), (std::vector<int16_t>{1, a}));
    // Seen from behind the +x face the head fails and takes its chain with it.
    VisibleFaces().Clear();
    BackFaceList(view, 0, Offset(-1000, 0, 0));
    EXPECT_EQ(Listed(view), (std::vector<int16_t>{0}));
    // AddChain lists every face of a chain that is not hidden.
    VisibleFaces().Clear();
    AddChain(view, a);
    EXPECT_EQ(Listed(view), (std::vector<int16_t>{a, d}));
}

// A world object made before any world whose relight hides one face of its
// shape, as the day hides a static object's lights.
class DayLit : public CWorldObject {
public:
    DayLit() : CWorldObject(nullptr, 1, kIdentityPlacement) { flags = 0; }
    void RelightShapes() override {
        ++relights;
        flags &= ~uint32_t{kObjRelightPending};
        if (face)
            face->flags |= kFaceHidden;
    }
    ShapeFace* face = nullptr;
    int relights = 0;
};

TEST_F(FaceLists, AnOwnerMarkedForRelightIsRelitBeforeItsFacesAreListed) {
    const uint16_t c[6] = {1, 2, 3, 4, 5, 6};
    for (const uint32_t walk : {0u, uint32_t{kObjCanHostGuests}}) {
        TestShape box = Box(100, c);
        DayLit owner;
        owner.face = &box.faces[0];
        owner.flags = walk | kObjRelightPending;
        const ShapeView view = box.View(walk, &owner);
        // Seen from -x the -x face is the one listed, until the relight hides it.
        ListVisibleFaces(view, 0, Offset(-1000, 0, 0));
        EXPECT_EQ(Listed(view), std::vector<int16_t>{}) << "walk flags " << walk;
        EXPECT_EQ(owner.relights, 1);
        EXPECT_FALSE(owner.flags & kObjRelightPending);
        // Once relit the owner is not relit again.
        box.faces[0].flags &= static_cast<uint16_t>(~kFaceHidden);
        ListVisibleFaces(view, 0, Offset(-1000, 0, 0));
        EXPECT_EQ(Listed(view), std::vector<int16_t>{0}) << "walk flags " << walk;
        EXPECT_EQ(owner.relights, 1);
    }
}

// Five parallel planes z = -80, -40, 0, 40, 80 in a BSP tree with the plane
// z = 0 at its root; back children lie on the -z side.
TestShape Slabs(uint16_t flags) {
    TestShape s;
    const int16_t z0 = s.SquareZ(1, 0, 80, flags);
    const int16_t zm40 = s.SquareZ(2, -40, 60, flags);
    const int16_t zp40 = s.SquareZ(3, 40, 100, flags);
    const int16_t zm80 = s.SquareZ(4, -80, 40, flags);
    const int16_t zp80 = s.SquareZ(5, 80, 120, flags);
    s.faces[static_cast<size_t>(z0)].backChild = zm40;
    s.faces[static_cast<size_t>(z0)].frontChild = zp40;
    s.faces[static_cast<size_t>(zm40)].backChild = zm80;
    s.faces[static_cast<size_t>(zp40)].frontChild = zp80;
    return s;
}

// The faces that should be listed, and whether the order paints them back
// to front: of two planes on the same side of the eye the farther comes
// first (planes on opposite sides cannot hide each other).
void ExpectPaintersOrder(const TestShape& s, const std::vector<int16_t>& listed, ShortVector eye,
                         bool oneSided) {
    const auto z = [&s](int16_t f) { return int{s.vertices[static_cast<size_t>(4 * f)].z}; };
    std::vector<int16_t> expected;
    for (size_t i = 0; i < s.faces.size(); ++i) {
        const auto f = static_cast<int16_t>(i);
        if (s.faces[i].flags & kFaceHidden)
            continue;
        if (oneSided && eye.z <= z(f))
            continue;  // the planes face +z: seen only from above
        expected.push_back(f);
    }
    std::vector<int16_t> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected) << "eye z " << eye.z;
    for (size_t i = 0; i < listed.size(); ++i)
        for (size_t j = i + 1; j < listed.size(); ++j) {
            const int a = z(listed[i]) - eye.z, b = z(listed[j]) - eye.z;
            if ((a < 0) == (b < 0)) {
                EXPECT_GT(std::abs(a), std::abs(b))
                    << "eye z " << eye.z << ": face " << listed[i] << " before " << listed[j];
            }
        }
}

TEST_F(FaceLists, BspOrderPaintsFarFacesFirstFromEveryEye) {
    const ShortVector eyes[] = {{0, 0, -300}, {50, 20, -60}, {-90, 0, -20}, {0, 70, 20},
                                {10, 0, 60},  {0, 0, 300},   {200, -150, 90}};
    for (const uint16_t flags : {uint16_t{kFaceTwoSided}, uint16_t{0}}) {
        TestShape s = Slabs(flags);
        const ShapeView view = s.View(kObjCanHostGuests);
        for (const ShortVector eye : eyes) {
            ListVisibleFaces(view, 0, Offset(eye.x, eye.y, eye.z));
            ExpectPaintersOrder(s, Listed(view), eye, flags == 0);
        }
    }
}

TEST_F(FaceLists, AHiddenFaceStillOrdersItsSubtrees) {
    TestShape s = Slabs(kFaceTwoSided);
    s.faces[0].flags |= kFaceHidden;
    const ShapeView view = s.View(kObjCanHostGuests);
    for (const int16_t z : {int16_t{-300}, int16_t{-20}, int16_t{20}, int16_t{300}}) {
        ListVisibleFaces(view, 0, Offset(0, 0, z));
        ExpectPaintersOrder(s, Listed(view), {0, 0, z}, false);
    }
}

TEST_F(FaceLists, BspFacesBringTheirChainsAndCellFacesSetTheEyeSide) {
    TestShape s = Slabs(0);
    // A marking chained on the root plane, drawn right after it.
    const int16_t mark = s.SquareZ(6, 0, 10);
    s.faces[0].nextFace = mark;
    // The z = 40 plane is a host face with a nest cell.
    CNestCell cell{};
    const int16_t handle = AddNestCell(&cell);
    ASSERT_GE(handle, 0);
    s.faces[2].cell = handle;
    const ShapeView view = s.View(kObjCanHostGuests);

    ListVisibleFaces(view, 0, Offset(0, 0, 300));
    EXPECT_EQ(Listed(view), (std::vector<int16_t>{3, 1, 0, mark, 2, 4}));
    EXPECT_EQ(cell.eyeBehind, 0);

    // From below every one-sided face is turned away, but the cell face is
    // still listed (its emitter draws the cell's blocks) with the eye behind it.
    ListVisibleFaces(view, 0, Offset(0, 0, -300));
    EXPECT_EQ(Listed(view), (std::vector<int16_t>{2}));
    EXPECT_EQ(cell.eyeBehind, 1);

    // The cell-face walk lists only the cell faces.
    VisibleFaces().Clear();
    BspCellFaceList(view, 0, 0, Offset(0, 0, 300));
    EXPECT_EQ(Listed(view), (std::vector<int16_t>{2}));
    EXPECT_EQ(cell.eyeBehind, 0);
    RemoveNestCell(handle);
}

TEST_F(FaceLists, FullListsDropAndCountAndLoopsEnd) {
    TestShape many;
    for (int i = 0; i < 600; ++i)
        many.SquareZ(1, 0, 10, kFaceTwoSided);
    many.chainHeads = 600;
    const ShapeView view = many.View(0);
    ListVisibleFaces(view, 0, Offset(0, 0, -100));
    EXPECT_EQ(VisibleFaces().count, kVisibleFaceCapacity);
    EXPECT_EQ(RenderStatistics().facesDropped, 600u - kVisibleFaceCapacity);
    EXPECT_EQ(Listed(view)[511], 511);

    // Children and chains that lead back into the tree end the walk.
    ResetRenderStatistics();
    TestShape loop = Slabs(kFaceTwoSided);
    loop.faces[1].backChild = 0;
    loop.faces[2].nextFace = 2;
    loop.chainHeads = 3;
    const ShapeView looped = loop.View(kObjCanHostGuests);
    ListVisibleFaces(looped, 0, Offset(0, 0, 300));
    EXPECT_LE(VisibleFaces().count, 2 * loop.faces.size());
    const ShapeView chains = loop.View(0);
    ListVisibleFaces(chains, 0, Offset(0, 0, 300));
    EXPECT_LE(VisibleFaces().count, 2 * loop.faces.size());
    EXPECT_EQ(RenderStatistics().facesDropped, 0u);

    // A tree as deep as it has faces, each behind the one before it, is
    // walked as far as the stack allows and fills the list.
    TestShape deep;
    for (int i = 0; i < 20000; ++i)
        deep.SquareZ(1, static_cast<int16_t>(-i), 10, kFaceTwoSided);
    for (int i = 0; i + 1 < 20000; ++i)
        deep.faces[static_cast<size_t>(i)].backChild = static_cast<int16_t>(i + 1);
    const ShapeView deepView = deep.View(kObjCanHostGuests);
    ListVisibleFaces(deepView, 0, Offset(0, 0, 100));
    EXPECT_EQ(VisibleFaces().count, kVisibleFaceCapacity);
    EXPECT_GT(RenderStatistics().facesDropped, 0u);
}

// --- Ranges ----------------------------------------------------------------

TEST(DrawRanges, RangeOfADrawTable) {
    struct Case {
        int32_t distance, radius;
        int16_t e;
        int32_t shapeNear, shapeFar;
        uint8_t depthShift;
        int16_t shift, scale;
        int32_t nearBound, farBound;
    };
    constexpr int32_t kFar = kRangeLimit;
    const Case cases[] = {
        // Fits 15 bits: no shift; the near bound rises to r + q.
        {10000, 100, 0, 0, kFar, 0, 0, 0, 2600, 26133},
        // One halving.
        {30000, 100, 0, 0, kFar, 0, 1, -1, 26137, 52348},
        // Scale exponent 3: two halvings, no near raise (e >= 2).
        {10000, 100, 3, 0, kFar, 0, 2, 1, 6476, 13026},
        // Negative exponent: the sum is shifted right first.
        {10000, 100, -2, 0, kFar, 0, 0, -2, 2600, 104776},
        // The shape's own distances, scaled by the depth shift, bound it.
        {10000, 100, 0, 0, 20000, 0, 0, 0, 2600, 19999},
        {30000, 100, 0, 10000, kFar, 2, 1, -1, 40000, 52348},
        {30000, 100, 0, 0, 5000, 2, 1, -1, 26137, 19999},
    };
    for (const Case& c : cases) {
        const RangeInput in{c.radius, c.e, c.shapeNear, c.shapeFar, c.depthShift};
        const DrawRange r = ComputeDrawRange(in, c.distance, c.distance / 4);
        EXPECT_EQ(r.pointShift, c.shift) << c.distance << " e " << c.e;
        EXPECT_EQ(r.scale, c.scale) << c.distance << " e " << c.e;
        EXPECT_EQ(r.nearBound, c.nearBound) << c.distance << " e " << c.e;
        EXPECT_EQ(r.farBound, c.farBound) << c.distance << " e " << c.e;
    }
}

TEST(DrawRanges, TheRangeCoversTheDistanceItWasMadeFor) {
    // (Distances for which (d + q + r) << e still fits 31 bits.)
    for (int32_t d = 1000; d < 50000000; d += d / 3 + 7) {
        for (const int16_t e : {int16_t{-3}, int16_t{0}, int16_t{2}, int16_t{5}}) {
            const RangeInput in{500, e, 0, kRangeLimit, 0};
            const DrawRange r = ComputeDrawRange(in, d, d / 4);
            EXPECT_GE(r.farBound, d) << d << " e " << e;
            // ... and a distance inside it keeps the shifted eye offset in 15 bits.
            const int32_t farthest = r.farBound + r.farBound / 4 + in.radius;
            const int64_t u = e - r.pointShift >= 0 ? int64_t{farthest} << (e - r.pointShift)
                                                    : int64_t{farthest} >> (r.pointShift - e);
            EXPECT_LT(u, 32768) << d << " e " << e;
        }
    }
}

TEST(DrawRanges, NearShiftAndNearRange) {
    struct Shift {
        int32_t sum;
        int16_t k;
    };
    const Shift shifts[] = {{162, 14}, {1, 21}, {(1 << 21) - 1, 1}, {1 << 21, 0},
                            {(1 << 22) - 1, 0}, {1 << 22, -1}, {1 << 30, -9}, {0, 21}};
    for (const Shift& s : shifts)
        EXPECT_EQ(ComputeNearShift(s.sum, 0, 0), s.k) << s.sum;

    // Distance 50, radius 100: the near method's own limits and q + r - 1.
    const RangeInput in{100, 0, 0, kRangeLimit, 0};
    const int16_t k = ComputeNearShift(50, 12, 100);
    EXPECT_EQ(k, 14);
    const DrawRange r = ComputeDrawRangeNear(in, 50, 12, k);
    EXPECT_EQ(r.pointShift, 0);
    EXPECT_EQ(r.nearBound, (127 - 100) * 4 / 5 + 4);
    EXPECT_EQ(r.farBound, 12 + 100 - 1);
}

TEST(DrawRanges, DistancesPastThirtyOneBitsEnd) {
    const RangeInput in{100000, 4, 0, kRangeLimit, 0};
    const DrawRange r = ComputeDrawRange(in, 0x7FFF0000, 0x7FFF0000 / 4);
    EXPECT_LE(r.pointShift, 31);
    EXPECT_LE(ComputeNearShift(0x7FFF0000, 0x1FFFC000, 100000), 21);
}

// --- Drawing into a frame --------------------------------------------------

class ShapeDraws : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Configure(640, 480);
        rendertest::CentrePane(pane, View(), 640, 480);
        rendertest::MakeCurrentPane(pane);
        Render().emitters = kEmitSingle;
        // The scales a 640-pixel pane gets (screen y runs down); the depth
        // shift magnifies by 8.
        SetProjection(188, -188, 3);
        SetNearPlaneScales(188, -188);
        sky = colours.Add(90, 120, 200);
        const uint8_t rgb[8][3] = {{200, 40, 40},  {40, 200, 40},  {40, 40, 200}, {200, 200, 40},
                                   {200, 40, 200}, {40, 200, 200}, {250, 250, 250}, {20, 20, 20}};
        for (int i = 0; i < 8; ++i)
            faceColours[i] = colours.Add(rgb[i][0], rgb[i][1], rgb[i][2]);
    }
    void LookFrom(WorldPoint eye, WorldPoint at = {0, 0, 0}) {
        RotationMatrix m;
        LookAtMatrix(&eye, &at, &m);
        Render().camera = Placement{m, eye};
        HeadingOnlyPlacement(&Render().camera, &Render().viewPlacement);
    }
    void Frame() {
        static constexpr int16_t kWhole[8] = {-1280, -960, 1279, -960, 1279, 960, -1280, 960};
        AddBackgroundPolygon(sky, 4, kWhole);
    }
    std::map<uint8_t, int> Histogram() const {
        std::map<uint8_t, int> h;
        for (int y = 0; y < display.height; ++y)
            for (int x = 0; x < display.width; ++x)
                ++h[display.At(x, y)];
        return h;
    }
    std::vector<uint8_t> DrawnFrame() {
        EndFrame();
        return display.pixels;
    }

    static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    }

    ViewPane pane;
    uint16_t sky = 0;
    uint16_t faceColours[8] = {};
};

TEST_F(ShapeDraws, ABoxShowsTheThreeFacesTurnedTowardTheEye) {
    TestShape box = Box(100, faceColours);
    const ShapeView view = box.View(0);
    LookFrom({-300, 250, -500});
    Frame();
    DrawStaticView(view, 0, 0, kIdentityPlacement);
    EndFrame();
    SavePng("shape_box");
    std::map<uint8_t, int> h = Histogram();
    for (const int face : {0, 3, 4})
        EXPECT_GT(h[IndexOf(faceColours[face])], 2000) << face;
    for (const int face : {1, 2, 5})
        EXPECT_EQ(h.count(IndexOf(faceColours[face])), 0u) << face;
    EXPECT_GT(h[IndexOf(sky)], 200000);
    // The box's centre lies at the screen's centre.
    EXPECT_NE(display.At(320, 240), IndexOf(sky));
    EXPECT_EQ(display.At(5, 5), IndexOf(sky));
}

TEST_F(ShapeDraws, BspSlabsAreOccludedNearestOnTop) {
    const uint16_t* c = faceColours;
    TestShape s;
    const int16_t z0 = s.SquareZ(c[0], 0, 80, kFaceTwoSided);
    const int16_t near = s.SquareZ(c[1], -60, 40, kFaceTwoSided);
    const int16_t far = s.SquareZ(c[2], 60, 120, kFaceTwoSided);
    s.faces[static_cast<size_t>(z0)].backChild = near;
    s.faces[static_cast<size_t>(z0)].frontChild = far;
    const ShapeView view = s.View(kObjCanHostGuests);

    // From -z the small square is nearest and shows at the centre; around it
    // the middle one, then the large one.
    LookFrom({0, 0, -500});
    Frame();
    DrawStaticView(view, 0, 0, kIdentityPlacement);
    EndFrame();
    SavePng("shape_bsp_below");
    // The squares' half sizes on screen: 188 h / ((500 + z) >> 3) quarter
    // pixels, 34, 60 and 80 pixels.
    EXPECT_EQ(display.At(320, 240), IndexOf(c[1]));
    EXPECT_EQ(display.At(320 + 45, 240), IndexOf(c[0]));
    EXPECT_EQ(display.At(320 + 70, 240), IndexOf(c[2]));
    EXPECT_EQ(display.At(320 + 100, 240), IndexOf(sky));

    // From +z the large square is nearest and covers the others.
    View()->Reset();
    LookFrom({0, 0, 500});
    Frame();
    DrawStaticView(view, 0, 0, kIdentityPlacement);
    EndFrame();
    SavePng("shape_bsp_above");
    const std::map<uint8_t, int> h = Histogram();
    EXPECT_EQ(h.count(IndexOf(c[0])), 0u);
    EXPECT_EQ(h.count(IndexOf(c[1])), 0u);
    EXPECT_EQ(display.At(320, 240), IndexOf(c[2]));
}

TEST_F(ShapeDraws, PosedAndNearDrawsMatchTheStaticDraw) {
    TestShape box = Box(100, faceColours);
    LookFrom({-300, 250, -500}, {40, 0, 100});
    const Placement at{kIdentityMatrix, {40, 0, 100}};

    Frame();
    DrawStaticView(box.View(0), 0, 0, at);
    const std::vector<uint8_t> still = DrawnFrame();

    View()->Reset();
    Frame();
    DrawPosedView(box.View(kObjDynamicPose), 0, 0, at);
    // The relative placement truncates its offset where the static draw
    // rounds: the edges may move by a pixel, nothing else.
    EXPECT_LT(Differing(DrawnFrame(), still), 600);

    // The near form: 32-bit camera points, the eye offset 2^12 finer (the
    // near shift of a sum of about 1000).
    View()->Reset();
    Frame();
    DrawNearView(box.View(0), 0, 0, 12, at);
    EXPECT_LT(Differing(DrawnFrame(), still), 400);  // only along the edges

    // A posed box turned a quarter turn about y shows the faces a static box
    // with the turned points shows.
    RotationMatrix turn;
    MatrixRotY(16384, &turn);
    TestShape turned = Box(100, faceColours);
    turned.View(0);
    RotatePoints(static_cast<uint16_t>(turned.points.size()), turned.points.data(),
                 turned.points.data(), &turn);
    const ShapeView turnedView{nullptr, turned.faces.data(), 6, 6, turned.points.data(), 14, 8, 0, 0};
    View()->Reset();
    Frame();
    DrawStaticView(turnedView, 0, 0, at);
    const std::vector<uint8_t> rotatedPoints = DrawnFrame();
    View()->Reset();
    Frame();
    DrawPosedView(box.View(kObjDynamicPose), 0, 0, Placement{turn, at.position});
    EXPECT_LT(Differing(DrawnFrame(), rotatedPoints), 600);
}

TEST_F(ShapeDraws, AFarObjectIsDrawnWithItsPointShift) {
    // The same box 64 times larger and 64 times farther, drawn with the
    // range's own set-up, gives the same picture as the small near one.
    TestShape small = Box(100, faceColours);
    LookFrom({-300, 250, -500});
    Frame();
    DrawStaticView(small.View(0), 0, 0, kIdentityPlacement);
    const std::vector<uint8_t> expected = DrawnFrame();

    TestShape large = Box(6400, faceColours);
    const int32_t distance = 64 * 707;
    const DrawRange r = ComputeDrawRange(RangeInput{11085, 0, 0, kRangeLimit, 0}, distance, distance / 4);
    ASSERT_GT(r.pointShift, 0);
    View()->Reset();
    LookFrom({-300 * 64, 250 * 64, -500 * 64});
    Frame();
    DrawStaticView(large.View(0), r.pointShift, r.scale, kIdentityPlacement);
    EXPECT_LT(Differing(DrawnFrame(), expected), 600);
}

// A light's dot grows as it nears (size 1 beyond 9000, 2 beyond 4000, else
// 3), whichever draw brings its points: the near draw's camera points are
// finer by its near shift, and the sizes read them back to world units.
TEST_F(ShapeDraws, LightPointsAreSizedByTheirDepthInTheStaticAndTheNearDraw) {
    struct Case {
        int32_t depth;
        int size;
    };
    const Case cases[] = {{3000, 3}, {6000, 2}, {12000, 1}};
    const uint16_t lamp = faceColours[6];
    for (const bool nearDraw : {false, true}) {
        for (const Case& c : cases) {
            TestShape light;
            light.Face(lamp, {light.Vertex(0, 0, 0)}, {0, 0, -16384}, kFaceTwoSided);
            light.faces[0].cell = kSpecialFace;
            light.chainHeads = 1;
            View()->Reset();
            std::fill(display.pixels.begin(), display.pixels.end(), 0);
            LookFrom({0, 0, -c.depth});
            Frame();
            if (nearDraw)
                DrawNearView(light.View(0), 0, 0, ComputeNearShift(c.depth, c.depth / 4, 10),
                             kIdentityPlacement);
            else
                DrawStaticView(light.View(0), 0, 0, kIdentityPlacement);
            EndFrame();
            int size = 0;
            while (size < 6 && display.At(320 + size, 240) == IndexOf(lamp))
                ++size;
            EXPECT_EQ(size, c.size) << c.depth << (nearDraw ? " near" : " static");
        }
    }
}

TEST_F(ShapeDraws, ShapesPastThePointBuffersAreDroppedAndCounted) {
    TestShape big;
    for (int i = 0; i < kShapePointCapacity + 1; ++i)
        big.Vertex(0, 0, 0);
    big.Face(faceColours[0], {0, 1, 2}, {0, 0, -16384});
    big.chainHeads = 1;
    LookFrom({0, 0, -500});
    const uint16_t priority = View()->Priority();
    DrawStaticView(big.View(0), 0, 0, kIdentityPlacement);
    EXPECT_EQ(View()->Priority(), priority);
    EXPECT_EQ(RenderStatistics().shapesDropped, 1u);
}

// A world object made before any world; its PreDraw answers as told.
class Drawn : public CWorldObject {
public:
    Drawn() : CWorldObject(nullptr, 1, kIdentityPlacement) { flags = 0; }
    int16_t PreDraw(int16_t) override {
        ++asked;
        return answer;
    }
    int asked = 0;
    int16_t answer = 0;
};

TEST_F(ShapeDraws, TheSetUpDrawPicksTheMethodAndTheBounds) {
    struct Case {
        int32_t distance;
        int16_t e;
        uint32_t flags;
        ShapeDrawMethod method;
    };
    const Case cases[] = {
        {707, 0, 0, &DrawStaticShape},
        {707, 0, kObjDynamicPose, &DrawPosedShape},
        {200, 0, 0, &DrawNearShape},                  // d - q < r
        {200, 0, kObjDynamicPose, &DrawPosedShape},   // near, but posed
        {200, 2, 0, &DrawStaticShape},                // near, but a coarse scale
    };
    const RotationMatrix noTurn = kIdentityMatrix;
    for (const Case& c : cases) {
        TestShape box = Box(static_cast<int16_t>(100 << c.e), faceColours);
        ShapeImage image(box, c.e);
        Drawn owner;
        owner.flags = c.flags;
        owner.radius = 173;
        owner.drawKey = c.distance;
        owner.placement = Placement{noTurn, {0, 0, 0}};
        CShapeInstance instance(&image.record, &owner);
        owner.currentShape = &instance;

        View()->Reset();
        LookFrom({-300, 250, -500});
        if (c.distance < 707)
            LookFrom({-85, 70, -141});
        Frame();
        DrawShapeInstance(&instance);
        EXPECT_EQ(owner.drawMethod, c.method) << c.distance << " e " << c.e;
        if (c.method == &DrawPosedShape && c.distance == 200) {
            // A near posed object keeps the general range, whose near bound
            // is raised to r + q: it is set up again on every draw.
            EXPECT_EQ(owner.nearDrawBound, 173 + 50);
        } else {
            EXPECT_LE(owner.nearDrawBound, c.distance);
            EXPECT_GE(owner.farDrawBound, c.distance);
        }
        EXPECT_EQ(owner.asked, 0);  // the object's drawing asks PreDraw itself
        EndFrame();
        EXPECT_NE(display.At(320, 240), IndexOf(sky)) << c.distance << " e " << c.e;

        // The installed method draws the same picture again.
        const std::vector<uint8_t> first = display.pixels;
        View()->Reset();
        Frame();
        owner.drawMethod(&instance);
        EXPECT_LT(Differing(DrawnFrame(), first), 50);
    }
}

TEST_F(ShapeDraws, ADrawMethodAsksPreDrawFirst) {
    TestShape box = Box(100, faceColours);
    ShapeImage image(box, 0);
    Drawn owner;
    owner.radius = 173;
    owner.drawKey = 707;
    CShapeInstance instance(&image.record, &owner);
    LookFrom({-300, 250, -500});
    SetDrawRange(&instance, 0);
    ASSERT_EQ(owner.drawMethod, &DrawStaticShape);
    EXPECT_EQ(View()->EdgesTaken(), 0u);  // set up, not drawn

    owner.flags = kObjPreDraw;
    owner.answer = 1;
    owner.drawMethod(&instance);
    EXPECT_EQ(owner.asked, 1);
    EXPECT_EQ(View()->EdgesTaken(), 0u);
    owner.answer = 0;
    owner.drawMethod(&instance);
    EXPECT_EQ(owner.asked, 2);
    EXPECT_GT(View()->EdgesTaken(), 0u);

    // Keeping the method: only the bounds are made anew.
    owner.drawMethod = nullptr;
    owner.drawKey = 100000;
    SetDrawRange(&instance, 1);
    EXPECT_EQ(owner.drawMethod, nullptr);
    EXPECT_GE(owner.farDrawBound, 100000);
}

} // namespace

namespace {

// A ground square of 40000 shape units a side at y = 0, a shape unit being
// 128 world units (e = -7), seen from 200000 units up along the diagonal.
class GroundDraws : public ShapeDraws {
protected:
    void SetUp() override {
        ShapeDraws::SetUp();
        ground.Face(faceColours[1],
                    {ground.Vertex(-20000, 0, -20000), ground.Vertex(20000, 0, -20000),
                     ground.Vertex(20000, 0, 20000), ground.Vertex(-20000, 0, 20000)},
                    {0, 16384, 0});
        ground.chainHeads = 1;
        LookFrom({0, 200000, 0}, {1000000, 0, 1000000});
    }
    ShapeView Ground() {
        ShapeView v = ground.View(0);
        v.scaleExponent = -7;
        return v;
    }
    // The colours met going up the centre column from the bottom, each once.
    std::vector<uint8_t> ColumnColours() const {
        std::vector<uint8_t> seen;
        for (int y = display.height - 1; y >= 0; --y) {
            const uint8_t c = display.At(320, y);
            if (seen.empty() || seen.back() != c)
                seen.push_back(c);
        }
        return seen;
    }
    TestShape ground;
};

TEST_F(GroundDraws, TheGroundIsCutIntoOneBandPerDetailLevel) {
    const uint16_t* c = faceColours;
    struct Case {
        int16_t detail;
        std::vector<uint16_t> colours;  // near to far, then the sky
    };
    const Case cases[] = {
        {0, {c[1], sky}},
        {1, {c[1], c[2], sky}},
        {2, {c[1], c[2], c[3], sky}},
        {3, {c[1], c[2], c[3], c[4], sky}},
    };
    for (const Case& k : cases) {
        View()->Reset();
        Frame();
        const GroundBands bands{k.detail, {c[2], c[3], c[4]}};
        DrawGroundBandsView(Ground(), 0, -7, kIdentityPlacement, bands);
        EndFrame();
        if (k.detail == 3)
            SavePng("shape_ground_bands");
        std::vector<uint8_t> expected;
        for (const uint16_t colour : k.colours)
            expected.push_back(IndexOf(colour));
        EXPECT_EQ(ColumnColours(), expected) << "detail " << k.detail;
    }
}

TEST_F(GroundDraws, DepthsBeyondSixteenBitsLeaveTheGroundInOnePiece) {
    // With a scale of 2^20 every depth passes 16 bits and becomes 32767,
    // beyond every point: the ground keeps its own colour throughout.
    ShapeView v = Ground();
    v.scaleExponent = 20;
    const GroundBands bands{3, {faceColours[2], faceColours[3], faceColours[4]}};
    for (const int16_t scale : {int16_t{20}, int16_t{70}}) {
        View()->Reset();
        Frame();
        DrawGroundBandsView(v, 0, scale, kIdentityPlacement, bands);
        EndFrame();
        const std::map<uint8_t, int> h = Histogram();
        for (int b = 2; b <= 4; ++b)
            EXPECT_EQ(h.count(IndexOf(faceColours[b])), 0u) << scale;
    }
}

TEST_F(GroundDraws, TheNearFormCutsAtTheSameDepths) {
    const uint16_t* c = faceColours;
    const GroundBands bands{3, {c[2], c[3], c[4]}};
    Frame();
    DrawGroundBandsView(Ground(), 0, -7, kIdentityPlacement, bands);
    const std::vector<uint8_t> shortForm = DrawnFrame();
    View()->Reset();
    Frame();
    // World units << 0 in the 32-bit camera points.
    DrawGroundBandsNearView(Ground(), 0, -7, 0, kIdentityPlacement, bands);
    EXPECT_LT(Differing(DrawnFrame(), shortForm), 2000);
    SavePng("shape_ground_bands_near");
    EXPECT_EQ(ColumnColours().size(), 5u);
}

TEST_F(ShapeDraws, AHostReservesItsCellsBlocksBackToFront) {
    // Two host faces with cells, z = 0 (root) and z = 40, one-sided facing +z.
    TestShape host;
    const int16_t root = host.SquareZ(faceColours[0], 0, 80);
    const int16_t upper = host.SquareZ(faceColours[1], 40, 80);
    host.faces[static_cast<size_t>(root)].frontChild = upper;
    host.chainHeads = 0;
    CNestCell a{}, b{};
    a.frontCount = 3;
    a.backCount = 5;
    b.frontCount = 7;
    b.backCount = 11;
    const int16_t ha = AddNestCell(&a), hb = AddNestCell(&b);
    ASSERT_GE(hb, 0);
    ShapeImage image(host, 0);
    image.faces[static_cast<size_t>(root)].flags = kFaceGroundPatch;  // a face the nesting may use
    image.faces[static_cast<size_t>(upper)].flags = kFaceGroundPatch;
    Drawn owner;
    owner.flags = kObjCanHostGuests;
    owner.radius = 120;
    owner.drawKey = 500;
    CShapeInstance instance(&image.record, &owner);
    instance.faces[root].cell = ha;
    instance.faces[upper].cell = hb;

    // From above: the root's cell is farther, its back block first.
    LookFrom({0, 0, 500});
    View()->SetPriority(100);
    const uint32_t edges = View()->EdgesTaken();
    DrawWithGuests(&instance);
    EXPECT_EQ(a.farBase, 100);
    EXPECT_EQ(a.nearBase, 105);
    EXPECT_EQ(b.farBase, 108);
    EXPECT_EQ(b.nearBase, 119);
    EXPECT_EQ(View()->Priority(), 126);
    EXPECT_EQ(View()->EdgesTaken(), edges);

    // From below both cells have the eye behind: front blocks lie away from it.
    LookFrom({0, 0, -500});
    View()->SetPriority(200);
    DrawWithGuests(&instance);
    EXPECT_EQ(b.farBase, 200);
    EXPECT_EQ(b.nearBase, 207);
    EXPECT_EQ(a.farBase, 218);
    EXPECT_EQ(a.nearBase, 221);
    EXPECT_EQ(View()->Priority(), 226);
    RemoveNestCell(ha);
    RemoveNestCell(hb);
}

} // namespace

namespace {

TEST_F(ShapeDraws, SharedPointsDrawAsTheStaticShapeAndTurnOncePerTick) {
    TestShape box = Box(100, faceColours);
    const ShapeView view = box.View(0);
    LookFrom({-300, 250, -500});
    Frame();
    DrawStaticView(view, 0, 0, kIdentityPlacement);
    const std::vector<uint8_t> still = DrawnFrame();

    std::vector<ShortVector> cached(8);
    MultiCacheSlot slot{kCacheStale, cached.data(), 8};
    View()->Reset();
    Frame();
    DrawMultiView(view, slot, 7, 0, 0, kIdentityPlacement);
    EXPECT_EQ(slot.tick, 7u);
    EXPECT_LT(Differing(DrawnFrame(), still), 600);

    // A second object of the definition in the same tick finds the points
    // turned already, even though the camera moved; the next tick turns them.
    const std::vector<ShortVector> first = cached;
    LookFrom({300, 250, -500}, {200, 0, 0});
    DrawMultiView(view, slot, 7, 0, 0, Placement{kIdentityMatrix, {200, 0, 0}});
    EXPECT_EQ(std::memcmp(first.data(), cached.data(), 8 * sizeof(ShortVector)), 0);
    DrawMultiView(view, slot, 8, 0, 0, Placement{kIdentityMatrix, {200, 0, 0}});
    EXPECT_NE(std::memcmp(first.data(), cached.data(), 8 * sizeof(ShortVector)), 0);

    // A cache with room for fewer points than the shape is not drawn.
    ResetRenderStatistics();
    MultiCacheSlot small{kCacheStale, cached.data(), 7};
    DrawMultiView(view, small, 9, 0, 0, kIdentityPlacement);
    EXPECT_EQ(small.tick, kCacheStale);
    EXPECT_EQ(RenderStatistics().shapesDropped, 1u);
}

TEST_F(ShapeDraws, ABillboardKeepsFacingTheView) {
    TestShape box = Box(100, faceColours);
    const ShapeView view = box.View(0);
    std::vector<ShortVector> cached(8);
    struct Case {
        WorldPoint eye;
        int staticFace;  // what a plain box shows at the centre from there
    };
    const Case cases[] = {{{0, 0, -600}, 4}, {{600, 0, 0}, 1}, {{0, 0, 600}, 5}, {{-600, 0, 0}, 0}};
    uint32_t tick = 1;
    for (const Case& c : cases) {
        LookFrom(c.eye);
        View()->Reset();
        Frame();
        DrawStaticView(view, 0, 0, kIdentityPlacement);
        EndFrame();
        EXPECT_EQ(display.At(320, 240), IndexOf(faceColours[c.staticFace]));

        MultiCacheSlot slot{kCacheStale, cached.data(), 8};
        View()->Reset();
        Frame();
        DrawMultiBillboardView(view, slot, tick++, 0, 0, kIdentityPlacement);
        EndFrame();
        // The face turned toward a view of heading 0 always faces the eye.
        EXPECT_EQ(display.At(320, 240), IndexOf(faceColours[4])) << c.eye.x << " " << c.eye.z;
    }
}

} // namespace

namespace {

MultiPointCache gTestCache{};
MultiPointCache* TestCache(const CWorldObject*) {
    return &gTestCache;
}
GroundBands TestBands(const CWorldObject*) {
    return GroundBands{2, {1, 2, 3}};
}

TEST_F(ShapeDraws, InstalledMethodsFindTheirCacheBandsAndPlacement) {
    // A moving object is drawn between its previous and current placement.
    CMovingObject mover(nullptr, kFirstDynamicId, Placement{kIdentityMatrix, {100, 0, 0}});
    mover.previous.position = {-100, 0, 40};
    Render().interpolation = 128;
    const Placement between = DrawPlacement(mover);
    EXPECT_EQ(between.position.x, 0);
    EXPECT_EQ(between.position.z, 20);
    Render().interpolation = 256;
    EXPECT_EQ(DrawPlacement(mover).position.x, 100);

    // The shared-cache method takes its level's slot and the scenario's tick.
    TestShape box = Box(100, faceColours);
    ShapeImage image(box, 0);
    Drawn owner;
    owner.radius = 173;
    owner.drawKey = 707;
    CShapeInstance instance(&image.record, &owner);
    LookFrom({-300, 250, -500});
    SetDrawRange(&instance, 0);
    std::vector<ShortVector> cached(8);
    gTestCache = MultiPointCache{};
    gTestCache.slots[0] = MultiCacheSlot{kCacheStale, cached.data(), 8};
    std::unique_ptr<CScenario> scenario(new CScenario);
    scenario->tick = 40;

    DrawMultiShape(&instance);  // no cache query yet: nothing
    EXPECT_EQ(gTestCache.slots[0].tick, kCacheStale);
    SetMultiCacheQuery(&TestCache);
    Frame();
    DrawMultiShape(&instance);
    EXPECT_EQ(gTestCache.slots[0].tick, 40u);
    EndFrame();
    EXPECT_NE(display.At(320, 240), IndexOf(sky));
    scenario->tick = 41;
    DrawMultiBillboard(&instance);
    EXPECT_EQ(gTestCache.slots[0].tick, 41u);
    SetMultiCacheQuery(nullptr);

    // The ground method asks for its bands: detail 2 makes up to three parts
    // of the first face (here the box's -x face, seen from the eye).
    SetGroundBandQuery(&TestBands);
    View()->Reset();
    const uint32_t before = View()->EdgesTaken();
    DrawGroundBands(&instance);
    EXPECT_GT(View()->EdgesTaken(), before);
    SetGroundBandQuery(nullptr);
}

} // namespace
