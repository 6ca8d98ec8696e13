// What the block functions, the missions and the sensors ask of an aircraft
// they hold as a world object (AircraftServices.cpp).  Each answers as for
// no aircraft (0, false, nothing done) when the object is not one.
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CAircraft;
class CMovingObject;
class CWaypointPath;
class CWorldObject;

// One store station of an armament, as the load-out functions read it.
struct StationState {
    int16_t storeType;  // 1..25, 0 empty
    int16_t count;
    int32_t mass;       // eighths of a pound
    bool fuelPod;
};

// The stores table: the type 1..25 of a name atom (0 none, and 0 before the
// world exists), the name atom of a type (0 for none).
int16_t StoreTypeByName(uint16_t atom);
uint16_t StoreTypeAtom(int16_t type);

// An aircraft set up in flight at the speed (1/16 unit a tick), as a
// network player's aircraft starts: speed word set, engines running, gear
// up and posed, autopilot on.
void StartInFlight(CAircraft* aircraft, int32_t speed);
// Installs the aircraft's answers to the scenarios (core/ObjectLinks.h).
void InstallAircraftLinks();

// Whether the object is an aircraft.
bool IsAircraft(const CWorldObject* object);
// The airspeed word (1/16 unit a tick); whether the status word is clear,
// no engine or gear trouble bit.
uint16_t AircraftSpeed(CWorldObject* aircraft);
bool AircraftSettled(CWorldObject* aircraft);
// The armament's stations (numbered from 1): their count, one's state
// (false for none), loading one with a count of a store type; the count of
// a store type over all stations.
int16_t AircraftStationCount(CWorldObject* aircraft);
bool AircraftStation(CWorldObject* aircraft, int32_t station, StationState* out);
void AircraftLoadStation(CWorldObject* aircraft, int32_t station, int16_t type, int16_t count);
int16_t CountOfStoreType(CWorldObject* aircraft, int16_t type);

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
// Pilot-mode bit: own route put aside.  The second waypoint path, null
// when none, and setting it: the route the computer pilot put aside while
// it flies a base's path.  The aircraft holds the one path it is given (and
// frees it when it ends); the path it held before is the caller's to free,
// which SetPathList does.
bool AircraftRoutePutAside(CWorldObject* aircraft);
CWaypointPath* AircraftSecondPath(CWorldObject* aircraft);
void AircraftSetSecondPath(CWorldObject* aircraft, CWaypointPath* path);

// What the player's type's keyboard controller and panel ask of it: the
// store type the next release drops; whether the seeker serves the store
// type; the predicted impact point (false when there is none).
int16_t ArmamentNextReleaseStoreType(CMovingObject* aircraft);
bool ZevUsesSeeker(CMovingObject* aircraft, int16_t storeType);
bool ZevPredictImpact(CMovingObject* aircraft, WorldPoint* out);
// The computer pilot's release run: one of its stores went (the run moves on
// to its next phase); false when the pilot flies no release run
// (PilotCombat.cpp).
bool AircraftReleaseRunStoreGone(CMovingObject* aircraft);

} // namespace sim
