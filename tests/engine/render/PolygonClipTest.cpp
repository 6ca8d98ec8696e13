#include "../core/EngineFixture.h"

#include "engine/core/Transform.h"
#include "engine/render/DisplayFunctions.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/RenderStats.h"

#include <gmock/gmock.h>

#include <array>
#include <vector>

using namespace sim;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Clipping = EngineTest;

using Pairs = std::vector<int16_t>;

// An index list as the image holds one: little-endian i16.
struct LeList {
    explicit LeList(const std::vector<int16_t>& v) {
        for (int16_t i : v) {
            bytes.push_back(static_cast<uint8_t>(i));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(i) >> 8));
        }
    }
    IndexList List() const { return IndexList(bytes.data(), static_cast<uint32_t>(bytes.size() / 2)); }
    std::vector<uint8_t> bytes;
};

std::vector<int16_t> Read(const SplitFace& f) {
    std::vector<int16_t> out;
    const IndexList list = f.List();
    for (uint16_t i = 0; i < f.count; ++i)
        out.push_back(list.At(i));
    return out;
}

// The four short stages in the chain order, as a pane receives a polygon.
Pairs ChainToPane(const Pairs& in) {
    int16_t a[2 * kPolygonPoints], b[2 * kPolygonPoints];
    auto n = static_cast<uint16_t>(in.size() / 2);
    n = ClipLeft(in.data(), n, a, kPolygonPoints);
    if (n)
        n = ClipRight(a, n, b, kPolygonPoints);
    if (n)
        n = ClipBottom(b, n, a, kPolygonPoints);
    if (n)
        n = ClipTopToPane(a, n, b, kPolygonPoints);
    return Pairs(b, b + 2 * n);
}

// The four long stages one after the other, each with room for `capacity`
// points: the pane pairs they write.
Pairs LongStagesToPane(const std::vector<ScreenPoint>& in, uint16_t capacity) {
    std::vector<ScreenPoint> a(capacity), b(capacity);
    std::vector<int16_t> out(2u * capacity);
    auto n = static_cast<uint16_t>(in.size());
    n = ClipLeftL(in.data(), n, a.data(), capacity);
    if (n)
        n = ClipRightL(a.data(), n, b.data(), capacity);
    if (n)
        n = ClipBottomL(b.data(), n, a.data(), capacity);
    if (n)
        n = ClipTopToPaneL(a.data(), n, out.data(), capacity);
    return Pairs(out.begin(), out.begin() + 2 * n);
}

// The same through the long stages.
Pairs ChainToPaneL(const Pairs& in) {
    std::vector<ScreenPoint> p;
    for (size_t i = 0; i < in.size(); i += 2)
        p.push_back({in[i], in[i + 1]});
    return LongStagesToPane(p, kPolygonPoints);
}

TEST_F(Clipping, EdgeStagesToAPane) {
    struct Case {
        const char* what;
        Pairs in;
        Pairs want;  // pane coordinates: origin at (left, top) = (0, 0)
    };
    const Case cases[] = {
        {"inside", {10, 10, 90, 10, 90, 90, 10, 90}, {10, 10, 90, 10, 90, 90, 10, 90}},
        {"left of it", {-50, 10, -10, 10, -10, 90, -50, 90}, {}},
        {"right of it", {110, 10, 150, 10, 150, 90}, {}},
        {"below it", {10, 101, 90, 101, 50, 150}, {}},
        {"above it", {10, -1, 90, -1, 50, -50}, {}},
        {"across the left", {-20, 10, 20, 10, 20, 50, -20, 50}, {0, 10, 20, 10, 20, 50, 0, 50}},
        {"across the right",
         {80, 10, 120, 10, 120, 50, 80, 50},
         {80, 10, 100, 10, 100, 50, 80, 50}},
        {"across the bottom",
         {10, 80, 50, 80, 50, 120, 10, 120},
         {10, 100, 10, 80, 50, 80, 50, 100}},
        {"across the top", {10, -20, 50, -20, 50, 20, 10, 20}, {10, 0, 50, 0, 50, 20, 10, 20}},
        {"over the top-left corner",
         {-10, 20, 20, -10, 30, 30},
         {0, 22, 0, 10, 10, 0, 22, 0, 30, 30}},
        {"on the limits", {0, 0, 100, 0, 100, 100, 0, 100}, {0, 0, 100, 0, 100, 100, 0, 100}},
        {"touching the left with a vertex", {0, 50, -30, 20, -30, 80}, {0, 50, 0, 50, 0, 50}},
        {"truncated toward zero", {-10, 0, 20, 10, 20, 60, -10, 50}, {0, 3, 20, 10, 20, 60, 0, 53}},
    };
    CurrentClipRect() = {0, 0, 100, 100};
    for (const Case& c : cases) {
        EXPECT_EQ(ChainToPane(c.in), c.want) << c.what;
        EXPECT_EQ(ChainToPaneL(c.in), c.want) << c.what << " (long)";
    }
}

