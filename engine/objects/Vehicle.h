// The path-following ground vehicle: a truck, tank or ship that drives along
// its waypoint path without physics.  It accelerates to its cruise speed,
// turns at a fixed rate, starts each turn early enough to come out of it on
// the next leg, and between decisions only moves by its velocity: every
// decision computes when the next one is due (at least every two seconds).
// It carries its parts (CArticulate), keeps a ground shadow under itself
// and may trail smoke from a stack.
#pragma once

#include "engine/objects/Articulate.h"

#include <cstdint>

namespace sim {

class CShadow;
class CShapeHandle;

enum VehicleState : uint16_t {
    kVehicleDriving = 0,
    kVehicleWaiting = 1,  // for its start tick, standing
    kVehicleTurning = 2,  // towards the next waypoint
};

inline constexpr int32_t kNeverDecide = 1000000000;

class CVehicle : public CArticulate {
public:
    CVehicle(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CVehicle() override;
    void Destroy() override;
    void Tick() override;
    void Move() override;
    void ApplyProperties(const PropertyList& entries) override;
    bool WaitUntil(uint32_t* tick) const override;

    // The speed moves towards the target by at most the acceleration and the
    // velocity follows it; true when the speed already was the target.
    bool Accelerate(int16_t target);
    // The heading moves towards h by at most the turn rate; true when it is
    // there (or the rest was within the turn rate).
    bool TurnToward(BinaryAngle h);
    // The heading change at the current waypoint.
    void NextTurn();
    // The turning radius at the present speed and the distance before the
    // waypoint at which the turn starts, world units.
    int32_t TurningRadius() const;
    int32_t LeadDistance() const;

    CShapeHandle* shadow = nullptr;
    // The shadow the handle holds (ShadowOf), kept while it holds it: every
    // move sets its pose, and the handle lies elsewhere in the heap.
    CShadow* shadowObject = nullptr;
    BinaryAngle heading = 0;
    int16_t turnRate;
    int16_t nextTurn = 0;
    int16_t speed = 0;
    int16_t cruiseSpeed;
    int16_t acceleration;
    int32_t startTick = 0;
    int32_t nextDecision = 0;
    int16_t smokePoint[3] = {};
    uint8_t smokeIntensity = 3;
    uint16_t state = kVehicleDriving;

private:
    void Decide(int32_t now);
    BinaryAngle HeadingToWaypoint() const;
};

} // namespace sim
