// The world build that SIM_Start runs.
#pragma once

#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

// Seeds the generator, derives the rate constants, builds the world over the
// host table's image, sets up the subsystems, makes the mission and the
// always-active objects.  False, with nothing of the run usable, when there
// is no image the engine can use or no scenario could be made: the start
// then fails.
bool BuildWorld(uint32_t seed);

// The mission number of a start: the digits from the first digit of the
// name (in 16 bits), or the fallback when the name has none.
int16_t MissionNumberOfName(const char* name, int16_t fallback);

// The atoms of the waypoint markers V1 to V50 (number 1..50) and of the
// target tags tok0 to tok19 (number 0..19), interned by the build; 0 for a
// number outside.
uint16_t WaypointMarkerAtom(int number);
uint16_t TargetTagAtom(int number);

// The walk callback of the build's last step, with its always-active range
// end kept in *user (an int32_t, 0 at the start).
int32_t ActivateAlwaysActive(WorldNode* node, int32_t index, struct WalkContext* context, void* user);

} // namespace sim
