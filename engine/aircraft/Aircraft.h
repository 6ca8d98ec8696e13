// The aircraft: the common base of every aircraft type.  A physical object of
// class Plane with landing-gear legs, engines, aerodynamic surfaces, two
// internal tanks, an armament of store stations, control surfaces and
// switches.  It owns the flight model (FlightModel.cpp) and the per-tick
// update (AircraftUpdate.cpp); the types (Zev.cpp) fill in their constants,
// legs, engines and surfaces at construction.
//
// Every live aircraft is in one list, in creation order (AircraftList()).
#pragma once

#include "engine/aircraft/AircraftController.h"
#include "engine/aircraft/AirframeLayout.h"
#include "engine/aircraft/Armament.h"
#include "engine/aircraft/Pilot.h"
#include "engine/core/ContactObject.h"
#include "engine/core/ShapeHandle.h"
#include "engine/objects/Sensor.h"

#include <cstdint>

namespace sim {

class CAircraft;
class CSensor;
class CWeapon;

// Malfunction bits of the base.
inline constexpr uint32_t kMalFuelLeak = 0x10;
inline constexpr uint32_t kMalGunFailed = 0x20;
inline constexpr uint32_t kMalSurfaceDamaged = 0x40;

// Change flags: what the displays must redraw.
inline constexpr uint32_t kChangeEngine = 0x01;
inline constexpr uint32_t kChangeApu = 0x02;
inline constexpr uint32_t kChangeGear = 0x04;
inline constexpr uint32_t kChangeFuel = 0x08;
inline constexpr uint32_t kChangeSwitches = 0x10;
inline constexpr uint32_t kChangeGun = 0x20;

// Switches.
inline constexpr uint16_t kSwAutopilot = 0x0001;
inline constexpr uint16_t kSwRoute = 0x0002;
inline constexpr uint16_t kSwParkingBrake = 0x0004;
inline constexpr uint16_t kSwMasterArm = 0x0008;
inline constexpr uint16_t kSwFastGun = 0x0010;
inline constexpr uint16_t kSwReleaseArmed = 0x0020;
inline constexpr uint16_t kSwReleaseRunning = 0x0040;
inline constexpr uint16_t kSwTrigger = 0x0080;
inline constexpr uint16_t kSwEcm = 0x0100;
inline constexpr uint16_t kSwStability = 0x0200;
inline constexpr uint16_t kSwAfterburner = 0x0400;
inline constexpr uint16_t kSwKeepRoute = 0x0800;
inline constexpr uint16_t kSwExtinguisherMask = 0x3000;
inline constexpr uint16_t kSwHighAltitudeBombing = 0x4000;

// Engine record flags.
inline constexpr uint8_t kEngDamaged = 0x01;
inline constexpr uint8_t kEngFailed = 0x02;
inline constexpr uint8_t kEngBurning = 0x04;
inline constexpr uint8_t kEngRunning = 0x08;
inline constexpr uint8_t kEngStarting = 0x10;
inline constexpr uint8_t kEngStopping = 0x20;
inline constexpr uint8_t kEngExtinguished = 0x40;

// Aircraft engine flags.
inline constexpr uint8_t kEnginesHaveApu = 0x02;
inline constexpr uint8_t kEnginesChanged = 0x08;
inline constexpr uint8_t kEnginesFuel = 0x10;

// Leg flags.
inline constexpr uint8_t kLegBroken = 0x01;
inline constexpr uint8_t kLegExtended = 0x02;
inline constexpr uint8_t kLegScrub = 0x10;
inline constexpr uint8_t kLegHardScrub = 0x20;
inline constexpr uint8_t kLegNose = 0x40;

inline constexpr int kApu = 5;
inline constexpr int kMaxSurfaces = 8;

struct EngineRecord {
    uint8_t flags;
    int8_t throttle;
    int8_t throttleCommand;
    uint8_t smokeCounter;
    int16_t position[3];  // body point, 1/16 unit
    uint16_t ratedThrust;
    uint32_t spool;       // 0..65536
    uint16_t glowColour;
};

struct LegRecord {
    uint8_t flags;
    uint8_t surfaceKind;
    int16_t spring;
    int16_t damping;
    int16_t compressionLimit;
    int16_t compression;
    uint32_t lastContactTick;
    uint16_t squealTimer;
    int16_t previousSlip;
    int16_t previousRate;
    int16_t jolt[3];
    int16_t rolling[3];   // Fix14, (16384, 0, 0) when straight
    int8_t brake;
    int8_t brakeCommand;
    RotationMatrix orientation;
    int32_t anchor[3];    // world units, relative to the centre of gravity
};

struct SurfaceRecord {
    RotationMatrix orientation;
    int16_t position[3];  // body point, 1/16 unit
    int16_t forceScale;
    int16_t inducedDrag;
    CoefficientFn coefficients;
};

// One constant block per aircraft type, filled from the tick rate at the
// type's first construction in a run.
struct AircraftTypeConstants {
    int16_t finRateLimit;
    int16_t tailRateLimit;
    uint16_t pullConstant;
    int16_t loadLimits[2];
    int16_t cruiseSpeed;
    int16_t fuelFlow;
    uint32_t tankCapacity[2];
    int16_t fastGunRate[2];  // rounds per shot, fraction in 1/256
    int16_t slowGunRate[2];
    int16_t muzzleSpeed;
    int16_t touchdownHeight;
    const int16_t (*legPoints)[3];
    const int16_t (*legExtensionPoints)[3];
};

// The aircraft as its controller sees it: the commands, trims, switches,
// engines and legs are the aircraft's own fields.
class CAircraftControls final : public CControlledAircraft {
public:
    explicit CAircraftControls(CAircraft* aircraft) : a_(aircraft) {}
    int8_t& AileronCommand() override;
    int8_t& ElevatorCommand() override;
    int8_t& RudderCommand() override;
    int8_t ElevatorPosition() override;
    int8_t& PitchTrim() override;
    int8_t& RudderTrim() override;
    int8_t& FlapCommand() override;
    int8_t& GearState() override;
    uint16_t Switches() override;
    uint8_t EngineFlags() override;
    int16_t Airspeed() override;
    int EngineCount() override;
    int8_t Throttle(int engine) override;
    int8_t& ThrottleCommand(int engine) override;
    int LegCount() override;
    int8_t& Brake(int leg) override;
    int8_t& BrakeCommand(int leg) override;
    int32_t Height() override;
    void RaiseHeight(int32_t units) override;
    bool HeldByLocalPlayer() override;
    void SetAutopilot(int16_t on) override;
    void SetEcm(int16_t on) override;
    void SetRouteMode(int16_t on) override;
    void ResumeRoute() override;
    void FollowPath() override;
    void StartEngines() override;
    void StopEngines() override;
    void Eject() override;

private:
    CAircraft* a_;
};

class CAircraft : public CPhysicalObject {
public:
    CAircraft(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CAircraft() override;

    // World-object and moving-object slots.
    void Destroy() override;
    void Tick() override;
    void ApplyProperties(const PropertyList& entries) override;
    void Move() override;
    void ControlledUpdate() override;
    // 31: the controller becomes the slot's input handler.
    int32_t AttachController(CPlayerSlot* slot, int16_t flag) override;
    // 32: the slot lets go of the controller.
    int32_t DetachController(CPlayerSlot* slot) override;
    // 6: keeps the legs' part objects for 100 ticks and poses them (outside
    // network runs); answers 0, so that the caller draws the aircraft.
    int16_t PreDraw(int16_t flag) override;
    // 5: the base shapes; the exhaust faces take the engines' glow colours
    // and the afterburner faces their state.
    void BuildShapes(int16_t flag) override;
    // Before drawing: each engine's glow colour from its throttle and spool
    // (the afterburner's colour while it burns at full spool).
    void UpdateEngineGlow();
    // Exhaust faces (part 0x50) get their engine's glow colour, made as a
    // private colour on first use; afterburner faces (part 0x60) show only
    // while the afterburner switch is on and their engine is at full spool.
    // With two or more engines a face whose first vertex lies left (x < 0)
    // belongs to engine 0, any other to engine 1.
    void UpdateAfterburnerFaces();
    // 29: the engine, wind, gear and tyre sounds of the listened aircraft.
    void AfterPhysics() override;
    void InertiaQuery(int32_t inertia[9]) override;
    // 9: whether the collision pass lets this contact go (the combat
    // options: indestructible local aircraft, mid-air collisions off).
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    // 10: a bounce for the indestructible local aircraft, else the crash.
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) override;
    // 11: spin, crippling, the base damage and the malfunction rolls; the
    // damage taken (0 none).
    int16_t TakeDamage(int16_t damage, int16_t kind, uint32_t source) override;

