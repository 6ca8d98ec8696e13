// Group descriptions read by the interpreter: copy counts, alternatives and
// their chances, attributes handed down, groups placed child by child; and
// the egg that hatches them.
#include "../core/ObjectsFixture.h"

#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/objects/Egg.h"
#include "engine/core/GroupSpawn.h"
#include "engine/core/ShapeInstance.h"

#include <algorithm>
#include <map>
#include <string>

using namespace sim;
using worldtest::ImageBuilder;
using worldtest::Prop;

namespace {

struct Made {
    std::string name;
    Placement at;
    std::vector<PropertyList> lists;
};

struct Recorder {
    std::vector<Made> made;
    Placement base = kIdentityPlacement;
    int16_t level = 0;
};

int16_t RecordPlacement(Placement* out, void* user) {
    auto* r = static_cast<Recorder*>(user);
    *out = r->base;
    return r->level;
}

CWorldObject* RecordCreate(DefinitionNode* d, const Placement* at, void* user, const PropertyList* lists,
                           int16_t count) {
    auto* r = static_cast<Recorder*>(user);
    Made m{TheWorld()->AtomText(d->name), *at, {}};
    for (int16_t i = 0; i < count; ++i)
        m.lists.push_back(lists[i]);
    r->made.push_back(m);
    return nullptr;
}

class GroupSpawnTest : public objtest::ObjectsTest {
protected:
    void AddDefinitions(ImageBuilder& ib) override {
        for (const char* n : {"deb1", "deb2", "deb3", "truck1", "tank1"})
            ib.Child(ImageBuilder::kLibrary, ib.AddDefinition(n, {}, 100));
        // A group of two pieces with a keyword of its own.
        const uint32_t pair = ib.AddGroup("pair", {{"side", {2}}});
        ib.Child(pair, ib.AddDefinition("pieceA", {}, 50), ImageBuilder::At(100, 0, 0));
        ib.Child(pair, ib.AddDefinition("pieceB", {}, 50), ImageBuilder::At(-100, 0, 0));
        ib.Child(ImageBuilder::kLibrary, pair);
        // Descriptions to read, each the property list of a definition.
        Describe(ib, "d_30", {{"debris", {3}}, {"{", {}}, {"deb1", {30}}, {"|", {}}, {"deb2", {}}, {"|", {}},
                              {"deb3", {}}, {"}", {}}, {"after", {}}});
        Describe(ib, "d_6060", {{"debris", {}}, {"{", {}}, {"deb1", {60}}, {"|", {}}, {"deb2", {60}}, {"}", {}}});
        Describe(ib, "d_half", {{"debris", {}}, {"{", {}}, {"deb1", {25}}, {"|", {}}, {"deb2", {25}}, {"}", {}}});
        Describe(ib, "d_over", {{"debris", {}}, {"{", {}}, {"deb1", {}}, {"|", {}}, {"deb2", {60}}, {"|", {}},
                                {"deb3", {60}}, {"}", {}}});
        Describe(ib, "d_rev", {{"debris", {5, 2}}, {"deb1", {}}});
        // Counts a hostile data base may give.
        Describe(ib, "d_huge", {{"debris", {33554177}}, {"deb1", {}}});
        Describe(ib, "d_hugerange", {{"debris", {33554177, 134217978}}, {"deb1", {}}});
        Describe(ib, "d_wide", {{"debris", {0x80000000u, 0x7FFFFFFFu}}, {"deb1", {}}});
        Describe(ib, "d_twenty", {{"debris", {20}}, {"deb1", {}}});
        Describe(ib, "d_unknown", {{"debris", {2}}, {"{", {}}, {"nosuch", {50}}, {"side", {1}}, {"|", {}},
                                   {"deb2", {50}}, {"side", {3}}, {"hits", {9}}, {"}", {}}});
        // Malformed blocks: no closing brace, empty alternatives, a nested
        // block among the attributes.
        Describe(ib, "m_open", {{"debris", {2}}, {"{", {}}, {"deb1", {}}, {"side", {1}}, {"|", {}}, {"deb2", {}}});
        Describe(ib, "m_empty", {{"debris", {3}}, {"{", {}}, {"|", {}}, {"|", {}}, {"}", {}}, {"after", {}}});
        Describe(ib, "m_nested", {{"debris", {}}, {"{", {}}, {"deb1", {}}, {"{", {}}, {"|", {}}, {"}", {}},
                                  {"|", {}}, {"deb2", {0}}, {"}", {}}, {"after", {}}});
        Describe(ib, "m_bare", {{"debris", {4}}});
        Describe(ib, "d_group", {{"debris", {}}, {"{", {}}, {"pair", {}}, {"side", {5}}, {"}", {}}});
        Egg(ib, "egg_once", {{"CEgg", {}}, {"hatchOnce", {}}, {"radius", {50, 20}}, {"create", {4}}, {"truck1", {}}});
        Egg(ib, "egg_again", {{"CEgg", {}}, {"create", {2}}, {"tank1", {}}, {"create", {}}, {"truck1", {}}});
        Egg(ib, "egg_crowded", {{"CEgg", {}}, {"minSep", {100000}}, {"radius", {1}}, {"create", {6}}, {"deb1", {}}});
        // "poly": anywhere over the egg's own square (200 a side, at height 0).
        const uint32_t polyEgg = ib.AddDefinition("egg_poly", {{"CEgg", {}}, {"poly", {}}, {"create", {40}}, {"deb1", {}}},
                                                  400, 40000, 80000);
        ib.t.nodes[polyEgg].shapes[0] = ib.AddShape();
        ib.Child(ImageBuilder::kLibrary, polyEgg);
        Egg(ib, "egg_flat", {{"CEgg", {}}, {"height", {5, 5}}, {"wait", {5, 1}}, {"create", {}}, {"deb1", {}}});
    }
    void Describe(ImageBuilder& ib, const char* name, std::initializer_list<Prop> props) {
        ib.Child(ImageBuilder::kLibrary, ib.AddDefinition(name, props, 100));
    }
    void Egg(ImageBuilder& ib, const char* name, std::initializer_list<Prop> props) {
        ib.Child(ImageBuilder::kLibrary, ib.AddDefinition(name, props, 100, 40000, 80000));
    }
    int32_t nextId_ = 100;

