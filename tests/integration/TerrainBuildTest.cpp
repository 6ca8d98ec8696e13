// The terrain builder and the three terrain data bases of the build.
#include "formats/TerrainDb.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace formats;
namespace tdb = formats::terrain;

namespace {

// Built() and the tests pick a world by its place in this array: 0 is the main terrain, 1 the
// network terrain, 2 the training ground. Each name also has to match a parameter file (.txt) in
// the source tree and a built .db, so reordering or renaming reaches beyond this line.
const char* const kNames[] = {"VeskTerrain", "VeskNetTerrain", "VeskTrainingTerrain"};

// A file that cannot be opened gives an empty vector rather than an error, so a wrong path shows
// up only in what the caller does with the bytes.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path Tool() { return fs::path(ZEV_BUILD_DIR) / "tools" / "zevterrain" / "zevterrain"; }

// A status of -1 means there was no normal exit: the pipe could not be opened, or the tool was
// ended by a signal. Real exit codes are never negative, so the two cannot be confused.
struct RunResult {
    int status = -1;
    std::string output;
};
// The arguments go through a shell as they stand, so callers put single quotes around paths
// themselves. Standard error is merged into the output, which lets tests search error messages and
// normal output in one string.
RunResult RunTool(const std::string& args) {
    RunResult r;
    const std::string cmd = "'" + Tool().string() + "' " + args + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    // Reading to end of file before pclose keeps the tool from blocking on a full pipe, or from
    // being cut off while it still writes.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.output.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The process id in the name keeps test processes running at the same time apart, and the removal
// clears what an earlier process with the same id left behind. Tests delete the directory at their
// end, so a failed ASSERT leaves it in place for inspection.
fs::path TempDir(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("zev_terrain_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Parses a data base on first use and keeps it for the life of the process, so the returned
// reference stays valid across tests. The slot is filled only once the reader has returned;
// `which` must be 0 to 2.
const TerrainDb& Built(int which) {
    static std::array<std::unique_ptr<TerrainDb>, 3> cache;
    auto& slot = cache[size_t(which)];
    if (!slot) {
        const auto bytes = ReadFile(fs::path(ZEV_BIN_DIR) / (std::string(kNames[which]) + ".db"));
        slot = std::make_unique<TerrainDb>(ReadTerrainDb(bytes));
    }
    return *slot;
}

// 64 bits leave room for squares and products of world coordinates, which pass the 32-bit range.
struct P3 {
    int64_t x, y, z;
};
// Scales a shape point to world units and moves it to its tile. With a scaleExponent of -2 a
// stored x of 300 becomes 1200, then the placement is added. The exponent must be zero or
// negative, since it is negated into a left shift. Heights get no offset.
P3 WorldPoint(const TerrainTile& t, const TerrainShape& s, int i) {
    const int e = -s.record.scaleExponent;
    const auto& p = s.points[size_t(i)];
    return {t.entry.placement.x + (int64_t(p.x) << e), int64_t(p.y) << e, t.entry.placement.z + (int64_t(p.z) << e)};
}

// Hidden faces only lend their plane to the BSP tree. Tests that look for ground under a point
// skip them, or they would be counted as land.
bool Hidden(const TerrainShape::Face& f) { return (f.record.flags & tdb::kFaceHidden) != 0; }

TEST(TerrainBuild, ThreeDataBasesWithinTheLimits) {
    int64_t spans[3];
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(kNames[w]);
        const TerrainDb& db = Built(w);  // the reader checks every limit on the way
        ASSERT_FALSE(db.tiles.empty());
        // The inverted start values let the first tile set both ends. Placements are tile centres,
        // so the span leaves out the half tile at either side.
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const TerrainTile& t : db.tiles) {
            int indices = 0;
            for (const auto& s : t.shapes) {
                ASSERT_TRUE(s.has_value()) << "every tile has three levels";
                EXPECT_LE(s->faces.size(), size_t(tdb::kMaxShapeFaces));
                EXPECT_LE(s->points.size(), size_t(tdb::kMaxShapePoints));
                for (const auto& f : s->faces) indices += int(f.indices.size());
            }
            // Unlike the face and point limits, which hold per shape, this one covers the three
            // levels of a tile together.
            EXPECT_LE(indices, tdb::kMaxTileIndices);
            lo = std::min<int64_t>(lo, t.entry.placement.x);
            hi = std::max<int64_t>(hi, t.entry.placement.x);
        }
        spans[w] = hi - lo;
    }
    // With ten world units to the foot, 52800 is one mile, so the centres must span at least 20
    // miles.
    EXPECT_GE(spans[0], 20 * 52800) << "main terrain a few tens of miles across";
    EXPECT_GE(spans[1], 20 * 52800);
    EXPECT_LT(spans[2], spans[0]) << "training ground smaller";
}

TEST(TerrainBuild, RebuildingGivesTheSameBytes) {
    const fs::path dir = TempDir("rebuild");
    for (const char* name : kNames) {
        const fs::path params = fs::path(ZEV_SOURCE_DIR) / "content" / "terrain" / (std::string(name) + ".txt");
        const fs::path out = dir / (std::string(name) + ".db");
        const RunResult r = RunTool("'" + params.string() + "' '" + out.string() + "'");
        ASSERT_EQ(r.status, 0) << r.output;
        // Byte equality demands that the tool's output depend on nothing but the parameters, and
        // that the data bases in the binary directory come from the present parameter files.
        EXPECT_EQ(ReadFile(out), ReadFile(fs::path(ZEV_BIN_DIR) / (std::string(name) + ".db"))) << name;
    }
    fs::remove_all(dir);
}

// Every drawn face below a BSP node lies on the node's side of its plane, so
// the walk paints back to front from any eye.  Triangle planes are taken exactly
// from their vertices; hidden faces are axis planes.
void CheckSubtree(const TerrainShape& s, int node, std::vector<int>& below) {
    const auto& f = s.faces[size_t(node)];
    std::vector<int> front, back;
    // Links of 0 or less mean no child. Face 0 is the root and can never be a child, so 0 is free
    // for that use.
    if (f.record.front > 0) CheckSubtree(s, f.record.front, front);
    if (f.record.back > 0) CheckSubtree(s, f.record.back, back);
    const int vertices = s.record.vertexCount;
    // Any vertex of the face serves as the point on its plane. Hidden faces need one too, so their
    // index list may not be empty.
    const auto& v0 = s.points[f.indices[0]];
    int64_t nx, ny, nz;
    if (Hidden(f)) {
        // The point array holds the vertices first and then one normal per face in face order, so
        // the normal of face k sits at vertexCount + k.
        const auto& n = s.points[size_t(vertices + node)];
        nx = n.x, ny = n.y, nz = n.z;
    } else {
        const auto& a = s.points[f.indices[0]];
        const auto& b = s.points[f.indices[1]];
        const auto& c = s.points[f.indices[2]];
        const int64_t ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        const auto& stored = s.points[size_t(vertices + node)];
        const double len = std::sqrt(double(nx * nx + ny * ny + nz * nz));
        // Dividing the dot product by the exact normal's length leaves the stored normal's length
        // times the cosine between them. A perfect match gives 16384, so the bound leaves room for
        // rounding only, and a flipped normal comes out negative.
        EXPECT_GT((nx * stored.x + ny * stored.y + nz * stored.z) / len, 16380.0) << "unit normal of face " << node;
        // This also fixes the winding of the vertices, and rules out vertical faces, whose ny is
        // 0.
        EXPECT_GT(ny, 0) << "terrain faces point up";
    }
    // Only the sign of d matters, so the normal need not have unit length. Zero passes, because
    // neighbouring faces share vertices that lie exactly on the plane; integer arithmetic makes a
    // tolerance unnecessary.
    auto side = [&](const std::vector<int>& faces, int sign) {
        for (int g : faces)
            for (uint16_t i : s.faces[size_t(g)].indices) {
                // The break leaves only the loop over this face's vertices; the next face is still
                // checked.
                if (Hidden(s.faces[size_t(g)])) break;  // never drawn: only its plane counts
                const auto& p = s.points[i];
                const int64_t d = nx * (p.x - v0.x) + ny * (p.y - v0.y) + nz * (p.z - v0.z);
                EXPECT_GE(d * sign, 0) << "face " << g << " on the wrong side of face " << node;
            }
    };
    side(front, 1);
    side(back, -1);
    // The node joins the list after its own check, and the list goes up to the parent. In this way
    // a face is tested against all its ancestors, not just the nearest one.
    below.push_back(node);
    below.insert(below.end(), front.begin(), front.end());
    below.insert(below.end(), back.begin(), back.end());
}

TEST(TerrainBuild, BspTreesOrderEveryFace) {
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(kNames[w]);
        const auto& tiles = Built(w).tiles;
        for (size_t ti = 0; ti < tiles.size(); ++ti)
            for (size_t k = 0; k < tdb::kLevels; ++k) {
                SCOPED_TRACE("tile " + std::to_string(ti) + " level " + std::to_string(k));
                const auto& s = tiles[ti].shapes[k];
                std::vector<int> all;
                CheckSubtree(*s, 0, all);
                // A face that no link reaches makes the count too small, and one reached by two
                // links adds to it.
                EXPECT_EQ(all.size(), s->faces.size()) << "the tree holds every face once";
                // One bad node can fail for a great many vertices, so the test stops at the first
                // broken tree.
                if (::testing::Test::HasFailure()) return;
            }
    }
}

// The engine's ground query searches only the tile nearest by approximate
// distance: there, exactly one upward face must lie under any point.
TEST(TerrainBuild, NearestTileCoversEveryPoint) {
    const TerrainDb& db = Built(0);
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (const auto& t : db.tiles) lo = std::min<int64_t>(lo, t.entry.placement.x), hi = std::max<int64_t>(hi, t.entry.placement.x);
    // The first two tiles are neighbours along x, so half their distance is half a tile, and lo -
    // half is the outer border of the land. The same bounds serve for z, which relies on the land
    // covering the same range on both axes.
    const int64_t half = db.tiles.size() > 1 ? (db.tiles[1].entry.placement.x - db.tiles[0].entry.placement.x) / 2 : 0;
    int checked = 0;
    // The odd offsets and strides make the samples fall at changing places within the tiles
    // instead of following the grid lines.
    for (int64_t z = lo - half + 977; z < hi + half; z += 21377)
        for (int64_t x = lo - half + 313; x < hi + half; x += 17389) {
            const TerrainTile* nearest = nullptr;
            int64_t best = INT64_MAX;
            for (const auto& t : db.tiles) {
                const int64_t dx = std::llabs(x - t.entry.placement.x), dz = std::llabs(z - t.entry.placement.z);
                // The larger axis plus a quarter of the smaller: 40000 and 20000 give 45000, where
                // the true distance is about 44721. This has to stay the engine's formula, or the
                // test picks other tiles than the ground query does.
                const int64_t d = std::max(dx, dz) + std::min(dx, dz) / 4;
                if (d < best) best = d, nearest = &t;
            }
            const TerrainShape& s = *nearest->shapes[0];
            int inside = 0;
            for (const auto& f : s.faces) {
                if (Hidden(f)) continue;
                bool in = false;
                // Even-odd test: j trails i and starts at the last vertex, which closes the
                // outline. An edge counts only if its ends lie on different sides of z, so level
                // edges drop out before the division by b.z - a.z, and a vertex exactly at z is
                // not counted twice.
                for (size_t i = 0, j = f.indices.size() - 1; i < f.indices.size(); j = i++) {
                    const P3 a = WorldPoint(*nearest, s, f.indices[i]), b = WorldPoint(*nearest, s, f.indices[j]);
                    if ((a.z > z) != (b.z > z) && x < a.x + double(b.x - a.x) * double(z - a.z) / double(b.z - a.z))
                        in = !in;
                }
                inside += in;
            }
            // Zero would be a hole in the tile, two an overlap of faces.
            EXPECT_EQ(inside, 1) << "at " << x << ", " << z;
            ++checked;
        }
    EXPECT_GT(checked, 1000);
}

// Along a shared edge, whatever level each of two neighbours shows, every
// border vertex of one lies on the other's border: no gaps between tiles.
TEST(TerrainBuild, NeighbouringTilesMeetAtEveryLevel) {
    const TerrainDb& db = Built(2);
    // Tiles are taken as a square grid stored row by row, with x growing along a row; the
    // assertion checks the square count before indices are built from it.
    const int n = int(std::lround(std::sqrt(double(db.tiles.size()))));
    ASSERT_EQ(size_t(n * n), db.tiles.size());
    const int64_t size = db.tiles[1].entry.placement.x - db.tiles[0].entry.placement.x;
    // Heights along one border of a tile shape, by the coordinate along it.
    auto border = [&](const TerrainTile& t, const TerrainShape& s, bool xAxis, int64_t at) {
        std::vector<std::pair<int64_t, int64_t>> pts;
        // Stopping at vertexCount keeps the face normals, stored in the same array, from being
        // read as positions.
        for (int i = 0; i < s.record.vertexCount; ++i) {
            const P3 p = WorldPoint(t, s, i);
            if ((xAxis ? p.x : p.z) == at) pts.push_back({xAxis ? p.z : p.x, p.y});
        }
        std::sort(pts.begin(), pts.end());
        return pts;
    };
    int edges = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            for (int dir = 0; dir < 2; ++dir) {
                // Looking only at the next column and the next row visits each shared edge once.
                const int r2 = r + (dir == 1), c2 = c + (dir == 0);
                if (r2 >= n || c2 >= n) continue;
                const TerrainTile& a = db.tiles[size_t(r * n + c)];
                const TerrainTile& b = db.tiles[size_t(r2 * n + c2)];
                const bool xAxis = dir == 0;
                const int64_t at = (xAxis ? a.entry.placement.x : a.entry.placement.z) + size / 2;
                for (const auto& sa : a.shapes)
                    for (const auto& sb : b.shapes) {
                        const auto pa = border(a, *sa, xAxis, at), pb = border(b, *sb, xAxis, at);
                        ASSERT_GE(pb.size(), 2u);
                        for (const auto& [u, h] : pa) {
                            // k starts at 1 and stops at the last vertex, so k - 1 and k are both
                            // valid, which is why two border points are asserted above. Between
                            // (0, 100) and (400, 300), a vertex at u = 100 is expected at height
                            // 150.
                            size_t k = 1;
                            while (k + 1 < pb.size() && pb[k].first < u) ++k;
                            const auto [u0, h0] = pb[k - 1];
                            const auto [u1, h1] = pb[k];
                            const double expect = double(h0) + double(h1 - h0) * double(u - u0) / double(u1 - u0);
                            EXPECT_LE(std::abs(double(h) - expect), 4.0) << "tile " << r << "," << c << " at " << u;
                        }
                        ++edges;
                    }
            }
    EXPECT_GT(edges, 0);
}

TEST(TerrainBuild, AirBaseGroundIsFlatAndWaterLiesAtZero) {
    const TerrainDb& db = Built(0);
    int base = 0, water = 0;
    for (const auto& t : db.tiles) {
        const TerrainShape& s = *t.shapes[0];
        for (size_t i = 0; i < s.faces.size(); ++i) {
            const auto& f = s.faces[i];
            if (Hidden(f)) continue;
            bool near = true, flat = true;
            for (uint16_t v : f.indices) {
                const P3 p = WorldPoint(t, s, v);
                // A face is near only if all its vertices lie within 70000 units of the origin;
                // one reaching over the circle is not judged. The square, 4.9 billion, needs the
                // 64-bit product.
                near = near && p.x * p.x + p.z * p.z < int64_t(70000) * 70000;
                flat = flat && p.y == 0;
            }
            const auto& n = s.points[size_t(s.record.vertexCount) + i];
            if (near) {
                ++base;
                EXPECT_TRUE(flat);
                EXPECT_EQ(n, (TerrainPoint{0, 16384, 0}));
                EXPECT_EQ(f.record.surface, tdb::kSurfaceGrass);
            }
            // Only the low four bits name the surface class, so water is counted whatever the
            // upper bits hold. The grass check above compares the whole value.
            if ((f.record.surface & 15) == tdb::kSurfaceWater) {
                ++water;
                EXPECT_TRUE(flat) << "water at height 0";
            }
        }
    }
    // The minimum counts keep the test from passing on a world where neither case occurs.
    EXPECT_GT(base, 50);
    EXPECT_GT(water, 100);
}

// The network world: land under the playing areas of the three arenas over
// the ground (squares of half width 422400), none in the space arena, and
// the re-arm places on flat ground at their own heights at every level.
TEST(TerrainBuild, NetworkArenasHaveLandAndReArmPlacesStandAtTheirHeights) {
    const TerrainDb& db = Built(1);
    // A typed null gives both returns of the lambda the same deduced type; a plain nullptr would
    // not compile there.
    const TerrainTile* const none = nullptr;
    // 79200 is half a tile. The bounds are inclusive, so a point on a shared border goes to the
    // tile that comes first in the file.
    auto tileAt = [&](int64_t x, int64_t z) {
        for (const auto& t : db.tiles)
            if (std::llabs(x - t.entry.placement.x) <= 79200 && std::llabs(z - t.entry.placement.z) <= 79200) return &t;
        return none;
    };
    const struct {
        int64_t x, z;
        bool land;
    } arenas[] = {{3168000, 3168000, true}, {3168000, -3168000, true}, {-3168000, -3168000, true}, {-3168000, 3168000, false}};
    // Steps of one mile over the square give 17 by 17 points per arena. For the space arena not
    // one of them may find a tile.
    for (const auto& a : arenas)
        for (int64_t dz = -422400; dz <= 422400; dz += 52800)
            for (int64_t dx = -422400; dx <= 422400; dx += 52800)
                EXPECT_EQ(tileAt(a.x + dx, a.z + dz) != nullptr, a.land) << a.x + dx << ", " << a.z + dz;

    const struct {
        int64_t x, y, z;
    } rearm[] = {{3429150, 10000, 3037060}, {3210000, 1000, -3065000}, {-2773190, 61280, -2769170}};
    for (const auto& r : rearm)
        for (int64_t dz = -15000; dz <= 15000; dz += 5000)
            for (int64_t dx = -15000; dx <= 15000; dx += 5000) {
                const int64_t x = r.x + dx, z = r.z + dz;
                const TerrainTile* t = tileAt(x, z);
                ASSERT_NE(t, nullptr) << x << ", " << z;
                for (int level = 0; level < 3; ++level) {
                    const TerrainShape& s = *t->shapes[size_t(level)];
                    int under = 0;
                    for (const auto& f : s.faces) {
                        if (Hidden(f)) continue;
                        bool in = false;
                        for (size_t i = 0, j = f.indices.size() - 1; i < f.indices.size(); j = i++) {
                            const P3 a = WorldPoint(*t, s, f.indices[i]), b = WorldPoint(*t, s, f.indices[j]);
                            if ((a.z > z) != (b.z > z) && x < a.x + double(b.x - a.x) * double(z - a.z) / double(b.z - a.z))
                                in = !in;
                        }
                        if (!in) continue;
                        ++under;
                        // The whole face must be level at the place's height, not just the sampled
                        // point. Coarse levels have larger faces, so the flat ground has to reach
                        // far enough to hold their outer vertices too.
                        for (uint16_t v : f.indices)
                            EXPECT_EQ(WorldPoint(*t, s, v).y, r.y) << "level " << level << " at " << x << ", " << z;
                    }
                    EXPECT_GE(under, 1) << "level " << level << " at " << x << ", " << z;
                }
            }
}

TEST(TerrainBuild, DumpPrintsHeaderColoursAndTiles) {
    const fs::path db = fs::path(ZEV_BIN_DIR) / "VeskTrainingTerrain.db";
    const RunResult r = RunTool("--dump '" + db.string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    // The expected count comes from the reader, so the dump is held against the parsed file
    // instead of a fixed number.
    const size_t tiles = Built(2).tiles.size();
    for (const std::string& want : {std::string("header: root "), std::string("colour 0: "),
                                    "tiles: " + std::to_string(tiles), "tile " + std::to_string(tiles - 1) + ": x ",
                                    std::string("  level 2: shape ")})
        EXPECT_NE(r.output.find(want), std::string::npos) << want;
    EXPECT_NE(RunTool("--dump /nonexistent.db").status, 0);
}

// A minimal PNG encoder (stored deflate blocks) for the map inputs.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
    // Bitwise CRC-32 in reflected form. The inner mask is all ones when the low bit is set and
    // zero otherwise, so the polynomial is applied without a branch. The result is the raw
    // register; the caller inverts it.
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
}
// Takes 8-bit samples row by row, with 1 channel for grey or 3 for RGB. Width and height must stay
// below 65536, since the header code fills only their low two bytes.
void WritePng(const fs::path& path, int w, int h, int channels, const std::vector<uint8_t>& px) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // PNG puts a filter byte before each row; 0 means the samples follow unchanged. A 16-pixel
        // RGB row thus takes 49 bytes.
        raw.push_back(0);
        raw.insert(raw.end(), px.begin() + ptrdiff_t(y * w * channels), px.begin() + ptrdiff_t((y + 1) * w * channels));
    }
    std::vector<uint8_t> z{0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block has a 16-bit length, hence the 65535 cap. Its header is a byte that is 1
        // on the last block, then the length and its complement, low byte first. Empty input still
        // gets one final block.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8)), z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        at += n;
        if (n == 0) break;
    }
    // Adler-32 runs over the unpacked rows, not the deflate stream, and is appended high byte
    // first.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    const uint32_t adler = (b << 16) | a;
    for (int s = 24; s >= 0; s -= 8) z.push_back(uint8_t(adler >> s));
    std::ofstream out(path, std::ios::binary);
    auto chunk = [&](const char* type, const std::vector<uint8_t>& d) {
        std::vector<uint8_t> c(type, type + 4);
        c.insert(c.end(), d.begin(), d.end());
        // The CRC covers the chunk type and the data, while the length counts the data alone.
        const uint32_t len = uint32_t(d.size()), crc = ~Crc(c.data(), c.size());
        const uint8_t l[4] = {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)};
        const uint8_t k[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        out.write(reinterpret_cast<const char*>(l), 4);
        out.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size()));
        out.write(reinterpret_cast<const char*>(k), 4);
    };
    const std::vector<uint8_t> ihdr{0, 0, uint8_t(w >> 8), uint8_t(w), 0, 0, uint8_t(h >> 8), uint8_t(h), 8,
                                    uint8_t(channels == 1 ? 0 : 2), 0, 0, 0};
    out.write("\x89PNG\r\n\x1a\n", 8);
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
}

