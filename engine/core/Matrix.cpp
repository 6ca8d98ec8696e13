// Rotation matrices and placements.
#include "engine/core/Matrix.h"

#include "engine/core/EngineState.h"
#include "engine/core/Transform.h"

namespace sim {
namespace {

// Builds, multiplies and takes apart 2.14 rotation matrices and the placements made from them.
// Vectors are rows, so the left factor of a product acts first. The two-angle compositions and
// MatrixHeadingPitchRoll fill g_axis through MakeAxisMatrices and multiply from there with
// MulMatrix, whose flag tests skip identity factors. g_axis is shared: MatrixAngles composes a
// matrix too, so even reading angles overwrites it, and what WorkingAxisMatrices refers to lasts
// only until the next composition. Products are formed in a local and copied out last, which lets
// the output be one of the inputs.
AxisMatrices g_axis = {kIdentityMatrix, kIdentityMatrix, kIdentityMatrix};

// With elements no larger than 16384 the sum stays within 3 * 2^28, which fits 32 bits. Larger
// elements could overflow the sum or the 16-bit result.
Fix14 Dot14(const Fix14* row, const Fix14 (*m)[3], int column) {
    return static_cast<Fix14>(
        (row[0] * m[0][column] + row[1] * m[1][column] + row[2] * m[2][column]) >> 14);
}

void Product(const RotationMatrix& a, const RotationMatrix& b, RotationMatrix& out) {
    RotationMatrix r;
    r.flags = static_cast<uint16_t>(a.flags | b.flags);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = Dot14(a.m[i], b.m, j);
    out = r;
}

void ProductTransposed(const RotationMatrix& a, const RotationMatrix& b, RotationMatrix& out) {
    RotationMatrix r;
    // The flags record which axes went into the matrix, so the OR is 0 only when both factors are
    // marked as identity.
    r.flags = static_cast<uint16_t>(a.flags | b.flags);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = static_cast<Fix14>(
                (a.m[i][0] * b.m[j][0] + a.m[i][1] * b.m[j][1] + a.m[i][2] * b.m[j][2]) >> 14);
    out = r;
}

// p . m for a 32-bit point, truncated toward zero.  The three 32 x 16-bit
// products and their sum are exact in 64 bits, so this is the value the
// double-precision formula (sum times 1/16384, truncated) gives.
int32_t RowTimesColumn(const WorldPoint& p, const RotationMatrix& m, int j) {
    const int64_t sum =
        int64_t{p.x} * m.m[0][j] + int64_t{p.y} * m.m[1][j] + int64_t{p.z} * m.m[2][j];
    // The division matters for negative sums: -1 gives 0 here, where the shift used in Dot14 would
    // give -1.
    return static_cast<int32_t>(sum / 16384);
}

RotationMatrix Elementary(BinaryAngle angle, int axis) {
    // Returning the identity with flags 0 is what lets MulMatrix skip this factor; a rotation by
    // any other angle carries its axis flag.
    const Fix14 c = CosB(angle);
    if (c == kFix14One)
        return kIdentityMatrix;
    const Fix14 s = SinB(angle);
    const Fix14 ns = static_cast<Fix14>(-s);
    switch (axis) {
    case 0:
        return {kAxisX, {{kFix14One, 0, 0}, {0, c, ns}, {0, s, c}}};
    case 1:
        return {kAxisY, {{c, 0, s}, {0, kFix14One, 0}, {ns, 0, c}}};
    default:
        return {kAxisZ, {{c, s, 0}, {ns, c, 0}, {0, 0, kFix14One}}};
    }
}

} // namespace

void ResetMathState() {
    g_axis = {kIdentityMatrix, kIdentityMatrix, kIdentityMatrix};
    SetProjection(0, 0, 0);
}

namespace {
// The working matrices and the projection belong to one run.
CRunReset g_mathReset(ResetMathState);
} // namespace

void MulMatrix(const RotationMatrix* a, const RotationMatrix* b, RotationMatrix* out) {
    // Only the flags are tested, not the elements, so a matrix filled in by hand needs non-zero
    // flags or its rotation is ignored here.
    if (a->flags == 0) {
        *out = b->flags == 0 ? kIdentityMatrix : *b;
        return;
    }
    if (b->flags == 0) {
        *out = *a;
        return;
    }
    Product(*a, *b, *out);
}

void MulMatrixTransposed(const RotationMatrix* a, const RotationMatrix* b, RotationMatrix* out) {
    if (b->flags == 0) {
        *out = a->flags == 0 ? kIdentityMatrix : *a;
        return;
    }
    if (a->flags == 0) {
        // out may be b, and transposing in place would read elements already overwritten.
        RotationMatrix t;
        t.flags = kAxisGeneral;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t.m[i][j] = b->m[j][i];
        *out = t;
        return;
    }
    ProductTransposed(*a, *b, *out);
}

void MulPlacement(const Placement* a, const Placement* b, Placement* out) {
    Placement r;
    Product(a->matrix, b->matrix, r.matrix);
    r.position.x = b->position.x + RowTimesColumn(a->position, b->matrix, 0);
    r.position.y = b->position.y + RowTimesColumn(a->position, b->matrix, 1);
    r.position.z = b->position.z + RowTimesColumn(a->position, b->matrix, 2);
    *out = r;
}

void RelativePlacement(const Placement* a, const Placement* b, Placement* out, int16_t shift) {
    const int32_t diff[3] = {a->position.x - b->position.x, a->position.y - b->position.y,
                             a->position.z - b->position.z};
    // The offset stays in its scaled units in the result: with shift -4 a difference of 1600
    // becomes 100, and out.position is in sixteenths of the world scale. A scaled difference
    // outside 16 bits would lose its high bits.
    int16_t d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = shift >= 0 ? ShiftLeft16(diff[k], shift)
                          : static_cast<int16_t>(ShiftRight32(diff[k], -shift));
    Placement r;
    ProductTransposed(a->matrix, b->matrix, r.matrix);
    const Fix14(*m)[3] = b->matrix.m;
    r.position.x = (m[0][0] * d[0] + m[0][1] * d[1] + m[0][2] * d[2]) >> 14;
    r.position.y = (m[1][0] * d[0] + m[1][1] * d[1] + m[1][2] * d[2]) >> 14;
    r.position.z = (m[2][0] * d[0] + m[2][1] * d[1] + m[2][2] * d[2]) >> 14;
    *out = r;
}

void MatrixRotX(BinaryAngle angle, RotationMatrix* out) { *out = Elementary(angle, 0); }
void MatrixRotY(BinaryAngle angle, RotationMatrix* out) { *out = Elementary(angle, 1); }
void MatrixRotZ(BinaryAngle angle, RotationMatrix* out) { *out = Elementary(angle, 2); }

void MakeAxisMatrices(BinaryAngle aboutX, BinaryAngle aboutY, BinaryAngle aboutZ) {
    g_axis.x = Elementary(aboutX, 0);
    g_axis.y = Elementary(aboutY, 1);
    g_axis.z = Elementary(aboutZ, 2);
}

const AxisMatrices& WorkingAxisMatrices() { return g_axis; }

void MatrixPitchHeading(BinaryAngle pitch, BinaryAngle heading, RotationMatrix* out) {
    MakeAxisMatrices(pitch, heading, 0);
    MulMatrix(&g_axis.x, &g_axis.y, out);
}

void MatrixHeadingPitch(BinaryAngle pitch, BinaryAngle heading, RotationMatrix* out) {
    MakeAxisMatrices(pitch, heading, 0);
    MulMatrix(&g_axis.y, &g_axis.x, out);
}

void MatrixRollPitch(BinaryAngle pitch, BinaryAngle roll, RotationMatrix* out) {
    MakeAxisMatrices(pitch, 0, roll);
    MulMatrix(&g_axis.z, &g_axis.x, out);
}

void MatrixFromAngles(BinaryAngle pitch, BinaryAngle heading, BinaryAngle roll,
                      RotationMatrix* out) {
    int16_t sp, cp, sh, ch, sr, cr;
    SinCosB(pitch, &sp, &cp);
    SinCosB(heading, &sh, &ch);
    SinCosB(roll, &sr, &cr);
    // a and b are the last elements of the first two rows of Z . X. They are brought back to 2.14
    // before meeting the heading terms, so that the next products fit 32 bits. Forming the same
    // matrix with two MulMatrix calls can differ in the last bit, since the rounding falls
    // elsewhere.
    const int32_t a = (-sp * sr) >> 14;
    const int32_t b = (-cr * sp) >> 14;
    RotationMatrix& m = *out;
    m.flags = kAxisGeneral;
    m.m[0][0] = static_cast<Fix14>((cr * ch - a * sh) >> 14);
    m.m[0][1] = static_cast<Fix14>((sr * cp) >> 14);
    m.m[0][2] = static_cast<Fix14>((a * ch + cr * sh) >> 14);
    m.m[1][0] = static_cast<Fix14>((-(b * sh + sr * ch)) >> 14);
    m.m[1][1] = static_cast<Fix14>((cr * cp) >> 14);
    m.m[1][2] = static_cast<Fix14>((b * ch - sr * sh) >> 14);
    m.m[2][0] = static_cast<Fix14>((-(sh * cp)) >> 14);
    // The forward row's y is the sine of the pitch itself, with no product to round.
    m.m[2][1] = sp;
    m.m[2][2] = static_cast<Fix14>((ch * cp) >> 14);
}

void MatrixHeadingPitchRoll(BinaryAngle pitch, BinaryAngle heading, BinaryAngle roll,
                            RotationMatrix* out) {
    // Y(heading) . X(pitch) . Z(roll): the reverse of the object order of
    // MatrixFromAngles.
    MakeAxisMatrices(pitch, heading, roll);
    RotationMatrix yx;
    MulMatrix(&g_axis.y, &g_axis.x, &yx);
    MulMatrix(&yx, &g_axis.z, out);
}

void MatrixAngles(const RotationMatrix* m, BinaryAngle* pitch, BinaryAngle* heading,
                  BinaryAngle* roll) {
    const Fix14 up[3] = {m->m[1][0], m->m[1][1], m->m[1][2]};
    VectorAngles(m->m[2][0], m->m[2][1], m->m[2][2], pitch, heading);
    // Undo heading and pitch; what is left of the up row is the roll.
    RotationMatrix r;
    // Y(-heading) . X(-pitch) is the inverse of the X . Y part of MatrixFromAngles, so the up row
    // times it leaves the up row of Z(roll): minus the sine, then the cosine. Adding 8192 rounds
    // to nearest before the angle is taken.
    MatrixHeadingPitch(static_cast<BinaryAngle>(-*pitch), static_cast<BinaryAngle>(-*heading), &r);
    const int32_t ux = (up[0] * r.m[0][0] + up[1] * r.m[1][0] + up[2] * r.m[2][0] + 8192) >> 14;
    const int32_t uy = (up[0] * r.m[0][1] + up[1] * r.m[1][1] + up[2] * r.m[2][1] + 8192) >> 14;
    *roll = Atan2B(static_cast<int16_t>(ux), static_cast<int16_t>(uy));
}

void OrthonormaliseMatrix(RotationMatrix* m) {
    // The zeros matter for a vertical forward row, where MatrixAngles leaves the heading as it
    // was: the heading is then 0 and the roll takes up the whole turn.
    BinaryAngle pitch = 0, heading = 0, roll = 0;
    MatrixAngles(m, &pitch, &heading, &roll);
    MatrixFromAngles(pitch, heading, roll, m);
}

void LookAtMatrix(const WorldPoint* from, const WorldPoint* to, RotationMatrix* out) {
    BinaryAngle pitch = 0, heading = 0;
    AnglesToPoint(from, to, &pitch, &heading);
    // In X . Y the right row has y = 0, so the view stays level.
    MatrixPitchHeading(pitch, heading, out);
}

void HeadingOnlyPlacement(const Placement* in, Placement* out) {
    const int32_t fx = in->matrix.m[2][0];
    const int32_t fz = in->matrix.m[2][2];
    const int32_t length = ISqrt(fx * fx + fz * fz);
    Fix14 s = 0, c = kFix14One;
    if (length != 0) {
        // The forward row of a Y rotation is (-s, 0, c), hence the minus sign. For fx = -6000 and
        // fz = 8000 the length is 10000, giving s = 9830 and c = 13107.
        s = static_cast<Fix14>(-(fx * 16384 / length));
        c = static_cast<Fix14>(fz * 16384 / length);
    }
    const WorldPoint position = in->position;
    out->matrix = {kAxisY, {{c, 0, s}, {0, kFix14One, 0}, {static_cast<Fix14>(-s), 0, c}}};
    out->position = position;
}

void InterpolatePlacement(const Placement* previous, const Placement* current, Placement* out,
                          int16_t fraction) {
    if (fraction == 256) {
        *out = *current;
        return;
    }
    if (fraction == 0) {
        *out = *previous;
        return;
    }
    // Nothing clamps the fraction, so a value outside 0 to 256 runs past the two placements.
    const int32_t f = fraction;
    Placement r;
    r.matrix.flags = static_cast<uint16_t>(previous->matrix.flags | current->matrix.flags);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int32_t p = previous->matrix.m[i][j];
            r.matrix.m[i][j] = static_cast<Fix14>(p + (((current->matrix.m[i][j] - p) * f) >> 8));
        }
    const WorldPoint& p = previous->position;
    const WorldPoint& c = current->position;
    // The difference times f has to fit 32 bits, which limits the movement on an axis to about 8.4
    // million units. From 1000 to 1100 with f = 64 gives 1025.
    r.position.x = p.x + (((c.x - p.x) * f) >> 8);
    r.position.y = p.y + (((c.y - p.y) * f) >> 8);
    r.position.z = p.z + (((c.z - p.z) * f) >> 8);
    *out = r;
}

