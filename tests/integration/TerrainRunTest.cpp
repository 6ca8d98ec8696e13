// The main world's land in a run: the tiles read through the host's seek and
// read functions as the eye moves, the surface queries against the drawn
// mesh, the tiles held over a flight across the whole world, and the
// differential writer over the land.
#include "support/WorldScene.h"

#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/render/Terrain.h"
#include "formats/TerrainDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

constexpr uint32_t kMainMission = 0;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string BinPath(const char* name) {
    return std::string(ZEV_BIN_DIR) + "/" + name;
}

// The height of the level-0 mesh of the tile holding (x, z), from the file
// itself, in world units; nullopt off the land.
struct MeshHeight {
    double height;
    uint8_t surface;
    double edge;  // distance from the face's nearest edge, world units
};

class MainLand {
public:
    MainLand() : db_(formats::ReadTerrainDb(ReadBytes(BinPath("VeskTerrain.db")))) {}

    std::optional<MeshHeight> At(int32_t x, int32_t z) const {
        for (const formats::TerrainTile& t : db_.tiles) {
            const formats::TerrainShape& s = *t.shapes[0];
            const double scale = std::ldexp(1.0, -s.record.scaleExponent);
            const double px = (x - t.entry.placement.x) / scale;
            const double pz = (z - t.entry.placement.z) / scale;
            for (const auto& f : s.faces) {
                if (f.record.flags & formats::terrain::kFaceHidden || f.indices.size() != 3)
                    continue;
                const formats::TerrainPoint& a = s.points[f.indices[0]];
                const formats::TerrainPoint& b = s.points[f.indices[1]];
                const formats::TerrainPoint& c = s.points[f.indices[2]];
                const double d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
                if (d == 0)
                    continue;
                const double l1 = ((b.z - c.z) * (px - c.x) + (c.x - b.x) * (pz - c.z)) / d;
                const double l2 = ((c.z - a.z) * (px - c.x) + (a.x - c.x) * (pz - c.z)) / d;
                const double l3 = 1 - l1 - l2;
                constexpr double e = -1e-9;
                if (l1 < e || l2 < e || l3 < e)
                    continue;
                double edge = 1e18;
                const formats::TerrainPoint* v[3] = {&a, &b, &c};
                for (int k = 0; k < 3; ++k) {
                    const formats::TerrainPoint& p = *v[k];
                    const formats::TerrainPoint& q = *v[(k + 1) % 3];
                    const double ex = q.x - p.x, ez = q.z - p.z;
                    edge = std::min(edge, std::abs(ex * (pz - p.z) - ez * (px - p.x)) / std::hypot(ex, ez) * scale);
                }
                return MeshHeight{(l1 * a.y + l2 * b.y + l3 * c.y) * scale, uint8_t(f.record.surface & 15), edge};
            }
        }
        return std::nullopt;
    }

private:
    formats::TerrainDb db_;
};

bool StartMain(WorldScene& scene, uint8_t detail = 1, int width = 640, int height = 480) {
    testsupport::SceneOptions o;
    o.mission = kMainMission;
    o.terrainDetail = detail;
    o.width = width;
    o.height = height;
    if (!scene.Start(o)) {
        ADD_FAILURE() << scene.Error();
        return false;
    }
    scene.SetClock(testsupport::kNoonClock);
    return true;
}

TEST(TerrainRun, TilesNearTheEyeAreReadAndDrawn) {
    WorldScene scene;
    ASSERT_TRUE(StartMain(scene));
    scene.SetCamera({{0, 20000, -100000}, 0, -0x300});
    scene.Frame();
    const sim::TerrainStatus t = sim::Terrain();
    EXPECT_EQ(t.tileCount, 169);
    EXPECT_GT(t.tilesLoaded, 0);
    EXPECT_EQ(t.tilesRefused, 0);
    EXPECT_GT(sim::ActiveTerrainList().Count(), 0);
    std::printf("capacity %d in use %d loaded %d active %d\n", t.slotCapacity, t.slotsInUse, t.tilesLoaded,
                sim::ActiveTerrainList().Count());
}


