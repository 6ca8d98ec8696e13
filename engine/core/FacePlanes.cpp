#include "engine/core/FacePlanes.h"

#include "engine/core/Collision.h"
#include "engine/core/Heap.h"

// GCC's own vector headers warn of their placeholder operands.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#include <cmath>
#include <cstdlib>
#include <new>

namespace sim {
namespace {

// A padding face's offset: its side of every point is far beyond any face's
// and positive, so it is never crossed nor near.
constexpr double kFarSide = 1e18;

constexpr uint32_t kLine = 64;

uint32_t Align16(uint32_t n) {
    return (n + 15u) & ~15u;
}

// The rescan's bound from the fifth-least of the blocks' nearest: none
// (infinity) from 2^31 - 1 up, where the plane test clamps a side.
inline double BoundOf(double fifth) {
    return fifth < double(INT32_MAX) ? fifth : INFINITY;
}

// The faces of block k that stand in the shape (padding masked off).
inline uint32_t FacesOfBlock(uint32_t faces, uint32_t k) {
    const uint32_t first = k * kPlaneBlock;
    return faces - first < uint32_t{kPlaneBlock} ? (1u << (faces - first)) - 1 : (1u << kPlaneBlock) - 1;
}

} // namespace

const double* FacePlaneTable::OffsetsFor(int16_t s) {
    for (int k = 0; k < 2; ++k) {
        if (shift[k] == s)
            return offset[k];
    }
    const int k = next;
    next = static_cast<uint8_t>(1 - k);
    double* out = offset[k];
    for (uint32_t f = 0; f < faceCount; ++f) {
        const int16_t* v = v0 + 3 * f;
        out[f] = !solid[f] ? kFarSide : static_cast<double>(int64_t(nx[f]) * (v[0] >> s) + int64_t(ny[f]) * (v[1] >> s) +
                                     int64_t(nz[f]) * (v[2] >> s) - 16383);
    }
    for (uint32_t f = faceCount; f < padded; ++f)
        out[f] = kFarSide;
    // The boxes as the crossing test shifts them, in the two coordinates
    // its point-in-polygon test reads (by the normal's largest part, as
    // the test picks its plane).
    int16_t* least = window[k];
    int16_t* most = window[k] + 3 * padded32;
    for (uint32_t f = 0; f < padded32; ++f) {
        for (uint32_t c = 0; c < 3; ++c) {
            least[c * padded32 + f] = INT16_MAX;
            most[c * padded32 + f] = INT16_MIN;
        }
        if (f >= faceCount || !solid[f])
            continue;
        const int32_t x = nx[f] < 0 ? -nx[f] : nx[f], y = ny[f] < 0 ? -ny[f] : ny[f], z = nz[f] < 0 ? -nz[f] : nz[f];
        const int axis = y >= x ? (z < y ? 1 : 2) : (z >= x ? 2 : 0);
        const uint32_t first = axis == 0 ? 1 : 0, second = axis == 2 ? 1 : 2;
        for (uint32_t c = 0; c < 3; ++c) {
            const bool read = c == first || c == second;
            least[c * padded32 + f] = read ? static_cast<int16_t>(box[6 * f + c] >> s) : INT16_MIN;
            most[c * padded32 + f] = read ? static_cast<int16_t>(box[6 * f + 3 + c] >> s) : INT16_MAX;
        }
    }
    shift[k] = s;
    return out;
}

const int16_t* FacePlaneTable::WindowsFor(int16_t s) {
    const double* offsets = OffsetsFor(s);
    return window[offsets == offset[0] ? 0 : 1];
}


void MakeFacePlanes(ShapeRecord* shape, const ShortVector* points) {
    if (!shape || shape->planes || !points || !shape->faces || shape->faceCount <= kTabledFaces ||
        shape->vertexCount < 0 || shape->points.Count() < uint32_t(shape->vertexCount) + uint32_t(shape->faceCount))
        return;
    const uint32_t faces = static_cast<uint32_t>(shape->faceCount);
    const uint32_t vertices = static_cast<uint32_t>(shape->vertexCount);
    const uint32_t padded = (faces + kPlaneBlock - 1) / kPlaneBlock * kPlaneBlock;
    const uint32_t head = Align16(sizeof(FacePlaneTable));
    // Whole lines of doubles (a block of eight faces is a line).
    const uint32_t doubles = (padded * uint32_t{sizeof(double)} + kLine - 1) / kLine * kLine;
    const uint32_t shorts = Align16(padded * uint32_t{sizeof(int16_t)});
    const uint32_t corners = Align16(3 * padded * uint32_t{sizeof(int16_t)});
    const uint32_t blocks = padded / kPlaneBlock;
    const uint32_t flags = Align16(padded);
    const uint32_t least = Align16(blocks * uint32_t{sizeof(double)});
    const uint32_t changed = Align16(blocks);
    const uint32_t boxes = Align16(6 * padded * uint32_t{sizeof(int16_t)});
    const uint32_t padded32 = (faces + 31) / 32 * 32;
    const uint32_t windows = Align16(6 * padded32 * uint32_t{sizeof(int16_t)});
    const uint32_t marks = Align16(padded32 / 8);
    auto* block = static_cast<uint8_t*>(MemAlloc(head + 4 * doubles + 3 * shorts + corners + boxes + flags + least +
                                                 2 * changed + 2 * windows + marks + kLine));
    if (!block)
        return;
    auto* t = new (block) FacePlaneTable{};
    t->points = points;
    t->vertexCount = static_cast<uint16_t>(vertices);
    t->faceCount = static_cast<uint16_t>(faces);
    t->padded = padded;
    // The arrays from a line's start: the pass's vectors of eight doubles
    // are lines, which it then reads and writes whole.
    uint8_t* at = block + head;
    at += (kLine - reinterpret_cast<uintptr_t>(at) % kLine) % kLine;
    const auto take = [&at](uint32_t bytes) {
        uint8_t* p = at;
        at += bytes;
        return p;
    };
    t->offset[0] = reinterpret_cast<double*>(take(doubles));
    t->offset[1] = reinterpret_cast<double*>(take(doubles));
    t->sides = reinterpret_cast<double*>(take(doubles));
    t->sidesBefore = reinterpret_cast<double*>(take(doubles));
    t->nx = reinterpret_cast<int16_t*>(take(shorts));
    t->ny = reinterpret_cast<int16_t*>(take(shorts));
    t->nz = reinterpret_cast<int16_t*>(take(shorts));
    t->v0 = reinterpret_cast<int16_t*>(take(corners));
    t->box = reinterpret_cast<int16_t*>(take(boxes));
    t->solid = take(flags);
    t->blockLeast = reinterpret_cast<double*>(take(least));
    t->blockChanged = take(changed);
    t->blockVisit = take(changed);
    t->window[0] = reinterpret_cast<int16_t*>(take(windows));
    t->window[1] = reinterpret_cast<int16_t*>(take(windows));
    t->inWindow = reinterpret_cast<uint32_t*>(take(marks));
    t->padded32 = padded32;
    uint32_t solidFaces = 0;
    bool shortNormals = true;
    for (uint32_t f = 0; f < padded; ++f) {
        ShortVector n{0, 0, 0}, v{0, 0, 0};
        const bool solid = f < faces && (shape->faces[f].flags & kFaceSolid);
        t->solid[f] = solid ? 1 : 0;
        if (solid) {
            n = points[vertices + f];
            solidFaces += 1;
            if (std::abs(int32_t{n.x}) + std::abs(int32_t{n.y}) + std::abs(int32_t{n.z}) > kShortNormal)
                shortNormals = false;
            const int16_t k = shape->faces[f].indices.At(0);
            if (k >= 0 && static_cast<uint32_t>(k) < vertices)
                v = points[k];
        }
        t->nx[f] = n.x;
        t->ny[f] = n.y;
        t->nz[f] = n.z;
        int16_t* box = t->box + 6 * f;
        for (int i = 0; i < 3; ++i) {
            box[i] = 0;
            box[3 + i] = 0;
        }
        const int32_t corners = f < faces && shape->faces[f].vertexCount > 0 ? shape->faces[f].vertexCount : 0;
        for (int32_t i = 0; i < corners; ++i) {
            const int16_t k = shape->faces[f].indices.At(i);
            const ShortVector c = k >= 0 && static_cast<uint32_t>(k) < vertices ? points[k] : ShortVector{0, 0, 0};
            const int16_t xyz[3] = {c.x, c.y, c.z};
            for (int j = 0; j < 3; ++j) {
                if (i == 0 || xyz[j] < box[j])
                    box[j] = xyz[j];
                if (i == 0 || xyz[j] > box[3 + j])
                    box[3 + j] = xyz[j];
            }
        }
        t->v0[3 * f] = v.x;
        t->v0[3 * f + 1] = v.y;
        t->v0[3 * f + 2] = v.z;
    }
    t->solidCount = static_cast<uint16_t>(solidFaces);
    t->shortNormals = shortNormals;
    t->shift[0] = t->shift[1] = -1;
    t->next = 0;
    shape->planes = t;
}

namespace {

// The block pass in portable code (the sums are exact in any order).
void ReckonBlocksPlain(FacePlaneTable& table, const double* offset, const int16_t now[3], const int16_t before[3]) {
    using Four = double __attribute__((vector_size(32)));
    using Mask = int64_t __attribute__((vector_size(32)));
    using Shorts = int16_t __attribute__((vector_size(8)));
    static_assert(kPlaneBlock % 4 == 0 && kPlaneBlock <= 8);
    const double a0 = now[0], a1 = now[1], a2 = now[2], b0 = before[0], b1 = before[1], b2 = before[2];
    const Four p0 = {a0, a0, a0, a0}, p1 = {a1, a1, a1, a1}, p2 = {a2, a2, a2, a2};
    const Four q0 = {b0, b0, b0, b0}, q1 = {b1, b1, b1, b1}, q2 = {b2, b2, b2, b2};
    const Four zero = {0, 0, 0, 0};
    const uint32_t blocks = table.padded / kPlaneBlock;
    for (uint32_t k = 0; k < blocks; ++k) {
        Four nearest = {kFarSide, kFarSide, kFarSide, kFarSide};
        uint32_t flipped = 0;
        for (uint32_t j = 0; j < kPlaneBlock; j += 4) {
            const uint32_t f = k * kPlaneBlock + j;
            Shorts sx, sy, sz;
            Four o;
            __builtin_memcpy(&sx, table.nx + f, sizeof sx);
            __builtin_memcpy(&sy, table.ny + f, sizeof sy);
            __builtin_memcpy(&sz, table.nz + f, sizeof sz);
            __builtin_memcpy(&o, offset + f, sizeof o);
            const Four x = __builtin_convertvector(sx, Four), y = __builtin_convertvector(sy, Four),
                       z = __builtin_convertvector(sz, Four);
            const Four a = o - (x * p0 + y * p1 + z * p2);
            const Four b = o - (x * q0 + y * q1 + z * q2);
            const Four m = a < zero ? -a : a;
            nearest = m < nearest ? m : nearest;
            __builtin_memcpy(table.sides + f, &a, sizeof a);
            __builtin_memcpy(table.sidesBefore + f, &b, sizeof b);
            const Mask c = (a <= zero) ^ (b <= zero);
            flipped |= uint32_t((c[0] & 1) | (c[1] & 2) | (c[2] & 4) | (c[3] & 8)) << j;
        }
        const double n01 = nearest[0] < nearest[1] ? nearest[0] : nearest[1];
        const double n23 = nearest[2] < nearest[3] ? nearest[2] : nearest[3];
        table.blockLeast[k] = n01 < n23 ? n01 : n23;
        table.blockChanged[k] = static_cast<uint8_t>(flipped);
    }
    // The five least of the blocks' nearest, kept in order.
    double fifth[5] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
    for (uint32_t k = 0; k < blocks; ++k) {
        double x = table.blockLeast[k];
        if (!(x < fifth[4]))
            continue;
        for (int i = 0; i < 5; ++i) {
            if (x < fifth[i]) {
                const double y = fifth[i];
                fifth[i] = x;
                x = y;
            }
        }
    }
    const double bound = BoundOf(fifth[4]);
    table.bound = bound;
    const Four within = {bound, bound, bound, bound};
    for (uint32_t k = 0; k < blocks; ++k) {
        uint32_t near = 0;
        for (uint32_t j = 0; j < kPlaneBlock; j += 4) {
            Four a;
            __builtin_memcpy(&a, table.sides + k * kPlaneBlock + j, sizeof a);
            const Mask c = (a < zero ? -a : a) <= within;
            near |= uint32_t((c[0] & 1) | (c[1] & 2) | (c[2] & 4) | (c[3] & 8)) << j;
        }
        table.blockVisit[k] = static_cast<uint8_t>(table.blockChanged[k] | near);
    }
    table.blockVisit[blocks - 1] &= static_cast<uint8_t>(FacesOfBlock(table.faceCount, blocks - 1));
}

// The two points of the pass of eight, each coordinate in every lane, and
// the table's arrays, held apart from the table: the stores of bytes to its
// scratch could be stores to its fields as far as the compiler knows, which
// then reads them again after each.
struct EightPoints {
    __m512d p0, p1, p2, q0, q1, q2;
    const int16_t* nx;
    const int16_t* ny;
    const int16_t* nz;
    double* sides;
    double* sidesBefore;
    uint8_t* changed;
};

// Eight whole numbers of 16 bits as doubles.
__attribute__((target("avx512f,fma"), always_inline)) inline __m512d WidenEight(const int16_t* v) {
    return _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))));
}

