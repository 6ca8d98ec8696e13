// Surface planes: how high the ground is under a point, and what it is made
// of.  The ground is the plane y = 0 with large objects (runways, decks)
// standing on it that give the surface kind and colour; terrain tiles add
// their faces behind the same two queries.  HighestSurfaceBelow keeps a
// small cache of the planes it found, each valid within the distance to the
// nearest face outline seen when it was made, so that repeated queries near
// one spot cost a division.
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CWorldObject;

struct CSurfacePlane {
    WorldPoint origin;      // of the object whose face it is (0 for the ground plane)
    int32_t queryX, queryZ;
    int32_t heightAtQuery;
    int32_t radius;         // horizontal reach from the query point
    int32_t lastUse;        // scenario tick
    int16_t shift;          // the object's shape scale shift
    Fix14 normal[3];        // y > 0
    int32_t planeConstant;  // N . V in shape units
    uint16_t colour;
    uint8_t surface;
    uint8_t surfaceFlag;    // made by a query that asked for the surface

    int32_t HeightAt(int32_t x, int32_t z, uint16_t* colour, uint8_t* surface, ShortVector* normal);
};

// The height of the highest upward face under (x, z) not above maxY, or 0
// (the ground plane); with want set, the colour and surface byte of the
// face, of the large object under the point, or the scenario's defaults.
// Any output pointer may be null.
int32_t HighestSurfaceBelow(int32_t x, int32_t maxY, int32_t z, uint16_t* colour, uint8_t* surface,
                            ShortVector* normal, uint16_t want);
// The same without a height limit and without the cache.
int32_t SurfaceAt(int32_t x, int32_t z, uint16_t* colour, uint8_t* surface, ShortVector* normal, uint16_t want);
// Drops stale entries; once a tick, after the pair purge.
void AgeSurfacePlanes();
// World build: the cache's index gets its buckets (see
// CSurfacePlaneIndex::Prepare).
void PrepareSurfacePlanes();
// A terrain tile / large object entered the scene: the cache forgets.
void ClearTerrainMark();
void ClearLargeObjectMark();
// Appends an entry as it stands (last use := now) to the cache, where the
// queries find it by its query point and radius; false when it cannot be had.
bool CacheSurfacePlane(const CSurfacePlane& plane);
// Entries in the cache, and entry i (0 <= i < count), in the cache's order
// (tests).
int32_t SurfacePlaneCount();
const CSurfacePlane& SurfacePlaneAt(int32_t i);

} // namespace sim
