// The aircraft types parked at the home base of mission 5 at noon: the four
// heavy ones in a row east of the runway and the five fighters and the
// attack aircraft in front of them, seen from the south-west.  The
// picture is compared exactly with its golden picture
// (tests/golden/types_parked_noon.png; regenerate with ZEV_UPDATE_GOLDEN=1).
#include "support/WorldScene.h"

#include "engine/aircraft/AircraftTypes.h"
#include "platform/windows/Headless.h"
#include "platform/windows/Surface.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::WorldScene;

plat::Surface ToSurface(const WorldScene& scene) {
    plat::Surface s(scene.Width(), scene.Height());
    const std::vector<uint32_t> rgb = scene.Rgb();
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x)
            s.set(x, y, rgb[size_t(y) * size_t(scene.Width()) + size_t(x)]);
    return s;
}

TEST(AircraftTypesGolden, TheTypesParkedAtTheHomeBaseAtNoon) {
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 5;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetClock(testsupport::kNoonClock);
    // South-west of the rows, 180 ft up, looking north-east along them.
    scene.SetCamera({{5000, 1800, -33000}, 0x1400, -0x500});
    for (int t = 0; t < 3; ++t)
        scene.Frame();
    // Every type is in the world, parked where the mission puts it.
    std::set<std::string> parked;
    for (sim::CAircraft* a : sim::AircraftList())
        if (auto* t = dynamic_cast<sim::CTypedAircraft*>(a); t && a->placement.position.x > 8000)
            parked.insert(t->type.name);
    EXPECT_EQ(parked.size(), 10u);
    std::string message;
    const std::string golden = std::string(ZEV_SOURCE_DIR) + "/tests/golden/types_parked_noon.png";
    EXPECT_TRUE(plat::MatchesGolden(ToSurface(scene), golden, &message)) << message;
}

} // namespace
