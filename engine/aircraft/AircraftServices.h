// What the block functions, the missions and the sensors ask of an aircraft
// they hold as a world object (AircraftServices.cpp).  Each answers as for
// no aircraft (0, false, nothing done) when the object is not one.
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CAircraft;
class CMovingObject;
class CWorldObject;

// An aircraft set up in flight at the speed (1/16 unit a tick), as a
// network player's aircraft starts: speed word set, engines running, gear
// up and posed, autopilot on.
void StartInFlight(CAircraft* aircraft, int32_t speed);
// Installs the aircraft's answers to the scenarios (core/ObjectLinks.h).
void InstallAircraftLinks();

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