// One block of the pass of eight: its sides and changed bits stored, its
// |side| at the new point answered.
__attribute__((target("avx512f,fma"), always_inline)) inline __m512d ReckonBlockEight(const double* offset,
                                                                                    const EightPoints& e,
                                                                                    uint32_t k) {
    const uint32_t f = k * kPlaneBlock;
    const __m512d x = WidenEight(e.nx + f), y = WidenEight(e.ny + f), z = WidenEight(e.nz + f),
                  o = _mm512_loadu_pd(offset + f);
    const __m512d a = _mm512_fnmadd_pd(z, e.p2, _mm512_fnmadd_pd(y, e.p1, _mm512_fnmadd_pd(x, e.p0, o)));
    const __m512d b = _mm512_fnmadd_pd(z, e.q2, _mm512_fnmadd_pd(y, e.q1, _mm512_fnmadd_pd(x, e.q0, o)));
    _mm512_storeu_pd(e.sides + f, a);
    _mm512_storeu_pd(e.sidesBefore + f, b);
    const __m512d zero = _mm512_setzero_pd();
    e.changed[k] = static_cast<uint8_t>(_mm512_cmp_pd_mask(a, zero, _CMP_LE_OQ) ^
                                        _mm512_cmp_pd_mask(b, zero, _CMP_LE_OQ));
    return _mm512_abs_pd(a);
}