const char* const kSmallColours =
    "colour water 10 10 200\ncolour sand 200 200 100\ncolour grass 20 150 20\ncolour drygrass 150 150 50\n"
    "colour dirt 120 90 60\ncolour rock 100 100 100\ncolour snow 250 250 250\n";

TEST(TerrainBuild, HeightAndSurfaceMapsFromPng) {
    const fs::path dir = TempDir("png");
    // West half black, east half white; surfaces all the snow colour.
    std::vector<uint8_t> grey(16 * 16), rgb(16 * 16 * 3, 250);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) grey[size_t(y * 16 + x)] = x < 8 ? 0 : 255;
    WritePng(dir / "height.png", 16, 16, 1, grey);
    WritePng(dir / "surface.png", 16, 16, 3, rgb);
    // Sea level, flat ground and blends are all 0 and the curve is 1, so nothing bends the map's
    // heights: black must give 0 and white the full 4000.
    std::ofstream(dir / "map.txt") << "tiles 2\ntile_size 52800\ncells 4\nsea_level 0\nheight_curve 1\n"
                                      "height_max 4000\nflat_radius 0\nflat_blend 0\nedge_blend 0\n"
                                      "heightmap height.png\nsurfacemap surface.png\n"
                                   << kSmallColours;
    const RunResult r = RunTool("'" + (dir / "map.txt").string() + "' '" + (dir / "map.db").string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    const TerrainDb db = ReadTerrainDb(ReadFile(dir / "map.db"));
    ASSERT_EQ(db.tiles.size(), 4u);
    // Two tiles of 52800 per side put the outer borders at -52800 and 52800. Starting from -1
    // makes the test fail if no vertex lies on a border.
    int64_t west = -1, east = -1;
    for (const auto& t : db.tiles) {
        const TerrainShape& s = *t.shapes[0];
        for (int i = 0; i < s.record.vertexCount; ++i) {
            const P3 p = WorldPoint(t, s, i);
            if (p.x == -52800) west = std::max(west, p.y);
            if (p.x == 52800) east = std::max(east, p.y);
        }
        for (const auto& f : s.faces)
            if (!Hidden(f)) {
                EXPECT_EQ(f.record.colour, 6) << "the snow colour of the surface map";
                EXPECT_EQ(f.record.surface, tdb::kSurfaceSoft);
            }
    }
    EXPECT_EQ(west, 0);
    EXPECT_EQ(east, 4000);
    fs::remove_all(dir);
}

