// What the frame making the run's first cockpit panel (a network arena's
// respawn frame) no longer loads: the gauges' background copies and sprite
// frames are loaded when the host configures its displays, and they are the
// ones the panel would have loaded itself.
#include "support/WorldScene.h"

#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/Gauge.h"
#include "engine/cockpit/PanelGauges.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/PanelRequest.h"
#include "engine/render/ViewPane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

struct GaugeTables {
    std::array<uint8_t*, sim::kGaugeIds> backgrounds;
    std::array<const uint8_t*, sim::kGaugeSprites> sprites;
    int16_t index;
    bool operator==(const GaugeTables&) const = default;
};

GaugeTables Tables() {
    const sim::GaugeSharedState& s = sim::GaugeShared();
    GaugeTables t{};
    std::copy(std::begin(s.backgrounds), std::end(s.backgrounds), t.backgrounds.begin());
    std::copy(std::begin(s.sprites), std::end(s.sprites), t.sprites.begin());
    t.index = s.index;
    return t;
}

// Every gauge's background copy, byte by byte, as a gauge set of the
// display sees it.
std::vector<std::vector<uint8_t>> Backgrounds(sim::DisplayRecord* d) {
    sim::CPanelGauges gauges(d);
    std::vector<std::vector<uint8_t>> out;
    for (int id = 0; id < sim::kGaugeIds; ++id) {
        const sim::CGauge* g = gauges.Gauge(id);
        const uint8_t* b = g ? g->Background() : nullptr;
        out.push_back(b ? std::vector<uint8_t>(b, b + size_t(g->width) * size_t(g->height)) : std::vector<uint8_t>{});
    }
    return out;
}

class ArenaRespawnRun : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::SceneOptions o;
        o.mission = 14;
        o.models = std::string(ZEV_BIN_DIR) + "/VeskNetModels.db";
        o.terrain = std::string(ZEV_BIN_DIR) + "/VeskNetTerrain.db";
        ASSERT_TRUE(scene.Start(o)) << scene.Error();
        scene.SetClock(testsupport::kNoonClock);
        scene.SetCamera({{0, 20000, 0}, 0, -0x300});
        display = sim::DisplayRecordAt(0);
        ASSERT_NE(display, nullptr);
    }
    // The forward view's panel, made as the cockpit view makes it when the
    // respawn gives the player the new aircraft.
    sim::CPanePanel* MakePanel() {
        sim::PanelRequest request{display, nullptr, scene.View(), nullptr, 0, 0, 1};
        return sim::MakeCockpitPanel(request);
    }
    testsupport::WorldScene scene;
    sim::DisplayRecord* display = nullptr;
};

} // namespace

TEST_F(ArenaRespawnRun, TheFirstPanelFindsItsGaugeTablesLoadedWithTheDisplays) {
    const GaugeTables loaded = Tables();
    EXPECT_EQ(loaded.index, 1);  // 640 by 480: class 0
    const auto present = [](const auto& table) {
        return std::count_if(table.begin(), table.end(), [](const auto* p) { return p != nullptr; });
    };
    EXPECT_GT(present(loaded.backgrounds), 20);
    EXPECT_GT(present(loaded.sprites), 50);

    sim::CPanePanel* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(Tables() == loaded) << "the panel loaded gauge tables of its own";
    delete panel;
}

TEST_F(ArenaRespawnRun, TheTablesLoadedWithTheDisplaysAreThoseThePanelLoadsItself) {
    const std::vector<std::vector<uint8_t>> prepared = Backgrounds(display);
    const GaugeTables loaded = Tables();
    // As before the tables were loaded at the start: the panel loads them.
    sim::ResetGaugeShared();
    sim::CPanePanel* panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Backgrounds(display), prepared);
    EXPECT_EQ(Tables().sprites, loaded.sprites);
    EXPECT_EQ(Tables().index, loaded.index);
    delete panel;
}
