// Golden pictures of the cockpit in a 60-degree bank, relit for dusk and for
// night: the panel picture, the HUD's scales and pitch ladder over a scene
// whose horizon the camera of the bank projects, the flight-path marker, and
// CCIP bombing with a store selected and a designated target (the fall line,
// the pipper and the designation diamond; the flight-path marker is not
// shown while bombing), and the panel's instruments of that flight, also in
// the lowered view with its attitude and bank displays.  Written with
// ZEV_UPDATE_GOLDEN=1.
#include "CockpitFixture.h"

#include "../render/RenderFixture.h"

#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/PanelFeed.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

using namespace sim;

namespace {

class HudGoldenTest : public rendertest::RenderTest {
protected:
    void TearDown() override {
        panel.reset();
        RenderTest::TearDown();
    }

    // One picture: width x height, the panel relit for `light`, the
    // aircraft banked 60 degrees to the right, 3 degrees nose up.
    // In the lowered view (variant 1) the HUD is off and the lower panel's
    // attitude and bank displays show the same attitude.
    void Shoot(int w, int h, int32_t light, const std::string& name, uint16_t variant = 0) {
        Configure(w, h);
        rendertest::CentrePane(pane, View(), int16_t(w), int16_t(h));
        rendertest::MakeCurrentPane(pane);
        const uint16_t sky = colours.Add(90, 130, 200), ground = colours.Add(90, 110, 60);
        panel.reset(new CCockpitPanel(Record(), nullptr,
                                      PanelOutlineFor(Record()->resolutionClass, variant, true), 1, 1, 1,
                                      variant));
        ASSERT_TRUE(panel->hud);
        panel->maskColour = colours.Add(0, 0, 0, 1);
        panel->brightness = 0;
        const int16_t pitch = 546, roll = -10923;
        RotationMatrix camera;
        MatrixFromAngles(pitch, 0, roll, &camera);
        Hud().camera = camera;
        Hud().eye = WorldPoint{0, 0, 0};
        const int16_t focal = HudTables(int16_t(Record()->resolutionClass)).focal;
        const Rect16 hr = panel->hudRect;
        const int32_t bx = hr.left + (hr.right - hr.left) / 2;
        // The boresight's row of the window is the projection centre.
        Rect16 bore{};
        LoadPanelRect(12013, Record()->resolutionClass + 1, &bore);
        const int32_t by = hr.top + bore.top;
        auto project = [&](int64_t x, int64_t y, int64_t z, int32_t* sx, int32_t* sy) {
            const int64_t p[3] = {x, y, z};
            int64_t e[3];
            ToEyeFrame(camera, p, e);
            *sx = int32_t(bx + focal * e[0] / e[2]);
            *sy = int32_t(by - focal * e[1] / e[2]);
        };
        CockpitFeed feed;
        feed.hudMode = CHud::kScales | CHud::kNavigation | CHud::kMsl | CHud::kLadder;
        feed.weaponMode = 2;
        feed.storeType = 12;
        feed.gunReady = 1;
        feed.throttle = 88;
        // The instruments of the same flight: 415 knots, 8 450 feet, the
        // panel's heading, two g in the level 60-degree turn, clean.
        GaugeFeed gauges;
        gauges.airspeedNeedle = uint16_t(int64_t(415) * 1789133 / 16384);
        gauges.altitude = 10 * 8450;
        gauges.heading = uint16_t(-3000);
        gauges.gNeedle = uint16_t(2 * 5461 - 21845);
        gauges.clock = 19 * 216000 + 30 * 3600;
        panel->SetGaugeFeed(gauges);
        for (int f = 0; f < 3; ++f) {
            feed.change = f == 0 ? 0xFFFFFFFF : 0;
            feed.altitude = 10 * 8450;
            feed.airspeed = 415;
            feed.heading = uint16_t(-3000);
            pane.SetClipLimits();
            pane.ApplyLimits();
            CurrentClipRect() = pane.clip;
            panel->SetFeed(feed);
            panel->Render(pane);
            // The scene: sky, and the ground below the horizon as this
            // camera projects it (points far ahead on either side).
            Rect(sky, -4 * (w / 2), -4 * (h / 2), 4 * (w / 2) - 1, 4 * (h / 2));
            int32_t ax, ay, cx, cy;
            project(-4000000, 0, 1000000, &ax, &ay);
            project(4000000, 0, 1000000, &cx, &cy);
            const double dx = cx - ax, dy = cy - ay, len = std::sqrt(dx * dx + dy * dy);
            const double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;  // along, toward the ground
            const double mx0 = (ax + cx) / 2.0, my0 = (ay + cy) / 2.0, r = 1500;
            auto q = [&](double x, double y) {
                return std::pair<int16_t, int16_t>(int16_t(4 * (x - w / 2)), int16_t(4 * (y - h / 2)));
            };
            const auto p0 = q(mx0 - r * ux, my0 - r * uy), p1 = q(mx0 + r * ux, my0 + r * uy);
            const auto p2 = q(mx0 + r * ux + r * nx, my0 + r * uy + r * ny);
            const auto p3 = q(mx0 - r * ux + r * nx, my0 - r * uy + r * ny);
            Poly(ground, {p0.first, p0.second, p1.first, p1.second, p2.first, p2.second, p3.first,
                          p3.second});
            View()->Flush();
            FeedSpriteHorizon(panel->gauges->round, roll);
            FeedHorizon(panel->gauges->round, pitch, roll);
            FeedPitchLadder(panel->hud, pitch, roll);
            // The designated target 30 pixels left of and 25 below the
            // boresight, the predicted impact 12 right of and 40 below it
            // (eye-frame directions turned back into the world).
            auto world = [&](int32_t x, int32_t y, int32_t* out) {
                const int64_t e[3] = {int64_t(x) * 40, int64_t(-y) * 40, int64_t(focal) * 40};
                for (int j = 0; j < 3; ++j)
                    out[j] = int32_t((e[0] * camera.m[0][j] + e[1] * camera.m[1][j] + e[2] * camera.m[2][j]) >> 14);
            };
            int32_t designation[3], impact[3];
            world(-30, 25, designation);
            world(12, 40, impact);
            FeedBombCue(panel->hud, true, designation, impact);
        }
        RelightHud(light);
        Save(name);
    }

