/*
 * Exercises the terrain database format through a small document built in memory, written to bytes
 * and read back. The same bytes are also followed by hand, offset by offset, and read piece by
 * piece through seek and read callbacks, so the layout is checked independently of the library's
 * own reader. Damaged files are made either by patching good bytes or by laying out a broken
 * document, and each must be refused with a message naming its fault. Most tests start from
 * SmallTerrain, so changing its numbers changes the offsets, counts and messages expected
 * elsewhere.
 */
#include "formats/TerrainDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace formats;
namespace tdb = formats::terrain;

// The heap counter of WorldImageTest.cpp.
extern bool gCountAllocations;
extern int gAllocations;

namespace {

// A square of four vertices cut into two triangles under a hidden face:
// face 0 hidden (plane x = 0), face 1 in front of it, face 2 behind.
TerrainShape SquareShape(int16_t height, uint16_t colour) {
    TerrainShape s;
    s.record.scaleExponent = -2;
    s.record.chainHeads = 3;
    // The list holds the vertices first and then one normal for each face, in face order. The
    // vertex count follows from that: 7 points less 3 faces gives 4. Adding or removing a face
    // without its normal therefore shifts the vertex count.
    s.points = {{-100, 0, -100}, {100, height, -100}, {-100, 0, 100}, {100, height, 100},
                {16384, 0, 0}, {0, 16384, 0}, {0, 16384, 0}};
    TerrainShape::Face hidden;
    hidden.record.flags = tdb::kFaceHidden;
    // Links between faces are indices into the same shape's face list: 1 is face a, 2 is face b.
    hidden.record.front = 1;
    hidden.record.back = 2;
    hidden.indices = {0, 2};
    TerrainShape::Face a;
    a.record.flags = tdb::kFaceSolid;
    a.record.colour = colour;
    a.record.surface = tdb::kSurfaceGrass;
    a.indices = {1, 3, 2};
    // The copy takes over flags and colour, so the two triangles differ just in surface and
    // indices.
    TerrainShape::Face b = a;
    b.record.surface = tdb::kSurfaceWater;
    b.indices = {0, 1, 2};
    s.faces = {hidden, a, b};
    return s;
}

TerrainDb SmallTerrain() {
    TerrainDb db;
    db.colours = {{10, 20, 30, 0, 0}, {200, 210, 220, 1, 7}};
    TerrainTile a;
    a.entry.placement.x = -158400;
    a.entry.placement.z = 79200;
    a.node.size = 112000;
    // Level 1 is left empty between two filled levels, which makes the tests cover a missing
    // shape. Tile b has level 0 alone.
    a.shapes[0] = SquareShape(40, 0);
    a.shapes[2] = SquareShape(0, 1);
    TerrainTile b;
    b.entry.placement.x = 158400;
    b.entry.placement.y = 12;
    b.node.size = 112000;
    b.shapes[0] = SquareShape(-40, 1);
    db.tiles = {a, b};
    return db;
}

// The content of two documents, leaving out the offsets and counts that the
// writer computes.
void ExpectSameContent(const TerrainDb& x, const TerrainDb& y) {
    // The size checks are ASSERTs because the loops index both documents by the sizes of the
    // first. In a helper an ASSERT leaves the helper, not the calling test.
    ASSERT_EQ(x.colours, y.colours);
    ASSERT_EQ(x.tiles.size(), y.tiles.size());
    for (size_t t = 0; t < x.tiles.size(); ++t) {
        EXPECT_EQ(x.tiles[t].entry.placement, y.tiles[t].entry.placement) << "tile " << t;
        EXPECT_EQ(x.tiles[t].node.size, y.tiles[t].node.size);
        for (size_t k = 0; k < tdb::kLevels; ++k) {
            const auto& s = x.tiles[t].shapes[k];
            const auto& r = y.tiles[t].shapes[k];
            ASSERT_EQ(s.has_value(), r.has_value()) << "tile " << t << " level " << k;
            if (!s) continue;
            EXPECT_EQ(s->points, r->points);
            ASSERT_EQ(s->faces.size(), r->faces.size());
            for (size_t f = 0; f < s->faces.size(); ++f) {
                EXPECT_EQ(s->faces[f].indices, r->faces[f].indices);
                EXPECT_EQ(s->faces[f].record.flags, r->faces[f].record.flags);
                EXPECT_EQ(s->faces[f].record.colour, r->faces[f].record.colour);
                EXPECT_EQ(s->faces[f].record.front, r->faces[f].record.front);
                EXPECT_EQ(s->faces[f].record.back, r->faces[f].record.back);
                EXPECT_EQ(s->faces[f].record.surface, r->faces[f].record.surface);
            }
            EXPECT_EQ(s->record.scaleExponent, r->record.scaleExponent);
            EXPECT_EQ(s->record.chainHeads, r->record.chainHeads);
        }
    }
}

TEST(TerrainDb, WriteReadRoundTrip) {
    const TerrainDb db = SmallTerrain();
    const std::vector<uint8_t> bytes = WriteTerrainDb(db);
    const TerrainDb back = ReadTerrainDb(bytes);
    ExpectSameContent(db, back);
    // Four groups form a chain and the last one holds the tiles. The root's descendants are the 3
    // groups below it and the 2 tiles, which makes 5.
    EXPECT_EQ(back.groups[3].childCount, 2);
    EXPECT_EQ(back.groups[0].descendants, 5u);
    EXPECT_EQ(back.tiles[0].shapes[0]->record.vertexCount, 4);
    EXPECT_EQ(back.tiles[0].shapes[0]->record.faceCount, 3);
    EXPECT_EQ(back.tiles[0].node.shapeOffset[1], 0u) << "missing level written as offset 0";
    // Holds only if the layout depends on nothing but the content, because the offsets and counts
    // are computed again here.
    EXPECT_EQ(WriteTerrainDb(back), bytes) << "a file read back is written byte for byte";
}

// The offsets the engine reads, followed by hand through the bytes.
TEST(TerrainDb, LayoutFollowsTheRecordOffsets) {
    const std::vector<uint8_t> f = WriteTerrainDb(SmallTerrain());
    const uint8_t* p = f.data();
    ASSERT_EQ(LoadU16(p + 14), 2) << "colour count";
    const uint32_t colours = LoadU32(p + 16);
    // A colour record is 6 bytes long, so this is the first byte of colour 1.
    EXPECT_EQ(p[colours + 6 + 0], 200);
    EXPECT_EQ(p[colours + 6 + 3], 1) << "flag is the fourth byte";
    uint32_t group = LoadU32(p + 4);
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(p[group], 1) << "group node type";
        // One step down: the group's child list is at offset 12 of the node, and the node offset
        // of a child is at offset 32 of its entry. Three steps lead from the root to the group
        // whose children are tiles.
        group = LoadU32(p + LoadU32(p + group + 12) + 32);
    }
    ASSERT_EQ(LoadU16(p + group + 4), 2) << "tile count";
    const uint32_t entries = LoadU32(p + group + 12);
    EXPECT_EQ(LoadI32(p + entries + 20), -158400) << "x of tile 0";
    EXPECT_EQ(LoadI32(p + entries + 28), 79200) << "z of tile 0";
    // Child entries are 36 bytes apart, with x, y and z at 20, 24 and 28, and the node offset at
    // 32.
    EXPECT_EQ(LoadI32(p + entries + 36 + 24), 12) << "y of tile 1";
    const uint32_t node = LoadU32(p + entries + 32);
    EXPECT_EQ(p[node], 2) << "object node type";
    // The shape offsets of the levels stand side by side from offset 20 of the node, so this is
    // the missing level 1.
    EXPECT_EQ(LoadU32(p + node + 24), 0u);
    const uint32_t shape = LoadU32(p + node + 20);
    EXPECT_EQ(LoadI16(p + shape + 12), 4) << "vertex count";
    EXPECT_EQ(LoadI16(p + shape + 14), -2) << "scale exponent";
    EXPECT_EQ(LoadI16(p + shape + 22), 3) << "face count";
    const uint32_t points = LoadU32(p + shape + 16);
    // A point is three 16-bit values, 6 bytes in all, so y lies 2 bytes into it. Vertex 1 is one
    // of the two raised to the shape's height of 40.
    EXPECT_EQ(LoadI16(p + points + 6 * 1 + 2), 40) << "y of vertex 1";
    EXPECT_EQ(LoadI16(p + points + 6 * 4), 16384) << "normal of face 0 follows the vertices";
    const uint32_t faces = LoadU32(p + shape + 24);
    // Face records are 18 bytes apart. The vertex indices are not in the record: it holds their
    // offset at 4 and their count at 8.
    const uint8_t* face1 = p + faces + 18;
    EXPECT_EQ(LoadU16(face1), tdb::kFaceSolid);
    EXPECT_EQ(LoadI16(face1 + 8), 3) << "index count";
    EXPECT_EQ(face1[16], tdb::kSurfaceGrass);
    EXPECT_EQ(LoadI16(p + faces + 10), 1) << "front child of face 0";
    EXPECT_EQ(LoadI16(p + faces + 12), 2) << "back child of face 0";
    const uint32_t list = LoadU32(face1 + 4);
    EXPECT_EQ(LoadU16(p + list), 1);
    EXPECT_EQ(LoadU16(p + list + 4), 2);
}

