// The world image: read-only access over its bytes, and its validation.
//
// The world image is the packed tree that a models data base carries (the
// whole .db file is the image).  All numbers are little-endian, all offsets
// count from the image's first byte:
//
//   header (20 bytes)
//     +0  u32  free word (not read by the engine; our writer stores 0)
//     +4  u32  offset of the root group node
//     +8  u16  string pool length in bytes
//     +10 u32  string pool offset (the front end later puts the address of
//              its copy here in memory; in the file it is an offset)
//     +14 u16  number of colour entries
//     +16 u32  colour table offset (likewise replaced in memory)
//   string pool: NUL-terminated names; an atom is the u16 offset of a name's
//                first byte
//   colour entry (6): u8 red, green, blue, flag; u16 name atom
//   group node (32):
//     +0 u8 type 1, +1 u8 flags (0 in a file), +2 u16 name atom,
//     +4 u16 child count, +6 u16 property count,
//     +8 u32 descendant count (nodes at every depth below, a node shared by
//        two parents counted under each), +12 u32 child entries offset,
//     +16 u32 property list offset, +20 i32 near range, +24 i32 inner range,
//     +28 i32 far range
//   definition node (36):
//     +0 u8 type 2, +1 u8 flags (0), +2 u16 name atom, +4 u16 initial object
//     flags, +6 u16 property count, +8 i32 size (radius), +12 i32 near range,
//     +16 i32 far range, +20/+24/+28 u32 shape of detail level 0/1/2 (0: none),
//     +32 u32 property list offset
//   child entry (36): 32-byte placement (u16 axis flags, nine i16 matrix
//     elements with 14 fraction bits, i32 x, y, z), then u32 child node offset
//   property entry (4 + 4n): u16 keyword atom, u16 value count n, n x u32
//   shape record (28):
//     +0 4 bytes (byte 1 is the engine's relocation mark, 0 in a file),
//     +4 i32 near distance, +8 i32 far distance, +12 i16 vertex count,
//     +14 i16 scale exponent e (world units x 2^e = shape units),
//     +16 u32 point array (vertex count vertices, then one unit normal per
//     face; three i16 each), +20 i16 chain-head count, +22 i16 face count,
//     +24 u32 face records
//   face record (18): +0 u16 flags, +2 u16 colour index, +4 u32 vertex index
//     list (i16 each), +8 i16 vertex count, +10 i16 front child, +12 i16 back
//     child, +14 i16 next face of the chain (0 or less: none), +16 u8 surface
//     byte (low nibble surface kind, high nibble part type), +17 unused
//
// The root group's child 0 is the world (its children are the alternative
// starts, one chosen by mission number), child 1 the library.  No field needs
// any alignment: every access is a little-endian load of single bytes.
//
// How the engine uses this (design: parse once into native records keyed by
// file offset, read lists in place):
//
//   formats::WorldImageInfo info = formats::ValidateWorldImage(bytes, scratch);
//   formats::WorldImageView image(bytes);
//   auto root = image.group(image.rootOffset());
//   ... image.group(off) / image.definition(off) / image.shape(off) ...
//
// ValidateWorldImage checks everything reachable from the root once (bounds,
// counts, node types, atoms, colours, cycles, nesting depth, descendant
// counts, face indices, face chains and BSP links; every atom the offset of
// a name's first byte; every property entry's values inside its own list,
// sharing no byte with another record) and throws FormatError
// naming what is wrong and where.  It owns no memory afterwards; the few
// temporary tables it needs come from the caller's ScratchAllocator (the
// engine passes its own heap), and nothing else is allocated unless it
// refuses (the exception and its message).  The host still checks that the
// mission number is below WorldImageInfo::alternativeCount.  The views below only read: they hold a
// pointer and an offset, copy nothing, and read bounds-checked (a read
// outside the image gives 0), so even an unvalidated image is never read
// outside its buffer.  After a successful validation every offset a view
// hands out lies inside the image and every count fits its records.
#pragma once

