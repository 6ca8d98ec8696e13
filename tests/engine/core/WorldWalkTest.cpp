#include "WorldFixture.h"

#include "engine/core/Matrix.h"
#include "engine/core/WorldObject.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// WORLD -> start0 -> {pair at (1000,0,0) turned a quarter, pair at
// (-1000,0,5), tank at (0,0,9000)}; pair -> {box, tank at (300,0,0)};
// LIB -> {box, tank, tankSH, convoy -> {tank}}.  "pair" is one group under
// two child entries; box and tank are shared by the world and the library.
struct SharedImage {
    ImageBuilder b;
    uint32_t start, pair, box, tank, shadow, convoy;

    SharedImage() {
        start = b.AddGroup("start0");
        pair = b.AddGroup("pair");
        box = b.AddDefinition("box");
        tank = b.AddDefinition("tank", {{"side", {2}}});
        shadow = b.AddDefinition("tankSH");
        convoy = b.AddGroup("convoy");
        b.Child(ImageBuilder::kWorld, start);
        formats::Placement turned = ImageBuilder::At(1000, 0, 0);
        turned.axisFlags = 2;
        // A quarter turn about y: rows (0,0,1) (0,1,0) (-1,0,0).
        const int16_t m[9] = {0, 0, 16384, 0, 16384, 0, -16384, 0, 0};
        std::copy(m, m + 9, turned.m);
        b.Child(start, pair, turned);
        b.Child(start, pair, ImageBuilder::At(-1000, 0, 5));
        b.Child(start, tank, ImageBuilder::At(0, 0, 9000));
        b.Child(pair, box);
        b.Child(pair, tank, ImageBuilder::At(300, 0, 0));
        b.Child(ImageBuilder::kLibrary, box, ImageBuilder::At(7, 8, 9));
        b.Child(ImageBuilder::kLibrary, tank);
        b.Child(ImageBuilder::kLibrary, shadow);
        b.Child(ImageBuilder::kLibrary, convoy, ImageBuilder::At(0, 50, 0));
        b.Child(convoy, tank, ImageBuilder::At(10, 0, 0));
    }
};

struct Call {
    std::string name;
    int32_t index;
    bool operator==(const Call&) const = default;
};

// Records every call and answers what the rule says for the name.
struct Recorder {
    CWorld* world;
    std::function<int32_t(const std::string&)> answer;
    std::vector<Call> calls;

    static int32_t Callback(WorldNode* node, int32_t index, WalkContext*, void* user) {
        auto* r = static_cast<Recorder*>(user);
        const std::string name = r->world->AtomText(node->name);
        r->calls.push_back({name, index});
        return r->answer(name);
    }
};

class WorldWalk : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        const char* error = "";
        ASSERT_TRUE(MakeWorld(image.b.t, &error)) << error;
    }

    std::vector<Call> WalkWorld(std::function<int32_t(const std::string&)> answer, bool groups,
                                int32_t* result = nullptr) {
        Recorder r{world, std::move(answer), {}};
        const int32_t got = world->WalkAll(&Recorder::Callback, &r, groups);
        if (result)
            *result = got;
        return r.calls;
    }

    // Every node's flags, to see that a walk leaves no mark behind.
    std::vector<uint8_t> Marks() {
        std::vector<uint8_t> marks;
        std::function<void(GroupNode*)> visit = [&](GroupNode* g) {
            marks.push_back(g->flags);
            for (uint16_t i = 0; i < g->childCount; ++i) {
                WorldNode* n = g->children[i].node;
                if (GroupNode* c = n->AsGroup())
                    visit(c);
                else
                    marks.push_back(n->flags);
            }
        };
        visit(world->Root());
        return marks;
    }

    SharedImage image;
};

