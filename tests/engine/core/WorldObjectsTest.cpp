/*
 * Exercises how world objects are made, found by id, killed and given properties, for the most
 * part over one small image that the fixture builds before a test body runs. Class and mission
 * records at namespace scope register themselves at start-up, so that creation by keyword or by
 * number can find them. The tests then make objects through the world, with a dynamic id, a given
 * id or a walk of the node tree. They read the results back from the objects and from state shared
 * through the engine: the id table, the released id list and the chit list.
 */
#include "SceneWatch.h"
#include "WorldFixture.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/Group.h"
#include "engine/core/ObjectLists.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// Classes and missions the tests register, under names no real class has.
class CTestTurret : public CWorldObject {
public:
    using CWorldObject::CWorldObject;
};
class CTestTwiceA : public CWorldObject {
public:
    using CWorldObject::CWorldObject;
};
class CTestTwiceB : public CWorldObject {
public:
    using CWorldObject::CWorldObject;
};

// Objects at namespace scope in one source file are constructed from top to bottom, so the order
// of these lines is the order of entry. Swapping the two "TestTwice" records would make
// CTestTwiceA the class that is found, and TheFirstKeywordNamesTheClass would no longer hold.
CClassRecord<CTestTurret> gTurretClass("TestTurret");
CClassRecord<CTestTwiceA> gTwiceAClass("TestTwice");
CClassRecord<CTestTwiceB> gTwiceBClass("TestTwice");  // entered later: found first

// A class whose creation fails, and one with an eyepoint of its own.
char gEyeMarker;
// Stands for a class that is found by its keyword but cannot make its object. The world must then
// fall back to a plain CWorldObject, which still receives the definition's properties.
class CFailingClass : public CClassInfo {
public:
    CWorldObject* Create(DefinitionNode*, int32_t, const Placement&) override { return nullptr; }
    uint16_t ClassAtom() override { return CachedAtom("TestFailing"); }
} gFailingClass;
// Makes the same C++ type as the "TestTurret" record and differs only in its eyepoint. An eyepoint
// obtained for one and not for the other therefore comes from the record, not from the type of the
// object.
class CEyedClass : public CClassRecord<CTestTurret> {
public:
    CEyedClass() : CClassRecord<CTestTurret>("TestEyed") {}
    // The marker's address is only compared and never used as a real eyepoint, so any unique
    // address will do.
    CEyepoint* MakeEyepoint(CWorldObject*) override { return reinterpret_cast<CEyepoint*>(&gEyeMarker); }
} gEyedClass;

// One byte per mission record, used only for its distinct address: which_ picks the byte, and the
// returned pointer tells the test which record answered.
char gScenarios[3];
class CTestMission : public CMissionInfo {
public:
    CTestMission(int16_t number, int which) : number_(number), which_(which) {}
    CScenario* Create() override { return reinterpret_cast<CScenario*>(&gScenarios[which_]); }
    int16_t Number() override { return number_; }

private:
    int16_t number_;
    int which_;
};
// Number 900 is entered twice on purpose, with 901 between, so a lookup of 900 that stopped at the
// earliest record would answer marker 0 instead of 2.
CTestMission gMission900a(900, 0);
CTestMission gMission901(901, 1);
CTestMission gMission900b(900, 2);

