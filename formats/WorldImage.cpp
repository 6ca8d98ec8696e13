/*
 * Converts between a tree of nodes and shapes held in vectors and a flat byte image whose records
 * point to each other by offset. Writing takes two passes: the first checks the tree and gives
 * every block its offset, the second fills a zeroed buffer of exactly the resulting size. Parsing
 * has the image validated, gathers the offsets reachable from the root and numbers them in
 * ascending order to get vector indices. A shared helper counts the nodes below each node and
 * refuses cycles and bad child indices; the writer and the numbered walk run it before they follow
 * child references.
 */
#include "formats/WorldImage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace formats {

// The text runs from the atom to the next NUL, or to the end of the pool when none follows. An
// atom inside a name gives the rest of that name: with the bytes a, b, NUL, atom 1 gives "b". The
// view points into the pool and dies with it.
std::string_view WorldImage::text(uint16_t atom) const {
    if (atom >= pool.size()) return {};
    const char* start = reinterpret_cast<const char*>(pool.data()) + atom;
    const void* nul = std::memchr(start, 0, pool.size() - atom);
    return nul ? std::string_view(start, size_t(static_cast<const char*>(nul) - start))
               : std::string_view(start, pool.size() - atom);
}

// Steps from name to name by adding the length of each text and its NUL, so only first bytes of
// names are tried: for a, b, NUL, c, NUL those are atoms 0 and 3. Of two equal names the first is
// found.
std::optional<uint16_t> WorldImage::findAtom(std::string_view name) const {
    size_t at = 0;
    while (at < pool.size()) {
        std::string_view s = text(uint16_t(at));
        if (s == name) return uint16_t(at);
        at += s.size() + 1;
    }
    return std::nullopt;
}

