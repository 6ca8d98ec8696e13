// The world image as a tree in standard containers, for the tools and tests:
// ParseWorldImage validates bytes (ValidateWorldImage) and builds the tree,
// WriteWorldImage lays a tree out as bytes.  The byte layout is described in
// WorldImageView.h, which is also what the engine uses (it never builds this
// tree).
//
// The tree keeps names as atoms (offsets into the pool bytes it carries), so
// parse and write preserve every atom.  Nodes and shapes are held in vectors
// and refer to each other by index; a node may be the child of several
// groups.  Counts that follow from the tree (descendant counts, vertex and
// face counts) are computed by the writer, not stored.
//
// Layout written (deterministic): header, pool, colour table, then every node
// in vector order (its record, then its child entries, then its property
// list), then every shape in vector order (record, point array, face
// records, the faces' index lists), each block starting on a 4-byte boundary
// and gaps zero; empty lists get offset 0.  The parser numbers nodes and
// shapes by ascending offset, so parse(write(t)) == t when t's nodes and
// shapes are in that order (as WriteWorldImage produces them), and
// write(parse(b)) == b for bytes this writer produced.
#pragma once

#include "formats/WorldImageView.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct Property {
    uint16_t keyword = 0;
    std::vector<uint32_t> values;
    bool operator==(const Property&) const = default;
};

struct ChildRef {
    Placement placement;
    uint32_t node = 0; // index into WorldImage::nodes
    bool operator==(const ChildRef&) const = default;
};

struct WorldNode {
    uint8_t type = kDefinitionNode;
    uint16_t name = 0;
    std::vector<Property> properties;
    int32_t nearRange = 0;
    int32_t farRange = 0;
    // Group only.
    std::vector<ChildRef> children;
    int32_t innerRange = 0;
    // Definition only.
    uint16_t initialFlags = 0;
    int32_t size = 0;
    std::array<int32_t, 3> shapes{-1, -1, -1}; // index into WorldImage::shapes, -1 none

    bool isGroup() const { return type == kGroupNode; }
    bool operator==(const WorldNode&) const = default;
};

struct Face {
    uint16_t flags = 0;
    uint16_t colour = 0;
    std::vector<int16_t> indices;
    int16_t frontChild = 0;
    int16_t backChild = 0;
    int16_t nextFace = 0;
    uint8_t surface = 0;
    bool operator==(const Face&) const = default;
};

struct Shape {
    int32_t nearDistance = 0;
    int32_t farDistance = 0;
    int16_t scaleExponent = 0;
    int16_t chainHeads = 0;
    std::vector<Point3> vertices;
    std::vector<Point3> normals; // one per face
    std::vector<Face> faces;
    bool operator==(const Shape&) const = default;
};

struct WorldImage {
    uint32_t freeWord = 0;
    std::vector<uint8_t> pool;
    std::vector<ColourEntry> colours;
    std::vector<WorldNode> nodes;
    std::vector<Shape> shapes;
    uint32_t root = 0;

    // The text of an atom; empty outside the pool.
    std::string_view text(uint16_t atom) const;
    // The first atom whose name equals the text (the engine's interning order).
    std::optional<uint16_t> findAtom(std::string_view name) const;
    uint32_t world() const { return nodes.at(root).children.at(0).node; }
    uint32_t library() const { return nodes.at(root).children.at(1).node; }
    bool operator==(const WorldImage&) const = default;
};

WorldImage ParseWorldImage(std::span<const uint8_t> image);
std::vector<uint8_t> WriteWorldImage(const WorldImage& image);

// Nodes at every depth below a node, a shared node counted under each parent
// (the descendant count of a group node).
uint32_t DescendantCount(const WorldImage& image, uint32_t node);

// One step of the numbered walk.
struct WalkStep {
    uint32_t node;                 // index into nodes
    uint32_t id;                   // walk index: the static id of an object made there
    int depth;                     // child entries below the start group
    const Placement* placement;    // the child entry's placement (null for the start group)
    std::span<const uint32_t> path; // nodes from the start group down to this one
};

// Numbers the tree below a group as the engine's walks do: the start group
// takes startIndex, its children and their descendants follow in pre-order,
// a shared node numbered anew under every parent.  The visitor sees the start
// group first (depth 0), then every child placement in order; it returns
// false to stop the walk.  World nodes are numbered from kWorldFirstId, library
// nodes from kLibraryFirstId.
void WalkWorldImage(const WorldImage& image, uint32_t startGroup, uint32_t startIndex,
                    const std::function<bool(const WalkStep&)>& visit);

} // namespace formats
