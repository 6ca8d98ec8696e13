// Wheeled vehicles driven by the engine's own tick over the ground plane:
// their wheels and keywords, a straight run, the wait before the start,
// corners, giving way, craters ahead and a skid.
#include "VehicleFixture.h"

#include "engine/objects/Effect.h"

#include <gtest/gtest.h>

namespace vehicletest {
namespace {

using sim::WorldPoint;

TEST_F(VehicleTest, Probe) {
    Place("runway", 0, 0, 0);
    Tick();
    CIVehicle* v = Vehicle(0, -9000, 0, {{0, 0, 20000}, {0, 0, 40000}});
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 400; ++i) {
        Tick();
        if (i % 20 == 0)
            printf("t%d pos %d %d %d speed %d thr %d mode %d steer %d flags %x w0 %x pen? vel %d %d %d\n", i,
                   v->placement.position.x, v->placement.position.y, v->placement.position.z, v->speed, v->throttle,
                   v->pathMode, v->steer, v->vehicleFlags, v->wheels[0].flags, v->velocity.x, v->velocity.y,
                   v->velocity.z);
        if (false) {
            printf(" cc %d wc %d hc %d mass %d shift %d size %d k %d c %d coll %x\n", v->contactCount, v->wheelCount, v->hullCount, v->mass, v->massShift, v->sizeWord, v->wheels[0].spring, v->wheels[0].damping, v->collisionState);
            for (int c = 0; c < v->contactCount; ++c)
                printf("  c%d local %d %d %d touching %d d %d %d %d\n", c, v->contacts[c].local[0], v->contacts[c].local[1], v->contacts[c].local[2], v->contacts[c].touching, v->contacts[c].slots[0].depth, v->contacts[c].slots[1].depth, v->contacts[c].slots[2].depth);
        }
    }
}

} // namespace
} // namespace vehicletest
