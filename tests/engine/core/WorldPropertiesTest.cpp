/*
 * Checks the property keywords that objects understand through one table, in which each row pairs
 * a property list with the state expected afterwards. The set-up turns each row into a library
 * definition named after its position, so the lists pass through a real image and are relocated
 * with it. The test then walks the same table in the same order, applies each list to a fresh
 * plain object and compares the outcome. A last test covers the tagging of ids in the shared lists
 * directly.
 */
#include "SceneWatch.h"
#include "WorldFixture.h"

#include "engine/core/ObjectLists.h"

#include <string>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;
using worldtest::Prop;

namespace {

// Rows fill these fields by position and leave off the trailing ones that keep their defaults. A
// new field belongs at the end, since one put in the middle would shift the values of existing
// rows.
struct Case {
    const char* what;
    std::vector<Prop> entries;
    // What the object shows afterwards (it starts with side 0, class 0, 40
    // hit points, armour 0 and far range 80000).
    uint16_t side = 0, cls = 0, armour = 0;
    // The object used has size 100, and 4/10 of that is 40.
    int16_t hitPoints = 40;
    // Only the bits that the properties add, not those a new object already has.
    uint32_t flags = 0;
    int32_t farRange = 80000;
    int chits = 0, targets = 0;
    bool dead = false;
};

// Built once on first use and shared by the set-up and the test, which both number the rows from
// 0. That common order is what ties "case7" to its row.
const std::vector<Case>& Cases() {
    // Masks and limits show in the numbers: 0x13 & 15 is 3, 33 & 31 is 1, and armour 200 stops at
    // 127. A "laser" takes the next entry as a name and "chit" the next two as tag and name, even
    // when these are keywords, so {"side", {9}} after "laser" sets no side. In the nested case the
    // inner brace does not end the skipping; only "class" after the outer one counts. "blowUp"
    // subtracts its value from 40, giving 15 for 25, and -60 with the default of 100.
    static const std::vector<Case> cases{
        {"side: its low four bits", {{"side", {0x13}}}, 3},
        {"class: its low five bits", {{"class", {33}}}, 0, 1},
        {"hits alone", {{"hits", {50}}}, 0, 0, 0, 50},
        {"hits with an armour above 127", {{"hits", {50, 200}}}, 0, 0, 127, 50},
        {"armour is the same keyword", {{"armour", {30, 40}}}, 0, 0, 40, 30},
        {"hits without a value reads nothing", {{"hits", {}}, {"side", {2}}}, 2},
        {"discovered and seen", {{"discovered", {}}}, 0, 0, 0, 40, kObjDiscovered | kObjSeen},
        {"active", {{"active", {}}}, 0, 0, 0, 40, 0, 1000000000},
        {"alwaysActive", {{"alwaysActive", {}}}, 0, 0, 0, 40, 0, 1000000000},
        {"detectable", {{"detectable", {}}}, 0, 0, 0, 40, kObjDetectable},
        {"laser for this definition", {{"laser", {}}, {"thing", {}}}, 0, 0, 0, 40, kObjLaserMarked | kObjDetectable},
        {"laser for another consumes the name", {{"laser", {}}, {"side", {9}}}, 0},
        {"laser at 100 percent", {{"laser", {100}}, {"thing", {}}}, 0, 0, 0, 40, kObjLaserMarked | kObjDetectable},
        {"laser at 0 percent", {{"laser", {0}}, {"thing", {}}}},
        {"laser at the end", {{"laser", {}}}},
        {"chit for this definition", {{"chit", {}}, {"tagB", {}}, {"thing", {}}}, 0, 0, 0, 40, 0, 80000, 1},
        {"chit for another", {{"chit", {}}, {"tagB", {}}, {"other", {}}, {"side", {5}}}, 5},
        {"chit consumes three entries", {{"chit", {}}, {"side", {7}}, {"thing", {}}, {"side", {5}}}, 5, 0, 0, 40, 0,
         80000, 1},
        {"token", {{"token", {}}, {"tagB", {}}, {"thing", {}}}, 0, 0, 0, 40, 0, 80000, 0, 1},
        {"between braces nothing counts", {{"{", {}}, {"side", {9}}, {"}", {}}}},
        {"nested braces", {{"{", {}}, {"{", {}}, {"}", {}}, {"side", {9}}, {"}", {}}, {"class", {2}}}, 0, 2},
        {"a stray closing brace", {{"}", {}}, {"side", {9}}}},
        {"other keywords are skipped", {{"radar", {1, 2, 3}}, {"side", {4}}}, 4},
        {"blowUp with its damage", {{"blowUp", {25}}}, 0, 0, 0, 15},
        {"blowUp with 100", {{"blowUp", {}}}, 0, 0, 0, -60, 0, 80000, 0, 0, true},
    };
    return cases;
}

class WorldProperties : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        services.Open();
        b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
        // No properties here, so a new object shows only what its construction gives. The rows for
        // "laser", "chit" and "token" match against this name.
        b.Child(ImageBuilder::kLibrary, b.AddDefinition("thing", {}, 100));
        int i = 0;
        for (const Case& c : Cases()) {
            // The node is put together by hand because AddDefinition takes its properties as an
            // initializer list, while a row holds them in a vector.
            formats::WorldNode d;
            d.type = formats::kDefinitionNode;
            d.name = b.Atom(("case" + std::to_string(i++)).c_str());
            for (const Prop& p : c.entries)
                d.properties.push_back({b.Atom(p.keyword), p.values});
            b.t.nodes.push_back(d);
            b.Child(ImageBuilder::kLibrary, uint32_t(b.t.nodes.size() - 1));
        }
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
    }

    ImageBuilder b;
    worldtest::SceneWatch services;
};

