// The terrain data base: the land of a world, as square tiles of up to three
// levels of detail, kept apart from the world image and read piecewise while
// a run lasts.
//
// File layout (little-endian; every offset counts from the start of the file):
//   header (20 bytes): +0 u32 tag, +4 u32 root node, +8 u16 string pool
//     length, +10 u32 string pool, +14 u16 colour count, +16 u32 colour table
//     (the layout of the world image header; the engine reads +4, +14, +16).
//   colour table: 6-byte entries r, g, b, flag, u16 name atom.
//   nodes in the world image's layouts: group (32 bytes; +4 u16 child count,
//     +12 u32 child entries), object (36 bytes; +20/+24/+28 u32 shapes of
//     levels 0..2, 0 for none), child entry (36 bytes: a 32-byte placement,
//     then u32 node).  The root's first child's first child's first child is
//     the tile group; each of its child entries places one tile node.
//   shapes (28 bytes) with their point arrays (vertices, then one unit normal
//     per face, three i16 each), 18-byte face records and u16 index lists.
//
// The file comes from outside: everything is bounds-checked and a file that
// breaks a rule is refused with FormatError naming the fault.
//
// Two ways to read it:
//  * ReadTerrainDb: the whole file into a TerrainDb document (std containers),
//    for tools and tests.  WriteTerrainDb is its inverse.
//  * TerrainDbReader over a TerrainSource (Seek/Read; a byte buffer or the
//    host's seek and read callbacks): the header, colour table and tile list at
//    world build, then one tile at a time with LoadTile.  This path allocates
//    nothing: the caller supplies every output buffer (the colour and tile
//    arrays sized by ColourCount() and TileCount(), and one TerrainTileData
//    that is reused for each tile), so the engine takes them all from its own
//    heap.  Only a refusal allocates: the thrown FormatError holds its message
//    on the C++ heap, released as soon as the caller catches it.
#pragma once

#include "formats/ByteIo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace formats {

namespace terrain {
inline constexpr uint32_t kHeaderSize = 20;
inline constexpr uint32_t kColourSize = 6;
inline constexpr uint32_t kGroupSize = 32;
inline constexpr uint32_t kObjectSize = 36;
inline constexpr uint32_t kEntrySize = 36;
inline constexpr uint32_t kShapeSize = 28;
inline constexpr uint32_t kFaceSize = 18;
inline constexpr uint32_t kPointSize = 6;

inline constexpr int kLevels = 3;       // levels of detail per tile, 0 the most detailed
inline constexpr int kGroupDepth = 3;   // the tile group lies three levels below the root

// What one tile may hold: the loader's working buffers are this large.
inline constexpr int kMaxShapePoints = 2012;  // vertices plus normals, per shape
inline constexpr int kMaxShapeFaces = 512;    // per shape
inline constexpr int kMaxTileIndices = 5120;  // over the tile's shapes together
// A face's outline is gathered in a 300-point polygon buffer by the renderer.
inline constexpr int kMaxFaceIndices = 300;
// Tile positions beyond this would let the distances of the tile table (the
// largest coordinate plus a quarter of the other two) and their differences
// leave 32 bits.
inline constexpr int32_t kMaxTileCoordinate = 1 << 29;
// The range of shape scale exponents that sizes of 1 to 2^31 give.
inline constexpr int kMinScaleExponent = -17;
inline constexpr int kMaxScaleExponent = 14;

// Face flags.
inline constexpr uint16_t kFaceTwoSided = 0x01;
inline constexpr uint16_t kFaceHidden = 0x02;   // never drawn; still a BSP node
inline constexpr uint16_t kFaceSolid = 0x80;    // takes part in collisions

// Surface kinds (low four bits of a face's surface byte).
inline constexpr uint8_t kSurfaceHard = 0;     // concrete, hard ground
inline constexpr uint8_t kSurfaceWater = 1;
inline constexpr uint8_t kSurfaceGrass = 3;
inline constexpr uint8_t kSurfaceSoft = 4;     // soft ground: dirt, snow
inline constexpr uint8_t kSurfaceSand = 5;
inline constexpr uint8_t kSurfaceRock = 7;
} // namespace terrain

struct TerrainHeader {
    uint32_t tag = 0;           // +0
    uint32_t rootOffset = 0;    // +4
    uint16_t poolLength = 0;    // +8
    uint32_t poolOffset = 0;    // +10
    uint16_t colourCount = 0;   // +14
    uint32_t colourOffset = 0;  // +16
    bool operator==(const TerrainHeader&) const = default;
};

struct TerrainColour {
    uint8_t r = 0, g = 0, b = 0, flag = 0;
    uint16_t name = 0;          // not read by the engine
    bool operator==(const TerrainColour&) const = default;
};

