// Collision pairs and the collision pass over fixture shapes: point tests,
// face crossings along fast paths, the nearest-face cache of large shapes,
// two moving objects meeting, and objects resting inside a host box.
#include "ContactFixture.h"

#include "engine/core/CollisionState.h"
#include "engine/core/FacePlanes.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/game/WorldTick.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace contacttest {
namespace {

// Every width of the plane table's vectors (each falls back to the widest
// the machine has).
constexpr sim::PlaneVectors kEveryWidth[] = {sim::PlaneVectors::Eight, sim::PlaneVectors::Four,
                                             sim::PlaneVectors::Plain};

const char* WidthName(sim::PlaneVectors vectors) {
    return vectors == sim::PlaneVectors::Eight ? "eight" : vectors == sim::PlaneVectors::Four ? "four" : "plain";
}

// The square (-100..100) in the x-z plane; the same square in the y-z and
// x-y planes.
const sim::ShortVector kSquare[4] = {{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}};
const sim::ShortVector kSquareYZ[4] = {{0, -100, -100}, {0, -100, 100}, {0, 100, 100}, {0, 100, -100}};
const sim::ShortVector kSquareXY[4] = {{-100, -100, 0}, {-100, 100, 0}, {100, 100, 0}, {100, -100, 0}};

// The crossing point's fraction of the segment, for the sides a face of a
// short normal can have at its two ends, stays within the bounds the quick
// rescan's window is made from; the ends of the bounds are reached.
TEST(CrossingFraction, StaysWithinTheBoundsForSidesOfOppositeSigns) {
    struct Case {
        int32_t side, oldSide, fraction;
    };
    const Case cases[] = {
        {24575, 0, 40958},           // the old side at 0, the divisor 1: the most
        {0, 8193, -16383},           // the new side at 0, the divisor -1: the least
        {-16383, 8193, 0},           // the new side on the plane's own offset
        {100, -100, 0},              // too little to divide: the new point
        {8191, -1, 24574},           // the divisor 1 from a small old side
        {-1000000, 1000000, 8062},   // a long segment: about halfway
        {1, -1000000000, 0},         // the new point just over
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::CrossingFraction(c.side, c.oldSide), c.fraction) << c.side << " " << c.oldSide;
        EXPECT_GE(c.fraction, sim::kLeastCrossingFraction);
        EXPECT_LE(c.fraction, sim::kMostCrossingFraction);
    }
    // Sides a short normal gives: |side| at most 28400 * 65535 + 16383.
    constexpr int64_t kMost = int64_t{sim::kShortNormal} * 65535 + 16383;
    std::mt19937_64 rng(20261221);
    std::uniform_int_distribution<int64_t> wide(-kMost, kMost), narrow(-70000, 70000);
    int32_t least = 0, most = 0;
    for (int i = 0; i < 2000000; ++i) {
        const int pick = static_cast<int>(i % 4);
        int64_t s = pick < 2 ? narrow(rng) : wide(rng);
        int64_t o = pick == 1 || pick == 2 ? narrow(rng) : wide(rng);
        if ((s <= 0) == (o <= 0))
            o = o <= 0 ? o + kMost / 2 + 1 : -o;
        if (o < -kMost || o > kMost || (s <= 0) == (o <= 0))
            continue;
        const int32_t t = sim::CrossingFraction(static_cast<int32_t>(s), static_cast<int32_t>(o));
        ASSERT_GE(t, sim::kLeastCrossingFraction) << s << " " << o;
        ASSERT_LE(t, sim::kMostCrossingFraction) << s << " " << o;
        least = std::min(least, t);
        most = std::max(most, t);
    }
    EXPECT_LT(least, -16000);
    EXPECT_GT(most, 40000);
}

TEST(PointInPolygon, CrossingRuleInEachPlane) {
    struct Case {
        const char* what;
        int32_t u, w;
        int16_t inside;
    };
    // The rule counts a point on the low edges in and on the high edges out,
    // so that two faces sharing an edge never both hold a point on it.
    const Case cases[] = {
        {"centre", 0, 0, 1},
        {"outside beyond +u", 200, 0, 0},
        {"outside beyond -w", 0, -150, 0},
        {"on the low-u edge", -100, 0, 1},
        {"on the high-u edge", 100, 0, 0},
        {"on the low-w edge", 0, -100, 1},
        {"on the high-w edge", 0, 100, 0},
        {"just inside the high-u edge", 99, 0, 1},
        {"corner", -100, -100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sim::PointInPolygonXZ(c.u, c.w, kSquare, 4), c.inside);
        // The same square seen in y-z (first y, second z) and x-y.
        EXPECT_EQ(sim::PointInPolygonYZ(c.u, c.w, kSquareYZ, 4), c.inside);
        EXPECT_EQ(sim::PointInPolygonXY(c.u, c.w, kSquareXY, 4), c.inside);
    }
    EXPECT_EQ(sim::PointInPolygonXZ(0, 0, kSquare, 0), 0);
}

TEST(PointInPolygon, DistanceFormLowersToTheNearestEdgeLine) {
    struct Case {
        int32_t u, w, start, distance;
        int16_t inside;
    };
    const Case cases[] = {
        {0, 0, 32767, 100, 1},     // centre: 100 from every edge
        {90, 0, 32767, 10, 1},     // near the +x edge
        {130, 0, 32767, 30, 0},    // outside, 30 beyond it
        {0, 0, 40, 40, 1},         // already nearer than any edge: unchanged
    };
    for (const Case& c : cases) {
        int32_t d = c.start;
        EXPECT_EQ(sim::PointInPolygonXZDist(c.u, c.w, kSquare, 4, &d), c.inside);
        EXPECT_EQ(d, c.distance) << c.u << "," << c.w;
    }
}

// Random faces over a few vertices on a small grid (so that points on
// edges and corners are common): index lists shorter than the face (the
// rest reads vertex 0), indices out of range (the origin), self-crossing
// outlines.  The face test answers as the crossing test over the polygon of
// the vertices the face reads.
// A random face in the x-z plane over six random vertices (coordinates 10
// apart, `spread` steps either side of 0): up to six corners, now and then
// a short index list or indices out of range.  Filled in place: the face's
// index list reads the record's bytes.
struct RandomFace {
    static constexpr int32_t kVertices = 6;
    sim::ShortVector vertices[kVertices];
    uint8_t bytes[2 * 8] = {};
    sim::ShapeFace face{};
    uint16_t count = 0;

