// The engine functions of "siminfo", "loadinfo" and "wayinfo": unmatched
// ids answer as their tables say, objects are asked only what their class
// answers, and the player, slot and route functions do their work.
#include "engine/core/ScenarioFixture.h"

#include "engine/game/BlockFunctions.h"
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/objects/Base.h"
#include "engine/core/Heap.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace scenariotest {
namespace {

// Fixture with a small world shared by the tests. The definitions and the base part are registered
// before Start(0), and `world` is null until the start has succeeded. Side 1 ("truck", "plane",
// "jet") is friendly to the player and side 3 ("tank") is not, which the tests on sides rely on.
// Objects are not created here; each test makes those it needs.
class BlockFunctionsTest : public StartedTest {
protected:
    void SetUp() override {
        StartedTest::SetUp();
        AddStart("start21");
        Define("tank", {{"class", {3}}, {"side", {3}}});
        Define("truck", {{"class", {4}}, {"side", {1}}});
        Define("plane", {{"CMovingObject", {}}, {"class", {1}}, {"side", {1}}});
        // A Plane-class aircraft, and a base with a taxiway.
        Define("jet", {{"Zev", {}}, {"class", {1}}, {"side", {1}}}, 500, 264000, 1000000000);
        DefinePart("yardtaxi", {{0, 0}, {0, 1000}}, sim::kBaseTaxiway);
        DefineBase("yard", {"yardtaxi"});
        ASSERT_TRUE(Start(0));
        world = sim::TheWorld();
    }

    // Creates the object at the identity placement, so objects made this way share one position
    // until a test moves them.
    sim::CWorldObject* Make(const char* name) {
        return world->CreateObject(world->FindDefinition(Atom(name)), sim::kIdentityPlacement);
    }
    // The check is an EXPECT because a fatal gtest assertion cannot be used in a function that
    // returns a value. On a failed cast null comes back, so callers assert on the result before
    // they use it.
    sim::CAircraft* MakeJet() {
        auto* a = dynamic_cast<sim::CAircraft*>(Make("jet"));
        EXPECT_NE(a, nullptr);
        return a;
    }

