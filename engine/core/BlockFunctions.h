// The engine functions that the binders write into the shared blocks.  Each
// writer fills the function fields of its block that the engine implements;
// a field the engine does not fill keeps the program's 0.
#pragma once

#include "abi/Blocks.h"
#include "abi/SimInfo.h"

namespace sim {

void WriteSimInfoFunctions(zabi::SimInfo& block);
void WriteLoadInfoFunctions(zabi::LoadInfo& block);
void WriteWayInfoFunctions(zabi::WayInfo& block);
void WriteNetInfoFunctions(zabi::NetInfo& block);

// "netinfo": the program never calls it; it does nothing.
void NetInfoIdle();

} // namespace sim
