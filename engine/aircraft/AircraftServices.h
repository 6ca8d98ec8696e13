// What the block functions, the missions and the sensors ask of an aircraft
// they hold as a world object (AircraftServices.cpp).  Each answers as for
// no aircraft (0, false, nothing done) when the object is not one.
#pragma once

#include <cstdint>

namespace sim {

class CWorldObject;

// Fuel and the tanks' capacity (the two tanks' together), eighths of a pound.
int32_t AircraftFuel(CWorldObject* aircraft, int32_t* capacity);
void AircraftSetFuel(CWorldObject* aircraft, int32_t eighths);
void AircraftRearm(CWorldObject* aircraft);
int16_t AircraftEcm(CWorldObject* aircraft);
void AircraftSetEcm(CWorldObject* aircraft, int16_t on);
// Pilot-mode bits: route following on; the route mode set, the own route
// resumed, the waypoint path followed.
bool AircraftRouteFollowing(CWorldObject* aircraft);
void AircraftSetRouteMode(CWorldObject* aircraft, int16_t on);
void AircraftResumeRoute(CWorldObject* aircraft);
void AircraftFollowPath(CWorldObject* aircraft);

} // namespace sim