    sim::CWorld* world = nullptr;
};

// The ids that name nothing: 0, one never given, a killed object's, and a
// dynamic id past the last.
std::vector<uint32_t> UnmatchedIds(sim::CWorld* world, sim::CWorldObject* killed) {
    // The id is read before Kill(), so the object is not touched after its death.
    const auto killedId = static_cast<uint32_t>(killed->id);
    killed->Kill();
    // The peeked id plus 5 lies beyond what has been handed out so far. A test that creates many
    // objects while using this list could make that id match.
    return {0u, 0x0ABCDEFu, killedId, static_cast<uint32_t>(world->PeekDynamicId() + 5)};
}

// Runs the whole set of calls once for each of the four ids. The live player, slot and plane exist
// so that in two-argument calls only one argument is unmatched, and the failure can come from
// nothing else.
TEST_F(BlockFunctionsTest, UnmatchedIdsAnswerAsTheirTablesSay) {
    zabi::SimPlayer* player = sim::SimCreatePlayer(0);
    const uint32_t slot = sim::SimCreatePlayerSlot();
    sim::CWorldObject* plane = Make("plane");
    // The list is built once, before the first pass, so a single truck is created and killed for
    // the whole loop.
    for (uint32_t id : UnmatchedIds(world, Make("truck"))) {
        SCOPED_TRACE(id);
        struct Answer {
            const char* name;
            std::function<int32_t()> call;
            int32_t expected;
        };
        // Each lambda captures `id` by reference and runs within the same pass. The load and way
        // functions take no id argument but read it from their block, so their lambdas store it
        // there first. Answers masked with 0xFFFF are compared by their low 16 bits, so 0xFFFF and
        // 0xFFFFFFFF both pass.
        const Answer answers[] = {
            {"SimIsObjectKnown", [&] { return sim::SimIsObjectKnown(id); }, 0},
            {"SimCanRearm", [&] { return sim::SimCanRearm(id); }, 0},
            {"SimIsObjectFriendly", [&] { return sim::SimIsObjectFriendly(id); }, 0},
            {"SimIsObjectControlled", [&] { return sim::SimIsObjectControlled(id); }, 0},
            {"SimViewObject", [&] { return sim::SimViewObject(player, id) & 0xFFFF; }, 0xFFFF},
            {"SimAssignVehicle object", [&] { return sim::SimAssignVehicle(slot, id) & 0xFFFF; }, 0xFFFF},
            {"SimAssignVehicle slot", [&] { return sim::SimAssignVehicle(id, static_cast<uint32_t>(plane->id)) & 0xFFFF; },
             0xFFFF},
            {"SimReleaseVehicle", [&] { return sim::SimReleaseVehicle(id) & 0xFFFF; }, 0xFFFF},
            {"LoadStationQuery", [&] { blocks.load.aircraftId = id; return sim::LoadStationQuery(); }, 0},
            {"LoadAllowedCount", [&] { blocks.load.aircraftId = id; return sim::LoadAllowedCount(1, Atom("tank")); }, 0},
            {"WayIsFriendlyPlane", [&] { blocks.way.objectId = id; return sim::WayIsFriendlyPlane(); }, 0},
            {"WayHasPath", [&] { blocks.way.objectId = id; return sim::WayHasPath(); }, 0},
            {"WayIsAutopilotOn", [&] { blocks.way.objectId = id; return sim::WayIsAutopilotOn(); }, 0},
        };
        for (const Answer& a : answers)
            EXPECT_EQ(a.call(), a.expected) << a.name;

        // Outputs that an unmatched id leaves untouched, or sets to 0.
        blocks.load.aircraftId = id;
        // 77 marks an output as untouched. LoadGetStation must leave all three at 77, while the
        // weight and fuel range calls further down must overwrite theirs with 0.
        uint16_t atom = 77;
        int32_t count = 77, mass = 77;
        EXPECT_EQ(sim::LoadGetStation(1, &atom, &count, &mass), 0);
        EXPECT_EQ(atom, 77);
        EXPECT_EQ(count, 77);
        EXPECT_EQ(mass, 77);
        int32_t first = 77, second = 77, low = 77, high = 77;
        sim::LoadAircraftWeights(&first, &second);
        sim::LoadFuelRange(5, 6, &low, &high);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 0);
        // The setters return nothing to compare; for an unmatched id the calls just have to come
        // back.
        sim::LoadSetFuel(500);
        sim::LoadSetStation(1, Atom("tank"), 2);

        blocks.way.objectId = id;
        // Any address that is not null will do here, since it is only compared. WayGetPathInfo
        // must leave the pointer alone, whereas WayGetPoints must replace its own with null and
        // set the current point to 0.
        const void* commands = &atom;
        EXPECT_EQ(sim::WayGetPathInfo(&commands), 0);
        EXPECT_EQ(commands, &atom);
        const zabi::WayPoint* points = reinterpret_cast<const zabi::WayPoint*>(&atom);
        int32_t current = 77;
        EXPECT_EQ(sim::WayGetPoints(&points, &current), 0);
        EXPECT_EQ(points, nullptr);
        EXPECT_EQ(current, 0);
        zabi::WayPoint base{1, 2, 3};
        EXPECT_EQ(sim::WayNearestBasePoint(&base), 0);
        EXPECT_EQ(base.x, 1);
        const zabi::WayPoint route[2] = {{0, 0, 0}, {10, 0, 10}};
        sim::WaySetPoints(route, 1, 2);
        sim::WaySetPathCommands(nullptr, 0);
        sim::WayApplyPath();
        sim::WaySetAutopilot(1);

        // The count is taken before the three slot calls, so deleting by an unmatched id is shown
        // not to remove the one real slot or another entry.
        const int16_t slots = sim::PlayerSlots().Count();
        sim::SimDeletePlayerSlot(id);
        sim::SimLinkPlayer(player, id);
        sim::SimUnlinkPlayer(id);
        EXPECT_EQ(sim::PlayerSlots().Count(), slots);
    }
    // The plane was never routed by the unmatched calls.
    EXPECT_EQ(dynamic_cast<sim::CMovingObject*>(plane)->path, nullptr);
    sim::SimDeletePlayerSlot(slot);
    sim::SimDeletePlayer(player);
}

