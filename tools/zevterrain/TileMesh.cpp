/*
 * Turns one tile of the height field into a TerrainShape at one level of detail. BuildTileShape
 * samples the grid into vertices and cuts the cells into triangles with exact integer normals,
 * which Builder arranges by index in a BSP tree. The tree is then numbered in pre-order and
 * written out as faces that index the colour table laid out by MakePalette. Builder keeps
 * references to the vertex and triangle lists, so both must be complete before Build runs and
 * outlive it.
 */
#include "TileMesh.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace zevterrain {

namespace {

using formats::TerrainPoint;
using formats::TerrainShape;
namespace tdb = formats::terrain;

// The products in Cross and Dot can outgrow 32 bits, and exact integers let Separates compare with
// zero without a tolerance.
struct V3 {
    int64_t x = 0, y = 0, z = 0;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
int64_t Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Tri {
    std::array<int, 3> v{};
    int cu = 0, cv = 0;   // cell of the level grid
    V3 normal;            // exact, upward
    Ground ground = Ground::Grass;
    int32_t x = 0, z = 0; // centre, world units
    bool base = false;    // flat at height 0 within the air base's flat radius
};

// A node of the tree under construction: a triangle, or a hidden face on the
// grid line u = line (axis 0) or v = line (axis 1).
struct Node {
    // Index into the triangle list; -1 marks a hidden face, the only kind for which axis, line,
    // from and to are set.
    int tri = -1;
    int axis = 0, line = 0, from = 0, to = 0;
    int front = -1, back = -1;
};

class Builder {
public:
    Builder(const std::vector<V3>& verts, const std::vector<Tri>& tris, int side)
        : verts_(verts), tris_(tris), side_(side) {}

    // Returns the index of the subtree's root, or -1 for an empty set. Each call makes one node
    // and recurses on the two sides, so a triangle ends up in exactly one node.
    int Build(std::vector<int> set) {
        if (set.empty()) return -1;
        // A triangle whose plane leaves every other one on one side (small
        // sets only: the search costs the square of the set).
        if (set.size() <= 32) {
            for (size_t c = 0; c < set.size(); ++c) {
                std::vector<int> front, back;
                if (Separates(set[c], set, front, back)) {
                    const int n = NewNode();
                    nodes_[size_t(n)].tri = set[c];
                    // The results wait in locals and nodes_ is indexed again afterwards, because
                    // the recursive calls grow the vector and would leave a reference to this node
                    // dangling.
                    const int f = Build(std::move(front));
                    const int b = Build(std::move(back));
                    nodes_[size_t(n)].front = f;
                    nodes_[size_t(n)].back = b;
                    return n;
                }
            }
        }
        // Otherwise a vertical plane on the middle grid line of the set.
        int u0 = side_, u1 = -1, v0 = side_, v1 = -1;
        for (int t : set) {
            u0 = std::min(u0, tris_[size_t(t)].cu);
            u1 = std::max(u1, tris_[size_t(t)].cu);
            v0 = std::min(v0, tris_[size_t(t)].cv);
            v1 = std::max(v1, tris_[size_t(t)].cv);
        }
        // The two triangles of a cell share an edge, so the plane of either has the other on one
        // side and the search above succeeds. Past this check at least one axis spans two cells.
        if (u0 == u1 && v0 == v1) throw std::logic_error("cell without a separating triangle");
        Node node;
        node.axis = (u1 - u0) >= (v1 - v0) ? 0 : 1;
        const int lo = node.axis == 0 ? u0 : v0, hi = node.axis == 0 ? u1 : v1;
        node.line = (lo + hi + 1) / 2;
        node.from = node.axis == 0 ? v0 : u0;
        node.to = (node.axis == 0 ? v1 : u1) + 1;
        std::vector<int> front, back;
        for (int t : set) {
            const int c = node.axis == 0 ? tris_[size_t(t)].cu : tris_[size_t(t)].cv;
            (c >= node.line ? front : back).push_back(t);
        }
        const int n = NewNode();
        nodes_[size_t(n)] = node;
        const int f = Build(std::move(front));
        const int b = Build(std::move(back));
        nodes_[size_t(n)].front = f;
        nodes_[size_t(n)].back = b;
        return n;
    }

    const std::vector<Node>& Nodes() const { return nodes_; }

private:
    int NewNode() {
        nodes_.emplace_back();
        return int(nodes_.size()) - 1;
    }

    // Fails once a triangle has corners strictly on both sides of t's plane. Corners on the plane
    // count for neither side, so a coplanar triangle goes to the front. A failed call leaves front
    // and back partly filled, so each candidate needs fresh vectors.
    bool Separates(int t, const std::vector<int>& set, std::vector<int>& front, std::vector<int>& back) const {
        const Tri& node = tris_[size_t(t)];
        const V3 a = verts_[size_t(node.v[0])];
        for (int u : set) {
            if (u == t) continue;
            int pos = 0, neg = 0;
            for (int k = 0; k < 3; ++k) {
                const int64_t d = Dot(node.normal, Sub(verts_[size_t(tris_[size_t(u)].v[size_t(k)])], a));
                pos += d > 0;
                neg += d < 0;
            }
            if (pos && neg) return false;
            (neg ? back : front).push_back(u);
        }
        return true;
    }

