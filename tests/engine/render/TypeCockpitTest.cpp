// The cockpit of an aircraft type other than the Zev: the B727's and the
// MIG29's eyepoints carry the cockpit and outside views, and the views, the
// panel and its switches read the Zev's own fields (threat list, keyboard
// controller, display page) only from a Zev.  Every view is drawn and every
// panel switch clicked with the local player in the type's cockpit (under
// the sanitizers a read of a Zev-only field would be found here).
#include "engine/aircraft/AircraftFixture.h"

#include "engine/aircraft/AircraftTypes.h"
#include "engine/views/CockpitView.h"
#include "engine/render/DisplayRecord.h"
#include "engine/views/ExternalView.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/views/ViewKeys.h"
#include "support/ScreenDesc.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sim;

namespace {

class TypeCockpit : public aircrafttest::FlightTest,
                    public testing::WithParamInterface<const char*> {};

TEST_P(TypeCockpit, TheViewsAndThePanelSwitchesWorkWithoutAZev) {
    const char* type = GetParam();
    Define(type, {{type, {}}, {"class", {1}}}, 600, 264000, 1000000000);
    StartRunway();
    std::vector<uint8_t> pixels(640 * 480, 0);
    zabi::DisplayDesc displays[zabi::kDisplayCount]{};
    displays[0] = testsupport::ScreenDesc(pixels.data(), 640, 480, 640);
    ConfigureDisplays(displays);
    Placement at = kIdentityPlacement;
    at.position = {0, 200, -9000};
    auto* a = dynamic_cast<CTypedAircraft*>(TheWorld()->CreateObject(Def(type), at));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(ActivateNewObject(a), a);
    a->SetMode(kModeMoving);
    blocks.sim.inputRecords[0] = &input;
    player = new CPlayer(0);
    std::vector<const char*> names(kChannelNames, nullptr);
    player->SetNames(names.data());
    slot = new CPlayerSlot(0);
    ASSERT_EQ(slot->AttachTo(a, 0), 0);
    slot->LinkPlayer(player);
    auto* own = dynamic_cast<CObjectEyepoint*>(player->eyepoint);
    ASSERT_NE(own, nullptr);
    auto* cockpit = dynamic_cast<CCockpitView*>(own->firstView);
    ASSERT_NE(cockpit, nullptr);
    ASSERT_NE(dynamic_cast<CExternalView*>(own->secondView), nullptr);
    EXPECT_EQ(own->view, own->firstView);
    Tick();
    for (uint8_t key : std::vector<uint8_t>{'1', '2', viewkey::kLeft, '1', '3', '1'}) {
        Key(key);
        ASSERT_NE(player->eyepoint, nullptr);
        ASSERT_NE(player->eyepoint->view, nullptr);
        player->eyepoint->view->RenderView(player->eyepoint);
    }
    // Every switch of every panel table, twice (on and back).
    for (int16_t table = 1; table <= 7; ++table)
        for (int16_t entry = 1; entry <= 16; ++entry)
            for (int k = 0; k < 2; ++k)
                cockpit->ClickAction(table, entry);
    Run(5);
    cockpit->RenderView(own);
    EXPECT_FALSE(a->IsDead());
}

INSTANTIATE_TEST_SUITE_P(Types, TypeCockpit, testing::Values("B727", "MIG29", "B52"));

} // namespace