// The surface queries give the height of the drawn level-0 mesh under every
// point of a grid over hills, shores and water around the eye: within 16
// world units (1.6 ft) -- the face planes are kept with unit normals of 14
// fraction bits and integer plane constants.
TEST(TerrainRun, SurfaceQueriesFollowTheDrawnLand) {
    const MainLand land;
    WorldScene scene;
    ASSERT_TRUE(StartMain(scene));
    // Over the hills north-east of the air base.
    const sim::WorldPoint eye{250000, 30000, 250000};
    scene.SetCamera({eye, 0x2000, -0x400});
    scene.Frame();
    ASSERT_GT(sim::ActiveTerrainList().Count(), 9);
    int hills = 0, water = 0, checked = 0, onEdges = 0;
    double worst = 0;
    // Off the cells' diagonals and grid lines: a point on the edge between
    // two faces may fall in neither, and the ground plane answers there.
    for (int32_t z = eye.z - 300000 + 977; z <= eye.z + 300000; z += 7919)
        for (int32_t x = eye.x - 300000 + 313; x <= eye.x + 300000; x += 6983) {
            const std::optional<MeshHeight> mesh = land.At(x, z);
            ASSERT_TRUE(mesh) << x << ", " << z;
            // Points that the shape units (4 world units) put on an edge
            // shared by two faces fall in neither face's outline, and the
            // ground plane answers there: left out, and counted.
            if (mesh->edge < 8) {
                ++onEdges;
                continue;
            }
            uint16_t colour = 0;
            uint8_t surface = 0;
            sim::ShortVector normal{};
            const int32_t at = sim::SurfaceAt(x, z, &colour, &surface, &normal, 1);
            uint8_t belowSurface = 0;
            const int32_t below = sim::HighestSurfaceBelow(x, 100000000, z, nullptr, &belowSurface, nullptr, 1);
            worst = std::max({worst, std::abs(at - mesh->height), std::abs(below - mesh->height)});
            EXPECT_NEAR(at, mesh->height, 16.0) << "SurfaceAt " << x << ", " << z;
            EXPECT_NEAR(below, mesh->height, 16.0) << "HighestSurfaceBelow " << x << ", " << z;
            EXPECT_EQ(surface, mesh->surface) << x << ", " << z;
            EXPECT_EQ(belowSurface, mesh->surface) << x << ", " << z;
            EXPECT_GT(normal.y, 0);
            hills += mesh->height > 5000;
            water += mesh->surface == formats::terrain::kSurfaceWater;
            ++checked;
            if (::testing::Test::HasFailure())
                return;
        }
    std::printf("checked %d points (%d on hills over 500 ft, %d on water), worst %.1f units; %d on edges\n",
                checked, hills, water, worst, onEdges);
    EXPECT_LT(onEdges, checked / 100);
    EXPECT_GT(hills, 50);
    EXPECT_GT(water, 50);
    // Below the land's height the highest surface is the ground plane.
    const sim::WorldPoint hill{eye.x, 0, eye.z};
    const std::optional<MeshHeight> h = land.At(hill.x, hill.z);
    ASSERT_TRUE(h);
    if (h->height > 100) {
        EXPECT_EQ(sim::HighestSurfaceBelow(hill.x, int32_t(h->height) - 50, hill.z, nullptr, nullptr, nullptr, 0), 0);
    }
}

