// The compass: a Zev flown straight along a known track (north, east,
// south, west and between) reads the track's compass heading, clockwise from
// north with +x east, on every display that shows a heading: the panel's
// heading (the HUD's heading scale and readout take it), the heading dial's
// needle, which points towards the track's side of the dial, the compass
// strip and the HUD's heading element.
#include "../aircraft/AircraftFixture.h"

#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/Hud.h"
#include "engine/cockpit/HudSymbols.h"
#include "engine/core/Matrix.h"
#include "engine/render/DisplayRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace sim;

namespace {

class CompassTest : public aircrafttest::FlightTest {};

// Degrees of a 16-bit angle, and the signed difference of two headings.
int Degrees(uint16_t a) { return int(a) * 360 / 65536; }
int Apart(int a, int b) { return ((a - b) % 360 + 540) % 360 - 180; }

TEST_F(CompassTest, EveryHeadingShownIsTheTracksCompassHeading) {
    StartRunway();
    for (const int compass : {0, 45, 90, 180, 270}) {
        SCOPED_TRACE(compass);
        // The engine's binary heading turns the other way: 0 along +z, a
        // quarter turn along -x.
        RotationMatrix m;
        MatrixRotY(BinaryAngle(-compass * 65536 / 360), &m);
        Zev* zev = SpawnZev(0, 30000, 0, &m);
        ASSERT_NE(zev, nullptr);
        const int32_t s = PerTick(300 * 270);
        zev->velocity = {m.m[2][0] * s * 4 / 16384, 0, m.m[2][2] * s * 4 / 16384};
        zev->StartEnginesNow();
        const WorldPoint from = zev->placement.position;
        for (int t = 0; t < 2 * aircrafttest::kTicks; ++t)
            Tick();
        const WorldPoint to = zev->placement.position;
        // The track: east is +x, north +z.
        const double track = std::atan2(double(to.x - from.x), double(to.z - from.z)) * 180 / 3.14159265358979;
        const int trackDeg = (int(std::lround(track)) + 360) % 360;
        ASSERT_LE(std::abs(Apart(trackDeg, compass)), 3) << to.x - from.x << ", " << to.z - from.z;

        EXPECT_LE(std::abs(Apart(Degrees(ReadCockpitFeed(zev).heading), trackDeg)), 3);

        std::vector<uint8_t> pixels(640 * 480, 0);
        DisplayRecord d;
        d.surface = pixels.data();
        d.pitch = d.width = 640;
        d.height = 480;
        d.resolutionClass = 0;
        std::unique_ptr<CCockpitPanel> panel(new CCockpitPanel(&d, nullptr, PanelOutlineFor(0, 0, true), 1, 1, 1, 0));
        panel->SetAircraft(zev);
        panel->DrawPicture();
        for (int frame = 0; frame < 3; ++frame)
            panel->Update();
        EXPECT_LE(std::abs(Apart(Degrees(panel->ReadGaugeFeed(zev).heading), trackDeg)), 3);
        ASSERT_NE(panel->gauges, nullptr);
        // The dial: the needle's last angle, and its tip on the track's side
        // (east to the right of the centre, north above it).
        const CNeedleGauge& dial = panel->gauges->heading;
        EXPECT_LE(std::abs(Apart(Degrees(uint16_t(dial.lastValue)), trackDeg)), 3);
        const double rad = trackDeg * 3.14159265358979 / 180;
        const int dx = dial.tipX - dial.cx, dy = dial.tipY - dial.cy;
        EXPECT_GT(dx * std::sin(rad) - dy * std::cos(rad), 0.5 * std::hypot(dx, dy)) << dx << ", " << dy;
        // The compass strip.
        EXPECT_LE(std::abs(Apart(Degrees(uint16_t(panel->gauges->compass.lastValue)), trackDeg)), 3);
        // The HUD's heading scale (its mode's offset taken away) and its
        // readout, as the panel fed them (each keeps what it was last given
        // while it shows).
        ASSERT_NE(panel->hud, nullptr);
        CHud& hud = *panel->hud;
        hud.headingScale->SetVisible(1);
        hud.headingReadout->SetVisible(1);
        hud.headingScale->SetAngle(panel->Feed().heading);
        hud.headingReadout->SetAngle(panel->Feed().heading);
        const uint16_t offset = uint16_t(HudTables(0).headingOffset);
        EXPECT_LE(std::abs(Apart(Degrees(uint16_t(hud.headingScale->newAngle - offset)), trackDeg)), 3);
        EXPECT_LE(std::abs(Apart(hud.headingReadout->Value(), trackDeg)), 3);
        zev->Destroy();
        Tick();
    }
}

} // namespace
