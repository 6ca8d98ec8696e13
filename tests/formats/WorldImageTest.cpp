/*
 * Exercises the world image format in both directions: a tree built in memory is written to bytes,
 * parsed back, read in place through views and walked, and damaged bytes must be refused with a
 * message naming the fault. SmallImage is the common fixture. Locate writes it and looks up node
 * offsets, which the hostile cases use to overwrite single fields. Their expected messages hold
 * literal atoms and byte offsets, so a change to SmallImage's names, properties or node order can
 * shift them. The replaced global operator new and delete act on the whole program and count only
 * while a flag is set.
 */
#include "formats/WorldImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <functional>
#include <string>
#include <vector>

using namespace formats;

// Counts the allocations of the global heap while a test asks for it (the
// terrain reader's tests count with it too).
bool gCountAllocations = false;
// Nothing resets this automatically; a test sets it to zero before it turns counting on.
int gAllocations = 0;
// The standard new[] forwards here by default, so array allocations are counted too. A request for
// 0 bytes becomes 1 because malloc(0) may return null, which would be taken for exhaustion and
// throw.
void* operator new(size_t n) {
    if (gCountAllocations) ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line, so that the compiler does not pair the inlined free with
// the new expressions it sees.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
// The size is not needed, since free finds it itself. Both forms must use free because the memory
// came from malloc.
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Builds a pool from names; returns each name's atom in order.
std::vector<uint16_t> AddNames(WorldImage& t, std::initializer_list<const char*> names) {
    // An atom is the pool offset of a name's first byte, taken before the name is appended. In
    // SmallImage "root" gets 0, "WORLD" 5 and "start0" 11, each step being the name's length plus
    // its NUL. Atoms are 16 bits wide, so the pool must stay below 64 KiB.
    std::vector<uint16_t> atoms;
    for (const char* n : names) {
        atoms.push_back(uint16_t(t.pool.size()));
        t.pool.insert(t.pool.end(), n, n + std::char_traits<char>::length(n));
        t.pool.push_back(0);
    }
    return atoms;
}

// Members other than the position keep the defaults of Placement, so tests can compare a placement
// read from the image with a fresh At.
Placement At(int32_t x, int32_t y, int32_t z) {
    Placement p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Children are indices into the image's node list and may refer to nodes that are filled in later.
// No descendant count is given here; tests read it from the written bytes.
WorldNode Group(uint16_t name, std::vector<ChildRef> children) {
    WorldNode n;
    n.type = kGroupNode;
    n.name = name;
    n.children = std::move(children);
    n.farRange = 500000;
    return n;
}

// The shape is an index into the image's shape list and goes in the first slot. Nested passes -1
// to get a definition without a shape.
WorldNode Definition(uint16_t name, int32_t shape) {
    WorldNode n;
    n.type = kDefinitionNode;
    n.name = name;
    n.size = 120;
    n.nearRange = 40000;
    n.farRange = 80000;
    n.shapes[0] = shape;
    return n;
}

// root -> WORLD -> start0 -> {pair at two places, tank}; pair -> {box, tank};
// root -> LIB -> {box, tank}.  "pair" is shared by two child entries.
enum { kRoot, kWorld, kStart, kPair, kBox, kTank, kLib };

// Small, but it holds the cases the tests need: a group with two parents' entries, definitions
// reached by several paths, one shape used twice, chained faces, and properties with and without
// values.
WorldImage SmallImage() {
    WorldImage t;
    t.freeWord = 0x12345678;
    const auto a = AddNames(t, {"root", "WORLD", "start0", "pair", "box", "tank", "LIB", "mgColor", "side", "chit", "zev"});
    // Three entries make 0 to 2 the valid face colours, and the hostile case that uses colour 3 is
    // the first one past the end.
    t.colours = {{0, 0, 0, 0, a[7]}, {120, 110, 90, 0, a[7]}, {40, 90, 30, 1, a[7]}};

    Shape quad;
    quad.nearDistance = 0;
    quad.farDistance = 0x7FFFFFF;
    quad.scaleExponent = 7;
    // The two faces form a single chain: face 0 heads it and names face 1 as its next. So there is
    // one head for two faces.
    quad.chainHeads = 1;
    quad.vertices = {{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}};
    // One normal for each of the two faces. WriterRefusesTreesItCannotLayOut removes one and
    // expects a refusal.
    quad.normals = {{0, 16384, 0}, {0, 16384, 0}};
    Face top;
    top.colour = 1;
    top.indices = {0, 1, 2, 3};
    top.nextFace = 1;
    top.surface = 0x43;
    Face mark;
    mark.colour = 2;
    mark.indices = {0, 1, 2};
    mark.flags = kFaceTwoSided;
    quad.faces = {top, mark};
    t.shapes.push_back(quad);

    // Must match the enum, whose values index this list. Sizing it first lets the nodes be
    // assigned in place, each at its own index.
    t.nodes.resize(7);
    t.nodes[kRoot] = Group(a[0], {{Placement{}, kWorld}, {Placement{}, kLib}});
    t.nodes[kWorld] = Group(a[1], {{Placement{}, kStart}});
    t.nodes[kStart] = Group(a[2], {{At(1000, 0, 0), kPair}, {At(-1000, 0, 5), kPair}, {At(0, 0, 9000), kTank}});
    // The sizes matter to the hostile cases. An entry takes 4 bytes plus 4 per value, so "side"
    // takes 8, "chit" 4, and "zev" starts 12 bytes into the list. Being last and empty, "zev" has
    // the next node right behind it.
    t.nodes[kStart].properties = {{a[8], {1}}, {a[9], {}}, {a[10], {}}};
    t.nodes[kPair] = Group(a[3], {{At(0, 0, 0), kBox}, {At(300, 0, 0), kTank}});
    t.nodes[kBox] = Definition(a[4], 0);
    t.nodes[kTank] = Definition(a[5], 0);
    t.nodes[kTank].properties = {{a[8], {2}}};
    t.nodes[kTank].initialFlags = 0x2;
    t.nodes[kLib] = Group(a[6], {{Placement{}, kBox}, {Placement{}, kTank}});
    t.root = kRoot;
    return t;
}

TEST(WorldImage, WriterAndReaderRoundTrip) {
    const WorldImage t = SmallImage();
    const std::vector<uint8_t> bytes = WriteWorldImage(t);
    const WorldImage back = ParseWorldImage(bytes);
    EXPECT_EQ(back, t);
    EXPECT_EQ(WriteWorldImage(back), bytes) << "rewriting a parsed image gives the same bytes";

    // The same bytes through the engine's view.
    WorldImageView v(bytes);
    const WorldImageInfo info = ValidateWorldImage(bytes);
    // Nodes are counted once however often they are shared: root, WORLD, start0, pair and LIB are
    // the groups, box and tank the definitions. The depth of 4 is the path from root through
    // WORLD, start0 and pair to box.
    EXPECT_EQ(info.groupCount, 5u);
    EXPECT_EQ(info.definitionCount, 2u);
    EXPECT_EQ(info.shapeCount, 1u) << "a shape used by two definitions is one shape";
    EXPECT_EQ(info.alternativeCount, 1u);
    EXPECT_EQ(info.depth, 4);
    EXPECT_EQ(v.freeWord(), 0x12345678u);
    EXPECT_EQ(v.atomText(v.nodeName(v.worldOffset())), "WORLD");
    GroupView world = v.group(v.worldOffset());
    // Descendants, unlike nodes, count once for every path: each pair adds 1 + 2, the tank 1, and
    // start0 itself 1, which gives 8.
    EXPECT_EQ(world.descendantCount(), 8u) << "start0, pair twice with its two members, tank";
    GroupView start = v.group(world.child(0).node);
    EXPECT_EQ(start.child(1).placement, At(-1000, 0, 5));
    EXPECT_EQ(start.child(0).node, start.child(1).node) << "a shared group is one node";
    // Starts at offset 0 merely to have an object; find points it at the matching entry before it
    // is read.
    PropertyView side(v.bytes(), 0);
    ASSERT_TRUE(start.properties().find(*t.findAtom("side"), &side));
    EXPECT_EQ(side.intValue(0), 1);
    // "tank" is in the pool, but it is not a keyword of start0, so a known atom alone must not
    // produce a match.
    EXPECT_FALSE(start.properties().find(*t.findAtom("tank")));
    DefinitionView tank = v.definition(start.child(2).node);
    EXPECT_EQ(v.atomText(tank.classAtom()), "side");
    EXPECT_EQ(tank.initialFlags(), 0x2);
    ShapeView quad = v.shape(tank.shapeOffset(0));
    EXPECT_EQ(quad.vertexCount(), 4);
    // Points are numbered through vertices and then normals, so with 4 vertices, index 4 is the
    // first normal.
    EXPECT_EQ(quad.point(4), (Point3{0, 16384, 0})) << "normals follow the vertices";
    EXPECT_EQ(quad.face(0).index(3), 3);
    EXPECT_EQ(quad.face(0).nextFace(), 1);
    EXPECT_EQ(quad.face(0).surface(), 0x43);
    EXPECT_EQ(v.colour(2), (ColourEntry{40, 90, 30, 1, *t.findAtom("mgColor")}));
    // Reads outside the image give 0 instead of touching memory.
    EXPECT_EQ(v.shape(uint32_t(bytes.size() - 2)).faceCount(), 0);
}

// Ids go up by one for every visit, parent before children, so a shared node receives a new id on
// each path. The pair is 3 and then 6, and its box 4 and then 7. The nine ids are the world plus
// its 8 descendants.
TEST(WorldImage, WalkNumbersSharedGroupsUnderEachParent) {
    const WorldImage t = SmallImage();
    std::vector<std::pair<std::string, uint32_t>> seen;
    WalkWorldImage(t, t.world(), kWorldFirstId, [&](const WalkStep& s) {
        seen.emplace_back(std::string(t.text(t.nodes[s.node].name)), s.id);
        return true;
    });
    const std::vector<std::pair<std::string, uint32_t>> expect{
        {"WORLD", 1}, {"start0", 2}, {"pair", 3}, {"box", 4}, {"tank", 5},
        {"pair", 6},  {"box", 7},    {"tank", 8}, {"tank", 9}};
    EXPECT_EQ(seen, expect);

    std::vector<uint32_t> lib;
    WalkWorldImage(t, t.library(), kLibraryFirstId, [&](const WalkStep& s) {
        lib.push_back(s.id);
        return true;
    });
    // Library ids start from their own base, which keeps them apart from the world's ids even for
    // the same box and tank.
    EXPECT_EQ(lib, (std::vector<uint32_t>{0x8000000, 0x8000001, 0x8000002}));

    int calls = 0;
    // Ids 1 to 3 answer true and id 4 answers false, so the fourth call is the last.
    WalkWorldImage(t, t.world(), 1, [&](const WalkStep& s) { return ++calls, s.id < 4; });
    EXPECT_EQ(calls, 4) << "a false answer stops the walk";
}

// A chain of groups below the world with a definition at the given depth.
WorldImage Nested(int definitionDepth) {
    WorldImage t;
    const auto a = AddNames(t, {"root", "WORLD", "LIB", "g", "leaf"});
    t.nodes.push_back(Group(a[0], {{Placement{}, 1}, {Placement{}, 2}}));
    t.nodes.push_back(Group(a[1], {}));
    t.nodes.push_back(Group(a[2], {}));
    // The parent is kept as an index, not a reference, because push_back can move the nodes. Index
    // 1 is the world.
    uint32_t parent = 1;
    // Adds one group fewer than the depth, since the definition takes the last level. A depth of
    // 12 gives 11 groups named "g" and then the leaf.
    for (int d = 1; d < definitionDepth; ++d) {
        t.nodes.push_back(Group(a[3], {}));
        t.nodes[parent].children.push_back({Placement{}, uint32_t(t.nodes.size() - 1)});
        parent = uint32_t(t.nodes.size() - 1);
    }
    t.nodes.push_back(Definition(a[4], -1));
    t.nodes[parent].children.push_back({Placement{}, uint32_t(t.nodes.size() - 1)});
    return t;
}

TEST(WorldImage, NestingIsLimitedToTheWalkDepth) {
    EXPECT_NO_THROW(ParseWorldImage(WriteWorldImage(Nested(kMaxWalkDepth))));
    try {
        ParseWorldImage(WriteWorldImage(Nested(kMaxWalkDepth + 1)));
        FAIL() << "13 levels below the world were accepted";
    } catch (const FormatError& e) {
        // The refusal must state the reason and also show the path, so that the offending branch
        // can be found.
        EXPECT_NE(std::string(e.what()).find("nesting too deep"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("WORLD > g"), std::string::npos) << e.what();
    }
}

// Offsets of a written SmallImage, found through the view.
struct Where {
    // The other members are offsets into these bytes. They stay valid while a case overwrites
    // fields in place.
    std::vector<uint8_t> bytes;
    uint32_t root, world, start, pair, tank, quad, lib;
};

// The child numbers follow the order in SmallImage: entry 0 of start0 is a pair and entry 2 is the
// tank. Reordering those entries would make the hostile cases spoil the wrong nodes.
Where Locate() {
    Where w;
    w.bytes = WriteWorldImage(SmallImage());
    WorldImageView v(w.bytes);
    w.root = v.rootOffset();
    w.world = v.worldOffset();
    w.lib = v.libraryOffset();
    w.start = v.group(w.world).child(0).node;
    w.pair = v.group(w.start).child(0).node;
    w.tank = v.group(w.start).child(2).node;
    w.quad = v.definition(w.tank).shapeOffset(0);
    return w;
}

// The range check is made on the field's last byte and the pointer then steps back to its first.
// An offset at which the field does not fit throws from at() instead of writing past the vector.
void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) { StoreU16(&b.at(off + 1) - 1, v); }
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) { StoreU32(&b.at(off + 3) - 3, v); }

// The message is matched as a substring, so a case can pin only the part of the text that
// identifies its fault.
struct Hostile {
    const char* what;
    std::function<void(Where&)> spoil;
    const char* message; // part of the refusal
};

TEST(WorldImage, HostileImagesAreRefusedWithTheirFault) {
    // Fields are reached by fixed distances. In a group, the child count is at 4, the property
    // count at 6 and the descendant count at 8; a child entry is 36 bytes with its node offset at
    // 32. In a face, the colour is at 2, the vertex count at 8, the two BSP children at 10 and 12,
    // and the next face at 14. Replacing one value keeps the rest valid, so the expected fault is
    // the one that surfaces. For instance, "tank" begins at atom 27, so 28 points at its second
    // letter.
    const std::vector<Hostile> cases{
        {"truncated header", [](Where& w) { w.bytes.resize(11); }, "truncated header: 11 bytes"},
        {"truncated body", [](Where& w) { w.bytes.resize(w.bytes.size() - 3); }, "lies outside the image"},
        {"root offset beyond the end", [](Where& w) { Put32(w.bytes, 4, 0x7FFFFFF0); }, "header root offset: node"},
        {"pool beyond the end", [](Where& w) { Put32(w.bytes, 10, uint32_t(w.bytes.size())); }, "string pool"},
        {"pool without its terminator", [](Where& w) { Put16(w.bytes, 8, 3); }, "does not end with a NUL"},
        {"colour table beyond the end", [](Where& w) { Put16(w.bytes, 14, 60000); }, "colour table"},
        {"child entries beyond the end", [](Where& w) { Put32(w.bytes, w.start + 12, 0xFFFFFF00); },
         "group 'start0' at offset"},
        {"child pointing nowhere", [](Where& w) { Put32(w.bytes, WorldImageView(w.bytes).group(w.start).childEntriesOffset() + 32, 0); },
         "points at offset 0"},
        {"child at the last possible offset",
         [](Where& w) { Put32(w.bytes, WorldImageView(w.bytes).group(w.lib).childEntriesOffset() + 32, 0xFFFFFFFF); },
         "node (4 bytes at offset 0xffffffff) lies outside the image"},
        {"a group containing itself",
         [](Where& w) { Put32(w.bytes, WorldImageView(w.bytes).group(w.pair).childEntriesOffset() + 32, w.pair); },
         "group 'pair' at offset"},
        {"a loop through two groups",
         [](Where& w) { Put32(w.bytes, WorldImageView(w.bytes).group(w.pair).childEntriesOffset() + 32, w.start); },
         "contains itself (path root > WORLD > start0 > pair)"},
        {"node of unknown type", [](Where& w) { w.bytes[w.tank] = 7; }, "has type 7"},
        {"marks set in the file", [](Where& w) { w.bytes[w.pair + 1] = 1; }, "marks must be clear"},
        {"wrong descendant count", [](Where& w) { Put32(w.bytes, w.start + 8, 5); },
         "group 'start0' at offset"},
        {"child count too large", [](Where& w) { Put16(w.bytes, w.lib + 4, 30000); }, "30000 child entries"},
        {"property count too large", [](Where& w) { Put16(w.bytes, w.start + 6, 900); }, "group 'start0'"},
        {"value count too large",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).group(w.start).propertiesOffset() + 2, 40000); },
         "with 40000 values"},
        {"node name outside the pool", [](Where& w) { Put16(w.bytes, w.tank + 2, 60000); },
         "atom 60000 lies outside the string pool"},
        // An atom is the offset of a name's first byte.
        {"node name inside another name", [](Where& w) { Put16(w.bytes, w.tank + 2, 28); },
         "atom 28 points into the middle of the name 'tank' at offset 27 of the string pool"},
        {"keyword inside another name",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).definition(w.tank).propertiesOffset(), 47); },
         "property 0 keyword: atom 47 points into the middle of the name 'side'"},
        {"colour name inside another name",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).colourOffset() + 6 + 4, 40); },
         "colour 1 name: atom 40 points into the middle of the name 'mgColor'"},
        // A property's values end inside its list.
        {"values running into the next node",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).definition(w.tank).propertiesOffset() + 2, 2); },
         "'side' with 2 values (bytes 0x25c to 0x268) runs into the group 'LIB' at offset 0x264"},
        {"the last entry's values running into the next node",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).group(w.start).propertiesOffset() + 8 + 4 + 2, 1); },
         "property 2 'zev' with 1 values (bytes 0x1a8 to 0x1b0) runs into the group 'pair'"},
        {"keyword outside the pool",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).definition(w.tank).propertiesOffset(), 999); },
         "keyword: atom 999"},
        {"negative face count", [](Where& w) { Put16(w.bytes, w.quad + 22, 0xFFFF); }, "negative face count"},
        {"more chain heads than faces", [](Where& w) { Put16(w.bytes, w.quad + 20, 3); }, "3 chain heads for 2 faces"},
        {"face index out of range",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).shape(w.quad).face(0).indexListOffset() + 4, 4); },
         "vertex 2 is point 4, outside the shape's 4 vertices"},
        {"face colour beyond the table",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).shape(w.quad).face(1).offset() + 2, 3); },
         "colour 3 is beyond the 3 colours"},
        {"too many face vertices",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).shape(w.quad).face(0).offset() + 8, 301); },
         "has 301 vertices"},
        {"chain loop",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).shape(w.quad).face(1).offset() + 14, 1); },
         "loop of chained faces"},
        {"BSP child beyond the faces",
         [](Where& w) { Put16(w.bytes, WorldImageView(w.bytes).shape(w.quad).face(0).offset() + 10, 2); },
         "front child 2 is beyond the 2 faces"},
        {"BSP loop",
         [](Where& w) {
             // Face 0 leads to face 1, which then names itself as its other child. Both indices
             // are in range, so only tracking visited faces can reveal the fault.
             Put16(w.bytes, WorldImageView(w.bytes).shape(w.quad).face(0).offset() + 10, 1);
             Put16(w.bytes, WorldImageView(w.bytes).shape(w.quad).face(1).offset() + 12, 1);
         },
         "reached twice in the BSP tree"},
        // The root's descendant count is kept right so that the layout fault shows.
        {"root with one child",
         [](Where& w) {
             Put16(w.bytes, w.root + 4, 1);
             // Only the world is left: the world itself plus its 8 descendants.
             Put32(w.bytes, w.root + 8, 9);
         },
         "needs the world and the library"},
        {"library that is no group",
         [](Where& w) {
             // Entry 1 of the root is the library, hence one 36-byte entry is skipped before the
             // node offset at 32.
             Put32(w.bytes, WorldImageView(w.bytes).group(w.root).childEntriesOffset() + 36 + 32, w.tank);
             // 9 for the world's branch and 1 for the tank, which has no children.
             Put32(w.bytes, w.root + 8, 10);
         },
         "the library, definition 'tank'"},
        {"world without starts",
         [](Where& w) {
             Put16(w.bytes, w.world + 4, 0);
             Put32(w.bytes, w.world + 8, 0);
             // The now empty world counts 1, and LIB with its box and tank counts 3.
             Put32(w.bytes, w.root + 8, 4);
         },
         "has no starts"},
    };
    for (const Hostile& c : cases) {
        // Each case starts from a newly written image, so the damage of one never reaches the
        // next.
        Where w = Locate();
        c.spoil(w);
        try {
            ValidateWorldImage(w.bytes);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": message was \"" << e.what() << "\"";
        }
        // The parser must refuse the same bytes too; here only the exception type is checked, not
        // its text.
        EXPECT_THROW(ParseWorldImage(w.bytes), FormatError) << c.what;
    }
}

