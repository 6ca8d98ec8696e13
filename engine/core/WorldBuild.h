// The world build that SIM_Start runs.
#pragma once

#include <cstdint>

namespace sim {

// Seeds the generator and builds the world from the host table's image, the
// mission and the always-active objects.  False when no scenario could be
// made; the start then fails.
bool BuildWorld(uint32_t seed);

} // namespace sim