class WorldObjects : public worldtest::WorldTest {
protected:
    // WORLD -> start0 {side 1; chit tagA tank} -> camp {class 3, hits 77}
    //   -> {tank {side 2, hits 10}, hut}; LIB -> {tank, hut, turret kinds}.
    void SetUp() override {
        WorldTest::SetUp();
        // The services are opened after the engine's own set-up and before the first world is
        // made.
        services.Open();
        start = b.AddGroup("start0", {{"side", {1}}, {"chit", {}}, {"tagA", {}}, {"tank", {}}});
        // The near and inner ranges are both nonzero, which is what marks this group's members
        // with kObjHiddenMember in GroupMembersComeAndGo.
        camp = b.AddGroup("camp", {{"class", {3}}, {"hits", {77}}}, 1000, 500);
        tank = b.AddDefinition("tank", {{"side", {2}}, {"hits", {10}}});
        // The hut has no properties of its own, so whatever it shows comes from its size or from
        // the groups around it. Its size of 2000 is above 1000, which gives it armour 10.
        hut = b.AddDefinition("hut", {}, 2000);
        b.Child(ImageBuilder::kWorld, start);
        b.Child(start, camp, ImageBuilder::At(100, 0, 0));
        b.Child(camp, tank, ImageBuilder::At(0, 0, 30));
        b.Child(camp, hut);
        b.Child(ImageBuilder::kLibrary, tank);
        b.Child(ImageBuilder::kLibrary, hut);
        // The class keyword comes first and a side of 4 second, so a test can see both which class
        // was chosen and that the rest of the list was applied, even where creation fell back to
        // the base object.
        for (const char* name : {"TestTurret", "TestTwice", "TestFailing", "TestEyed"}) {
            const std::string def = std::string("def") + name;
            b.Child(ImageBuilder::kLibrary, b.AddDefinition(def.c_str(), {{name, {}}, {"side", {4}}}));
        }
        // The same two keywords in reverse order: with "side" first, the turret class must not be
        // chosen.
        b.Child(ImageBuilder::kLibrary, b.AddDefinition("defSecond", {{"side", {4}}, {"TestTurret", {}}}));
        const char* error = "";
        // The image is written from the builder's tree at this moment, so nodes added to the
        // builder later would not be in the world.
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
    }

    DefinitionNode* Def(const char* name) { return world->FindDefinition(Atom(name)); }

    ImageBuilder b;
    uint32_t start = 0, camp = 0, tank = 0, hut = 0;
    worldtest::SceneWatch services;
};

TEST_F(WorldObjects, DynamicIdsRunUpwardAndKilledObjectsLeaveTheTable) {
    DefinitionNode* d = Def("tank");
    ASSERT_NE(d, nullptr);
    std::vector<CWorldObject*> made;
    for (int i = 0; i < 300; ++i) {
        made.push_back(world->CreateObject(d, kIdentityPlacement));
        ASSERT_NE(made.back(), nullptr);
        EXPECT_EQ(made.back()->id, 0x10000000 + i);
    }
    // Buckets by id & 255: objects 256 apart share one.
    EXPECT_EQ(world->FindObject(0x10000005), made[5]);
    // 0x105 is 261, and 261 & 255 is 5, so made[261] shares bucket 5 with made[5]. Id 0x10000200
    // is number 512, beyond the 300 made, so it finds nothing.
    EXPECT_EQ(world->FindObject(0x10000105), made[261]);
    EXPECT_EQ(world->FindObject(0x10000200), nullptr);

    // Killing sets the object's id to -1 but leaves its memory in place, which is why it can still
    // be read here.
    made[5]->Kill();
    EXPECT_EQ(made[5]->id, -1);
    EXPECT_TRUE(made[5]->IsDead());
    EXPECT_EQ(world->FindObject(0x10000005), nullptr);
    EXPECT_EQ(world->FindObject(0x10000105), made[261]) << "the rest of the chain stays";
    EXPECT_EQ(ReleasedIdList().ids.Count(), 0) << "dynamic ids are not released";

    // Ids are never reused.
    EXPECT_EQ(world->CreateObject(d, kIdentityPlacement)->id, 0x10000000 + 300);
    // No Kill comes first: the destructor itself must unlink the object, or the table would keep a
    // dangling pointer.
    delete made[7];
    EXPECT_EQ(world->FindObject(0x10000007), nullptr) << "deleting takes it out of the table";

    // The live object of an id is found again, its dead flag cleared.
    made[8]->flags |= kObjDead;
    // The flag was set by hand, so the object is marked dead yet still in the table. A lookup by
    // its id must revive that object instead of making a second one.
    EXPECT_EQ(world->GetOrCreateObject(d, kIdentityPlacement, 0x10000008), made[8]);
    EXPECT_FALSE(made[8]->IsDead());
}

