// Rotation matrices and placements: products, the elementary rotations and
// their compositions, angles from a matrix, and the placement blends.
//
// Unless a routine says it rounds, a product of 2.14 values is summed in 32
// bits and shifted right arithmetically by 14 (truncation toward minus
// infinity).  Every routine may write its result over one of its inputs.
#pragma once

#include "engine/core/FixedMath.h"

namespace sim {

// out = a . b.  Identity shortcuts by the axis flags: a's flags 0 copies b
// (flags included), b's flags 0 copies a, both 0 gives the identity.
void MulMatrix(const RotationMatrix* a, const RotationMatrix* b, RotationMatrix* out);

// out = a . transpose(b): a expressed in b's frame.  b's flags 0 copies a
// (both 0: the identity); a's flags 0 gives transpose(b) with flags 7.
void MulMatrixTransposed(const RotationMatrix* a, const RotationMatrix* b, RotationMatrix* out);

// a placed inside b: out.matrix = a.matrix . b.matrix (no identity shortcut),
// out.position = a.position . b.matrix + b.position (the product truncated
// toward zero).
void MulPlacement(const Placement* a, const Placement* b, Placement* out);

// a expressed in b's frame: out.matrix = a.matrix . transpose(b.matrix); the
// offset a.position - b.position is scaled by 2^shift into 16 bits (the
// caller picks shift so that it fits) and turned into b's axes.
void RelativePlacement(const Placement* a, const Placement* b, Placement* out, int16_t shift);

// The elementary rotations (c, s the cosine and sine of the angle):
//   X rows (1, 0, 0) (0, c, -s) (0, s, c), flags 1
//   Y rows (c, 0, s) (0, 1, 0) (-s, 0, c), flags 2
//   Z rows (c, s, 0) (-s, c, 0) (0, 0, 1), flags 4
// Angle 0 (the only angle whose cosine is exactly 1) gives the identity with
// flags 0.  A positive heading turns the forward axis toward -x, a positive
// pitch lifts it toward +y, a positive roll lifts the right axis toward +y.
void MatrixRotX(BinaryAngle angle, RotationMatrix* out);
void MatrixRotY(BinaryAngle angle, RotationMatrix* out);
void MatrixRotZ(BinaryAngle angle, RotationMatrix* out);

// The three working matrices of the compositions below.  They are
// engine-wide: every composition overwrites them.
struct AxisMatrices {
    RotationMatrix x, y, z;
};
void MakeAxisMatrices(BinaryAngle aboutX, BinaryAngle aboutY, BinaryAngle aboutZ);
const AxisMatrices& WorkingAxisMatrices();

// Compositions through the working matrices and MulMatrix.
void MatrixPitchHeading(BinaryAngle pitch, BinaryAngle heading, RotationMatrix* out);  // X . Y
void MatrixHeadingPitch(BinaryAngle pitch, BinaryAngle heading, RotationMatrix* out);  // Y . X
void MatrixRollPitch(BinaryAngle pitch, BinaryAngle roll, RotationMatrix* out);        // Z . X

// An object's orientation from its angles: Z(roll) . X(pitch) . Y(heading),
// roll applied first, then pitch, then heading; written out term by term,
// flags 7.
void MatrixFromAngles(BinaryAngle pitch, BinaryAngle heading, BinaryAngle roll,
                      RotationMatrix* out);

// The other order, Y(heading) . X(pitch) . Z(roll), formed as (Y . X) . Z with
// two MulMatrix; used for fixed part orientations.  It is not the same
// product as MatrixFromAngles, whatever its name suggests.
void MatrixHeadingPitchRoll(BinaryAngle pitch, BinaryAngle heading, BinaryAngle roll,
                            RotationMatrix* out);

// The angles of m in the order of MatrixFromAngles.  Pitch and heading are
// VectorAngles of the forward row, written straight to the outputs: for a
// vertical forward row the heading output keeps what it held (and that value
// is used for the roll), for a zero row the pitch too.
void MatrixAngles(const RotationMatrix* m, BinaryAngle* pitch, BinaryAngle* heading,
                  BinaryAngle* roll);

// Rebuilds m from its angles, removing the drift of repeated products.
void OrthonormaliseMatrix(RotationMatrix* m);

// The orientation that looks from `from` toward `to` (no roll).
void LookAtMatrix(const WorldPoint* from, const WorldPoint* to, RotationMatrix* out);

// Keeps the position and only the heading of the forward axis (flags 2); a
// vertical forward axis gives heading 0.
void HeadingOnlyPlacement(const Placement* in, Placement* out);

// Blend of two placements by a fraction in 1/256: 256 copies current, 0 copies
// previous, anything else moves each element (position in 32 bits, matrix in
// 16 bits, no renormalisation) that far from previous toward current; the
// flags are ORed.  The renderer passes the interpolation fraction of
// "siminfo".
void InterpolatePlacement(const Placement* previous, const Placement* current, Placement* out,
                          int16_t fraction);

// A world-axes vector into the placement's body axes, rounded:
// out_i = (row i . v + 8192) >> 14.
void RotateByMatrix(const ShortVector* v, ShortVector* out, const Placement* placement);

// A placement on a surface: its forward axis is the unit direction n and its
// position lies 8 units out along it: position = p + ((n + 1024) >> 11).  The
// Roll form adds a roll about that axis.
void PlacementFromNormal(const WorldPoint* p, const ShortVector* n, Placement* out);
void PlacementFromNormalRoll(BinaryAngle roll, const WorldPoint* p, const ShortVector* n,
                             Placement* out);

} // namespace sim