    template <class Pick>
    void Draw(Pick& pick, int32_t spread) {
        for (sim::ShortVector& v : vertices)
            v = {static_cast<int16_t>(10 * (pick(2 * spread + 1) - spread)), 0,
                 static_cast<int16_t>(10 * (pick(2 * spread + 1) - spread))};
        count = static_cast<uint16_t>(pick(7));
        const uint32_t listed = pick(4) == 0 ? static_cast<uint32_t>(pick(count + 1)) : count;
        for (uint8_t& b : bytes)
            b = 0;
        for (uint32_t i = 0; i < listed; ++i) {
            const auto k = static_cast<int16_t>(pick(10) == 0 ? pick(3) * 9 - 9 : pick(kVertices));
            bytes[2 * i] = static_cast<uint8_t>(k & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((k >> 8) & 0xFF);
        }
        face = sim::ShapeFace{};
        face.vertexCount = count;
        face.indices = sim::IndexList(bytes, listed);
    }
    // Corner i as the face tests read it (0 for an index out of range).
    sim::ShortVector Corner(int32_t i) const {
        const int16_t k = face.indices.At(i);
        return k >= 0 && k < kVertices ? vertices[k] : sim::ShortVector{0, 0, 0};
    }
};

TEST(PointInPolygon, AFaceAnswersAsThePolygonOfTheVerticesItReads) {
    std::mt19937 random(1219);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    constexpr int32_t kVertices = RandomFace::kVertices;
    int inside = 0, outside = 0;
    RandomFace r;
    const sim::ShortVector* vertices = r.vertices;
    const sim::ShapeFace& face = r.face;
    for (int trial = 0; trial < 4000; ++trial) {
        r.Draw(pick, 3);
        const uint16_t count = r.count;
        sim::ShortVector polygon[8];
        for (int32_t i = 0; i < count; ++i)
            polygon[i] = r.Corner(i);
        for (int p = 0; p < 8; ++p) {
            const int32_t x = 5 * (pick(15) - 7), z = 5 * (pick(15) - 7);
            const int16_t want = sim::PointInPolygonXZ(x, z, polygon, count);
            ASSERT_EQ(sim::PointInFaceXZ(x, z, vertices, &face, kVertices), want)
                << trial << ": " << x << "," << z << " of " << count;
            (want ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 500);
    EXPECT_GT(outside, 2000);
}

// A face's corner box rules a point out only where the face tests answer 0
// and leave the distance as it was: random faces (short index lists, indices
// out of range, fewer than three corners), points inside, on and around the
// box, distances from 0 to beyond it.
TEST(PointInPolygon, AFacesBoxRulesOutOnlyPointsTheFaceTestsFindOutsideAndNoNearer) {
    std::mt19937 random(0xB0C5);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    constexpr int32_t kVertices = RandomFace::kVertices;
    int ruledOut = 0, ruledOutNear = 0, lowered = 0;
    RandomFace r;
    const sim::ShortVector* vertices = r.vertices;
    const sim::ShapeFace& face = r.face;
    for (int trial = 0; trial < 4000; ++trial) {
        r.Draw(pick, 4);
        // The box of the corners the face reads (all 0 without corners).
        int16_t box[6] = {0, 0, 0, 0, 0, 0};
        for (int32_t i = 0; i < r.count; ++i) {
            const sim::ShortVector c = r.Corner(i);
            const int16_t xyz[3] = {c.x, c.y, c.z};
            for (int j = 0; j < 3; ++j) {
                box[j] = i == 0 ? xyz[j] : std::min(box[j], xyz[j]);
                box[3 + j] = i == 0 ? xyz[j] : std::max(box[3 + j], xyz[j]);
            }
        }
        for (int p = 0; p < 12; ++p) {
            const int32_t x = 5 * (pick(23) - 11), z = 5 * (pick(23) - 11);
            if (sim::FaceBoxMissesXZ(box, x, z)) {
                ASSERT_EQ(sim::PointInFaceXZ(x, z, vertices, &face, kVertices), 0) << trial << ": " << x << "," << z;
                ++ruledOut;
            }
            const int32_t d = pick(8) == 0 ? 0 : 3 * pick(20);
            int32_t after = d;
            const int16_t in = sim::PointInFaceXZDist(x, z, vertices, &face, kVertices, &after);
            lowered += after < d;
            if (sim::FaceBoxMissesXZDist(box, x, z, d)) {
                ASSERT_EQ(in, 0) << trial << ": " << x << "," << z << " within " << d;
                ASSERT_EQ(after, d) << trial << ": " << x << "," << z << " within " << d;
                ++ruledOutNear;
            }
        }
    }
    EXPECT_GT(ruledOut, 10000);
    EXPECT_GT(ruledOutNear, 5000);
    EXPECT_GT(lowered, 5000);
}

class PairTest : public ContactTest {
protected:
    // A spy mover of the given collision and bounding radii.
    CSpyMover* Spy(const sim::WorldPoint& from, const sim::WorldPoint& velocity, int32_t radius,
                   int32_t boundingRadius) {
        auto* m = Launch<CSpyMover>(from, velocity);
        m->radius = radius;
        m->boundingRadius = boundingRadius;
        return m;
    }

    // A small drawn mover at rest at x, 60 up in the hosts standing at
    // z 100000.
    CSpyMover* DrawnGuest(int32_t x) {
        CSpyMover* m = Spy({x, 60, 100000}, {0, 0, 0}, 5, 20);
        m->flags |= sim::kObjDrawn;
        return m;
    }

    // A small drawn mover inside the host standing at (0, 0, 100000), one
    // tick on: nested there when the host can take it.
    CSpyMover* NestedGuest() {
        CSpyMover* m = DrawnGuest(0);
        Tick();
        return m;
    }

    // Two hangars 700 apart along x at z 100000, a tick on.
    std::pair<CWorldObject*, CWorldObject*> TwoHangars() {
        CWorldObject* first = Place("hangar", 0, 0, 100000);
        CWorldObject* second = Place("hangar", 700, 0, 100000);
        Tick();
        return {first, second};
    }

    // A fixture shape placed at `at` and, a tick on, a spy mover launched
    // from `from`; a tick on again: the host (null when the shape could not
    // be placed, and then no mover), the mover, and the pair the pass made
    // of the two (null when it made none).
    struct Paired {
        CWorldObject* host = nullptr;
        CSpyMover* mover = nullptr;
        sim::CCollisionPair* pair = nullptr;
    };
    Paired MoverOver(const char* shape, const sim::WorldPoint& at, const sim::WorldPoint& from,
                     const sim::WorldPoint& velocity, int32_t radius, int32_t boundingRadius) {
        Paired out;
        out.host = Place(shape, at.x, at.y, at.z);
        if (!out.host)
            return out;
        Tick();
        out.mover = Spy(from, velocity, radius, boundingRadius);
        Tick();
        out.pair = sim::FindCollisionPair(out.mover, out.host);
        return out;
    }
};

TEST_F(PairTest, PointTestsAgainstAHostBoxKnowInsideOutsideAndTheFaceCrossed) {
    StartWorld();
    CWorldObject* hangar = Place("hangar", 0, 0, 100000);
    ASSERT_NE(hangar, nullptr);
    Tick();
    struct Case {
        const char* what;
        sim::WorldPoint from;
        sim::WorldPoint velocity;  // 1/64 units per tick
        int hits;
        sim::ShortVector normal;
    };
    const Case cases[] = {
        {"resting inside", {0, 80, 100000}, {0, 0, 0}, 0, {}},
        {"moving about inside", {-100, 50, 99900}, {64 * 3, 0, 64 * 2}, 0, {}},
        {"outside passing by", {0, 80, 100000 + 600}, {64 * 20, 0, 0}, 0, {}},
        {"through the +z wall from outside", {0, 80, 100000 + 420}, {0, 0, -64 * 10}, 1, {0, 0, 16384}},
        {"through the roof from above", {50, 200, 100050}, {0, -64 * 10, 0}, 1, {0, 16384, 0}},
        {"out through the -x wall from inside", {-280, 80, 100000}, {-64 * 10, 0, 0}, 1, {-16384, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSpyMover* m = Spy(c.from, c.velocity, 5, 20);
        for (int i = 0; i < 12 && !m->IsDead(); ++i)
            Tick();
        EXPECT_EQ(m->calls.onHit, c.hits);
        if (c.hits) {
            EXPECT_EQ(m->calls.other, hangar);
            EXPECT_EQ(m->calls.normal.x, c.normal.x);
            EXPECT_EQ(m->calls.normal.y, c.normal.y);
            EXPECT_EQ(m->calls.normal.z, c.normal.z);
            EXPECT_EQ(m->calls.surface, kHangarSurface);
            EXPECT_EQ(m->calls.collideWith, 1);  // neither OnHit took it
        }
        m->Kill();
        Tick();
    }
}

TEST_F(PairTest, AFastShellDoesNotPassThroughAOneFootWall) {
    StartWorld();
    CWorldObject* wall = Place("wall", 0, 0, 200000);
    Tick();
    // 3000 ft/s is 30000 units a second: 1500 a tick at 20 ticks a second,
    // far more than the wall is thick.  The shell's bounding radius covers
    // its step, as the weapon classes make it.
    const int32_t perTick = 30000 / sim::TicksPerSecond();
    struct Case {
        const char* what;
        int32_t x, y, startZ;
        int hits;
    };
    const Case cases[] = {
        {"square on", 0, 150, 200000 + 4000, 1},
        {"near the wall's edge", 390, 10, 200000 + 3700, 1},
        {"just past its edge", 410, 150, 200000 + 3500, 0},
        {"over its top", 0, 310, 200000 + 2900, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* shell = Launch<CSpyMover>({c.x, c.y, c.startZ}, {0, 0, -64 * perTick});
        shell->radius = 2;
        shell->SetExtraRadius(perTick);
        for (int i = 0; i < 8; ++i)
            Tick();
        EXPECT_EQ(shell->calls.onHit, c.hits);
        if (c.hits) {
            EXPECT_EQ(shell->calls.other, wall);
            EXPECT_EQ(shell->calls.normal.z, 16384);  // the near face, not the far one
            EXPECT_NEAR(shell->calls.point.z, 200000 + 5, 2);
            EXPECT_NEAR(shell->calls.point.x, c.x, 2);
        }
        shell->Kill();
        Tick();
    }
}

TEST_F(PairTest, OfTwoWallsCrossedInOneTickTheNearerIsTheHit) {
    StartWorld();
    CWorldObject* nearWall = Place("wall", 0, 0, 200000);
    CWorldObject* farWall = Place("wall", 0, 0, 199400);
    Tick();
    // One step of 1500 from 300 in front of the near wall crosses both.
    auto* shell = Launch<CSpyMover>({0, 150, 200300}, {0, 0, -64 * 1500});
    shell->radius = 2;
    shell->SetExtraRadius(1500);
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_EQ(shell->calls.onHit, 1);
    EXPECT_EQ(shell->calls.other, nearWall);
    EXPECT_NE(shell->calls.other, farWall);
    EXPECT_NEAR(shell->calls.point.z, 200000 + 5, 2);
}

TEST_F(PairTest, AGroundPatchIsTouchedButNeverTheHit) {
    StartWorld();
    Place("patchwall", 0, 0, 200000);
    Tick();
    CSpyMover* m = Spy({0, 150, 200000 + 40}, {0, 0, -64 * 20}, 2, 40);
    bool faceHit = false;
    for (int i = 0; i < 6; ++i) {
        Tick();
        faceHit = faceHit || (m->collisionState & sim::kCollFaceHit);
    }
    EXPECT_TRUE(faceHit);
    EXPECT_EQ(m->calls.onHit, 0);
    EXPECT_EQ(m->calls.collideWith, 0);
}

TEST_F(PairTest, ProximityQueriesTakeOnlyLargeObjectsInReachAndStopAtTheCapacity) {
    StartWorld();
    // Three pads (large) along x, one hangar (not large) among them.
    CWorldObject* pads[3];
    for (int i = 0; i < 3; ++i)
        pads[i] = Place("pad", 30000 * i, 0, 400000);
    Place("hangar", 0, 0, 400000);
    Tick();
    CSpyMover* m = Spy({15000, 100, 400000}, {0, 0, 0}, 10, 20);
    Tick();
    CWorldObject* out[8];
    // The pads reach 11250 from their centres: at 15000 none is in reach,
    // with a margin of 4000 the two nearest are.
    EXPECT_EQ(sim::NearbyLargeObjects(m, out, 8), 0);
    const int16_t n = sim::NearbyLargeObjectsWithin(m, out, 8, 4000);
    ASSERT_EQ(n, 2);
    EXPECT_TRUE((out[0] == pads[0] && out[1] == pads[1]) || (out[0] == pads[1] && out[1] == pads[0]));
    EXPECT_EQ(sim::NearbyLargeObjectsWithin(m, out, 1, 4000), 1);
    const sim::WorldPoint onFirst{100, 0, 400000};
    EXPECT_EQ(sim::LargeObjectsAtPoint(&onFirst, out, 8), 1);
    EXPECT_EQ(out[0], pads[0]);
    EXPECT_EQ(sim::LargeObjectsAtPoint(&onFirst, out, 0), 0);
}

// The queries walk ActiveRing only as far as a large object could still
// reach; their answers, and the order of them, are those of the walks over
// the whole ring below the object (or the point).
bool TakenLarge(const CWorldObject* o) {
    return (o->flags & sim::kObjLarge) &&
           !(o->flags & (sim::kObjDead | 0x40000000u | sim::kObjSeparateDisplay | sim::kObjInert));
}

std::vector<CWorldObject*> WholeRingNearby(CWorldObject* a, int16_t capacity, int32_t margin) {
    std::vector<CWorldObject*> out;
    const sim::SceneRing& ring = sim::Scene().activeRing;
    const int64_t key = a->sweepKey;
    auto take = [&](CWorldObject* o) {
        if (static_cast<int16_t>(out.size()) < capacity && TakenLarge(o) &&
            sim::ApproxDistance(&a->placement.position, &o->placement.position) <=
                int64_t{a->boundingRadius} + o->boundingRadius + margin)
            out.push_back(o);
    };
    for (CWorldObject* o = sim::RingNext(ring, a);
         o != ring.high && o->sweepKey < key + 2 * int64_t{a->boundingRadius} + margin; o = sim::RingNext(ring, o))
        take(o);
    for (CWorldObject* o = sim::RingPrev(ring, a); o != ring.low; o = sim::RingPrev(ring, o)) {
        if (o->sweepKey + 2 * int64_t{o->boundingRadius} + margin > key)
            take(o);
    }
    return out;
}

std::vector<CWorldObject*> WholeRingAtPoint(const sim::WorldPoint& p, int16_t capacity) {
    std::vector<CWorldObject*> out;
    const sim::SceneRing& ring = sim::Scene().activeRing;
    const int64_t d = sim::ApproxLength(p.x, p.y, p.z);
    for (CWorldObject* o = sim::RingPrev(ring, ring.high);
         o != ring.low && static_cast<int16_t>(out.size()) < capacity; o = sim::RingPrev(ring, o)) {
        if (TakenLarge(o) && o->sweepKey < d && d < o->sweepKey + 2 * int64_t{o->boundingRadius} &&
            sim::ApproxDistance(&p, &o->placement.position) <= o->boundingRadius)
            out.push_back(o);
    }
    return out;
}

TEST_F(PairTest, ProximityQueriesAnswerAsTheWalkOverTheWholeRing) {
    StartWorld();
    std::mt19937 random(77);
    auto draw = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    std::vector<CWorldObject*> all;
    // Pads of many sizes (a few far larger), hangars among them, movers,
    // close enough that the large pads reach over many keys.
    for (int i = 0; i < 60; ++i) {
        CWorldObject* pad = Place("pad", draw(-60000, 60000), 0, draw(300000, 420000));
        pad->boundingRadius = i % 10 == 0 ? draw(60000, 120000) : draw(2000, 30000);
        pad->sweepKey = sim::SweepKeyOf(pad);
        sim::ResortInRings(pad);
        if (i % 11 == 0)
            pad->SetInert(1);
        all.push_back(pad);
        all.push_back(Place("hangar", draw(-60000, 60000), 0, draw(300000, 420000)));
    }
    for (int i = 0; i < 60; ++i) {
        auto* m = Launch<CSpyMover>({draw(-60000, 60000), 100, draw(300000, 420000)}, {0, 0, 0});
        m->boundingRadius = draw(10, 5000);
        m->sweepKey = sim::SweepKeyOf(m);
        sim::ResortInRings(m);
        all.push_back(m);
    }
    Tick();
    size_t answers = 0;
    for (CWorldObject* a : all) {
        for (const auto& [capacity, margin] : {std::pair<int16_t, int32_t>{8, 0}, {8, 4000}, {2, 20000}}) {
            CWorldObject* out[8];
            const int16_t n = sim::NearbyLargeObjectsWithin(a, out, capacity, margin);
            EXPECT_EQ(std::vector<CWorldObject*>(out, out + n), WholeRingNearby(a, capacity, margin)) << a->id;
            answers += static_cast<size_t>(n);
        }
    }
    for (int i = 0; i < 400; ++i) {
        const sim::WorldPoint p{draw(-60000, 60000), 0, draw(300000, 420000)};
        CWorldObject* out[4];
        const int16_t n = sim::LargeObjectsAtPoint(&p, out, 4);
        EXPECT_EQ(std::vector<CWorldObject*>(out, out + n), WholeRingAtPoint(p, 4)) << p.x << "," << p.z;
        answers += static_cast<size_t>(n);
    }
    EXPECT_GT(answers, 100u);
}

TEST_F(PairTest, ALargeShapeIsTestedAgainstItsNearestFacesUntilTheMoverLeavesTheRescanRadius) {
    StartWorld();
    // Over the floor tile at x -250, z -250, drifting slowly toward +x.
    const auto [hall, m, p] = MoverOver("hall", {0, 0, 300000}, {-250, 40, 300000 - 250}, {64 * 5, 0, 0}, 5, 10);
    ASSERT_NE(p, nullptr);
    const sim::WorldPoint firstScan = p->rescanPosition;
    EXPECT_EQ(firstScan.x, m->placement.position.x);
    // Every floor tile lies 40 below: the four kept are floor tiles, and
    // the fifth nearest face is no nearer than them.
    const int32_t radius = p->rescanRadius;
    EXPECT_GE(radius, 40 - 1);
    for (uint16_t f : p->nearest)
        EXPECT_LT(f, 36);
    // Within the radius only the four kept faces are tested: the scan
    // position stays; the clearance never reaches beyond the radius.
    for (int i = 0; i < 20; ++i) {
        Tick();
        ASSERT_EQ(p, sim::FindCollisionPair(m, hall));
        const int32_t travelled = sim::ApproxDistance(&p->testPosition, &p->rescanPosition);
        EXPECT_LE(p->clearance + travelled, p->rescanRadius);
        if (sim::ApproxDistance(&m->placement.position, &firstScan) <= radius) {
            EXPECT_EQ(p->rescanPosition.x, firstScan.x);
        }
    }
    // Far beyond it, the faces were scanned again.
    EXPECT_NE(p->rescanPosition.x, firstScan.x);
    EXPECT_EQ(m->calls.onHit, 0);

    // Dropping through the floor is caught by the kept faces.
    m->velocity = {0, -64 * 30, 0};
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_EQ(m->calls.onHit, 1);
    EXPECT_EQ(m->calls.normal.y, 16384);
}

// A jumble of n random faces within +-600: triangles and parallelograms of
// any tilt, most solid, some hidden, ground patches or chained to a later
// face, the normal each face's own rounded to the unit of 16384.
formats::Shape Jumble(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> coord(-600, 600), edge(-300, 300), percent(0, 99);
    formats::Shape s;
    s.farDistance = 1000000;
    while (static_cast<int>(s.faces.size()) < n) {
        const int ox = coord(rng), oy = coord(rng), oz = coord(rng);
        const int ax = edge(rng), ay = edge(rng), az = edge(rng), bx = edge(rng), by = edge(rng), bz = edge(rng);
        const double cx = double(ay) * bz - double(az) * by, cy = double(az) * bx - double(ax) * bz,
                     cz = double(ax) * by - double(ay) * bx;
        const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
        const auto clip = [](int v) { return static_cast<int16_t>(std::clamp(v, -1200, 1200)); };
        if (length < 1000)
            continue;
        const auto base = static_cast<int16_t>(s.vertices.size());
        s.vertices.push_back({clip(ox), clip(oy), clip(oz)});
        s.vertices.push_back({clip(ox + ax), clip(oy + ay), clip(oz + az)});
        formats::Face f;
        if (percent(rng) < 50) {
            s.vertices.push_back({clip(ox + ax + bx), clip(oy + ay + by), clip(oz + az + bz)});
            s.vertices.push_back({clip(ox + bx), clip(oy + by), clip(oz + bz)});
            f.indices = {base, static_cast<int16_t>(base + 1), static_cast<int16_t>(base + 2),
                         static_cast<int16_t>(base + 3)};
        } else {
            s.vertices.push_back({clip(ox + bx), clip(oy + by), clip(oz + bz)});
            f.indices = {base, static_cast<int16_t>(base + 1), static_cast<int16_t>(base + 2)};
        }
        const int kind = percent(rng);
        f.flags = kind < 80 ? kSolid : 0;
        if (kind >= 70 && kind < 75)
            f.flags |= 0x02;  // hidden
        if (kind >= 60 && kind < 65)
            f.flags |= 0x08;  // ground patch
        f.colour = 1;
        f.surface = static_cast<uint8_t>(s.faces.size() & 0x0F);
        if (percent(rng) < 10)
            f.nextFace = static_cast<int16_t>(s.faces.size() + 1 + percent(rng) % 3);
        s.faces.push_back(f);
        const double k = 16384 / length;
        s.normals.push_back({static_cast<int16_t>(std::lround(cx * k)), static_cast<int16_t>(std::lround(cy * k)),
                             static_cast<int16_t>(std::lround(cz * k))});
    }
    for (formats::Face& f : s.faces) {
        if (f.nextFace >= n)
            f.nextFace = 0;
    }
    return s;
}

// n level squares 200 across on a few heights (a stepped ground): many
// faces lie at the same distance from a point, so the nearest faces' ties
// decide which are kept.  Every sixth is not solid.
formats::Shape Terraces(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> cell(-3, 3), level(-2, 2);
    formats::Shape s;
    s.farDistance = 1000000;
    for (int i = 0; i < n; ++i) {
        const auto x = static_cast<int16_t>(cell(rng) * 200), z = static_cast<int16_t>(cell(rng) * 200);
        const auto y = static_cast<int16_t>(level(rng) * 150);
        const auto base = static_cast<int16_t>(s.vertices.size());
        s.vertices.push_back({x, y, z});
        s.vertices.push_back({x, y, static_cast<int16_t>(z + 200)});
        s.vertices.push_back({static_cast<int16_t>(x + 200), y, static_cast<int16_t>(z + 200)});
        s.vertices.push_back({static_cast<int16_t>(x + 200), y, z});
        formats::Face f;
        f.indices = {base, static_cast<int16_t>(base + 1), static_cast<int16_t>(base + 2),
                     static_cast<int16_t>(base + 3)};
        f.flags = i % 6 == 5 ? 0 : kSolid;
        f.colour = 1;
        f.surface = static_cast<uint8_t>(i & 0x0F);
        s.faces.push_back(f);
        s.normals.push_back({0, 16384, 0});
    }
    return s;
}

// What one point test leaves behind: the tick's hit, the pair's clearance,
// rescan state and nearest faces, the mover's collision state.
using Point = std::array<int32_t, 3>;
Point Of(const sim::WorldPoint& p) {
    return {p.x, p.y, p.z};
}
struct PointTestAnswer {
    int32_t time;
    CWorldObject* other;
    Point point;
    int16_t normal[3];
    uint16_t colour;
    uint8_t surface;
    int32_t clearance, rescanRadius;
    Point testPosition, rescanPosition;
    uint16_t nearest[4];
    int16_t relative[3];
    uint8_t collisionState;
    bool operator==(const PointTestAnswer&) const = default;
};

TEST_F(PairTest, ThePlaneTableAnswersAsThePlainWalkOverEveryFace) {
    std::mt19937 rng(20261219);
    extraShapes = {{"jmb24", Jumble(rng, 24)},
                   {"jmb33", Jumble(rng, 33)},
                   {"jmb90", Jumble(rng, 90)},
                   {"jmb300", Jumble(rng, 300)},
                   {"ter80", Terraces(rng, 80)}};
    StartWorld();
    int hits = 0, rescans = 0, kept = 0, ties = 0;
    for (const auto& [name, shape] : extraShapes) {
        SCOPED_TRACE(name);
        const sim::WorldPoint at{0, 2000, 500000};
        const auto [b, m, p] = MoverOver(name.c_str(), at, {at.x, at.y + 100, at.z}, {0, 0, 0}, 5, 10);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->shape, nullptr);
        ASSERT_EQ(size_t{p->shape->faceCount}, shape.faces.size());
        // A shape of more than 32 faces has its table, shared with the
        // instance's points.
        ASSERT_EQ(p->shape->shape->planes != nullptr, shape.faces.size() > 32);
        // The pair's own vertex shift and two more: the table keeps the
        // offsets of two shifts and fills a slot again for a third.
        const int16_t shifts[3] = {p->vertexShift, static_cast<int16_t>(p->vertexShift + 1),
                                   static_cast<int16_t>(p->vertexShift + 2)};
        std::uniform_int_distribution<int> near(-900, 900), step(-400, 400), radius(0, 600), percent(0, 99);
        std::uniform_int_distribution<int> face(0, static_cast<int>(shape.faces.size()) + 2);
        for (int trial = 0; trial < 3000; ++trial) {
            // A segment about the shape, from relative to the mover's place;
            // the scan's state before the test random.
            const sim::WorldPoint to{at.x + near(rng), at.y + near(rng), at.z + near(rng)};
            const int16_t from[3] = {static_cast<int16_t>(to.x - at.x + step(rng)),
                                     static_cast<int16_t>(to.y - at.y + step(rng)),
                                     static_cast<int16_t>(to.z - at.z + step(rng))};
            const sim::WorldPoint rescanFrom{to.x + step(rng), to.y + step(rng), to.z + step(rng)};
            const int32_t rescanRadius = radius(rng);
            const bool early = percent(rng) < 10;
            const int pick = percent(rng);
            const int16_t shift = shifts[pick < 70 ? 0 : pick < 85 ? 1 : 2];
            uint16_t nearest[4];
            for (uint16_t& f : nearest)
                f = static_cast<uint16_t>(face(rng));
            const auto run = [&, m = m, p = p](bool tables, sim::PlaneVectors vectors = sim::PlaneVectors::Eight,
                                               bool quick = true) {
                sim::UsePlaneTables(tables);
                sim::UsePlaneVectors(vectors);
                sim::UseQuickRescans(quick);
                p->settlePending = 0;
                p->vertexShift = shift;
                m->placement.position = to;
                m->collisionState = 0;
                for (int i = 0; i < 3; ++i)
                    p->relative[i] = static_cast<int16_t>(sim::ShiftBy(from[i], p->worldShift));
                p->testPosition = early ? to : sim::WorldPoint{1000000000, 1000000000, 1000000000};
                p->clearance = 10;
                p->rescanPosition = rescanFrom;
                p->rescanRadius = rescanRadius;
                std::copy(nearest, nearest + 4, p->nearest);
                sim::TickHit().time = -1;
                p->TestPoint();
                // A quick rescan's nearest faces, found as the full rescan
                // finds them.
                p->Settle();
                const sim::HitRecord& h = sim::TickHit();
                PointTestAnswer a{h.time, h.time >= 0 ? h.other : nullptr, h.time >= 0 ? Of(h.point) : Point{},
                                  {}, h.time >= 0 ? h.colour : uint16_t{0}, h.time >= 0 ? h.surface : uint8_t{0},
                                  p->clearance, p->rescanRadius, Of(p->testPosition), Of(p->rescanPosition), {}, {},
                                  m->collisionState};
                for (int i = 0; i < 3; ++i) {
                    a.normal[i] = h.time >= 0 ? h.normal[i] : int16_t{0};
                    a.relative[i] = p->relative[i];
                }
                std::copy(p->nearest, p->nearest + 4, a.nearest);
                return a;
            };
            const PointTestAnswer plain = run(false);
            const PointTestAnswer tabled = run(true);
            ASSERT_TRUE(plain == tabled) << "trial " << trial;
            // The narrower vectors' passes answer the same, and so does the
            // full rescan of every face.
            ASSERT_TRUE(plain == run(true, sim::PlaneVectors::Four)) << "trial " << trial;
            ASSERT_TRUE(plain == run(true, sim::PlaneVectors::Plain)) << "trial " << trial;
            ASSERT_TRUE(plain == run(true, sim::PlaneVectors::Eight, false)) << "trial " << trial;
            hits += plain.time >= 0;
            if (shape.faces.size() > 32 && !early)
                (plain.rescanPosition == Of(to) ? rescans : kept) += 1;
            if (shape.faces.size() > 32 && !early && plain.rescanPosition == Of(to) &&
                plain.clearance == plain.rescanRadius)
                ++ties;
        }
        m->Kill();
        Tick();
    }
    sim::UsePlaneTables(true);
    sim::UsePlaneVectors(sim::PlaneVectors::Eight);
    sim::UseQuickRescans(true);
    // The trials crossed faces, rescanned and kept the nearest faces often.
    EXPECT_GT(hits, 500);
    EXPECT_GT(rescans, 500);
    EXPECT_GT(kept, 200);
    // Rescans whose nearest and fifth-nearest faces lay at one distance.
    EXPECT_GT(ties, 500);
}

// A fast mover's flight over a large shape, move by move: with the quick
// rescans (which leave the nearest faces to be found at a later move, or
// never) every move finds the same hits and the same state, once settled,
// as with every face reckoned at each rescan.  The moves run from much
// longer than the rescan radius (every move a rescan) to short ones (the
// pending faces needed), in straight runs that turn now and then.
TEST_F(PairTest, QuickRescansFindTheHitsAndNearestFacesOfTheFullRescans) {
    std::mt19937 rng(20261221);
    extraShapes = {{"jmb300", Jumble(rng, 300)}, {"ter80", Terraces(rng, 80)}};
    StartWorld();
    int hits = 0, pending = 0, settledEarly = 0;
    for (const auto& [name, shape] : extraShapes) {
        SCOPED_TRACE(name);
        const sim::WorldPoint at{0, 2000, 500000};
        const auto [b, m, p] = MoverOver(name.c_str(), at, {at.x, at.y + 100, at.z}, {0, 0, 0}, 5, 10);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->shape->shape->planes, nullptr);
        std::uniform_int_distribution<int> near(-900, 900), pace(0, 99), turn(0, 9);
        for (int flight = 0; flight < 400; ++flight) {
            // The flight's moves, made once and flown twice.
            std::vector<sim::WorldPoint> path;
            sim::WorldPoint x{at.x + near(rng), at.y + near(rng), at.z + near(rng)};
            sim::WorldPoint v{0, 0, 0};
            for (int step = 0; step < 60; ++step) {
                if (step == 0 || turn(rng) == 0) {
                    const int k = pace(rng);
                    const int speed = k < 40 ? 150 : k < 65 ? 40 : k < 85 ? 5 : 1;
                    std::uniform_int_distribution<int> part(-speed, speed);
                    v = {part(rng), part(rng), part(rng)};
                }
                x = {x.x + v.x, x.y + v.y, x.z + v.z};
                path.push_back(x);
            }
            const auto fly = [&, m = m, p = p](bool quick, sim::PlaneVectors vectors = sim::PlaneVectors::Eight) {
                sim::UseQuickRescans(quick);
                sim::UsePlaneVectors(vectors);
                m->placement.position = path[0];
                p->SetRelativeFromCurrent();
                p->testPosition = p->rescanPosition = {1000000000, 1000000000, 1000000000};
                p->clearance = p->rescanRadius = 0;
                std::fill(p->nearest, p->nearest + 4, uint16_t{0});
                p->hintCount = 0;
                std::vector<PointTestAnswer> moves;
                for (size_t step = 0; step < path.size(); ++step) {
                    const sim::WorldPoint& to = path[step];
                    // Halfway through every other flight the shape takes
                    // points of its own, its vertices raised (as a shape
                    // turned would): a pending rescan's faces are those of
                    // the points it was made on.
                    if (flight % 2 == 1 && step == path.size() / 2) {
                        if (sim::ShortVector* own = p->shape->PrivateCache()) {
                            for (int32_t i = 0; i < p->shape->vertexCount; ++i)
                                own[i].y = static_cast<int16_t>(own[i].y + 37);
                        }
                    }
                    m->placement.position = to;
                    m->collisionState = 0;
                    sim::TickHit().time = -1;
                    const bool wasPending = p->settlePending != 0;
                    p->TestPoint();
                    pending += quick && p->settlePending;
                    settledEarly += quick && wasPending && !p->settlePending;
                    const sim::HitRecord& h = sim::TickHit();
                    PointTestAnswer a{h.time, h.time >= 0 ? h.other : nullptr, h.time >= 0 ? Of(h.point) : Point{},
                                      {}, h.time >= 0 ? h.colour : uint16_t{0}, h.time >= 0 ? h.surface : uint8_t{0},
                                      0, 0, {}, {}, {}, {}, m->collisionState};
                    for (int i = 0; i < 3; ++i) {
                        a.normal[i] = h.time >= 0 ? h.normal[i] : int16_t{0};
                        a.relative[i] = p->relative[i];
                    }
                    moves.push_back(a);
                }
                // The state the flight leaves, settled.
                p->Settle();
                p->shape->RestoreSharedCache();
                PointTestAnswer end{0, nullptr, {}, {}, 0, 0, p->clearance, p->rescanRadius, Of(p->testPosition),
                                    Of(p->rescanPosition), {}, {}, 0};
                std::copy(p->nearest, p->nearest + 4, end.nearest);
                moves.push_back(end);
                return moves;
            };
            const std::vector<PointTestAnswer> full = fly(false);
            // The vectors of eight and of four doubles and the plain code alike.
            for (const sim::PlaneVectors vectors : kEveryWidth) {
                const std::vector<PointTestAnswer> quick = fly(true, vectors);
                ASSERT_EQ(full.size(), quick.size());
                for (size_t i = 0; i < full.size(); ++i)
                    ASSERT_TRUE(full[i] == quick[i])
                        << "flight " << flight << " move " << i << " width " << WidthName(vectors);
            }
            for (const PointTestAnswer& a : full)
                hits += a.time >= 0;
        }
        m->Kill();
        Tick();
    }
    sim::UseQuickRescans(true);
    sim::UsePlaneVectors(sim::PlaneVectors::Eight);
    // The flights hit faces, left nearest faces pending, and needed them.
    EXPECT_GT(hits, 100);
    EXPECT_GT(pending, 500);
    EXPECT_GT(settledEarly, 50);
}

// The table's passes (eight doubles to a vector, and four) fill the scratch
// as its definition says: each face's sides of the two points, each block's
// least |side| at the new point and its faces whose side changed.  The
// shapes' blocks run short of, to, and past whole groups of eight.
TEST_F(PairTest, ThePlaneTablesPassesFillTheScratchByItsDefinition) {
    std::mt19937 rng(20261220);
    extraShapes = {{"jmb33", Jumble(rng, 33)},
                   {"jmb90", Jumble(rng, 90)},
                   {"jmb128", Jumble(rng, 128)},
                   {"jmb300", Jumble(rng, 300)},
                   {"ter80", Terraces(rng, 80)}};
    StartWorld();
    for (const auto& [name, shape] : extraShapes) {
        SCOPED_TRACE(name);
        const sim::WorldPoint at{0, 2000, 500000};
        const auto [b, m, p] = MoverOver(name.c_str(), at, {at.x, at.y + 100, at.z}, {0, 0, 0}, 5, 10);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->shape, nullptr);
        sim::FacePlaneTable* t = p->shape->shape->planes;
        ASSERT_NE(t, nullptr);
        const uint32_t blocks = t->padded / sim::kPlaneBlock;
        // Both passes against the definition: each face's sides as the
        // offset less the normal's products, each block's least |side| at
        // the new point, and a bit for each face on whose side of the
        // plane (side <= 0, as the plain test has it) the points differ.
        const auto check = [&](const double* offset, const int16_t now[3], const int16_t before[3],
                               int trial) {
            for (const sim::PlaneVectors vectors : kEveryWidth) {
                SCOPED_TRACE(WidthName(vectors));
                sim::UsePlaneVectors(vectors);
                sim::ReckonPlaneBlocks(*t, offset, now, before);
                for (uint32_t k = 0; k < blocks; ++k) {
                    double least = INFINITY;
                    uint32_t changed = 0;
                    for (uint32_t j = 0; j < uint32_t{sim::kPlaneBlock}; ++j) {
                        const uint32_t f = k * sim::kPlaneBlock + j;
                        const double a = offset[f] - (t->nx[f] * now[0] + t->ny[f] * now[1] + t->nz[f] * now[2]);
                        const double c =
                            offset[f] - (t->nx[f] * before[0] + t->ny[f] * before[1] + t->nz[f] * before[2]);
                        ASSERT_EQ(t->sides[f], a) << "trial " << trial << " face " << f;
                        ASSERT_EQ(t->sidesBefore[f], c) << "trial " << trial << " face " << f;
                        least = std::min(least, std::fabs(a));
                        changed |= uint32_t{(a <= 0) != (c <= 0)} << j;
                    }
                    ASSERT_EQ(t->blockLeast[k], least) << "trial " << trial << " block " << k;
                    ASSERT_EQ(t->blockChanged[k], changed) << "trial " << trial << " block " << k;
                }
            }
        };
        std::uniform_int_distribution<int> coord(-3000, 3000);
        for (int trial = 0; trial < 400; ++trial) {
            const int16_t now[3] = {static_cast<int16_t>(coord(rng)), static_cast<int16_t>(coord(rng)),
                                    static_cast<int16_t>(coord(rng))};
            // Near the new point half the time, so that few sides change.
            const int spread = trial % 2 ? 3000 : 40;
            std::uniform_int_distribution<int> step(-spread, spread);
            const int16_t before[3] = {static_cast<int16_t>(now[0] + step(rng)),
                                       static_cast<int16_t>(now[1] + step(rng)),
                                       static_cast<int16_t>(now[2] + step(rng))};
            check(t->OffsetsFor(static_cast<int16_t>(p->vertexShift + trial % 2)), now, before, trial);
            if (HasFatalFailure())
                return;
        }
        // Points on a face's plane (side 0, which counts as behind it): the
        // plane through such a point and one off it changes sides only when
        // the other lies in front.  Found near the face's first vertex, as a
        // whole solution of the normal's products equal to the offset.
        const double* offset = t->OffsetsFor(p->vertexShift);
        int onPlane = 0;
        for (uint32_t f = 0; f < t->faceCount && onPlane < 24; ++f) {
            if (!t->solid[f])
                continue;
            const int64_t n[3] = {t->nx[f], t->ny[f], t->nz[f]};
            int axis = -1;
            for (int i = 0; i < 3; ++i) {
                if (n[i] != 0 && (axis < 0 || std::abs(n[i]) < std::abs(n[axis])))
                    axis = i;
            }
            if (axis < 0)
                continue;
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            const int64_t target = static_cast<int64_t>(offset[f]);
            int64_t corner[3];
            for (int i = 0; i < 3; ++i)
                corner[i] = t->v0[3 * f + i] >> p->vertexShift;
            bool found = false;
            int16_t on[3] = {0, 0, 0};
            for (int64_t du = -64; du <= 64 && !found; ++du) {
                for (int64_t dw = -64; dw <= 64 && !found; ++dw) {
                    const int64_t rest = target - n[u] * (corner[u] + du) - n[w] * (corner[w] + dw);
                    if (rest % n[axis] != 0)
                        continue;
                    const int64_t x = rest / n[axis];
                    if (x < -20000 || x > 20000)
                        continue;
                    on[axis] = static_cast<int16_t>(x);
                    on[u] = static_cast<int16_t>(corner[u] + du);
                    on[w] = static_cast<int16_t>(corner[w] + dw);
                    found = true;
                }
            }
            if (!found)
                continue;
            ASSERT_EQ(offset[f] - (n[0] * on[0] + n[1] * on[1] + n[2] * on[2]), 0.0) << "face " << f;
            ++onPlane;
            // One step along the normal and one against it: one of the two
            // lies in front of the plane.
            for (int sign : {1, -1}) {
                int16_t off[3];
                for (int i = 0; i < 3; ++i)
                    off[i] = static_cast<int16_t>(on[i] + sign * (n[i] > 0 ? 8 : n[i] < 0 ? -8 : 0));
                check(offset, on, off, static_cast<int>(f));
                check(offset, off, on, static_cast<int>(f));
                if (HasFatalFailure())
                    return;
            }
        }

        if (name.rfind("jmb", 0) == 0) {
            EXPECT_GT(onPlane, 0) << "no face of a jumble has a whole point on its plane nearby";
        }
        m->Kill();
        Tick();
    }
    sim::UsePlaneVectors(sim::PlaneVectors::Eight);
}

TEST_F(PairTest, TwoMovingObjectsOnACollisionCourseEachGetTheirCallOnce) {
    StartWorld();
    auto* a = Launch<CSpyMover>({-400, 3000, 50000}, {64 * 40, 0, 0});
    auto* b = Launch<CSpyMover>({400, 3000, 50000}, {-64 * 40, 0, 0});
    a->radius = b->radius = 30;
    a->boundingRadius = b->boundingRadius = 80;
    b->boundingRadius = 90;  // b is the larger: its call comes first
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_EQ(a->calls.onHit, 1);
    EXPECT_EQ(b->calls.onHit, 1);
    EXPECT_EQ(a->calls.other, b);
    EXPECT_EQ(b->calls.other, a);
    // Neither took the hit: both are gone.
    EXPECT_TRUE(a->IsDead());
    EXPECT_TRUE(b->IsDead());
}

TEST_F(PairTest, AHitTakenByTheLargerLeavesTheSmallerUncalledAndBothAlive) {
    StartWorld();
    auto* a = Launch<CSpyMover>({-400, 3000, 50000}, {64 * 40, 0, 0});
    auto* b = Launch<CSpyMover>({400, 3000, 50000}, {-64 * 40, 0, 0});
    a->radius = b->radius = 30;
    a->boundingRadius = 80;
    b->boundingRadius = 90;
    b->handled = 1;
    for (int i = 0; i < 12; ++i)
        Tick();
    EXPECT_GE(b->calls.onHit, 1);
    EXPECT_EQ(a->calls.onHit, 0);
    EXPECT_FALSE(a->IsDead());
    EXPECT_FALSE(b->IsDead());
}

TEST_F(PairTest, AnObjectRestingInAHangarIsNotReportedEveryTickAndKeepsItsPair) {
    StartWorld();
    const auto [hangar, m, p] = MoverOver("hangar", {0, 0, 100000}, {0, 60, 100000}, {0, 0, 0}, 40, 50);
    ASSERT_NE(p, nullptr);
    const uint32_t serial = p->serial;
    for (int i = 0; i < 1000; ++i)
        Tick();
    EXPECT_EQ(m->calls.onHit, 0);
    EXPECT_EQ(m->calls.collideWith, 0);
    EXPECT_EQ(static_cast<CSpyStatic*>(hangar)->hits, 0);
    ASSERT_EQ(sim::FindCollisionPair(m, hangar), p);
    EXPECT_EQ(p->serial, serial);

    // Moved far away, the pair is not renewed and goes at the tick's end;
    // the uses it held go with it.
    const uint16_t uses = hangar->useCount;
    m->placement.position.y = 90000;
    Tick();
    EXPECT_EQ(sim::FindCollisionPair(m, hangar), nullptr);
    EXPECT_EQ(hangar->useCount, uses - 1);
}

TEST_F(PairTest, AnInertHostIsNotTestedButItsPairSurvives) {
    StartWorld();
    CWorldObject* hangar = Place("hangar", 0, 0, 100000);
    Tick();
    hangar->flags |= sim::kObjCanHostGuests;
    CSpyMover* m = Spy({0, 80, 100000 + 420}, {0, 0, 0}, 5, 20);
    Tick();
    hangar->SetInert(1);
    m->velocity = {0, 0, -64 * 10};
    for (int i = 0; i < 6; ++i)
        Tick();
    EXPECT_EQ(m->calls.onHit, 0);
    EXPECT_NE(sim::FindCollisionPair(m, hangar), nullptr);
}

// The relation a pair keeps: the early answers of the pair itself, and
// past them the nesting code's, which links the mover into the host or finds
// it no guest (a hidden member).
TEST_F(PairTest, APairKnowsWhetherItsMoverCouldNestInTheOther) {
    StartWorld();
    struct Case {
        const char* what;
        uint32_t hostFlags;   // added to the hangar's
        uint32_t moverFlags;  // added to the mover's
        int32_t moverRadius;
        int16_t relation;
        bool nested;  // the nesting code was asked and linked the mover
    };
    const Case cases[] = {
        {"no host flag", 0, sim::kObjDrawn, 5, sim::kRelationNoHost, false},
        {"the mover as large as the host", sim::kObjCanHostGuests, sim::kObjDrawn, 400, sim::kRelationNoHost, false},
        {"not drawn last frame", sim::kObjCanHostGuests, 0, 5, sim::kRelationNotNestable, false},
        {"drawn apart", sim::kObjCanHostGuests, sim::kObjDrawn | sim::kObjSeparateDisplay, 5,
         sim::kRelationNotNestable, false},
        {"nestable: the nesting code's answer", sim::kObjCanHostGuests, sim::kObjDrawn | sim::kObjHiddenMember, 5,
         sim::kRelationImpossible, false},
        {"nested", sim::kObjCanHostGuests, sim::kObjDrawn, 5, sim::kRelationNested, true},
    };
    int x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWorldObject* hangar = Place("hangar", 5000 * x++, 0, 600000);
        hangar->flags &= ~sim::kObjCanHostGuests;
        hangar->flags |= c.hostFlags;
        Tick();
        CSpyMover* m = Spy({hangar->placement.position.x, 80, 600000}, {0, 0, 0}, c.moverRadius, c.moverRadius + 10);
        m->flags |= c.moverFlags;
        Tick();
        sim::CCollisionPair* p = sim::FindCollisionPair(m, hangar);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->relation, c.relation);
        EXPECT_EQ(m->nestLink != nullptr && m->nestLink->host == hangar, c.nested);
        m->Kill();
        Tick();
    }
}

std::vector<std::pair<int, int>> SidesOf(const sim::CCollisionPair* p) {
    std::vector<std::pair<int, int>> out;
    for (uint16_t i = 0; p && i < p->sideCount; ++i)
        out.emplace_back(p->sides[i].face, p->sides[i].side);
    return out;
}

constexpr uint32_t kNestMarks = 0x84000000u;  // nest changed, re-sort pending

TEST_F(PairTest, ANestedMoverKeepsItsPathInTheHostsTreeWhileItStaysInItsCell) {
    StartWorld();
    CWorldObject* box = Place("cellbox", 0, 0, 100000);
    Tick();
    auto* m = NestedGuest();
    ASSERT_NE(m->nestLink, nullptr);
    EXPECT_EQ(m->nestLink->host, box);
    const sim::CCollisionPair* p = sim::FindCollisionPair(m, box);
    ASSERT_NE(p, nullptr);
    const std::vector<std::pair<int, int>> inside = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}};
    EXPECT_EQ(SidesOf(p), inside);
    EXPECT_EQ(p->chainLink, nullptr);
    EXPECT_EQ(m->flags & kNestMarks, 0u);

    struct Step {
        const char* what;
        int32_t x;
        std::vector<std::pair<int, int>> sides;
    };
    const Step steps[] = {
        {"across the box: the same cell", 250, inside},
        {"through the +x wall: nested again in the cell beyond it", 400, {{0, -1}, {1, 0}}},
        {"back inside", 0, inside},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        m->placement.position.x = s.x;
        Tick();
        Tick();
        ASSERT_NE(m->nestLink, nullptr);
        EXPECT_EQ(m->nestLink->host, box);
        EXPECT_EQ(SidesOf(sim::FindCollisionPair(m, box)), s.sides);
        EXPECT_EQ(m->flags & kNestMarks, 0u);
    }
}