    PropertyList DescriptionOf(const char* name) {
        return world->FindDefinition(Atom(name))->properties;
    }
    // Copies made by many readings of the description, counted by name.
    std::map<std::string, int> Tally(const char* name, int readings, int* copies = nullptr) {
        std::map<std::string, int> tally;
        for (int i = 0; i < readings; ++i) {
            Recorder r;
            PropertyList cursor = DescriptionOf(name);
            SpawnGroup(&cursor, &RecordPlacement, &r, &RecordCreate);
            for (const Made& m : r.made)
                ++tally[m.name];
            if (copies)
                *copies += static_cast<int>(r.made.size());
        }
        return tally;
    }
    CEgg* NewEgg(const char* name, int32_t x = 0) {
        Placement at = kIdentityPlacement;
        at.position.x = x;
        // A static id, as an egg placed in a world has.
        auto* egg = dynamic_cast<CEgg*>(world->GetOrCreateObject(world->FindDefinition(Atom(name)), at, ++nextId_));
        if (egg)
            egg->activate(nullptr);
        return egg;
    }
};

TEST_F(GroupSpawnTest, ChancesOfTheAlternatives) {
    struct Case {
        const char* description;
        int readings;
        std::map<std::string, double> share;  // of the copies asked for
        int copiesPerReading;
    };
    const Case cases[] = {
        {"d_30", 2000, {{"deb1", 0.30}, {"deb2", 0.35}, {"deb3", 0.35}}, 3},
        {"d_6060", 4000, {{"deb1", 0.60}, {"deb2", 0.40}}, 1},
        {"d_half", 4000, {{"deb1", 0.25}, {"deb2", 0.25}}, 1},
        // Stated chances over 100 leave nothing for the one without.
        {"d_over", 4000, {{"deb1", 0.0}, {"deb2", 0.60}, {"deb3", 0.40}}, 1},
    };
    for (const Case& c : cases) {
        const auto tally = Tally(c.description, c.readings);
        const double asked = double(c.readings) * c.copiesPerReading;
        for (const auto& [name, share] : c.share) {
            const auto it = tally.find(name);
            const double got = it == tally.end() ? 0.0 : it->second / asked;
            EXPECT_NEAR(got, share, 0.03) << c.description << " " << name;
        }
    }
}

TEST_F(GroupSpawnTest, CopyCountsAndTheCursor) {
    // Three copies, each one of the alternatives; the cursor ends on "}".
    Recorder r;
    PropertyList cursor = DescriptionOf("d_30");
    SpawnGroup(&cursor, &RecordPlacement, &r, &RecordCreate);
    EXPECT_EQ(r.made.size(), 3u);
    EXPECT_EQ(cursor.Front().keyword(), Keywords().closeBrace);
    EXPECT_EQ(cursor.Count(), 2);  // "}" and "after"

    // A range written high to low draws from the same range.
    std::map<int, int> seen;
    for (int i = 0; i < 400; ++i) {
        Recorder each;
        PropertyList c = DescriptionOf("d_rev");
        SpawnGroup(&c, &RecordPlacement, &each, &RecordCreate);
        ++seen[static_cast<int>(each.made.size())];
        EXPECT_EQ(c.Front().keyword(), Atom("deb1"));
    }
    EXPECT_EQ(seen.begin()->first, 2);
    EXPECT_EQ(seen.rbegin()->first, 5);
}

TEST_F(GroupSpawnTest, CountsADataBaseGivesAreBounded) {
    struct Case {
        const char* description;
        size_t most;
    };
    const Case cases[] = {
        {"d_huge", size_t(kMaxCopies)},
        {"d_hugerange", size_t(kMaxCopies)},
        {"d_wide", size_t(kMaxCopies)},  // the widest range: at most, never a wrapped span
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 20; ++i) {
            Recorder r;
            PropertyList cursor = DescriptionOf(c.description);
            SpawnGroup(&cursor, &RecordPlacement, &r, &RecordCreate);
            EXPECT_LE(r.made.size(), c.most) << c.description;
            if (std::string(c.description) != "d_wide") {
                EXPECT_EQ(r.made.size(), c.most) << c.description;
            }
        }
    }
}