TEST(TerrainBuild, BadParametersAreRefused) {
    const fs::path dir = TempDir("bad");
    // These lines hold for all the cases, and each case appends one bad line, so the refusal can
    // be traced to it. The tile_size case repeats a key that is already set here.
    const std::string base = std::string("tiles 2\ntile_size 52800\n") + kSmallColours;
    const struct {
        const char* text;
        const char* expect;
    } cases[] = {
        {"cells 6\n", "cells must be divisible by 4"},
        {"cells 20\n", "above the limit of 512"},
        {"tile_size 52801\n", "tile_size must be divisible"},
        {"altitude 3\n", "unknown key altitude"},
        {"sea_level 1200\n", "sea_level must lie in 0..999"},
        {"heightmap missing.png\n", "cannot read PNG"},
        {"region 0 0\n", "region takes a centre x, z and a half width"},
        {"pad 0 0 1000 5000\n", "pad takes x, z, height, radius and blend"},
        {"pad 0 0 200000 5000 5000\n", "must lie in 0..131068"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the tool reads it.
        std::ofstream(dir / "p.txt") << base << c.text;
        const RunResult r = RunTool("'" + (dir / "p.txt").string() + "' '" + (dir / "p.db").string() + "'");
        // Exactly 1 is a deliberate refusal; a crash would come back as -1.
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.output.find(c.expect), std::string::npos) << c.text << ": " << r.output;
        EXPECT_FALSE(fs::exists(dir / "p.db")) << "no file from a failed build";
    }
    std::ofstream(dir / "p.txt") << "tiles 2\ncolour water 1 2 3\n";
    EXPECT_NE(RunTool("'" + (dir / "p.txt").string() + "' '" + (dir / "p.db").string() + "'").output.find("no colour for surface class"),
              std::string::npos);
    fs::remove_all(dir);
}

} // namespace