TEST_F(PairTest, AMoverInAHostThatIsItselfAGuestKeepsAPathAtEachLevel) {
    StartWorld();
    CWorldObject* outer = Place("cellbox", 0, 0, 100000);
    CWorldObject* inner = Place("hangar", 0, 10, 100000);
    Tick();
    ASSERT_EQ(sim::NestObject(outer, inner), 0);
    auto* m = NestedGuest();
    ASSERT_NE(m->nestLink, nullptr);
    ASSERT_EQ(m->nestLink->host, inner);
    sim::CCollisionPair* low = sim::FindCollisionPair(m, inner);
    sim::CCollisionPair* high = sim::FindCollisionPair(m, outer);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->chainLink, high);
    EXPECT_EQ(high->chainLink, nullptr);
    EXPECT_EQ(SidesOf(low), (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_EQ(SidesOf(high), (std::vector<std::pair<int, int>>{{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}}));
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(m->nestLink ? m->nestLink->host : nullptr, inner);
    EXPECT_EQ(low->chainLink, high);

    // No longer nestable: unnested, and no chain is left leading to a pair
    // the purge may take.
    m->flags &= ~sim::kObjDrawn;
    Tick();
    EXPECT_EQ(m->nestLink, nullptr);
    ASSERT_EQ(sim::FindCollisionPair(m, inner), low);
    EXPECT_EQ(low->chainLink, nullptr);
    EXPECT_EQ(low->sideCount, 0);
}

// The pass reclassifies a guest that can no longer nest; the sweep's
// listing, which looks again at such a pair every tick, nests it anew once
// it can, and leaves it be while it cannot.
TEST_F(PairTest, AGuestThatCouldNotNestIsNestedAgainOnceItCan) {
    StartWorld();
    CWorldObject* hangar = Place("hangar", 0, 0, 100000);
    Tick();
    auto* m = NestedGuest();
    ASSERT_NE(m->nestLink, nullptr);
    ASSERT_EQ(m->nestLink->host, hangar);
    const sim::CCollisionPair* p = sim::FindCollisionPair(m, hangar);
    ASSERT_NE(p, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m->flags &= ~sim::kObjDrawn;
        Tick();
        Tick();
        EXPECT_EQ(m->nestLink, nullptr);
        EXPECT_EQ(p->relation, sim::kRelationNotNestable);
        m->flags |= sim::kObjDrawn;
        Tick();
        Tick();
        ASSERT_NE(m->nestLink, nullptr);
        EXPECT_EQ(m->nestLink->host, hangar);
        EXPECT_EQ(p->relation, sim::kRelationNested);
        ASSERT_EQ(sim::FindCollisionPair(m, hangar), p);
    }
}

TEST_F(PairTest, AGuestThatSinksBelowGroundLevelLeavesItsHost) {
    StartWorld();
    // The hangar's tree is its first face alone: sinking through the floor
    // keeps the path, only the altitude's sign tells.
    CWorldObject* hangar = Place("hangar", 0, 0, 100000);
    Tick();
    auto* m = NestedGuest();
    ASSERT_NE(m->nestLink, nullptr);
    ASSERT_EQ(m->nestLink->host, hangar);
    m->placement.position.y = -10;
    Tick();
    EXPECT_EQ(m->nestLink, nullptr);
    const sim::CCollisionPair* p = sim::FindCollisionPair(m, hangar);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->relation, sim::kRelationOppositeSides);
}

