// The engine functions that the binders write into the shared blocks.  Each
// writer fills the function fields of its block that the engine implements;
// a field the engine does not fill keeps the program's 0.
//
// Every function is a thin entry: it looks an object, a player slot or a
// player up and calls the operation that owns the work.  An id that names
// no live object (or slot) is answered as its table says: 0, 16-bit -1, or
// no effect.  An object is asked only what its real class can answer: a
// vehicle must be a moving object, the load-out and route functions of the
// aircraft need an aircraft.
#pragma once

#include "abi/Blocks.h"
#include "abi/SimInfo.h"

namespace sim {

// "siminfo"'s display configuration: the renderer's, then the cockpit
// gauges that the first panel of display 0 would load.
void ConfigureRunDisplays(zabi::DisplayDesc* descs);
void WriteSimInfoFunctions(zabi::SimInfo& block);
void WriteLoadInfoFunctions(zabi::LoadInfo& block);
void WriteWayInfoFunctions(zabi::WayInfo& block);
void WriteNetInfoFunctions(zabi::NetInfo& block);

// "siminfo" (the display functions are the renderer's).
void SimBeginDisplay();
void SimEndDisplay();
uint32_t SimInternName(const char* text);
const char* SimNameOfAtom(uint32_t atom);
uint32_t SimCreatePlayerSlot();
void SimDeletePlayerSlot(uint32_t slot);
void SimLinkPlayer(zabi::SimPlayer* player, uint32_t slot);
void SimUnlinkPlayer(uint32_t slot);
int32_t SimIsObjectKnown(uint32_t object);
int32_t SimCanRearm(uint32_t object);
int32_t SimViewObject(zabi::SimPlayer* player, uint32_t object);
void SimClearPlayerView(zabi::SimPlayer* player);
int32_t SimIsObjectFriendly(uint32_t object);
int32_t SimIsObjectControlled(uint32_t object);
zabi::SimPlayer* SimCreatePlayer(int32_t inputIndex);
void SimDeletePlayer(zabi::SimPlayer* player);
void SimSetPlayerNames(zabi::SimPlayer* player, const char* const* names);
int32_t SimAssignVehicle(uint32_t slot, uint32_t object);
int32_t SimReleaseVehicle(uint32_t slot);

// "loadinfo": the aircraft whose id the block holds.
int32_t LoadStationQuery();
int32_t LoadGetStation(int32_t station, uint16_t* atom, int32_t* count, int32_t* massPounds);
int32_t LoadStoreWeight(uint32_t atom, int32_t* weightPounds);
void LoadAircraftWeights(int32_t* first, int32_t* second);
int32_t LoadAllowedCount(int32_t station, uint32_t atom);
void LoadFuelRange(int32_t ignored1, int32_t ignored2, int32_t* minimum, int32_t* maximum);
void LoadSetFuel(int32_t pounds);
void LoadSetStation(int32_t station, uint32_t atom, int32_t count);

// "wayinfo": the object whose id the block holds.
int32_t WayIsFriendlyPlane();
int32_t WayHasPath();
int32_t WayGetPathInfo(const void** commands);
void WaySetPathCommands(const void* commands, int32_t count);
int32_t WayGetPoints(const zabi::WayPoint** points, int32_t* currentPoint);
void WaySetPoints(const zabi::WayPoint* points, int32_t currentPoint, int32_t count);
void WayApplyPath();
int32_t WayNearestBasePoint(zabi::WayPoint* point);
void WaySetAutopilot(int32_t on);
int32_t WayIsAutopilotOn();

// "netinfo": the program never calls it; it does nothing.
void NetInfoIdle();

} // namespace sim