// The terrain detail preference changes what is drawn: tiles reach farther
// and take their finer levels farther out.
TEST(TerrainRun, TerrainDetailChangesThePicture) {
    std::vector<uint8_t> pictures[2];
    int32_t loaded[2] = {};
    const uint8_t details[2] = {1, 3};
    for (int k = 0; k < 2; ++k) {
        WorldScene scene;
        ASSERT_TRUE(StartMain(scene, details[k]));
        scene.SetCamera({{0, 200000, -400000}, 0, -0x600});
        scene.Frame();
        pictures[k] = scene.Pixels();
        loaded[k] = sim::Terrain().tilesLoaded;
        EXPECT_EQ(sim::Terrain().detail, details[k]);
    }
    EXPECT_LT(loaded[0], loaded[1]);
    size_t differ = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i)
        differ += pictures[0][i] != pictures[1][i];
    EXPECT_GT(differ, pictures[0].size() / 50) << "the far detail draws more land";

    // A detail byte beyond the table's rows reads as the farthest row.
    WorldScene scene;
    ASSERT_TRUE(StartMain(scene, 9));
    EXPECT_EQ(sim::Terrain().detail, 3);
    EXPECT_EQ(sim::Terrain().spawnRange, sim::kTerrainDetail[3].tileRange - sim::kTerrainSpawnMargin);
}

struct FlightFrame {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
};

// A straight flight at 20 000 ft from the south-west corner of the main
// world to the north-east corner and back along the other diagonal.
SceneCamera CrossingCamera(int i, int n) {
    const int half = n / 2;
    const bool back = i >= half;
    const double t = double(back ? i - half : i) / double(half - 1);
    const int32_t a = int32_t(std::lround(-1000000 + 2000000 * t));
    if (!back)
        return {{a, 200000, a}, 0x2000, -0x400};
    return {{a, 200000, -a}, int16_t(0x6000), -0x400};
}

std::vector<FlightFrame> FlyAcross(uint8_t detail, int frames, bool full, int32_t* peak, int32_t* loaded) {
    std::vector<FlightFrame> out;
    WorldScene scene;
    if (!StartMain(scene, detail))
        return out;
    *peak = 0;
    for (int i = 0; i < frames; ++i) {
        scene.SetCamera(CrossingCamera(i, frames));
        if (full)
            scene.ResetView();
        scene.Frame();
        const sim::TerrainStatus t = sim::Terrain();
        *peak = std::max(*peak, t.slotsInUse);
        EXPECT_LE(sim::ActiveTerrainList().Count(), t.slotCapacity) << "frame " << i;
        out.push_back({scene.Pixels(), std::vector<uint32_t>(scene.Palette(), scene.Palette() + 256)});
    }
    const sim::TerrainStatus t = sim::Terrain();
    EXPECT_EQ(t.tilesWithoutSlot, 0);
    EXPECT_EQ(t.tilesRefused, 0);
    *loaded = t.tilesLoaded;
    return out;
}

// Over a flight across the whole main world the tiles held stay those near
// the eye (tiles behind are given back and read again when they come back),
// and the differential writer's every frame is the full redraw.
TEST(TerrainRun, FlightAcrossTheWorldHoldsOnlyTheTilesNearTheEye) {
    constexpr int kFrames = 240;
    for (const uint8_t detail : {uint8_t{1}, uint8_t{3}}) {
        SCOPED_TRACE("detail " + std::to_string(detail));
        int32_t peak = 0, loaded = 0, peakFull = 0, loadedFull = 0;
        const std::vector<FlightFrame> written = FlyAcross(detail, kFrames, false, &peak, &loaded);
        const std::vector<FlightFrame> redrawn = FlyAcross(detail, kFrames, true, &peakFull, &loadedFull);
        ASSERT_EQ(written.size(), size_t{kFrames});
        ASSERT_EQ(redrawn.size(), size_t{kFrames});
        std::printf("detail %d: peak %d tiles held of 169, %d tile reads over the flight\n", detail, peak, loaded);
        EXPECT_EQ(peak, peakFull);
        if (detail == 1) {
            EXPECT_LT(peak, 169 / 2) << "far fewer than the world's tiles";
            EXPECT_GT(loaded, 169) << "tiles were given back and read again";
        }
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(written[size_t(i)].palette, redrawn[size_t(i)].palette) << "frame " << i;
            size_t differ = 0;
            for (size_t p = 0; p < written[size_t(i)].pixels.size(); ++p)
                differ += written[size_t(i)].pixels[p] != redrawn[size_t(i)].pixels[p];
            ASSERT_EQ(differ, 0u) << "frame " << i;
        }
    }
}