namespace {

[[noreturn]] void Refuse(const std::string& msg) { throw FormatError("world image writer: " + msg); }

// Descendant counts of every node (a shared node counted under each parent);
// refuses a group that contains itself.
std::vector<uint64_t> AllDescendantCounts(const WorldImage& t) {
    std::vector<uint64_t> below(t.nodes.size(), 0);
    // 0 is unvisited, 1 on the current path, 2 finished. Meeting a 1 again means a cycle; a 2 lets
    // the count of a shared node be reused without walking its subtree again.
    std::vector<uint8_t> state(t.nodes.size(), 0);
    // An explicit stack, so that a deeply nested tree does not use up the call stack. "next" is
    // the child entry to try when the node is on top again.
    struct Frame {
        uint32_t node;
        size_t next;
    };
    // Starting from every index also covers nodes that the root does not reach; the writer lays
    // those out too.
    for (uint32_t start = 0; start < t.nodes.size(); ++start) {
        if (state[start]) continue;
        std::vector<Frame> stack{{start, 0}};
        state[start] = 1;
        while (!stack.empty()) {
            Frame& f = stack.back();
            const WorldNode& n = t.nodes[f.node];
            if (!n.isGroup() || f.next == n.children.size()) {
                state[f.node] = 2;
                // Copied first, because pop_back() ends the life of the frame that f refers to.
                const uint32_t done = f.node;
                stack.pop_back();
                if (!stack.empty()) {
                    uint64_t& b = below[stack.back().node];
                    // Sharing can double the count at each level (a chain of groups that each list
                    // the next one twice), which would overflow 64 bits. The cap of 2^40 prevents
                    // that and still lies above UINT32_MAX, so the callers' limit checks catch a
                    // capped count.
                    b = std::min<uint64_t>(b + 1 + below[done], uint64_t(1) << 40);
                }
                continue;
            }
            // "next" moves on before the push_back() below, which may reallocate the stack and
            // leave f dangling; f must not be used after it.
            const uint32_t c = n.children[f.next++].node;
            if (c >= t.nodes.size()) Refuse("child refers to node " + std::to_string(c) + " of " + std::to_string(t.nodes.size()));
            if (state[c] == 1) Refuse("node " + std::to_string(c) + " contains itself");
            if (state[c] == 2) {
                uint64_t& b = below[f.node];
                b = std::min<uint64_t>(b + 1 + below[c], uint64_t(1) << 40);
                continue;
            }
            state[c] = 1;
            stack.push_back({c, 0});
        }
    }
    return below;
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

// A buffer of fixed size, written by absolute offset in any order. It starts as zeros, so padding
// and fields that are not written come out as 0.
class Out {
public:
    explicit Out(size_t n) : buf_(n, 0) {}
    void u8(size_t off, uint8_t v) { buf_.at(off) = v; }
    void u16(size_t off, uint16_t v) { check(off, 2); StoreU16(&buf_[off], v); }
    void u32(size_t off, uint32_t v) { check(off, 4); StoreU32(&buf_[off], v); }
    // The flags take bytes 0 and 1, the nine 16-bit values bytes 2 to 19 and the three 32-bit
    // coordinates bytes 20 to 31. ImageBytes::placement reads the same offsets, so the two must
    // change together.
    void placement(size_t off, const Placement& p) {
        u16(off, p.axisFlags);
        for (int i = 0; i < 9; ++i) u16(off + 2 + 2 * size_t(i), uint16_t(p.m[i]));
        u32(off + 20, uint32_t(p.x));
        u32(off + 24, uint32_t(p.y));
        u32(off + 28, uint32_t(p.z));
    }
    void point(size_t off, const Point3& p) {
        u16(off, uint16_t(p.x));
        u16(off + 2, uint16_t(p.y));
        u16(off + 4, uint16_t(p.z));
    }
    std::vector<uint8_t> take() { return std::move(buf_); }

private:
    void check(size_t off, size_t n) const {
        // Compares by subtraction, because off + n could wrap round for a huge offset.
        if (off > buf_.size() || n > buf_.size() - off) Refuse("layout overrun");
    }
    std::vector<uint8_t> buf_;
};

// Guards the count fields, which are 16 bits wide: without it a later cast would store a count of
// 65537 as 1.
void CheckCount(size_t n, size_t max, const std::string& what) {
    if (n > max) Refuse(what + " " + std::to_string(n) + " exceeds " + std::to_string(max));
}

} // namespace

uint32_t DescendantCount(const WorldImage& image, uint32_t node) {
    // Every call counts the whole tree, so a cycle anywhere in it is refused, not just one below
    // this node. An index past the end makes at() throw std::out_of_range.
    const uint64_t n = AllDescendantCounts(image).at(node);
    if (n > UINT32_MAX) Refuse("more than 2^32 nodes below node " + std::to_string(node));
    return uint32_t(n);
}

std::vector<uint8_t> WriteWorldImage(const WorldImage& t) {
    if (t.root >= t.nodes.size() || !t.nodes[t.root].isGroup()) Refuse("the root is not a group node");
    CheckCount(t.pool.size(), 0xFFFF, "string pool length");
    CheckCount(t.colours.size(), 0xFFFF, "colour count");
    // Must come before the layout: it also refuses child indices past the end, and the second pass
    // looks up nodeOff by those indices without a check.
    const std::vector<uint64_t> below = AllDescendantCounts(t);

    // Layout.
    size_t off = kWorldHeaderSize;
    // An empty block takes no room and gets offset 0, which cannot be confused with a real block
    // because the header lies there.
    const size_t poolOff = t.pool.empty() ? 0 : off;
    off = Align4(off + t.pool.size());
    const size_t colourOff = t.colours.empty() ? 0 : off;
    off = Align4(off + t.colours.size() * kColourEntrySize);

    // All offsets are settled before a byte is written, since a child entry may point to a node
    // later in the vector and definitions point to shapes that lie behind all the nodes.
    std::vector<size_t> nodeOff(t.nodes.size()), childOff(t.nodes.size()), propOff(t.nodes.size());
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        const WorldNode& n = t.nodes[i];
        const std::string what = "node " + std::to_string(i);
        if (n.type != kGroupNode && n.type != kDefinitionNode) Refuse(what + " has type " + std::to_string(n.type));
        CheckCount(n.properties.size(), 0xFFFF, what + " property count");
        CheckCount(n.children.size(), 0xFFFF, what + " child count");
        // A definition record has no child table to write them to, and the descendant count passes
        // over them without checking their indices.
        if (!n.isGroup() && !n.children.empty()) Refuse(what + " is a definition with children");
        if (n.isGroup() && below[i] > UINT32_MAX) Refuse(what + " has more than 2^32 descendants");
        // -1 stands for no shape at that level. Anything lower, or past the end, has no record to
        // point to.
        for (int32_t s : n.shapes)
            if (s < -1 || s >= int32_t(t.shapes.size())) Refuse(what + " refers to shape " + std::to_string(s));
        nodeOff[i] = off;
        off += n.isGroup() ? kGroupNodeSize : kDefinitionNodeSize;
        childOff[i] = n.children.empty() ? 0 : off;
        off += n.children.size() * kChildEntrySize;
        propOff[i] = n.properties.empty() ? 0 : off;
        for (const Property& p : n.properties) {
            CheckCount(p.values.size(), 0xFFFF, what + " value count");
            // An entry is a 2-byte keyword, a 2-byte value count and 4 bytes for each value, so
            // three values make 16 bytes.
            off += 4 + 4 * p.values.size();
        }
    }
    // "lists" has one offset per face, in face order, with 0 for a face that has no indices.
    struct ShapeLayout {
        size_t record, points, faces;
        std::vector<size_t> lists;
    };
    std::vector<ShapeLayout> shapeOff(t.shapes.size());
    for (size_t i = 0; i < t.shapes.size(); ++i) {
        const Shape& s = t.shapes[i];
        const std::string what = "shape " + std::to_string(i);
        // Half the 16-bit range, because the validator reads these counts as signed and refuses
        // negative ones.
        CheckCount(s.vertices.size(), 0x7FFF, what + " vertex count");
        CheckCount(s.faces.size(), 0x7FFF, what + " face count");
        if (s.normals.size() != s.faces.size()) Refuse(what + " needs one normal per face");
        if (s.chainHeads < 0 || size_t(s.chainHeads) > s.faces.size()) Refuse(what + " chain-head count out of range");
        ShapeLayout& l = shapeOff[i];
        l.record = off;
        off += kShapeRecordSize;
        // One array holds the vertices and then the normals: 8 vertices and 6 faces make 14
        // points, and the normal of face 2 is point 10.
        const size_t points = s.vertices.size() + s.normals.size();
        l.points = points ? off : 0;
        off = Align4(off + points * kPointSize);
        l.faces = s.faces.empty() ? 0 : off;
        off = Align4(off + s.faces.size() * kFaceRecordSize);
        for (const Face& f : s.faces) {
            CheckCount(f.indices.size(), 0x7FFF, what + " face vertex count");
            l.lists.push_back(f.indices.empty() ? 0 : off);
            // An index takes 2 bytes, so a face with three needs 6, padded to 8.
            off = Align4(off + f.indices.size() * 2);
        }
    }
    // No offset stored below is greater than the final one, so this single test covers all their
    // casts to uint32_t.
    if (off > UINT32_MAX) Refuse("image larger than 4 GiB");

