// The engine's fixed-point types and its scalar routines: integer square root
// and the table-driven sine, cosine and arctangent.
//
// All geometry of the engine is integer.  Angles are 16-bit binary fractions
// of a full turn, directions and matrix elements are 2.14 values, world
// positions are 32-bit tenths of a foot with y up.  Every 16-bit result is a
// genuine 16-bit value; sums are formed in 32 bits and wrap (the engine is
// built with -fwrapv), 16-bit truncations are explicit casts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Unsigned fraction of a full turn: 65536 = 360 degrees, 16384 = 90 degrees.
// Arithmetic wraps; read as int16_t it spans -32768..32767.
using BinaryAngle = uint16_t;

// Signed 2.14 value: 16384 = 1.0, range -2.0 up to just under 2.0.
using Fix14 = int16_t;

inline constexpr int32_t kFix14One = 16384;

// A position in tenths of a foot, y up.
struct WorldPoint {
    int32_t x, y, z;
};

// Shape vertices, 2.14 directions and offsets in scaled units.
struct ShortVector {
    int16_t x, y, z;
};

// Axis flags of a RotationMatrix.  Products OR the flags of their operands;
// only the value 0 (identity) is ever tested, to skip work.
enum AxisFlags : uint16_t {
    kAxisIdentity = 0,
    kAxisX = 1,
    kAxisY = 2,
    kAxisZ = 4,
    kAxisGeneral = 7,
};

// Row 0 is the object's right axis, row 1 its up axis, row 2 its forward
// axis, each in the parent frame.  Points are row vectors: p goes to p . M.
struct RotationMatrix {
    uint16_t flags;
    Fix14 m[3][3];
};

// A local point p lies at p . matrix + position in the parent frame.  The
// same 32-byte layout as the child placements of the world image.
struct Placement {
    RotationMatrix matrix;
    WorldPoint position;
};

static_assert(sizeof(WorldPoint) == 12);
static_assert(sizeof(ShortVector) == 6);
static_assert(sizeof(RotationMatrix) == 20);
static_assert(sizeof(Placement) == 32);
static_assert(offsetof(Placement, position) == 20);

// Flags 0, unit diagonal, no translation.  Routines that answer the identity
// copy (the matrix part of) this constant.
inline constexpr Placement kIdentityPlacement = {
    {kAxisIdentity, {{kFix14One, 0, 0}, {0, kFix14One, 0}, {0, 0, kFix14One}}}, {0, 0, 0}};
inline constexpr RotationMatrix kIdentityMatrix = kIdentityPlacement.matrix;

// v held to the 16-bit range: below -32768 it is -32768, above 32767 it is
// 32767.
inline int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Arithmetic right shift of a 32-bit value by n >= 0; counts of 31 or more leave only
// the sign (0 or -1), as the arithmetic shift of any width would.
inline int32_t ShiftRight32(int32_t v, int n) { return v >> (n < 31 ? n : 31); }

// The low 16 bits of v shifted left by n within 16 bits.
inline int16_t ShiftLeft16(int32_t v, int n) {
    return n >= 16 ? int16_t{0} : static_cast<int16_t>(static_cast<uint16_t>(v) << n);
}

// Clears the engine-wide working state of the mathematics (the three axis
// matrices and the current projection); part of every engine start.
void ResetMathState();

// floor(sqrt(n)) for 0 <= n < 2^31 (at most 46340); 0 for a negative n.
int32_t ISqrt(int32_t n);

// Table sine and cosine with linear interpolation between the 256 steps.
Fix14 SinB(BinaryAngle angle);
Fix14 CosB(BinaryAngle angle);
void SinCosB(BinaryAngle angle, int16_t* sine, int16_t* cosine);

// Angle whose tangent is t / 16384, in about -16384..16384.  Callers keep
// |t| <= 16384; beyond it the interpolation runs on past the table's ends.
BinaryAngle AtanB(int32_t t);

// Angle a of the vector (x, y) = r (-sin a, cos a): measured from +y, positive
// toward -x; 0 for (0, 0).  Callers pass (x, z), so heading 0 looks along +z.
BinaryAngle Atan2B(int16_t x, int16_t y);

// Atan2B of 32-bit components, both shifted right until the larger magnitude
// fits 15 bits.
BinaryAngle Atan2L(int32_t x, int32_t y);

// Pitch (positive toward +y) and heading of a direction.  The heading is left
// unwritten when x = z = 0, the pitch when the vector is zero.
void VectorAngles(int16_t x, int16_t y, int16_t z, BinaryAngle* pitch, BinaryAngle* heading);

// VectorAngles of to - from, scaled down to fit 16 bits first.
void AnglesToPoint(const WorldPoint* from, const WorldPoint* to, BinaryAngle* pitch,
                   BinaryAngle* heading);

// The tables the trigonometry interpolates in, built once by rule:
//   sine[i]    = round(16384 sin(2 pi i / 256)), i = 0..256
//   cosine[i]  = round(16384 cos(2 pi i / 256)), i = 0..256
//   tangent[i] = round(16384 tan(2 pi 128 (i - 127) / 65536)), i = 0..254
inline constexpr int kTrigTableSize = 257;
inline constexpr int kTangentTableSize = 255;
const int16_t* SineTable();
const int16_t* CosineTable();
const int32_t* TangentTable();

} // namespace sim
