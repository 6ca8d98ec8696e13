// The 62-byte map-marker record the engine hands to "mapinfo".
#pragma once

#include <cstddef>
#include <cstdint>

namespace zabi {

#pragma pack(push, 1)
// An object's placement as it crosses the boundary: axis flags, the 3x3
// rotation matrix (14 fraction bits) and the position.
struct PlacementRecord {
    uint16_t axisFlags;
    int16_t matrix[9];
    int32_t x, y, z;
};

struct ChitRecord {
    uint32_t flags;          // bit 0 sensor fields valid, bit 1 speed valid
    uint32_t objectId;
    uint16_t labelAtom;
    uint16_t side;
    PlacementRecord placement;  // z negated
    int32_t speedKnots;
    uint32_t controller;
    uint16_t heading;
    uint32_t sensorRange;
    uint16_t sensorWord1;
    uint16_t sensorWord2;
};
#pragma pack(pop)

static_assert(sizeof(PlacementRecord) == 32);
static_assert(sizeof(ChitRecord) == 62);
static_assert(offsetof(ChitRecord, placement) == 12);
static_assert(offsetof(ChitRecord, speedKnots) == 44);
static_assert(offsetof(ChitRecord, heading) == 52);
static_assert(offsetof(ChitRecord, sensorWord2) == 60);

} // namespace zabi