#include "formats/ByteIo.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace formats {

inline constexpr size_t kWorldHeaderSize = 20;
inline constexpr size_t kGroupNodeSize = 32;
inline constexpr size_t kDefinitionNodeSize = 36;
inline constexpr size_t kPlacementSize = 32;
inline constexpr size_t kChildEntrySize = 36;
inline constexpr size_t kShapeRecordSize = 28;
inline constexpr size_t kFaceRecordSize = 18;
inline constexpr size_t kColourEntrySize = 6;
inline constexpr size_t kPointSize = 6;

inline constexpr uint8_t kGroupNode = 1;
inline constexpr uint8_t kDefinitionNode = 2;

// The engine's walks keep a path of at most 12 child entries below the world
// or library group, so no node may lie deeper than that (13 below the root).
inline constexpr int kMaxWalkDepth = 12;
// Walk indices: the world group is numbered 1, the library group 0x8000000.
inline constexpr uint32_t kWorldFirstId = 1;
inline constexpr uint32_t kLibraryFirstId = 0x8000000;
// A far range of this or more means "always present".
inline constexpr int32_t kAlwaysPresent = 1000000000;

// Face flags.
inline constexpr uint16_t kFaceTwoSided = 0x1;
inline constexpr uint16_t kFaceHidden = 0x2;
inline constexpr uint16_t kFaceUnlit = 0x4;
inline constexpr uint16_t kFaceGroundPatch = 0x8;
inline constexpr uint16_t kFaceLargeDots = 0x20;
inline constexpr uint16_t kFaceFixedDots = 0x40;
// The emitters gather at most 300 points of a face, 150 for a light-point
// face that sizes each dot by its depth.
inline constexpr int kMaxFaceVertices = 300;
inline constexpr int kMaxSizedLightVertices = 150;

struct Placement {
    uint16_t axisFlags = 0;
    int16_t m[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const Placement&) const = default;
};

struct ColourEntry {
    uint8_t red = 0, green = 0, blue = 0, flag = 0;
    uint16_t name = 0;
    bool operator==(const ColourEntry&) const = default;
};

struct Point3 {
    int16_t x = 0, y = 0, z = 0;
    bool operator==(const Point3&) const = default;
};

// Bounds-checked little-endian loads from borrowed bytes; 0 outside.
class ImageBytes {
public:
    ImageBytes() = default;
    explicit ImageBytes(std::span<const uint8_t> b) : p_(b.data()), n_(b.size()) {}
    size_t size() const { return n_; }
    const uint8_t* data() const { return p_; }
    bool contains(uint64_t off, uint64_t len) const { return off <= n_ && len <= n_ - off; }
    uint8_t u8(uint64_t off) const { return contains(off, 1) ? p_[off] : 0; }
    uint16_t u16(uint64_t off) const { return contains(off, 2) ? LoadU16(p_ + off) : 0; }
    uint32_t u32(uint64_t off) const { return contains(off, 4) ? LoadU32(p_ + off) : 0; }
    int16_t i16(uint64_t off) const { return int16_t(u16(off)); }
    int32_t i32(uint64_t off) const { return int32_t(u32(off)); }
    Placement placement(uint64_t off) const;

private:
    const uint8_t* p_ = nullptr;
    size_t n_ = 0;
};

// One property entry: keyword atom and its 32-bit values, read in place.
class PropertyView {
public:
    PropertyView(ImageBytes b, uint32_t off) : b_(b), off_(off) {}
    uint32_t offset() const { return off_; }
    uint16_t keyword() const { return b_.u16(off_); }
    uint16_t valueCount() const { return b_.u16(off_ + 2); }
    uint32_t value(uint16_t i) const { return b_.u32(uint64_t(off_) + 4 + 4ull * i); }
    int32_t intValue(uint16_t i) const { return int32_t(value(i)); }
    uint32_t byteSize() const { return 4u + 4u * valueCount(); }

private:
    ImageBytes b_;
    uint32_t off_;
};

