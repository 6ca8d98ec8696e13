// Bombs, pods, shells and bomblets.
#include "WeaponFixture.h"

#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"

#include <cstdlib>

namespace weapontest {
namespace {

using BombTest = WeaponTest;

TEST_F(BombTest, LiftBendsTheVelocityTowardTheNoseAndIsZeroAlongIt) {
    StartFight();
    struct Case {
        const char* name;
        sim::BinaryAngle heading;  // of the body; the velocity is along +z
        sim::BinaryAngle pitch;
        int sx, sy;  // the sign of the change of vx and vy
    };
    const Case cases[] = {
        {"along the velocity", 0, 0, 0, 0},
        // A positive heading turns the nose toward -x.
        {"nose left", 1000, 0, -1, 0},
        {"nose right", static_cast<sim::BinaryAngle>(-1000), 0, 1, 0},
        {"nose up", 0, 1000, 0, 1},
        {"nose down", 0, static_cast<sim::BinaryAngle>(-1000), 0, -1},
        // Pointing against the velocity (tumbling): the lift still stands
        // across the velocity, and the table is read within its bounds.
        {"tumbling", 32768, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Placement at = At(0, 20000, 0);
        sim::MatrixPitchHeading(c.pitch, c.heading, &at.matrix);
        auto* bomb = dynamic_cast<sim::CBomb*>(Make("Mk83LG", at));
        ASSERT_NE(bomb, nullptr);
        bomb->velocity = {0, 0, 16000};
        bomb->speed = 1000;
        bomb->ApplyLift();
        const int dx = bomb->velocity.x, dy = bomb->velocity.y;
        auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
        EXPECT_EQ(sign(dx), c.sx) << dx;
        EXPECT_EQ(sign(dy), c.sy) << dy;
        bomb->Destroy();
        delete bomb;
    }
}

TEST(LiftSine, IsTheSineOfTheAngleOfAttackForEitherSignOfItsCosine) {
    EXPECT_LE(sim::LiftSine(16383), 4);
    EXPECT_EQ(sim::LiftSine(0), 4096);
    EXPECT_EQ(sim::LiftSine(-16383), sim::LiftSine(16383));
    EXPECT_EQ(sim::LiftSine(-8192), sim::LiftSine(8192));
    EXPECT_NEAR(sim::LiftSine(8192), 3547, 2);  // sin 60
}

} // namespace
} // namespace weapontest