TEST_F(PairTest, OfTwoHostsTheNearerTakesTheMoverOver) {
    StartWorld();
    // Two boxes 700 apart; the mover stays behind face 0 (x = -300) of the
    // first, so its path there holds wherever it goes between them.
    const auto [first, second] = TwoHangars();
    CSpyMover* m = DrawnGuest(100);
    struct Step {
        int32_t x;
        CWorldObject* host;
    };
    const Step steps[] = {{100, first}, {300, first}, {400, second}, {600, second}, {380, second}, {320, first}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        m->placement.position.x = s.x;
        Tick();
        Tick();
        ASSERT_NE(m->nestLink, nullptr);
        EXPECT_EQ(m->nestLink->host, s.host);
        CWorldObject* other = s.host == first ? second : first;
        if (sim::CCollisionPair* p = sim::FindCollisionPair(m, other)) {
            EXPECT_EQ(p->relation, sim::kRelationOtherHost);
        }
        const sim::CCollisionPair* held = sim::FindCollisionPair(m, s.host);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->relation, sim::kRelationNested);
    }
}

TEST_F(PairTest, AMoverNestedByTwoPairsInOneClassificationEndsWithOneHost) {
    StartWorld();
    const auto [first, second] = TwoHangars();
    CSpyMover* m = DrawnGuest(400);
    Tick();
    sim::CCollisionPair* pFirst = sim::FindCollisionPair(m, first);
    sim::CCollisionPair* pSecond = sim::FindCollisionPair(m, second);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    // Unnested, with the farther host's pair first: it nests the mover,
    // then the nearer one takes it over; the farther pair must learn that.
    sim::FreeNestLink(m);
    pFirst->relation = pSecond->relation = sim::kRelationImpossible;
    m->pairList = pFirst;
    pFirst->listLink = pSecond;
    pSecond->listLink = nullptr;
    sim::ReclassifyPairs(m);
    m->pairList = nullptr;
    ASSERT_NE(m->nestLink, nullptr);
    EXPECT_EQ(m->nestLink->host, second);
    EXPECT_EQ(pSecond->relation, sim::kRelationNested);
    EXPECT_EQ(pFirst->relation, sim::kRelationOtherHost);
}

