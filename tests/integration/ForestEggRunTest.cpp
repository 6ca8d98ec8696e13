// The forest egg by the landing base of mission 19 in a run: nothing stands
// there while no viewer is near; the pines hatch when the camera comes, go
// when it leaves, and hatch anew when it returns.
#include "support/WorldScene.h"

#include "engine/core/Distance.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

constexpr int32_t kEggX = 618444 - 30000, kEggZ = -319796 - 20000;

int LiveTrees() {
    sim::CWorld* world = sim::TheWorld();
    const uint16_t pines = world->InternAtom("pinemulti"), cards = world->InternAtom("treemulti");
    int n = 0;
    for (int b = 0; b < 256; ++b)
        for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink)
            if (!o->IsDead() && o->id >= sim::kFirstDynamicId && (o->NameAtom() == pines || o->NameAtom() == cards))
                ++n;
    return n;
}

TEST(ForestEggRun, HatchesNearAViewerAndGoesWithIt) {
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 19;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    const SceneCamera far{{kEggX, 3000, kEggZ - 600000}, 0, 0};
    const SceneCamera near{{kEggX, 3000, kEggZ - 6000}, 0, -0x800};
    scene.SetCamera(far);
    for (int i = 0; i < 5; ++i)
        scene.Frame();
    EXPECT_EQ(LiveTrees(), 0);

    int hatched = 0;
    for (int round = 0; round < 2; ++round) {
        scene.SetCamera(near);
        for (int i = 0; i < 20; ++i)
            scene.Frame();
        hatched = LiveTrees();
        // "create 10 14".
        EXPECT_GE(hatched, 10) << "round " << round;
        EXPECT_LE(hatched, 14) << "round " << round;
        scene.SetCamera(far);
        for (int i = 0; i < 20; ++i)
            scene.Frame();
        EXPECT_EQ(LiveTrees(), 0) << "round " << round;
    }
}

} // namespace
