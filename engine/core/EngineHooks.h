// What the scenario, the player slots, the scene manager, the collision
// passes and the objects ask of code above them or beside them, where tests
// put fakes in their place (CHooksScope): the world build's start-ups, the
// warning-sound arbiter's poll, update and clearing, the free camera, the
// collision passes and nesting, weapon targets, flak and delayed blasts,
// bases, the stores table, and what aircraft, sensors, radar dishes and
// vehicles hold.
//
// The defaults are the real code and answer as the world does: no base, no
// aircraft, no sensor where there is none.  Each body lives with the code it
// runs: EngineHooks.cpp (collisions, nesting, the renderer's start-up),
// WarningSounds.cpp, engine/objects (Base.cpp, WeaponServices.cpp,
// GroundServices.cpp, IVehicleDriver.cpp, Articulate.cpp), engine/aircraft
// (AircraftServices.cpp) and engine/views/TowerView.cpp (the free camera).
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CEngineView;
class CScenario;
class CWorldObject;
class CMovingObject;
class CWaypointPath;

// The sensor record of an aircraft, gun or radar dish: first byte bit 0 =
// not reported, bit 1 = the two sector words are valid.
struct SensorRecord {
    uint8_t flags;
    int32_t range;
    uint16_t sector[2];
};

// One store station of an armament, as the load-out functions read it.
struct StationState {
    int16_t storeType;  // 1..25, 0 empty
    int16_t count;
    int32_t mass;       // eighths of a pound
    bool fuelPod;
};

class CEngineHooks {
public:
    virtual ~CEngineHooks() = default;

    // The sweep's pairs and the contact points: the defaults run them
    // (Collision.h, SurfacePlanes.h); the scene manager's tests watch its
    // sweep through them.
    virtual void AddCollisionPair(CWorldObject* a, CWorldObject* b);
    virtual void CollideObjects(CWorldObject* a, CWorldObject* b);
    virtual void CheckContactPoints(CWorldObject* object);

    // Nesting: the guest is drawn inside the host.  The relation code of a
    // collision pair (0 nested, 1 on opposite sides of y = 0, 2 a nearer or
    // forced link kept, 3 impossible).
    virtual int16_t NestObject(CWorldObject* guest, CWorldObject* host);

    // Bases: the nearest within the radius by the plane distance, and making
    // its parking places unusable.
    virtual CWorldObject* FindNearestBase(const WorldPoint& point, int32_t radius);
    virtual void ClearBaseParking(CWorldObject* base);
    // A base's paths for a computer pilot, filled into the given path: the
    // take-off runway for a heading (the cursor on the point down the runway;
    // the runway's claim tick, null none), the parking path.
    virtual uint32_t* BaseTakeoffRunway(CWorldObject* base, int16_t fx, int16_t fz, CMovingObject* object,
                                        CWaypointPath* path);
    virtual bool BaseParkingPath(CWorldObject* base, CMovingObject* object, CWaypointPath* path);

    // The stores table: the type 1..25 of a name (0 none), its name atom.
    virtual int16_t StoreTypeByName(uint16_t atom);
    virtual uint16_t StoreTypeAtom(int16_t type);

    // Aircraft.  Every other operation below is asked only of an object for
    // which IsAircraft answered true.
    virtual bool IsAircraft(const CWorldObject*);
    virtual uint16_t AircraftSpeed(CWorldObject*);
    // Status word clear, no engine or gear trouble bit.
    virtual bool AircraftSettled(CWorldObject*);
    virtual int16_t AircraftStationCount(CWorldObject*);
    virtual bool AircraftStation(CWorldObject*, int32_t station, StationState*);
    virtual void AircraftLoadStation(CWorldObject*, int32_t station, int16_t type, int16_t count);
    // Pilot-mode bit: own route put aside.
    virtual bool AircraftRoutePutAside(CWorldObject*);
    // The aircraft's second waypoint path (as an opaque pointer to the
    // path), null when none; and setting it.  The aircraft holds the one path
    // it is given (and frees it when it ends); the path it held before is
    // the caller's to free, which SetPathList does.  The second path is the
    // route the computer pilot put aside while it flies a base's path.
    virtual void* AircraftSecondPath(CWorldObject*);
    virtual void AircraftSetSecondPath(CWorldObject*, void*);

    // A crater was made: the ground vehicles whose sweep key lies within 52800
    // of the crater's learn that the ground changed (none without vehicles).
    virtual void NoteGroundChanged(CWorldObject* crater);

    // An armament's count of a store type (0 for an object without one).
    virtual int16_t CountOfStoreType(CWorldObject*, int16_t type);
    // Whether the object is a vehicle with a wait-until tick, and the tick.
    virtual bool VehicleWaitUntil(CWorldObject* object, uint32_t* tick);
};

CEngineHooks& Hooks();

// Installs hooks for the scope's life (tests); the previous ones return.
class CHooksScope {
public:
    explicit CHooksScope(CEngineHooks* hooks);
    ~CHooksScope();
    CHooksScope(const CHooksScope&) = delete;
    CHooksScope& operator=(const CHooksScope&) = delete;

private:
    CEngineHooks* previous_;
};

} // namespace sim
