// Wheeled vehicles that drive on their wheels: a rigid body carried by one
// spring-damper per wheel, steered by the Ackermann rule, with traction,
// brakes, rolling resistance and sinking that depend on the surface under
// each wheel.  The wheels are the vertices of the hidden faces of type 3 of
// the definition's first shape (the first two steered), the vertices of the
// faces of type 2 are hull contact points.  The driver (IVehicleDriver.cpp)
// turns the vehicle's waypoint path into a target direction and a throttle,
// plans every corner, gives way to other vehicles and stops for fresh
// craters.  All wheeled vehicles of a run are kept in one list.
#pragma once

#include "engine/objects/Articulate.h"

#include <cstdint>

namespace sim {

class CShapeHandle;

// The face types (high nibble of a face's type byte) the vehicle reads.
inline constexpr uint8_t kVehicleHullFace = 2;
inline constexpr uint8_t kVehicleWheelFace = 3;

// Wheel flags.
enum WheelFlags : uint8_t {
    kWheelSkidHard = 0x10,
    kWheelSkid = 0x20,
    kWheelSteered = 0x40,
    kWheelNotDriven = 0x80,
};

// Vehicle flags.
enum VehicleFlags : uint8_t {
    kVehicleReversing = 0x01,
    kVehicleCornerBrake = 0x02,
    kVehicleGivingWay = 0x04,
    kVehicleStopForVehicle = 0x08,
    kVehicleStopForCrater = 0x10,
    kVehicleAvoidance = 0x20,
};

struct WheelRecord {
    uint8_t flags;
    uint8_t surface;
    int16_t spring;   // k
    int16_t damping;  // c (negative)
    int16_t bumpStop;
    int32_t lastContactTick;
    int16_t previousSlip;
    int16_t previousSlipChange;
    int16_t gain[3];
    int16_t cosine;
    int16_t sine;
    int8_t brake;
    int8_t brakeTarget;
};

// What the surface under a wheel's second contact does to it.
struct WheelSurfaceEffect {
    bool floats;        // no support (the penetration is dropped)
    bool splash;
    bool soft;          // counts as soft ground for the skid rule
    int32_t sinkScale;  // the divisor of the random sinking, 0: none
    int32_t sinkLimit;  // the deepest sinking
    int16_t support;    // taken off the penetration (320 on marsh)
    bool bumps;         // hard ground: now and then a bump
};

// The rule for a surface kind at f ticks a second.  Kinds 1 (water) and 6
// (sea) float the wheel with a splash; 9 (marsh) splashes and gives a
// reduced support.
WheelSurfaceEffect WheelSurfaceRule(uint8_t kind, int32_t f);

// The angle whose tangent is t / 16384, for any t (the arctangent table's
// range is |t| <= 16384; beyond it 16384 minus the angle of the inverse).
BinaryAngle AtanWide(int64_t t);

// The Ackermann angles of the first two wheels for a steering angle d, a
// wheelbase L and half track t (world units): the inner wheel turns more.
void AckermannAngles(BinaryAngle d, int32_t wheelbase, int32_t halfTrack, BinaryAngle* first, BinaryAngle* second);

// A corner plan: how early to turn in, how fast and how far to steer.
struct CornerPlan {
    int32_t radius;
    int16_t turnIn;
    int16_t speed;
    int16_t steer;
};
CornerPlan PlanCornerFor(int16_t angle, int16_t pathTolerance, int16_t cruiseSpeed, int16_t gravity,
                         int32_t wheelbase, int16_t maxSteer);

// One step of the lateral slip controller: the previous slip and change are
// updated, the controller's output returned.
int32_t SlipControl(WheelRecord& wheel, int32_t slip);

class CIVehicle : public CIArticulate {
public:
    using Base = CIArticulate;

    CIVehicle(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CIVehicle() override;
    void Destroy() override;
    void Tick() override;
    void Move() override;
    void BuildShapes(int16_t flag) override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) override;
    int16_t TakeDamage(int16_t damage, int16_t full, uint32_t ownerSlot) override;
    void ApplyProperties(const PropertyList& entries) override;
    void AfterPhysics() override;
    void InertiaQuery(int32_t inertia[9]) override;

    // The tick before which the vehicle does not drive.
    bool WaitUntil(uint32_t* tick) const override;

    // Driver (IVehicleDriver.cpp).
    // The target direction (x, z) and the distance for the speed control.
    void Drive(int32_t target[2], int32_t* distance);
    void SpeedControl(int32_t distance);
    // Sets the throttle for a target speed; true when the speed is the target.
    bool ThrottleFor(int16_t target);
    void PlanCorner(int16_t angle);
    void Avoidance();
    // A crater appeared near: the next crater check comes now.
    void GroundChanged() { craterCheckTick = 0; }

    // The front axle point in the world (height 0).
    WorldPoint FrontAxle() const;

    CShapeHandle* shadow = nullptr;
    int16_t speed = 0;
    int16_t cruiseSpeed;
    int16_t grip = 4096;
    int16_t steer = 0;
    int16_t steerTarget = 0;
    int16_t maxSteer = 8192;
    int16_t pathDist = 80;
    int16_t wheelbase = 0;
    int16_t halfTrack = 0;
    int16_t previousSpeedError = 0;
    int16_t throttle = -127;
    int16_t frontAxleDistance = 0;
    int16_t frontAxle[3] = {};
    int16_t smokeStack[3] = {};
    uint8_t vehicleFlags = kVehicleAvoidance;
    int32_t vehicleCheckTick = 0;
    int32_t craterCheckTick = 0;
    int32_t away[2] = {};
    int16_t pathMode = 0;
    int16_t pathDirection[2] = {0, 16384};
    int16_t shift = 0;
    int16_t sinkDepth = 0;  // how far the wheels sank into soft ground (1/16 units)
    int32_t startTick = 0;
    int16_t turnIn = 200;
    int16_t cornerSpeed = 0;
    int16_t cornerSteer = 8192;
    uint8_t hullCount = 0;
    uint8_t wheelCount = 0;
    WheelRecord* wheels = nullptr;  // engine heap
    int16_t sizeWord = 0;
    uint8_t smokeIntensity = 3;

private:
    void WheelPass();
    void SteerWheels();
};

// The wheeled vehicles of the run, in the order they were made.
int16_t VehicleCount();
CIVehicle* VehicleAt(int16_t i);
// A crater was made: the wheeled vehicles within reach across x learn that
// the ground changed and check it at their next tick (IVehicleDriver.cpp).
void NoteGroundChanged(CWorldObject* crater);

} // namespace sim