    const std::vector<V3>& verts_;
    const std::vector<Tri>& tris_;
    int side_;
    std::vector<Node> nodes_;
};

// Scales to length 16384, the fixed-point 1.0, so a flat upward face gives (0, 16384, 0). The
// vector must not be zero.
TerrainPoint UnitNormal(V3 n) {
    const double len = std::sqrt(double(n.x) * double(n.x) + double(n.y) * double(n.y) + double(n.z) * double(n.z));
    auto c = [&](int64_t v) { return int16_t(std::lround(double(v) * 16384.0 / len)); };
    return TerrainPoint{c(n.x), c(n.y), c(n.z)};
}

} // namespace

Palette MakePalette(const TerrainParams& params) {
    Palette p;
    for (int g = 0; g < kGroundCount; ++g) {
        p.first[size_t(g)] = int(p.colours.size());
        p.count[size_t(g)] = int(params.colours[size_t(g)].size());
        for (const Rgb& c : params.colours[size_t(g)]) p.colours.push_back(formats::TerrainColour{c.r, c.g, c.b, 0, 0});
    }
    return p;
}

// Each far distance equals the next level's near distance, so the ranges meet without gap or
// overlap; change both functions together.
int32_t LevelNear(int level) { return level == 0 ? 0 : level == 1 ? 422400 : 897600; }
int32_t LevelFar(int level) { return level == 0 ? 422400 : level == 1 ? 897600 : 1372800; }

TerrainShape BuildTileShape(const HeightField& field, const TerrainParams& params, const Palette& palette,
                            const TileSpec& tile) {
    // With 12 cells, level 2 takes every fourth grid point and has 3 cells a side. If step did not
    // divide params.cells, the mesh would stop short of the tile's far edge.
    const int step = 1 << tile.level;
    const int side = params.cells / step;         // cells per side at this level
    const int i0 = tile.column * params.cells, j0 = tile.row * params.cells;
    const int32_t unit = int32_t(1) << tile.shift;

    // Vertices: the level's grid, row by row (z), in shape units.
    std::vector<V3> verts;
    std::vector<uint8_t> wet;
    for (int v = 0; v <= side; ++v)
        for (int u = 0; u <= side; ++u) {
            const int i = i0 + u * step, j = j0 + v * step;
            // Division rounds toward zero, unlike a shift: with unit 8, -9 becomes -1. Normals are
            // computed from these rounded points, so they fit the stored shape.
            verts.push_back(V3{(field.Coord(i) - tile.centreX) / unit, field.Height(i, j) / unit,
                               (field.Coord(j) - tile.centreZ) / unit});
            wet.push_back(field.Water(i, j));
        }
    auto at = [&](int u, int v) { return v * (side + 1) + u; };

    // Two triangles per cell, cut along the diagonal whose ends differ less in height.
    std::vector<Tri> tris;
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u) {
            const int a = at(u, v), b = at(u + 1, v), c = at(u, v + 1), d = at(u + 1, v + 1);
            std::array<std::array<int, 3>, 2> pair;
            // Corner heights a 10, b 0, c 30, d 12 differ by 2 along a-d and by 30 along b-c, so
            // a-d is cut; a tie also takes a-d.
            if (std::llabs(verts[size_t(a)].y - verts[size_t(d)].y) <= std::llabs(verts[size_t(b)].y - verts[size_t(c)].y))
                pair = {{{a, b, d}, {a, d, c}}};
            else
                pair = {{{a, b, c}, {b, d, c}}};
            for (auto& tv : pair) {
                Tri t;
                t.cu = u;
                t.cv = v;
                V3 n = Cross(Sub(verts[size_t(tv[1])], verts[size_t(tv[0])]), Sub(verts[size_t(tv[2])], verts[size_t(tv[0])]));
                // Corners and normal are flipped together to keep the winding in step with the
                // normal. On a flat unit cell with x and z growing, a, b, d gives y = -1 and
                // becomes a, d, b.
                if (n.y < 0) {
                    std::swap(tv[1], tv[2]);
                    n = V3{-n.x, -n.y, -n.z};
                }
                t.v = tv;
                t.normal = n;
                int64_t cx = 0, cy = 0, cz = 0;
                int wetCount = 0;
                for (int k : tv) {
                    cx += verts[size_t(k)].x;
                    cy += verts[size_t(k)].y;
                    cz += verts[size_t(k)].z;
                    wetCount += wet[size_t(k)];
                }
                const TerrainPoint un = UnitNormal(n);
                // Per mille, like params.steepSlope: a flat face gives 1000, a 45 degree slope
                // 11585 * 1000 / 16384 = 707.
                const int normalY = int(int64_t(un.y) * 1000 / 16384);
                t.x = int32_t(tile.centreX + cx * unit / 3);
                t.z = int32_t(tile.centreZ + cz * unit / 3);
                t.ground = field.Classify(t.x, t.z, int32_t(cy * unit / 3), normalY, wetCount == 3, wetCount > 0);
                t.base = wetCount == 0;
                for (int k : tv) {
                    const V3& p = verts[size_t(k)];
                    const int64_t x = tile.centreX + p.x * unit, z = tile.centreZ + p.z * unit;
                    // The squares need 64 bits: the default radius of 79200 already gives about
                    // 6.3 billion.
                    const int64_t r = params.flatRadius;
                    t.base = t.base && p.y == 0 && x * x + z * z <= r * r;
                }
                tris.push_back(t);
            }
        }

