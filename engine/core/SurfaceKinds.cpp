/*
 * Tells a contact what a surface byte means: friction comes from the current scenario when there
 * is one, while dust and softness come from the fixed table.
 */
#include "engine/core/SurfaceKinds.h"

#include "engine/core/Scenario.h"

namespace sim {

int16_t SurfaceFriction(uint8_t surfaceByte) {
    const uint8_t kind = surfaceByte & 15;
    const CScenario* s = CurrentScenario();
    return s ? s->surfaces.first[kind] : kSurfaceKinds[kind].friction;
}

int16_t SurfaceDustFactor(uint8_t surfaceByte) {
    return surfaceByte <= 9 ? kSurfaceKinds[surfaceByte].dust : int16_t{0};
}

bool SurfaceIsSoft(uint8_t surfaceByte) {
    return kSurfaceKinds[surfaceByte & 15].soft;
}

} // namespace sim
