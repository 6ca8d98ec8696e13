// Shape sources: the small text form (.shp) and Wavefront OBJ (.obj), read
// into a model in world units (tenths of a foot; x right, y up, z forward).
//
// Text form, one statement a line:
//   colour NAME            colour of the faces that follow (a colour-table name)
//   surface N              surface kind 0..15 of the faces that follow
//   part N [M]             part type 0..15 (the high nibble of the surface byte);
//                          M instead in the mirrored copy of a "mirror x" block
//   flags WORD...          face flags from now on: twosided hidden unlit
//                          groundpatch largedots fixeddots solid, numbers, or
//                          none (solid: the face takes part in collisions)
//   v X Y Z                a vertex
//   f I J K ...            a face through vertices I, J, K ... listed clockwise as
//                          seen from the side it shows (its front); an index below
//                          0 counts back from the newest vertex (-1 the newest)
//   decal I J K ...        a face lying on the last face made (the last face of a
//                          primitive), drawn just after it and only when that face
//                          is seen (markings, windows); it takes that face's side
//   box X0 Y0 Z0 X1 Y1 Z1  an axis-aligned box
//   prism AXIS A0 A1 U V U V ...
//                          a convex outline across AXIS (x: y z pairs, y: x z
//                          pairs, z: x y pairs) extruded from A0 to A1 along AXIS
//   loft AXIS U V U V ...  an outline across AXIS swept through the sections
//     section A S [CU CV]  that follow: at A along AXIS, scaled by S (0: a point)
//   end                    and centred at CU CV
//   mirror AXIS            the statements up to the matching "end" are made twice,
//   end                    the second time mirrored across the plane AXIS = 0
//   translate X Y Z        the statements up to the matching "end" are moved by
//   end                    X Y Z (before any mirror around them applies)
//   order bsp              order the faces by a BSP tree (for hosts of nested
//                          objects); otherwise the compiler finds one fixed order
//   order exact            refuse the shape unless that order is right from
//                          every side (otherwise, where faces hide each other in
//                          loops, the order that breaks the least is taken)
// Faces of the primitives face outward.  A box makes its faces in the order
// -x, +x, -y, +y, -z, +z, a prism its two caps and then its sides, a loft
// its sides and then its two caps; a decal after a primitive lies on its last
// face (a box's +z face, a loft's end cap).  Face 0 keeps its number in the
// compiled shape when nothing must be drawn before it (the engine reads the
// first face of runways, paths and ground shapes).  A face with largedots or fixeddots is
// a set of light points (any number of vertices, drawn as dots).
//
// OBJ: v and f statements (f a/b/c forms, negative indices), usemtl names a
// colour; o, g, s, vt, vn, mtllib and l are ignored.  OBJ is right-handed
// with counter-clockwise front faces, so z is negated on reading (OBJ's -z
// forward becomes +z) and each face's vertex order is reversed, which keeps
// every face showing on the side it showed.
#pragma once

#include "tools/zevcc/Source.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zevcc {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
    bool operator==(const Vec3&) const = default;
};

struct ShapeFace {
    std::vector<int> vertices;
    std::string colour;
    uint16_t flags = 0;
    uint8_t surface = 0; // low nibble
    uint8_t part = 0;    // 0..15, stored in the high nibble
    int decalOf = -1;    // the face it lies on, for a decal
    Where at;
};

struct ShapeModel {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<ShapeFace> faces;
    bool bsp = false;
    bool exact = false; // refuse when no fixed order is right from every side
};

// Reads a .shp or .obj file; defaultColour names the colour of OBJ faces
// without usemtl (empty: they must have one).
ShapeModel LoadShape(const std::filesystem::path& path, const std::string& defaultColour = "");

// Face flags by name ("twosided" ...), or a number.
uint16_t ParseFaceFlags(const Line& l, size_t first);

} // namespace zevcc
