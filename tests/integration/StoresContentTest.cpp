// The stores of the sample world: every row of the stores table but the
// paratroopers' has a definition in each models data base that makes a
// weapon of that type, of the class its table flags call for; the
// explosions, the bomblet cloud and the launch rail are there too.
#include "support/WorldScene.h"

#include "engine/aircraft/Armament.h"
#include "engine/core/World.h"
#include "engine/objects/Bomb.h"
#include "engine/objects/Missile.h"
#include "engine/objects/Weapon.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StoresContent : public testing::TestWithParam<uint32_t> {};

TEST_P(StoresContent, EveryStoreTypeMakesItsWeapon) {
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = GetParam();
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    ASSERT_NE(sim::LaunchRailShape(), nullptr);
    // The eye just behind the point where the stores are made.
    scene.SetCamera({{0, 400000, -2000}, 0, 0});
    sim::CWorld* world = sim::TheWorld();
    for (const char* name : {"gndexp", "airexp", "bomblet"})
        EXPECT_NE(world->FindDefinition(world->InternAtom(name)), nullptr) << name;
    for (int16_t type = 1; type <= 24; ++type) {
        const sim::StoreTypeRow& row = sim::StoreType(type);
        SCOPED_TRACE(row.name);
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {0, 400000, 0};
        sim::CWeapon* w = sim::ReleaseStoreByType(type, 0, at, 0);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->storeType, type);
        const bool missile = dynamic_cast<sim::CMissile*>(w) != nullptr;
        // Every powered store is a missile; so are the runway bomb and the
        // wasp, whose motors the table does not flag.
        EXPECT_EQ(missile, sim::HasMotor(type) || type == 7 || type == 24);
        if (!missile) {
            EXPECT_NE(dynamic_cast<sim::CBomb*>(w), nullptr);
        }
        w->Destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(DataBases, StoresContent, testing::Values(4u, 18u));

} // namespace