// A property list: count entries laid one after another.
class PropertyListView {
public:
    PropertyListView(ImageBytes b, uint32_t off, uint16_t count) : b_(b), off_(off), count_(count) {}
    uint16_t count() const { return count_; }
    uint32_t offset() const { return off_; }

    class Iterator {
    public:
        Iterator(ImageBytes b, uint32_t off, uint16_t left) : b_(b), off_(off), left_(left) {}
        PropertyView operator*() const { return PropertyView(b_, off_); }
        Iterator& operator++() {
            off_ += PropertyView(b_, off_).byteSize();
            --left_;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return left_ != o.left_; }

    private:
        ImageBytes b_;
        uint32_t off_;
        uint16_t left_;
    };
    Iterator begin() const { return Iterator(b_, off_, count_); }
    Iterator end() const { return Iterator(b_, 0, 0); }
    // The first entry with this keyword, or none (offset() == 0 and found false).
    bool find(uint16_t keyword, PropertyView* out = nullptr) const;

private:
    ImageBytes b_;
    uint32_t off_;
    uint16_t count_;
};

struct ChildEntryView {
    uint32_t offset;     // of the 36-byte entry
    Placement placement; // the child's frame inside its parent
    uint32_t node;       // offset of the child node
};

class GroupView {
public:
    GroupView(ImageBytes b, uint32_t off) : b_(b), off_(off) {}
    uint32_t offset() const { return off_; }
    uint16_t name() const { return b_.u16(off_ + 2); }
    uint16_t childCount() const { return b_.u16(off_ + 4); }
    uint16_t propertyCount() const { return b_.u16(off_ + 6); }
    uint32_t descendantCount() const { return b_.u32(off_ + 8); }
    uint32_t childEntriesOffset() const { return b_.u32(off_ + 12); }
    uint32_t propertiesOffset() const { return b_.u32(off_ + 16); }
    int32_t nearRange() const { return b_.i32(off_ + 20); }
    int32_t innerRange() const { return b_.i32(off_ + 24); }
    int32_t farRange() const { return b_.i32(off_ + 28); }
    ChildEntryView child(uint16_t i) const;
    PropertyListView properties() const { return {b_, propertiesOffset(), propertyCount()}; }

private:
    ImageBytes b_;
    uint32_t off_;
};

class DefinitionView {
public:
    DefinitionView(ImageBytes b, uint32_t off) : b_(b), off_(off) {}
    uint32_t offset() const { return off_; }
    uint16_t name() const { return b_.u16(off_ + 2); }
    uint16_t initialFlags() const { return b_.u16(off_ + 4); }
    uint16_t propertyCount() const { return b_.u16(off_ + 6); }
    int32_t size() const { return b_.i32(off_ + 8); }
    int32_t nearRange() const { return b_.i32(off_ + 12); }
    int32_t farRange() const { return b_.i32(off_ + 16); }
    uint32_t shapeOffset(int level) const { return b_.u32(off_ + 20 + 4u * uint32_t(level)); }
    uint32_t propertiesOffset() const { return b_.u32(off_ + 32); }
    PropertyListView properties() const { return {b_, propertiesOffset(), propertyCount()}; }
    // The class name: the keyword of the first property (0 without properties).
    uint16_t classAtom() const { return propertyCount() ? b_.u16(propertiesOffset()) : 0; }

private:
    ImageBytes b_;
    uint32_t off_;
};