// The least lane of a vector, in every lane.
__attribute__((target("avx512f,fma"), always_inline)) inline __m512d LeastLane(__m512d v) {
    v = _mm512_min_pd(v, _mm512_shuffle_f64x2(v, v, 0x4E));
    v = _mm512_min_pd(v, _mm512_shuffle_f64x2(v, v, 0xB1));
    return _mm512_min_pd(v, _mm512_permute_pd(v, 0x55));
}

// Passes a vector down the five kept in each lane: each lane keeps its five
// least, in order.
__attribute__((target("avx512f,fma"), always_inline)) inline void KeepFiveLeast(__m512d five[5], __m512d v) {
    for (int i = 0; i < 5; ++i) {
        const __m512d lower = _mm512_min_pd(five[i], v);
        v = _mm512_max_pd(five[i], v);
        five[i] = lower;
    }
}

// The fifth-least of the values kept by KeepFiveLeast in the lanes: the
// least front taken off five times.
__attribute__((target("avx512f,fma"), always_inline)) inline double FifthOfLanes(__m512d five[5]) {
    const __m512d none = _mm512_set1_pd(INFINITY);
    double fifth = INFINITY;
    for (int taken = 0; taken < 5; ++taken) {
        const __m512d least = LeastLane(five[0]);
        fifth = _mm512_cvtsd_f64(least);
        __mmask8 lane = _mm512_cmp_pd_mask(five[0], least, _CMP_EQ_OQ);
        lane = static_cast<__mmask8>(lane & -lane);
        for (int i = 0; i < 4; ++i)
            five[i] = _mm512_mask_mov_pd(five[i], lane, five[i + 1]);
        five[4] = _mm512_mask_mov_pd(five[4], lane, none);
    }
    return fifth;
}