TEST_F(Clipping, TheChainToThePaneAnswersAsItsFourStagesDo) {
    // Polygons wholly inside, on the limits, a unit off them, across them,
    // outside, wholly beyond one limit, and with more points than the
    // stages' room, in a pane away from the origin; ClipToPaneL must write
    // what the four stages write, answer their count and count the same
    // overflows.
    CurrentClipRect() = {40, -60, 300, 200};
    uint32_t seed = 12345;
    const auto draw = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    constexpr uint16_t kRoom = 12;
    int inside = 0, cut = 0, beyond = 0;
    for (int round = 0; round < 4000; ++round) {
        const auto count = static_cast<uint16_t>(draw(0, 15));
        const int32_t spread = round % 3 == 0 ? 100 : 400;
        std::vector<ScreenPoint> in;
        for (uint16_t i = 0; i < count; ++i) {
            ScreenPoint p{draw(-60 - spread, 200 + spread), draw(40 - spread, 300 + spread)};
            if (round % 2 == 0)  // on or within the limits
                p = {draw(-60, 200), draw(40, 300)};
            if (round % 4 == 1) {  // near them: on a limit or one unit either side of it
                const int32_t xs[] = {-61, -60, -59, 199, 200, 201};
                const int32_t ys[] = {39, 40, 41, 299, 300, 301};
                p = {draw(0, 2) == 0 ? xs[draw(0, 5)] : draw(-59, 199),
                     draw(0, 2) == 0 ? ys[draw(0, 5)] : draw(41, 299)};
            }
            if (round % 8 == 3) {  // beyond one limit, from a unit to far, across the others
                const int32_t far = draw(1, 3) == 1 ? 1 : draw(1, 500);
                const int32_t x = draw(-60 - spread, 200 + spread);
                const int32_t y = draw(40 - spread, 300 + spread);
                switch (round / 8 % 4) {
                case 0:
                    p = {-60 - far, y};
                    break;
                case 1:
                    p = {200 + far, y};
                    break;
                case 2:
                    p = {x, 300 + far};
                    break;
                default:
                    p = {x, 40 - far};
                    break;
                }
            }
            in.push_back(p);
        }
        ScreenPoint a[kRoom], b[kRoom];
        int16_t got[2 * kRoom];
        const uint32_t overflowsBefore = RenderStatistics().outlineOverflows;
        const Pairs want = LongStagesToPane(in, kRoom);
        const auto n = static_cast<uint16_t>(want.size() / 2);
        const uint32_t overflows = RenderStatistics().outlineOverflows - overflowsBefore;
        const uint16_t m = ClipToPaneL(in.data(), count, a, b, got, kRoom);
        ASSERT_EQ(m, n) << "round " << round;
        ASSERT_EQ(Pairs(got, got + 2 * m), want) << "round " << round;
        ASSERT_EQ(RenderStatistics().outlineOverflows - overflowsBefore - overflows, overflows)
            << "round " << round;
        bool within = count > 0;
        for (const ScreenPoint& p : in)
            within = within && p.x >= -60 && p.x <= 200 && p.y >= 40 && p.y <= 300;
        inside += within && count <= kRoom;
        cut += !within && n > 0;
        beyond += round % 8 == 3 && count > 0;
    }
    // Every way was taken often.
    EXPECT_GT(inside, 500);
    EXPECT_GT(cut, 500);
    EXPECT_GT(beyond, 400);
    // Limits that hold no point, crossed in x or in y: nothing comes out of
    // a square beyond the left (top) limit and within the other ones.
    struct Empty {
        ClipRect limits;
        ScreenPoint square[4];
    };
    const Empty empties[] = {
        {{40, 200, 300, -60}, {{210, 100}, {250, 100}, {250, 200}, {210, 200}}},
        {{300, -60, 40, 200}, {{0, 310}, {100, 310}, {100, 350}, {0, 350}}},
    };
    for (const Empty& e : empties) {
        CurrentClipRect() = e.limits;
        ScreenPoint a[kRoom], b[kRoom];
        int16_t pane[2 * kRoom];
        EXPECT_EQ(ClipToPaneL(e.square, 4, a, b, pane, kRoom), 0);
    }
}

