// The plane table of a shape of many faces: per face its normal and the
// first vertex's offset along it, laid out so that the collision pass
// reckons every face's side of a point in one vectorised pass instead of
// reading each face's index list and vertex (docs/engine-contact.md).
//
// A table belongs to its shape record (shared by every instance whose point
// cache is the shape's shared points), is made on the engine heap when the
// first instance of the shape is made, and goes with the record: a scaled
// copy frees it with its definition, a terrain slot when it is filled with
// another tile, the world's records with the run's heap.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

// Shapes of more faces than this get a table (the pass tests smaller ones
// face by face in full).
inline constexpr int32_t kTabledFaces = 32;
// The faces the walk reckons together; the arrays are padded to whole
// blocks with faces far from every point.
inline constexpr int32_t kPlaneBlock = 8;

struct FacePlaneTable {
    const ShortVector* points;  // the shared points it was made from
    uint16_t vertexCount;
    uint16_t faceCount;
    uint32_t padded;            // faceCount rounded up to whole blocks
    // Per face (padded): the normal, and the first vertex (0 for a face
    // whose index is out of range, as the plane test reads it).
    double* nx;
    double* ny;
    double* nz;
    int16_t* v0;                // 3 per face
    // N . (V0 >> shift) - 16383 per face for two vertex shifts, filled at
    // the first use of a shift (the older slot is refilled for a third).
    double* offset[2];
    int16_t shift[2];           // -1: slot unfilled
    uint8_t next;               // the slot to refill next

    // The offsets for the shift; fills a slot when needed (no allocation).
    const double* OffsetsFor(int16_t shift);
};

// Makes the shape's table from its shared points when it has more than
// kTabledFaces faces and none yet; nothing when the heap refuses it.
void MakeFacePlanes(ShapeRecord* shape, const ShortVector* points);
// Frees the shape's table (if any) and clears the pointer.
void FreeFacePlanes(ShapeRecord* shape);

} // namespace sim