// A creator that reads the same description again for every piece it makes,
// as a destroyed piece whose debris names itself and blows it up does.
struct Recursion {
    PropertyList description;
    int depth = 0;
    int deepest = 0;
    int made = 0;
};

int16_t NoPlacement(Placement* out, void*) {
    *out = kIdentityPlacement;
    return 0;
}

CWorldObject* RecurseCreate(DefinitionNode*, const Placement*, void* user, const PropertyList*, int16_t) {
    auto* r = static_cast<Recursion*>(user);
    ++r->made;
    ++r->depth;
    r->deepest = std::max(r->deepest, r->depth);
    PropertyList cursor = r->description;
    SpawnGroup(&cursor, &NoPlacement, r, &RecurseCreate);
    --r->depth;
    return nullptr;
}

TEST_F(GroupSpawnTest, DescriptionsMadeInsideOthersEnd) {
    for (const char* name : {"d_rev", "d_twenty", "d_huge"}) {
        Recursion r;
        r.description = DescriptionOf(name);
        PropertyList cursor = r.description;
        SpawnGroup(&cursor, &NoPlacement, &r, &RecurseCreate);
        EXPECT_EQ(r.depth, 0) << name;
        EXPECT_LE(r.deepest, kMaxSpawnNesting) << name;
        EXPECT_GT(r.made, 0) << name;
        EXPECT_LE(r.made, kMaxSpawnObjects) << name;
        // The budget is per outermost description: the next one makes again.
        Recorder again;
        PropertyList c = DescriptionOf("d_rev");
        SpawnGroup(&c, &RecordPlacement, &again, &RecordCreate);
        EXPECT_GE(again.made.size(), 2u) << name;
    }
}