TEST_F(WorldWalk, ASharedGroupIsWalkedAgainOnlyForWhatInterested) {
    // The world's numbering (as the writer's reference walk numbers it):
    // start0 2, pair 3, box 4, tank 5, pair 6, box 7, tank 8, tank 9.
    struct Case {
        const char* what;
        std::function<int32_t(const std::string&)> answer;
        bool groups;
        std::vector<Call> want;
        int32_t result;
    };
    const std::vector<Case> cases{
        {"nothing of interest: the second pair is skipped, the numbering goes on",
         [](const std::string&) { return 0; }, false, {{"box", 4}, {"tank", 5}, {"tank", 9}}, 0},
        {"with groups",
         [](const std::string&) { return 0; }, true,
         {{"start0", 2}, {"pair", 3}, {"box", 4}, {"tank", 5}, {"tank", 9}}, 0},
        {"the tank interests: under the second parent only the tank is called again",
         [](const std::string& n) { return n == "tank" ? 1 : 0; }, false,
         {{"box", 4}, {"tank", 5}, {"tank", 8}, {"tank", 9}}, 1},
        {"everything interests: every path is called with its own index",
         [](const std::string&) { return 1; }, true,
         {{"start0", 2}, {"pair", 3}, {"box", 4}, {"tank", 5}, {"pair", 6}, {"box", 7}, {"tank", 8},
          {"tank", 9}},
         1},
        {"a group's own interest does not bring its members back",
         [](const std::string& n) { return n == "pair" ? 1 : 0; }, true,
         {{"start0", 2}, {"pair", 3}, {"box", 4}, {"tank", 5}, {"tank", 9}}, 1},
        {"a negative answer stops at once",
         [](const std::string& n) { return n == "tank" ? -7 : 1; }, false, {{"box", 4}, {"tank", 5}}, -7},
    };
    const std::vector<uint8_t> clean = Marks();
    for (const Case& c : cases) {
        int32_t result = 0;
        EXPECT_EQ(WalkWorld(c.answer, c.groups, &result), c.want) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(Marks(), clean) << c.what << ": the walk's marks are cleared";
    }
}

TEST_F(WorldWalk, IndicesAreTheStaticIdsOfTheReferenceNumbering) {
    // Against the formats library's reference walk, which numbers every path.
    std::vector<Call> want;
    formats::WalkWorldImage(image.b.t, ImageBuilder::kLibrary, formats::kLibraryFirstId,
                            [&](const formats::WalkStep& s) {
                                if (s.depth > 0)
                                    want.push_back({std::string(image.b.t.text(image.b.t.nodes[s.node].name)),
                                                    int32_t(s.id)});
                                return true;
                            });
    Recorder r{world, [](const std::string&) { return 1; }, {}};
    world->WalkLibrary(&Recorder::Callback, &r, true);
    EXPECT_EQ(r.calls, want);
    EXPECT_EQ(r.calls.front(), (Call{"box", 0x8000001}));
}

TEST_F(WorldWalk, ThePlacementIsComposedDownThePath) {
    struct Seen {
        std::vector<std::pair<int32_t, WorldPoint>> tanks;
        static int32_t Callback(WorldNode* node, int32_t index, WalkContext* context, void* user) {
            auto* s = static_cast<Seen*>(user);
            if (TheWorld()->Pool().TextEquals(node->name, "tank")) {
                Placement p;
                context->GetPlacement(&p);
                s->tanks.push_back({index, p.position});
            }
            return 1;
        }
    } seen;
    world->WalkAll(&Seen::Callback, &seen, false);
    // Under the turned pair (300,0,0) becomes (0,0,300) before the move.
    ASSERT_EQ(seen.tanks.size(), 3u);
    EXPECT_EQ(seen.tanks[0].first, 5);
    EXPECT_EQ(seen.tanks[0].second.x, 1000);
    EXPECT_EQ(seen.tanks[0].second.z, 300);
    EXPECT_EQ(seen.tanks[1].first, 8);
    EXPECT_EQ(seen.tanks[1].second.x, -700);
    EXPECT_EQ(seen.tanks[1].second.z, 5);
    EXPECT_EQ(seen.tanks[2].first, 9);
    EXPECT_EQ(seen.tanks[2].second.z, 9000);

    Placement p;
    DefinitionNode* box = world->FindDefinition(Atom("box"), &p);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(p.position.x, 7);
    EXPECT_EQ(p.position.y, 8);
    EXPECT_EQ(p.position.z, 9);
}