// The id index answers as the walk of the 256 chains would, through its
// growths, with ids shared by several objects (the newest is found) and
// objects leaving from the middle of chains; the chains keep their order.
TEST_F(WorldObjects, TheIdIndexAnswersAsTheChainsThroughItsGrowth) {
    DefinitionNode* d = Def("tank");
    ASSERT_NE(d, nullptr);
    // The reference answer: a plain walk of one bucket's chain that returns the first match. As
    // new objects go to the head, the first match is the newest of a shared id.
    const auto walk = [&](int32_t id) -> CDistance* {
        for (CDistance* o = world->Bucket(id & 255); o; o = o->hashLink)
            if (o->id == id)
                return o;
        return nullptr;
    };
    std::vector<CWorldObject*> live;
    std::vector<int32_t> asked;
    uint32_t draw = 12345;
    for (int round = 0; round < 6000; ++round) {
        // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same sequence on
        // every run. The low eight bits are dropped because the low bits of such a generator
        // repeat with short periods.
        draw = draw * 1103515245u + 12345u;
        const uint32_t r = draw >> 8;
        if (r % 5 == 0 && !live.empty()) {
            // Out of the middle: killed (id -1, out of the table) or deleted.
            const size_t at = (r / 5) % live.size();
            // Both ways out of the table are mixed by one bit of the draw. Either way the pointer
            // leaves the live list, whose order of creation must be kept for the chain comparison
            // at the end.
            if (r & 0x100000)
                live[at]->Kill();
            else
                delete live[at];
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            // A static id out of a small range (shared ids) or a dynamic one.
            const int32_t id = r % 3 == 0 ? static_cast<int32_t>(1 + r % 1500) : -2;
            // The constructor is called directly because GetOrCreateObject would hand back the
            // live object of that id, and no two objects would ever share one. The value -2 is
            // only the sign for a dynamic id. As r is a multiple of 3 here, the static ids are 1,
            // 4, 7 and so on up to 1498, few enough to be shared often.
            CWorldObject* o = id > 0 ? new CWorldObject(d, id, kIdentityPlacement)
                                     : world->CreateObject(d, kIdentityPlacement);
            ASSERT_NE(o, nullptr);
            live.push_back(o);
            // Ids are never removed from this list, so later checks also ask for ids whose objects
            // are gone.
            asked.push_back(o->id);
        }
        // Comparing every id so far is costly, so it is done 25 times: at rounds 0, 250 and so on
        // up to 5750, and after the last round. Id 1501 lies just above the static range and must
        // stay unknown.
        if (round % 250 == 0 || round == 5999) {
            for (int32_t id : asked)
                ASSERT_EQ(world->FindObject(id), walk(id)) << "id " << id << " round " << round;
            ASSERT_EQ(world->FindObject(1501), nullptr);
        }
    }
    // Each chain holds exactly the live objects of its ids, newest first.
    size_t inChains = 0;
    // The bucket number b hides the fixture's builder of the same name inside this loop.
    for (int b = 0; b < 256; ++b) {
        std::vector<CDistance*> expected;
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            if (((*it)->id & 255) == b && !(*it)->IsDead())
                expected.push_back(*it);
        std::vector<CDistance*> chain;
        // Only objects of this definition are compared, so anything else in a bucket does not
        // disturb the result.
        for (CDistance* o = world->Bucket(b); o; o = o->hashLink)
            if (o->definition == d)
                chain.push_back(o);
        EXPECT_EQ(chain, expected) << "bucket " << b;
        inChains += chain.size();
    }
    // About four rounds in five add an object and one removes one, so some 3600 of 6000 should
    // remain.
    EXPECT_GT(inChains, 3000u) << "the index grew past its first size";
}