    // The aircraft's own slots.
    virtual void PoseGear();
    // 35: the afterburner (on or off); nothing in the base, whose types have
    // none.
    virtual void SetAfterburner(int16_t on);
    virtual int32_t GetFuel(int32_t* capacity);
    virtual void SetFuel(int32_t amount);
    virtual void AddFuel(int32_t amount);
    virtual void BurnFuel();
    virtual void Rearm();
    virtual void FireGunRound();
    // 46: one step of the armament's release program (bit 0: a store went,
    // bit 1: the program goes on).
    virtual int16_t StepRelease();
    // 22: one store of the station released armed; a TV-guided missile with
    // an aim cone leaves turned toward the target, scattered by up to 49
    // binary-angle units in heading and pitch.  Then OnStoreReleased.
    void ReleaseStore(int16_t station) override;
    void SetGearContactTick(uint32_t tick) override;
    // 47: after a release: an ECM pod re-checks the ECM switch; a computer
    // pilot's weapon takes the sensor's target by its guidance (a laser one
    // only a laser-marked target) and anti-radiation and long-range radar
    // missiles remember the engagement; a player's infra-red weapon takes
    // TargetForWeapon and a TV one GroundTargetAhead; the last-release tick
    // becomes now.
    virtual void OnStoreReleased(CWeapon* weapon);
    // 39-41: targets for a weapon.  The best infra-red seeker quality among
    // the other airborne aircraft within the store's range; an air-to-air
    // store's BestAirTarget, else a combat unit in the weapon's cone; a
    // targetable object in the weapon's cone.  None when there is none.
    virtual CWorldObject* BestAirTarget(int16_t storeType, uint16_t* quality);
    virtual CWorldObject* TargetForWeapon(CWeapon* weapon);
    virtual CWorldObject* GroundTargetAhead(CWeapon* weapon);
    // The last moving object in scene order, other than this aircraft, that
    // lies ahead in the cone around the placement's forward axis (sine
    // squared below 9025) and is a combat unit (flags 2) or targetable
    // (flags 1).
    CWorldObject* GroundTargetInCone(const Placement& from, int16_t flags);
    // The aircraft's sensor, whose target is the aircraft's target (the
    // base's own; the Zev's is its threat list's).
    virtual CSensor* Sensor();
    virtual void DamageRandomSurface();
    // The pilot leaves the aircraft in the ejection seat (with a slot only).
    virtual void Eject();
    virtual void PlayEngineSound();
    virtual void SetEngineSound(int32_t rate);
    virtual void PhysicsStep();
    // The empty aircraft's mass and inertia (the type's share of the mass
    // update); the base adds none.
    virtual void EmptyMassProperties(int32_t* massSum, int32_t inertia[9]);
    // Everything but fuel, 1/8 lb: the empty aircraft, its rounds, its stores.
    virtual int32_t FixedMass();

