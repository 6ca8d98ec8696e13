// Surface kinds: the low four bits of a face's surface byte (and of the
// scenario's default surface byte).  One table holds what each kind means
// to a body touching it: the three coefficients the scenario copies at its
// start (friction against sliding, grip of a rolling wheel across its
// track, rolling resistance; all in 1/4096), the dust or spray a sliding
// contact throws up, and whether the surface gives way under a point
// (soft: the contact depth counts an eighth).  docs/engine-contact.md lists
// the kinds and which faces of the sample world use them.
#pragma once

#include <cstdint>

namespace sim {

struct SurfaceKind {
    const char* name;
    int16_t friction;  // 1/4096
    int16_t grip;      // 1/4096
    int16_t rolling;   // 1/4096
    int16_t dust;      // dust factor of a sliding contact, 0: none
    bool soft;         // the depth of a contact counts an eighth
};

inline constexpr SurfaceKind kSurfaceKinds[16] = {
    {"tarmac", 2867, 2457, 81, 1536, false},
    {"water", 8192, 8192, 8192, 10240, true},
    {"ice", 819, 409, 81, 0, false},
    {"grass", 2048, 2048, 409, 0, false},
    {"dirt", 2048, 2048, 204, 1536, false},
    {"sand", 2048, 3686, 2048, 1536, false},
    {"sea", 8192, 8192, 8192, 10240, false},
    {"concrete", 3686, 3686, 2048, 1536, false},
    {"deck", 1638, 1638, 81, 1536, false},
    {"marsh", 8192, 8192, 8192, 1536, true},
    {"field", 2048, 2048, 409, 0, false},
    {"wall", 8192, 8192, 8192, 0, false},
    {"unused", 0, 0, 0, 0, false},
    {"unused", 0, 0, 0, 0, false},
    {"unused", 0, 0, 0, 0, false},
    {"unused", 0, 0, 0, 0, false},
};

// The surface kinds the sample world's faces use.
inline constexpr uint8_t kSurfaceTarmac = 0;
inline constexpr uint8_t kSurfaceGrass = 3;
inline constexpr uint8_t kSurfaceDirt = 4;
inline constexpr uint8_t kSurfaceConcrete = 7;
inline constexpr uint8_t kSurfaceDeck = 8;
inline constexpr uint8_t kSurfaceWall = 11;

// The friction coefficient of the current scenario for the surface byte's
// kind (the table's without a scenario).
int16_t SurfaceFriction(uint8_t surfaceByte);
// The dust factor of a sliding contact on the surface byte: the kind's for
// bytes 0 to 9, none for any larger byte (a part type in the high bits
// included).
int16_t SurfaceDustFactor(uint8_t surfaceByte);
// Whether the kind gives way under a contact point.
bool SurfaceIsSoft(uint8_t surfaceByte);

} // namespace sim
