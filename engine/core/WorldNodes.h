// The world image's tree as the engine holds it: native records parsed once
// from the image bytes, one per group node, definition node, shape and face,
// keyed by file offset while they are made, so that a node or shape shared by
// several parents stays one record.  Property lists, point arrays and vertex
// index lists stay in the image and are read in place through bounds-checked
// little-endian views.
//
// Walk marks, the world build's rewrites (the chosen start) and the
// level-of-detail drop live in these records; the image bytes are never
// written.
#pragma once

#include "engine/core/FixedMath.h"
#include "formats/ByteIo.h"
#include "formats/WorldImageView.h"

#include <cstdint>

namespace sim {

inline constexpr uint8_t kGroupNode = formats::kGroupNode;
inline constexpr uint8_t kDefinitionNode = formats::kDefinitionNode;

// A far range of this or more: always present, never out of reach.
inline constexpr int32_t kAlwaysPresent = 1000000000;
// Near ranges and shape far distances are kept at or below this.
inline constexpr int32_t kRangeLimit = 0x7FFFFFF;

// Static ids: the walk index of a world node (from 1) or of a library node
// (from 0x8000000); dynamic ids start at 0x10000000.
inline constexpr int32_t kWorldFirstIndex = 1;
inline constexpr int32_t kLibraryFirstIndex = 0x8000000;
inline constexpr int32_t kFirstDynamicId = 0x10000000;

// One property entry read in place: u16 keyword atom, u16 value count n, then
// n 32-bit values.  Reads outside the image give 0.
using Property = formats::PropertyView;

// A property list read in place: count entries laid one after another.  Also
// serves as a cursor: the entries from one position on, with the number left.
class PropertyList {
public:
    PropertyList() = default;
    PropertyList(formats::ImageBytes image, uint32_t offset, uint16_t count)
        : image_(image), offset_(offset), count_(count) {}

    uint16_t Count() const { return count_; }
    uint32_t Offset() const { return offset_; }
    bool Empty() const { return count_ == 0; }
    // The first entry (read only when the list is not empty).
    Property Front() const { return Property(image_, offset_); }
    // The entries after the first n (all of them gone when n >= count).
    PropertyList Skip(uint16_t n) const;
    // The first n entries (all of them when n >= count).
    PropertyList Take(uint16_t n) const {
        PropertyList head = *this;
        if (n < head.count_)
            head.count_ = n;
        return head;
    }
    // The bytes of the first entry (null for a list over no bytes).
    const uint8_t* Data() const { return image_.data() ? image_.data() + offset_ : nullptr; }
    // The class name of a definition: its first keyword; 0 when empty.
    uint16_t FirstKeyword() const { return count_ ? Front().keyword() : 0; }

    class Iterator {
    public:
        Iterator(formats::ImageBytes image, uint32_t offset, uint16_t left)
            : image_(image), offset_(offset), left_(left) {}
        Property operator*() const { return Property(image_, offset_); }
        Iterator& operator++();
        bool operator!=(const Iterator& other) const { return left_ != other.left_; }

