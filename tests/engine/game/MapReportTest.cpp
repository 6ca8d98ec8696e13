// The map report: markers of the chit list through "mapinfo", removed
// markers, labels of unidentified enemies, and the discovery that spreads
// between neighbours.
#include "engine/core/ScenarioFixture.h"

#include "engine/game/EngineExports.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

namespace scenariotest {
namespace {

class MapReportTest : public StartedTest {
protected:
    void SetUp() override {
        StartedTest::SetUp();
        AddStart("start21");
        Define("tank", {{"class", {3}}, {"side", {3}}}, 120, 40000, 1000000000);
        Define("truck", {{"class", {4}}, {"side", {1}}}, 120, 40000, 1000000000);
        Define("hut", {{"class", {0}}, {"side", {0}}}, 120, 40000, 1000000000);
        Define("car", {{"CMovingObject", {}}, {"class", {4}}, {"side", {2}}}, 120, 40000, 1000000000);
        ASSERT_TRUE(Start(0));
        world = sim::TheWorld();
        s = sim::CurrentScenario();
        sim::ChitList().Clear();
    }

    // A scene object of the definition at the point, on the chit list.
    sim::CWorldObject* Chit(const char* name, sim::WorldPoint at, const char* tag) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = at;
        sim::CWorldObject* o = world->CreateObject(world->FindDefinition(Atom(name)), p);
        EXPECT_EQ(sim::ActivateNewObject(o), o);
        if (tag)
            sim::TagId(sim::ChitList(), o->id, Atom(tag));
        return o;
    }

    const zabi::ChitRecord* Marker(int32_t id) const {
        for (const zabi::ChitRecord& r : Host().markers) {
            if (r.objectId == static_cast<uint32_t>(id))
                return &r;
        }
        return nullptr;
    }

    sim::CWorld* world = nullptr;
    sim::CScenario* s = nullptr;
};

TEST_F(MapReportTest, AnObjectNeverMadeIsRemovedAndLeavesTheList) {
    sim::TagId(sim::ChitList(), 4242, Atom("ghost"));
    sim::CWorldObject* truck = Chit("truck", {0, 0, 0}, "convoy");
    s->ReportTrackedObjects();
    EXPECT_EQ(Host().removed, (std::vector<uint32_t>{4242}));
    ASSERT_EQ(sim::ChitList().Count(), 1);
    EXPECT_EQ(sim::ChitList()[0].id, truck->id);
    s->ReportTrackedObjects();
    EXPECT_EQ(Host().removed.size(), 1u);
    // A killed object goes the same way.
    truck->Kill();
    const int32_t id = sim::ChitList()[0].id;
    s->ReportTrackedObjects();
    EXPECT_EQ(Host().removed.back(), static_cast<uint32_t>(id));
    EXPECT_TRUE(sim::ChitList().Empty());
}

TEST_F(MapReportTest, FriendsShowTheirTagAndEnemiesOnlyOnceSeen) {
    sim::CWorldObject* truck = Chit("truck", {1000, 20, 3000}, "convoy");
    sim::CWorldObject* tank = Chit("tank", {900000, 0, 900000}, "armour");
    s->ReportTrackedObjects();
    const zabi::ChitRecord* friendly = Marker(truck->id);
    ASSERT_NE(friendly, nullptr);
    EXPECT_EQ(friendly->labelAtom, Atom("convoy"));
    EXPECT_EQ(friendly->side, 1);
    EXPECT_EQ(friendly->placement.x, 1000);
    EXPECT_EQ(friendly->placement.y, 20);
    EXPECT_EQ(friendly->placement.z, -3000);
    EXPECT_EQ(friendly->flags, 0u);  // neither a sensor nor a speed
    // The unseen enemy's marker is removed; its entry stays.
    EXPECT_EQ(Marker(tank->id), nullptr);
    EXPECT_EQ(Host().removed, (std::vector<uint32_t>{static_cast<uint32_t>(tank->id)}));
    EXPECT_EQ(sim::ChitList().Count(), 2);

    // Seen but not identified: its class name on side 0.
    tank->flags |= sim::kObjSeen;
    Host().markers.clear();
    s->ReportTrackedObjects();
    const zabi::ChitRecord* seen = Marker(tank->id);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->labelAtom, sim::ClassNameAtom(3));
    EXPECT_STREQ(world->AtomText(seen->labelAtom), "Tank");
    EXPECT_EQ(seen->side, 0);
    // Identified: its own tag and side.
    tank->flags |= sim::kObjDiscovered;
    Host().markers.clear();
    s->ReportTrackedObjects();
    EXPECT_EQ(Marker(tank->id)->labelAtom, Atom("armour"));
    EXPECT_EQ(Marker(tank->id)->side, 3);
}

