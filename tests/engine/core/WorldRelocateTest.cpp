/*
 * Loads hand-built world images and checks what relocation makes of them: the shapes and ranges a
 * definition ends up with, the records that stay shared, the images and descriptors that are
 * refused, and how deep a walk goes. An ImageBuilder collects nodes and shapes, MakeWorld turns
 * them into a relocated world, and the tests read the resulting tree. The refusal tests start from
 * a good image or descriptor, spoil one thing and compare the error text. Between two loads in one
 * test the engine is reset, and simInfo is put back before the fixture loads again.
 */
#include "WorldFixture.h"

#include "engine/core/WorldObject.h"

#include <string>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

using WorldRelocate = worldtest::WorldTest;

DefinitionNode* LibraryDefinition(CWorld* world, int i) {
    return world->LibraryGroup()->children[i].node->AsDefinition();
}

TEST_F(WorldRelocate, LevelsOfDetailRangesAndAlwaysActive) {
    struct Case {
        const char* what;
        std::vector<worldtest::Prop> props;
        bool highComplexity;
        int shapes;
        int32_t nearRange, farRange;
        // Which of the three written shapes stand at levels 0, 1, 2 (-1: none).
        int want[3];
        int32_t wantNear, wantFar;
    };
    // Where the third level is not kept, the shapes move down one place: level 0 gets written
    // shape 1, level 1 gets shape 2 and level 2 is left empty. With only two shapes nothing moves.
    // The near limit 0x7FFFFFF is one below the 0x8000000 that is written.
    const std::vector<Case> cases{
        {"three levels lose the most detailed", {}, false, 3, 100, 200, {1, 2, -1}, 100, 200},
        {"allLODs keeps them", {{"CThing", {}}, {"allLODs", {}}}, false, 3, 100, 200, {0, 1, 2}, 100, 200},
        {"High Complexity keeps them", {}, true, 3, 100, 200, {0, 1, 2}, 100, 200},
        {"two levels stay", {}, false, 2, 100, 200, {0, 1, -1}, 100, 200},
        {"a near range beyond the limit is clamped", {}, false, 1, 0x8000000, 200, {0, -1, -1}, 0x7FFFFFF, 200},
        {"alwaysActive is always present", {{"alwaysActive", {}}}, false, 1, 100, 200, {0, -1, -1}, 100,
         1000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b;
        b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
        formats::WorldNode d;
        d.type = formats::kDefinitionNode;
        d.name = b.Atom("thing");
        for (const worldtest::Prop& p : c.props)
            d.properties.push_back({b.Atom(p.keyword), p.values});
        d.nearRange = c.nearRange;
        d.farRange = c.farRange;
        // Shape s is written with scale exponent s, so the exponent found after loading tells
        // which written shape stands at a level.
        for (int s = 0; s < c.shapes; ++s)
            d.shapes[s] = b.AddShape(int16_t(s));
        b.t.nodes.push_back(d);
        b.Child(ImageBuilder::kLibrary, uint32_t(b.t.nodes.size() - 1));
        // The option has to be set before MakeWorld, because the levels are chosen while the image
        // is loaded.
        simInfo.optionBits = c.highComplexity ? uint32_t{zabi::kSimOptHighComplexity} : 0u;
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        DefinitionNode* thing = LibraryDefinition(world, 0);
        for (int level = 0; level < 3; ++level) {
            if (c.want[level] < 0) {
                EXPECT_EQ(thing->shapes[level], nullptr) << level;
            } else {
                ASSERT_NE(thing->shapes[level], nullptr) << level;
            }
            // EXPECT lets the loop go on, so a shape standing where -1 was wanted is still
            // compared here and the message shows its exponent.
            if (thing->shapes[level]) {
                EXPECT_EQ(thing->shapes[level]->scaleExponent, c.want[level]) << "the written shape " << level;
            }
        }
        EXPECT_EQ(thing->nearRange, c.wantNear);
        EXPECT_EQ(thing->farRange, c.wantFar);
        // The next case loads a fresh world, so the engine is reset and simInfo, which carries the
        // option bit, is hung in again.
        ResetEngineRun();
        gEngine.blocks.simInfo = &simInfo;
    }
}

TEST_F(WorldRelocate, SharedRecordsStayOneAndListsAreReadInPlace) {
    ImageBuilder b;
    const uint32_t start = b.AddGroup("start0"), pair = b.AddGroup("pair");
    const int32_t shape = b.AddShape(3, 0x7FFFFFFF, {0, 1});
    const uint32_t a = b.AddDefinition("a", {{"side", {1}}, {"hits", {50, 200}}});
    const uint32_t c = b.AddDefinition("c");
    b.t.nodes[a].shapes[0] = shape;
    b.t.nodes[c].shapes[0] = shape;
    b.t.shapes[shape].faces[1].indices = {3, 2, 1};
    b.Child(ImageBuilder::kWorld, start);
    b.Child(start, pair);
    b.Child(start, pair);
    b.Child(pair, a);
    b.Child(ImageBuilder::kLibrary, a);
    b.Child(ImageBuilder::kLibrary, c);
    ASSERT_TRUE(MakeWorld(b.t));

    GroupNode* s = world->WorldGroup()->children[0].node->AsGroup();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->children[0].node, s->children[1].node) << "a shared group is one record";
    // Paths are counted, not records: two entries for pair, with a below each of them, make 2 x (1
    // + 1) = 4 although only two nodes exist.
    EXPECT_EQ(s->descendantCount, 4u);
    DefinitionNode* da = LibraryDefinition(world, 0);
    DefinitionNode* dc = LibraryDefinition(world, 1);
    EXPECT_EQ(s->children[0].node->AsGroup()->children[0].node, da);
    ShapeRecord* r = da->shapes[0];
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, dc->shapes[0]) << "a shape used twice is one record";
    EXPECT_EQ(r->farDistance, 0x7FFFFFF) << "far distance clamped";
    EXPECT_EQ(r->vertexCount, 4);
    EXPECT_EQ(r->faceCount, 2);
    // Four vertices and then one normal for each of the two faces: 4 + 2 = 6, so point 5 is the
    // second face's normal.
    ASSERT_EQ(r->points.Count(), 6u);
    EXPECT_EQ(r->points.At(2).x, 100);
    EXPECT_EQ(r->points.At(2).z, 100);
    EXPECT_EQ(r->points.At(5).y, 16384) << "the normals follow the vertices";
    EXPECT_EQ(r->points.At(6).y, 0) << "outside the array";
    EXPECT_EQ(r->faces[1].colour, 1);
    ASSERT_EQ(r->faces[1].indices.Count(), 3u);
    EXPECT_EQ(r->faces[1].indices.At(0), 3);
    EXPECT_EQ(r->faces[1].indices.At(3), 0) << "outside the list";

    Property hits(world->Image(), 0);
    ASSERT_TRUE(FindProperty(da->properties, Keywords().hits, &hits));
    EXPECT_EQ(hits.value(1), 200u);
    EXPECT_EQ(da->ClassAtom(), Keywords().side);
    EXPECT_FALSE(FindProperty(dc->properties, Keywords().hits)) << "an empty list";

    // Nothing of the image was written.
    EXPECT_EQ(formats::WriteWorldImage(b.t), host->bytes);
}

