// The network aircraft of the network models data base, drawn by the static
// engine in the desert arena (mission 14): two players' badges give two
// different pictures of the same aircraft (its paint is the camouflage that
// each player's colours replace), and the stores of a re-arm hang at the
// aircraft's eleven stations, as the single-player Zev's do.
#include "support/PngFile.h"
#include "support/WorldScene.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/NetZev.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

// The single-player Zev's stations (content/models/library/zev.zw: x, z, y
// in world units), left wing tip to right.
constexpr int16_t kStations[11][3] = {{-255, -10, -27}, {-215, -8, -27}, {-175, -6, -27}, {-130, -4, -27},
                                      {-60, 0, -27},    {0, 20, -42},    {60, 0, -27},    {130, -4, -27},
                                      {175, -6, -27},   {215, -8, -27},  {255, -10, -27}};

class NetZevLookRun : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::SceneOptions options;
        options.mission = 14;
        options.models = std::string(ZEV_BIN_DIR) + "/VeskNetModels.db";
        options.terrain = std::string(ZEV_BIN_DIR) + "/VeskNetTerrain.db";
        ASSERT_TRUE(scene.Start(options)) << scene.Error();
        scene.SetClock(testsupport::kNoonClock);
        sim::CWorld* world = sim::TheWorld();
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {0, 30000, 0};
        sim::CWorldObject* made = world->CreateObject(world->FindDefinition(world->InternAtom("zev")), at);
        ASSERT_NE(made, nullptr);
        zev = dynamic_cast<sim::NetZev*>(made);
        ASSERT_NE(zev, nullptr) << "the network models' zev is a NetZev";
        ASSERT_EQ(sim::ActivateNewObject(made), made);
    }
    // From behind, above and to the left, close enough for the aircraft to
    // fill much of the picture.
    void Look() {
        const sim::WorldPoint& p = zev->placement.position;
        scene.SetCamera(SceneCamera{{p.x - 500, p.y + 500, p.z - 1300}, 0x0A00, -0x0C00});
    }
    std::vector<uint32_t> Picture(int16_t badge, const char* file) {
        zev->SetPlayerColours(badge);
        scene.ResetView();
        scene.Frame();
        scene.Frame();
        if (const char* dir = std::getenv("ZEV_TEST_PICTURES")) {
            testsupport::Rgb palette[256];
            for (int i = 0; i < 256; ++i)
                palette[i] = {uint8_t(scene.Palette()[i] >> 16), uint8_t(scene.Palette()[i] >> 8),
                              uint8_t(scene.Palette()[i])};
            testsupport::WritePalettedPng(std::string(dir) + "/" + file, scene.Pixels().data(), scene.Width(),
                                          scene.Height(), scene.Pitch(), palette);
        }
        return scene.Rgb();
    }
    WorldScene scene;
    sim::NetZev* zev = nullptr;
};

TEST_F(NetZevLookRun, TwoBadgesPaintTheSameAircraftTwoWays) {
    Look();
    const std::vector<uint32_t> red = Picture(0, "netzev_badge0.png");
    const std::vector<uint32_t> blue = Picture(5, "netzev_badge5.png");
    const std::vector<uint32_t> red2 = Picture(0, "netzev_badge0_again.png");
    ASSERT_EQ(red.size(), blue.size());
    size_t differ = 0;
    std::set<uint32_t> redColours, blueColours;
    for (size_t i = 0; i < red.size(); ++i)
        if (red[i] != blue[i]) {
            ++differ;
            redColours.insert(red[i]);
            blueColours.insert(blue[i]);
        }
    // Much of the aircraft changes colour (the canopy, exhausts and the
    // world around it do not), and the same badge gives the same picture.
    EXPECT_GT(differ, red.size() / 50) << "the badges' pictures differ in " << differ << " pixels";
    EXPECT_GE(redColours.size(), 2u);
    EXPECT_GE(blueColours.size(), 2u);
    EXPECT_EQ(red, red2);
}

TEST_F(NetZevLookRun, ReArmedStoresHangAtTheElevenStations) {
    ASSERT_EQ(zev->armament.StationCount(), 11);
    for (int16_t n = 1; n <= 11; ++n) {
        const sim::StoreStation* s = zev->armament.Station(n);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->offset[0], kStations[n - 1][0] * 16) << "station " << n;
        EXPECT_EQ(s->offset[2], kStations[n - 1][1] * 16) << "station " << n;
        EXPECT_EQ(s->offset[1], kStations[n - 1][2] * 16) << "station " << n;
    }
    // The score window's re-arm loads as the network load-out does: the
    // air-to-air missiles on the outer four, the guided ones inboard.
    Look();
    scene.Frame();
    sim::CWorld* world = sim::TheWorld();
    const int16_t sidewinder = sim::StoreTypeByName(world->InternAtom("AIM9L"));
    const int16_t maverick = sim::StoreTypeByName(world->InternAtom("AGM65D"));
    ASSERT_GT(sidewinder, 0);
    ASSERT_GT(maverick, 0);
    for (int16_t n : {1, 2, 10, 11})
        zev->armament.LoadStation(n, sidewinder, 1);
    for (int16_t n : {3, 9})
        zev->armament.LoadStation(n, maverick, 1);
    sim::AircraftRearm(zev);
    zev->UpdateMass();
    // The stores' shapes, as the aircraft's pre-draw hangs them with the
    // preference for visible ordnance on.
    zev->armament.AttachAllShapes();
    scene.Frame();
    scene.Frame();
    std::set<std::pair<int32_t, int32_t>> places;
    for (int16_t n : {1, 2, 3, 9, 10, 11}) {
        SCOPED_TRACE(n);
        const sim::StoreStation* s = zev->armament.Station(n);
        ASSERT_GT(s->count, 0);
        ASSERT_NE(s->visible, nullptr) << "the store is drawn";
        const sim::WorldPoint& p = s->visible->placement.position;
        const sim::WorldPoint& a = zev->placement.position;
        // Level and facing north: the station's offset in world axes.
        EXPECT_NEAR(p.x - a.x, kStations[n - 1][0], 2);
        EXPECT_NEAR(p.z - a.z, kStations[n - 1][1], 2);
        EXPECT_NEAR(p.y - a.y, kStations[n - 1][2], 2);
        places.insert({p.x, p.z});
    }
    EXPECT_EQ(places.size(), 6u) << "each store at its own station";
}

} // namespace
