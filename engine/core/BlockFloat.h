// Block floating point: 16-bit mantissas sharing one exponent, for the
// momenta, spins, torques and inverse inertias of the rigid bodies, whose
// magnitudes range over many orders.  Integer only.  Also the two builders
// of a rotation about an axis.
#pragma once

#include "engine/core/FixedMath.h"

namespace sim {

inline constexpr int16_t kBlockZeroExponent = -31;

// Value (x, y, z) * 2^e.  Normalised when |x| + |y| + |z| lies in
// 8192..16383; the zero vector has zero mantissas and exponent -31.
struct BlockVector {
    int16_t x, y, z;
    int16_t e;

    // Normalises the 32-bit vector v into this vector.
    BlockVector* Set(const int32_t v[3]);
    // A random spin- or impulse-like vector with the given exponent: each
    // mantissa drawn from the engine's generator and forced into 8192..16383
    // or -8192..-1.  Not normalised in the |x| + |y| + |z| sense.
    BlockVector* Random(int16_t exponent);
};
static_assert(sizeof(BlockVector) == 8);

// Nine mantissas in row order and one exponent: value m * 2^e.  Normalised
// when the OR of the nine magnitudes lies in 8192..16383; cleared: zero
// mantissas, exponent -31.  Holds the inverse inertia tensors.
struct BlockMatrix {
    int16_t m[3][3];
    int16_t e;

    // Normalises the nine 32-bit elements m (row order) into this matrix.
    BlockMatrix* Set(const int32_t m[9]);
    void Clear();
};
static_assert(sizeof(BlockMatrix) == 20);

// The shift that brings a sum of magnitudes into 8192..16383: 0 inside it,
// positive (right shifts) above, negative (left shifts) below, -31 for 0.
int16_t BlockNormShift(uint32_t sum);

// out = a + b, renormalised.  out may be a or b.
void BlockAdd(const BlockVector* a, const BlockVector* b, BlockVector* out);

// The inverse of the diagonal of the 32-bit matrix m (off-diagonal elements
// ignored).  The diagonal holds inertia moments and must be positive.
void BlockInverseDiagonal(const int32_t m[9], BlockMatrix* out);

// Each component of v times the matching diagonal element of d, rounded.
void BlockScaleDiagonal(const BlockVector* v, const BlockMatrix* d, BlockVector* out);

// Element-wise sum of two 32-bit matrices.
void AddMatrixL(const int32_t a[9], const int32_t b[9], int32_t out[9]);

// a x b in 32 bits.
void CrossShort(const ShortVector* a, const ShortVector* b, int32_t out[3]);

// a x b of a's mantissas scaled by 2^(shift + a.e) into 16 bits: a spin's
// contribution to a point's velocity, or a torque r x F.
void BlockCross(const BlockVector* a, const ShortVector* b, ShortVector* out, int16_t shift);

// The rotation of one tick at angular velocity `spin` (radians per tick as a
// block vector); `length` is the Euclidean length of its mantissas.  A spin
// of exponent below -30, or of zero length, gives the identity.
void RotationFromSpin(const BlockVector* spin, uint32_t length, RotationMatrix* out);

// Rotation about a unit (2.14) axis by the angle of the given sine and cosine,
// flags 7, in the row-vector convention of the engine's matrices.
void MatrixFromAxisSinCos(const ShortVector* axis, int16_t sine, int16_t cosine,
                          RotationMatrix* out);

// The same from an angle; angle 0 gives the identity with flags 0.
void MatrixFromAxisAngle(const ShortVector* axis, BinaryAngle angle, RotationMatrix* out);

} // namespace sim