// A chain of groups below the world, each with `fan` entries to the next;
// the last holds one definition.
formats::WorldImage Fanned(int levels, int fan) {
    ImageBuilder b;
    uint32_t parent = ImageBuilder::kWorld;
    for (int i = 0; i < levels; ++i) {
        const uint32_t g = b.AddGroup(("g" + std::to_string(i)).c_str());
        // The world gets a single entry for g0 whatever fan is, and only the deeper entries
        // multiply: the last group is reached by fan^(levels - 1) paths.
        for (int k = 0; k < (i == 0 ? 1 : fan); ++k)
            b.Child(parent, g);
        parent = g;
    }
    b.Child(parent, b.AddDefinition("leaf"));
    b.Child(ImageBuilder::kLibrary, b.AddDefinition("lib"));
    return b.t;
}

TEST_F(WorldRelocate, HostileImagesAreRefusedAndLeaveNoWorldTree) {
    ImageBuilder good;
    good.Child(ImageBuilder::kWorld, good.AddGroup("start0"));
    good.Child(ImageBuilder::kLibrary, good.AddDefinition("tank", {{"side", {2}}}));
    good.Child(ImageBuilder::kLibrary, good.AddDefinition("jeep"));
    const std::vector<uint8_t> bytes = formats::WriteWorldImage(good.t);
    // The view reads the good bytes, which stay unchanged, so the lambdas can look up offsets in
    // it while they write into the spoilt copy.
    const formats::WorldImageView v(bytes);
    const uint32_t start = v.group(v.worldOffset()).child(0).node;
    const uint32_t tank = v.group(v.libraryOffset()).child(0).node;
    const uint32_t tankName = v.nodeName(tank);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* error;
    };
    // In a group record the child count is at 4, the property count at 6, the descendant count at
    // 8 and the offset of the child entries at 12; in a definition the name is at 2 and a shape
    // offset at 28. Thus start0, which has no children, claims 7 descendants, and tank's side
    // claims 3 values where 1 was written.
    const std::vector<Case> cases{
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); }, "the world image is damaged"},
        {"the start contains the world",
         [&](std::vector<uint8_t>& b) {
             // Give start0 one child entry pointing back at the world group.
             formats::StoreU16(&b[start + 4], 1);
             // Borrowing the root's entry list makes the world a child of start0, so following the
             // children would go round without end.
             formats::StoreU32(&b[start + 12], v.group(v.rootOffset()).childEntriesOffset());
         },
         "the world image is damaged"},
        {"a descendant count that lies", [&](std::vector<uint8_t>& b) { formats::StoreU32(&b[start + 8], 7); },
         "the world image is damaged"},
        {"a shape at the last possible offset", [&](std::vector<uint8_t>& b) { formats::StoreU32(&b[tank + 28], 0xFFFFFFFF); },
         "the world image is damaged"},
        {"a child at the last possible offset",
         [&](std::vector<uint8_t>& b) { formats::StoreU32(&b[v.group(v.worldOffset()).childEntriesOffset() + 32], 0xFFFFFFFF); },
         "the world image is damaged"},
        {"a property count far beyond the image", [&](std::vector<uint8_t>& b) { formats::StoreU16(&b[start + 6], 65535); },
         "the world image is damaged"},
        // "ank" would be a name no lookup finds.
        {"a name atom inside another name",
         [&](std::vector<uint8_t>& b) { formats::StoreU16(&b[tank + 2], static_cast<uint16_t>(tankName + 1)); },
         "the world image is damaged"},
        {"values running into the next definition",
         [&](std::vector<uint8_t>& b) { formats::StoreU16(&b[v.definition(tank).propertiesOffset() + 2], 3); },
         "the world image is damaged"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> spoilt = bytes;
        c.spoil(spoilt);
        const char* error = "";
        EXPECT_FALSE(MakeWorldFromBytes(spoilt, &error)) << c.what;
        EXPECT_STREQ(error, c.error) << c.what;
        EXPECT_EQ(world->Root(), nullptr) << c.what;
        EXPECT_EQ(world->WorldGroup(), nullptr);
        EXPECT_EQ(world->FindDefinition(Atom("tank")), nullptr);
        EXPECT_EQ(world->FindNodeByText("tank"), nullptr);
        EXPECT_EQ(world->CreateObjectByName(Atom("tank"), kIdentityPlacement), nullptr);
        // The callback answers 1, so a result of 0 shows that it was not called.
        EXPECT_EQ(world->WalkAll([](WorldNode*, int32_t, WalkContext*, void*) { return 1; }, nullptr, true), 0);
        ResetEngineRun();
        gEngine.blocks.simInfo = &simInfo;
    }

    // More paths through shared groups than static ids can number: with 7^10
    // paths to the deepest group the world's ids would run into the
    // library's.
    const char* error = "";
    // 7^10 is 282475249, while the library's first entry is numbered 0x8000001 = 134217729. The
    // image holds only 11 groups below the world, so its size does not show the problem.
    EXPECT_FALSE(MakeWorld(Fanned(11, 7), &error));
    EXPECT_STREQ(error, "the world image has too many nodes to number");
    ResetEngineRun();
    gEngine.blocks.simInfo = &simInfo;
    // The groups make (4^11 - 1) / 3 = 1398101 paths and the leaf another 4^10 = 1048576, well
    // short of the library's numbers.
    EXPECT_TRUE(MakeWorld(Fanned(11, 4), &error)) << error;
    // Thirteen entries below the world is deeper than any walk goes.
    ResetEngineRun();
    gEngine.blocks.simInfo = &simInfo;
    EXPECT_FALSE(MakeWorld(Fanned(12, 1), &error));
    EXPECT_STREQ(error, "the world image is damaged");
}