TEST_F(WorldObjects, KillRules) {
    struct Case {
        const char* what;
        int32_t id;
        bool quiet;
        bool twice;
        bool released;
    };
    const std::vector<Case> cases{
        {"a static id is released", 4, false, false, true},
        {"a quiet kill keeps the id", 5, true, false, false},
        {"a dynamic id is not released", 0x10000050, false, false, false},
        {"a dead object is not killed again", 6, false, true, true},
    };
    for (const Case& c : cases) {
        CWorldObject* o = world->GetOrCreateObject(Def("hut"), kIdentityPlacement, c.id);
        ASSERT_NE(o, nullptr);
        // The released list carries over from case to case, so the change in its count is checked,
        // not the count itself.
        const int16_t before = ReleasedIdList().ids.Count();
        if (c.quiet)
            o->KillQuiet();
        else
            o->Destroy();
        // A second Destroy must not release the id again: the last case still expects exactly one
        // new entry.
        if (c.twice)
            o->Destroy();
        EXPECT_TRUE(o->IsDead()) << c.what;
        EXPECT_EQ(o->id, -1) << c.what;
        // The object's own id is -1 by now, so the lookups use the id kept in the case.
        EXPECT_EQ(world->FindObject(c.id), nullptr) << c.what;
        EXPECT_EQ(ReleasedIdList().ids.Count() - before, c.released ? 1 : 0) << c.what;
        EXPECT_EQ(IsIdListed(c.id), c.released ? 1 : 0) << c.what;
        EXPECT_EQ(o->flags & kObjQuietKill, 0u) << c.what << ": the quiet bit goes again";
    }
    EXPECT_EQ(IsIdListed(3), 0);
}

TEST_F(WorldObjects, TheFirstKeywordNamesTheClass) {
    struct Case {
        const char* definition;
        const char* want;
    };
    const std::vector<Case> cases{
        {"defTestTurret", "turret"},
        {"defSecond", "base"},       // the class only in the second property
        {"tank", "base"},            // a keyword that is no class
        {"defTestFailing", "base"},  // the class's creation failed
        {"defTestTwice", "twiceB"},  // the record entered last
    };
    for (const Case& c : cases) {
        DefinitionNode* d = Def(c.definition);
        ASSERT_NE(d, nullptr) << c.definition;
        CWorldObject* o = world->CreateObject(d, kIdentityPlacement);
        ASSERT_NE(o, nullptr) << c.definition;
        // Both "TestTwice" types are told apart, so a wrong choice shows in the message as
        // "twiceA" and not just as a mismatch.
        std::string got = "base";
        if (dynamic_cast<CTestTurret*>(o))
            got = "turret";
        else if (dynamic_cast<CTestTwiceA*>(o))
            got = "twiceA";
        else if (dynamic_cast<CTestTwiceB*>(o))
            got = "twiceB";
        EXPECT_EQ(got, c.want) << c.definition;
        EXPECT_EQ(o->Side(), std::string(c.definition) == "tank" ? 2 : 4)
            << c.definition << ": every object gets its definition's properties";
    }
    CWorldObject* plain = world->CreateObject(Def("hut"), kIdentityPlacement);
    // The exact type is compared, since a dynamic_cast to the base would succeed for derived
    // classes too.
    EXPECT_EQ(typeid(*plain), typeid(CWorldObject)) << "no properties: the base object";

    EXPECT_EQ(MakeEyepointFor(world->CreateObject(Def("defTestEyed"), kIdentityPlacement)),
              reinterpret_cast<CEyepoint*>(&gEyeMarker));
    EXPECT_EQ(MakeEyepointFor(world->CreateObject(Def("defTestTurret"), kIdentityPlacement)), nullptr);
    EXPECT_EQ(MakeEyepointFor(plain), nullptr);
    EXPECT_EQ(world->CreateObjectByName(Atom("nothing"), kIdentityPlacement), nullptr);
}

TEST_F(WorldObjects, ScenariosComeFromTheLastRecordOfTheirNumber) {
    EXPECT_EQ(CreateScenario(900), reinterpret_cast<CScenario*>(&gScenarios[2]));
    EXPECT_EQ(CreateScenario(901), reinterpret_cast<CScenario*>(&gScenarios[1]));
    EXPECT_EQ(CreateScenario(12), nullptr);
}

