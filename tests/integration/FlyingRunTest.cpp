// The player flies the training mission's Zev in a headless run of the built
// engine library: the program's keyboard input object fills the input
// record each frame, the engine hands it to the aircraft's controller, and
// the map reports show the aircraft rolling, lifting off and climbing.
#include "frontend/host/FakeDevices.h"

#include "frontend/host/Input.h"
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

constexpr uint8_t kEquals = 0xBB;   // throttle up / start the engines
constexpr uint8_t kNumpad2 = 0x62;  // stick back

// The training mission (18) with the keyboard as the player's input: no
// channel has a name, so every control is the keyboard's.
class KeyboardRun {
public:
    KeyboardRun()
        : engine_(kBin + "/zevsim.so"),
          mission_(18, kBin + "/VeskTrainingTerrain.db", kBin + "/VeskTrainingModels.db"),
          surface_(640 * 480, 0) {}

    ~KeyboardRun() {
        if (blocks_) {
            blocks_->Finish();
            blocks_.reset();
        }
        mission_.Unload();
        engine_.Free();
    }

    bool Start() {
        if (!engine_.Load() || !mission_.Load(engine_))
            return false;
        blocks_ = std::make_unique<vesk::CWindowsInfo>(&mission_, &input_, &audio_, &engine_);
        if (!blocks_->Prepare() || !engine_.CallInit(blocks_->Table()) || !blocks_->InstallCallbacks())
            return false;
        if (!engine_.CallStart(0x5EED0012u))
            return false;
        return blocks_->Started() == 1;
    }

    void Key(uint8_t key, bool down) { input_.OnKey(key, 1, down ? vesk::kKeyWentDown : 0); }

    void Frames(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            input_.Update(++frame_);
            engine_.CallProcessEvent(0, 1, surface_.data(), 640);
        }
    }

    // The player's aircraft as a fresh map report shows it.
    struct Seen {
        int32_t speedKnots, y, z;
    };
    Seen Player() {
        engine_.CallProcessEvent(1, 0, nullptr, 0);
        const vesk::CChitDope* p = blocks_->Map().PlayerMarker();
        if (!p)
            return {-1, 0, 0};
        return {Val(p->record.speedKnots), Val(p->record.placement.y), -Val(p->record.placement.z)};
    }

private:
    vesk::test::DevicesScope devices_;
    vesk::CSimEngine engine_;
    vesk::CMission mission_;
    vesk::CInput input_;
    vesk::test::FakeAudio audio_;
    std::unique_ptr<vesk::CWindowsInfo> blocks_;
    std::vector<uint8_t> surface_;
    uint32_t frame_ = 0;
};

TEST(FlyingRun, TheTrainingZevAnswersTheThrottleAndTheStick) {
    KeyboardRun run;
    ASSERT_TRUE(run.Start());
    const KeyboardRun::Seen start = run.Player();
    ASSERT_GE(start.speedKnots, 0) << "no player marker";

    // Untouched, the aircraft stands.
    run.Frames(100);
    const KeyboardRun::Seen idle = run.Player();
    EXPECT_EQ(idle.speedKnots, 0);
    EXPECT_EQ(idle.z, start.z);

    // '=' starts the engines (the auxiliary unit first, some seconds);
    // once they run, '=' held is full throttle.
    run.Key(kEquals, true);
    run.Frames(1);
    run.Key(kEquals, false);
    run.Frames(300);
    const KeyboardRun::Seen started = run.Player();
    EXPECT_EQ(started.speedKnots, 0) << "the engines at idle hold the aircraft";
    run.Key(kEquals, true);
    run.Frames(60);
    run.Key(kEquals, false);

    // Down the runway: faster at every report, still on its wheels, up to
    // 140 knots.
    int32_t last = 0;
    KeyboardRun::Seen rolling{};
    for (int k = 0; k < 40 && last < 140; ++k) {
        run.Frames(100);
        rolling = run.Player();
        ASSERT_GT(rolling.speedKnots, last) << "report " << k;
        ASSERT_LT(rolling.y, start.y + 50) << "lifted off before the stick came back, report " << k;
        last = rolling.speedKnots;
    }
    ASSERT_GE(rolling.speedKnots, 140);
    EXPECT_GT(rolling.z, start.z + 20000);

    // Stick back: held for five frames the keyboard's elevator slews to 20
    // and stays there when the key comes up; the nose comes up and the
    // aircraft climbs away (without it the aircraft rolls on at this speed).
    run.Key(kNumpad2, true);
    run.Frames(5);
    run.Key(kNumpad2, false);
    run.Frames(200);
    const KeyboardRun::Seen climbing = run.Player();
    EXPECT_GT(climbing.y, rolling.y + 500);
    run.Frames(200);
    EXPECT_GT(run.Player().y, climbing.y);
}

} // namespace