// The world image's placement: axis flags (0 = identity), a 2.14 matrix in
// row order and the translation.
struct TerrainPlacement {
    uint16_t flags = 0;
    std::array<int16_t, 9> m{16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const TerrainPlacement&) const = default;
};

struct TerrainGroupNode {
    uint8_t type = 1;
    uint8_t flags = 0;
    uint16_t name = 0;
    uint16_t childCount = 0;
    uint16_t propertyCount = 0;
    uint32_t descendants = 0;
    uint32_t childOffset = 0;
    uint32_t propertyOffset = 0;
    int32_t nearRange = 0, innerRange = 0, farRange = 0;
    bool operator==(const TerrainGroupNode&) const = default;
};

struct TerrainObjectNode {
    uint8_t type = 2;
    uint8_t flags = 0;
    uint16_t name = 0;
    uint16_t initialFlags = 0;
    uint16_t propertyCount = 0;
    int32_t size = 0;                 // radius
    int32_t nearRange = 0, farRange = 0;
    std::array<uint32_t, terrain::kLevels> shapeOffset{};
    uint32_t propertyOffset = 0;
    bool operator==(const TerrainObjectNode&) const = default;
};

struct TerrainChildEntry {
    TerrainPlacement placement;
    uint32_t nodeOffset = 0;
    bool operator==(const TerrainChildEntry&) const = default;
};

struct TerrainShapeRecord {
    uint32_t head = 0;                // +0, not read
    int32_t nearDistance = 0;         // +4
    int32_t farDistance = 0;          // +8
    int16_t vertexCount = 0;          // +12
    int16_t scaleExponent = 0;        // +14: world units x 2^e = shape units
    uint32_t pointOffset = 0;         // +16
    int16_t chainHeads = 0;           // +20
    int16_t faceCount = 0;            // +22
    uint32_t faceOffset = 0;          // +24
    bool operator==(const TerrainShapeRecord&) const = default;
};

struct TerrainFaceRecord {
    uint16_t flags = 0;               // +0
    uint16_t colour = 0;              // +2: number in the file's colour table
    uint32_t indexOffset = 0;         // +4
    int16_t indexCount = 0;           // +8
    int16_t front = 0;                // +10: BSP children, 0 or less for none
    int16_t back = 0;                 // +12
    int16_t next = 0;                 // +14: next face of the chain, 0 or less for none
    uint8_t surface = 0;              // +16: kind in the low four bits
    uint8_t spare = 0;                // +17
    bool operator==(const TerrainFaceRecord&) const = default;
};

struct TerrainPoint {
    int16_t x = 0, y = 0, z = 0;
    bool operator==(const TerrainPoint&) const = default;
};

// Record codecs (exactly the record's size in bytes).
TerrainHeader DecodeTerrainHeader(const uint8_t* p);
void EncodeTerrainHeader(const TerrainHeader& h, uint8_t* p);
TerrainGroupNode DecodeTerrainGroup(const uint8_t* p);
void EncodeTerrainGroup(const TerrainGroupNode& g, uint8_t* p);
TerrainObjectNode DecodeTerrainObject(const uint8_t* p);
void EncodeTerrainObject(const TerrainObjectNode& o, uint8_t* p);
TerrainChildEntry DecodeTerrainEntry(const uint8_t* p);
void EncodeTerrainEntry(const TerrainChildEntry& e, uint8_t* p);
TerrainShapeRecord DecodeTerrainShape(const uint8_t* p);
void EncodeTerrainShape(const TerrainShapeRecord& s, uint8_t* p);
TerrainFaceRecord DecodeTerrainFace(const uint8_t* p);
void EncodeTerrainFace(const TerrainFaceRecord& f, uint8_t* p);

// ---------------------------------------------------------------------------
// Piecewise reading.

// Where the bytes come from.  Seek positions at an absolute offset (false when
// that cannot be done); Read delivers up to size bytes from there and returns
// how many it delivered.  The reader issues every Read right after its Seek.
class TerrainSource {
public:
    virtual ~TerrainSource() = default;
    virtual bool Seek(uint32_t offset) = 0;
    virtual size_t Read(void* out, size_t size) = 0;
};

