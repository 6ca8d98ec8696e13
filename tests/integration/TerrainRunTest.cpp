// The main world's land in a run: the tiles read through the host's seek and
// read functions as the eye moves, the surface queries against the drawn
// mesh, the tiles held over a flight across the whole world, and the
// differential writer over the land.
#include "support/WorldScene.h"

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
                return MeshHeight{(l1 * a.y + l2 * b.y + l3 * c.y) * scale, uint8_t(f.record.surface & 15)};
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

} // namespace
