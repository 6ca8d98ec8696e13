// Block floating point and the axis rotations.
#include "engine/core/BlockFloat.h"

#include "engine/core/Random.h"

#include <bit>

namespace sim {
namespace {

// Negating as unsigned also gives the lowest int32_t its true magnitude, 2147483648.
uint32_t Magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// A 32-bit value brought to a mantissa by a normalising shift e.
int16_t ApplyShift(int32_t v, int e) {
    return e >= 0 ? static_cast<int16_t>(ShiftRight32(v, e)) : ShiftLeft16(v, -e);
}

} // namespace

// The exponent n for which sum / 2^n lies in 8192..16383. 1000 doubles four times to 16000 and
// gives -4; 100000 gives 3, since 100000 / 8 = 12500.
int16_t BlockNormShift(uint32_t sum) {
    if (sum == 0)
        return kBlockZeroExponent;
    if (sum < 8192) {
        int16_t k = 0;
        while (sum < 8192) {
            sum <<= 1;
            ++k;
        }
        return static_cast<int16_t>(-k);
    }
    if (sum <= 16383)
        return 0;
    int16_t n = 1;
    while (sum > 32767) {
        sum >>= 1;
        ++n;
    }
    return n;
}

// The sum of the magnitudes bounds each component, so one shift suits all three. {30000, -20000,
// 10000} sums to 60000, which gives shift 2 and mantissas 7500, -5000, 2500.
BlockVector* BlockVector::Set(const int32_t v[3]) {
    const uint32_t sum = Magnitude(v[0]) + Magnitude(v[1]) + Magnitude(v[2]);
    const int16_t shift = BlockNormShift(sum);
    x = ApplyShift(v[0], shift);
    y = ApplyShift(v[1], shift);
    z = ApplyShift(v[2], shift);
    e = shift;
    return this;
}

BlockVector* BlockVector::Random(int16_t exponent) {
    int16_t* mantissa[3] = {&x, &y, &z};
    for (int16_t* m : mantissa) {
        // Setting bit 13 keeps a positive mantissa at 8192 or more: a draw of 0x1234 becomes
        // 0x3234, or 12852. A draw of 0x9234 becomes 0xF234, or -3532.
        uint16_t r = static_cast<uint16_t>(Random16() | 0x2000);
        if (r & 0x8000)
            r = static_cast<uint16_t>(r | 0x4000);  // -8192..-1
        else
            r = static_cast<uint16_t>(r & 0x3FFF);  // 8192..16383
        *m = static_cast<int16_t>(r);
    }
    e = exponent;
    return this;
}

BlockMatrix* BlockMatrix::Set(const int32_t v[9]) {
    // The OR has the same top bit as the largest magnitude, which is all the shift depends on, and
    // unlike a sum of nine it cannot overflow.
    uint32_t bits = 0;
    for (int i = 0; i < 9; ++i)
        bits |= Magnitude(v[i]);
    const int16_t shift = BlockNormShift(bits);
    for (int i = 0; i < 9; ++i)
        m[i / 3][i % 3] = ApplyShift(v[i], shift);
    e = shift;
    return this;
}

void BlockMatrix::Clear() {
    for (auto& row : m)
        for (int16_t& v : row)
            v = 0;
    e = kBlockZeroExponent;
}

void BlockAdd(const BlockVector* a, const BlockVector* b, BlockVector* out) {
    // The operand of the smaller exponent (a on a tie) is brought to the
    // other's; a difference of 31 or more leaves only its signs.
    const BlockVector& small = a->e <= b->e ? *a : *b;
    const BlockVector& large = a->e <= b->e ? *b : *a;
    const int diff = large.e - small.e;
    // Two mantissas within 16383 of zero add up to at most 32766, which still fits. 12000 with
    // exponent 0 plus 12000 with exponent 1 gives 6000 + 12000 = 18000 here.
    const int16_t sx = static_cast<int16_t>(ShiftRight32(small.x, diff) + large.x);
    const int16_t sy = static_cast<int16_t>(ShiftRight32(small.y, diff) + large.y);
    const int16_t sz = static_cast<int16_t>(ShiftRight32(small.z, diff) + large.z);
    const int work = large.e;
    const uint32_t s = Magnitude(sx) + Magnitude(sy) + Magnitude(sz);
    // Brings the top bit of the sum back to bit 13. For 18000 the shift is 1, giving 9000 with
    // exponent 2, or 36000. A zero sum lowers the exponent by 31, so that it counts as tiny in the
    // next addition.
    const int shift = s == 0 ? -31 : static_cast<int>(std::bit_width(s)) - 1 - 13;
    out->x = ApplyShift(sx, shift);
    out->y = ApplyShift(sy, shift);
    out->z = ApplyShift(sz, shift);
    out->e = static_cast<int16_t>(work + shift);
}

// Inverts the diagonal alone, taking its entries as non-negative. For three entries of 100000, s
// is 2, the divisor 25000 and the quotient 42949; normalising by 2 leaves 10737 with exponent 2 -
// 32 = -30, which is about 1 / 100000.
void BlockInverseDiagonal(const int32_t m[9], BlockMatrix* out) {
    const int32_t diag[3] = {m[0], m[4], m[8]};
    uint32_t bits = static_cast<uint32_t>(diag[0] | diag[1] | diag[2]);
    int s = 0;
    while (bits > 32767) {
        bits >>= 1;
        ++s;
    }
    int32_t q[3];
    for (int i = 0; i < 3; ++i) {
        int32_t divisor = diag[i] >> s;
        // A moment that the common scaling takes to 0 (below 2^s, a 32768th
        // of the largest) would divide by zero; it is counted as 2^s.
        if (divisor == 0)
            divisor = 1;
        q[i] = (int32_t{1} << 30) / divisor;
    }
    const int16_t e = BlockNormShift(static_cast<uint32_t>(q[0] | q[1] | q[2]));
    BlockMatrix r;
    r.Clear();
    for (int i = 0; i < 3; ++i)
        r.m[i][i] = ApplyShift(q[i], e);
    r.e = static_cast<int16_t>(e - (s + 30));
    *out = r;
}

// Adding 8192 rounds the product before 14 bits are dropped, and the exponent takes those 14 back:
// 12000 * 8192 becomes 6000. The result is not normalised again. The local r lets out be v itself.
void BlockScaleDiagonal(const BlockVector* v, const BlockMatrix* d, BlockVector* out) {
    BlockVector r;
    r.x = static_cast<int16_t>((v->x * d->m[0][0] + 8192) >> 14);
    r.y = static_cast<int16_t>((v->y * d->m[1][1] + 8192) >> 14);
    r.z = static_cast<int16_t>((v->z * d->m[2][2] + 8192) >> 14);
    r.e = static_cast<int16_t>(v->e + d->e + 14);
    *out = r;
}

void AddMatrixL(const int32_t a[9], const int32_t b[9], int32_t out[9]) {
    for (int i = 0; i < 9; ++i)
        out[i] = a[i] + b[i];
}

void CrossShort(const ShortVector* a, const ShortVector* b, int32_t out[3]) {
    const int32_t x = a->y * b->z - a->z * b->y;
    const int32_t y = a->z * b->x - a->x * b->z;
    const int32_t z = a->x * b->y - a->y * b->x;
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// The result is the cross product times 2^(a->e + shift), and it must fit 16 bits. With a->y =
// 1000, a->e = 2, b->z = 16384 and shift -14, k is -12 and x becomes 4000.
void BlockCross(const BlockVector* a, const ShortVector* b, ShortVector* out, int16_t shift) {
    const int k = shift + a->e;
    const int32_t c[3] = {a->y * b->z - b->y * a->z, a->z * b->x - b->z * a->x,
                          b->y * a->x - a->y * b->x};
    int16_t r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = k >= 0 ? ShiftLeft16(c[i], k) : static_cast<int16_t>(ShiftRight32(c[i], -k));
    out->x = r[0];
    out->y = r[1];
    out->z = r[2];
}

// length is that of the three mantissas, before the exponent. It must exceed 4096 or inv overflows
// 16 bits; a normalised vector has at least about 4730. The exponent test also limits the right
// shift below to 30 places.
void RotationFromSpin(const BlockVector* spin, uint32_t length, RotationMatrix* out) {
    // A zero length cannot give an axis: no turn.
    if (spin->e < -30 || length == 0) {
        *out = kIdentityMatrix;
        return;
    }
    const int16_t inv = static_cast<int16_t>((uint32_t{1} << 27) / length);
    // Gives a unit axis with 14 fraction bits: a mantissa of 10000 with length 10000 has inv 13421
    // and yields 16383.
    const ShortVector axis = {static_cast<int16_t>((spin->x * inv) >> 13),
                              static_cast<int16_t>((spin->y * inv) >> 13),
                              static_cast<int16_t>((spin->z * inv) >> 13)};
    // 10430 ~ 65536 / 2 pi: radians per tick into binary angle units.
    const uint32_t radians = length * 10430u;
    // Length 10000 with exponent -14 is 0.61 radians and gives 6365, about 35 degrees. The 16-bit
    // cast drops whole turns.
    const BinaryAngle angle =
        spin->e < 0 ? static_cast<BinaryAngle>(radians >> -spin->e)
                    : static_cast<BinaryAngle>(ShiftLeft16(static_cast<int32_t>(radians), spin->e));
    int16_t s, c;
    SinCosB(angle, &s, &c);
    MatrixFromAxisSinCos(&axis, s, c, out);
}

// Axis-angle formula: cosine on the diagonal, plus (1 - cosine) times the axis products, plus or
// minus sine times the third component. The axis must have unit length in 14-bit fractions. About
// z the first row is c, s, 0 and the second -s, c, 0.
void MatrixFromAxisSinCos(const ShortVector* axis, int16_t sine, int16_t cosine,
                          RotationMatrix* out) {
    const int32_t ux = axis->x, uy = axis->y, uz = axis->z;
    const int32_t s = sine, c = cosine;
    // One is taken as 16383 here, so a cosine of 16383 makes t zero and leaves exactly 16383 on
    // the diagonal.
    const int32_t t = 16383 - c;
    const int32_t a = (ux * t) >> 14;
    const int32_t b = (uy * t) >> 14;
    RotationMatrix& m = *out;
    m.flags = kAxisGeneral;
    m.m[0][0] = static_cast<Fix14>(((ux * a) >> 14) + c);
    m.m[0][1] = static_cast<Fix14>((uy * a + uz * s) >> 14);
    m.m[0][2] = static_cast<Fix14>((uz * a - uy * s) >> 14);
    m.m[1][0] = static_cast<Fix14>((uy * a - uz * s) >> 14);
    m.m[1][1] = static_cast<Fix14>(((uy * b) >> 14) + c);
    m.m[1][2] = static_cast<Fix14>((ux * s + uz * b) >> 14);
    m.m[2][0] = static_cast<Fix14>((uy * s + uz * a) >> 14);
    m.m[2][1] = static_cast<Fix14>((uz * b - ux * s) >> 14);
    m.m[2][2] = static_cast<Fix14>(((((uz * t) >> 14) * uz) >> 14) + c);
}

void MatrixFromAxisAngle(const ShortVector* axis, BinaryAngle angle, RotationMatrix* out) {
    // Angle 0 gives the exact identity, free of the rounding in the fixed-point products.
    if (angle == 0) {
        *out = kIdentityMatrix;
        return;
    }
    int16_t s, c;
    SinCosB(angle, &s, &c);
    MatrixFromAxisSinCos(axis, s, c, out);
}

} // namespace sim