// A file held whole in memory (borrowed bytes).
class TerrainBufferSource final : public TerrainSource {
public:
    explicit TerrainBufferSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Seek(uint32_t offset) override;
    size_t Read(void* out, size_t size) override;

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// The host's seek and read functions, with the signatures of "siminfo":
// seek (offset, origin 0 = start) answers the new position, read (buffer,
// element size, count) the number of bytes read.
class TerrainCallbackSource final : public TerrainSource {
public:
    using SeekFn = int32_t(int32_t offset, int32_t origin);
    using ReadFn = uint32_t(void* buffer, uint32_t size, uint32_t count);
    TerrainCallbackSource(SeekFn* seek, ReadFn* read) : seek_(seek), read_(read) {}
    bool Seek(uint32_t offset) override;
    size_t Read(void* out, size_t size) override;

private:
    SeekFn* seek_;
    ReadFn* read_;
};

// One face of a loaded shape: its record (indexOffset still the file offset)
// and where its index list starts in the tile's index array.
struct TerrainFace {
    TerrainFaceRecord record;
    uint16_t firstIndex = 0;
};

struct TerrainShapeData {
    TerrainShapeRecord record;
    // record.vertexCount vertices, then record.faceCount face normals.
    std::array<TerrainPoint, terrain::kMaxShapePoints> points;
    std::array<TerrainFace, terrain::kMaxShapeFaces> faces;
};

// Everything one tile holds, in fixed-size arrays (about 80 KB): allocate one
// and reuse it for every tile.
struct TerrainTileData {
    uint32_t nodeOffset = 0;
    TerrainObjectNode node;
    std::array<bool, terrain::kLevels> present{};
    std::array<TerrainShapeData, terrain::kLevels> shapes;
    // The index lists of every face, level by level and face by face.
    std::array<uint16_t, terrain::kMaxTileIndices> indices;
    int32_t indexCount = 0;
};

class TerrainDbReader {
public:
    // Reads and checks the header and the groups down to the tile group.
    explicit TerrainDbReader(TerrainSource& source);

    const TerrainHeader& Header() const { return header_; }
    uint16_t ColourCount() const { return header_.colourCount; }
    int32_t TileCount() const { return tileCount_; }
    // The groups from the root (0) down to the tile group (3), and the first
    // child entries (0..2) that lead from each to the next.
    const TerrainGroupNode& Group(int level) const { return groups_[size_t(level)]; }
    const TerrainChildEntry& PathEntry(int level) const { return path_[size_t(level)]; }

    // out.size() must be ColourCount().
    void ReadColours(std::span<TerrainColour> out);
    // Tile i's child entry (position and node offset), checked.
    TerrainChildEntry ReadTileEntry(int32_t index);
    // out.size() must be TileCount().
    void ReadTileEntries(std::span<TerrainChildEntry> out);
    // Reads and checks one tile node with its shapes into out.
    void LoadTile(uint32_t nodeOffset, TerrainTileData& out);

private:
    void ReadExact(uint64_t offset, void* out, size_t size, const char* what);
    void LoadShape(uint32_t offset, int level, TerrainTileData& out);

    TerrainSource& source_;
    TerrainHeader header_;
    std::array<TerrainGroupNode, terrain::kGroupDepth + 1> groups_{};
    std::array<uint32_t, terrain::kGroupDepth + 1> groupOffsets_{};
    std::array<TerrainChildEntry, terrain::kGroupDepth> path_{};
    int32_t tileCount_ = 0;
};

// ---------------------------------------------------------------------------
// Whole-file document.

struct TerrainShape {
    // Counts and offsets of the record are those read; the writer recomputes
    // them from the vectors.
    TerrainShapeRecord record;
    std::vector<TerrainPoint> points;   // vertices, then one normal per face
    struct Face {
        TerrainFaceRecord record;
        std::vector<uint16_t> indices;
        bool operator==(const Face&) const = default;
    };
    std::vector<Face> faces;
    bool operator==(const TerrainShape&) const = default;
};

struct TerrainTile {
    TerrainChildEntry entry;            // position; nodeOffset as read
    TerrainObjectNode node;             // shape offsets as read
    std::array<std::optional<TerrainShape>, terrain::kLevels> shapes;
    bool operator==(const TerrainTile&) const = default;
};

struct TerrainDb {
    TerrainHeader header;
    std::vector<TerrainColour> colours;
    std::array<TerrainGroupNode, terrain::kGroupDepth + 1> groups{};
    std::array<TerrainChildEntry, terrain::kGroupDepth> path{};
    std::vector<TerrainTile> tiles;
};

TerrainDb ReadTerrainDb(TerrainSource& source);
TerrainDb ReadTerrainDb(std::span<const uint8_t> bytes);

// Lays the document out: header, colour table, the four groups with their
// entries, the tile entries, then each tile's node and shapes (record, points,
// faces, index lists).  Counts, offsets and descendant counts are computed;
// property lists are not written (count and offset 0).  The result is read
// back and checked, so a document that breaks a rule throws FormatError.
std::vector<uint8_t> WriteTerrainDb(const TerrainDb& db);
// The same layout without the check: for making files that break the rules
// (tests, fuzz seeds).
std::vector<uint8_t> LayoutTerrainDb(const TerrainDb& db);

} // namespace formats
