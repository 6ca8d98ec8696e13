// The panel's gauges read from the aircraft seen from the cockpit: the Zev's
// own panel switches, delivery selector and display page, and nothing of
// them from another type.
#include "../aircraft/AircraftFixture.h"

#include "engine/cockpit/CockpitPanel.h"
#include "engine/render/DisplayRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace sim;

namespace {

class PanelAircraftTest : public aircrafttest::FlightTest {};

} // namespace

TEST_F(PanelAircraftTest, TheZevsSwitchesAndPageReachTheGaugesAndOtherTypesShowThemDark) {
    StartRunway();
    Zev* zev = SpawnZev(0, 40, 100);
    ASSERT_NE(zev, nullptr);
    std::vector<uint8_t> pixels(640 * 480, 0);
    DisplayRecord d;
    d.surface = pixels.data();
    d.pitch = 640;
    d.width = 640;
    d.height = 480;
    d.resolutionClass = 0;
    std::unique_ptr<CCockpitPanel> panel(
        new CCockpitPanel(&d, nullptr, PanelOutlineFor(0, 0, true), 1, 1, 1, 0));
    zev->threats.panelSwitches = 0x15;
    zev->threats.selector = 2;
    zev->threats.mfdPage = 2;
    zev->malfunctions = 0x00200000;
    const GaugeFeed g = panel->ReadGaugeFeed(zev);
    EXPECT_EQ(g.switchLamps[0], 1);
    EXPECT_EQ(g.switchLamps[1], 0);
    EXPECT_EQ(g.switchLamps[2], 1);
    EXPECT_EQ(g.switchLamps[4], 1);
    EXPECT_EQ(g.selectorFrame, 3);
    EXPECT_EQ(g.status.mfdPage, 2);
    EXPECT_EQ(g.hudDamaged, 1);
    EXPECT_TRUE(g.change & 0x00100000u);
    // The caution light came on with the change of the malfunctions.
    EXPECT_EQ(g.caution, 1);

    // An aircraft of the base type with the same definition: no threat list.
    Placement p = kIdentityPlacement;
    p.position = {500, 40, 100};
    std::unique_ptr<CAircraft> other(new CAircraft(Def("zev"), 4242, p));
    ASSERT_NE(other, nullptr);
    other->malfunctions = 0x00200000;
    const GaugeFeed o = panel->ReadGaugeFeed(other.get());
    EXPECT_EQ(o.hudDamaged, 1);
    for (uint8_t lamp : o.switchLamps)
        EXPECT_EQ(lamp, 0);
    EXPECT_EQ(o.status.mfdPage, 0);
    EXPECT_EQ(o.threatLamps[0], 0);
}