TEST_F(WorldRelocate, AnUnusableDescriptorIsRefused) {
    ImageBuilder b;
    b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
    const std::vector<uint8_t> bytes = formats::WriteWorldImage(b.t);
    struct Case {
        const char* what;
        std::function<void(zabi::WorldImageDesc&)> spoil;
        const char* error;
    };
    const std::vector<Case> cases{
        {"no image", [](zabi::WorldImageDesc& d) { d.image = nullptr; }, "no world image"},
        {"a pool longer than atoms reach", [](zabi::WorldImageDesc& d) { d.poolLength = 70000; },
         "the world image's string pool is not a list of names"},
        {"a pool length without a pool", [](zabi::WorldImageDesc& d) { d.pool = nullptr; },
         "the world image's string pool is not a list of names"},
        {"colours without a table",
         [](zabi::WorldImageDesc& d) {
             d.colours = nullptr;
             d.colourCount = 3;
         },
         "the world image's colour table is missing"},
    };
    for (const Case& c : cases) {
        // The world is given a pointer to this descriptor, so image is declared first and outlives
        // the reset at the end of the round.
        worldtest::HostImage image(bytes);
        c.spoil(image.desc);
        CWorld* w = new CWorld(&image.desc);
        gEngine.world = w;
        const char* error = "";
        EXPECT_FALSE(w->RelocateImage(&error)) << c.what;
        EXPECT_STREQ(error, c.error) << c.what;
        EXPECT_NE(w->InternAtom("side"), kNoAtom) << c.what << ": interning still works";
        // In the last case entry 2 lies within the claimed count of 3, yet it must read as 0 and
        // not go through the null table.
        EXPECT_EQ(w->Colours().ColourEntryAt(2)->rgb[0], 0) << c.what;
        ResetEngineRun();
    }
    // Relocation must also cope with having no descriptor. This world is never put into gEngine,
    // so the test deletes it itself.
    CWorld* none = new CWorld(nullptr);
    EXPECT_FALSE(none->RelocateImage());
    delete none;
}