    // Engines.
    void StartEngine(int i);
    void StopEngine(int i);
    void SetEngineDamaged(int i, bool on);
    void SetEngineBurning(int i, bool on);
    void SetEngineFailed(int i, bool on);
    void StartEngines();
    void StartEnginesNow();
    int16_t StopEngines();
    int32_t EngineRpm(int i) const;
    int16_t FuelFlow(int16_t k) const;

    // Decoys: a salvo of the salvo size (what is left when less).
    void DropChaff();
    void DropFlares();

    // Queries.
    bool CanFireGun() const;
    int16_t TyreSoundLevel() const;
    int16_t SetEcm(int16_t on);
    // The computer pilot's ejection test: 1 when the pilot should go.
    uint16_t ShouldEject();
    // Status clear: no engine or gear trouble, no malfunction.
    bool Settled() const;

    // Type building.
    void SetLegs(int count);
    void SetGearTime(int16_t tenths);
    // The type's airframe from its layout: mass and radius, the gear time,
    // the three legs (their parts, contact points, jolt, springs and pose),
    // the airframe's contact points, the five surfaces and the engines.
    void BuildAirframe(const AirframeLayout& layout, const SurfaceCallbacks& callbacks);
    // The five surfaces as the layout places them.
    void LayOutSurfaces(const AirframeLayout& layout, const SurfaceCallbacks& callbacks);
    void UpdateMassAndBalance();
    // "sta" pylons and stores named by their type from definition keywords.
    void ApplyStationKeywords(const PropertyList& entries);
    // The autopilot switch (off: the controller's channels take the present
    // commands, so that flying by hand goes on from them).
    void SetAutopilot(int16_t on);
    // Route mode, with a controller slot only.
    virtual void SetRouteMode(int16_t on);
    // The path's next point, with a controller slot, route mode and a path.
    void FollowPath();
    // Flap command and every brake command 0.
    void ClearFlapsAndBrakes();