// A terrain data base of the training world's tile 0 shapes placed where a
// test wants them, written to a file for the host's seek and read.
std::string WriteTiles(const std::string& name, const std::vector<std::pair<int32_t, int32_t>>& at,
                       int breakTile = -1) {
    formats::TerrainDb db = formats::ReadTerrainDb(ReadBytes(BinPath("VeskTrainingTerrain.db")));
    const formats::TerrainTile model = db.tiles[0];
    db.tiles.clear();
    for (const auto& [x, z] : at) {
        formats::TerrainTile t = model;
        t.entry.placement.x = x;
        t.entry.placement.z = z;
        db.tiles.push_back(t);
    }
    if (breakTile >= 0)
        db.tiles[size_t(breakTile)].shapes[0]->faces[0].indices[0] = 9999;
    const std::string path = ::testing::TempDir() + "/" + name + ".db";
    const std::vector<uint8_t> bytes = formats::LayoutTerrainDb(db);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

int32_t SpawnedAt(int32_t x, int32_t z) {
    int32_t n = 0;
    for (sim::CWorldObject* o : sim::ActiveTerrainList())
        n += o->placement.position.x == x && o->placement.position.z == z;
    return n;
}

// Tiles are spawned strictly within the spawn range (tile range - 105600)
// of the rebuild position, once however often the eye rebuilds there.
TEST(TerrainRun, TilesSpawnStrictlyWithinRangeAndOnce) {
    const int32_t r = sim::kTerrainDetail[1].tileRange - sim::kTerrainSpawnMargin;
    const int32_t ex = 3000000;  // far from the start's own eyepoint
    struct Case {
        int32_t dx, dz;
        int spawned;
    } const cases[] = {
        {r - 1, 0, 1},
        {r, 0, 0},
        {0, -(r - 1), 1},
        {0, -r, 0},
        // Diagonal: the larger axis plus a quarter of the other.
        {r * 4 / 5 - 1, r * 4 / 5, 1},
        {r * 4 / 5, r * 4 / 5, 0},
    };
    std::vector<std::pair<int32_t, int32_t>> at;
    for (const Case& c : cases)
        at.push_back({ex + c.dx, c.dz});
    const std::string path = WriteTiles("spawn_range", at);
    WorldScene scene;
    testsupport::SceneOptions o;
    o.terrain = path;
    ASSERT_TRUE(scene.Start(o)) << scene.Error();
    scene.SetCamera({{ex, 0, 0}, 0, 0});
    scene.Frame();
    // Rebuilds at the same place: a step away from every tile and back.
    for (int k = 0; k < 4; ++k) {
        scene.SetCamera({{ex - (k % 2) * 50000, 0, 0}, 0, 0});
        scene.Frame();
    }
    scene.SetCamera({{ex, 0, 0}, 0, 0});
    scene.Frame();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SpawnedAt(at[i].first, at[i].second), cases[i].spawned) << "case " << i;
}

// A tile the reader refuses is a hole in the land: the run goes on, the
// other tiles are drawn, and the tile is not read again.
TEST(TerrainRun, RefusedTileIsSkippedOnce) {
    const std::string path = WriteTiles("refused", {{0, 200000}, {158400, 200000}, {-158400, 200000}}, 0);
    WorldScene scene;
    testsupport::SceneOptions o;
    o.terrain = path;
    ASSERT_TRUE(scene.Start(o)) << scene.Error();
    for (int k = 0; k < 6; ++k) {
        scene.SetCamera({{(k % 2) * 60000, 20000, 0}, 0, -0x300});
        scene.Frame();
    }
    const sim::TerrainStatus t = sim::Terrain();
    EXPECT_EQ(t.tilesRefused, 1);
    for (sim::CWorldObject* o : sim::ActiveTerrainList()) {
        if (o->placement.position.x == 0 && o->placement.position.z == 200000) {
            EXPECT_TRUE(!o->shapes[0] && !o->shapes[1] && !o->shapes[2]) << "the refused tile holds no shapes";
        }
    }
    EXPECT_EQ(SpawnedAt(158400, 200000), 1);
    EXPECT_EQ(SpawnedAt(-158400, 200000), 1);
}