    Out out(off);
    out.u32(0, t.freeWord);
    out.u32(4, uint32_t(nodeOff[t.root]));
    out.u16(8, uint16_t(t.pool.size()));
    out.u32(10, uint32_t(poolOff));
    out.u16(14, uint16_t(t.colours.size()));
    out.u32(16, uint32_t(colourOff));
    for (size_t i = 0; i < t.pool.size(); ++i) out.u8(poolOff + i, t.pool[i]);
    for (size_t i = 0; i < t.colours.size(); ++i) {
        const ColourEntry& c = t.colours[i];
        const size_t at = colourOff + i * kColourEntrySize;
        out.u8(at, c.red);
        out.u8(at + 1, c.green);
        out.u8(at + 2, c.blue);
        out.u8(at + 3, c.flag);
        out.u16(at + 4, c.name);
    }
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        const WorldNode& n = t.nodes[i];
        const size_t at = nodeOff[i];
        // The byte after the type is left at 0, as the validator demands of every node.
        out.u8(at, n.type);
        out.u16(at + 2, n.name);
        if (n.isGroup()) {
            out.u16(at + 4, uint16_t(n.children.size()));
            out.u16(at + 6, uint16_t(n.properties.size()));
            out.u32(at + 8, uint32_t(below[i]));
            out.u32(at + 12, uint32_t(childOff[i]));
            out.u32(at + 16, uint32_t(propOff[i]));
            out.u32(at + 20, uint32_t(n.nearRange));
            out.u32(at + 24, uint32_t(n.innerRange));
            out.u32(at + 28, uint32_t(n.farRange));
            for (size_t c = 0; c < n.children.size(); ++c) {
                const size_t e = childOff[i] + c * kChildEntrySize;
                out.placement(e, n.children[c].placement);
                out.u32(e + kPlacementSize, uint32_t(nodeOff[n.children[c].node]));
            }
        } else {
            out.u16(at + 4, n.initialFlags);
            out.u16(at + 6, uint16_t(n.properties.size()));
            out.u32(at + 8, uint32_t(n.size));
            out.u32(at + 12, uint32_t(n.nearRange));
            out.u32(at + 16, uint32_t(n.farRange));
            // Offset 0 in the record says that a level has no shape; the parser turns it back into
            // -1.
            for (int level = 0; level < 3; ++level)
                out.u32(at + 20 + 4 * size_t(level),
                        n.shapes[size_t(level)] < 0 ? 0 : uint32_t(shapeOff[size_t(n.shapes[size_t(level)])].record));
            out.u32(at + 32, uint32_t(propOff[i]));
        }
        size_t p = propOff[i];
        for (const Property& prop : n.properties) {
            out.u16(p, prop.keyword);
            out.u16(p + 2, uint16_t(prop.values.size()));
            for (size_t v = 0; v < prop.values.size(); ++v) out.u32(p + 4 + 4 * v, prop.values[v]);
            p += 4 + 4 * prop.values.size();
        }
    }
    for (size_t i = 0; i < t.shapes.size(); ++i) {
        const Shape& s = t.shapes[i];
        const ShapeLayout& l = shapeOff[i];
        // The first four bytes of the record stay 0. The validator refuses a shape whose second
        // byte is set.
        out.u32(l.record + 4, uint32_t(s.nearDistance));
        out.u32(l.record + 8, uint32_t(s.farDistance));
        out.u16(l.record + 12, uint16_t(s.vertices.size()));
        out.u16(l.record + 14, uint16_t(s.scaleExponent));
        out.u32(l.record + 16, uint32_t(l.points));
        out.u16(l.record + 20, uint16_t(s.chainHeads));
        out.u16(l.record + 22, uint16_t(s.faces.size()));
        out.u32(l.record + 24, uint32_t(l.faces));
        size_t p = l.points;
        for (const Point3& v : s.vertices) out.point(p, v), p += kPointSize;
        for (const Point3& v : s.normals) out.point(p, v), p += kPointSize;
        for (size_t f = 0; f < s.faces.size(); ++f) {
            const Face& face = s.faces[f];
            const size_t at = l.faces + f * kFaceRecordSize;
            out.u16(at, face.flags);
            out.u16(at + 2, face.colour);
            out.u32(at + 4, uint32_t(l.lists[f]));
            out.u16(at + 8, uint16_t(face.indices.size()));
            out.u16(at + 10, uint16_t(face.frontChild));
            out.u16(at + 12, uint16_t(face.backChild));
            out.u16(at + 14, uint16_t(face.nextFace));
            out.u8(at + 16, face.surface);
            for (size_t k = 0; k < face.indices.size(); ++k) out.u16(l.lists[f] + 2 * k, uint16_t(face.indices[k]));
        }
    }
    return out.take();
}

