// The Zev's threat list: entries made and refreshed by reports, aged out,
// stepped through by bearing and laser-marked; the selector; designation by
// geometry and by probe; the air-target choice cached per tick.
#include "engine/objects/GroundFixture.h"

#include "engine/core/Scenario.h"

#include <gtest/gtest.h>

namespace groundtest {
namespace {

using sim::CThreatList;
using sim::ThreatEntry;

class ThreatListTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        StartGround();
        zev = HoverZev(0, 10000, 0);
    }
    CThreatList& List() { return zev->threats; }
    sim::CWorldObject* At(int32_t x, int32_t z) { return Make("truck", x, 0, z, 3); }
    uint8_t FlagsOf(sim::CWorldObject* o) {
        const int16_t i = List().Find(o);
        return i < 0 ? 0 : List().Entry(i).flags;
    }

    sim::Zev* zev = nullptr;
};

TEST_F(ThreatListTest, ReportsMakeAndRefreshOneEntryPerTracker) {
    sim::CWorldObject* radar = At(0, 50000);
    sim::CWorldObject* plane = At(50000, 0);
    const uint16_t uses = radar->useCount;
    const struct {
        sim::CWorldObject* tracker;
        int16_t signal, missile, kind;
        uint8_t flags;  // of the tracker's entry afterwards
    } reports[] = {
        {radar, 200, 0, 0, sim::kThreatRadar},
        {radar, 180, 1, 0, sim::kThreatRadar | sim::kThreatMissile},
        {radar, 150, 0, 0, sim::kThreatRadar},
        {plane, 0, 0, 2, sim::kThreatAircraft},
        {plane, 0, 0, 1, sim::kThreatAircraft | sim::kThreatMarked},
    };
    for (const auto& r : reports) {
        zev->WarnAttack(r.tracker, r.signal, r.missile, r.kind);
        EXPECT_EQ(FlagsOf(r.tracker), r.flags) << "kind " << r.kind << " signal " << r.signal;
    }
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(radar->useCount, uses + 1) << "one use count per entry, however often reported";
    EXPECT_EQ(List().Entry(0).signal, 150);
    EXPECT_TRUE(zev->changeFlags & sim::kChangeThreats);
    // Bearings: the radar due north (along +z) is 0, the plane east (+x) a
    // quarter turn clockwise, -16384.
    EXPECT_EQ(List().Entry(0).bearing, 0);
    EXPECT_EQ(List().Entry(1).bearing, -16384);
    // Losses remove own-sensor entries only.
    zev->WarnDetected(radar, 0);
    EXPECT_EQ(List().Count(), 2);
    zev->WarnDetected(plane, 2);
    EXPECT_EQ(List().Count(), 1);
    EXPECT_EQ(plane->useCount, uses);
    // A missile's lock report is a radar report with the missile flag.
    zev->WarnMissile(plane, 3, 99);
    EXPECT_EQ(FlagsOf(plane), sim::kThreatRadar | sim::kThreatMissile);
}

TEST_F(ThreatListTest, MissilesAgeOutAfterEightTicksAndRadarsAfterFifteenSeconds) {
    sim::CWorldObject* missile = At(0, 30000);
    sim::CWorldObject* radar = At(0, -30000);
    zev->WarnMissile(missile, 3, 200);
    zev->WarnAttack(radar, 200, 0, 0);
    TickHeld(8);
    List().Update(*zev);
    EXPECT_EQ(List().Count(), 2) << "8 ticks old: kept";
    TickHeld(1);
    List().Update(*zev);
    EXPECT_EQ(List().Find(missile), -1) << "9 ticks without a report";
    EXPECT_NE(List().Find(radar), -1);
    // Pruning is skipped once after a refresh by the panel.
    TickHeld(15 * aircrafttest::kTicks - 9);
    List().Prune(*zev);
    List().Prune(*zev);
    EXPECT_NE(List().Find(radar), -1) << "15 seconds: kept";
    TickHeld(1);
    List().Prune(*zev);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(List().entries, nullptr) << "the array goes with the last entry";
}

