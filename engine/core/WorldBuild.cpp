#include "engine/core/WorldBuild.h"

#include "engine/core/Random.h"

namespace sim {

bool BuildWorld(uint32_t seed) {
    SeedRandom(seed);
    // The world image is not read yet, so no scenario can be made.
    return false;
}

} // namespace sim