// A friendly object is known from the start, while an enemy becomes known only through the
// discovered flag. Discovery does not change sides, so the tank ends up known but still not
// friendly.
TEST_F(BlockFunctionsTest, KnownAndFriendlyFollowTheSidesAndDiscovery) {
    sim::CWorldObject* tank = Make("tank");
    sim::CWorldObject* truck = Make("truck");
    const auto enemy = static_cast<uint32_t>(tank->id);
    const auto friendly = static_cast<uint32_t>(truck->id);
    EXPECT_EQ(sim::SimIsObjectKnown(friendly), 1);
    EXPECT_EQ(sim::SimIsObjectFriendly(friendly), 1);
    EXPECT_EQ(sim::SimIsObjectKnown(enemy), 0);
    EXPECT_EQ(sim::SimIsObjectFriendly(enemy), 0);
    tank->flags |= sim::kObjDiscovered;
    EXPECT_EQ(sim::SimIsObjectKnown(enemy), 1);
    EXPECT_EQ(sim::SimIsObjectFriendly(enemy), 0);
    truck->flags |= sim::kObjDiscovered;
    EXPECT_EQ(sim::SimIsObjectKnown(friendly), 1);
    // Only the player's aircraft type rearms, and no enemy.
    EXPECT_EQ(sim::SimCanRearm(enemy), 0);
    EXPECT_EQ(sim::SimCanRearm(friendly), 0);
}

// Follows one slot through a refused assignment, a successful one, a release and a second release.
// The refused truck must leave the slot free, or the plane could not be shown to take it
// afterwards.
TEST_F(BlockFunctionsTest, OnlyAMovingObjectBecomesAVehicle) {
    const uint32_t slot = sim::SimCreatePlayerSlot();
    ASSERT_GT(slot, 256u);
    sim::CWorldObject* truck = Make("truck");
    sim::CWorldObject* plane = Make("plane");
    // A plain object has no controller to take the slot.
    EXPECT_EQ(sim::SimAssignVehicle(slot, static_cast<uint32_t>(truck->id)) & 0xFFFF, 0xFFFF);
    EXPECT_EQ(sim::SimIsObjectControlled(static_cast<uint32_t>(truck->id)), 0);
    EXPECT_EQ(sim::SimAssignVehicle(slot, static_cast<uint32_t>(plane->id)), 0);
    EXPECT_EQ(sim::SimIsObjectControlled(static_cast<uint32_t>(plane->id)), 1);
    EXPECT_EQ(sim::SimReleaseVehicle(slot), 0);
    EXPECT_EQ(sim::SimIsObjectControlled(static_cast<uint32_t>(plane->id)), 0);
    EXPECT_EQ(sim::SimReleaseVehicle(slot) & 0xFFFF, 0xFFFF);  // no vehicle any more
    sim::SimDeletePlayerSlot(slot);
    EXPECT_EQ(sim::FindPlayerSlot(slot), nullptr);
}

// Current points are one-based at this interface, with 0 for none. Passing 3 for the four-point
// route therefore selects points[2], the point {1000, 0, 1000}.
TEST_F(BlockFunctionsTest, RoutePointsCrossWithOneBasedCurrentPoints) {
    sim::CWorldObject* plane = Make("plane");
    blocks.way.objectId = static_cast<uint32_t>(plane->id);
    const zabi::WayPoint route[4] = {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}};
    // Made when missing; the copy takes the current point.
    sim::WaySetPoints(route, 3, 4);
    const zabi::WayPoint* points = nullptr;
    int32_t current = 0;
    ASSERT_EQ(sim::WayGetPoints(&points, &current), 4);
    EXPECT_EQ(current, 3);
    // A different address shows that the path keeps its own copy, so the caller's array need not
    // outlive the call.
    EXPECT_NE(points, route);
    EXPECT_EQ(points[2].x, 1000);
    EXPECT_EQ(points[2].z, 1000);
    EXPECT_EQ(sim::WayHasPath(), 1);
    // 0: no current point.
    sim::WaySetPoints(route, 0, 4);
    EXPECT_EQ(sim::WayGetPoints(&points, &current), 4);
    EXPECT_EQ(current, 0);

    // Commands: a copy of the entries the program hands over.
    uint8_t entries[] = {0x10, 0x00, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00};
    sim::WaySetPathCommands(entries, 2);
    // Changing the caller's array after the call tells a copy from a kept pointer: the path must
    // still read 0x2A at byte 4.
    entries[4] = 0;
    const void* commands = nullptr;
    ASSERT_EQ(sim::WayGetPathInfo(&commands), 2);
    const auto* bytes = static_cast<const uint8_t*>(commands);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[4], 0x2A);
    EXPECT_EQ(bytes[8], 0x11);

    // Without an aircraft nothing of the autopilot is asked.
    sim::WaySetAutopilot(1);
    EXPECT_EQ(sim::WayIsAutopilotOn(), 0);
    EXPECT_EQ(sim::SimIsObjectControlled(static_cast<uint32_t>(plane->id)), 0);
    // The object's position when no base is near, by the plane distance
    // below 158400; within it, the base's taxi point.
    sim::Placement yardAt = sim::kIdentityPlacement;
    // With the plane at x = 5 the base is exactly 158400 away, which is not below the limit, so
    // the plane's own position comes back with answer 0. Moving it to x = 6 makes the distance
    // 158399 and the base is found. The expected point equals the base's position because its
    // taxiway begins at offset {0, 0}.
    yardAt.position = {5 + 158400, 0, 7};
    sim::CWorldObject* yard = world->CreateObject(world->FindDefinition(Atom("yard")), yardAt);
    ASSERT_NE(yard, nullptr);
    ASSERT_EQ(sim::ActivateNewObject(yard), yard);
    zabi::WayPoint base{};
    plane->placement.position = {5, 6, 7};
    EXPECT_EQ(sim::WayNearestBasePoint(&base), 0);
    EXPECT_EQ(base.x, 5);
    EXPECT_EQ(base.z, 7);
    plane->placement.position = {6, 6, 7};
    EXPECT_EQ(sim::WayNearestBasePoint(&base), 1);
    EXPECT_EQ(base.x, 5 + 158400);
    EXPECT_EQ(base.z, 7);
}

