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

// The subsystems the build starts, in their order.
enum class StartupStep : uint8_t {
    DisplayRecords,  // the renderer's display records (render/DisplayRecord.cpp)
    SpanViews,       // the span views (render/SpanView.cpp)
    Scenery,         // the scenery's records (render/Scenery.cpp)
    BigIndex,        // the ground's identity index table (render/Big.cpp)
    Tracers,         // the tracers' definition (objects/Tracer.cpp)
    Terrain,         // the terrain (render/Terrain.cpp)
    StoreShapes,     // the stores' shapes (aircraft/Armament.cpp)
};

// A watcher of the build, told each subsystem just before it starts: the
// build's tests check the order with one.  Unset, the build only tests a
// null pointer.
class IStartupProbe {
public:
    virtual void Starting(StartupStep step) = 0;

protected:
    ~IStartupProbe() = default;
};

// Installs the probe (null: none); answers the one it replaces.
IStartupProbe* SetStartupProbe(IStartupProbe* probe);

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