// The same pass a block of eight faces to a vector, where the machine has
// vectors of eight doubles, each side taken off the offset a product at a
// time with one rounding: every product and partial sum is a whole number
// below 2^53, so each step is exact and the sides, the least and the bits
// are the same.  The least of eight blocks are found together, halving
// eight vectors of |side| into one (the least of a set does not depend on
// the order it is taken in); the blocks past the last whole eight one by
// one.
__attribute__((target("avx512f,fma"))) void ReckonBlocksEight(FacePlaneTable& table, const double* offset,
                                                              const int16_t now[3], const int16_t before[3]) {
    static_assert(kPlaneBlock == 8);
    const __m512d p0 = _mm512_set1_pd(now[0]), p1 = _mm512_set1_pd(now[1]), p2 = _mm512_set1_pd(now[2]);
    const __m512d q0 = _mm512_set1_pd(before[0]), q1 = _mm512_set1_pd(before[1]),
                  q2 = _mm512_set1_pd(before[2]);
    const uint32_t blocks = table.padded / kPlaneBlock;
    const EightPoints e{p0, p1, p2, q0, q1, q2, table.nx, table.ny, table.nz, table.sides, table.sidesBefore,
                        table.blockChanged};
    double* const blockLeast = table.blockLeast;
    uint8_t* const visits = table.blockVisit;
    const uint32_t faces = table.faceCount;
    // The five least of the blocks' nearest in each lane, in order: each
    // vector of eight blocks' nearest passes down the five by a min and a
    // max a step.  The fifth-least of all is then the fifth taken off the
    // lanes' fronts, the least front each time (the least of a set, and so
    // the fifth-least of a set with its ties, does not depend on the order
    // it is taken in).
    const __m512d none = _mm512_set1_pd(INFINITY);
    __m512d five[5] = {none, none, none, none, none};
    uint32_t k = 0;
    for (; k + 8 <= blocks; k += 8) {
        __m512d m[8];
        for (uint32_t i = 0; i < 8; ++i)
            m[i] = ReckonBlockEight(offset, e, k + i);
        // Halves of two blocks (lanes 0-3 the first's, 4-7 the second's),
        // then quarters of four, then the eighths: lane 2i the least of
        // block i, lane 2i + 1 of block i + 4.
        __m512d h[4], q[2];
        for (uint32_t i = 0; i < 4; ++i)
            h[i] = _mm512_min_pd(_mm512_shuffle_f64x2(m[2 * i], m[2 * i + 1], 0x44),
                                 _mm512_shuffle_f64x2(m[2 * i], m[2 * i + 1], 0xEE));
        for (uint32_t i = 0; i < 2; ++i)
            q[i] = _mm512_min_pd(_mm512_shuffle_f64x2(h[2 * i], h[2 * i + 1], 0x88),
                                 _mm512_shuffle_f64x2(h[2 * i], h[2 * i + 1], 0xDD));
        const __m512d least = _mm512_min_pd(_mm512_unpacklo_pd(q[0], q[1]), _mm512_unpackhi_pd(q[0], q[1]));
        _mm512_storeu_pd(blockLeast + k, _mm512_permutexvar_pd(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), least));
        KeepFiveLeast(five, least);
    }
    if (k < blocks) {
        double rest[8] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
        for (uint32_t i = 0; k + i < blocks; ++i)
            rest[i] = blockLeast[k + i] = _mm512_cvtsd_f64(LeastLane(ReckonBlockEight(offset, e, k + i)));
        KeepFiveLeast(five, _mm512_loadu_pd(rest));
    }
    const double bound = BoundOf(FifthOfLanes(five));
    table.bound = bound;
    const __m512d within = _mm512_set1_pd(bound);
    for (k = 0; k < blocks; ++k) {
        const __mmask8 near =
            _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_loadu_pd(e.sides + k * kPlaneBlock)), within, _CMP_LE_OQ);
        visits[k] = static_cast<uint8_t>(e.changed[k] | near);
    }
    // None past the last face.
    visits[blocks - 1] &= static_cast<uint8_t>(FacesOfBlock(faces, blocks - 1));
}

// Passes x down the five least kept in order.
inline void KeepFiveOf(double five[5], double x) {
    for (int i = 0; i < 5 && x < five[4]; ++i) {
        if (x < five[i]) {
            const double y = five[i];
            five[i] = x;
            x = y;
        }
    }
}

// The fifth-least |side| of the old point over every face of the pass's
// scratch, and of a point over the faces of some blocks: in plain code
// (exact, as above) and eight doubles to a vector.
double FifthLeastBeforePlain(const FacePlaneTable& table) {
    double five[5] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
    for (uint32_t f = 0; f < table.padded; ++f)
        KeepFiveOf(five, std::fabs(table.sidesBefore[f]));
    return five[4];
}

double FifthLeastOfBlocksPlain(const FacePlaneTable& table, const double* offset, const int16_t p[3],
                               const uint8_t* blocks, int count) {
    double five[5] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
    const double a0 = p[0], a1 = p[1], a2 = p[2];
    for (int b = 0; b < count; ++b) {
        for (uint32_t j = 0; j < kPlaneBlock; ++j) {
            const uint32_t f = blocks[b] * uint32_t{kPlaneBlock} + j;
            KeepFiveOf(five, std::fabs(offset[f] - (double(table.nx[f]) * a0 + double(table.ny[f]) * a1 +
                                                    double(table.nz[f]) * a2)));
        }
    }
    return five[4];
}

__attribute__((target("avx512f,fma"))) double FifthLeastBeforeEight(const FacePlaneTable& table) {
    const __m512d none = _mm512_set1_pd(INFINITY);
    __m512d five[5] = {none, none, none, none, none};
    for (uint32_t f = 0; f < table.padded; f += kPlaneBlock)
        KeepFiveLeast(five, _mm512_abs_pd(_mm512_loadu_pd(table.sidesBefore + f)));
    return FifthOfLanes(five);
}

__attribute__((target("avx512f,fma"))) double FifthLeastOfBlocksEight(const FacePlaneTable& table,
                                                                     const double* offset, const int16_t p[3],
                                                                     const uint8_t* blocks, int count) {
    const __m512d p0 = _mm512_set1_pd(p[0]), p1 = _mm512_set1_pd(p[1]), p2 = _mm512_set1_pd(p[2]);
    const __m512d none = _mm512_set1_pd(INFINITY);
    __m512d five[5] = {none, none, none, none, none};
    for (int b = 0; b < count; ++b) {
        const uint32_t f = blocks[b] * uint32_t{kPlaneBlock};
        const __m512d x = WidenEight(table.nx + f), y = WidenEight(table.ny + f), z = WidenEight(table.nz + f),
                      o = _mm512_loadu_pd(offset + f);
        const __m512d a = _mm512_fnmadd_pd(z, p2, _mm512_fnmadd_pd(y, p1, _mm512_fnmadd_pd(x, p0, o)));
        KeepFiveLeast(five, _mm512_abs_pd(a));
    }
    return FifthOfLanes(five);
}