// Makes every object of the world with its walk index as id, as the world
// build makes the always-active ones.
std::vector<CWorldObject*> MakeStatics(CWorld* world) {
    // The callback captures nothing, so the list it fills travels through the walk's user pointer.
    struct Made {
        std::vector<CWorldObject*> objects;
    } made;
    world->WalkAll(
        [](WorldNode* node, int32_t index, WalkContext* context, void* user) {
            // The context gives the placement in the world, with the groups above added in: the
            // tank at (0, 0, 30) inside camp at (100, 0, 0) comes out at (100, 0, 30).
            Placement p;
            context->GetPlacement(&p);
            static_cast<Made*>(user)->objects.push_back(
                TheWorld()->GetOrCreateObject(node->AsDefinition(), p, index));
            return 1;
        },
        &made, false);
    return made.objects;
}

TEST_F(WorldObjects, GroupsGiveTheirPropertiesToEveryObjectInside) {
    // Numbering: start0 2, camp 3, tank 4, hut 5.
    const std::vector<CWorldObject*> statics = MakeStatics(world);
    ASSERT_EQ(statics.size(), 2u);
    CWorldObject* t = statics[0];
    CWorldObject* h = statics[1];
    EXPECT_EQ(t->id, 4);
    EXPECT_EQ(h->id, 5);
    EXPECT_EQ(t->placement.position.x, 100);
    EXPECT_EQ(t->placement.position.z, 30);
    // The definition first, then camp, then start0: the outer group wins.
    EXPECT_EQ(t->Side(), 1);
    EXPECT_EQ(t->Class(), 3);
    EXPECT_EQ(t->hitPoints, 77);
    EXPECT_EQ(h->Side(), 1);
    EXPECT_EQ(h->Armour(), 10) << "size 2000";
    // "chit" names the definition it is meant for.
    ASSERT_EQ(ChitList().Count(), 1);
    EXPECT_EQ(ChitList()[0], (TaggedId{4, Atom("tagA")}));

    // A dynamic object of the same definition takes only its own.
    CWorldObject* d = world->CreateObject(t->Definition(), kIdentityPlacement);
    EXPECT_EQ(d->Side(), 2);
    EXPECT_EQ(d->hitPoints, 10);
    EXPECT_EQ(d->Class(), 0);
}

