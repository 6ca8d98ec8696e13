/*
 * Converts a terrain data base between its little-endian bytes and structs. The reader's
 * constructor follows offsets from the header down a line of group nodes to the group that lists
 * the tiles; colours, tile entries and single tiles are then fetched on request through the same
 * source. A tile is checked and decoded into a reusable staging structure, which ReadTerrainDb
 * copies into vectors of the exact size. Writing goes the other way in two passes, first giving
 * each part an offset, then encoding it there, and WriteTerrainDb reads the result back so that it
 * meets the reader's checks.
 */
#include "formats/TerrainDb.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace formats {

using namespace terrain;

namespace {

[[noreturn]] void Fail(const std::string& what) { throw FormatError("terrain data base: " + what); }

std::string At(uint64_t offset) { return " at offset " + std::to_string(offset); }

// Flags sit at byte 0, the nine 16-bit values of m at 2 to 19 and x, y, z from 20, 32 bytes in
// all; the entry's node offset follows directly. EncodePlacement must keep the same positions.
void DecodePlacement(const uint8_t* p, TerrainPlacement& pl) {
    pl.flags = LoadU16(p);
    for (size_t i = 0; i < 9; ++i) pl.m[i] = LoadI16(p + 2 + 2 * i);
    pl.x = LoadI32(p + 20);
    pl.y = LoadI32(p + 24);
    pl.z = LoadI32(p + 28);
}

void EncodePlacement(const TerrainPlacement& pl, uint8_t* p) {
    StoreU16(p, pl.flags);
    for (size_t i = 0; i < 9; ++i) StoreU16(p + 2 + 2 * i, uint16_t(pl.m[i]));
    StoreU32(p + 20, uint32_t(pl.x));
    StoreU32(p + 24, uint32_t(pl.y));
    StoreU32(p + 28, uint32_t(pl.z));
}

// Do [a, a + an) and [b, b + bn) share a byte?
bool Overlap(uint64_t a, uint64_t an, uint64_t b, uint64_t bn) { return a < b + bn && b < a + an; }

} // namespace

// The fields are packed: the 32-bit pool offset starts at byte 10, where a struct with natural
// alignment would not put it. Hence the load at a fixed position for each field; any change here
// needs its twin in EncodeTerrainHeader.
TerrainHeader DecodeTerrainHeader(const uint8_t* p) {
    TerrainHeader h;
    h.tag = LoadU32(p);
    h.rootOffset = LoadU32(p + 4);
    h.poolLength = LoadU16(p + 8);
    h.poolOffset = LoadU32(p + 10);
    h.colourCount = LoadU16(p + 14);
    h.colourOffset = LoadU32(p + 16);
    return h;
}

void EncodeTerrainHeader(const TerrainHeader& h, uint8_t* p) {
    StoreU32(p, h.tag);
    StoreU32(p + 4, h.rootOffset);
    StoreU16(p + 8, h.poolLength);
    StoreU32(p + 10, h.poolOffset);
    StoreU16(p + 14, h.colourCount);
    StoreU32(p + 16, h.colourOffset);
}

// Decodes only, without judging the values; p must hold 32 bytes. The constructor tests the type
// and counts.
TerrainGroupNode DecodeTerrainGroup(const uint8_t* p) {
    TerrainGroupNode g;
    g.type = p[0];
    g.flags = p[1];
    g.name = LoadU16(p + 2);
    g.childCount = LoadU16(p + 4);
    g.propertyCount = LoadU16(p + 6);
    g.descendants = LoadU32(p + 8);
    g.childOffset = LoadU32(p + 12);
    g.propertyOffset = LoadU32(p + 16);
    g.nearRange = LoadI32(p + 20);
    g.innerRange = LoadI32(p + 24);
    g.farRange = LoadI32(p + 28);
    return g;
}

void EncodeTerrainGroup(const TerrainGroupNode& g, uint8_t* p) {
    p[0] = g.type;
    p[1] = g.flags;
    StoreU16(p + 2, g.name);
    StoreU16(p + 4, g.childCount);
    StoreU16(p + 6, g.propertyCount);
    StoreU32(p + 8, g.descendants);
    StoreU32(p + 12, g.childOffset);
    StoreU32(p + 16, g.propertyOffset);
    StoreU32(p + 20, uint32_t(g.nearRange));
    StoreU32(p + 24, uint32_t(g.innerRange));
    StoreU32(p + 28, uint32_t(g.farRange));
}