TEST_F(PairTest, TheSteadyComingAndGoingOfPairsReusesTheirRecords) {
    StartWorld();
    std::vector<CWorldObject*> boxes;
    for (int i = 0; i < 8; ++i)
        boxes.push_back(Place("hangar", 2000 * i, 0, 100000));
    Tick();
    // Movers shuttle in and out of the boxes: pairs are made and purged.
    std::vector<CSpyMover*> movers;
    for (int i = 0; i < 16; ++i)
        movers.push_back(Spy({2000 * (i % 8) - 900, 1000, 100000 + 30 * i}, {64 * 150, 0, 0}, 5, 200));
    const auto shuttle = [&] {
        for (CSpyMover* m : movers) {
            if (m->placement.position.x > 2000 * 8)
                m->placement.position.x -= 2000 * 8;
        }
        Tick();
    };
    for (int i = 0; i < 400; ++i)
        shuttle();
    const uint32_t blocks = sim::HeapLiveBlocks();
    for (int i = 0; i < 400; ++i)
        shuttle();
    EXPECT_EQ(sim::HeapLiveBlocks(), blocks);
}

// The purge throws pairs away (unnesting guests, freeing side lists) in the
// order of a table of chained buckets: 64 buckets at first, doubled when it
// holds more than two pairs a bucket, a pair's bucket from the ids of its
// objects, a new pair at the head of its bucket, a doubling keeping the
// order of each bucket's pairs.  The model below is that table, fed with
// the pairs as they come and purged as the pass leaves them; the pairs'
// order must be the model's walk at every purge, through the doublings.
class ChainedTableModel : public sim::ITickProbe {
public:
    ChainedTableModel() : previous_(sim::SetTickProbe(this)) {}
    ~ChainedTableModel() { sim::SetTickProbe(previous_); }