    // The legs' drawn parts (LegParts.cpp): made while a leg is extended and
    // the aircraft is drawn, nested in it, placed at the leg's anchor and
    // turned with the leg; released when the leg goes up, after 100 ticks
    // without a draw, and with the aircraft.
    void PoseLegParts();
    void ReleaseLegParts();
    // The computer pilot and the autopilot (PilotSteering.cpp, PilotModes.cpp).
    void FlyToward(int16_t dx, int16_t dz, int32_t climb, int32_t rateLimit, int16_t groundAvoidance, int32_t pull);
    void FlyToPoint(const WorldPoint& point, int32_t rateLimit, int16_t groundAvoidance, int32_t pull);
    void ClimbToPoint(const WorldPoint& point, int32_t altitudeDifference, int32_t rateLimit, int32_t verticalLimit,
                      int16_t shift, int32_t scaledDistance, int16_t groundAvoidance, int32_t pull);
    void ClimbToPoint(const WorldPoint& point, int32_t altitudeDifference, int32_t rateLimit, int32_t verticalLimit,
                      int16_t shift0, int16_t groundAvoidance, int32_t pull);
    void SetSpeed(int32_t speed);
    void SetCommands(int32_t rudder, int32_t aileron, int32_t elevator);
    int32_t TerrainMax(const WorldPoint& point);
    void FlyMode();
    void FlyRoute();
    void FlyLeg(int32_t distance);
    virtual void HoldAltitudeHeading();
    virtual int16_t FlyTakeOff();
    void Taxi();
    void Land();
    void SaveRoute();
    void ResumeRoute();
    // "alt", "TFR", "vel", "time", "Vr", "takeOff", "taxi", "land".
    void ApplyPilotKeywords(const PropertyList& entries);
    void PathChanged(int16_t advance) override;
    // Landing's approach speed from the wings' lift, the mass and the air.
    uint16_t ApproachSpeed();
    bool ComputerFlown() const;

    // The computer pilot's combat (PilotCombat.cpp): it fights the target
    // of Sensor().
    // 13: the sensing pass: the sensor scans.
    int16_t Senses(CWorldObject** sensing, int16_t count) override;
    // 14: accepts the target (and chooses the attack): 1, or 0 refused.
    int16_t CanEngage(CWorldObject* target) override;
    int16_t ChooseAttack(CWorldObject* target);
    int16_t AttackGeometryOk(CWorldObject* target);
    void FlyAction();
    void AirAttack(CWorldObject* target, int32_t d, int32_t* c);
    void Pursue(CWorldObject* target, int32_t d, int32_t R, int32_t k, int32_t* c);
    void CloseInTurn(CWorldObject* target, int32_t d);
    void StrafeRun(CWorldObject* target, int32_t d, int32_t* c);
    void ReleaseRun(CWorldObject* target, int32_t d, int32_t c);
    void Jink();
    void VerticalEvasion();
    uint16_t ChooseEvasion(int32_t d, int32_t c, int16_t forced);
    // 25: a missile's seeker reports its lock: decoys and jinks.
    void WarnMissile(CWorldObject* weapon, int16_t kind, int16_t level) override;
    void AvoidCollisions();
    void AvoidPoint(const WorldPoint& point, int16_t shift);
    uint16_t LineOfFireClear();
    // The aim point for the gun or the chosen store against the target (the
    // point changed in place); the aim cosine.
    int16_t AimPoint(CWorldObject* target, WorldPoint* point, int32_t extra);
    void LeadForRelease(CWorldObject* target, WorldPoint* point);
    // Action bookkeeping.
    void SetAttack(uint8_t code);
    void SetEvasion(uint8_t code);
    void BackToGroup();
    void ClearAction();
    // No first-scan draw: an aircraft made with the world would shift every
    // random choice after it.
    CSensor sensor{false};
    PilotRecord pilot;
    TerrainHistory terrain;