TerrainObjectNode DecodeTerrainObject(const uint8_t* p) {
    TerrainObjectNode o;
    o.type = p[0];
    o.flags = p[1];
    o.name = LoadU16(p + 2);
    o.initialFlags = LoadU16(p + 4);
    o.propertyCount = LoadU16(p + 6);
    o.size = LoadI32(p + 8);
    o.nearRange = LoadI32(p + 12);
    o.farRange = LoadI32(p + 16);
    // The offsets start at 20 and the property offset is fixed at 32, which leaves room for
    // exactly three levels of 4 bytes.
    for (size_t k = 0; k < kLevels; ++k) o.shapeOffset[k] = LoadU32(p + 20 + 4 * k);
    o.propertyOffset = LoadU32(p + 32);
    return o;
}

void EncodeTerrainObject(const TerrainObjectNode& o, uint8_t* p) {
    p[0] = o.type;
    p[1] = o.flags;
    StoreU16(p + 2, o.name);
    StoreU16(p + 4, o.initialFlags);
    StoreU16(p + 6, o.propertyCount);
    StoreU32(p + 8, uint32_t(o.size));
    StoreU32(p + 12, uint32_t(o.nearRange));
    StoreU32(p + 16, uint32_t(o.farRange));
    for (size_t k = 0; k < kLevels; ++k) StoreU32(p + 20 + 4 * k, o.shapeOffset[k]);
    StoreU32(p + 32, o.propertyOffset);
}

TerrainChildEntry DecodeTerrainEntry(const uint8_t* p) {
    TerrainChildEntry e;
    DecodePlacement(p, e.placement);
    e.nodeOffset = LoadU32(p + 32);
    return e;
}

void EncodeTerrainEntry(const TerrainChildEntry& e, uint8_t* p) {
    EncodePlacement(e.placement, p);
    StoreU32(p + 32, e.nodeOffset);
}

// The counts are signed 16-bit values, so a stored FFFF arrives as -1; LoadShape refuses such
// counts before it uses them as sizes.
TerrainShapeRecord DecodeTerrainShape(const uint8_t* p) {
    TerrainShapeRecord s;
    s.head = LoadU32(p);
    s.nearDistance = LoadI32(p + 4);
    s.farDistance = LoadI32(p + 8);
    s.vertexCount = LoadI16(p + 12);
    s.scaleExponent = LoadI16(p + 14);
    s.pointOffset = LoadU32(p + 16);
    s.chainHeads = LoadI16(p + 20);
    s.faceCount = LoadI16(p + 22);
    s.faceOffset = LoadU32(p + 24);
    return s;
}

void EncodeTerrainShape(const TerrainShapeRecord& s, uint8_t* p) {
    StoreU32(p, s.head);
    StoreU32(p + 4, uint32_t(s.nearDistance));
    StoreU32(p + 8, uint32_t(s.farDistance));
    StoreU16(p + 12, uint16_t(s.vertexCount));
    StoreU16(p + 14, uint16_t(s.scaleExponent));
    StoreU32(p + 16, s.pointOffset);
    StoreU16(p + 20, uint16_t(s.chainHeads));
    StoreU16(p + 22, uint16_t(s.faceCount));
    StoreU32(p + 24, s.faceOffset);
}

// The links front, back and next are signed face numbers, and the walks in LoadShape take 0 or a
// negative value as no link.
TerrainFaceRecord DecodeTerrainFace(const uint8_t* p) {
    TerrainFaceRecord f;
    f.flags = LoadU16(p);
    f.colour = LoadU16(p + 2);
    f.indexOffset = LoadU32(p + 4);
    f.indexCount = LoadI16(p + 8);
    f.front = LoadI16(p + 10);
    f.back = LoadI16(p + 12);
    f.next = LoadI16(p + 14);
    f.surface = p[16];
    f.spare = p[17];
    return f;
}

void EncodeTerrainFace(const TerrainFaceRecord& f, uint8_t* p) {
    StoreU16(p, f.flags);
    StoreU16(p + 2, f.colour);
    StoreU32(p + 4, f.indexOffset);
    StoreU16(p + 8, uint16_t(f.indexCount));
    StoreU16(p + 10, uint16_t(f.front));
    StoreU16(p + 12, uint16_t(f.back));
    StoreU16(p + 14, uint16_t(f.next));
    p[16] = f.surface;
    p[17] = f.spare;
}