    void Step(sim::TickStep step) override {
        if (step != sim::TickStep::Purge)
            return;
        std::vector<sim::CCollisionPair*> live(static_cast<size_t>(sim::CollisionPairCount()));
        const int32_t n = sim::CollisionPairsInPurgeOrder(live.data(), static_cast<int32_t>(live.size()));
        ASSERT_EQ(n, static_cast<int32_t>(live.size()));
        // Every pair is found under its two objects (so none is made twice).
        for (sim::CCollisionPair* p : live)
            ASSERT_EQ(sim::FindCollisionPair(p->a, p->b), p);
        // The pairs made since the last purge, oldest first.
        std::vector<sim::CCollisionPair*> fresh;
        for (sim::CCollisionPair* p : live)
            if (!seen_ || p->serial > lastSerial_)
                fresh.push_back(p);
        std::sort(fresh.begin(), fresh.end(), [](auto* x, auto* y) { return x->serial < y->serial; });
        for (sim::CCollisionPair* p : fresh)
            Insert(p);
        if (!fresh.empty()) {
            lastSerial_ = fresh.back()->serial;
            seen_ = true;
        }
        std::vector<sim::CCollisionPair*> walk;
        for (const auto& chain : buckets_)
            walk.insert(walk.end(), chain.begin(), chain.end());
        ASSERT_EQ(live, walk) << "at tick " << sim::CurrentTick();
        EXPECT_EQ(sim::CollisionBucketCount(), static_cast<int32_t>(buckets_.size()));
        // What the purge throws away: every pair no test touched this tick.
        const auto now = static_cast<int32_t>(sim::CurrentTick());
        for (auto& chain : buckets_) {
            const auto gone = std::remove_if(chain.begin(), chain.end(), [&](auto* p) { return p->testTick != now; });
            purged += static_cast<int>(chain.end() - gone);
            count_ -= static_cast<int32_t>(chain.end() - gone);
            chain.erase(gone, chain.end());
        }
        most = std::max(most, n);
    }
    int32_t Count() const { return count_; }

