// What the scenarios, hit tests, moving objects, aircraft and cameras of the
// floors below ask of the floors above: a weapon's target and shooter, a
// radar dish's emission, emitted and contact sparks, the nearest base
// (objects), whether an object is an aircraft and an aircraft started in
// flight (aircraft), the free camera, the outside view and the aircraft's
// eyepoint (views).  Each is a small interface installed by its owner's
// Install function, which the roof runs when the library loads
// (engine/game/EngineExports.cpp); while none is installed the calls do
// nothing and answer 0 (no aircraft, no base).
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CEngineView;
class CEyepoint;
class CWorldObject;

// The weapons and sensors (objects/WeaponServices.cpp).
class CWeaponLinks {
public:
    // A weapon's target link replaced (null: none), use counts moved;
    // nothing for an object that is not a weapon.
    virtual void SetWeaponTarget(CWorldObject* weapon, CWorldObject* target) = 0;
    // 1 for a radar dish that is alive and emitting, else 0.
    virtual int16_t RadarEmitting(CWorldObject* object) = 0;
    // The slot id of the player that fired the tracer or released the
    // weapon; 0 for none or for any other object.
    virtual uint32_t ShooterSlotId(CWorldObject* object) = 0;

protected:
    ~CWeaponLinks() = default;
};

// The effects (objects/EffectServices.cpp).
class CEffectLinks {
public:
    // Sparks or smoke emitted at a world point by a moving object (speed,
    // intensity 0..6, velocity in 1/64 unit a tick, the emitter's placement
    // when it gave one (the sparks do not use it), nonzero mode: the large
    // dots).
    virtual void SpawnEmittedSparks(CWorldObject* owner, int16_t speed, const int32_t point[3], int16_t intensity,
                                    const int16_t velocity[3], const Placement* placement, int16_t mode) = 0;
    // Dust, spray or sparks where a contact point slides on a surface (the
    // contact point's number, the world point, intensity 1..10, the point's
    // velocity in body axes, the surface's normal, byte and colour).
    virtual void SpawnContactSparks(CWorldObject* owner, uint8_t pointIndex, const int32_t point[3],
                                    int16_t intensity, const int16_t velocity[3], const int16_t normal[3],
                                    uint8_t surface, uint16_t colour) = 0;

protected:
    ~CEffectLinks() = default;
};

// The aircraft (aircraft/AircraftServices.cpp).
class CAircraftLinks {
public:
    // An aircraft set up in flight at the speed: engines running, gear up,
    // autopilot on; nothing for an object that is not an aircraft.
    virtual void StartInFlight(CWorldObject* aircraft, int32_t speed) = 0;
    // Whether the object is an aircraft (the network scenario counts them).
    virtual bool IsAircraft(const CWorldObject* object) = 0;
    // Whether the aircraft's computer pilot has put its route aside (a
    // waypoint path then reports no point it reaches).
    virtual bool RoutePutAside(const CWorldObject* object) = 0;

protected:
    ~CAircraftLinks() = default;
};

// The air bases (objects/Base.cpp).
class CBaseLinks {
public:
    // The live base with the smallest plane distance to the point, when
    // below the radius; null for none.
    virtual CWorldObject* FindNearestBase(const WorldPoint& point, int32_t radius) = 0;

protected:
    ~CBaseLinks() = default;
};

// The views (views/TowerView.cpp).
class CViewLinks {
public:
    // The free camera (Alt+S): made on first use, its active state toggled;
    // nothing when it cannot be made.
    virtual void ToggleFreeCamera() = 0;
    // A new outside view (aircraft flag) for a tracking camera
    // (views/ExternalView.cpp).
    virtual CEngineView* CreateExternalView(int16_t aircraftFlag) = 0;
    // An aircraft's own eyepoint with its cockpit and outside views, the
    // cockpit current (views/CockpitView.cpp).
    virtual CEyepoint* CreateAircraftEyepoint(CWorldObject* aircraft) = 0;

protected:
    ~CViewLinks() = default;
};

// The installed links (null: none); the setters answer the ones they replace.
CWeaponLinks* SetWeaponLinks(CWeaponLinks* links);
CWeaponLinks* WeaponLinks();
CEffectLinks* SetEffectLinks(CEffectLinks* links);
CEffectLinks* EffectLinks();
CAircraftLinks* SetAircraftLinks(CAircraftLinks* links);
CAircraftLinks* AircraftLinks();
CBaseLinks* SetBaseLinks(CBaseLinks* links);
CBaseLinks* BaseLinks();
CViewLinks* SetViewLinks(CViewLinks* links);
CViewLinks* ViewLinks();

} // namespace sim