// The window search: in plain code, and 32 faces to a vector of 16-bit
// numbers where the machine has them.
uint32_t FindWindowFacesPlain(FacePlaneTable& table, const int16_t* windows, const int16_t least[3],
                              const int16_t most[3]) {
    const uint32_t n = table.padded32;
    const int16_t* l = windows;
    const int16_t* m = windows + 3 * n;
    for (uint32_t w = 0; w < n / 32; ++w) {
        uint32_t bits = 0;
        for (uint32_t j = 0; j < 32; ++j) {
            const uint32_t f = 32 * w + j;
            const bool meets = l[f] <= most[0] && m[f] >= least[0] && l[n + f] <= most[1] && m[n + f] >= least[1] &&
                               l[2 * n + f] <= most[2] && m[2 * n + f] >= least[2];
            bits |= uint32_t{meets} << j;
        }
        table.inWindow[w] = bits;
    }
    return n / 32;
}

__attribute__((target("avx512f,avx512bw"))) uint32_t FindWindowFacesWide(FacePlaneTable& table,
                                                                         const int16_t* windows,
                                                                         const int16_t least[3],
                                                                         const int16_t most[3]) {
    const uint32_t n = table.padded32;
    const __m512i a0 = _mm512_set1_epi16(least[0]), a1 = _mm512_set1_epi16(least[1]),
                  a2 = _mm512_set1_epi16(least[2]);
    const __m512i b0 = _mm512_set1_epi16(most[0]), b1 = _mm512_set1_epi16(most[1]), b2 = _mm512_set1_epi16(most[2]);
    const int16_t* l = windows;
    const int16_t* m = windows + 3 * n;
    for (uint32_t w = 0; w < n / 32; ++w) {
        const uint32_t f = 32 * w;
        __mmask32 k = _mm512_cmple_epi16_mask(_mm512_loadu_si512(l + f), b0);
        k = _mm512_mask_cmpge_epi16_mask(k, _mm512_loadu_si512(m + f), a0);
        k = _mm512_mask_cmple_epi16_mask(k, _mm512_loadu_si512(l + n + f), b1);
        k = _mm512_mask_cmpge_epi16_mask(k, _mm512_loadu_si512(m + n + f), a1);
        k = _mm512_mask_cmple_epi16_mask(k, _mm512_loadu_si512(l + 2 * n + f), b2);
        k = _mm512_mask_cmpge_epi16_mask(k, _mm512_loadu_si512(m + 2 * n + f), a2);
        table.inWindow[w] = static_cast<uint32_t>(k);
    }
    return n / 32;
}

uint32_t MarkNearBeforePlain(FacePlaneTable& table, double within) {
    const uint32_t words = table.padded32 / 32;
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t bits = 0;
        for (uint32_t j = 0; j < 32; ++j) {
            const uint32_t f = 32 * w + j;
            bits |= uint32_t{f < table.padded && std::fabs(table.sidesBefore[f]) <= within} << j;
        }
        table.inWindow[w] = bits;
    }
    return words;
}

__attribute__((target("avx512f,fma"))) uint32_t MarkNearBeforeEight(FacePlaneTable& table, double within) {
    const uint32_t words = table.padded32 / 32;
    const __m512d limit = _mm512_set1_pd(within);
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t bits = 0;
        for (uint32_t j = 0; j < 32 && 32 * w + j < table.padded; j += kPlaneBlock) {
            const __mmask8 near = _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_loadu_pd(table.sidesBefore + 32 * w + j)),
                                                      limit, _CMP_LE_OQ);
            bits |= uint32_t{near} << j;
        }
        table.inWindow[w] = bits;
    }
    return words;
}

// The hint blocks for the moves ahead, from a pass over a segment: each
// face's side carried on one and two moves at the segment's pace (s + d and
// s + 2 d, d the change over the segment), each block's least of those at
// either, and the blocks within the fifth-least of the first, then of the
// second, eight at most.  Any blocks serve as hints (they only bound); these
// are the likeliest to hold the nearest faces of the next two moves.
uint32_t PickHintsPlain(const FacePlaneTable& table, uint8_t* hints, uint32_t most) {
    const uint32_t blocks = table.padded / kPlaneBlock;
    double one[256], two[256];
    if (blocks > 256)
        return 0;
    for (uint32_t k = 0; k < blocks; ++k) {
        one[k] = two[k] = INFINITY;
        for (uint32_t j = 0; j < kPlaneBlock; ++j) {
            const uint32_t f = k * kPlaneBlock + j;
            const double d = table.sides[f] - table.sidesBefore[f];
            one[k] = std::fmin(one[k], std::fabs(table.sides[f] + d));
            two[k] = std::fmin(two[k], std::fabs(table.sides[f] + 2 * d));
        }
    }
    uint32_t count = 0;
    for (const double* least : {one, two}) {
        double five[5] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
        for (uint32_t k = 0; k < blocks; ++k)
            KeepFiveOf(five, least[k]);
        for (uint32_t k = 0; k < blocks && count < most; ++k) {
            bool taken = false;
            for (uint32_t i = 0; i < count; ++i)
                taken = taken || hints[i] == k;
            if (!taken && least[k] <= five[4])
                hints[count++] = static_cast<uint8_t>(k);
        }
    }
    return count;
}

