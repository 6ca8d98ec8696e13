// Effects in the sample world of training mission 18, drawn by the engine
// and compared exactly with their golden pictures (tests/golden/fx_*.png;
// regenerate with ZEV_UPDATE_GOLDEN=1): a fireball with its trail and
// smoke over the runway at noon, a burning wreck at dusk, a salvo of flares
// at night, and the shadows of parked aircraft at noon.  Every run starts
// from the same seed, so the random parts of the effects are the same.
#include "support/WorldScene.h"

#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/World.h"
#include "engine/objects/Decoy.h"
#include "engine/objects/Dust.h"
#include "engine/objects/EffectServices.h"
#include "engine/objects/Fire.h"
#include "engine/objects/Shadow.h"
#include "engine/objects/Sparks.h"

#include "engine/render/SceneManager.h"
#include "platform/windows/Headless.h"
#include "platform/windows/Surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

sim::CWorld* World() {
    return sim::TheWorld();
}
sim::DefinitionNode* Def(const char* name) {
    return World()->FindDefinition(World()->InternAtom(name));
}

plat::Surface ToSurface(const WorldScene& scene) {
    plat::Surface s(scene.Width(), scene.Height());
    const std::vector<uint32_t> rgb = scene.Rgb();
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x)
            s.set(x, y, rgb[size_t(y) * size_t(scene.Width()) + size_t(x)]);
    return s;
}

// Smoke as the burning things throw it: dark dots rising from the point.
void Smoke(sim::CMovingObject* owner, const sim::WorldPoint& at) {
    const int32_t point[3] = {at.x, at.y, at.z};
    const int16_t rise[3] = {0, 1200, 0};
    sim::SpawnEmittedSparks(owner, 300, point, 6, rise, nullptr, 1);
}

struct Held {
    std::vector<std::unique_ptr<sim::CShapeHandle>> shadows;
    sim::CMovingObject* aircraft = nullptr;
    sim::CWorldObject* thing = nullptr;
};

struct GoldenScene {
    const char* name;
    int32_t clock;
    SceneCamera camera;
    int frames;
    std::function<void(Held&)> setup;
    std::function<void(Held&, int frame)> each;  // before every frame
};

const GoldenScene kScenes[] = {
    {"fireball_noon",
     testsupport::kNoonClock,
     {{-2500, 300, -46500}, 0x3000, 0x800},
     6,
     [](Held& h) {
         const int16_t up[3] = {3000, 16384, 0};
         h.thing = sim::SpawnFireBall({0, 8, -45000}, up);
     },
     [](Held& h, int) {
         if (auto* ball = dynamic_cast<sim::CMovingObject*>(h.thing); ball && !ball->IsDead())
             Smoke(ball, ball->placement.position);
     }},
    {"wreck_dusk",
     testsupport::kDuskClock,
     {{-1500, 400, -47500}, 0x1800, -0x300},
     12,
     [](Held& h) {
         h.thing = World()->CreateObject(Def("wreck"), sim::PlacementAt({0, 0, -45000}));
         h.thing->farRange = 1000000000;
         sim::ActivateNewObject(h.thing);
         sim::SpawnFire({0, 8, -45000}, 300, 0);
         sim::SpawnFire({150, 8, -44700}, 160, 0);
     },
     [](Held& h, int) { Smoke(dynamic_cast<sim::CMovingObject*>(h.thing), {0, 600, -45000}); }},
    {"flares_night",
     testsupport::kNightClock,
     {{0, 1500, -49000}, 0, 0x300},
     40,
     [](Held& h) {
         sim::Placement at = sim::PlacementAt({0, 4000, -42000});
         h.aircraft = dynamic_cast<sim::CMovingObject*>(World()->CreateObject(Def("zev"), at));
         h.aircraft->farRange = 1000000000;
         sim::ActivateNewObject(h.aircraft);
     },
     [](Held& h, int frame) {
         // A salvo: a flare every fourth tick, each from a point further
         // along the aircraft's path.
         if (frame % 4 == 0 && frame < 28) {
             sim::Placement at = h.aircraft->placement;
             at.position.x += 60 * frame;
             sim::SpawnFlare(h.aircraft, at, {3840, 0, 0});
         }
     }},
    {"shadows_noon",
     testsupport::kNoonClock,
     {{-2000, 1400, -49600}, 0, -0x1400},
     2,
     [](Held& h) {
         // Three aircraft parked on their wheels beside the runway's south end
         // (their origin 80 units up), turned 0, 11 and 22 degrees off east.
         for (int i = 0; i < 3; ++i) {
             sim::Placement at = sim::PlacementAt({-2000, 80, -47000 + 900 * i});
             sim::MatrixFromAngles(0, static_cast<sim::BinaryAngle>(-0x4000 + 0x800 * i), 0, &at.matrix);
             auto* parked = new sim::CWorldObject(Def("zev"), World()->NextDynamicId(), at);
             parked->farRange = 1000000000;
             sim::ActivateNewObject(parked);
             auto handle = std::make_unique<sim::CShapeHandle>(Def("zev"), at);
             if (sim::CShadow* s = sim::ShadowOf(handle.get())) {
                 s->SetGroundHeight(0);
                 s->SetPose(at);
             }
             h.shadows.push_back(std::move(handle));
         }
     },
     {}},
};

class EffectsGolden : public ::testing::TestWithParam<GoldenScene> {};

TEST_P(EffectsGolden, MatchesItsGolden) {
    const GoldenScene& g = GetParam();
    WorldScene scene;
    ASSERT_TRUE(scene.Start(testsupport::SceneOptions{})) << scene.Error();
    scene.SetClock(g.clock);
    scene.SetCamera(g.camera);
    scene.Frame();
    sim::gEngine.blocks.simInfo->optionBits |= sim::kOptionSparkDetail;
    Held held;
    g.setup(held);
    for (int i = 0; i < g.frames; ++i) {
        if (g.each)
            g.each(held, i);
        scene.SetCamera(g.camera);
        scene.Frame();
    }
    std::string message;
    const std::string golden = std::string(ZEV_SOURCE_DIR) + "/tests/golden/fx_" + g.name + ".png";
    EXPECT_TRUE(plat::MatchesGolden(ToSurface(scene), golden, &message)) << message;
    held.shadows.clear();
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectsGolden, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<GoldenScene>& info) { return std::string(info.param.name); });

} // namespace