TEST_F(ThreatListTest, NextThreatGoesClockwiseByBearing) {
    // Bearings (x, z): north 0, east 90, south 180, west 270 degrees.
    sim::CWorldObject* north = At(0, 40000);
    sim::CWorldObject* east = At(40000, 0);
    sim::CWorldObject* south = At(0, -40000);
    sim::CWorldObject* west = At(-40000, 0);
    zev->WarnAttack(south, 100, 0, 0);
    zev->WarnAttack(west, 100, 0, 0);
    zev->WarnAttack(east, 100, 0, 0);
    zev->WarnAttack(north, 0, 0, 0);  // no signal: never chosen
    auto selected = [&]() -> sim::CWorldObject* {
        for (int16_t i = 0; i < List().Count(); ++i)
            if (List().Entry(i).flags & sim::kThreatSelected)
                return List().Entry(i).tracker;
        return nullptr;
    };
    // The Zev faces north: the first choice is the one nearest the nose (west
    // and east tie; the first entry wins), then clockwise by bearing (west
    // 16384, south 32768, east 49152).
    List().SelectNextThreat(*zev);
    EXPECT_EQ(selected(), west);
    const sim::CWorldObject* order[] = {south, east, west, south};
    for (const sim::CWorldObject* want : order) {
        List().SelectNextThreat(*zev);
        EXPECT_EQ(selected(), want);
    }
    List().ClearThreatSelection();
    EXPECT_EQ(selected(), nullptr);
    // A single entry is selected again.
    zev->WarnDetected(east, 2);
    List().Clear(zev);
    zev->WarnAttack(west, 100, 0, 0);
    List().SelectNextThreat(*zev);
    List().SelectNextThreat(*zev);
    EXPECT_EQ(selected(), west);
}

TEST_F(ThreatListTest, TheLaserMarkCyclesOverEntriesInTheHudOnly) {
    sim::CWorldObject* t[4] = {At(0, 10000), At(1000, 10000), At(2000, 10000), At(3000, 10000)};
    for (sim::CWorldObject* o : t)
        zev->WarnAttack(o, 0, 0, 1);
    auto marked = [&]() {
        int16_t m = -1;
        for (int16_t i = 0; i < List().Count(); ++i)
            if (List().Entry(i).flags & sim::kThreatLaserMark)
                m = i;
        return m;
    };
    List().selector = 3;
    List().CycleLaserMark();
    EXPECT_EQ(marked(), -1) << "nothing in the HUD's field: no mark";
    List().Entry(1).flags |= sim::kThreatInHud;
    List().Entry(3).flags |= sim::kThreatInHud;
    const int16_t expected[] = {1, 3, 1, 3};
    for (int16_t want : expected) {
        List().CycleLaserMark();
        EXPECT_EQ(marked(), want);
    }
    EXPECT_EQ(List().GuidedTarget(1), t[3]);
    List().selector = 2;
    List().CycleLaserMark();
    EXPECT_EQ(marked(), 3) << "only in selector position 3";
    List().ClearLaserMark();
    EXPECT_EQ(marked(), -1);
    EXPECT_EQ(List().GuidedTarget(1), nullptr);
}

TEST_F(ThreatListTest, TheSelectorStepsThroughItsPositionsInKeyOrder) {
    const struct {
        uint8_t from;
        uint8_t up, down;
    } cases[] = {{0, 1, 0}, {1, 3, 0}, {3, 2, 1}, {2, 2, 3}};
    for (const auto& c : cases) {
        List().selector = c.from;
        List().SelectorUp(*zev);
        EXPECT_EQ(List().selector, c.up) << int{c.from};
        List().selector = c.from;
        List().SelectorDown(*zev);
        EXPECT_EQ(List().selector, c.down) << int{c.from};
    }
    EXPECT_TRUE(zev->changeFlags & sim::kChangeSelector);
    // The RT switch starts on (the panel switches start at 0x0D).
    EXPECT_TRUE(List().panelSwitches & sim::kPanelRt);
    List().ToggleRt(*zev);
    EXPECT_FALSE(List().panelSwitches & sim::kPanelRt);
    List().ToggleRt(*zev);
    EXPECT_TRUE(List().panelSwitches & sim::kPanelRt);
}

// The nose pitched by an angle of the table: right axis x, forward (0, -s, c).
sim::RotationMatrix Pitched(int16_t sine, int16_t cosine) {
    return {sim::kAxisGeneral, {{16384, 0, 0}, {0, cosine, sine}, {0, static_cast<int16_t>(-sine), cosine}}};
}