// Takes into hints the blocks of `near` (bit i block first + i) not taken
// yet, in order, while fewer than `most` are; the count after.
inline uint32_t TakeHintBlocks(uint32_t near, uint32_t first, uint64_t taken[4], uint8_t* hints, uint32_t count,
                               uint32_t most) {
    for (; near != 0 && count < most; near &= near - 1) {
        const uint32_t k = first + static_cast<uint32_t>(__builtin_ctz(near));
        if (!((taken[k >> 6] >> (k & 63)) & 1)) {
            taken[k >> 6] |= uint64_t{1} << (k & 63);
            hints[count++] = static_cast<uint8_t>(k);
        }
    }
    return count;
}

__attribute__((target("avx512f,fma"))) uint32_t PickHintsEight(const FacePlaneTable& table, uint8_t* hints,
                                                               uint32_t most) {
    const uint32_t blocks = table.padded / kPlaneBlock;
    alignas(64) double one[256], two[256];
    if (blocks > 256)
        return 0;
    const __m512d none = _mm512_set1_pd(INFINITY);
    for (uint32_t k = 0; k < blocks; ++k) {
        const __m512d s = _mm512_loadu_pd(table.sides + k * kPlaneBlock);
        const __m512d d = _mm512_sub_pd(s, _mm512_loadu_pd(table.sidesBefore + k * kPlaneBlock));
        const __m512d a = _mm512_add_pd(s, d);
        one[k] = _mm512_cvtsd_f64(LeastLane(_mm512_abs_pd(a)));
        two[k] = _mm512_cvtsd_f64(LeastLane(_mm512_abs_pd(_mm512_add_pd(a, d))));
    }
    for (uint32_t k = blocks; k % 8 != 0; ++k)
        one[k] = two[k] = INFINITY;
    const uint32_t vectors = (blocks + 7) / 8;
    uint32_t count = 0;
    uint64_t taken[4] = {0, 0, 0, 0};
    for (const double* least : {one, two}) {
        __m512d five[5] = {none, none, none, none, none};
        for (uint32_t v = 0; v < vectors; ++v)
            KeepFiveLeast(five, _mm512_load_pd(least + 8 * v));
        const __m512d within = _mm512_set1_pd(FifthOfLanes(five));
        for (uint32_t v = 0; v < vectors && count < most; ++v) {
            const uint32_t near = _mm512_cmp_pd_mask(_mm512_load_pd(least + 8 * v), within, _CMP_LE_OQ);
            count = TakeHintBlocks(near, 8 * v, taken, hints, count, most);
        }
    }
    return count;
}

// The same searches four doubles (or sixteen 16-bit numbers) to a vector,
// where the machine has vectors of 256 bits but not of 512: the same
// arithmetic, exact as above, and the same least, fifth-least and bits.
__attribute__((target("avx2"), always_inline)) inline __m256d AbsFour(__m256d v) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}

// Four whole numbers of 16 bits as doubles.
__attribute__((target("avx2"), always_inline)) inline __m256d WidenFour(const int16_t* v) {
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
}

// The least lane of a vector, in every lane.
__attribute__((target("avx2"), always_inline)) inline __m256d LeastLaneFour(__m256d v) {
    v = _mm256_min_pd(v, _mm256_permute2f128_pd(v, v, 1));
    return _mm256_min_pd(v, _mm256_permute_pd(v, 5));
}

// As KeepFiveLeast and FifthOfLanes, four lanes.
__attribute__((target("avx2"), always_inline)) inline void KeepFiveLeastFour(__m256d five[5], __m256d v) {
    for (int i = 0; i < 5; ++i) {
        const __m256d lower = _mm256_min_pd(five[i], v);
        v = _mm256_max_pd(five[i], v);
        five[i] = lower;
    }
}

__attribute__((target("avx2"), always_inline)) inline double FifthOfLanesFour(__m256d five[5]) {
    const __m256d none = _mm256_set1_pd(INFINITY);
    const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
    double fifth = INFINITY;
    for (int taken = 0; taken < 5; ++taken) {
        const __m256d least = LeastLaneFour(five[0]);
        fifth = _mm256_cvtsd_f64(least);
        const int first = __builtin_ctz(static_cast<unsigned>(
            _mm256_movemask_pd(_mm256_cmp_pd(five[0], least, _CMP_EQ_OQ)) | 0x10));
        const __m256d lane = _mm256_castsi256_pd(_mm256_cmpeq_epi64(lanes, _mm256_set1_epi64x(first)));
        for (int i = 0; i < 4; ++i)
            five[i] = _mm256_blendv_pd(five[i], five[i + 1], lane);
        five[4] = _mm256_blendv_pd(five[4], none, lane);
    }
    return fifth;
}