TEST_F(WorldRelocate, WalksGoTwelveEntriesDeepAtMost) {
    // The world and its chain lie 13 entries below the root: a walk from the
    // root does not reach the leaf, one from the world does.
    ASSERT_TRUE(MakeWorld(Fanned(11, 1)));
    struct Count {
        int leaves = 0;
        int32_t lastIndex = 0;
    };
    auto callback = [](WorldNode* node, int32_t index, WalkContext* context, void* user) {
        auto* c = static_cast<Count*>(user);
        EXPECT_LE(context->depth, kMaxWalkDepth);
        if (TheWorld()->Pool().TextEquals(node->name, "leaf"))
            ++c->leaves;
        c->lastIndex = index;
        return 1;
    };
    Count fromRoot;
    world->Walk(callback, &fromRoot, world->Root(), 0, true);
    EXPECT_EQ(fromRoot.leaves, 0);
    // From the root the world is 1, g0 to g10 are 2 to 12, the leaf would be 13, LIB is 14 and lib
    // 15.
    EXPECT_EQ(fromRoot.lastIndex, 15) << "the library after the skipped leaf keeps its number";
    Count fromWorld;
    world->WalkAll(callback, &fromWorld, true);
    EXPECT_EQ(fromWorld.leaves, 1);
    EXPECT_EQ(fromWorld.lastIndex, 13);
    EXPECT_NE(world->FindNodeByText("leaf"), nullptr);
}

} // namespace