// An aircraft's route modes and second path as the aircraft keeps them: it
// holds the one second path it is given and frees it when it ends.
TEST_F(BlockFunctionsTest, EveryRouteChangeLeavesEachPathOneOwner) {
    const zabi::WayPoint route[3] = {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}};
    uint8_t entries[] = {0x10, 0x00, 0x00, 0x00};
    struct Case {
        const char* what;
        bool putAside;
        bool withSecond;
        bool commands;  // WaySetPathCommands, else WaySetPoints
        // True when the change belongs in pilot.savedRoute, false when it belongs in the object's
        // own path. In the table it is false only when the route is being followed and there is no
        // second path.
        bool secondTakesIt;
    };
    const Case cases[] = {
        {"route followed, second path: points", false, true, false, true},
        {"route followed, second path: commands", false, true, true, true},
        {"route followed, no second path", false, false, false, false},
        {"put aside, second path", true, true, false, true},
        {"put aside, no second path", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CAircraft* plane = MakeJet();
        ASSERT_NE(plane, nullptr);
        // The bit is set or cleared explicitly, so a case does not depend on the mode a new pilot
        // starts with.
        if (c.putAside)
            plane->pilot.mode |= sim::kPilotRouteSaved;
        else
            plane->pilot.mode &= static_cast<uint8_t>(~sim::kPilotRouteSaved);
        plane->path = new sim::CWaypointPath();
        sim::CWaypointPath* own = plane->path;
        if (c.withSecond)
            plane->pilot.savedRoute = new sim::CWaypointPath();
        sim::CWaypointPath* second = plane->pilot.savedRoute;
        // Counted after the test has allocated its own paths, so the difference later on comes
        // from the route call alone.
        const uint32_t blocksBefore = sim::HeapLiveBlocks();

        blocks.way.objectId = static_cast<uint32_t>(plane->id);
        if (c.commands)
            sim::WaySetPathCommands(entries, 1);
        else
            sim::WaySetPoints(route, 2, 3);

        sim::CWaypointPath* changed = c.secondTakesIt ? plane->pilot.savedRoute : plane->path;
        ASSERT_NE(changed, nullptr);
        // The command cases hand over one entry and the point cases three points, so the expected
        // length also tells that the right list was changed.
        EXPECT_EQ(c.commands ? changed->CommandCount() : changed->pointCount, c.commands ? 1 : 3);
        EXPECT_NE(plane->path, plane->pilot.savedRoute) << "one path, two owners";
        if (c.withSecond) {
            EXPECT_EQ(plane->pilot.savedRoute, second) << "the second path changed in place";
        }
        EXPECT_EQ(plane->path, own) << "the object's own path stays (changed in place when it is the one)";
        // The changed list's copy is the only new block (a new path besides
        // when none was there to change).
        const uint32_t made = (c.secondTakesIt && !c.withSecond ? 1u : 0u) + 1u;
        EXPECT_EQ(sim::HeapLiveBlocks(), blocksBefore + made);
    }
}

