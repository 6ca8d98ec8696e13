// The surface planes' cache answers through its index exactly as a plain scan
// of every entry in the cache's order does: the same height, colour, surface
// and normal, the same winner among equal heights, and the same entries
// marked as used (which decides what the ageing keeps).  The reference scan
// runs on a copy of the cache taken before each query.
#include "support/WorldScene.h"

#include "engine/core/Collision.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using testsupport::WorldScene;

struct Answer {
    bool fromCache = false;
    bool tie = false;  // another entry in reach has the answer's height
    int32_t height = 0;
    uint16_t colour = 0;
    uint8_t surface = 0;
    sim::ShortVector normal{};
};

// The cache's first step as a plain scan over every entry, on copies.
Answer ScanCache(std::vector<sim::CSurfacePlane>& planes, int32_t x, int32_t maxY, int32_t z, uint16_t want) {
    Answer a;
    int64_t best = -1000000000;
    std::vector<int32_t> heights;
    for (sim::CSurfacePlane& e : planes) {
        // 32-bit differences, wrapping as the engine's do.
        const int32_t ax = x > e.queryX ? int32_t(uint32_t(x) - uint32_t(e.queryX))
                                        : int32_t(uint32_t(e.queryX) - uint32_t(x));
        const int32_t az = z > e.queryZ ? int32_t(uint32_t(z) - uint32_t(e.queryZ))
                                        : int32_t(uint32_t(e.queryZ) - uint32_t(z));
        const int64_t d = int64_t{ax > az ? ax : az} + (ax > az ? az : ax) / 4;
        if (d > e.radius || (want && !e.surfaceFlag))
            continue;
        uint16_t c;
        uint8_t s;
        sim::ShortVector n;
        const int32_t h = e.HeightAt(x, z, &c, &s, &n);
        if (h <= maxY)
            heights.push_back(h);
        if (h > best && h <= maxY) {
            best = h;
            a = {true, false, h, c, s, n};
        }
    }
    a.tie = std::count(heights.begin(), heights.end(), a.height) > 1;
    return a;
}

std::vector<sim::CSurfacePlane> Snapshot() {
    std::vector<sim::CSurfacePlane> v;
    for (int32_t i = 0; i < sim::SurfacePlaneCount(); ++i)
        v.push_back(sim::SurfacePlaneAt(i));
    return v;
}

struct Tally {
    int queries = 0, fromCache = 0, ties = 0, misses = 0;
};

// One query through the engine against the scan of the copy: a cached answer
// must be the scan's; with or without one, every entry that was there must
// carry the last use the scan gave its copy.
void Check(int32_t x, int32_t maxY, int32_t z, uint16_t want, Tally& tally) {
    std::vector<sim::CSurfacePlane> copy = Snapshot();
    Answer expected = ScanCache(copy, x, maxY, z, want);
    uint16_t colour = 0xBEEF;
    uint8_t surface = 0xEE;
    sim::ShortVector normal{1, 2, 3};
    const int32_t h = sim::HighestSurfaceBelow(x, maxY, z, &colour, &surface, &normal, want);
    ++tally.queries;
    if (expected.fromCache) {
        ++tally.fromCache;
        ASSERT_EQ(h, expected.height) << x << ", " << z << " below " << maxY << " want " << want;
        ASSERT_EQ(colour, expected.colour) << x << ", " << z;
        ASSERT_EQ(surface, expected.surface) << x << ", " << z;
        ASSERT_EQ(normal.x, expected.normal.x);
        ASSERT_EQ(normal.y, expected.normal.y);
        ASSERT_EQ(normal.z, expected.normal.z);
        ASSERT_EQ(sim::SurfacePlaneCount(), int32_t(copy.size())) << "a cached answer adds no entry";
        tally.ties += expected.tie;
    } else {
        ++tally.misses;
        ASSERT_GE(sim::SurfacePlaneCount(), int32_t(copy.size()));
    }
    for (size_t i = 0; i < copy.size(); ++i)
        ASSERT_EQ(sim::SurfacePlaneAt(int32_t(i)).lastUse, copy[i].lastUse)
            << "entry " << i << " of " << copy.size() << " at " << x << ", " << z;
}