// ---------------------------------------------------------------------------
// Sources.

bool TerrainBufferSource::Seek(uint32_t offset) {
    // The end itself is a valid position, from which Read returns 0. Keeping pos_ within the size
    // also keeps the subtraction in Read from wrapping.
    if (offset > bytes_.size()) return false;
    pos_ = offset;
    return true;
}

size_t TerrainBufferSource::Read(void* out, size_t size) {
    // A request past the end gives a short count instead of an error; ReadExact turns that into a
    // refusal.
    const size_t n = std::min(size, bytes_.size() - pos_);
    if (n) std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

bool TerrainCallbackSource::Seek(uint32_t offset) {
    // The callback takes a signed offset, and anything above INT32_MAX would reach it as a
    // negative number.
    if (offset > uint32_t(INT32_MAX)) return false;
    return seek_(int32_t(offset), 0) == int32_t(offset);
}

size_t TerrainCallbackSource::Read(void* out, size_t size) {
    if (size > UINT32_MAX) return 0;
    const uint32_t got = read_(out, 1, uint32_t(size));
    // Clamped so that the result never exceeds the size asked for, whatever count the callback
    // reports.
    return std::min<size_t>(got, size);
}

// ---------------------------------------------------------------------------
// Reader.

void TerrainDbReader::ReadExact(uint64_t offset, void* out, size_t size, const char* what) {
    // Offsets arrive as 64 bits so that a base plus an index cannot wrap unnoticed: FFFFFFF0 plus
    // 36 is 100000014 in hex and is refused here, where a 32-bit sum would have become a
    // valid-looking 14.
    if (offset > UINT32_MAX || !source_.Seek(uint32_t(offset)))
        Fail(std::string(what) + " out of range" + At(offset));
    if (source_.Read(out, size) != size) {
        if (offset == 0) Fail(std::string(what) + " truncated");
        Fail(std::string(what) + " out of range" + At(offset) + " (" + std::to_string(size) + " bytes)");
    }
}

TerrainDbReader::TerrainDbReader(TerrainSource& source) : source_(source) {
    uint8_t buf[kEntrySize];
    ReadExact(0, buf, kHeaderSize, "header");
    header_ = DecodeTerrainHeader(buf);

    // Down from the root, three times through the first child entry.
    uint32_t offset = header_.rootOffset;
    // Level 0 is the root and level kGroupDepth the group whose children are the tiles. Only the
    // first child entry of each upper group is followed; further children are not read.
    for (int level = 0; level <= kGroupDepth; ++level) {
        const char* what = level == 0 ? "root group" : "group";
        if (offset < kHeaderSize) Fail(std::string(what) + " overlaps the header" + At(offset));
        // Compares with the groups already passed on the way down. Without it, a child entry
        // pointing back up would fill several levels with the same node.
        for (int up = 0; up < level; ++up)
            if (groupOffsets_[size_t(up)] == offset) Fail("cycle: group" + At(offset) + " is its own ancestor");
        ReadExact(offset, buf, kGroupSize, what);
        const TerrainGroupNode g = DecodeTerrainGroup(buf);
        if (g.type != 1)
            Fail(std::string(what) + At(offset) + " is not a group node (type " + std::to_string(g.type) + ")");
        groups_[size_t(level)] = g;
        groupOffsets_[size_t(level)] = offset;
        // Leaves before the child test, so a tile group with no children is accepted as an empty
        // tile list, while an upper group without children is refused.
        if (level == kGroupDepth) break;
        if (g.childCount == 0) Fail(std::string(what) + At(offset) + " has no children");
        ReadExact(g.childOffset, buf, kEntrySize, "child entry");
        const TerrainChildEntry e = DecodeTerrainEntry(buf);
        // A node laid over the very entry that names it would have its fields read from the
        // entry's bytes, so the two ranges must be apart.
        if (Overlap(e.nodeOffset, kGroupSize, g.childOffset, kEntrySize))
            Fail("child entry" + At(g.childOffset) + " points into itself");
        path_[size_t(level)] = e;
        offset = e.nodeOffset;
    }

    const TerrainGroupNode& tiles = groups_[kGroupDepth];
    // The unsigned count is reread as signed: 40000 becomes -25536 and is refused below. After
    // construction tileCount_ is therefore 0 to 32767, which ReadTileEntry and ReadTileEntries
    // rely on.
    tileCount_ = int16_t(tiles.childCount);
    if (tileCount_ < 0) Fail("tile count " + std::to_string(tiles.childCount) + " above 32767");
}

void TerrainDbReader::ReadColours(std::span<TerrainColour> out) {
    // The caller sizes the buffer from the header's colour count; both a shorter and a longer one
    // are refused.
    if (out.size() != header_.colourCount) Fail("colour buffer of the wrong size");
    if (out.empty()) return;
    uint8_t buf[kColourSize * 64];
    const uint64_t base = header_.colourOffset;
    for (size_t i = 0; i < out.size();) {
        // Reads at most 64 colours at a time into the stack buffer. A table of 150 takes three
        // reads, of 64, 64 and 22.
        const size_t n = std::min<size_t>(64, out.size() - i);
        ReadExact(base + kColourSize * i, buf, kColourSize * n, "colour table");
        for (size_t k = 0; k < n; ++k) {
            const uint8_t* p = buf + kColourSize * k;
            out[i + k] = TerrainColour{p[0], p[1], p[2], p[3], LoadU16(p + 4)};
        }
        i += n;
    }
}

TerrainChildEntry TerrainDbReader::ReadTileEntry(int32_t index) {
    if (index < 0 || index >= tileCount_) Fail("tile number " + std::to_string(index) + " out of range");
    // Widened before multiplying, so a tile list near the top of the 32-bit range runs into
    // ReadExact's limit instead of wrapping.
    const uint64_t at = uint64_t(groups_[kGroupDepth].childOffset) + uint64_t(kEntrySize) * uint64_t(index);
    uint8_t buf[kEntrySize];
    ReadExact(at, buf, kEntrySize, "tile list");
    const TerrainChildEntry e = DecodeTerrainEntry(buf);
    const TerrainPlacement& p = e.placement;
    // Only the position is bounded; the flags and the nine values of m pass through as stored.
    for (int32_t c : {p.x, p.y, p.z})
        if (c < -kMaxTileCoordinate || c > kMaxTileCoordinate)
            Fail("tile " + std::to_string(index) + " position " + std::to_string(c) + " out of range");
    // The upper limit is the same one that TerrainCallbackSource::Seek sets, so an accepted node
    // offset can be sought through either source.
    if (e.nodeOffset < kHeaderSize || e.nodeOffset > uint32_t(INT32_MAX))
        Fail("tile " + std::to_string(index) + " node offset " + std::to_string(e.nodeOffset) + " out of range");
    if (Overlap(e.nodeOffset, kObjectSize, at, kEntrySize)) Fail("child entry" + At(at) + " points into itself");
    return e;
}

void TerrainDbReader::ReadTileEntries(std::span<TerrainChildEntry> out) {
    if (out.size() != size_t(tileCount_)) Fail("tile buffer of the wrong size");
    for (size_t i = 0; i < out.size(); ++i) out[i] = ReadTileEntry(int32_t(i));
}

// Fills the caller's structure, which may be reused from tile to tile. Shapes of absent levels
// keep their former contents, so look at present before using one; after a FormatError the
// structure may be half filled.
void TerrainDbReader::LoadTile(uint32_t nodeOffset, TerrainTileData& out) {
    if (nodeOffset < kHeaderSize) Fail("tile node overlaps the header" + At(nodeOffset));
    uint8_t buf[kObjectSize];
    ReadExact(nodeOffset, buf, kObjectSize, "tile node");
    out.nodeOffset = nodeOffset;
    out.node = DecodeTerrainObject(buf);
    if (out.node.type != 2)
        Fail("tile node" + At(nodeOffset) + " is not an object node (type " + std::to_string(out.node.type) + ")");
    // Reset once per tile, not per shape: the levels append their index lists to one shared array.
    out.indexCount = 0;
    for (int k = 0; k < kLevels; ++k) {
        const uint32_t s = out.node.shapeOffset[size_t(k)];
        // A shape offset of 0 means that the tile has no shape at this level; LayoutTerrainDb
        // writes 0 for the same case.
        out.present[size_t(k)] = s != 0;
        if (s != 0) LoadShape(s, k, out);
    }
}

// The order matters: the counts are checked before they size any read or array access, and the
// face links before the two walks at the end follow them.
void TerrainDbReader::LoadShape(uint32_t offset, int level, TerrainTileData& out) {
    // The messages are made only for a refusal: reading allocates nothing.
    const auto where = [&] { return "shape" + At(offset) + " (level " + std::to_string(level) + ")"; };
    if (offset < kHeaderSize) Fail(where() + " overlaps the header");
    TerrainShapeData& shape = out.shapes[size_t(level)];
    uint8_t rec[kShapeSize];
    ReadExact(offset, rec, kShapeSize, "shape");
    const TerrainShapeRecord s = DecodeTerrainShape(rec);
    shape.record = s;
    if (s.vertexCount < 0) Fail(where() + ": vertex count " + std::to_string(s.vertexCount) + " is negative");
    if (s.faceCount <= 0) Fail(where() + ": face count " + std::to_string(s.faceCount) + " (a shape needs faces)");
    if (s.faceCount > kMaxShapeFaces)
        Fail(where() + ": face count " + std::to_string(s.faceCount) + " above " + std::to_string(kMaxShapeFaces));
    // The point array holds the vertices and then one normal for each face, so 8 vertices and 6
    // faces make 14 records. Both counts are known to be nonnegative here, and the sum is an int,
    // so it cannot overflow 16 bits.
    const int points = s.vertexCount + s.faceCount;
    if (points > kMaxShapePoints)
        Fail(where() + ": " + std::to_string(points) + " point records (vertices and normals) above " +
             std::to_string(kMaxShapePoints));
    if (s.scaleExponent < kMinScaleExponent || s.scaleExponent > kMaxScaleExponent)
        Fail(where() + ": scale exponent " + std::to_string(s.scaleExponent) + " out of range");
    if (s.chainHeads < 0 || s.chainHeads > s.faceCount)
        Fail(where() + ": chain-head count " + std::to_string(s.chainHeads) + " out of range");

    // Points and face records share one staging buffer.
    uint8_t buf[kPointSize * kMaxShapePoints];
    // The face records overwrite the points in this buffer once the points are decoded, so it must
    // hold whichever is larger.
    static_assert(sizeof(buf) >= kFaceSize * kMaxShapeFaces);
    ReadExact(s.pointOffset, buf, kPointSize * size_t(points), "point array");
    for (int i = 0; i < points; ++i) {
        const uint8_t* p = buf + kPointSize * size_t(i);
        shape.points[size_t(i)] = TerrainPoint{LoadI16(p), LoadI16(p + 2), LoadI16(p + 4)};
    }
    ReadExact(s.faceOffset, buf, kFaceSize * size_t(s.faceCount), "face records");
    // All records are decoded before the next loop starts, because that loop reads index lists
    // into the same buffer.
    for (int i = 0; i < s.faceCount; ++i) shape.faces[size_t(i)].record = DecodeTerrainFace(buf + kFaceSize * size_t(i));

    const int faces = s.faceCount;
    for (int i = 0; i < faces; ++i) {
        TerrainFace& face = shape.faces[size_t(i)];
        const TerrainFaceRecord& f = face.record;
        const auto fw = [&] { return where() + ", face " + std::to_string(i); };
        if (f.indexCount < 1 || f.indexCount > kMaxFaceIndices)
            Fail(fw() + ": " + std::to_string(f.indexCount) + " vertex indices (1 to " +
                 std::to_string(kMaxFaceIndices) + " allowed)");
        // out.indexCount already includes the earlier faces and levels, so this bounds the whole
        // tile and must come before the copy into out.indices.
        if (out.indexCount + f.indexCount > kMaxTileIndices)
            Fail("tile" + At(out.nodeOffset) + " has more than " + std::to_string(kMaxTileIndices) + " vertex indices");
        // With an empty colour table this refuses every face, since even colour 0 is then out of
        // range.
        if (f.colour >= header_.colourCount)
            Fail(fw() + ": colour " + std::to_string(f.colour) + " out of range (" +
                 std::to_string(header_.colourCount) + " colours)");
        // Only the upper end is tested; negative links stay in the record and mean no link to the
        // walks below.
        for (int16_t link : {f.front, f.back, f.next})
            if (link >= faces) Fail(fw() + ": face link " + std::to_string(link) + " out of range");
        ReadExact(f.indexOffset, buf, 2 * size_t(f.indexCount), "index list");
        // Where this face's list starts in the tile's shared array: lists of 4, 3 and 5 indices in
        // a tile's first shape start at 0, 4 and 7.
        face.firstIndex = uint16_t(out.indexCount);
        for (int k = 0; k < f.indexCount; ++k) {
            const uint16_t v = LoadU16(buf + 2 * k);
            // Limits indices to the vertices, so none can reach the normals stored behind them. As
            // each face needs at least one index, a shape with no vertices fails here.
            if (v >= uint16_t(s.vertexCount))
                Fail(fw() + ": vertex index " + std::to_string(v) + " out of range (" + std::to_string(s.vertexCount) +
                     " vertices)");
            out.indices[size_t(out.indexCount + k)] = v;
        }
        out.indexCount += f.indexCount;
    }

    // The BSP tree from face 0 must be a tree: a face reached twice means a
    // cycle (or a shared subtree), which would make the renderer's walk loop.
    // The staging buffer serves as the visit marks.
    uint8_t* seen = buf;
    // The buffer still holds index bytes, so the marks must be cleared; one byte for each face is
    // enough.
    std::memset(seen, 0, size_t(faces));
    int16_t stack[kMaxShapeFaces];
    int depth = 0;
    stack[depth++] = 0;
    // Faces are marked when pushed, not when popped. Each one therefore enters the stack at most
    // once, and kMaxShapeFaces places suffice.
    seen[0] = 1;
    while (depth > 0) {
        const TerrainFaceRecord& f = shape.faces[size_t(stack[--depth])].record;
        for (int16_t child : {f.front, f.back}) {
            // Face 0 is the root, so as a child it can only mean that this side is empty, just
            // like a negative value.
            if (child <= 0) continue;
            if (seen[child]) Fail(where() + ": BSP tree reaches face " + std::to_string(child) + " twice (cycle)");
            seen[child] = 1;
            stack[depth++] = child;
        }
    }
    // Chains must end: follow each chain, marking faces 2 while on the walk
    // and 3 once known to end.
    std::memset(seen, 0, size_t(faces));
    for (int start = 0; start < faces; ++start) {
        int i = start;
        // Stops at the end of the chain, at a face marked 3, whose rest is known to end, or at one
        // marked 2 in this same walk. For 1 to 2 to 3 and back to 1, the walk from 1 marks all
        // three and returns to a 2, which is a cycle.
        while (i > 0 && seen[i] == 0) {
            seen[i] = 2;
            i = shape.faces[size_t(i)].record.next;
        }
        if (i > 0 && seen[i] == 2) Fail(where() + ": chain of faces through face " + std::to_string(i) + " is a cycle");
        // Turns this walk's marks into 3 before the next start, or a later chain that joins this
        // one would be mistaken for a cycle. Two chains may share a tail. Each face is marked 2
        // once and 3 once, so the work grows only with the number of faces.
        for (i = start; i > 0 && seen[i] == 2; i = shape.faces[size_t(i)].record.next) seen[i] = 3;
    }
}

// ---------------------------------------------------------------------------
// Whole file.

TerrainDb ReadTerrainDb(TerrainSource& source) {
    TerrainDbReader reader(source);
    TerrainDb db;
    db.header = reader.Header();
    for (int i = 0; i <= kGroupDepth; ++i) db.groups[size_t(i)] = reader.Group(i);
    // One entry fewer than there are groups: entry i leads from group i to group i + 1.
    for (int i = 0; i < kGroupDepth; ++i) db.path[size_t(i)] = reader.PathEntry(i);
    db.colours.resize(reader.ColourCount());
    reader.ReadColours(db.colours);
    std::vector<TerrainChildEntry> entries(size_t(reader.TileCount()));
    reader.ReadTileEntries(entries);

    // One staging structure serves all the tiles; what is needed is copied out before the next
    // LoadTile overwrites it.
    auto data = std::make_unique<TerrainTileData>();
    db.tiles.reserve(entries.size());
    for (const TerrainChildEntry& e : entries) {
        reader.LoadTile(e.nodeOffset, *data);
        TerrainTile tile;
        tile.entry = e;
        tile.node = data->node;
        for (size_t k = 0; k < kLevels; ++k) {
            if (!data->present[k]) continue;
            const TerrainShapeData& sd = data->shapes[k];
            TerrainShape shape;
            shape.record = sd.record;
            const size_t points = size_t(sd.record.vertexCount) + size_t(sd.record.faceCount);
            // Copies only the points in use, vertices then normals, as the fixed array may hold
            // leftovers of an earlier tile behind them.
            shape.points.assign(sd.points.begin(), sd.points.begin() + ptrdiff_t(points));
            shape.faces.resize(size_t(sd.record.faceCount));
            for (size_t i = 0; i < shape.faces.size(); ++i) {
                const TerrainFace& f = sd.faces[i];
                shape.faces[i].record = f.record;
                // firstIndex counts from the start of the tile's shared array, not from the start
                // of this shape.
                const auto first = data->indices.begin() + f.firstIndex;
                shape.faces[i].indices.assign(first, first + f.record.indexCount);
            }
            tile.shapes[k] = std::move(shape);
        }
        db.tiles.push_back(std::move(tile));
    }
    return db;
}

// The result holds its own copies, so the bytes need to live only until this returns.
TerrainDb ReadTerrainDb(std::span<const uint8_t> bytes) {
    TerrainBufferSource source(bytes);
    return ReadTerrainDb(source);
}

// Builds the bytes without the reader's checks; only sizes that could not be stored are refused.
// Counts and offsets held in db's records are replaced by ones worked out from the vectors.
std::vector<uint8_t> LayoutTerrainDb(const TerrainDb& db) {
    if (db.colours.size() > 0xFFFF) Fail("more than 65535 colours");
    // The tile count field has 16 bits, but the reader takes it as signed, so the limit is 32767
    // and not 65535.
    if (db.tiles.size() > 0x7FFF) Fail("more than 32767 tiles");
    const uint32_t n = uint32_t(db.tiles.size());

    // Offsets of the fixed part.
    const uint32_t colourOffset = kHeaderSize;
    uint64_t at = colourOffset + uint64_t(kColourSize) * db.colours.size();
    std::array<uint32_t, kGroupDepth + 1> groupAt{}, entriesAt{};
    for (int level = 0; level <= kGroupDepth; ++level) {
        groupAt[size_t(level)] = uint32_t(at);
        entriesAt[size_t(level)] = uint32_t(at + kGroupSize);
        // Each upper group is followed by its single child entry, and the last group by one entry
        // for each tile.
        at += kGroupSize + uint64_t(kEntrySize) * (level == kGroupDepth ? n : 1);
    }

    // Each tile: node, then each shape's record, points, faces, index lists.
    struct ShapeAt {
        uint32_t record = 0, points = 0, faces = 0;
        std::vector<uint32_t> lists;
    };
    // Filled by the first pass and read by the second; both must go through tiles, levels and
    // faces in the same way, or offsets and contents part.
    std::vector<uint32_t> nodeAt(n);
    std::vector<std::array<ShapeAt, kLevels>> shapeAt(n);
    for (uint32_t t = 0; t < n; ++t) {
        // The running position has 64 bits, so this cast could cut it. That does no harm, because
        // the size test at the end of the same tile throws before any offset is written.
        nodeAt[t] = uint32_t(at);
        at += kObjectSize;
        for (size_t k = 0; k < kLevels; ++k) {
            const auto& shape = db.tiles[t].shapes[k];
            if (!shape) continue;
            if (shape->faces.size() > 0x7FFF || shape->points.size() > 0x7FFF) Fail("shape too large to write");
            ShapeAt& sa = shapeAt[t][k];
            sa.record = uint32_t(at);
            at += kShapeSize;
            sa.points = uint32_t(at);
            at += uint64_t(kPointSize) * shape->points.size();
            sa.faces = uint32_t(at);
            at += uint64_t(kFaceSize) * shape->faces.size();
            for (const auto& f : shape->faces) {
                if (f.indices.size() > 0x7FFF) Fail("face too large to write");
                // One entry for each face, in face order, so lists[i] belongs to faces[i] in the
                // second pass.
                sa.lists.push_back(uint32_t(at));
                at += 2 * uint64_t(f.indices.size());
            }
        }
        // Tested after every tile, before the buffer is allocated; it also keeps node offsets
        // within the limit of ReadTileEntry.
        if (at > INT32_MAX) Fail("file would exceed 2 GB");
    }

    std::vector<uint8_t> out(size_t(at), 0);
    uint8_t* p = out.data();

    TerrainHeader h = db.header;
    h.rootOffset = groupAt[0];
    h.colourCount = uint16_t(db.colours.size());
    h.colourOffset = colourOffset;
    EncodeTerrainHeader(h, p);
    for (size_t i = 0; i < db.colours.size(); ++i) {
        uint8_t* c = p + colourOffset + kColourSize * i;
        const TerrainColour& col = db.colours[i];
        c[0] = col.r;
        c[1] = col.g;
        c[2] = col.b;
        c[3] = col.flag;
        StoreU16(c + 4, col.name);
    }
    for (int level = 0; level <= kGroupDepth; ++level) {
        TerrainGroupNode g = db.groups[size_t(level)];
        g.type = 1;
        g.childCount = uint16_t(level == kGroupDepth ? n : 1);
        // Everything below this group: the tiles plus the groups further down. With a depth of 3
        // and 100 tiles, the levels get 103, 102, 101 and 100.
        g.descendants = n + uint32_t(kGroupDepth - level);
        g.childOffset = entriesAt[size_t(level)];
        // No properties are written, so the count and offset are cleared lest they point at
        // unrelated bytes of the new file.
        g.propertyCount = 0;
        g.propertyOffset = 0;
        EncodeTerrainGroup(g, p + groupAt[size_t(level)]);
        if (level < kGroupDepth) {
            TerrainChildEntry e = db.path[size_t(level)];
            e.nodeOffset = groupAt[size_t(level) + 1];
            EncodeTerrainEntry(e, p + entriesAt[size_t(level)]);
        }
    }
    for (uint32_t t = 0; t < n; ++t) {
        const TerrainTile& tile = db.tiles[t];
        TerrainChildEntry e = tile.entry;
        // The placement is kept, but the offset from an earlier file means nothing in this layout.
        e.nodeOffset = nodeAt[t];
        EncodeTerrainEntry(e, p + entriesAt[kGroupDepth] + kEntrySize * t);
        TerrainObjectNode node = tile.node;
        node.type = 2;
        node.propertyCount = 0;
        node.propertyOffset = 0;
        for (size_t k = 0; k < kLevels; ++k) node.shapeOffset[k] = tile.shapes[k] ? shapeAt[t][k].record : 0;
        EncodeTerrainObject(node, p + nodeAt[t]);
        for (size_t k = 0; k < kLevels; ++k) {
            const auto& shape = tile.shapes[k];
            if (!shape) continue;
            const ShapeAt& sa = shapeAt[t][k];
            TerrainShapeRecord s = shape->record;
            s.faceCount = int16_t(shape->faces.size());
            // Undoes the sum made in LoadShape: 14 points and 6 faces give 8 vertices. Both sizes
            // are at most 32767, so the difference fits 16 bits; fewer points than faces give a
            // negative count, which the reader refuses.
            s.vertexCount = int16_t(int(shape->points.size()) - int(shape->faces.size()));
            s.pointOffset = sa.points;
            s.faceOffset = sa.faces;
            EncodeTerrainShape(s, p + sa.record);
            for (size_t i = 0; i < shape->points.size(); ++i) {
                uint8_t* q = p + sa.points + kPointSize * i;
                StoreU16(q, uint16_t(shape->points[i].x));
                StoreU16(q + 2, uint16_t(shape->points[i].y));
                StoreU16(q + 4, uint16_t(shape->points[i].z));
            }
            for (size_t i = 0; i < shape->faces.size(); ++i) {
                const auto& face = shape->faces[i];
                TerrainFaceRecord f = face.record;
                // List position and length come from the layout and the vector; colour, links and
                // the other fields stay as db has them.
                f.indexOffset = sa.lists[i];
                f.indexCount = int16_t(face.indices.size());
                EncodeTerrainFace(f, p + sa.faces + kFaceSize * i);
                for (size_t k2 = 0; k2 < face.indices.size(); ++k2) StoreU16(p + sa.lists[i] + 2 * k2, face.indices[k2]);
            }
        }
    }

    return out;
}

// Reading back decodes every tile again, so a bad link, colour or vertex index in db throws a
// FormatError here and no bytes are returned. The decoded copy is dropped.
std::vector<uint8_t> WriteTerrainDb(const TerrainDb& db) {
    std::vector<uint8_t> out = LayoutTerrainDb(db);
    ReadTerrainDb(out);  // the written file must pass the reader's checks
    return out;
}

} // namespace formats