// The allocator is two functions and a context pointer that is passed to both. The lambdas capture
// nothing and reach the counters through that pointer.
TEST(WorldImage, ValidatorTakesItsTablesFromTheGivenAllocator) {
    struct Count {
        int live = 0, total = 0;
    } count;
    ScratchAllocator a{[](size_t n, void* c) -> void* {
                           auto* k = static_cast<Count*>(c);
                           ++k->live, ++k->total;
                           return std::malloc(n);
                       },
                       [](void* p, void* c) {
                           --static_cast<Count*>(c)->live;
                           std::free(p);
                       },
                       &count};
    Where w = Locate();
    ValidateWorldImage(w.bytes, a);
    EXPECT_GT(count.total, 0);
    EXPECT_EQ(count.live, 0);
    Put16(w.bytes, w.quad + 20, 3);
    EXPECT_THROW(ValidateWorldImage(w.bytes, a), FormatError);
    EXPECT_EQ(count.live, 0) << "a refusal gives back what it took";

    // The engine validates its image with its own heap: nothing else is
    // allocated on the way through an image that passes.
    const Where fresh = Locate();
    // The flag is raised only around the call, so the vectors made by Locate are not counted. The
    // scratch functions use malloc directly and bypass operator new, which is why the count can be
    // 0 although tables are taken.
    gAllocations = 0;
    gCountAllocations = true;
    ValidateWorldImage(fresh.bytes, a);
    gCountAllocations = false;
    EXPECT_EQ(gAllocations, 0);

    ScratchAllocator none{[](size_t, void*) -> void* { return nullptr; }, [](void*, void*) {}, nullptr};
    // An allocator that returns null has to end in a FormatError, the same refusal as for a bad
    // image.
    EXPECT_THROW(ValidateWorldImage(Locate().bytes, none), FormatError);
}

TEST(WorldImage, WriterRefusesTreesItCannotLayOut) {
    WorldImage loop = SmallImage();
    // The pair already lies below start0, so this entry closes the loop start0, pair, start0, and
    // a depth-first layout would never end.
    loop.nodes[kPair].children.push_back({Placement{}, kStart});
    EXPECT_THROW(WriteWorldImage(loop), FormatError);
    WorldImage badShape = SmallImage();
    // The image has one shape, so 0 is the only index that exists and 4 refers to nothing.
    badShape.nodes[kBox].shapes[1] = 4;
    EXPECT_THROW(WriteWorldImage(badShape), FormatError);
    WorldImage normals = SmallImage();
    normals.shapes[0].normals.pop_back();
    EXPECT_THROW(WriteWorldImage(normals), FormatError);
}

} // namespace
