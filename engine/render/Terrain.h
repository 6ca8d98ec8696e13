// The land: tiles of the terrain data base, read from the host's open file
// through the "siminfo" seek and read functions while the run lasts.  The
// world build reads the header, the colour table and the list of tiles
// (sorted by distance from the origin); each visibility rebuild of an
// eyepoint spawns a CTerrain object for every tile that came within range,
// which reads its node and up to three levels of detail when it is activated
// and gives them back when it is deactivated.  A tile's shapes live in one
// slot of a pool made at the world build, so that a tile coming and going
// takes no memory of its own beyond its object and shape instances, and the
// memory held stays bounded by the tiles near the eyepoints whatever the data
// base's size.  The tiles around a network arena's start points are read into
// slots of their own at the world build (at most a pool's worth), so that the
// respawn's rebuild spawns them without reading the file.
//
// ActiveTerrainList holds the terrain objects in the scene (tiles and
// CMyTerrain objects): the surface queries search their faces.
#pragma once

#include "engine/core/GrowList.h"
#include "engine/core/WorldObject.h"

#include <cstdint>

namespace sim {

// One entry of the tile table: the tile's position, its approximate distance
// from the world origin and its node offset in the file (negated while an
// object exists for the tile; 0 for a tile the reader refused).
struct TerrainTile {
    int32_t x;
    int32_t z;
    int32_t distance;
    int32_t node;
};
static_assert(sizeof(TerrainTile) == 16);

// Tile range, middle and near distance by the terrain detail of "siminfo".
struct TerrainDetailRow {
    int32_t tileRange;
    int32_t middle;
    int32_t nearDistance;
};
inline constexpr TerrainDetailRow kTerrainDetail[4] = {
    {0, 0, 0}, {633600, 528000, 422400}, {844800, 633600, 422400}, {1372800, 897600, 422400}};
// The spawn range lies this far inside the tile range.
inline constexpr int32_t kTerrainSpawnMargin = 105600;
// The tiles around the start points are read at the world build out to this
// far beyond the spawn range.
inline constexpr int32_t kPreparedTileSlack = 5280;

class CTerrainSlot;

class CTerrain : public CWorldObject {
public:
    CTerrain(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CTerrain() override;

    void activate(CEyepoint* eyepoint) override;
    void deactivate(int32_t unlink) override;
    // Reads the tile's node and shapes from the file.
    void BuildShapes(int16_t flag) override;

    // The colour numbers of every face of the tile's levels, level by level
    // (null while the tile holds no shapes).
    const uint16_t* SavedColours() const;
    int16_t TileIndex() const { return tileIndex_; }
    // The spawn made this object the tile's (its node offset negated); the
    // tile is given back (may be spawned anew) when the object is
    // deactivated or deleted.
    void ClaimTile() { owner_ = true; }

private:
    void ReleaseSlot();
    void GiveTileBack();

    CTerrainSlot* slot_ = nullptr;
    int16_t tileIndex_;
    bool owner_ = false;
};

// A terrain object of the world image: its shapes are the definition's, and
// the surface queries find its faces like a tile's.
class CMyTerrain : public CWorldObject {
public:
    CMyTerrain(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CMyTerrain() override;
    void activate(CEyepoint* eyepoint) override;
    void deactivate(int32_t unlink) override;
};

// The world-build step: header, colours and tile table (no "terhex"
// definition or a refused file: no terrain this run).
void LoadTerrain();
// Tiles within the spawn range of an eyepoint's rebuild position.
void SpawnTerrainTiles(const WorldPoint& position);
// Ascending order of distance (the difference of the two).
int32_t CompareTileDistance(const TerrainTile* a, const TerrainTile* b);

CGrowList<CWorldObject*>& ActiveTerrainList();

// Read-only views for tests and diagnostics.
struct TerrainStatus {
    const TerrainTile* tiles;
    int32_t tileCount;
    int32_t spawnRange;
    int16_t detail;
    const DefinitionNode* definition;  // "terhex", null without terrain
    int32_t slotCapacity;               // tiles the pool can hold at once
    int32_t slotsInUse;
    int32_t peakSlotsInUse;
    int32_t tilesLoaded;                // loads from the file this run
    int32_t tilesRefused;
    int32_t tilesWithoutSlot;           // spawns put off for want of a slot
    int32_t tilesPrepared;              // read at the world build for the start points
    int32_t preparedTaken;              // of those, taken by a spawned tile
};
TerrainStatus Terrain();

} // namespace sim