    private:
        formats::ImageBytes image_;
        uint32_t offset_;
        uint16_t left_;
    };
    Iterator begin() const { return Iterator(image_, offset_, count_); }
    Iterator end() const { return Iterator(image_, 0, 0); }

private:
    formats::ImageBytes image_;
    uint32_t offset_ = 0;
    uint16_t count_ = 0;
};

// The first entry whose keyword is the atom; false when none (an empty list
// is not read).
bool FindProperty(const PropertyList& list, uint16_t atom, Property* out = nullptr);

// Point records of a shape (vertices, then one unit normal per face) read in
// place; a point outside the array reads as (0, 0, 0).  A scaled copy's
// points live in an engine-heap block with the same layout.
class PointArray {
public:
    PointArray() = default;
    PointArray(const uint8_t* bytes, uint32_t count) : bytes_(bytes), count_(count) {}
    uint32_t Count() const { return count_; }
    const uint8_t* Bytes() const { return bytes_; }
    // Inline: the drawing and the surface queries read points in loops.
    ShortVector At(int32_t i) const {
        if (i < 0 || static_cast<uint32_t>(i) >= count_)
            return {0, 0, 0};
        const uint8_t* p = bytes_ + 6 * static_cast<uint32_t>(i);
        return {formats::LoadI16(p), formats::LoadI16(p + 2), formats::LoadI16(p + 4)};
    }

private:
    const uint8_t* bytes_ = nullptr;
    uint32_t count_ = 0;
};

// A face's vertex index list (i16 point numbers) read in place; an index
// outside the list reads as 0.  The lists' bytes do not change while a list
// views them, so the first index is kept beside them: the face tests of the
// drawing read it for every face they meet, most of them never drawn.
class IndexList {
public:
    IndexList() = default;
    IndexList(const uint8_t* bytes, uint32_t count)
        : bytes_(bytes), count_(count), first_(count ? formats::LoadI16(bytes) : int16_t{0}) {}
    uint32_t Count() const { return count_; }
    // At(0).
    int16_t First() const { return first_; }
    // Inline: the drawing and the surface queries read indices in loops.
    int16_t At(int32_t i) const {
        if (i < 0 || static_cast<uint32_t>(i) >= count_)
            return 0;
        return formats::LoadI16(bytes_ + 2 * static_cast<uint32_t>(i));
    }
    // The list's bytes (little-endian i16s), Count() of them, for loops
    // that check the count once.
    const uint8_t* Bytes() const { return bytes_; }

private:
    const uint8_t* bytes_ = nullptr;
    uint32_t count_ = 0;
    int16_t first_ = 0;
};

// Face flags.
inline constexpr uint16_t kFaceTwoSided = 0x1;
inline constexpr uint16_t kFaceHidden = 0x2;
inline constexpr uint16_t kFaceUnlit = 0x4;
inline constexpr uint16_t kFaceGroundPatch = 0x8;
inline constexpr uint16_t kFaceLargeDots = 0x20;
inline constexpr uint16_t kFaceFixedDots = 0x40;

struct FaceRecord {
    uint32_t offset;       // of the 18-byte record in the image
    uint16_t flags;
    uint16_t colour;       // world colour index
    IndexList indices;     // vertexCount point numbers
    int16_t vertexCount;
    int16_t frontChild;    // BSP children, 0 or less: none
    int16_t backChild;
    int16_t nextFace;      // next face of the chain, 0 or less: none
    uint8_t surface;       // low nibble surface kind, high nibble part type
};

struct FacePlaneTable;

struct ShapeRecord {
    uint32_t offset;       // of the 28-byte record in the image; 0 for a scaled copy
    uint8_t flags;         // bit 0: relocated
    int32_t nearDistance;
    int32_t farDistance;   // kept at or below kRangeLimit
    int16_t vertexCount;
    int16_t scaleExponent; // world units x 2^e = shape units
    PointArray points;     // vertexCount vertices, then faceCount normals
    int16_t chainHeads;
    int16_t faceCount;
    FaceRecord* faces;     // faceCount records (shared by scaled copies)
    // The points as native records, made on first use by a shape instance
    // (SharedShapePoints) and shared by all instances; a scaled copy has its
    // own, freed with it.
    ShortVector* nativePoints;
    // The faces' plane table of a shape of many faces (FacePlanes.h), made
    // with the first instance; a scaled copy and a refilled terrain slot
    // have their own.
    FacePlaneTable* planes = nullptr;
};

struct GroupNode;
struct DefinitionNode;

// What every node starts with.  Flags: walk marks in pairs of bits (0x03,
// 0x0C, 0x30, 0xC0), and bit 0 as the relocated mark while the image is
// parsed.
struct WorldNode {
    uint8_t type;     // kGroupNode or kDefinitionNode
    uint8_t flags;
    uint16_t name;    // atom
    uint32_t offset;  // of the record in the image; 0 for a node made at run time

    bool IsGroup() const { return type == kGroupNode; }
    bool IsDefinition() const { return type == kDefinitionNode; }
    GroupNode* AsGroup();
    DefinitionNode* AsDefinition();
    const GroupNode* AsGroup() const;
    const DefinitionNode* AsDefinition() const;
};

// A child's frame inside its parent and the child.  The entries of a group
// lie contiguously; a node may be the child of several groups.
struct ChildEntry {
    Placement placement;
    WorldNode* node;
};

struct GroupNode : WorldNode {
    uint16_t childCount;
    uint32_t descendantCount;  // nodes at every depth below, shared ones under each parent
    ChildEntry* children;
    PropertyList properties;
    int32_t nearRange;
    int32_t innerRange;
    int32_t farRange;
};

struct DefinitionNode : WorldNode {
    uint16_t initialFlags;   // low half of the flags of objects made from it
    int32_t size;            // the object's radius
    int32_t nearRange;
    int32_t farRange;        // kAlwaysPresent or more: always present
    ShapeRecord* shapes[3];  // detail levels 0 (most detailed) to 2, or null
    PropertyList properties;
    // A temporary scaled copy (CWorld::ScaleDefinition), freed with the object
    // made from it.  Kept apart from the flags byte, whose bits belong to the
    // walks.
    bool temporary;

    // The class name: the keyword of the first property; 0 without properties.
    uint16_t ClassAtom() const { return properties.FirstKeyword(); }
};

inline GroupNode* WorldNode::AsGroup() { return IsGroup() ? static_cast<GroupNode*>(this) : nullptr; }
inline const GroupNode* WorldNode::AsGroup() const {
    return IsGroup() ? static_cast<const GroupNode*>(this) : nullptr;
}
inline DefinitionNode* WorldNode::AsDefinition() {
    return IsDefinition() ? static_cast<DefinitionNode*>(this) : nullptr;
}
inline const DefinitionNode* WorldNode::AsDefinition() const {
    return IsDefinition() ? static_cast<const DefinitionNode*>(this) : nullptr;
}

// The number of node walk indices a child takes: 1, plus its descendants
// for a group.
uint32_t WalkSpan(const WorldNode* node);

} // namespace sim
