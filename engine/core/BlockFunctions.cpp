#include "engine/core/BlockFunctions.h"

#include "engine/render/DisplayFunctions.h"

namespace sim {

// The display, name, player and object functions of "siminfo", the load-out
// functions of "loadinfo" and the route functions of "wayinfo" are written
// here as they are implemented, each writer setting its block's fields.

void WriteSimInfoFunctions(zabi::SimInfo& block) {
    block.SimResolutionClass = &SimResolutionClass;
    block.SimConfigureDisplay = &SimConfigureDisplay;
    block.SimPaletteIndex = &SimPaletteIndex;
    block.SimClipPolygon = &SimClipPolygon;
}

void WriteLoadInfoFunctions(zabi::LoadInfo&) {}

void WriteWayInfoFunctions(zabi::WayInfo&) {}

void WriteNetInfoFunctions(zabi::NetInfo& block) {
    block.NetInfoIdle = &NetInfoIdle;
}

void NetInfoIdle() {}

} // namespace sim
