/*
 * Assembles the terrain document from the parameters. ShapeShift first fixes the unit of the
 * shapes, because the height field must round its heights to that same unit. BuildTerrain then
 * walks the tiles row by row, skips those outside the land regions, builds one shape per level of
 * detail and derives the tile's radius from their vertices.
 */
#include "TerrainBuild.h"

#include "HeightField.h"
#include "TileMesh.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zevterrain {

namespace {

// world units >> shift = shape units: the least shift that fits a tile's
// half side and the highest ground into 16 bits and keeps the grid exact.
int ShapeShift(const TerrainParams& p) {
    const int32_t half = p.tileSize / 2, spacing = p.tileSize / p.cells;
    for (int k = 0; k < 8; ++k) {
        const int32_t unit = int32_t(1) << k;
        if ((half % unit) != 0 || (spacing % unit) != 0) break;
        int32_t top = p.heightMax;
        for (const GroundPad& pad : p.pads) top = std::max(top, pad.height);
        // The extra unit leaves room for rounding a height up. A half side of 65536 fails at
        // shifts 0 and 1 (32768 is one too many) and fits at 2.
        if ((half >> k) <= 32767 && ((top + unit) >> k) <= 32767) return k;
    }
    throw std::runtime_error("tile_size and height_max do not fit the 16-bit points of a shape");
}

} // namespace

formats::TerrainDb BuildTerrain(const TerrainParams& params) {
    const int shift = ShapeShift(params);
    const HeightField field(params, int32_t(1) << shift);
    const Palette palette = MakePalette(params);

    formats::TerrainDb db;
    db.colours = palette.colours;
    const int n = params.tiles;
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            formats::TerrainTile tile;
            // Doubling before halving keeps half-tile offsets whole: 4 tiles of 1024 have centres
            // from -1536 to 1536.
            const int32_t cx = int32_t((2 * int64_t(column) - (n - 1)) * params.tileSize / 2);
            const int32_t cz = int32_t((2 * int64_t(row) - (n - 1)) * params.tileSize / 2);
            if (!field.TileWanted(cx, cz)) continue;
            tile.entry.placement.x = cx;
            tile.entry.placement.z = cz;
            int64_t radius2 = 0;
            for (int level = 0; level < params.levels; ++level) {
                const TileSpec where{column, row, cx, cz, level, shift};
                formats::TerrainShape shape = BuildTileShape(field, params, palette, where);
                // The points end with one normal per face, which must not count toward the radius.
                const size_t vertices = shape.points.size() - shape.faces.size();
                for (size_t i = 0; i < vertices; ++i) {
                    const auto& p = shape.points[i];
                    const int64_t x = int64_t(p.x) << shift, y = int64_t(p.y) << shift, z = int64_t(p.z) << shift;
                    radius2 = std::max(radius2, x * x + y * y + z * z);
                }
                tile.shapes[size_t(level)] = std::move(shape);
            }
            // Rounded up, so that the sphere holds the vertices of all levels.
            tile.node.size = int32_t(std::ceil(std::sqrt(double(radius2))));
            db.tiles.push_back(std::move(tile));
        }
    }
    return db;
}

} // namespace zevterrain