    int most = 0;
    int purged = 0;

private:
    void Insert(sim::CCollisionPair* p) {
        if (buckets_.empty())
            buckets_.resize(64);
        auto& chain = buckets_[p->bucketHash & (buckets_.size() - 1)];
        chain.insert(chain.begin(), p);
        if (++count_ > static_cast<int32_t>(2 * buckets_.size())) {
            std::vector<std::vector<sim::CCollisionPair*>> grown(2 * buckets_.size());
            for (const auto& old : buckets_)
                for (sim::CCollisionPair* q : old)
                    grown[q->bucketHash & (grown.size() - 1)].push_back(q);
            buckets_ = std::move(grown);
        }
    }

    sim::ITickProbe* previous_;
    std::vector<std::vector<sim::CCollisionPair*>> buckets_;
    int32_t count_ = 0;
    uint32_t lastSerial_ = 0;
    bool seen_ = false;
};

TEST_F(PairTest, ThePurgeVisitsPairsByBucketAndNewestFirstThroughTheTablesDoublings) {
    StartWorld();
    // Rows of boxes 1000 apart; movers that reach two or three of them at
    // a time sweep along the rows, some faster than others, so that pairs
    // come and go every tick and a few hundred live at once.
    for (int row = 0; row < 6; ++row)
        for (int i = 0; i < 12; ++i)
            Place("hangar", 1000 * i, 0, 100000 + 4000 * row);
    Tick();
    ChainedTableModel model;
    std::vector<CSpyMover*> movers;
    for (int i = 0; i < 200; ++i)
        movers.push_back(Spy({(i * 379) % 12000, 250, 100000 + 4000 * (i % 6) + (i * 37) % 300},
                             {64 * (60 + 9 * (i % 7)), 0, 0}, 5, 500));
    for (int t = 0; t < 300; ++t) {
        for (CSpyMover* m : movers)
            if (m->placement.position.x > 12000)
                m->placement.position.x -= 13000;
        Tick();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(sim::CollisionPairCount(), model.Count());
    }
    // The walk passed 256 pairs (the buckets doubled twice) and threw many
    // away on the way.
    EXPECT_GT(model.most, 256);
    EXPECT_GT(model.purged, 1000);
}

// The buckets of that order double when they hold more than two pairs each,
// not before: movers resting over boxes keep a pair each, and more join.
TEST_F(PairTest, TheBucketsOfThePurgesOrderDoubleWhenTheyHoldMoreThanTwoPairsEach) {
    StartWorld();
    struct Case {
        int pairs;
        int32_t buckets;
    };
    const Case cases[] = {{128, 64}, {129, 128}, {256, 128}, {257, 256}};
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs);
        for (; made < c.pairs; ++made) {
            const int32_t x = 3000 * (made % 20), z = 100000 + 3000 * (made / 20);
            Place("hangar", x, 0, z);
            auto* m = Launch<CSpyMover>({x, 250, z}, {0, 0, 0});
            m->radius = 5;
            m->boundingRadius = 200;
        }
        Tick();
        Tick();
        EXPECT_EQ(sim::CollisionPairCount(), c.pairs);
        EXPECT_EQ(sim::CollisionBucketCount(), c.buckets);
    }
}