void NextTick(std::mt19937& rng) {
    sim::CurrentScenario()->tick += 1;
    // Now and then a tile or a large object enters the scene.
    const uint32_t r = rng() % 200;
    if (r == 0)
        sim::ClearTerrainMark();
    else if (r == 1)
        sim::ClearLargeObjectMark();
    sim::AgeSurfacePlanes();
}

// The main world with the tiles around (250000, 250000) in the scene: the
// queries' own entries are the land's faces there, and the ground plane
// (whose reach ends at the tiles' bounds) around and beyond.
constexpr int32_t kLand = 250000;

bool StartLand(WorldScene& scene) {
    testsupport::SceneOptions o;
    o.mission = 0;
    if (!scene.Start(o)) {
        ADD_FAILURE() << scene.Error();
        return false;
    }
    scene.SetCamera({{kLand, 30000, kLand}, 0x2000, -0x400});
    scene.Frame();
    EXPECT_GT(sim::ActiveTerrainList().Count(), 9);
    return true;
}

constexpr int32_t kFar = int32_t{1} << 30;

// Entries of every shape: clustered and spread query points, radii from 0 to
// the largest, points beyond +-2^30 (where distances may leave 32 bits),
// level planes at a few shared heights (ties with different colours),
// sloped and shifted planes; queries around the entries' reach edges, in the
// open and far out.  Entries come and go with the ageing and the marks.
TEST(SurfacePlaneIndex, RandomEntriesAnswerAsAScanOfTheCacheDoes) {
    WorldScene scene;
    ASSERT_TRUE(StartLand(scene));
    std::mt19937 rng(0x7E22CAC);
    const auto uniform = [&](int64_t lo, int64_t hi) {
        return int32_t(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
    };
    const auto pick = [&](std::initializer_list<int32_t> l) { return *(l.begin() + rng() % l.size()); };
    const int32_t cx = kLand, cz = kLand;
    Tally tally;
    int made = 0;
    int32_t peak = 0;
    for (int tick = 0; tick < 600; ++tick) {
        const int adds = uniform(0, 40);
        for (int k = 0; k < adds; ++k) {
            sim::CSurfacePlane p{};
            const uint32_t where = rng() % 100;
            if (where < 90) {
                p.queryX = cx + uniform(-300000, 300000);
                p.queryZ = cz + uniform(-300000, 300000);
            } else {
                p.queryX = pick({kFar - 1, kFar, -kFar, -kFar - 1, INT32_MAX, INT32_MIN, kFar - 5000});
                p.queryZ = rng() % 2 ? cz + uniform(-3000, 3000) : pick({kFar - 1, kFar, -kFar, INT32_MIN});
            }
            const uint32_t reach = rng() % 100;
            p.radius = reach < 5    ? 0
                       : reach < 55 ? uniform(1, 6000)
                       : reach < 90 ? uniform(6000, 40000)
                       : reach < 96 ? uniform(40000, 3000000)
                       : reach < 99 ? INT32_MAX
                                    : -uniform(1, 100);
            p.origin = {p.queryX + uniform(-2000, 2000), pick({0, 100, 250}), p.queryZ + uniform(-2000, 2000)};
            if (rng() % 2) {
                // Level: the origin's height everywhere but at the query
                // point, where the stored height answers.
                p.normal[0] = p.normal[2] = 0;
                p.normal[1] = 16384;
                p.shift = 0;
                p.planeConstant = 0;
                p.heightAtQuery = p.origin.y;
            } else {
                p.normal[0] = int16_t(uniform(-6000, 6000));
                p.normal[2] = int16_t(uniform(-6000, 6000));
                p.normal[1] = int16_t(rng() % 20 ? uniform(8000, 16384) : 0);
                p.shift = int16_t(uniform(-3, 3));
                p.planeConstant = uniform(-200000, 200000);
                p.heightAtQuery = uniform(-500, 3000);
            }
            p.colour = uint16_t(made & 0xFFFF);
            p.surface = uint8_t(rng() % 16);
            p.surfaceFlag = uint8_t(rng() % 2);
            ASSERT_TRUE(sim::CacheSurfacePlane(p));
            ++made;
        }
        peak = std::max(peak, sim::SurfacePlaneCount());
        for (int q = 0; q < 30; ++q) {
            int32_t x, z;
            const uint32_t kind = rng() % 100;
            const int32_t count = sim::SurfacePlaneCount();
            if (kind < 65 && count > 0) {
                // About an entry's edges: exactly at its radius along an
                // axis or both, a unit inside or out, or anywhere within.
                const sim::CSurfacePlane e = sim::SurfacePlaneAt(uniform(0, count - 1));
                const int64_t r = e.radius < 0 ? 0 : std::min<int64_t>(e.radius, 1 << 29);
                const auto edge = [&](int32_t q0) {
                    const int64_t v = q0 + pick({0, 1, -1}) * (r + pick({0, 0, 1, -1})) +
                                      (rng() % 3 == 0 ? uniform(-r - 2, r + 2) : 0);
                    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
                };
                x = edge(e.queryX);
                z = edge(e.queryZ);
            } else if (kind < 90) {
                x = cx + uniform(-320000, 320000);
                z = cz + uniform(-320000, 320000);
            } else {
                x = pick({kFar - 1, kFar, -kFar, -kFar - 1, INT32_MAX, INT32_MIN, 0});
                z = rng() % 2 ? cz + uniform(-3000, 3000) : pick({kFar - 1, -kFar, -kFar - 1, INT32_MAX});
            }
            const int32_t maxY = pick({1000000000, 100, 250, 99, 0, -1, uniform(-600, 3500)});
            Check(x, maxY, z, uint16_t(rng() % 2), tally);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        NextTick(rng);
    }
    std::printf("%d entries made, at most %d at once; %d queries: %d from the cache (%d with ties), %d not\n",
                made, peak, tally.queries, tally.fromCache, tally.ties, tally.misses);
    EXPECT_GT(peak, 2000);
    EXPECT_GT(tally.fromCache, tally.queries / 3);
    EXPECT_GT(tally.ties, 100);
    EXPECT_GT(tally.misses, 200);
}

// Real entries: the land's faces under the eye and the ground plane, made by
// the queries themselves, as the pilots' look-ahead makes them: points a few
// thousand units ahead of aircraft flying straight over the land and off its
// edge, at heights above and below the faces.
TEST(SurfacePlaneIndex, QueriesOverTheLandAnswerAsAScanOfTheCacheDoes) {
    WorldScene scene;
    ASSERT_TRUE(StartLand(scene));
    std::mt19937 rng(0x1A4D);
    const auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    struct Flight {
        int32_t x, z, vx, vz;
    };
    std::vector<Flight> flights;
    for (int i = 0; i < 60; ++i)
        flights.push_back({kLand + uniform(-250000, 250000), kLand + uniform(-250000, 250000), uniform(-400, 400),
                           uniform(-400, 400)});
    Tally tally;
    int32_t peak = 0;
    for (int tick = 0; tick < 300; ++tick) {
        for (Flight& f : flights) {
            f.x += f.vx;
            f.z += f.vz;
            const int32_t ahead = uniform(0, 8);
            const int32_t x = f.x + f.vx * ahead * 10, z = f.z + f.vz * ahead * 10;
            const int32_t maxY = rng() % 4 ? 100000000 : uniform(-100, 12000);
            Check(x, maxY, z, uint16_t(rng() % 3 == 0), tally);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        peak = std::max(peak, sim::SurfacePlaneCount());
        NextTick(rng);
    }
    std::printf("at most %d entries at once; %d queries: %d from the cache (%d with ties), %d not\n", peak,
                tally.queries, tally.fromCache, tally.ties, tally.misses);
    EXPECT_GT(peak, 300);
    EXPECT_GT(tally.fromCache, tally.queries / 2);
    EXPECT_GT(tally.misses, 200);
}

// The terrain's faces are passed over by their corner boxes where the point
// lies outside them: the answers, the cache entries a query makes (their
// reach comes from the nearest edge) and the face found under a point are
// those of the walk over every face (the plane tables turned off).
TEST(SurfacePlaneIndex, TerrainQueriesAnswerAlikeWithAndWithoutTheFacesBoxes) {
    WorldScene scene;
    ASSERT_TRUE(StartLand(scene));
    int boxed = 0;
    for (sim::CWorldObject* t : sim::ActiveTerrainList()) {
        for (const sim::CShapeInstance* shape : t->shapes) {
            if (shape) {
                boxed += sim::FaceBoxesOf(shape) != nullptr;
                break;
            }
        }
    }
    ASSERT_GT(boxed, 9) << "the tiles' shapes have plane tables";
    // Every entry made before goes: the queries below start from an empty
    // cache and add their own.
    const auto emptyCache = [] {
        sim::CScenario* s = sim::CurrentScenario();
        s->tick += 64 * sim::TicksPerSecond();
        s->tick -= s->tick % 4;
        sim::AgeSurfacePlanes();
        ASSERT_EQ(sim::SurfacePlaneCount(), 0);
    };
    struct Result {
        int32_t below, at, under, distance;
        uint16_t colour, colourAt;
        uint8_t surface, surfaceAt;
        sim::ShortVector normal, normalAt;
        std::vector<sim::CSurfacePlane> made;
    };
    std::mt19937 rng(0x5EED);
    const auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    int found = 0, terrain = 0;
    for (int q = 0; q < 400; ++q) {
        const int32_t x = kLand + uniform(-200000, 200000), z = kLand + uniform(-200000, 200000);
        const int32_t maxY = rng() % 4 ? 100000000 : uniform(-100, 12000);
        const auto want = uint16_t(rng() % 2);
        sim::CWorldObject* tile = sim::ActiveTerrainList()[int16_t(rng() % sim::ActiveTerrainList().Count())];
        const sim::WorldPoint offset{uniform(-40000, 40000), 0, uniform(-40000, 40000)};
        const int32_t reach = uniform(0, 3) == 0 ? 0 : uniform(1, 20000);
        Result r[2];
        for (int boxes = 0; boxes < 2; ++boxes) {
            emptyCache();
            sim::UsePlaneTables(boxes == 1);
            Result& a = r[boxes];
            a.below = sim::HighestSurfaceBelow(x, maxY, z, &a.colour, &a.surface, &a.normal, want);
            a.made = Snapshot();
            a.at = sim::SurfaceAt(x, z, &a.colourAt, &a.surfaceAt, &a.normalAt, want);
            a.distance = reach;
            a.under = sim::FindFaceUnderDist(tile, &offset, &a.distance);
        }
        sim::UsePlaneTables(true);
        const std::string where = std::to_string(x) + ", " + std::to_string(z);
        ASSERT_EQ(r[1].below, r[0].below) << where;
        ASSERT_EQ(r[1].colour, r[0].colour) << where;
        ASSERT_EQ(r[1].surface, r[0].surface) << where;
        ASSERT_EQ(r[1].normal.y, r[0].normal.y) << where;
        ASSERT_EQ(r[1].at, r[0].at) << where;
        ASSERT_EQ(r[1].colourAt, r[0].colourAt) << where;
        ASSERT_EQ(r[1].surfaceAt, r[0].surfaceAt) << where;
        ASSERT_EQ(r[1].normalAt.x, r[0].normalAt.x) << where;
        ASSERT_EQ(r[1].normalAt.z, r[0].normalAt.z) << where;
        ASSERT_EQ(r[1].under, r[0].under) << where;
        ASSERT_EQ(r[1].distance, r[0].distance) << where;
        ASSERT_EQ(r[1].made.size(), r[0].made.size()) << where;
        for (size_t i = 0; i < r[0].made.size(); ++i) {
            const sim::CSurfacePlane &m = r[1].made[i], &o = r[0].made[i];
            ASSERT_EQ(m.radius, o.radius) << where << " entry " << i;
            ASSERT_EQ(m.heightAtQuery, o.heightAtQuery) << where << " entry " << i;
            ASSERT_EQ(m.planeConstant, o.planeConstant) << where << " entry " << i;
            ASSERT_EQ(m.colour, o.colour) << where << " entry " << i;
            ASSERT_EQ(m.origin.x, o.origin.x) << where << " entry " << i;
        }
        found += r[0].under >= 0;
        terrain += r[0].made.size() > 1 || r[0].at != 0;
    }
    std::printf("%d of 400 points over a tile's face; %d on the terrain\n", found, terrain);
    EXPECT_GT(found, 100);
    EXPECT_GT(terrain, 200);
}

} // namespace