// The plane is a moving object with a matching id, so LoadFuelRange answers 100 to 2000 even for
// two zero arguments. An unmatched id gives 0 and 0 instead.
TEST_F(BlockFunctionsTest, LoadFunctionsOfAKnownObject) {
    sim::CWorldObject* plane = Make("plane");
    blocks.load.aircraftId = static_cast<uint32_t>(plane->id);
    int32_t low = 0, high = 0;
    sim::LoadFuelRange(0, 0, &low, &high);
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 2000);
    // Far from every base nothing may be loaded unless the option allows it;
    // the stores need a type of the stores table, which this world has not.
    EXPECT_EQ(sim::LoadAllowedCount(1, Atom("tank")), 0);
    // Starts at 77 so that a weight left unset would show. For a name that is no store type the
    // function must write 0 as well as answer 0.
    int32_t weight = 77;
    EXPECT_EQ(sim::LoadStoreWeight(Atom("tank"), &weight), 0);
    EXPECT_EQ(weight, 0);
}

// The station numbers run from 1 to the aircraft's station count; others
// answer nothing and load nothing.
TEST_F(BlockFunctionsTest, StationNumbersOfTheProgramAreChecked) {
    sim::CAircraft* plane = MakeJet();
    ASSERT_NE(plane, nullptr);
    blocks.load.aircraftId = static_cast<uint32_t>(plane->id);
    const int16_t last = plane->armament.StationCount();
    ASSERT_GE(last, 2);
    const uint16_t pod = Atom(sim::StoreType(sim::kFuelPodType).name);
    const uint16_t mk82 = Atom("Mk82");
    // Takes the store type and count of each station in order, counting from 1 to `last`.
    // Comparing two such lists shows whether a call changed a station other than the one it named.
    const auto loadOut = [&] {
        std::vector<std::pair<int16_t, int16_t>> out;
        for (int16_t i = 1; i <= last; ++i)
            out.emplace_back(plane->armament.Station(i)->storeType, plane->armament.Station(i)->count);
        return out;
    };
    const auto before = loadOut();
    // Covers both sides of the valid range: with 7 stations, for example, 0 and -1 lie below it
    // and 8 and 1000 above. The pod is a real store, so only the station number can cause the
    // refusal.
    for (int32_t station : {0, -1, last + 1, 1000}) {
        uint16_t atom = 7;
        int32_t count = 7, mass = 7;
        EXPECT_EQ(sim::LoadGetStation(station, &atom, &count, &mass), 0) << station;
        EXPECT_EQ(atom, 7) << station;
        EXPECT_EQ(count, 7) << station;
        EXPECT_EQ(sim::LoadAllowedCount(station, mk82), 0) << station;
        sim::LoadSetStation(station, pod, 1);
    }
    EXPECT_EQ(loadOut(), before) << "nothing loaded";
    // A store the last station may carry: its name, count and mass in
    // pounds, and 0 for it is no fuel pod.
    int16_t type = 0;
    // Takes the first type other than the fuel pod that the last station can carry. Type 0 stands
    // for an empty station, so the search begins at 1 and 0 can mean that nothing was found.
    for (int16_t t = 1; t <= sim::kStoreTypeCount && !type; ++t)
        if (t != sim::kFuelPodType && plane->MaxStoreCount(last, t) > 0)
            type = t;
    ASSERT_GT(type, 0);
    const int16_t most = static_cast<int16_t>(plane->MaxStoreCount(last, type));
    const uint16_t name = Atom(sim::StoreType(type).name);
    sim::LoadSetStation(last, name, most);
    // The pointer is kept to the end of the test, so it shows the later emptying of the same
    // station without a new lookup.
    const sim::StoreStation* tail = plane->armament.Station(last);
    ASSERT_EQ(tail->storeType, type);
    ASSERT_EQ(tail->count, most);
    uint16_t atom = 0;
    int32_t count = 0, mass = 0;
    EXPECT_EQ(sim::LoadGetStation(last, &atom, &count, &mass), 0);
    EXPECT_EQ(atom, name);
    EXPECT_EQ(count, most);
    EXPECT_GT(mass, 0);
    // The reported mass is the station's Mass() divided by eight with the remainder dropped, so
    // 804 would read 100.
    EXPECT_EQ(mass, tail->Mass() >> 3);
    // A fuel pod where one may hang answers 1.
    int16_t podStation = 0;
    // Stops at the lowest station that can carry a pod. The outputs are reused from the store
    // check above, so the call must overwrite them.
    for (int16_t i = 1; i <= last && !podStation; ++i)
        if (plane->MaxStoreCount(i, sim::kFuelPodType) > 0)
            podStation = i;
    ASSERT_GT(podStation, 0);
    sim::LoadSetStation(podStation, pod, 1);
    EXPECT_EQ(sim::LoadGetStation(podStation, &atom, &count, &mass), 1);
    EXPECT_EQ(atom, pod);
    EXPECT_EQ(count, 1);
    // Count 0 empties the station whatever the name.
    sim::LoadSetStation(last, Atom("tank"), 0);
    EXPECT_EQ(tail->storeType, 0);
    EXPECT_EQ(tail->count, 0);
}