TEST_F(GroupSpawnTest, MalformedDescriptionsStayInsideTheirEntries) {
    struct Case {
        const char* description;
        size_t made;          // copies made in one reading
        uint16_t cursorLeft;  // entries from the cursor to the list's end
    };
    const Case cases[] = {
        // Without "}" the cursor ends on the last entry.
        {"m_open", 2, 1},
        {"m_empty", 0, 2},
        // The inner block belongs to deb1's attributes; deb2 has chance 0.
        {"m_nested", 1, 2},
        // A head entry alone: nothing, the cursor left on it.
        {"m_bare", 0, 1},
    };
    for (const Case& c : cases) {
        Recorder r;
        PropertyList cursor = DescriptionOf(c.description);
        SpawnGroup(&cursor, &RecordPlacement, &r, &RecordCreate);
        EXPECT_EQ(r.made.size(), c.made) << c.description;
        EXPECT_EQ(cursor.Count(), c.cursorLeft) << c.description;
        for (const Made& m : r.made)
            EXPECT_TRUE(m.name == "deb1" || m.name == "deb2") << c.description;
    }
    // The nested block is handed down whole as deb1's attributes.
    Recorder r;
    PropertyList cursor = DescriptionOf("m_nested");
    SpawnGroup(&cursor, &RecordPlacement, &r, &RecordCreate);
    ASSERT_EQ(r.made.size(), 1u);
    EXPECT_EQ(r.made[0].name, "deb1");
    ASSERT_EQ(r.made[0].lists.size(), 1u);
    EXPECT_EQ(r.made[0].lists[0].Count(), 3);
}

TEST_F(GroupSpawnTest, UnknownNamesAttributesAndGroups) {
    // The unknown alternative makes nothing; the other gets its own
    // attribute entries (two of them) as its first list.
    int copies = 0;
    const auto tally = Tally("d_unknown", 300, &copies);
    EXPECT_EQ(tally.size(), 1u);
    EXPECT_NEAR(copies / 600.0, 0.5, 0.07);
    {
        Recorder r;
        for (int i = 0; i < 20 && r.made.empty(); ++i) {
            PropertyList c = DescriptionOf("d_unknown");
            SpawnGroup(&c, &RecordPlacement, &r, &RecordCreate);
        }
        ASSERT_FALSE(r.made.empty());
        ASSERT_EQ(r.made[0].lists.size(), 1u);
        EXPECT_EQ(r.made[0].lists[0].Count(), 2);
        EXPECT_EQ(r.made[0].lists[0].Front().keyword(), Keywords().side);
    }

    // A group: each child at its placement inside the group, moved to the
    // base; the group's own properties follow the alternative's.
    Recorder r;
    r.base.position = {5000, 300, -2000};
    PropertyList c = DescriptionOf("d_group");
    SpawnGroup(&c, &RecordPlacement, &r, &RecordCreate);
    ASSERT_EQ(r.made.size(), 2u);
    EXPECT_EQ(r.made[0].name, "pieceA");
    EXPECT_EQ(r.made[0].at.position.x, 5100);
    EXPECT_EQ(r.made[1].at.position.x, 4900);
    EXPECT_EQ(r.made[1].at.position.y, 300);
    ASSERT_EQ(r.made[0].lists.size(), 2u);
    EXPECT_EQ(r.made[0].lists[0].Front().value(0), 5u);  // the alternative's "side 5"
    EXPECT_EQ(r.made[0].lists[1].Front().value(0), 2u);  // the group's "side 2"
}

TEST_F(GroupSpawnTest, WithoutACreatorOnlyWhereAViewerWouldSee) {
    services.Sees(false);
    PropertyList c = DescriptionOf("d_rev");
    SpawnGroup(&c, nullptr, nullptr, nullptr);
    EXPECT_TRUE(services.activated.empty());
    services.Sees(true);
    c = DescriptionOf("d_rev");
    SpawnGroup(&c, nullptr, nullptr, nullptr);
    EXPECT_GE(services.activated.size(), 2u);
}

TEST_F(GroupSpawnTest, ANamedObjectTakesTheGivenVelocity) {
    Placement at = kIdentityPlacement;
    at.position = {10, 20, 30};
    const int32_t v[3] = {64, 0, -64};
    CWorldObject* o = SpawnNamedObject("mover", at, v);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->placement.position.z, 30);
    EXPECT_EQ(SpawnNamedObject("nosuch", at, v), nullptr);
}