TEST_F(ThreatListTest, DesignationByGeometryMeetsTheGroundAlongTheNose) {
    const struct {
        int16_t sine, cosine;  // of the dive angle
        bool valid;
        int32_t aheadPerHeight;  // z of the point per unit of height
    } cases[] = {{11585, 11585, true, 1}, {16384, 0, true, 0}, {0, 16384, false, 0}, {-2845, 16135, false, 0}};
    // Designation by geometry: the probe switch (0x04, on at the start) off.
    List().panelSwitches = static_cast<uint8_t>(List().panelSwitches & ~0x04);
    for (const auto& c : cases) {
        List().designationValid = 1;
        zev->placement.matrix = Pitched(c.sine, c.cosine);
        zev->placement.position = {0, 10000, 0};
        List().Designate(*zev);
        EXPECT_EQ(List().designationValid != 0, c.valid) << c.sine;
        if (c.valid) {
            const int32_t h = zev->Height();
            EXPECT_NEAR(List().designationPoint.z, c.aheadPerHeight * h, 60) << c.sine;
            EXPECT_EQ(List().designationPoint.x, 0);
            EXPECT_EQ(List().designationPoint.y, 10000 - h) << c.sine;
        }
    }
}

TEST_F(ThreatListTest, AProbeThatMissesLeavesNoDesignation) {
    List().panelSwitches |= sim::kPanelProbeDesignation;
    List().designationValid = 1;
    zev->placement.matrix = Pitched(-2845, 16135);  // climbing: the probe meets nothing
    List().Designate(*zev);
    EXPECT_EQ(List().designationPoint.y, sim::kDesignationPending);
    TickHeld(sim::PulseLife() + 2);
    EXPECT_EQ(sim::PulsesInFlight(), 0);
    EXPECT_EQ(List().designationValid, 0) << "no release may aim at the pending point";
    // A probe straight down onto the runway designates where it struck.
    zev->placement.matrix = Pitched(16384, 0);
    List().Designate(*zev);
    for (int i = 0; i < 10 && !List().designationValid; ++i)
        TickHeld(1);
    EXPECT_EQ(List().designationValid, 1);
    EXPECT_NEAR(List().designationPoint.y, 0, 50);
    EXPECT_NEAR(List().designationPoint.z, 0, 50);
}

TEST_F(ThreatListTest, TheBestAirTargetIsWorkedOutOncePerTick) {
    auto* near = static_cast<sim::CMovingObject*>(Make("LOSpulse", 0, 12000, 20000));
    auto* far = static_cast<sim::CMovingObject*>(Make("LOSpulse", 0, 12000, 3000000));
    for (sim::CMovingObject* o : {near, far}) {
        o->SetClass(sim::kClassPlane);
        o->SetInert(1);
    }
    zev->WarnAttack(far, 0, 0, 2);
    zev->WarnAttack(near, 0, 0, 2);
    uint16_t q = 0;
    EXPECT_EQ(List().BestAirTarget(*zev, 15 /* AIM9L */, &q), near);
    EXPECT_GT(q, 0);
    // The same tick: the cached answer, whatever the store type.
    uint16_t q2 = 0;
    EXPECT_EQ(List().BestAirTarget(*zev, 5 /* helfir */, &q2), near);
    EXPECT_EQ(q2, q);
    TickHeld(1);
    EXPECT_EQ(List().BestAirTarget(*zev, 0, &q2), nullptr) << "a store without range reaches nothing";
    EXPECT_EQ(q2, 0);
}

TEST_F(ThreatListTest, TheSeekerAimsTvStoresOnTheSeekerPage) {
    const struct {
        uint8_t page;
        int16_t type;
        int16_t uses;
    } cases[] = {{1, 3, 1}, {1, 4, 1}, {1, 2, 0}, {1, 13, 0}, {0, 3, 0}, {0, 4, 0}};
    for (const auto& c : cases) {
        List().mfdPage = c.page;
        EXPECT_EQ(List().UsesSeeker(c.type), c.uses) << int{c.page} << " " << c.type;
    }
}

} // namespace
} // namespace groundtest