TEST_F(Clipping, IntersectionsRoundTowardZeroOnBothSides) {
    // From (-10, 0) toward (20, +-10): the crossing at x = 0 lies at
    // y = +-10/3 and becomes +-3.
    CurrentClipRect() = {-100, 0, 100, 100};
    const int16_t up[] = {-10, 0, 20, 10, 20, -10};
    int16_t out[12];
    ASSERT_EQ(ClipLeft(up, 3, out, 6), 4);
    EXPECT_THAT(std::vector<int16_t>(out, out + 8),
                ElementsAreArray({0, -3, 0, 3, 20, 10, 20, -10}));
}

TEST_F(Clipping, TheTranslatingStageMovesTheTopLeftLimitToTheOrigin) {
    CurrentClipRect() = {-100, -200, 100, 200};
    const int16_t in[] = {-200, -100, 0, -100, 0, 0};
    int16_t out[6];
    ASSERT_EQ(ClipTopToPane(in, 3, out, 3), 3);
    EXPECT_THAT(out, ElementsAreArray({0, 0, 200, 0, 200, 100}));
    const ScreenPoint inL[] = {{-200, -50}, {0, -150}, {0, 0}};
    int16_t outL[8];
    ASSERT_EQ(ClipTopToPaneL(inL, 3, outL, 4), 4);
    // The crossings on the top limit get y = 0 exactly.
    EXPECT_THAT(outL, ElementsAreArray({0, 50, 100, 0, 200, 0, 200, 100}));
}

TEST_F(Clipping, LongStagesComputeBeyondSixteenBits) {
    CurrentClipRect() = {-30000, 0, 30000, 30000};
    const ScreenPoint in[] = {{-100000, 0}, {100000, 50000}, {100000, -50000}};
    ScreenPoint out[6];
    ASSERT_EQ(ClipLeftL(in, 3, out, 6), 4);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].y, -25000);
    EXPECT_EQ(out[1].x, 0);
    EXPECT_EQ(out[1].y, 25000);
}

TEST_F(Clipping, AStageThatWouldPassItsCapacityWritesNothingBeyondIt) {
    CurrentClipRect() = {0, 100, 1000, 1000};
    std::vector<int16_t> zigzag;
    for (int i = 0; i < 40; ++i) {
        zigzag.push_back(static_cast<int16_t>((i & 1) ? 10 : 200));
        zigzag.push_back(static_cast<int16_t>(i));
    }
    std::vector<int16_t> out(2 * 40 + 8, 0x7777);
    EXPECT_EQ(ClipLeft(zigzag.data(), 40, out.data(), 40), 0);
    EXPECT_EQ(out[80], 0x7777);
    EXPECT_EQ(RenderStatistics().outlineOverflows, 1u);
    std::vector<int16_t> room(2 * 60);
    EXPECT_EQ(ClipLeft(zigzag.data(), 40, room.data(), 60), 60);
}

