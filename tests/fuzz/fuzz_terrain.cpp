// Fuzz target of the terrain data base reader: the whole-file reader and the
// piecewise reader must agree, never read outside the input, and whatever
// they accept must be written back and read again unchanged.
#include "formats/TerrainDb.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using namespace formats;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The piecewise reader, as the engine uses it; false when it refused the file.
bool ReadPiecewise(std::span<const uint8_t> bytes, TerrainTileData& data, int32_t& tiles) {
    try {
        TerrainBufferSource source(bytes);
        TerrainDbReader reader(source);
        tiles = reader.TileCount();
        std::vector<TerrainColour> colours(reader.ColourCount());
        reader.ReadColours(colours);
        for (int32_t i = 0; i < reader.TileCount(); ++i) {
            const TerrainChildEntry e = reader.ReadTileEntry(i);
            reader.LoadTile(e.nodeOffset, data);
            Check(data.indexCount <= terrain::kMaxTileIndices);
        }
        return true;
    } catch (const FormatError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    static auto tile = std::make_unique<TerrainTileData>();
    int32_t tiles = 0;
    const bool piecewise = ReadPiecewise(bytes, *tile, tiles);
    // A few bytes can name thousands of tiles sharing one large node; the
    // document would hold a copy of it per tile, so large counts stop here.
    if (tiles > 64) return 0;

    std::optional<TerrainDb> whole;
    try {
        whole = ReadTerrainDb(bytes);
    } catch (const FormatError&) {
    }
    Check(whole.has_value() == piecewise);
    if (!whole) return 0;

    const std::vector<uint8_t> again = WriteTerrainDb(*whole);
    const TerrainDb back = ReadTerrainDb(again);
    Check(back.colours == whole->colours);
    Check(back.tiles.size() == whole->tiles.size());
    for (size_t t = 0; t < back.tiles.size(); ++t) {
        Check(back.tiles[t].entry.placement == whole->tiles[t].entry.placement);
        for (size_t k = 0; k < terrain::kLevels; ++k) {
            const auto& a = back.tiles[t].shapes[k];
            const auto& b = whole->tiles[t].shapes[k];
            Check(a.has_value() == b.has_value());
            if (a) Check(a->points == b->points && a->faces.size() == b->faces.size());
        }
    }
    Check(WriteTerrainDb(back) == again);
    return 0;
}