TEST_F(GroupSpawnTest, AnEggThatHatchesOnceLeavesItsObjects) {
    scenario->tick = 100;
    CEgg* egg = NewEgg("egg_once", 7000);
    ASSERT_NE(egg, nullptr);
    egg->Tick();
    EXPECT_TRUE(egg->IsDead());
    ASSERT_EQ(services.activated.size(), 4u);
    for (CWorldObject* o : services.activated) {
        // "radius 50 20": a ring from 200 to 500 around the egg.
        WorldPoint centre{7000, 0, 0};
        const int32_t d = ApproxDistance(&centre, &o->placement.position);
        EXPECT_GE(d, 190);
        EXPECT_LE(d, 520);
        EXPECT_FALSE(o->IsDead());
        EXPECT_EQ(o->useCount, 0);
    }
}

TEST_F(GroupSpawnTest, AnEggTakesItsObjectsAwayAndHatchesThemAnew) {
    scenario->tick = 10;
    CEgg* egg = NewEgg("egg_again");
    ASSERT_NE(egg, nullptr);
    egg->Tick();
    ASSERT_EQ(egg->objects.Count(), 3);
    std::vector<CWorldObject*> first(egg->objects.begin(), egg->objects.end());
    for (CWorldObject* o : first)
        EXPECT_EQ(o->useCount, 1);
    // Nothing more until eight seconds have passed; then the dead are dropped.
    first[0]->Kill();
    scenario->tick = 10 + 8 * 20 - 1;
    egg->Tick();
    EXPECT_EQ(egg->objects.Count(), 3);
    scenario->tick = 10 + 8 * 20;
    egg->Tick();
    EXPECT_EQ(egg->objects.Count(), 2);

    egg->deactivate(0);
    EXPECT_EQ(egg->objects.Count(), 0);
    for (CWorldObject* o : first)
        EXPECT_TRUE(o->IsDead());
    EXPECT_FALSE(egg->IsDead());
    egg->activate(nullptr);
    egg->Tick();
    EXPECT_EQ(egg->objects.Count(), 3);
    egg->deactivate(0);
}

TEST_F(GroupSpawnTest, AnEggPlacesAnywayWhenNoPlaceIsFree) {
    scenario->tick = 0;
    CEgg* egg = NewEgg("egg_crowded");
    ASSERT_NE(egg, nullptr);
    egg->Tick();
    EXPECT_EQ(egg->objects.Count(), 6);
    egg->deactivate(0);
}

TEST_F(GroupSpawnTest, AnEggOverItsShapePlacesOnTheShape) {
    scenario->tick = 0;
    CEgg* egg = NewEgg("egg_poly", 10000);
    ASSERT_NE(egg, nullptr);
    BuildObjectShapes(egg);
    egg->Tick();
    ASSERT_EQ(egg->objects.Count(), 40);
    int32_t minX = 1 << 30, maxX = -(1 << 30);
    for (CWorldObject* o : egg->objects) {
        const WorldPoint p = o->placement.position;
        EXPECT_GE(p.x, 10000 - 100);
        EXPECT_LE(p.x, 10000 + 100);
        EXPECT_GE(p.z, -100);
        EXPECT_LE(p.z, 100);
        EXPECT_EQ(p.y, 0);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    EXPECT_GT(maxX - minX, 100) << "spread over the square";
    egg->deactivate(0);
}

TEST_F(GroupSpawnTest, AnEggWithAFixedHeightAndAReversedWait) {
    scenario->tick = 0;
    CEgg* egg = NewEgg("egg_flat");
    ASSERT_NE(egg, nullptr);
    // "wait 5 1": one to five minutes.
    EXPECT_GE(egg->hatchDelay, 1 * 60 * 20);
    EXPECT_LE(egg->hatchDelay, 5 * 60 * 20);
    egg->Tick();
    EXPECT_EQ(egg->objects.Count(), 0);
    scenario->tick = static_cast<uint32_t>(egg->nextAction);
    egg->Tick();
    ASSERT_EQ(egg->objects.Count(), 1);
    EXPECT_EQ(egg->objects[0]->placement.position.y, 50);
    egg->deactivate(0);
}

} // namespace