TEST_F(Clipping, TheHostsClipLeavesTheEnginesLimitsAlone) {
    const ClipRect engine = {-7, -8, 9, 10};
    CurrentClipRect() = engine;
    const int16_t rect[] = {0, 0, 100, 100};  // top, left, bottom, right
    auto same = [&] {
        const ClipRect& r = CurrentClipRect();
        return r.top == engine.top && r.left == engine.left && r.bottom == engine.bottom &&
               r.right == engine.right;
    };
    const int16_t outside[] = {-50, 10, -10, 10, -10, 90};
    int16_t out[14];
    EXPECT_EQ(SimClipPolygon(outside, 3, out, rect), 0);
    EXPECT_TRUE(same());

    const int16_t across[] = {-20, 10, 20, 10, 20, 150, -20, 150};
    int16_t across_out[16];
    ASSERT_EQ(SimClipPolygon(across, 4, across_out, rect), 4);
    EXPECT_THAT(std::vector<int16_t>(across_out, across_out + 8),
                ElementsAreArray({0, 100, 0, 10, 20, 10, 20, 100}));
    EXPECT_TRUE(same());

    // A concave outline gains more than four points: refused rather than
    // written past the room the host gives (count + 4 points).
    std::vector<int16_t> comb;
    for (int i = 0; i < 20; ++i) {
        comb.push_back(static_cast<int16_t>(i * 5));
        comb.push_back(static_cast<int16_t>((i & 1) ? 50 : 150));
    }
    std::vector<int16_t> combOut(2 * 24 + 4, 0x5555);
    EXPECT_EQ(SimClipPolygon(comb.data(), 20, combOut.data(), rect), 0);
    EXPECT_EQ(combOut[48], 0x5555);
    EXPECT_TRUE(same());
    EXPECT_EQ(SimClipPolygon(comb.data(), 0, combOut.data(), rect), 0);
}

class NearClip : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetProjection(256, 256, 4);  // near plane z = 16
        SetNearPlaneScales(256, 256);
    }
    static ScreenPoint Project(const ShortVector& c) {
        const int32_t z = c.z >> 4;
        if (z <= 0)
            return {kBehindEye, 0};
        return {256 * c.x / z, 256 * c.y / z};
    }
    template <class Camera>
    std::vector<ScreenPoint> Clip(const std::vector<Camera>& camera, int16_t* behind) {
        std::vector<ScreenPoint> projected;
        for (const Camera& c : camera)
            projected.push_back(Project(
                {static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), static_cast<int16_t>(c.z)}));
        std::vector<int16_t> indices;
        for (size_t i = 0; i < camera.size(); ++i)
            indices.push_back(static_cast<int16_t>(i));
        ScreenPoint out[8];
        auto n = static_cast<uint16_t>(camera.size());
        const LeList list(indices);
        if constexpr (std::is_same_v<Camera, ShortVector>)
            *behind = NearClipProject(&n, camera.data(), list.List(), projected.data(), out, 8);
        else
            *behind = NearClipProjectL(&n, camera.data(), list.List(), projected.data(), out, 8);
        return std::vector<ScreenPoint>(out, out + n);
    }
};

MATCHER_P2(At, x, y, "") {
    return arg.x == x && arg.y == y;
}

TEST_F(NearClip, TrianglesWithZeroToThreeVerticesBehind) {
    int16_t behind = -1;
    const ShortVector a{0, 0, 100}, b{50, 0, 100};
    // C behind: a quadrilateral that starts with the crossing C->A.
    auto quad = Clip(std::vector<ShortVector>{a, b, {0, 50, 0}}, &behind);
    EXPECT_EQ(behind, 1);
    EXPECT_THAT(quad,
                ElementsAre(At(0, 42 * 256), At(0, 0), At(256 * 50 / 6, 0), At(8 * 256, 42 * 256)));
    // B and C behind: still a triangle.
    auto tri = Clip(std::vector<ShortVector>{a, {50, 0, 0}, {0, 50, 0}}, &behind);
    EXPECT_EQ(behind, 1);
    EXPECT_EQ(tri.size(), 3u);
    // All behind.
    EXPECT_TRUE(
        Clip(std::vector<ShortVector>{{0, 0, 15}, {5, 0, 0}, {0, 5, -100}}, &behind).empty());
    EXPECT_EQ(behind, 1);
    // Every vertex on the near plane is in front.
    auto onPlane = Clip(std::vector<ShortVector>{{0, 0, 16}, {5, 0, 16}, {0, 5, 16}}, &behind);
    EXPECT_EQ(behind, 0);
    EXPECT_THAT(onPlane, ElementsAre(At(0, 0), At(5 * 256, 0), At(0, 5 * 256)));
}