class FaceView {
public:
    FaceView(ImageBytes b, uint32_t off) : b_(b), off_(off) {}
    uint32_t offset() const { return off_; }
    uint16_t flags() const { return b_.u16(off_); }
    uint16_t colour() const { return b_.u16(off_ + 2); }
    uint32_t indexListOffset() const { return b_.u32(off_ + 4); }
    int16_t vertexCount() const { return b_.i16(off_ + 8); }
    int16_t frontChild() const { return b_.i16(off_ + 10); }
    int16_t backChild() const { return b_.i16(off_ + 12); }
    int16_t nextFace() const { return b_.i16(off_ + 14); }
    uint8_t surface() const { return b_.u8(off_ + 16); }
    int16_t index(int i) const { return b_.i16(uint64_t(indexListOffset()) + 2ull * uint32_t(i)); }

private:
    ImageBytes b_;
    uint32_t off_;
};

class ShapeView {
public:
    ShapeView(ImageBytes b, uint32_t off) : b_(b), off_(off) {}
    uint32_t offset() const { return off_; }
    int32_t nearDistance() const { return b_.i32(off_ + 4); }
    int32_t farDistance() const { return b_.i32(off_ + 8); }
    int16_t vertexCount() const { return b_.i16(off_ + 12); }
    int16_t scaleExponent() const { return b_.i16(off_ + 14); }
    uint32_t pointsOffset() const { return b_.u32(off_ + 16); }
    int16_t chainHeadCount() const { return b_.i16(off_ + 20); }
    int16_t faceCount() const { return b_.i16(off_ + 22); }
    uint32_t facesOffset() const { return b_.u32(off_ + 24); }
    // Point i: vertices 0 .. vertexCount-1, then the normal of face f at vertexCount + f.
    Point3 point(int i) const;
    FaceView face(int i) const { return {b_, uint32_t(facesOffset() + kFaceRecordSize * uint32_t(i))}; }

private:
    ImageBytes b_;
    uint32_t off_;
};

class WorldImageView {
public:
    WorldImageView() = default;
    explicit WorldImageView(std::span<const uint8_t> image) : b_(image) {}

    ImageBytes bytes() const { return b_; }
    uint32_t freeWord() const { return b_.u32(0); }
    uint32_t rootOffset() const { return b_.u32(4); }
    uint16_t poolLength() const { return b_.u16(8); }
    uint32_t poolOffset() const { return b_.u32(10); }
    uint16_t colourCount() const { return b_.u16(14); }
    uint32_t colourOffset() const { return b_.u32(16); }

    // The name an atom stands for; empty for an atom outside the pool.
    std::string_view atomText(uint16_t atom) const;
    ColourEntry colour(uint16_t index) const;
    uint8_t nodeType(uint32_t off) const { return b_.u8(off); }
    uint16_t nodeName(uint32_t off) const { return b_.u16(uint64_t(off) + 2); }
    GroupView group(uint32_t off) const { return {b_, off}; }
    DefinitionView definition(uint32_t off) const { return {b_, off}; }
    ShapeView shape(uint32_t off) const { return {b_, off}; }
    // Root child 0 and 1 (0 when the root has fewer children).
    uint32_t worldOffset() const;
    uint32_t libraryOffset() const;

private:
    ImageBytes b_;
};

// Where the validator takes its temporary tables from.  Everything it takes
// is given back before it returns or throws.
struct ScratchAllocator {
    void* (*allocate)(size_t bytes, void* context) = nullptr; // null: out of memory
    void (*release)(void* block, void* context) = nullptr;
    void* context = nullptr;
};
ScratchAllocator DefaultScratchAllocator(); // malloc and free

// What a valid image holds: distinct records (a shared node counts once).
struct WorldImageInfo {
    uint32_t groupCount = 0;
    uint32_t definitionCount = 0;
    uint32_t childEntryCount = 0;
    uint32_t propertyEntryCount = 0;
    uint32_t shapeCount = 0;
    uint32_t faceCount = 0;
    uint16_t alternativeCount = 0; // children of the world group (the starts)
    int depth = 0;                 // child entries on the longest path from the root
};

// Checks the whole image; throws FormatError naming the fault and its offset.
WorldImageInfo ValidateWorldImage(std::span<const uint8_t> image,
                                  const ScratchAllocator& scratch = DefaultScratchAllocator());

} // namespace formats