TEST_F(BlockFunctionsTest, NamesAndPlayers) {
    const uint32_t atom = sim::SimInternName("some name");
    EXPECT_STREQ(sim::SimNameOfAtom(atom), "some name");
    EXPECT_EQ(sim::SimInternName("some name"), atom);
    // Used() is the first offset past the stored names. It and 0xFFFF must both give an empty
    // string rather than null.
    EXPECT_STREQ(sim::SimNameOfAtom(static_cast<uint32_t>(world->Pool().Used())), "");
    EXPECT_STREQ(sim::SimNameOfAtom(0xFFFF), "");

    zabi::SimPlayer* player = sim::SimCreatePlayer(0);
    ASSERT_NE(player, nullptr);
    // The entries after "rudder" are null by aggregate initialization. A null entry must stay null
    // in the player, not become an empty name.
    const char* names[8] = {"aileron", nullptr, "rudder"};
    sim::SimSetPlayerNames(player, names);
    EXPECT_STREQ(sim::CPlayer::FromHandle(player)->names[0], "aileron");
    EXPECT_EQ(sim::CPlayer::FromHandle(player)->names[1], nullptr);
    const uint32_t slot = sim::SimCreatePlayerSlot();
    // Linking makes this slot the watched one, and unlinking sets the watched id back to 0.
    sim::SimLinkPlayer(player, slot);
    EXPECT_EQ(sim::FindPlayerSlot(slot)->player, sim::CPlayer::FromHandle(player));
    EXPECT_EQ(sim::WatchedSlotId(), slot);
    sim::SimUnlinkPlayer(slot);
    EXPECT_EQ(sim::WatchedSlotId(), 0u);
    // A handle that names no player is left alone.
    sim::SimDeletePlayer(nullptr);
    int stranger = 0;
    // The handle is the address of a local int, so it must be compared with the known players and
    // not read or freed as one. The count of 1 below shows that the real player survived.
    sim::SimDeletePlayer(reinterpret_cast<zabi::SimPlayer*>(&stranger));
    sim::SimClearPlayerView(reinterpret_cast<zabi::SimPlayer*>(&stranger));
    EXPECT_EQ(sim::Players().Count(), 1);
    sim::SimDeletePlayer(player);
    EXPECT_EQ(sim::Players().Count(), 0);
    sim::SimDeletePlayerSlot(slot);
}

// Compares the pointers found in the three blocks with the engine's functions. LoadStationQuery
// and LoadStationQuery2 must hold the same function, while OnWaypointReached stays null until the
// program sets it.
TEST_F(BlockFunctionsTest, TheBindersWroteTheEngineFunctions) {
    EXPECT_EQ(Val(blocks.sim.SimInternName), &sim::SimInternName);
    EXPECT_EQ(Val(blocks.sim.SimReleaseVehicle), &sim::SimReleaseVehicle);
    EXPECT_EQ(Val(blocks.load.LoadStationQuery), Val(blocks.load.LoadStationQuery2));
    EXPECT_EQ(Val(blocks.load.LoadSetStation), &sim::LoadSetStation);
    EXPECT_EQ(Val(blocks.way.WayIsFriendlyPlane), &sim::WayIsFriendlyPlane);
    EXPECT_EQ(Val(blocks.way.WayIsAutopilotOn), &sim::WayIsAutopilotOn);
    // The program's callbacks of "wayinfo" are its own.
    EXPECT_EQ(Val(blocks.way.OnWaypointReached), nullptr);
}

} // namespace
} // namespace scenariotest
