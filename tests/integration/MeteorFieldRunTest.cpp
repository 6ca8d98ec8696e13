// Mission 17, the meteor field, run in-process: rocks are thrown across the
// arena from 52800 to 105600 high, climb, turn under the field's low
// gravity and fall, and strike the ground plane far below, where they
// lie until their lifespan ends.  The camera flies after the first rock, as
// a player chasing it would, so that it stays within reach.
#include "support/WorldScene.h"

#include "engine/core/MovingObject.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/objects/SceneryObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

struct Track {
    int32_t firstY = 0;
    int32_t highest = 0;
    int32_t lowest = 0;
    bool descending = false;  // seen moving down
};

sim::CMeteor* Live(int32_t id) {
    auto* o = dynamic_cast<sim::CMeteor*>(sim::TheWorld()->FindObject(id));
    return o && !o->IsDead() ? o : nullptr;
}

TEST(MeteorFieldRun, MeteorsFallAndStrike) {
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 17;
    options.models = std::string(ZEV_BIN_DIR) + "/VeskNetModels.db";
    options.terrain = std::string(ZEV_BIN_DIR) + "/VeskNetTerrain.db";
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    const sim::CScenario* s = sim::CurrentScenario();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->gravity[0], 17) << "a third of the usual g at 20 ticks a second";
    SceneCamera camera{{-3168000, 60000, 2500000}, 0, 0};
    scene.SetCamera(camera);

    const uint16_t metor = sim::TheWorld()->InternAtom("metor");
    std::map<int32_t, Track> tracks;
    int32_t chased = 0;
    int struckAt = 0, fellBy = 0;
    for (int frame = 1; frame <= 2600 && !struckAt; ++frame) {
        scene.Frame();
        sim::CWorld* world = sim::TheWorld();
        for (int b = 0; b < 256; ++b) {
            for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink) {
                if (o->NameAtom() != metor || o->IsDead())
                    continue;
                auto* rock = dynamic_cast<sim::CMeteor*>(o);
                ASSERT_NE(rock, nullptr) << "a meteor is of class Meteor";
                const int32_t y = rock->placement.position.y;
                auto [it, made] = tracks.try_emplace(o->id);
                Track& t = it->second;
                if (made)
                    t.firstY = t.highest = t.lowest = y;
                t.highest = std::max(t.highest, y);
                t.lowest = std::min(t.lowest, y);
                t.descending |= rock->velocity.y < 0;
                if (!chased)
                    chased = o->id;
            }
        }
        if (!chased)
            continue;
        const Track& t = tracks[chased];
        if (!fellBy && t.descending && t.lowest < t.highest - 10000)
            fellBy = frame;
        sim::CMeteor* rock = Live(chased);
        if (!rock || t.lowest < rock->radius) {
            struckAt = frame;
            break;
        }
        // Behind it and above, looking along its way.
        camera.position = rock->placement.position;
        camera.position.y += 3000;
        camera.position.z -= 12000;
        camera.pitch = -0x400;
        scene.SetCamera(camera);
    }
    ASSERT_NE(chased, 0);
    EXPECT_GE(tracks.size(), 10u) << "about 3 in 100 ticks near the camera";
    for (const auto& [id, t] : tracks) {
        EXPECT_GE(t.firstY, 52800) << id;
        EXPECT_LT(t.firstY, 105600 + 2000) << id;
    }
    EXPECT_GT(fellBy, 0) << "the chased rock came down";
    EXPECT_LE(fellBy, 2000);
    EXPECT_GT(struckAt, 0) << "the chased rock reached the ground";
    std::printf("meteors %zu; the chased one turned down by frame %d and struck at frame %d\n", tracks.size(),
                fellBy, struckAt);
}

} // namespace