TEST_F(WorldWalk, LookupsByNameAndText) {
    const uint16_t tank = Atom("tank"), convoy = Atom("convoy"), start = Atom("start0");
    DefinitionNode* found = world->FindDefinition(tank);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, tank);
    EXPECT_EQ(world->FindDefinition(convoy), nullptr) << "objects only";
    EXPECT_EQ(world->FindDefinition(start), nullptr) << "the library only";
    EXPECT_EQ(world->FindDefinition(Atom("nothing")), nullptr);
    WorldNode* group = world->FindDefinitionFlagged(convoy);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsGroup());
    EXPECT_EQ(world->FindDefinitionFlagged(tank), found);

    // By text from the root: a group's children first, then inside each.
    WorldNode* pair = world->FindNodeByText("pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair, world->WorldGroup()->children[0].node->AsGroup()->children[0].node);
    EXPECT_EQ(world->FindNodeByText("LIB"), world->LibraryGroup());
    EXPECT_EQ(world->FindNodeByText("tank"), found) << "found under start0 before the library";
    EXPECT_EQ(world->FindNodeByText("missing"), nullptr);

    // A sub-definition: the object's definition name and the suffix.
    CWorldObject* object = world->CreateObject(found, kIdentityPlacement);
    ASSERT_NE(object, nullptr);
    DefinitionNode* sub = FindSubDefinition(object, "SH");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(world->Pool().TextEquals(sub->name, "tankSH"));
    EXPECT_EQ(FindSubDefinition(object, "XX"), nullptr);
    // Name and suffix must stay below 52 characters: 4 + 47 fit, 4 + 48 do not.
    EXPECT_NE(Atom((std::string("tank") + std::string(47, 's')).c_str()), kNoAtom);
    const int32_t used = world->Pool().Used();
    EXPECT_EQ(FindSubDefinition(object, std::string(47, 's').c_str()), nullptr);
    EXPECT_EQ(world->Pool().Used(), used) << "4 + 47 characters are looked up as they are";
    EXPECT_EQ(FindSubDefinition(object, std::string(48, 's').c_str()), nullptr);
    EXPECT_EQ(world->Pool().Used(), used) << "a name of 52 characters is not put together";
}

// A walk inside a walk inside a walk ...: four at a time.
struct Nest {
    CWorld* world;
    int depth = 0;
    int deepest = 0;
    std::vector<int32_t> results;
    static int32_t Callback(WorldNode*, int32_t, WalkContext*, void* user) {
        auto* n = static_cast<Nest*>(user);
        ++n->depth;
        n->deepest = std::max(n->deepest, n->depth);
        if (n->depth < 6)
            n->results.push_back(n->world->WalkLibrary(&Callback, n, false));
        --n->depth;
        return -1;
    }
};

TEST_F(WorldWalk, AtMostFourWalksRunInsideEachOther) {
    Nest nest{world, 0, 0, {}};
    EXPECT_EQ(world->WalkLibrary(&Nest::Callback, &nest, false), -1);
    EXPECT_EQ(nest.deepest, 4) << "the fifth walk is refused without calling back";
    ASSERT_EQ(nest.results.size(), 4u);
    EXPECT_EQ(nest.results[0], 0) << "the refused walk";
    EXPECT_EQ(nest.results[1], -1);
    // All pairs are free again.
    Nest again{world, 0, 0, {}};
    world->WalkLibrary(&Nest::Callback, &again, false);
    EXPECT_EQ(again.deepest, 4);
}

