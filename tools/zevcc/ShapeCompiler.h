// Turns a shape model into the world image's shape record: checks that the
// renderer can draw every face (planar, convex, within its vertex limits,
// indices in range), computes unit face normals, orders the faces, scales the
// vertices into shape units and lays out the face chains.
//
// Order.  Faces are drawn in the order of the chain heads, later over
// earlier, with back faces left out.  The compiler looks for one fixed order
// that is right from every side: a face that could ever hide another comes
// after it (a face can hide another only when part of that one lies behind
// its plane and part of it lies in front of the other's).  Faces that hide
// each other in a loop are cut by each other's planes, a few cuts at most.
// Where loops remain (parts of a non-convex object can hide each other from
// opposite sides), the order leaves out as little as it can, weighting each
// pair by how squarely it can overlap; "order exact" refuses such a shape
// instead.  Faces lying back to back on another part's face (where parts
// touch) are never seen and are left out.  A shape asked for with
// "order bsp" (or drawn by a definition that hosts nested objects) gets a
// BSP tree: face 0 is the root, faces that straddle a splitting plane are
// cut in two, and the chain heads are every tree node in pre-order.  Decals
// follow all chain heads and are chained to the face they lie on.
#pragma once

#include "formats/WorldImage.h"
#include "tools/zevcc/ShapeSource.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zevcc {

// The shape exponent e of a definition of size v: world units x 2^e are shape
// units, chosen so that v in shape units lies in 8192 .. 16383.
int16_t ScaleExponent(int32_t v);

// The largest distance of a vertex from the shape's origin, in world units.
double ShapeRadius(const ShapeModel& m);

struct ShapeOptions {
    int16_t scaleExponent = 0;
    bool bsp = false; // also when the model asks for it
    int32_t nearDistance = 0;
    int32_t farDistance = 0x7FFFFFF;
};

using ColourLookup = std::function<uint16_t(const std::string& name, const Where& at)>;

// The renderer's limit on the faces it lists for one shape.
inline constexpr size_t kMaxShapeFaces = 512;

formats::Shape CompileShape(const ShapeModel& model, const ColourLookup& colour, const ShapeOptions& options);

} // namespace zevcc