TEST_F(NearClip, ShortAndLongFormsRoundDifferently) {
    int16_t behind = 0;
    // B (0, 50, 0) -> F (0, 0, 90): y = 50 - 800 / 90 = 41.1 on the plane.
    // Short: the quotient truncates first (42), then the scale; long: the
    // scaled double (41.11 x 256) truncates.
    auto s = Clip(std::vector<ShortVector>{{0, 0, 90}, {9, 0, 90}, {0, 50, 0}}, &behind);
    auto l = Clip(std::vector<WorldPoint>{{0, 0, 90}, {9, 0, 90}, {0, 50, 0}}, &behind);
    ASSERT_EQ(s.size(), 4u);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(s[0].y, 42 * 256);
    EXPECT_EQ(l[0].y, 10524);
}

TEST_F(NearClip, AnOutlineBeyondTheOutputIsRefused) {
    // Eight vertices alternating in front and behind cross the plane eight
    // times: twelve points for a buffer of eight.
    std::vector<ShortVector> zig;
    for (int i = 0; i < 8; ++i)
        zig.push_back({static_cast<int16_t>(i), 0, static_cast<int16_t>((i & 1) ? 0 : 100)});
    int16_t behind = 0;
    EXPECT_TRUE(Clip(zig, &behind).empty());
    EXPECT_EQ(RenderStatistics().outlineOverflows, 1u);
}

class Split : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetProjection(256, 256, 2);
    }
};

TEST_F(Split, AFaceAcrossTheDepthIsCutIntoANearAndAFarPart) {
    ShortVector camera[8] = {{0, 0, 50}, {10, 0, 50}, {10, 4, 150}, {0, 4, 150}};
    ScreenPoint projected[8] = {};
    uint16_t next = 4;
    const LeList indices({0, 1, 2, 3});
    uint8_t la[16], lb[16];
    SplitFace a{la, 8, 0}, b{lb, 8, 0};
    SplitAtDepth(100, camera, projected, &next, 8, indices.List(), 4, &a, &b);
    EXPECT_EQ(next, 6);
    EXPECT_THAT(Read(a), ElementsAre(4, 0, 1, 5));
    EXPECT_THAT(Read(b), ElementsAre(4, 5, 2, 3));
    EXPECT_EQ(camera[4].z, 100);
    EXPECT_EQ(camera[4].y, 2);
    EXPECT_EQ(camera[5].x, 10);
    EXPECT_EQ(projected[5].x, 256 * 10 / 25);  // depth >> depth shift = 25
    EXPECT_EQ(projected[5].y, 256 * 2 / 25);

    // Wholly nearer: no far part, no new vertex.  A vertex at the depth is far.
    ShortVector nearFace[4] = {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}};
    next = 3;
    SplitAtDepth(100, nearFace, projected, &next, 4, indices.List(), 3, &a, &b);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(next, 3);
    ShortVector atDepth[4] = {{0, 0, 100}, {1, 0, 100}, {0, 1, 100}};
    SplitAtDepth(100, atDepth, projected, &next, 4, indices.List(), 3, &a, &b);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(b.count, 3);
}

TEST_F(Split, TheLongFormAndAFullPointArray) {
    WorldPoint camera[5] = {{0, 0, 50}, {10, 0, 50}, {10, 3, 150}, {0, 3, 150}};
    ScreenPoint projected[5] = {};
    uint16_t next = 4;
    const LeList indices({0, 1, 2, 3});
    uint8_t la[16], lb[16];
    SplitFace a{la, 8, 0}, b{lb, 8, 0};
    // Room for one new point only: the cut needs two.
    SplitAtDepthL(100, camera, projected, &next, 5, indices.List(), 4, &a, &b);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(RenderStatistics().outlineOverflows, 1u);
    WorldPoint roomy[6] = {{0, 0, 50}, {10, 0, 50}, {10, 3, 150}, {0, 3, 150}};
    ScreenPoint projected6[6] = {};
    next = 4;
    SplitAtDepthL(100, roomy, projected6, &next, 6, indices.List(), 4, &a, &b);
    EXPECT_EQ(a.count, 4);
    EXPECT_EQ(roomy[4].y, 1);  // 3 x 50 / 100 = 1.5, truncated
}

} // namespace