// LIB -> {deep -> {twin at (0,0,40)} at (100,0,0), twin at (5,0,0), shared
// at (0,7,0), shared again at (0,9,0), a chain of 11 groups -> buried at
// (0,0,3)}; shared -> {only, twin}; WORLD -> {start0 -> {solo}}.  The first
// twin of the walk is the deep one; "only" is reached through two entries
// of one group; "buried" lies as deep as a walk goes (and an image holds);
// "solo" is no library's.
class DefinitionLookup : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ImageBuilder b;
        const uint32_t deep = b.AddGroup("deep"), shared = b.AddGroup("shared"), start = b.AddGroup("start0");
        const uint32_t twin = b.AddDefinition("twin"), only = b.AddDefinition("only");
        const uint32_t buried = b.AddDefinition("buried"), solo = b.AddDefinition("solo");
        b.Child(ImageBuilder::kWorld, start);
        b.Child(start, solo);
        b.Child(ImageBuilder::kLibrary, deep, ImageBuilder::At(100, 0, 0));
        b.Child(deep, twin, ImageBuilder::At(0, 0, 40));
        b.Child(ImageBuilder::kLibrary, twin, ImageBuilder::At(5, 0, 0));
        b.Child(ImageBuilder::kLibrary, shared, ImageBuilder::At(0, 7, 0));
        b.Child(ImageBuilder::kLibrary, shared, ImageBuilder::At(0, 9, 0));
        b.Child(shared, only, ImageBuilder::At(1, 1, 1));
        b.Child(shared, twin);
        uint32_t link = ImageBuilder::kLibrary;
        for (int i = 0; i < kMaxWalkDepth - 1; ++i) {
            const uint32_t g = b.AddGroup(("chain" + std::to_string(i)).c_str());
            b.Child(link, g);
            link = g;
        }
        b.Child(link, buried, ImageBuilder::At(0, 0, 3));
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
    }

    // The library's own walk, stopped at the first definition of the name.
    struct Plain {
        uint16_t name;
        WorldNode* found = nullptr;
        Placement placement{};
        static int32_t Callback(WorldNode* node, int32_t, WalkContext* context, void* user) {
            auto* p = static_cast<Plain*>(user);
            if (node->name != p->name || !node->IsDefinition())
                return 0;
            p->found = node;
            context->GetPlacement(&p->placement);
            return -1;
        }
    };
};

TEST_F(DefinitionLookup, AnswersAsTheLibrarysWalk) {
    struct Case {
        const char* name;
        bool found;
        int32_t x, y, z;
    };
    const Case cases[] = {
        {"twin", true, 100, 0, 40},   // the walk's first, inside a group
        {"only", true, 1, 8, 1},      // the first entry of the shared group
        {"buried", true, 0, 0, 3},    // at the depth a walk goes
        {"solo", false, 0, 0, 0},     // the world's, not the library's
        {"shared", false, 0, 0, 0},   // a group
        {"nothing", false, 0, 0, 0},
    };
    // Asked twice, the second time answered from what the first one found.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            Plain plain{Atom(c.name)};
            world->WalkLibrary(&Plain::Callback, &plain, false);
            Placement at{};
            at.position = {-1, -1, -1};
            DefinitionNode* got = world->FindDefinition(Atom(c.name), &at);
            EXPECT_EQ(got, plain.found ? plain.found->AsDefinition() : nullptr) << c.name;
            EXPECT_EQ(got != nullptr, c.found) << c.name;
            if (c.found) {
                EXPECT_EQ(at.position.x, c.x) << c.name;
                EXPECT_EQ(at.position.y, c.y) << c.name;
                EXPECT_EQ(at.position.z, c.z) << c.name;
                EXPECT_EQ(at.position.x, plain.placement.position.x) << c.name;
                EXPECT_EQ(at.position.z, plain.placement.position.z) << c.name;
            } else {
                EXPECT_EQ(at.position.x, -1) << c.name << ": the placement is left alone";
            }
        }
    }
}

// Inside four walks no pair of marks is left: the lookup finds nothing, as
// its walk would not run, and finds again once the walks are over.
TEST_F(DefinitionLookup, FindsNothingWhileEveryWalkIsTaken) {
    struct Inner {
        CWorld* world;
        int depth = 0;
        DefinitionNode* innermost = reinterpret_cast<DefinitionNode*>(1);
        static int32_t Callback(WorldNode*, int32_t, WalkContext*, void* user) {
            auto* n = static_cast<Inner*>(user);
            if (++n->depth < 4)
                n->world->WalkLibrary(&Callback, n, false);
            else
                n->innermost = n->world->FindDefinition(n->world->InternAtom("twin"));
            return -1;
        }
    } inner{world};
    ASSERT_NE(world->FindDefinition(Atom("twin")), nullptr);
    world->WalkLibrary(&Inner::Callback, &inner, false);
    EXPECT_EQ(inner.depth, 4);
    EXPECT_EQ(inner.innermost, nullptr);
    EXPECT_NE(world->FindDefinition(Atom("twin")), nullptr);
}

} // namespace
