// The armament: the release program by mode, quantity and interval, the
// selector and the typed release settings, the release order, the visible
// stores on their racks, external tanks, the computer pilot's choice and the
// predicted impact.
#include "WeaponFixture.h"

#include "engine/core/Geometry.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"

#include <string>
#include <vector>

namespace weapontest {
namespace {

using ArmamentTest = WeaponTest;

// A carrier that records which station each release of the program takes,
// and when (the scenario tick), without making weapons.
class CRecordingCarrier : public sim::CMovingObject {
public:
    using CMovingObject::CMovingObject;
    int32_t MaxStoreCount(int16_t, int16_t) override { return 3; }
    void ReleaseStore(int16_t station) override {
        releases.push_back({station, sim::CurrentScenario()->tick});
        if (sim::StoreStation* s = armament->Station(station))
            s->count = static_cast<uint8_t>(s->count - 1);
    }
    struct Release {
        int16_t station;
        uint32_t tick;
    };
    std::vector<Release> releases;
    sim::CArmament* armament = nullptr;
};

struct ProgramCase {
    const char* name;
    uint8_t mode;
    int16_t quantity;
    int16_t interval;
    std::vector<int16_t> selected;     // stations selected, each with 3 Mk82
    std::vector<uint32_t> ticks;       // release ticks after the trigger
    std::vector<int16_t> stations;     // the stations released, in order
};

TEST_F(ArmamentTest, TheReleaseProgramSpreadsItsStoresOverTicksByModeQuantityAndInterval) {
    StartFight();
    const ProgramCase cases[] = {
        // One store per trigger press.
        {"mode 1", 1, 2, 25, {1}, {0}, {1}},
        // A ripple of four at 250 ms: the first falls in the first tick.
        {"mode 3, 4 at 250 ms", 3, 4, 25, {1, 2}, {0, 5, 10, 15}, {1, 2, 1, 2}},
        // An interval below 70 ms is raised to 70 ms (0, 70, 140, 210 ms).
        {"mode 3, 4 at 30 ms", 3, 4, 3, {1, 2}, {0, 1, 2, 4}, {1, 2, 1, 2}},
        // Pairs: the second pick is another station.
        {"mode 2, two stations", 2, 2, 25, {1, 2}, {0, 0}, {1, 2}},
        // Pairs from one station: the second pick is the same one, skipped,
        // so each step releases one.
        {"mode 2, one station", 2, 2, 25, {2}, {0, 5}, {2, 2}},
        // Mode 4: twice the quantity, in pairs.
        {"mode 4, 2 pairs", 4, 2, 25, {1, 2}, {0, 0, 5, 5}, {1, 2, 1, 2}},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Placement at = At(0, 5000, 0);
        auto* carrier = new CRecordingCarrier(Def("probe"), sim::TheWorld()->NextDynamicId(), at);
        sim::CArmament arms;
        arms.owner = carrier;
        carrier->armament = &arms;
        ASSERT_TRUE(arms.MakeStations(3));
        for (int16_t n : c.selected) {
            arms.LoadStation(n, 13, 3);
            arms.ToggleSelected(n);
        }
        arms.SetReleaseMode(c.mode);
        arms.SetQuantity(c.quantity);
        arms.SetRippleInterval(c.interval);
        const uint32_t start = sim::CurrentScenario()->tick;
        int16_t r = 0;
        int ticks = 0;
        do {
            r = arms.Fire();
            Tick();
        } while ((r & 2) && ++ticks < 100);
        ASSERT_EQ(carrier->releases.size(), c.ticks.size());
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            EXPECT_EQ(carrier->releases[i].tick - start, c.ticks[i]) << "release " << i;
            EXPECT_EQ(carrier->releases[i].station, c.stations[i]) << "release " << i;
        }
        // Without a player the settings go back to mode 1, 2 stores, 250 ms.
        EXPECT_EQ(arms.releaseMode, 1);
        EXPECT_EQ(arms.quantity, 2);
        EXPECT_EQ(arms.rippleInterval, 25);
        carrier->Destroy();
        delete carrier;
    }
}

TEST_F(ArmamentTest, AHumanPlayersReleaseSettingsStayAfterTheProgram) {
    StartFight();
    sim::Zev* zev = SpawnZev(0, 20000, 0);
    Hold(zev);
    sim::CArmament& arms = zev->armament;
    arms.LoadStation(3, 13, 3);
    arms.SelectType(13);
    EXPECT_TRUE(arms.SetReleaseMode(3));
    EXPECT_FALSE(arms.SetReleaseMode(3));  // typing the mode again changes nothing
    arms.SetQuantity(150);
    EXPECT_EQ(arms.quantity, 99);
    arms.SetQuantity(2);
    for (int i = 0; i < 20 && (arms.Fire() & 2); ++i)
        Tick();
    EXPECT_EQ(arms.CountOfType(13), 1);
    EXPECT_EQ(arms.releaseMode, 3);
    EXPECT_EQ(arms.quantity, 2);
}

TEST_F(ArmamentTest, TheSelectorTogglesStationsAndTheReleaseOrderWalksOnlySelectedLoadedOnes) {
    StartFight();
    sim::Zev* zev = SpawnZev(0, 20000, 0);
    sim::CArmament& arms = zev->armament;
    arms.LoadStation(3, 13, 3);
    arms.LoadStation(9, 13, 3);
    arms.LoadStation(4, 11, 1);
    static const int8_t kOrder[] = {9, 3, 4, 0};
    arms.releaseOrder = kOrder;
    // Nothing selected: one full cycle finds none.
    EXPECT_EQ(arms.NextStation(), 0);
    EXPECT_EQ(arms.NextReleaseStoreType(), 0);
    EXPECT_EQ(arms.ToggleSelected(3), 1);
    EXPECT_EQ(arms.ToggleSelected(4), 1);
    EXPECT_EQ(arms.NextReleaseStoreType(), 13);
    EXPECT_EQ(arms.NextReleaseStoreType(), 13);  // the cursor stays
    EXPECT_EQ(arms.NextStation(), 3);
    EXPECT_EQ(arms.NextReleaseStoreType(), 11);
    EXPECT_EQ(arms.NextStation(), 4);
    EXPECT_EQ(arms.NextStation(), 3);
    EXPECT_EQ(arms.ToggleSelected(3), 0);
    EXPECT_EQ(arms.NextStation(), 4);
    EXPECT_EQ(arms.NextStation(), 4);
    // Past the stations: nothing toggles, nothing is loaded.
    EXPECT_EQ(arms.ToggleSelected(12), 0);
    EXPECT_EQ(arms.ToggleSelected(0), 0);
    arms.ClearSelection();
    EXPECT_EQ(arms.NextStation(), 0);
    arms.SelectType(13);
    EXPECT_EQ(arms.NextStation(), 9);
    EXPECT_EQ(arms.NextStation(), 3);
    arms.SelectAll();
    EXPECT_EQ(arms.NextStation(), 4);
}

TEST_F(ArmamentTest, AStationNumberPastTheStationsLoadsNothing) {
    StartFight();
    sim::Zev* zev = SpawnZev(0, 20000, 0);
    sim::CArmament& arms = zev->armament;
    ASSERT_EQ(arms.StationCount(), 11);
    for (int16_t n : {int16_t{0}, int16_t{12}, int16_t{-1}, int16_t{200}})
        arms.LoadStation(n, 13, 1);
    for (int16_t i = 1; i <= 11; ++i)
        EXPECT_FALSE(arms.Station(i)->Loaded());
    EXPECT_EQ(arms.CountOfType(13), 0);
}

struct RackCase {
    std::vector<std::string> shapes;  // what the world defines besides "Mk82"
    const char* shown;                // for capacity 3 and 2 stores
};

TEST_F(ArmamentTest, ARackShowsTheStoresItHoldsOrFallsBackThroughPodRailAndPlainStore) {
    const RackCase cases[] = {
        {{"Mk822", "Mk82P", "Mk821", "rail3"}, "Mk822"},
        {{"Mk82P", "Mk821", "rail3"}, "Mk82P"},
        // A rack made for 3 exists: the pod is not tried.
        {{"Mk823", "Mk82P", "Mk821", "rail3"}, "rail3"},
        {{"Mk821", "rail3"}, "rail3"},
        {{}, "Mk82"},
    };
    for (const RackCase& c : cases) {
        SCOPED_TRACE(c.shown);
        extraStores = c.shapes;
        StartFight();
        sim::Zev* zev = SpawnZev(0, 20000, 0);
        sim::StoreStation* s = zev->armament.Station(3);
        s->Set(3, zev, 13, 2);  // station 3 takes 3 Mk82: a rack of 3
        ASSERT_EQ(s->rackCapacity, 3);
        CWorldObject* shown = s->AttachShape(zev);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(sim::TheWorld()->AtomText(shown->NameAtom()), c.shown);
        EXPECT_EQ(s->visible, shown);
        EXPECT_EQ(shown->useCount, 1);
        s->DetachShape();
        EXPECT_EQ(s->visible, nullptr);
        EXPECT_TRUE(shown->IsDead());
        Restart();
    }
}

TEST_F(ArmamentTest, AFuelTankTakesOnlyWhatFitsAndGivesOnlyWhatItHolds) {
    sim::StoreStation s;
    s.Set(4, nullptr, sim::kFuelPodType, 1);
    EXPECT_EQ(s.AddFuel(20000), 0);
    EXPECT_EQ(s.AddFuel(20000), 20000 + 20000 - 31005);
    EXPECT_EQ(s.fuel, 31005);
    EXPECT_EQ(s.Mass(), 31005);
    EXPECT_EQ(s.DrawFuel(31000), 31000);
    EXPECT_EQ(s.DrawFuel(100), 5);
    EXPECT_EQ(s.fuel, 0);
}

TEST_F(ArmamentTest, TheComputerPilotsChoiceSuitsTheTargetAndTakesTheLowestStoreType) {
    StartFight();
    sim::Zev* zev = SpawnZev(0, 20000, 0);
    sim::CArmament& arms = zev->armament;
    arms.LoadStation(1, 15, 1);  // AIM9L
    arms.LoadStation(3, 13, 3);  // Mk82
    arms.LoadStation(4, 11, 1);  // Mk84
    arms.LoadStation(5, 7, 1);   // durndl: runways only
    // A drone in the air 50000 ahead: only the air-to-air missile.
    sim::CMovingObject* drone = Drone(0, 20000, 50000, 0);
    ASSERT_EQ(arms.ChooseWeaponFor(drone), 1);
    EXPECT_EQ(arms.chosenType, 15);
    EXPECT_EQ(arms.chosenStation, 0);
    // A bunker on the ground 50000 ahead: the bombs, the lowest type first.
    CWorldObject* bunker = Target("bunker", 0, 0, 50000, sim::kClassAmmo, 3020);
    ASSERT_EQ(arms.ChooseWeaponFor(bunker), 1);
    EXPECT_EQ(arms.chosenType, 11);
    arms.Station(4)->flags |= sim::kStationExcluded;
    ASSERT_EQ(arms.ChooseWeaponFor(bunker), 1);
    EXPECT_EQ(arms.chosenType, 13);
    // Out of every store's range.
    CWorldObject* far = Target("bunker", 0, 0, 900000, sim::kClassAmmo, 3021);
    EXPECT_EQ(arms.ChooseWeaponFor(far), 0);
    EXPECT_EQ(arms.chosenType, 0);
}

struct ImpactCase {
    const char* name;
    int32_t vy;  // 1/64 unit a tick
};

TEST_F(ArmamentTest, ThePredictedImpactIsWhereAFallingShellLandsLevelClimbingOrDiving) {
    StartFight();
    const ImpactCase cases[] = {{"level", 0}, {"diving", -4000}, {"climbing", 3000}};
    for (const ImpactCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Zev* zev = SpawnZev(0, 20000, -30000);
        zev->velocity = {1000, c.vy, 16000};
        sim::WorldPoint predicted;
        zev->armament.PredictImpact(&predicted, 0);
        EXPECT_EQ(predicted.y, 0);
        // A shell (no drag) released with the aircraft's velocity.
        sim::CWeapon* shell = Make("rnd105", zev->placement);
        ASSERT_NE(shell, nullptr);
        shell->velocity = zev->velocity;
        const int16_t zero[3] = {0, 0, 0};
        shell->Drop(nullptr, zero);
        ASSERT_EQ(sim::ActivateNewObject(shell), shell);
        zev->KillQuiet();
        sim::WorldPoint last = shell->placement.position;
        for (int i = 0; i < 600 && !shell->IsDead() && shell->placement.position.y > 0; ++i) {
            Tick();
            last = shell->placement.position;
        }
        // Within a tick's travel of where it came down.
        EXPECT_LT(std::abs(last.z - predicted.z), 16000 / 64 + 300);
        EXPECT_LT(std::abs(last.x - predicted.x), 1000 / 64 + 300);
        Restart();
        StartFight();
    }
}

} // namespace
} // namespace weapontest