WorldImage ParseWorldImage(std::span<const uint8_t> bytes) {
    // Throws FormatError for a malformed image. The code below follows offsets without checking
    // them itself, so this has to come first.
    ValidateWorldImage(bytes);
    WorldImageView v(bytes);

    // Every node and shape reachable from the root, numbered by offset.
    std::set<uint32_t> nodeSet{v.rootOffset()}, shapeSet;
    std::vector<uint32_t> todo{v.rootOffset()};
    while (!todo.empty()) {
        const uint32_t off = todo.back();
        todo.pop_back();
        if (v.nodeType(off) == kGroupNode) {
            GroupView g = v.group(off);
            for (uint16_t i = 0; i < g.childCount(); ++i) {
                const uint32_t c = g.child(i).node;
                // insert() tells whether the offset is new, so a node shared by several groups is
                // opened once.
                if (nodeSet.insert(c).second) todo.push_back(c);
            }
        } else {
            DefinitionView d = v.definition(off);
            for (int level = 0; level < 3; ++level)
                if (d.shapeOffset(level)) shapeSet.insert(d.shapeOffset(level));
        }
    }
    std::map<uint32_t, uint32_t> nodeIndex, shapeIndex;
    // The sets run in ascending order and size() is taken before the insertion, so offsets 40, 72
    // and 100 become indices 0, 1 and 2.
    for (uint32_t off : nodeSet) nodeIndex.emplace(off, uint32_t(nodeIndex.size()));
    for (uint32_t off : shapeSet) shapeIndex.emplace(off, uint32_t(shapeIndex.size()));

    auto props = [](const PropertyListView& list) {
        std::vector<Property> out;
        for (PropertyView p : list) {
            Property prop{p.keyword(), {}};
            for (uint16_t i = 0; i < p.valueCount(); ++i) prop.values.push_back(p.value(i));
            out.push_back(std::move(prop));
        }
        return out;
    };

    WorldImage t;
    t.freeWord = v.freeWord();
    const auto pool = v.bytes().data() + v.poolOffset();
    // The pool is copied whole, which keeps every atom valid as it stands.
    t.pool.assign(pool, pool + v.poolLength());
    for (uint16_t i = 0; i < v.colourCount(); ++i) t.colours.push_back(v.colour(i));
    t.root = nodeIndex.at(v.rootOffset());
    // Ascending order pushes each node at exactly the index that nodeIndex gave it; any other
    // order would break the child references and the root. The shapes below rely on the same rule.
    for (const auto& [off, index] : nodeIndex) {
        WorldNode n;
        n.type = v.nodeType(off);
        n.name = v.nodeName(off);
        if (n.isGroup()) {
            GroupView g = v.group(off);
            n.properties = props(g.properties());
            n.nearRange = g.nearRange();
            n.innerRange = g.innerRange();
            n.farRange = g.farRange();
            for (uint16_t i = 0; i < g.childCount(); ++i) {
                const ChildEntryView e = g.child(i);
                n.children.push_back({e.placement, nodeIndex.at(e.node)});
            }
        } else {
            DefinitionView d = v.definition(off);
            n.properties = props(d.properties());
            n.initialFlags = d.initialFlags();
            n.size = d.size();
            n.nearRange = d.nearRange();
            n.farRange = d.farRange();
            for (int level = 0; level < 3; ++level)
                if (d.shapeOffset(level)) n.shapes[size_t(level)] = int32_t(shapeIndex.at(d.shapeOffset(level)));
        }
        t.nodes.push_back(std::move(n));
    }
    for (const auto& [off, index] : shapeIndex) {
        ShapeView s = v.shape(off);
        Shape shape;
        shape.nearDistance = s.nearDistance();
        shape.farDistance = s.farDistance();
        shape.scaleExponent = s.scaleExponent();
        shape.chainHeads = s.chainHeadCount();
        for (int i = 0; i < s.vertexCount(); ++i) shape.vertices.push_back(s.point(i));
        for (int f = 0; f < s.faceCount(); ++f) {
            // Normals follow the vertices in the point array, one for each face.
            shape.normals.push_back(s.point(s.vertexCount() + f));
            FaceView fv = s.face(f);
            Face face;
            face.flags = fv.flags();
            face.colour = fv.colour();
            for (int k = 0; k < fv.vertexCount(); ++k) face.indices.push_back(fv.index(k));
            face.frontChild = fv.frontChild();
            face.backChild = fv.backChild();
            face.nextFace = fv.nextFace();
            face.surface = fv.surface();
            shape.faces.push_back(std::move(face));
        }
        t.shapes.push_back(std::move(shape));
    }
    return t;
}

