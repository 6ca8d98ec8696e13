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
    // Per face (padded): the normal (the passes widen it to doubles: a
    // third of the lines to read, as the table is read once a rescan), and
    // the first vertex (0 for a face whose index is out of range, as the
    // plane test reads it).
    int16_t* nx;
    int16_t* ny;
    int16_t* nz;
    int16_t* v0;                // 3 per face
    uint8_t* solid;             // the record's solid flag per face (padding 0)
    // Per face the box of its vertices (x, y, z least, then greatest; 0 for
    // an index out of range): a crossing point outside it, shifted as the
    // vertices are, lies outside the face.
    int16_t* box;
    // Scratch of the walk: per face its sides of the new point and of the
    // old one; per block the nearest solid face's |side| at the new point
    // and a bit per face whose side changed from the old point.
    double* sides;
    double* sidesBefore;
    double* blockLeast;
    uint8_t* blockChanged;
    // Then the rescan's bound: the fifth-least of the blocks' nearest (no
    // bound, infinity, when there are fewer than five blocks or it passes
    // 2^31 - 1, where the plane test clamps); and per block the faces the
    // rescan visits: those whose side changed and those whose |side| lies
    // within the bound, none past the last face.
    double bound;
    uint8_t* blockVisit;
    // N . (V0 >> shift) - 16383 per face for two vertex shifts, filled at
    // the first use of a shift (the older slot is refilled for a third); a
    // face that is not solid gets a far offset with its zero normal, so it
    // is never crossed nor near.
    double* offset[2];
    int16_t shift[2];           // -1: slot unfilled
    uint8_t next;               // the slot to refill next
    // With each slot's offsets, per face the bounds of its box shifted as
    // the crossing test shifts them, in the two coordinates the face's
    // point-in-polygon test reads (the third spans every value): six arrays
    // of `padded32` entries, least x, y, z then greatest.  A face that is not
    // solid, and the padding, get bounds nothing lies within.
    int16_t* window[2];
    uint32_t padded32;          // faceCount rounded up to 32
    // The solid faces, and whether every face's normal is short enough
    // (|x| + |y| + |z| at most kShortNormal) that no side of a point of
    // 16-bit coordinates comes near the clamp of the plane test.
    uint16_t solidCount;
    bool shortNormals;
    // Scratch of the window search: a bit per face, 32 faces a word
    // (padded32 / 32 words).
    uint32_t* inWindow;

    // The offsets for the shift; fills a slot when needed (no allocation).
    const double* OffsetsFor(int16_t shift);
    // The shifted face boxes for the shift (the slot of OffsetsFor).
    const int16_t* WindowsFor(int16_t shift);
};

// The longest normal of a table whose sides stay far from the clamp: a unit
// normal in 1.14 fixed point is at most sqrt(3) * 16384 long in this sense.
inline constexpr int32_t kShortNormal = 28400;

// Marks in the table's inWindow the faces whose shifted box (in the face's
// two test coordinates) meets the box from `least` to `most`; the number
// of words written (padded32 / 32).
uint32_t FindWindowFaces(FacePlaneTable& table, const int16_t* windows, const int16_t least[3],
                         const int16_t most[3]);

// Fills the table's block scratch for a segment from `before` to `now`
// (shape units, the offsets of the pair's shift), the bound and the faces
// to visit with it.
void ReckonPlaneBlocks(FacePlaneTable& table, const double* offset, const int16_t now[3],
                       const int16_t before[3]);

// The fifth-least |side| of the old point over every face, from the scratch
// of the last pass (each face that is not solid, and the padding, far).
double FifthLeastBefore(const FacePlaneTable& table);
// Up to `most` (at most 8) blocks likeliest to hold the nearest faces of the
// next two moves of a point that keeps the pace of the last pass's segment,
// into hints; the count.
uint32_t PickHintBlocksAhead(const FacePlaneTable& table, uint8_t* hints, uint32_t most);
// Marks in the table's inWindow the faces whose |side| of the old point in
// the last pass's scratch is at most `within`; the number of words written
// (padded32 / 32; the faces past `padded` unmarked).
uint32_t MarkNearBefore(FacePlaneTable& table, double within);
// The fifth-least |side| of point p (the offsets of a shift) over the faces
// of `count` blocks, with the padding (infinity when they hold fewer than
// five faces).
double FifthLeastOfBlocks(const FacePlaneTable& table, const double* offset, const int16_t p[3],
                          const uint8_t* blocks, int count);

// The table's passes and searches take the widest vectors the machine has:
// eight doubles (and 32 16-bit numbers) to a vector, or four (and 16), or
// plain code; every width gives the same answers.  UsePlaneVectors has them
// take the widest up to `most` (tests compare the widths).
enum class PlaneVectors : uint8_t { Plain, Four, Eight };
void UsePlaneVectors(PlaneVectors most);

// Makes the shape's table from its shared points when it has more than
// kTabledFaces faces and none yet; nothing when the heap refuses it.
void MakeFacePlanes(ShapeRecord* shape, const ShortVector* points);
// Frees the shape's table (if any) and clears the pointer.
void FreeFacePlanes(ShapeRecord* shape);

} // namespace sim