    std::vector<int> all(tris.size());
    for (size_t k = 0; k < all.size(); ++k) all[k] = int(k);
    Builder builder(verts, tris, side);
    const int root = builder.Build(all);
    const std::vector<Node>& nodes = builder.Nodes();
    if (nodes.size() > size_t(tdb::kMaxShapeFaces))
        throw std::runtime_error("tile shape of " + std::to_string(nodes.size()) + " faces is above the limit of " +
                                 std::to_string(tdb::kMaxShapeFaces) + ": use fewer cells per tile");
    // Each face adds its own normal to the points, so vertices and nodes count together here.
    if (verts.size() + nodes.size() > size_t(tdb::kMaxShapePoints))
        throw std::runtime_error("tile shape has too many points: use fewer cells per tile");

    // Number the faces in pre-order, so that the root is face 0.
    std::vector<int> order, number(nodes.size(), -1);
    std::vector<int> stack{root};
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        number[size_t(n)] = int(order.size());
        order.push_back(n);
        // Back is pushed first so that front is popped first; a front child is numbered right
        // after its parent.
        if (nodes[size_t(n)].back >= 0) stack.push_back(nodes[size_t(n)].back);
        if (nodes[size_t(n)].front >= 0) stack.push_back(nodes[size_t(n)].front);
    }

    TerrainShape shape;
    shape.record.nearDistance = LevelNear(tile.level);
    shape.record.farDistance = LevelFar(tile.level);
    shape.record.scaleExponent = int16_t(-tile.shift);
    shape.record.chainHeads = int16_t(order.size());  // every face its own chain
    // The casts need a large enough tile.shift: 79200, half a default tile, fits int16 at shift 2
    // as 19800 but not at shift 1 as 39600.
    for (const V3& p : verts) shape.points.push_back(TerrainPoint{int16_t(p.x), int16_t(p.y), int16_t(p.z)});
    for (int n : order) {
        const Node& node = nodes[size_t(n)];
        TerrainShape::Face face;
        // 0 can mean "no child" because face 0 is the root, which is nobody's child.
        face.record.front = int16_t(node.front >= 0 ? number[size_t(node.front)] : 0);
        face.record.back = int16_t(node.back >= 0 ? number[size_t(node.back)] : 0);
        TerrainPoint normal;
        if (node.tri >= 0) {
            const Tri& t = tris[size_t(node.tri)];
            const int g = int(t.ground);
            // The air base's flat ground is felt as the plane y = 0 with
            // the runway and buildings standing on it (their surfaces under
            // wheels and skids): its faces are drawn and stood on, but not
            // solid.
            face.record.flags = t.base ? uint16_t(0) : tdb::kFaceSolid;
            face.record.colour = uint16_t(palette.first[size_t(g)] + field.Variant(t.x, t.z, palette.count[size_t(g)]));
            face.record.surface = GroundSurfaceKind(t.ground);
            for (int k : t.v) face.indices.push_back(uint16_t(k));
            normal = UnitNormal(t.normal);
        } else {
            face.record.flags = tdb::kFaceHidden;
            if (node.axis == 0) {
                // Two grid points on the line describe the vertical face; its normal along x goes
                // with Build's front set, the cells at or beyond the line.
                face.indices = {uint16_t(at(node.line, node.from)), uint16_t(at(node.line, node.to))};
                normal = TerrainPoint{16384, 0, 0};
            } else {
                face.indices = {uint16_t(at(node.from, node.line)), uint16_t(at(node.to, node.line))};
                normal = TerrainPoint{0, 0, 16384};
            }
        }
        shape.faces.push_back(std::move(face));
        // Normals follow the vertices in face order, so the normal of face k is point verts.size()
        // + k.
        shape.points.push_back(normal);
    }
    return shape;
}

} // namespace zevterrain