void WalkWorldImage(const WorldImage& t, uint32_t startGroup, uint32_t startIndex,
                    const std::function<bool(const WalkStep&)>& visit) {
    // Besides giving the counts, this refuses cycles and bad child indices, so the recursion below
    // ends and can index nodes directly.
    const std::vector<uint64_t> below = AllDescendantCounts(t);
    // One vector serves all steps and changes in place, so the span a visitor receives holds good
    // only during that call.
    std::vector<uint32_t> path{startGroup};
    if (!visit({startGroup, startIndex, 0, nullptr, path})) return;
    // Returns false when the visitor stopped the walk.
    std::function<bool(uint32_t, uint32_t, int)> walk = [&](uint32_t group, uint32_t index, int depth) {
        // i is the last number used so far. From index 10, a first child with 3 nodes below it
        // gets 11, those nodes get 12 to 14, i becomes 14 and the next child gets 15.
        uint32_t i = index;
        for (const ChildRef& c : t.nodes.at(group).children) {
            const uint32_t id = i + 1;
            path.push_back(c.node);
            if (!visit({c.node, id, depth + 1, &c.placement, path})) return false;
            // When the walk is stopped the path is left as it is; every level above returns as
            // well, so it is not read again.
            if (t.nodes[c.node].isGroup() && !walk(c.node, id, depth + 1)) return false;
            path.pop_back();
            i = uint32_t(id + below[c.node]);
        }
        return true;
    };
    walk(startGroup, startIndex, 0);
}

} // namespace formats
