// The player's autopilot flies a route in a headless run of the built engine
// library: training mission 19 starts the Zev in the air, 'A' switches the
// autopilot on, a route is handed over through "wayinfo" as the mission map
// does (WaySetPoints), and 'T' switches route mode on.  The route names no
// speed, so the aircraft flies it at the pilot's own 200 knots.
#include "frontend/host/FakeDevices.h"

#include "frontend/host/Input.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/Mission.h"
#include "frontend/host/SimEngine.h"
#include "frontend/host/WindowsInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using vesk::test::Val;

const std::string kBin = ZEV_BIN_DIR;

class AutopilotRun {
public:
    AutopilotRun()
        : engine_(kBin + "/zevsim.so"),
          mission_(19, kBin + "/VeskTrainingTerrain.db", kBin + "/VeskTrainingModels.db"),
          surface_(640 * 480, 0) {}

    ~AutopilotRun() {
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
        if (!engine_.CallStart(0x5EED0019u))
            return false;
        return blocks_->Started() == 1;
    }

    void Press(uint8_t key) {
        input_.OnKey(key, 1, vesk::kKeyWentDown);
        Frames(1);
        input_.OnKey(key, 1, 0);
        Frames(1);
    }

    void Frames(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            input_.Update(++frame_);
            engine_.CallProcessEvent(0, 1, surface_.data(), 640);
        }
    }

    // The player's aircraft as a fresh map report shows it, in engine
    // coordinates (the report negates z).
    struct Seen {
        bool there;
        uint32_t id;
        int32_t speedKnots, x, y, z;
    };
    Seen Player() {
        engine_.CallProcessEvent(1, 0, nullptr, 0);
        const vesk::CChitDope* p = blocks_->Map().PlayerMarker();
        if (!p)
            return {false, 0, -1, 0, 0, 0};
        return {true, Val(p->record.objectId), Val(p->record.speedKnots), Val(p->record.placement.x),
                Val(p->record.placement.y), -Val(p->record.placement.z)};
    }
    int32_t Result() const { return blocks_->Map().Result(); }
    zabi::WayInfo& Way() { return blocks_->Way().Record(); }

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

TEST(RouteAutopilotRun, TheZevFliesAHandedOverRouteAtThePilotsSpeed) {
    AutopilotRun run;
    ASSERT_TRUE(run.Start());
    // The autopilot first ('A': the mission starts the aircraft in the air
    // with its engines stopped, and the autopilot's hold in the first ticks
    // starts them at once), then the route: the aircraft's place and four
    // points of a box two miles a side, straight ahead first and turning
    // right.
    run.Press('A');
    const AutopilotRun::Seen a = run.Player();
    ASSERT_TRUE(a.there) << "no player marker";
    run.Frames(20);
    const AutopilotRun::Seen b = run.Player();
    ASSERT_TRUE(b.there);
    const double dx = b.x - a.x, dz = b.z - a.z;
    const double len = std::sqrt(dx * dx + dz * dz);
    ASSERT_GT(len, 100.0) << "the aircraft does not move";
    const double fx = dx / len, fz = dz / len;  // ahead
    const double rx = fz, rz = -fx;              // to the right (y up, z north)
    const double side = 120000;
    auto at = [&](double ahead, double right) {
        return zabi::WayPoint{static_cast<int32_t>(b.x + fx * ahead + rx * right), 10000,
                              static_cast<int32_t>(b.z + fz * ahead + rz * right)};
    };
    const zabi::WayPoint route[5] = {{b.x, b.y, b.z}, at(side, 0), at(side, side), at(0, side), at(0, 0)};
    zabi::WayInfo& way = run.Way();
    way.objectId = b.id;
    ASSERT_TRUE(way.WaySetPoints);
    way.WaySetPoints(route, 1, 5);
    run.Press('T');

    // Within the 1400 frames the aircraft has passed the first corner and
    // flies on at 200 knots (the speed of a route that names none); before
    // the pilot was given its speed the route was flown at 0: the throttles
    // closed and the speed brake out, the Zev slowed below 90 knots and
    // fell.
    // The route names no height either: it is flown at the pilot's floor,
    // 400 ft above the ground (the mission's ground lies at sea level).
    int32_t slowest = 1000, lowest = 1 << 30;
    for (int k = 0; k < 14; ++k) {
        run.Frames(100);
        const AutopilotRun::Seen s = run.Player();
        ASSERT_TRUE(s.there) << "the aircraft is gone at report " << k;
        slowest = std::min(slowest, s.speedKnots);
        lowest = std::min(lowest, s.y);
    }
    const AutopilotRun::Seen end = run.Player();
    EXPECT_GT(lowest, 3300) << "below 330 ft";
    EXPECT_NEAR(end.y, 4000, 400);
    EXPECT_NEAR(end.speedKnots, 200, 20);
    EXPECT_GT(slowest, 170);
    EXPECT_GE(run.Result(), 0) << "the run failed";
    const zabi::WayPoint* points = nullptr;
    int32_t current = 0;
    way.objectId = end.id;
    EXPECT_EQ(way.WayGetPoints(&points, &current), 5);
    EXPECT_GE(current, 3) << "the first corner was not passed";
    EXPECT_EQ(way.WayIsAutopilotOn(), 1);
}

} // namespace