void RotateByMatrix(const ShortVector* v, ShortVector* out, const Placement* placement) {
    const Fix14(*m)[3] = placement->matrix.m;
    // Read out first, because out may be v and its x is written before y and z are needed.
    const int32_t x = v->x, y = v->y, z = v->z;
    out->x = static_cast<int16_t>((m[0][0] * x + m[0][1] * y + m[0][2] * z + 8192) >> 14);
    out->y = static_cast<int16_t>((m[1][0] * x + m[1][1] * y + m[1][2] * z + 8192) >> 14);
    out->z = static_cast<int16_t>((m[2][0] * x + m[2][1] * y + m[2][2] * z + 8192) >> 14);
}

namespace {

void SurfacePosition(const WorldPoint* p, const ShortVector* n, Placement* out) {
    // A full component of 16384 gives 17408 >> 11 = 8, and -16384 gives -8; adding 1024 rounds to
    // the nearest unit.
    out->position.x = p->x + ((n->x + 1024) >> 11);
    out->position.y = p->y + ((n->y + 1024) >> 11);
    out->position.z = p->z + ((n->z + 1024) >> 11);
}

} // namespace

void PlacementFromNormal(const WorldPoint* p, const ShortVector* n, Placement* out) {
    // A vertical normal leaves the heading at 0.
    BinaryAngle pitch = 0, heading = 0;
    VectorAngles(n->x, n->y, n->z, &pitch, &heading);
    // Both are copied before out is written, in case p or n points into it.
    const WorldPoint at = *p;
    const ShortVector dir = *n;
    MatrixPitchHeading(pitch, heading, &out->matrix);
    SurfacePosition(&at, &dir, out);
}

void PlacementFromNormalRoll(BinaryAngle roll, const WorldPoint* p, const ShortVector* n,
                             Placement* out) {
    BinaryAngle pitch = 0, heading = 0;
    VectorAngles(n->x, n->y, n->z, &pitch, &heading);
    const WorldPoint at = *p;
    const ShortVector dir = *n;
    // The roll acts first, about the forward axis, so the forward row is the same for any roll and
    // still points along n.
    MatrixFromAngles(pitch, heading, roll, &out->matrix);
    SurfacePosition(&at, &dir, out);
}

} // namespace sim