// A host file behind the "siminfo" seek and read functions.
struct HostFile {
    // The state is static because the source takes plain function pointers, which carry no object.
    // A test has to set bytes and clear the counter it checks before reading.
    static std::vector<uint8_t> bytes;
    static int64_t pos;
    static int seeks, reads, readsWithoutSeek;
    static bool justSought;
    static int32_t Seek(int32_t offset, int32_t origin) {
        // Origins work as in fseek: 0 is the start, 1 the current position, and any other value
        // the end.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? pos : int64_t(bytes.size());
        pos = base + offset;
        ++seeks;
        justSought = true;
        return int32_t(pos);
    }
    static uint32_t Read(void* buffer, uint32_t size, uint32_t count) {
        ++reads;
        // Seek raises the flag and each read clears it, so the second of two reads in a row is
        // counted.
        if (!justSought) ++readsWithoutSeek;
        justSought = false;
        const int64_t want = int64_t(size) * count;
        // Cuts the request to what is left, and to 0 when the position is already past the end.
        // The product is taken in 64 bits so that a large size times count cannot wrap.
        const int64_t have = std::max<int64_t>(0, std::min<int64_t>(want, int64_t(bytes.size()) - pos));
        if (have > 0) std::memcpy(buffer, bytes.data() + pos, size_t(have));
        pos += have;
        // Returns bytes, unlike fread, which returns whole items.
        return uint32_t(have);
    }
};
std::vector<uint8_t> HostFile::bytes;
int64_t HostFile::pos = 0;
int HostFile::seeks = 0, HostFile::reads = 0, HostFile::readsWithoutSeek = 0;
bool HostFile::justSought = false;

