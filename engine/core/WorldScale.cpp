// Shape points: placing one in the world, and the scaled
// temporary copies of definitions.
#include "engine/core/Heap.h"
#include "engine/core/World.h"

#include <cstring>
#include <new>

namespace sim {

// Answers how far a positive size must be shifted left (negative: right) to land in 8192 to 16383.
// 1000 doubles five times to 32000, so the answer is 4 (16000); 40000 is halved twice to 10000, so
// the answer is -2.
int16_t ScaleExponent(int32_t value) {
    if (value > 16383) {
        int16_t halvings = 0;
        while (value > 16383) {
            value >>= 1;
            ++halvings;
        }
        return static_cast<int16_t>(-halvings);
    }
    // Doubling a size of 0 (or a negative one) never reaches 16384.
    if (value <= 0)
        return 6;
    int16_t doublings = 0;
    while (value < 16384) {
        value <<= 1;
        ++doublings;
    }
    return static_cast<int16_t>(doublings - 1);
}

void TransformShapePoint(const ShapeRecord* shape, int16_t point, WorldPoint* out, const Placement* placement) {
    const ShortVector v = shape->points.At(point);
    int32_t p[3] = {v.x, v.y, v.z};
    const RotationMatrix& m = placement->matrix;
    if (m.flags != 0) {
        // Matrix elements carry 14 fraction bits, so adding 8192, half a unit, rounds the shift.
        // With a positive exponent the point is turned before it is scaled down, which keeps more
        // of its precision.
        int32_t r[3];
        for (int j = 0; j < 3; ++j)
            r[j] = (p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + 8192) >> 14;
        p[0] = r[0];
        p[1] = r[1];
        p[2] = r[2];
    }
    // Undoes the shape's scaling: exponent 4 takes 16000 to 1000, while a negative one shifts
    // left. C++ leaves a 32-bit shift by 32 or more undefined, so that case gives 0.
    const int e = shape->scaleExponent;
    for (int32_t& c : p) {
        if (e >= 0)
            c = ShiftRight32(c, e);
        else
            c = -e >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(c) << -e);
    }
    out->x = p[0] + placement->position.x;
    out->y = p[1] + placement->position.y;
    out->z = p[2] + placement->position.z;
}

namespace {

constexpr uint32_t Align8(uint32_t n) {
    return (n + 7) & ~7u;
}

// value x factor >> 8; a negative product (one that wrapped, for one)
// takes (factor >> 8) x value instead.
int32_t Scaled(int32_t value, int32_t factor) {
    const int32_t product = value * factor;
    // Shifting the factor first keeps the product small but drops its fraction: 384, which stands
    // for 1.5, then counts as 1.
    return product >= 0 ? product >> 8 : (factor >> 8) * value;
}

uint32_t PointCount(const ShapeRecord* shape) {
    return shape->points.Count();
}

} // namespace

DefinitionNode* CWorld::ScaleDefinition(const DefinitionNode* definition, int32_t factor) {
    if (!definition)
        return nullptr;
    // One block: the node, then each present shape and its points.
    uint64_t bytes = Align8(sizeof(DefinitionNode));
    for (const ShapeRecord* s : definition->shapes) {
        if (s)
            bytes += Align8(sizeof(ShapeRecord)) + Align8(6 * PointCount(s));
    }
    // The sum is kept in 64 bits so that the limit is tested before the size is cut to 32.
    if (bytes > kHeapLimit)
        return nullptr;
    auto* block = static_cast<uint8_t*>(MemAllocZero(static_cast<uint32_t>(bytes)));
    if (!block)
        return nullptr;

    auto* copy = new (block) DefinitionNode(*definition);
    copy->flags = 0;  // no walk marks: the copy is in no tree
    copy->offset = 0;
    copy->temporary = true;
    copy->size = Scaled(definition->size, factor);
    copy->nearRange = Scaled(definition->nearRange, factor);
    copy->farRange = Scaled(definition->farRange, factor);
    const int16_t exponent = ScaleExponent(copy->size);

    // This offset must advance by the same amounts as the sum above, or the last points would run
    // past the block.
    uint32_t at = Align8(sizeof(DefinitionNode));
    for (int level = 0; level < 3; ++level) {
        const ShapeRecord* s = definition->shapes[level];
        if (!s) {
            copy->shapes[level] = nullptr;
            continue;
        }
        auto* shape = new (block + at) ShapeRecord(*s);
        at += Align8(sizeof(ShapeRecord));
        uint8_t* points = block + at;
        const uint32_t count = PointCount(s);
        at += Align8(6 * count);

        shape->offset = 0;
        shape->nativePoints = nullptr;  // its own, made from the scaled points
        shape->planes = nullptr;        // its own as well
        shape->nearDistance = Scaled(s->nearDistance, factor);
        shape->farDistance = Scaled(s->farDistance, factor);
        shape->scaleExponent = exponent;
        // A component holds its coordinate times 2 to the shape's exponent, and factor has 8
        // fraction bits, so the shift is the change of exponent less 8. Size 1000 at factor 512
        // becomes 2000 and the exponent goes from 4 to 3: d is -9, and 16000 * 512 >> 9 is 16000
        // again, now meaning 2000.
        const int d = exponent - s->scaleExponent - 8;
        const uint32_t vertices = s->vertexCount > 0 ? static_cast<uint32_t>(s->vertexCount) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const ShortVector v = s->points.At(static_cast<int32_t>(i));
            int16_t c[3] = {v.x, v.y, v.z};
            if (i < vertices) {
                for (int16_t& component : c) {
                    const int32_t product = component * factor;
                    component = d >= 0 ? ShiftLeft16(product, d) : static_cast<int16_t>(ShiftRight32(product, -d));
                }
            }
            // Face normals follow unchanged.
            for (int k = 0; k < 3; ++k)
                formats::StoreU16(points + 6 * i + 2 * k, static_cast<uint16_t>(c[k]));
        }
        // The points lie in the same block as the node, so they live as long as it does and must
        // not be freed on their own.
        shape->points = PointArray(points, count);
        copy->shapes[level] = shape;
    }
    return copy;
}

} // namespace sim