// Both passes leave the rescan's bound and each block's faces to visit as
// their definition says: the bound the fifth-least of the blocks' nearest
// (ties counted; none from 2^31 - 1 up), the faces those whose side changed
// or whose |side| lies within the bound, none past the last face.  Points
// near the shape and far from it, on shapes whose blocks run short of, to
// and past whole groups of eight, and on one whose solid faces stand in
// fewer than five blocks (no bound then).
TEST_F(PairTest, ThePlaneTablesPassesMarkTheBoundAndTheFacesToVisit) {
    std::mt19937 rng(20261221);
    formats::Shape sparse = Jumble(rng, 44);
    for (size_t f = 4 * sim::kPlaneBlock; f < sparse.faces.size(); ++f)
        sparse.faces[f].flags &= ~kSolid;
    extraShapes = {{"jmb33", Jumble(rng, 33)},
                   {"jmb72", Jumble(rng, 72)},
                   {"jmb200", Jumble(rng, 200)},
                   {"ter80", Terraces(rng, 80)},
                   {"spr44", sparse}};
    StartWorld();
    int bounded = 0, unbounded = 0;
    for (const auto& [name, shape] : extraShapes) {
        SCOPED_TRACE(name);
        const sim::WorldPoint at{0, 2000, 500000};
        const auto [b, m, p] = MoverOver(name.c_str(), at, {at.x, at.y + 100, at.z}, {0, 0, 0}, 5, 10);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->shape, nullptr);
        sim::FacePlaneTable* t = p->shape->shape->planes;
        ASSERT_NE(t, nullptr);
        const uint32_t blocks = t->padded / sim::kPlaneBlock;
        for (int trial = 0; trial < 400; ++trial) {
            const int reach = trial % 4 == 3 ? 32000 : 3000;
            std::uniform_int_distribution<int> coord(-reach, reach), step(-200, 200);
            const int16_t now[3] = {static_cast<int16_t>(coord(rng)), static_cast<int16_t>(coord(rng)),
                                    static_cast<int16_t>(coord(rng))};
            const int16_t before[3] = {static_cast<int16_t>(std::clamp(now[0] + step(rng), -32768, 32767)),
                                       static_cast<int16_t>(std::clamp(now[1] + step(rng), -32768, 32767)),
                                       static_cast<int16_t>(std::clamp(now[2] + step(rng), -32768, 32767))};
            const double* offset = t->OffsetsFor(static_cast<int16_t>(p->vertexShift + trial % 2));
            for (const sim::PlaneVectors vectors : kEveryWidth) {
                SCOPED_TRACE(WidthName(vectors));
                sim::UsePlaneVectors(vectors);
                sim::ReckonPlaneBlocks(*t, offset, now, before);
                std::vector<double> leasts(t->blockLeast, t->blockLeast + blocks);
                std::sort(leasts.begin(), leasts.end());
                const double fifth = leasts.size() < 5 ? INFINITY : leasts[4];
                const double bound = fifth < double(INT32_MAX) ? fifth : INFINITY;
                ASSERT_EQ(t->bound, bound) << "trial " << trial;
                (bound == INFINITY ? unbounded : bounded) += vectors == sim::PlaneVectors::Eight;
                for (uint32_t k = 0; k < blocks; ++k) {
                    uint32_t visit = 0;
                    for (uint32_t j = 0; j < uint32_t{sim::kPlaneBlock}; ++j) {
                        const uint32_t f = k * sim::kPlaneBlock + j;
                        const bool marked = std::fabs(t->sides[f]) <= bound || ((t->blockChanged[k] >> j) & 1);
                        visit |= uint32_t{marked && f < t->faceCount} << j;
                    }
                    ASSERT_EQ(t->blockVisit[k], visit) << "trial " << trial << " block " << k;
                }
            }
        }
        m->Kill();
        Tick();
    }
    sim::UsePlaneVectors(sim::PlaneVectors::Eight);
    EXPECT_GT(bounded, 800);
    EXPECT_GT(unbounded, 20);
}

// The table's searches answer alike at every width and as their definitions
// say: the fifth-least |side| of the old point over every face and of a
// point over some blocks' faces (ties counted), the faces near the old
// point, the faces whose shifted box meets a window, and the hint blocks
// (which only bound, so the widths are held to one another).
TEST_F(PairTest, ThePlaneTablesSearchesAnswerAlikeAtEveryWidth) {
    std::mt19937 rng(20261222);
    extraShapes = {{"jmb72", Jumble(rng, 72)}, {"jmb300", Jumble(rng, 300)}, {"ter80", Terraces(rng, 80)}};
    StartWorld();
    const auto fifthOf = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() < 5 ? INFINITY : v[4];
    };
    int hinted = 0;
    for (const auto& [name, shape] : extraShapes) {
        SCOPED_TRACE(name);
        const sim::WorldPoint at{0, 2000, 500000};
        const auto [b, m, p] = MoverOver(name.c_str(), at, {at.x, at.y + 100, at.z}, {0, 0, 0}, 5, 10);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->shape, nullptr);
        sim::FacePlaneTable* t = p->shape->shape->planes;
        ASSERT_NE(t, nullptr);
        const uint32_t blocks = t->padded / sim::kPlaneBlock;
        const uint32_t n = t->padded32;
        for (int trial = 0; trial < 300; ++trial) {
            const int reach = trial % 4 == 3 ? 32000 : 3000;
            std::uniform_int_distribution<int> coord(-reach, reach), step(-300, 300);
            const auto point = [&](const int16_t* from) {
                std::array<int16_t, 3> q{};
                for (int i = 0; i < 3; ++i)
                    q[i] = static_cast<int16_t>(from ? std::clamp(from[i] + step(rng), -32768, 32767) : coord(rng));
                return q;
            };
            const std::array<int16_t, 3> now = point(nullptr), before = point(now.data()), other = point(now.data());
            const int16_t shift = static_cast<int16_t>(p->vertexShift + trial % 2);
            const double* offset = t->OffsetsFor(shift);
            const int16_t* windows = t->WindowsFor(shift);
            // Up to eight distinct blocks.
            std::vector<uint8_t> some;
            const int count = 1 + trial % 8;
            for (uint32_t k = 0; k < blocks && static_cast<int>(some.size()) < count; ++k) {
                if (std::uniform_int_distribution<uint32_t>(0, blocks - 1)(rng) < static_cast<uint32_t>(count))
                    some.push_back(static_cast<uint8_t>(k));
            }
            std::vector<double> before_, ofBlocks;
            sim::UsePlaneVectors(sim::PlaneVectors::Plain);
            sim::ReckonPlaneBlocks(*t, offset, now.data(), before.data());
            for (uint32_t f = 0; f < t->padded; ++f)
                before_.push_back(std::fabs(t->sidesBefore[f]));
            for (uint8_t k : some) {
                for (uint32_t j = 0; j < uint32_t{sim::kPlaneBlock}; ++j) {
                    const uint32_t f = k * sim::kPlaneBlock + j;
                    ofBlocks.push_back(std::fabs(
                        offset[f] - (t->nx[f] * other[0] + t->ny[f] * other[1] + t->nz[f] * other[2])));
                }
            }
            // A limit at a side itself half the time (ties).
            const double within = trial % 2 ? before_[trial % t->faceCount] : fifthOf(before_) * 1.5;
            int16_t least[3], most[3];
            for (int i = 0; i < 3; ++i) {
                const int16_t a = static_cast<int16_t>(coord(rng)), c = static_cast<int16_t>(coord(rng));
                least[i] = std::min(a, c);
                most[i] = std::max(a, c);
            }
            uint8_t plainHints[8];
            const uint32_t plainCount = sim::PickHintBlocksAhead(*t, plainHints, 8);
            hinted += plainCount >= 5;
            for (const sim::PlaneVectors vectors : kEveryWidth) {
                SCOPED_TRACE(WidthName(vectors));
                sim::UsePlaneVectors(vectors);
                sim::ReckonPlaneBlocks(*t, offset, now.data(), before.data());
                ASSERT_EQ(sim::FifthLeastBefore(*t), fifthOf(before_)) << "trial " << trial;
                ASSERT_EQ(sim::FifthLeastOfBlocks(*t, offset, other.data(), some.data(), static_cast<int>(some.size())),
                          fifthOf(ofBlocks))
                    << "trial " << trial;
                uint8_t hints[8];
                ASSERT_EQ(sim::PickHintBlocksAhead(*t, hints, 8), plainCount) << "trial " << trial;
                ASSERT_TRUE(std::equal(hints, hints + plainCount, plainHints)) << "trial " << trial;
                ASSERT_EQ(sim::MarkNearBefore(*t, within), n / 32);
                for (uint32_t f = 0; f < n; ++f) {
                    const bool near = f < t->padded && std::fabs(t->sidesBefore[f]) <= within;
                    ASSERT_EQ((t->inWindow[f / 32] >> (f % 32)) & 1, uint32_t{near}) << "trial " << trial << " face " << f;
                }
                ASSERT_EQ(sim::FindWindowFaces(*t, windows, least, most), n / 32);
                for (uint32_t f = 0; f < n; ++f) {
                    bool meets = true;
                    for (uint32_t c = 0; c < 3; ++c)
                        meets = meets && windows[c * n + f] <= most[c] && windows[(3 + c) * n + f] >= least[c];
                    ASSERT_EQ((t->inWindow[f / 32] >> (f % 32)) & 1, uint32_t{meets}) << "trial " << trial << " face " << f;
                }
            }
        }
        m->Kill();
        Tick();
    }
    sim::UsePlaneVectors(sim::PlaneVectors::Eight);
    EXPECT_GT(hinted, 600);
}

} // namespace
} // namespace contacttest