TEST_F(WorldObjects, GroupMembersComeAndGo) {
    // The camp group as its parent would make it: id 3 at the camp's place.
    GroupNode* campNode = world->WorldGroup()->children[0].node->AsGroup()->children[0].node->AsGroup();
    Placement at = kIdentityPlacement;
    at.position = {100, 0, 0};
    // The members take the ids that follow the group's own, 4 and 5, so the id given here must be
    // camp's number in the walk.
    CGroup* group = CGroup::Create(campNode, at, 3);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(CGroup::Create(campNode, at, 3), group) << "the live group of the id";
    EXPECT_EQ(group->flags & kObjLarge, kObjLarge);
    group->activate(nullptr);
    ASSERT_TRUE(group->flags & kObjActive);
    CDistance* t = group->members[0];
    CDistance* h = group->members[1];
    ASSERT_NE(t, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(t->id, 4);
    EXPECT_EQ(h->id, 5);
    EXPECT_EQ(t->placement.position.z, 30);
    EXPECT_EQ(t->placement.position.x, 100);
    EXPECT_EQ(t->useCount, 1);
    EXPECT_TRUE(t->flags & kObjHiddenMember) << "near and inner range both set";
    group->SetDistance(4321);
    EXPECT_EQ(t->drawKey, 4321);

    // The tank is destroyed; the hut goes with the group and comes back.
    static_cast<CWorldObject*>(t)->TakeDamage(32767, 0, 0);
    // Two kinds of death meet here. The tank was destroyed, so its id 4 is listed as released; the
    // hut is killed quietly with the group, so 5 is not listed and may be made again.
    group->deactivate(0);
    EXPECT_EQ(t->useCount, 0);
    EXPECT_EQ(h->useCount, 0);
    EXPECT_TRUE(h->IsDead()) << "killed quietly";
    EXPECT_EQ(IsIdListed(5), 0);
    EXPECT_EQ(IsIdListed(4), 1);
    EXPECT_EQ(group->members, nullptr);

    group->activate(nullptr);
    // The slot stays empty and the hut keeps index 1, so a member's index does not shift when
    // another is gone.
    EXPECT_EQ(group->members[0], nullptr) << "a destroyed static object never comes back";
    ASSERT_NE(group->members[1], nullptr);
    EXPECT_EQ(group->members[1]->id, 5);
    EXPECT_NE(group->members[1], h) << "a new object for the quietly killed one";

    // A member always present, or kept, is not killed with its group.
    group->members[1]->flags |= kObjKept;
    group->deactivate(0);
    EXPECT_FALSE(world->FindObject(5)->IsDead());
}

TEST_F(WorldObjects, ObjectsMadeBeforeTheWorldAreInNoBucket) {
    // The scene manager's sentinels: no definition, no world yet.
    gEngine.world = nullptr;
    auto* sentinel = new CWorldObject(nullptr, 0, kIdentityPlacement);
    gEngine.world = world;
    EXPECT_EQ(world->FindObject(0), nullptr);
    EXPECT_EQ(sentinel->farRange, 0);
    EXPECT_EQ(sentinel->hitPoints, 0);
    EXPECT_EQ(sentinel->IsVisibleNow(), 1);
    EXPECT_EQ(sentinel->HasDebrisKeyword(), 0);
    sentinel->activate(nullptr);
    // Killing and deleting an object that was never entered must leave the buckets alone.
    sentinel->Destroy();
    EXPECT_TRUE(sentinel->IsDead());
    delete sentinel;
    // The table is intact.
    CWorldObject* o = world->CreateObject(Def("hut"), kIdentityPlacement);
    EXPECT_EQ(world->FindObject(o->id), o);
}

TEST_F(WorldObjects, ConstructionFromTheDefinition) {
    struct Case {
        int32_t size, nearRange;
        int16_t hitPoints;
        uint16_t armour;
        int32_t bounding;
        uint8_t shift;
    };
    // Hit points are 4/10 of the size, rounded toward zero: 81917 gives 32766.8, so 32766. Armour
    // 10 starts above size 1000. The bounding radius is the size plus its eighth by a right shift:
    // 1001 + 125 = 1126, and -80 - 10 = -90.
    const std::vector<Case> cases{
        {0, 0, 0, 0, 0, 0},
        {1000, 20000, 400, 0, 1125, 0},
        {1001, 30000, 400, 10, 1126, 1},
        {81917, 0, 32766, 10, 92156, 2},
        {81919, 0, 32767, 10, 92158, 2},
        {81920, 0, 0, 10, 92160, 2},  // 4/10 of it passes 32767: cannot be damaged
        {-80, 100, -32, 0, -90, 0},
    };
    for (const Case& c : cases) {
        ImageBuilder ib;
        ib.Child(ImageBuilder::kWorld, ib.AddGroup("start0"));
        ib.Child(ImageBuilder::kLibrary, ib.AddDefinition("thing", {}, c.size, c.nearRange, 900));
        ResetEngineRun();
        // MakeWorld replaces the host image and points the fixture at the new world, so Def looks
        // there, and nothing made in an earlier case may be used after this.
        ASSERT_TRUE(MakeWorld(ib.t));
        CWorldObject* o = world->CreateObject(Def("thing"), kIdentityPlacement);
        EXPECT_EQ(o->radius, c.size);
        EXPECT_EQ(o->hitPoints, c.hitPoints) << c.size;
        EXPECT_EQ(o->Armour(), c.armour) << c.size;
        EXPECT_EQ(o->boundingRadius, c.bounding) << c.size;
        EXPECT_EQ(o->distanceShift, c.shift) << c.size;
        EXPECT_EQ(o->flags & kObjNew, kObjNew);
        EXPECT_EQ(o->nearDrawBound, 0x7FFFFFFF);
        // A ring link that points back at its own object is an empty ring.
        EXPECT_EQ(o->ring[0].next, o);
        EXPECT_EQ(o->SetExtraRadius(100), 100);
        // The eighth is taken anew from the enlarged radius, not added to the old bound: size 1000
        // gives 1100 + 137 = 1237, not 1125 + 100.
        EXPECT_EQ(o->boundingRadius, (c.size + 100) + ((c.size + 100) >> 3));
    }
}

} // namespace