// A tile with only its finest level shows it from 0 to the tile range; one
// without level 2 stretches level 1 to the tile range.
TEST(TerrainRun, MissingLevelsStretchTheOthers) {
    formats::TerrainDb db = formats::ReadTerrainDb(ReadBytes(BinPath("VeskTrainingTerrain.db")));
    const formats::TerrainTile model = db.tiles[0];
    db.tiles.clear();
    formats::TerrainTile one = model, two = model;
    one.shapes[1].reset();
    one.shapes[2].reset();
    two.shapes[2].reset();
    one.entry.placement.x = 0, one.entry.placement.z = 300000;
    two.entry.placement.x = 158400, two.entry.placement.z = 300000;
    db.tiles = {one, two};
    const std::string path = ::testing::TempDir() + "/levels.db";
    const std::vector<uint8_t> bytes = formats::WriteTerrainDb(db);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    WorldScene scene;
    testsupport::SceneOptions o;
    o.terrain = path;
    ASSERT_TRUE(scene.Start(o)) << scene.Error();
    scene.SetCamera({{0, 20000, 0}, 0, -0x300});
    scene.Frame();
    const sim::TerrainDetailRow row = sim::kTerrainDetail[1];
    bool seen[2] = {};
    for (sim::CWorldObject* t : sim::ActiveTerrainList()) {
        if (t->placement.position.z != 300000)
            continue;
        if (t->placement.position.x == 0) {
            seen[0] = true;
            ASSERT_TRUE(t->shapes[0]);
            EXPECT_FALSE(t->shapes[1]);
            EXPECT_FALSE(t->shapes[2]);
            EXPECT_EQ(t->shapes[0]->nearDistance, 0);
            EXPECT_EQ(t->shapes[0]->farDistance, row.tileRange);
        } else {
            seen[1] = true;
            ASSERT_TRUE(t->shapes[0] && t->shapes[1]);
            EXPECT_FALSE(t->shapes[2]);
            EXPECT_EQ(t->shapes[0]->farDistance, row.middle);
            EXPECT_EQ(t->shapes[1]->nearDistance, row.middle);
            EXPECT_EQ(t->shapes[1]->farDistance, row.tileRange);
        }
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

} // namespace

// The network world's re-arm places of the arenas over the ground: the
// surface queries find the land at the places' own heights.
TEST(TerrainRun, NetworkReArmPlacesStandOnTheLand) {
    const struct {
        uint32_t mission;
        int32_t x, y, z;
    } places[] = {{14, 3429150, 10000, 3037060}, {15, 3210000, 1000, -3065000}, {16, -2773190, 61280, -2769170}};
    for (const auto& p : places) {
        WorldScene scene;
        testsupport::SceneOptions o;
        o.mission = p.mission;
        o.models = std::string(ZEV_BIN_DIR) + "/VeskNetModels.db";
        o.terrain = std::string(ZEV_BIN_DIR) + "/VeskNetTerrain.db";
        ASSERT_TRUE(scene.Start(o)) << scene.Error();
        scene.SetCamera({{p.x, p.y + 20000, p.z - 60000}, 0, -0x300});
        scene.Frame();
        for (const int32_t d : {-12000, 0, 12000}) {
            uint8_t surface = 0;
            const int32_t at = sim::SurfaceAt(p.x + d, p.z + d / 2 + 313, nullptr, &surface, nullptr, 1);
            EXPECT_EQ(at, p.y) << "mission " << p.mission << " at " << p.x + d << ", " << p.z + d / 2 + 313;
        }
    }
}
