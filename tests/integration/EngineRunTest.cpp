// Headless runs of the built engine library over the sample data bases, with
// the program's own block classes as the host: the mission starts, the host
// announces its display and player, and the frames tick the scenario.  What
// the run reports comes back through "siminfo" (the world clock) and
// "mapinfo" (markers and the mission result).
#include "frontend/host/FakeDevices.h"

#include "frontend/host/MapInfo.h"
#include "frontend/host/Mission.h"
#include "frontend/host/SimEngine.h"
#include "frontend/host/WindowsInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vesk::test::Val;

const std::string kBin = ZEV_BIN_DIR;

struct MissionCase {
    uint32_t number;
    const char* models;
    const char* terrain;
    uint32_t startClock;  // the mission's time of day
    // The player's aircraft as the world image places it.
    int32_t playerX, playerY, playerZ;
};

// One run of the engine through the program's blocks.
class HostRun {
public:
    explicit HostRun(const MissionCase& c)
        : engine_(kBin + "/zevsim.so"),
          mission_(c.number, kBin + "/" + c.terrain, kBin + "/" + c.models),
          surface_(640 * 480, 0) {}

    ~HostRun() {
        if (blocks_) {
            blocks_->Finish();
            blocks_.reset();
        }
        mission_.Unload();
        engine_.Free();
    }

    // Load, blocks, SIM_Init, the program's callbacks, SIM_Start, Started.
    bool Start(uint32_t seed) {
        if (!engine_.Load() || !mission_.Load(engine_))
            return false;
        blocks_ = std::make_unique<vesk::CWindowsInfo>(&mission_, &input_, &audio_, &engine_);
        if (!blocks_->Prepare() || !engine_.CallInit(blocks_->Table()) || !blocks_->InstallCallbacks())
            return false;
        if (!engine_.CallStart(seed))
            return false;
        return blocks_->Started() == 1;
    }

    void Frames(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            input_.Update(++frame_);
            engine_.CallProcessEvent(0, 1, surface_.data(), 640);
        }
    }

    vesk::CSimInfo& Sim() { return blocks_->Sim(); }
    vesk::CMapInfo& Map() { return blocks_->Map(); }

private:
    vesk::test::DevicesScope devices_;
    vesk::CSimEngine engine_;
    vesk::CMission mission_;
    vesk::test::FakeInput input_;
    vesk::test::FakeAudio audio_;
    std::unique_ptr<vesk::CWindowsInfo> blocks_;
    std::vector<uint8_t> surface_;
    uint32_t frame_ = 0;
};

class EngineRun : public ::testing::TestWithParam<MissionCase> {};

constexpr uint32_t kFrames = 2000;
constexpr uint32_t kRunwayId = 6;

TEST_P(EngineRun, TwoThousandFramesTickTheMissionAndReportTheMap) {
    const MissionCase& c = GetParam();
    HostRun run(c);
    ASSERT_TRUE(run.Start(0x5EED0000u + c.number)) << "mission " << c.number;
    // The start's report came through "mapinfo": the player's aircraft is
    // the first marker, at its place in the image (z crosses negated).
    const vesk::CChitDope* player = run.Map().PlayerMarker();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(run.Sim().markerIds[0], player->objectId);
    // An aircraft that starts in flight has made its first move when the
    // report is sent: within one tick's travel (422 units at 500 knots).
    EXPECT_NEAR(Val(player->record.placement.x), c.playerX, 422);
    EXPECT_NEAR(Val(player->record.placement.y), c.playerY, 422);
    EXPECT_NEAR(Val(player->record.placement.z), -c.playerZ, 422);
    EXPECT_EQ(Val(player->record.side), 1);

    // The player looks from the aircraft's own eyepoint from the start: it
    // has brought what lies in reach into the scene, the home base's runway
    // (id 6 in every start) among it.
    const zabi::SimInfo& sim = run.Sim().Record();
    EXPECT_EQ(sim.SimIsObjectFriendly(kRunwayId), 1);
    // The player watches the aircraft through the second tracking camera.
    ASSERT_EQ(sim.SimViewObject(run.Sim().players[0], player->objectId) & 0xFFFF, 0);
    run.Frames(kFrames);
    EXPECT_EQ(sim.SimIsObjectFriendly(kRunwayId), 1);
    EXPECT_EQ(sim.SimIsObjectKnown(kRunwayId), 1);

    // One tick per frame, and one more for the start's report: the clock
    // moved three sixtieths of a second each, from the mission's own time.
    EXPECT_EQ(Val(run.Sim().Record().worldClock), c.startClock + 3 * (kFrames + 1));
    EXPECT_EQ(Val(run.Sim().Record().runWord), zabi::kRunRunning);
    // Nothing in these worlds can fall or be hit without weapons and flight:
    // no mission is decided, and the player's marker stays.
    EXPECT_EQ(run.Map().Result(), vesk::kResultUndecided);
    EXPECT_NE(run.Map().PlayerMarker(), nullptr);
    // Only friends and discovered enemies are shown.
    for (const auto& [key, marker] : run.Map().Markers()) {
        const uint16_t side = Val(marker->record.side);
        EXPECT_TRUE(side == 0 || side == 1 || side == 2 || side == 7) << marker->label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Missions, EngineRun,
    ::testing::Values(MissionCase{18, "VeskTrainingModels.db", "VeskTrainingTerrain.db", 3348000, 0, 80, -47000},
                      MissionCase{19, "VeskTrainingModels.db", "VeskTrainingTerrain.db", 1620000, 618444, 6000,
                                  -500000},
                      MissionCase{20, "VeskTrainingModels.db", "VeskTrainingTerrain.db", 2592000, 0, 80, -47000},
                      MissionCase{21, "VeskTrainingModels.db", "VeskTrainingTerrain.db", 2592000, 0, 80, -47000},
                      MissionCase{0, "VeskModels.db", "VeskTerrain.db", 1512000, 0, 80, -47000},
                      MissionCase{8, "VeskModels.db", "VeskTerrain.db", 3600000, 0, 80, -47000}),
    [](const ::testing::TestParamInfo<MissionCase>& info) { return "Mission" + std::to_string(info.param.number); });

// A start whose mission number names no start of the image is refused, and
// the library goes away cleanly afterwards.
TEST(EngineRunStart, AMissionNumberBeyondTheStartsIsRefused) {
    HostRun run(MissionCase{30, "VeskTrainingModels.db", "VeskTrainingTerrain.db", 0, 0, 0, 0});
    EXPECT_FALSE(run.Start(1));
}

} // namespace
