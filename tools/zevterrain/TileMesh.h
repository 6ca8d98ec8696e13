// One tile's shape at one level of detail: the grid cells of the level, two
// triangles each, ordered in a BSP tree rooted at face 0.  Where no triangle's
// plane separates the others, a hidden vertical face along a grid line does
// (a grid line cuts no triangle), so no face is ever split.
#pragma once

#include "HeightField.h"

#include "formats/TerrainDb.h"

#include <array>
#include <cstdint>

namespace zevterrain {

// The colour table: the colours of each surface class one after another.
struct Palette {
    std::vector<formats::TerrainColour> colours;
    std::array<int, kGroundCount> first{};
    std::array<int, kGroundCount> count{};
};
Palette MakePalette(const TerrainParams& params);

struct TileSpec {
    int column = 0, row = 0;     // tile position in the grid, x and z
    int32_t centreX = 0, centreZ = 0;
    int level = 0;
    int shift = 0;               // world units >> shift = shape units
};

// Throws std::runtime_error when the shape would break a limit of the format.
formats::TerrainShape BuildTileShape(const HeightField& field, const TerrainParams& params, const Palette& palette,
                                     const TileSpec& tile);

// Detail-3 distances in which each level is shown (the engine replaces them).
int32_t LevelNear(int level);
int32_t LevelFar(int level);

} // namespace zevterrain