TEST_F(WorldProperties, TheCommonKeywords) {
    int i = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Only the property list is taken from the row's definition. It is applied to an object of
        // "thing", so names in the list are compared with "thing" and not with "case0".
        const PropertyList entries = world->FindDefinition(Atom(("case" + std::to_string(i++)).c_str()))->properties;
        // Both lists outlive the objects, so entries of the preceding row would spoil the counts.
        ChitList().Clear();
        TargetList().Clear();
        CWorldObject* o = world->CreateObject(world->FindDefinition(Atom("thing")), kIdentityPlacement);
        // Taken before the properties are applied, so that the bits set by construction can be
        // masked out below.
        const uint32_t flags = o->flags;
        o->ApplyProperties(entries);
        EXPECT_EQ(o->Side(), c.side);
        EXPECT_EQ(o->Class(), c.cls);
        EXPECT_EQ(o->Armour(), c.armour);
        EXPECT_EQ(o->hitPoints, c.hitPoints);
        // The dead bit is left out because the row states it separately, in its dead field.
        EXPECT_EQ(o->flags & ~flags & ~uint32_t{kObjDead}, c.flags);
        EXPECT_EQ(o->farRange, c.farRange);
        EXPECT_EQ(o->IsDead(), c.dead);
        EXPECT_EQ(ChitList().Count(), c.chits);
        EXPECT_EQ(TargetList().Count(), c.targets);
        if (c.chits) {
            EXPECT_EQ(ChitList()[0].id, o->id);
        }
    }
}

TEST_F(WorldProperties, AListedIdOnlyGetsTheNewTag) {
    TagId(ChitList(), 40, Atom("tagB"));
    TagId(ChitList(), 41, Atom("tagB"));
    TagId(ChitList(), 40, Atom("tagC"));
    ASSERT_EQ(ChitList().Count(), 2);
    // The second tag for id 40 replaces "tagB" in the existing entry, which stays at index 0, so
    // the list holds two entries and not three.
    EXPECT_EQ(ChitList()[0], (TaggedId{40, Atom("tagC")}));
    EXPECT_EQ(TargetList().Count(), 0);
}

} // namespace
