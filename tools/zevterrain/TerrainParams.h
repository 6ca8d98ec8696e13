// Parameters of one terrain data base, read from a text file of lines
// "key value..." ('#' starts a comment).  Lengths are world units (tenths of
// a foot); shares and slopes are per mille.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zevterrain {

// Surface classes of the builder; each has its colours in the table and one
// surface kind.
enum class Ground : int { Water, Sand, Grass, DryGrass, Dirt, Rock, Snow, Count };
inline constexpr int kGroundCount = int(Ground::Count);
const char* GroundName(Ground g);
uint8_t GroundSurfaceKind(Ground g);

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// A square part of the grid that holds land: the tiles whose centres lie
// inside it are written, and the ground falls to 0 toward its border.
struct LandRegion {
    int32_t x = 0, z = 0;       // centre
    int32_t halfWidth = 0;
};

// Flat ground at a given height round a point (a base or a re-arm place),
// blending into the land around it.
struct GroundPad {
    int32_t x = 0, z = 0;
    int32_t height = 0;
    int32_t radius = 0;         // flat within this distance
    int32_t blend = 0;          // and back to the land over this width beyond it
};

struct TerrainParams {
    int tiles = 5;                 // tiles per side of the square world
    int32_t tileSize = 158400;     // side of a tile
    int cells = 12;                // cells per tile side at level 0 (divisible by 4)
    int levels = 3;                // levels of detail per tile, 1 to 3
    uint32_t seed = 1;
    int32_t noiseScale = 211200;   // lattice spacing of the coarsest noise octave
    int octaves = 5;
    int seaLevel = 300;            // share of the noise range that lies under water
    int32_t heightMax = 20000;     // height of the highest ground
    int heightCurve = 2;           // exponent that shapes the heights above the sea (1 to 3)
    int32_t edgeBlend = 52800;     // the ground falls to 0 over this width at the border
    int32_t flatRadius = 79200;    // flat dry ground at height 0 within this distance of the origin
    int32_t flatBlend = 52800;     // and rising to full height over this width beyond it
    int32_t rockHeight = 14000;    // bare rock above this height
    int32_t snowHeight = 18000;    // snow above this height
    int steepSlope = 820;          // faces whose normal's y share is below this are rock
    int32_t patchScale = 26400;    // lattice spacing of the surface patch noise
    int dryShare = 250;            // share of grass land that is dry grass
    int dirtShare = 120;           // share of grass land that is dirt
    std::vector<LandRegion> regions;  // none: the whole grid is land
    std::vector<GroundPad> pads;
    std::filesystem::path heightMap;   // optional grey PNG: heights in place of the noise
    std::filesystem::path surfaceMap;  // optional PNG: surfaces by nearest table colour
    std::array<std::vector<Rgb>, kGroundCount> colours;
};

// Reads and checks a parameter file; throws std::runtime_error naming the
// line that is wrong.  Map paths are taken relative to the file's folder.
TerrainParams ReadParams(const std::filesystem::path& file);
TerrainParams ParseParams(const std::string& text, const std::filesystem::path& folder, const std::string& name);

} // namespace zevterrain