// The block pass four doubles to a vector: each block's two halves, their
// sides stored, their changed bits and |side| at the new point.
__attribute__((target("avx2"))) void ReckonBlocksFour(FacePlaneTable& table, const double* offset,
                                                      const int16_t now[3], const int16_t before[3]) {
    static_assert(kPlaneBlock == 8);
    const __m256d p0 = _mm256_set1_pd(now[0]), p1 = _mm256_set1_pd(now[1]), p2 = _mm256_set1_pd(now[2]);
    const __m256d q0 = _mm256_set1_pd(before[0]), q1 = _mm256_set1_pd(before[1]),
                  q2 = _mm256_set1_pd(before[2]);
    const __m256d zero = _mm256_setzero_pd();
    const uint32_t blocks = table.padded / kPlaneBlock;
    const int16_t* const nx = table.nx;
    const int16_t* const ny = table.ny;
    const int16_t* const nz = table.nz;
    double* const sides = table.sides;
    double* const sidesBefore = table.sidesBefore;
    double* const blockLeast = table.blockLeast;
    uint8_t* const changed = table.blockChanged;
    double fifth[5] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
    for (uint32_t k = 0; k < blocks; ++k) {
        __m256d nearest = _mm256_set1_pd(kFarSide);
        uint32_t flipped = 0;
        for (uint32_t j = 0; j < kPlaneBlock; j += 4) {
            const uint32_t f = k * kPlaneBlock + j;
            const __m256d x = WidenFour(nx + f), y = WidenFour(ny + f), z = WidenFour(nz + f);
            const __m256d o = _mm256_loadu_pd(offset + f);
            const __m256d a = _mm256_sub_pd(
                o, _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, p0), _mm256_mul_pd(y, p1)), _mm256_mul_pd(z, p2)));
            const __m256d b = _mm256_sub_pd(
                o, _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, q0), _mm256_mul_pd(y, q1)), _mm256_mul_pd(z, q2)));
            _mm256_storeu_pd(sides + f, a);
            _mm256_storeu_pd(sidesBefore + f, b);
            nearest = _mm256_min_pd(nearest, AbsFour(a));
            const __m256d c = _mm256_xor_pd(_mm256_cmp_pd(a, zero, _CMP_LE_OQ), _mm256_cmp_pd(b, zero, _CMP_LE_OQ));
            flipped |= static_cast<uint32_t>(_mm256_movemask_pd(c)) << j;
        }
        const double least = _mm256_cvtsd_f64(LeastLaneFour(nearest));
        blockLeast[k] = least;
        changed[k] = static_cast<uint8_t>(flipped);
        KeepFiveOf(fifth, least);
    }
    const double bound = BoundOf(fifth[4]);
    table.bound = bound;
    const __m256d within = _mm256_set1_pd(bound);
    for (uint32_t k = 0; k < blocks; ++k) {
        const double* a = sides + k * kPlaneBlock;
        const uint32_t near =
            static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(AbsFour(_mm256_loadu_pd(a)), within, _CMP_LE_OQ))) |
            static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(AbsFour(_mm256_loadu_pd(a + 4)), within,
                                                                   _CMP_LE_OQ)))
                << 4;
        table.blockVisit[k] = static_cast<uint8_t>(changed[k] | near);
    }
    table.blockVisit[blocks - 1] &= static_cast<uint8_t>(FacesOfBlock(table.faceCount, blocks - 1));
}

__attribute__((target("avx2"))) double FifthLeastBeforeFour(const FacePlaneTable& table) {
    const __m256d none = _mm256_set1_pd(INFINITY);
    __m256d five[5] = {none, none, none, none, none};
    for (uint32_t f = 0; f < table.padded; f += 4)
        KeepFiveLeastFour(five, AbsFour(_mm256_loadu_pd(table.sidesBefore + f)));
    return FifthOfLanesFour(five);
}

__attribute__((target("avx2"))) double FifthLeastOfBlocksFour(const FacePlaneTable& table, const double* offset,
                                                              const int16_t p[3], const uint8_t* blocks,
                                                              int count) {
    const __m256d p0 = _mm256_set1_pd(p[0]), p1 = _mm256_set1_pd(p[1]), p2 = _mm256_set1_pd(p[2]);
    const __m256d none = _mm256_set1_pd(INFINITY);
    __m256d five[5] = {none, none, none, none, none};
    for (int b = 0; b < count; ++b) {
        for (uint32_t j = 0; j < kPlaneBlock; j += 4) {
            const uint32_t f = blocks[b] * uint32_t{kPlaneBlock} + j;
            const __m256d x = WidenFour(table.nx + f), y = WidenFour(table.ny + f), z = WidenFour(table.nz + f);
            const __m256d products =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, p0), _mm256_mul_pd(y, p1)), _mm256_mul_pd(z, p2));
            KeepFiveLeastFour(five, AbsFour(_mm256_sub_pd(_mm256_loadu_pd(offset + f), products)));
        }
    }
    return FifthOfLanesFour(five);
}

// Sixteen faces' tests of one coordinate's bounds: all ones where the face's
// box lies outside the window in it.
__attribute__((target("avx2"), always_inline)) inline __m256i OutsideSixteen(const int16_t* l, const int16_t* m,
                                                                            __m256i least, __m256i most) {
    const __m256i below = _mm256_cmpgt_epi16(least, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m)));
    const __m256i above = _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l)), most);
    return _mm256_or_si256(below, above);
}

__attribute__((target("avx2"))) uint32_t FindWindowFacesFour(FacePlaneTable& table, const int16_t* windows,
                                                             const int16_t least[3], const int16_t most[3]) {
    const uint32_t n = table.padded32;
    __m256i a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = _mm256_set1_epi16(least[c]);
        b[c] = _mm256_set1_epi16(most[c]);
    }
    const int16_t* l = windows;
    const int16_t* m = windows + 3 * n;
    for (uint32_t w = 0; w < n / 32; ++w) {
        __m256i out[2];
        for (uint32_t h = 0; h < 2; ++h) {
            const uint32_t f = 32 * w + 16 * h;
            out[h] = _mm256_or_si256(_mm256_or_si256(OutsideSixteen(l + f, m + f, a[0], b[0]),
                                                     OutsideSixteen(l + n + f, m + n + f, a[1], b[1])),
                                     OutsideSixteen(l + 2 * n + f, m + 2 * n + f, a[2], b[2]));
        }
        // Bytes of the two halves in face order: the pack takes each 128-bit
        // lane's eight from either, the permute puts the quarters in turn.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(out[0], out[1]), 0xD8);
        table.inWindow[w] = ~static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    }
    return n / 32;
}

__attribute__((target("avx2"))) uint32_t MarkNearBeforeFour(FacePlaneTable& table, double within) {
    const uint32_t words = table.padded32 / 32;
    const __m256d limit = _mm256_set1_pd(within);
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t bits = 0;
        for (uint32_t j = 0; j < 32 && 32 * w + j < table.padded; j += 4) {
            const __m256d near =
                _mm256_cmp_pd(AbsFour(_mm256_loadu_pd(table.sidesBefore + 32 * w + j)), limit, _CMP_LE_OQ);
            bits |= static_cast<uint32_t>(_mm256_movemask_pd(near)) << j;
        }
        table.inWindow[w] = bits;
    }
    return words;
}