    // The frame's colours: the panel relit for the light; the HUD window's
    // glass bank a darker copy of the scene, the symbols' bank the HUD
    // colour (what the scenario's palette shift gives them).
    void RelightHud(int32_t light) {
        panel->RelightAt(light);
        DisplayRecord* r = Record();
        for (int i = 0x40; i < 0xC0; ++i) {
            PaletteEntry& e = r->palette[i];
            if (i < 0x80) {
                const PaletteEntry& base = r->palette[i & 0x3F];
                for (int c = 0; c < 3; ++c)
                    e.rgb[c] = uint8_t(base.rgb[c] * light / 300);
            } else {
                e.rgb[0] = 0;
                e.rgb[1] = uint8_t(std::min(255, 90 + light * 3 / 4));
                e.rgb[2] = uint8_t(std::min(255, 40 + light / 2));
            }
        }
    }

    void Save(const std::string& name) {
        testsupport::Rgb palette[256];
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& p = Record()->palette[i];
            palette[i] = {p.rgb[0], p.rgb[1], p.rgb[2]};
        }
        const std::string out = std::string(ZEV_BUILD_DIR) + "/test-output/cockpit/" + name + ".png";
        ASSERT_TRUE(testsupport::WritePalettedPng(out, display.pixels.data(), display.width,
                                                  display.height, display.pitch, palette));
        const std::string golden = std::string(ZEV_SOURCE_DIR) + "/tests/golden/" + name + ".png";
        auto bytes = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), {});
        };
        if (std::getenv("ZEV_UPDATE_GOLDEN")) {
            std::ofstream(golden, std::ios::binary).write(bytes(out).data(), std::streamsize(bytes(out).size()));
            return;
        }
        const std::vector<char> want = bytes(golden);
        ASSERT_FALSE(want.empty()) << "no golden " << golden;
        EXPECT_TRUE(bytes(out) == want) << "differs from " << golden;
    }

    ViewPane pane;
    std::unique_ptr<CCockpitPanel> panel;
};

TEST_F(HudGoldenTest, BankedCcipAtDusk640) {
    Shoot(640, 480, 170, "cockpit_bank60_ccip_dusk_640x480");
}
TEST_F(HudGoldenTest, BankedCcipAtNight640) {
    Shoot(640, 480, 64, "cockpit_bank60_ccip_night_640x480");
}
TEST_F(HudGoldenTest, BankedCcipAtDusk1024) {
    Shoot(1024, 768, 170, "cockpit_bank60_ccip_dusk_1024x768");
}
TEST_F(HudGoldenTest, BankedCcipAtNight1024) {
    Shoot(1024, 768, 64, "cockpit_bank60_ccip_night_1024x768");
}
// The same flight seen in the lowered view: the attitude and bank displays
// turned as the scene is (sky to the upper left in the right bank), the
// horizon a little below the centre with the nose up.
TEST_F(HudGoldenTest, BankedLoweredAtDusk640) {
    Shoot(640, 480, 170, "cockpit_lowered_bank60_dusk_640x480", 1);
}
TEST_F(HudGoldenTest, BankedLoweredAtDusk1024) {
    Shoot(1024, 768, 170, "cockpit_lowered_bank60_dusk_1024x768", 1);
}

} // namespace