TEST_F(MapReportTest, AMovingObjectReportsItsSpeedInKnots) {
    sim::CWorldObject* car = Chit("car", {0, 0, 0}, "car");
    auto* moving = dynamic_cast<sim::CMovingObject*>(car);
    ASSERT_NE(moving, nullptr);
    // 1350 velocity units along z: ISqrt(21^2) = 21 units a tick, 21 x 20 x
    // 16 / 270 = 24 knots.
    moving->velocity = {0, 0, 1350};
    s->ReportTrackedObjects();
    const zabi::ChitRecord* r = Marker(car->id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, 2u);
    EXPECT_EQ(r->speedKnots, 24);
    EXPECT_EQ(r->controller, 0u);  // not a plane
}

TEST_F(MapReportTest, MarkingSpreadsFromMarkedFriendsOnly) {
    struct Case {
        const char* spotter;  // the marked neighbour's definition
        uint32_t spotterFlags;
        int32_t distance;
        uint32_t expected;    // the truck's flags afterwards
    };
    const Case cases[] = {
        {"truck", sim::kObjSeen, 2000, sim::kObjSeen},
        {"truck", sim::kObjSeen | sim::kObjDiscovered, 2000, sim::kObjSeen | sim::kObjDiscovered},
        {"truck", sim::kObjSeen, 3000, 0},  // beyond 2500 and both radii
        {"truck", 0, 2000, 0},              // the neighbour is not marked itself
        {"hut", sim::kObjSeen, 2000, 0},    // side 0 marks nobody
    };
    int32_t z = 0;
    for (const Case& c : cases) {
        z += 1000000;
        sim::CWorldObject* truck = Chit("truck", {0, 0, z}, "convoy");
        sim::CWorldObject* spotter = Chit(c.spotter, {0, 0, z + c.distance}, nullptr);
        spotter->flags |= c.spotterFlags;
        s->lastReportTick = static_cast<int32_t>(s->tick) - 3;  // a gap: every chit looks around
        s->ReportTrackedObjects();
        EXPECT_EQ(truck->flags & (sim::kObjSeen | sim::kObjDiscovered), c.expected) << c.spotter << " " << c.distance;
        truck->Kill();
        spotter->Kill();
    }
}

TEST_F(MapReportTest, EnemiesWithinNearRangeMaySpotEachOther) {
    sim::CWorldObject* truck = Chit("truck", {0, 0, 0}, "convoy");
    sim::CWorldObject* tank = Chit("tank", {0, 0, 0}, "armour");
    // At range 0 the roll always succeeds and draws nothing.
    s->lastReportTick = static_cast<int32_t>(s->tick) - 3;
    s->ReportTrackedObjects();
    EXPECT_EQ(tank->flags & (sim::kObjSeen | sim::kObjDiscovered), sim::kObjSeen | sim::kObjDiscovered);
    EXPECT_EQ(truck->flags & (sim::kObjSeen | sim::kObjDiscovered), sim::kObjSeen | sim::kObjDiscovered);
}

TEST_F(MapReportTest, ReportedEveryFrameTheNeighboursAreSearchedByChance) {
    sim::CWorldObject* truck = Chit("truck", {0, 0, 0}, "convoy");
    sim::CWorldObject* spotter = Chit("truck", {0, 0, 1000}, nullptr);
    spotter->flags |= sim::kObjSeen;
    // Reports one tick apart: a search about once in 8 x f draws.
    int reports = 0;
    s->lastReportTick = static_cast<int32_t>(s->tick);
    while (!(truck->flags & sim::kObjSeen) && reports < 5000) {
        s->tick += 1;
        s->ReportTrackedObjects();
        ++reports;
    }
    EXPECT_TRUE(truck->flags & sim::kObjSeen);
    EXPECT_GT(reports, 1);
}

} // namespace
} // namespace scenariotest