__attribute__((target("avx2"))) uint32_t PickHintsFour(const FacePlaneTable& table, uint8_t* hints,
                                                       uint32_t most) {
    const uint32_t blocks = table.padded / kPlaneBlock;
    alignas(32) double one[256], two[256];
    if (blocks > 256)
        return 0;
    for (uint32_t k = 0; k < blocks; ++k) {
        const double* s = table.sides + k * kPlaneBlock;
        const double* before = table.sidesBefore + k * kPlaneBlock;
        const __m256d s0 = _mm256_loadu_pd(s), s1 = _mm256_loadu_pd(s + 4);
        const __m256d d0 = _mm256_sub_pd(s0, _mm256_loadu_pd(before)),
                      d1 = _mm256_sub_pd(s1, _mm256_loadu_pd(before + 4));
        const __m256d a0 = _mm256_add_pd(s0, d0), a1 = _mm256_add_pd(s1, d1);
        one[k] = _mm256_cvtsd_f64(LeastLaneFour(_mm256_min_pd(AbsFour(a0), AbsFour(a1))));
        two[k] = _mm256_cvtsd_f64(LeastLaneFour(
            _mm256_min_pd(AbsFour(_mm256_add_pd(a0, d0)), AbsFour(_mm256_add_pd(a1, d1)))));
    }
    for (uint32_t k = blocks; k % 4 != 0; ++k)
        one[k] = two[k] = INFINITY;
    const uint32_t vectors = (blocks + 3) / 4;
    const __m256d none = _mm256_set1_pd(INFINITY);
    uint32_t count = 0;
    uint64_t taken[4] = {0, 0, 0, 0};
    for (const double* least : {one, two}) {
        __m256d five[5] = {none, none, none, none, none};
        for (uint32_t v = 0; v < vectors; ++v)
            KeepFiveLeastFour(five, _mm256_load_pd(least + 4 * v));
        const __m256d within = _mm256_set1_pd(FifthOfLanesFour(five));
        for (uint32_t v = 0; v < vectors && count < most; ++v) {
            const uint32_t near = static_cast<uint32_t>(
                _mm256_movemask_pd(_mm256_cmp_pd(_mm256_load_pd(least + 4 * v), within, _CMP_LE_OQ)));
            count = TakeHintBlocks(near, 4 * v, taken, hints, count, most);
        }
    }
    return count;
}

using PickHints = uint32_t (*)(const FacePlaneTable&, uint8_t*, uint32_t);
using BlockPass = void (*)(FacePlaneTable&, const double*, const int16_t*, const int16_t*);
using NearBefore = uint32_t (*)(FacePlaneTable&, double);
using WindowSearch = uint32_t (*)(FacePlaneTable&, const int16_t*, const int16_t*, const int16_t*);
using FifthBefore = double (*)(const FacePlaneTable&);
using FifthOfBlocks = double (*)(const FacePlaneTable&, const double*, const int16_t*, const uint8_t*, int);

// The widest vectors the machine has, up to `most`.
PlaneVectors WidestUpTo(PlaneVectors most) {
    __builtin_cpu_init();
    if (most == PlaneVectors::Eight && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("fma"))
        return PlaneVectors::Eight;
    if (most != PlaneVectors::Plain && __builtin_cpu_supports("avx2"))
        return PlaneVectors::Four;
    return PlaneVectors::Plain;
}

struct PlanePasses {
    BlockPass blockPass;
    FifthBefore fifthBefore;
    FifthOfBlocks fifthOfBlocks;
    PickHints pickHints;
    NearBefore nearBefore;
    WindowSearch windowSearch;
};

PlanePasses PassesFor(PlaneVectors vectors) {
    switch (vectors) {
    case PlaneVectors::Eight:
        return {&ReckonBlocksEight,      &FifthLeastBeforeEight, &FifthLeastOfBlocksEight,
                &PickHintsEight,         &MarkNearBeforeEight,   &FindWindowFacesWide};
    case PlaneVectors::Four:
        return {&ReckonBlocksFour,      &FifthLeastBeforeFour, &FifthLeastOfBlocksFour,
                &PickHintsFour,         &MarkNearBeforeFour,   &FindWindowFacesFour};
    case PlaneVectors::Plain:
        break;
    }
    return {&ReckonBlocksPlain,      &FifthLeastBeforePlain, &FifthLeastOfBlocksPlain,
            &PickHintsPlain,         &MarkNearBeforePlain,   &FindWindowFacesPlain};
}

PlanePasses gPasses = PassesFor(WidestUpTo(PlaneVectors::Eight));

} // namespace

void UsePlaneVectors(PlaneVectors most) {
    gPasses = PassesFor(WidestUpTo(most));
}

uint32_t FindWindowFaces(FacePlaneTable& table, const int16_t* windows, const int16_t least[3],
                         const int16_t most[3]) {
    return gPasses.windowSearch(table, windows, least, most);
}

uint32_t PickHintBlocksAhead(const FacePlaneTable& table, uint8_t* hints, uint32_t most) {
    return gPasses.pickHints(table, hints, most);
}

uint32_t MarkNearBefore(FacePlaneTable& table, double within) {
    return gPasses.nearBefore(table, within);
}

double FifthLeastBefore(const FacePlaneTable& table) {
    return gPasses.fifthBefore(table);
}

double FifthLeastOfBlocks(const FacePlaneTable& table, const double* offset, const int16_t p[3],
                          const uint8_t* blocks, int count) {
    return gPasses.fifthOfBlocks(table, offset, p, blocks, count);
}

// The widest vector unit the machine has, picked at load.
void ReckonPlaneBlocks(FacePlaneTable& table, const double* offset, const int16_t now[3], const int16_t before[3]) {
    gPasses.blockPass(table, offset, now, before);
}

void FreeFacePlanes(ShapeRecord* shape) {
    if (!shape || !shape->planes)
        return;
    MemFree(shape->planes);
    shape->planes = nullptr;
}

} // namespace sim