    // Flight model (FlightModel.cpp).
    void ComputeAirflow();
    void AeroForces(int16_t D);
    void EngineThrust(int16_t D);
    void SpoolEngine(int i);
    void GearContact();
    void BreakLeg(int i);
    void BrokenLegPose(int i, const int16_t w[3]);
    void LegGeometry(int i, const RotationMatrix& fold);
    void LocalPointVelocity(const int16_t point[3], int16_t out[3]) const;
    bool LocalPlayerHolds() const;
    // The aircraft the warning sounds are about.
    bool Viewed() const;

    const AircraftTypeConstants* constants = nullptr;
    // What the controller reads and changes, and the controller (owned)
    // that turns the slot's input into the commands.
    CAircraftControls controlled{this};
    CAircraftController* flightController = nullptr;
    // The shadow on the ground (owned; none when the world image has no
    // "SH" companion or no eyepoint would see it).
    CShapeHandle* shadow = nullptr;
    // Lays the shadow named by shadowBase and shadowSuffix when the handle
    // is empty and shadowPending is set: an aircraft built with the world,
    // before any eyepoint exists, is refused its shadow then and gets it on
    // its first move or draw.  Pending ends when the shadow is laid or the
    // world image has no such definition.
    void LayPendingShadow();
    // Gives the engines' private glow colours back to the colour table.
    void FreeGlowColours();
    // Sets the shadow to the definition named by base and suffix, keeping
    // it pending when the spawn is refused.
    void SetShadow(const WorldNode* base, const char* suffix);
    const WorldNode* shadowBase = nullptr;
    const char* shadowSuffix = "SH";
    DefinitionNode* shadowDefinition = nullptr;  // found on the first try
    bool shadowPending = false;
    DefinitionNode* FindShadowDefinition() const;
    // The type's part definition for each leg (null: none drawn), the part
    // objects made from them, and the ticks left to keep them.
    DefinitionNode* legPartDefinitions[3] = {};
    CWorldObject* legParts[3] = {};
    uint8_t legPartsTimer = 0;
    uint32_t creationTick = 0;
    uint32_t lastAttacker = 0;
    uint32_t malfunctions = 0;
    uint32_t changeFlags = 0;
    int16_t settingC = 0;  // the third two-digit panel setting, 0..99
    uint16_t switches = 0;
    CArmament armament;
    uint16_t gunRounds = 0;
    uint16_t roundFraction = 0;
    uint16_t chaff = 0;
    uint16_t flares = 0;
    uint16_t salvoSize = 5;
    uint16_t flaresToRelease = 0;
    uint16_t chaffToRelease = 0;
    uint32_t salvoStart = 0;  // 0: no salvo running
    int8_t aileron = 0, aileronCommand = 0;
    int8_t elevator = 0, elevatorCommand = 0;
    int8_t rudder = 0, rudderCommand = 0;
    int8_t pitchTrim = 0, rudderTrim = 0;
    int8_t flaps = 0, flapCommand = 0;
    uint8_t gunDamage = 5;
    int16_t airspeed = 0;
    uint8_t buffet = 0;
    int8_t gearState = 0;
    int8_t gearTravel = 0;
    int8_t airframePoints = 0;
    int8_t legCount = 0;
    LegRecord* legs = nullptr;  // engine heap
    int8_t engineCount = 0;
    uint8_t engineFlags = 0;
    EngineRecord engines[6]{};
    uint16_t surfaceCount = 0;
    SurfaceRecord surfaces[kMaxSurfaces]{};
    uint16_t speedBrakeDrag = 0;
    int32_t tanks[2] = {};
    int16_t lastFinAngle = 0, lastTailAngle = 0;
    // Body-frame airflow of this tick (1/16 unit per tick).
    int16_t airflow[3] = {};
    // Empty mass and inertia the type reports, kept from the last update.
    bool localPlayer = false;

    int16_t CentreOffset(int k) const { return centreOffset_[k]; }

private:
    // The centre of gravity's offset from the airframe's reference point.
    int16_t centreOffset_[3] = {};
};

// Every live aircraft in creation order.
const CGrowList<CAircraft*>& AircraftList();

// The density divisor of the air at height y: 421 at sea level.
int16_t AirDensityDivisor(int32_t y);

// The aircraft behind a world object (null for anything else).
CAircraft* AsAircraft(CWorldObject* object);

// Full-speed spool step of this run's tick rate.
uint32_t SpoolStep();

} // namespace sim
