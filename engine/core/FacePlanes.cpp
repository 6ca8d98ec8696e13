#include "engine/core/FacePlanes.h"

#include "engine/core/Heap.h"

#include <new>

namespace sim {
namespace {

// A padding face's offset: its side of every point is far beyond any face's
// and positive, so it is never crossed nor near.
constexpr double kFarSide = 1e18;

uint32_t Align16(uint32_t n) {
    return (n + 15u) & ~15u;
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
        out[f] = static_cast<double>(int64_t(nx[f]) * (v[0] >> s) + int64_t(ny[f]) * (v[1] >> s) +
                                     int64_t(nz[f]) * (v[2] >> s) - 16383);
    }
    for (uint32_t f = faceCount; f < padded; ++f)
        out[f] = kFarSide;
    shift[k] = s;
    return out;
}

void MakeFacePlanes(ShapeRecord* shape, const ShortVector* points) {
    if (!shape || shape->planes || !points || !shape->faces || shape->faceCount <= kTabledFaces ||
        shape->vertexCount < 0 || shape->points.Count() < uint32_t(shape->vertexCount) + uint32_t(shape->faceCount))
        return;
    const uint32_t faces = static_cast<uint32_t>(shape->faceCount);
    const uint32_t vertices = static_cast<uint32_t>(shape->vertexCount);
    const uint32_t padded = (faces + kPlaneBlock - 1) / kPlaneBlock * kPlaneBlock;
    const uint32_t head = Align16(sizeof(FacePlaneTable));
    const uint32_t doubles = Align16(padded * uint32_t{sizeof(double)});
    const uint32_t corners = Align16(3 * padded * uint32_t{sizeof(int16_t)});
    auto* block = static_cast<uint8_t*>(MemAlloc(head + 5 * doubles + corners));
    if (!block)
        return;
    auto* t = new (block) FacePlaneTable{};
    t->points = points;
    t->vertexCount = static_cast<uint16_t>(vertices);
    t->faceCount = static_cast<uint16_t>(faces);
    t->padded = padded;
    uint8_t* at = block + head;
    const auto take = [&at](uint32_t bytes) {
        uint8_t* p = at;
        at += bytes;
        return p;
    };
    t->nx = reinterpret_cast<double*>(take(doubles));
    t->ny = reinterpret_cast<double*>(take(doubles));
    t->nz = reinterpret_cast<double*>(take(doubles));
    t->offset[0] = reinterpret_cast<double*>(take(doubles));
    t->offset[1] = reinterpret_cast<double*>(take(doubles));
    t->v0 = reinterpret_cast<int16_t*>(take(corners));
    for (uint32_t f = 0; f < padded; ++f) {
        ShortVector n{0, 0, 0}, v{0, 0, 0};
        if (f < faces) {
            n = points[vertices + f];
            const int16_t k = shape->faces[f].indices.At(0);
            if (k >= 0 && static_cast<uint32_t>(k) < vertices)
                v = points[k];
        }
        t->nx[f] = n.x;
        t->ny[f] = n.y;
        t->nz[f] = n.z;
        t->v0[3 * f] = v.x;
        t->v0[3 * f + 1] = v.y;
        t->v0[3 * f + 2] = v.z;
    }
    t->shift[0] = t->shift[1] = -1;
    t->next = 0;
    shape->planes = t;
}

void FreeFacePlanes(ShapeRecord* shape) {
    if (!shape || !shape->planes)
        return;
    MemFree(shape->planes);
    shape->planes = nullptr;
}

} // namespace sim