TEST(TerrainDb, PiecewiseReadingEqualsTheWholeBuffer) {
    const std::vector<uint8_t> bytes = WriteTerrainDb(SmallTerrain());
    const TerrainDb whole = ReadTerrainDb(bytes);

    HostFile::bytes = bytes;
    HostFile::readsWithoutSeek = 0;
    TerrainCallbackSource source(&HostFile::Seek, &HostFile::Read);
    TerrainDbReader reader(source);
    EXPECT_EQ(reader.Header(), whole.header);
    ASSERT_EQ(reader.TileCount(), 2);
    // The caller provides the storage, so the count has to be known before the colours are read.
    // The tile entries below work the same way.
    std::vector<TerrainColour> colours(reader.ColourCount());
    reader.ReadColours(colours);
    EXPECT_EQ(colours, whole.colours);
    std::vector<TerrainChildEntry> entries(size_t(reader.TileCount()));
    reader.ReadTileEntries(entries);

    // Allocated once, before counting begins, and reused for both tiles. Tile 1 has fewer shapes
    // than tile 0, so LoadTile must also clear the present flag of level 2.
    auto data = std::make_unique<TerrainTileData>();
    for (size_t t = 0; t < entries.size(); ++t) {
        const TerrainTile& expect = whole.tiles[t];
        EXPECT_EQ(entries[t], expect.entry);
        // A tile's reading takes nothing from the heap (the engine reads
        // tiles while a run lasts).
        gAllocations = 0;
        gCountAllocations = true;
        reader.LoadTile(entries[t].nodeOffset, *data);
        // Switched off before the checks, as comparing and reporting may allocate by themselves.
        gCountAllocations = false;
        EXPECT_EQ(gAllocations, 0) << "tile " << t;
        EXPECT_EQ(data->node, expect.node);
        // All levels of a tile share one index array. A square shape has 2 + 3 + 3 = 8 indices, so
        // in tile 0 the faces of level 0 start at 0, 2 and 5, those of level 2 at 8, 10 and 13,
        // and the total is 16.
        int running = 0;
        for (size_t k = 0; k < tdb::kLevels; ++k) {
            ASSERT_EQ(data->present[k], expect.shapes[k].has_value());
            if (!data->present[k]) continue;
            const TerrainShapeData& s = data->shapes[k];
            EXPECT_EQ(s.record, expect.shapes[k]->record);
            for (size_t i = 0; i < expect.shapes[k]->points.size(); ++i) EXPECT_EQ(s.points[i], expect.shapes[k]->points[i]);
            for (size_t f = 0; f < expect.shapes[k]->faces.size(); ++f) {
                const auto& ef = expect.shapes[k]->faces[f];
                EXPECT_EQ(s.faces[f].record, ef.record);
                EXPECT_EQ(s.faces[f].firstIndex, running) << "index lists level by level, face by face";
                for (size_t i = 0; i < ef.indices.size(); ++i)
                    EXPECT_EQ(data->indices[s.faces[f].firstIndex + i], ef.indices[i]);
                running += int(ef.indices.size());
            }
        }
        EXPECT_EQ(data->indexCount, running);
    }
    EXPECT_EQ(HostFile::readsWithoutSeek, 0) << "every read comes right after its seek";

    // The same through the buffer source.
    TerrainBufferSource buffer(bytes);
    const TerrainDb viaReader = ReadTerrainDb(buffer);
    EXPECT_EQ(WriteTerrainDb(viaReader), bytes);
}

