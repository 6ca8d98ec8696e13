#include "engine/core/BlockFunctions.h"

namespace sim {

// The display, name, player and object functions of "siminfo", the load-out
// functions of "loadinfo" and the route functions of "wayinfo" are written
// here as they are implemented, each writer setting its block's fields.

void WriteSimInfoFunctions(zabi::SimInfo&) {}

void WriteLoadInfoFunctions(zabi::LoadInfo&) {}

void WriteWayInfoFunctions(zabi::WayInfo&) {}

void WriteNetInfoFunctions(zabi::NetInfo& block) {
    block.NetInfoIdle = &NetInfoIdle;
}

void NetInfoIdle() {}

} // namespace sim