// Returns the refusal message, or a text that matches none of the expected fragments, so an
// accepted file fails its case. Exceptions other than FormatError pass through and fail the test.
std::string RefusalOf(const std::vector<uint8_t>& bytes) {
    try {
        ReadTerrainDb(bytes);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Offsets inside the small terrain's file.
struct Where {
    // All are positions in the file: the group holding the tiles, its child list, the root's first
    // child entry, the node of tile 0 and that node's level-0 shape.
    uint32_t tileGroup, tileEntries, rootEntry, tile0Node, tile0Shape0;
};
// Follows the offsets without any range check, so it must be given a good file, before any patch
// is applied.
Where Locate(const std::vector<uint8_t>& f) {
    const uint8_t* p = f.data();
    Where w{};
    w.rootEntry = LoadU32(p + LoadU32(p + 4) + 12);
    uint32_t g = LoadU32(p + 4);
    for (int i = 0; i < 3; ++i) g = LoadU32(p + LoadU32(p + g + 12) + 32);
    w.tileGroup = g;
    w.tileEntries = LoadU32(p + g + 12);
    w.tile0Node = LoadU32(p + w.tileEntries + 32);
    w.tile0Shape0 = LoadU32(p + w.tile0Node + 20);
    return w;
}

TEST(TerrainDb, HostileFilesAreRefusedNamingTheFault) {
    const std::vector<uint8_t> good = WriteTerrainDb(SmallTerrain());
    const Where w = Locate(good);
    using Bytes = std::vector<uint8_t>;
    // Each change works on its own copy, so the offsets in w stay valid for every case.
    auto patched = [&](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // For faults in the content, where counts and offsets should still agree. LayoutTerrainDb has
    // to be used because WriteTerrainDb refuses a broken document and would throw before there
    // were bytes to test.
    auto laid = [](std::function<void(TerrainDb&)> change) {
        TerrainDb db = SmallTerrain();
        change(db);
        return LayoutTerrainDb(db);
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* expect;
    };
    // Each file should carry one fault, since the reader reports the first it meets. Two examples:
    // moving the tile list to 20 bytes before the end leaves no room for two entries of 36 bytes,
    // and pointing the root's child entry back at the root group closes a cycle.
    const std::vector<Case> cases = {
        {"truncated header", Bytes(good.begin(), good.begin() + 10), "header truncated"},
        {"root beyond the end", patched([](Bytes& b) { StoreU32(b.data() + 4, 1u << 30); }), "root group out of range"},
        {"tile list out of range",
         patched([&](Bytes& b) { StoreU32(b.data() + w.tileGroup + 12, uint32_t(b.size()) - 20); }),
         "tile list out of range"},
        {"tile count above 32767", patched([&](Bytes& b) { StoreU16(b.data() + w.tileGroup + 4, 0x8000); }),
         "tile count 32768 above 32767"},
        {"tile entry pointing into itself",
         patched([&](Bytes& b) { StoreU32(b.data() + w.tileEntries + 32, w.tileEntries + 4); }), "points into itself"},
        {"path entry pointing into itself", patched([&](Bytes& b) { StoreU32(b.data() + w.rootEntry + 32, w.rootEntry); }),
         "points into itself"},
        {"group that is its own ancestor", patched([&](Bytes& b) { StoreU32(b.data() + w.rootEntry + 32, LoadU32(b.data() + 4)); }),
         "cycle"},
        {"tile node offset negative", patched([&](Bytes& b) { StoreU32(b.data() + w.tileEntries + 32, 0x80000000u); }),
         "node offset 2147483648 out of range"},
        {"tile node not an object", patched([&](Bytes& b) { b[w.tile0Node] = 1; }), "is not an object node"},
        {"tile far off the world", patched([&](Bytes& b) { StoreU32(b.data() + w.tileEntries + 20, 0x7FFFFFFFu); }),
         "position 2147483647 out of range"},
        {"point array out of range", patched([&](Bytes& b) { StoreU32(b.data() + w.tile0Shape0 + 16, 0xFFFFFFF0u); }),
         "point array out of range"},
        {"negative vertex count", patched([&](Bytes& b) { StoreU16(b.data() + w.tile0Shape0 + 12, 0xFFFF); }),
         "vertex count -1 is negative"},
        {"face count above 512", laid([](TerrainDb& db) {
             auto& s = *db.tiles[0].shapes[0];
             while (s.faces.size() < 513) {
                 s.faces.push_back(s.faces[1]);
                 // Each added face brings its normal, so the vertex count stays 4 and the face
                 // count of 513 is the only limit broken.
                 s.points.push_back({0, 16384, 0});
             }
         }),
         "face count 513 above 512"},
        {"point records above 2012", laid([](TerrainDb& db) {
             auto& s = *db.tiles[0].shapes[0];
             // Added in front, the new points count as vertices and the normals stay last: 2010 +
             // 7 = 2017. The existing indices remain in range.
             s.points.insert(s.points.begin(), 2010, TerrainPoint{});
         }),
         "2017 point records (vertices and normals) above 2012"},
        {"more than 5120 indices in a tile", laid([](TerrainDb& db) {
             for (auto& s : db.tiles[0].shapes) {
                 s = SquareShape(0, 0);
                 // 300 indices are still allowed for one face, as the case with 301 shows, so just
                 // the tile's total is at fault. With the three copies below, a shape has 6 faces
                 // and 1800 indices. Two levels make 3600, and the third brings the sum to 5400.
                 // The missing level is filled for this reason.
                 for (auto& f : s->faces) f.indices.assign(300, 1);
                 for (int i = 0; i < 3; ++i) {
                     s->faces.push_back(s->faces[1]);
                     s->points.push_back({0, 16384, 0});
                 }
             }
         }),
         "has more than 5120 vertex indices"},
        {"face without indices", laid([](TerrainDb& db) { db.tiles[1].shapes[0]->faces[2].indices.clear(); }),
         "face 2: 0 vertex indices"},
        {"face above the polygon buffer", laid([](TerrainDb& db) { db.tiles[1].shapes[0]->faces[2].indices.assign(301, 0); }),
         "301 vertex indices"},
        {"vertex index out of range", laid([](TerrainDb& db) { db.tiles[1].shapes[0]->faces[1].indices[2] = 4; }),
         "vertex index 4 out of range (4 vertices)"},
        {"colour number out of range", laid([](TerrainDb& db) { db.tiles[0].shapes[2]->faces[2].record.colour = 2; }),
         "colour 2 out of range (2 colours)"},
        {"BSP child out of range", laid([](TerrainDb& db) { db.tiles[0].shapes[0]->faces[0].record.back = 3; }),
         "face link 3 out of range"},
        {"BSP cycle", laid([](TerrainDb& db) { db.tiles[0].shapes[0]->faces[1].record.front = 1; }),
         "reaches face 1 twice (cycle)"},
        {"chain cycle", laid([](TerrainDb& db) {
             // Two faces naming each other as next, 1 to 2 to 1, so following the chain would not
             // end.
             db.tiles[0].shapes[0]->faces[1].record.next = 2;
             db.tiles[0].shapes[0]->faces[2].record.next = 1;
         }),
         "chain of faces through face 1 is a cycle"},
        {"shape without faces", laid([](TerrainDb& db) {
             auto& s = *db.tiles[0].shapes[0];
             s.faces.clear();
             // Drops the three normals together with the faces, which keeps the vertex count at 4.
             s.points.resize(4);
         }),
         "face count 0"},
        {"scale exponent out of range", laid([](TerrainDb& db) { db.tiles[0].shapes[0]->record.scaleExponent = 40; }),
         "scale exponent 40 out of range"},
    };
    for (const Case& c : cases) {
        const std::string got = RefusalOf(c.file);
        // Looks for a fragment, so the wording around it may change while the named fault and its
        // numbers may not.
        EXPECT_NE(got.find(c.expect), std::string::npos) << c.name << ": " << got;
    }
}

TEST(TerrainDb, EveryTruncationIsRefused) {
    const std::vector<uint8_t> good = WriteTerrainDb(SmallTerrain());
    // Runs from the empty file to one byte short of the whole, so even the last byte has to matter
    // to the reader.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(n));
        EXPECT_THROW(ReadTerrainDb(cut), FormatError) << "cut at " << n;
    }
}

TEST(TerrainDb, ChainsAndSharedShapesThatEndAreAccepted) {
    TerrainDb db = SmallTerrain();
    // A chain 1 -> 2 and the same shape at two levels of one tile.
    db.tiles[0].shapes[0]->faces[1].record.next = 2;
    // Copied after the link is set, so both levels carry the chain. It ends at face 2, whose own
    // link is left at its default.
    db.tiles[0].shapes[1] = db.tiles[0].shapes[0];
    std::vector<uint8_t> bytes = WriteTerrainDb(db);
    // Point level 2 of tile 0 at its level-0 shape: one record read twice.
    const Where w = Locate(bytes);
    // Offset 28 is the third shape offset of the node (20 + 2 * 4). Meeting a record again through
    // another level must not be taken for a cycle.
    StoreU32(bytes.data() + w.tile0Node + 28, w.tile0Shape0);
    const TerrainDb back = ReadTerrainDb(bytes);
    EXPECT_EQ(back.tiles[0].shapes[2]->faces, back.tiles[0].shapes[0]->faces);
}

TEST(TerrainDb, WriterRefusesADocumentThatBreaksTheRules) {
    TerrainDb db = SmallTerrain();
    // The shape has 4 vertices, so 99 names none. The writer has to apply the content rules itself
    // instead of leaving a bad file to be refused on reading.
    db.tiles[0].shapes[0]->faces[1].indices[0] = 99;
    EXPECT_THROW(WriteTerrainDb(db), FormatError);
}

} // namespace
