// The weapon: the world object of every store once it leaves its pylon
// (bombs, rockets, guided missiles, pods and shells).  It keeps the store
// type (a row of the stores table), its launcher and target links, the id
// of the player slot that fired it (for kill credit), and the drag state of
// its ballistics.  The weapon classes (Missile.h, Bomb.h) build their
// updates from the pieces here: launch and drop, drag and gravity, the four
// seekers and the lock roll with decoys, the two steering laws, and the hit.
#pragma once

#include "engine/core/MovingObject.h"

#include <cstdint>

namespace sim {

// Store-type flags of the stores table.
inline constexpr uint16_t kStoreTv = 0x001;
inline constexpr uint16_t kStoreInfraRed = 0x002;
inline constexpr uint16_t kStoreLaser = 0x004;
inline constexpr uint16_t kStoreRadar = 0x008;
inline constexpr uint16_t kStoreMotor = 0x010;
inline constexpr uint16_t kStoreAirToAir = 0x020;
inline constexpr uint16_t kStoreFreeFall = 0x100;
inline constexpr uint16_t kStoreGuided = 0x200;

// Part types of a weapon's faces.
inline constexpr uint8_t kPartExhaust = 0x50;
inline constexpr uint8_t kPartFlame = 0x60;
inline constexpr uint8_t kPartCarried = 0x70;   // shown only while hung on a pylon
inline constexpr uint8_t kPartLaunched = 0x80;  // shown only once launched

// The aim record handed to a weapon at its release: a placement whose
// matrix flags word 0 means "no aim".
using AimRecord = Placement;

class StoreStation;

class CWeapon : public CMovingObject {
public:
    // Dynamic pose, inert, not launched, not armed; drag 256 / 1024; the
    // store type from the definition's name.
    CWeapon(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CWeapon() override;

    // 3: the listened vehicle's sound stops, the links go, every player's
    // last-launched link to it is cleared; then the moving object's.
    void Destroy() override;
    // 5: the shapes, with the launched-only faces hidden.
    void BuildShapes(int16_t flag) override;
    // 7: the common per-tick part (the classes call it from their own).
    void Tick() override;
    // 9: a hit; always 1.
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    // 10: as a hit by no object.
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                        uint16_t colour, uint8_t surface) override;
    // 12: the moving object's keywords; "armed" launches it where it stands.
    void ApplyProperties(const PropertyList& entries) override;
    // 19: a classified victim is credited to the owner slot.
    void ScoreKill(CWorldObject* victim) override;

    // 34: launched and armed; the launcher's motion added.
    virtual void Launch(CWorldObject* launcher, const int16_t offset[3]);
    // 35: launched, not armed.
    virtual void Drop(CWorldObject* launcher, const int16_t offset[3]);
    // 36: the aim turns the weapon (nothing for a zero flag word).
    virtual void SetLaunchAim(const AimRecord* aim);

    // Drag along the body and gravity; with align the body follows the
    // velocity.  Fall is gravity alone.
    void Ballistics(int16_t align);
    void Fall(int16_t align);
    // Turns heading and pitch toward the wanted angles by at most the turn
    // limit; -1 when the wanted angle lies outside the gimbal limit.  With
    // apply the velocity turns with the body.
    int16_t TurnToward(BinaryAngle heading, BinaryAngle pitch, int16_t turnLimit, int16_t gimbalLimit,
                       int16_t apply);
    int16_t SteerTo(CWorldObject* target, int16_t turnLimit, int16_t gimbalLimit, int16_t apply);
    // Turns the body toward the aim direction (lift-steered bombs).
    int16_t SteerVelocity(const int16_t aim[3], int16_t cosLimit, int16_t sinLimit);
    // The target link (use-counted); null drops it.
    void SetTarget(CWorldObject* target);
    // The seeker's lock roll and the decoys of the target's ring; 1 when
    // the lock changed.
    int16_t TrackTarget(CWorldObject* target, uint16_t decoyClass);
    void DropLauncher();
    void CheckLauncherClearance();
    // A motor that burns (the missiles'); none here.
    virtual bool MotorBurning() const;
    // The exhaust smoke of a burning motor (the missiles'); none here.
    virtual void ExhaustSmoke() {}

    // The stores-table flags of the weapon's type.
    uint16_t StoreFlags() const;
    // Ticks since the launch (or the construction).
    uint32_t Age() const;

    int8_t storeType = 0;
    uint8_t launched = 0;
    uint8_t armed = 0;
    uint32_t launchTick = 0;
    uint32_t ownerId = 0;
    CWorldObject* launcher = nullptr;  // use-counted
    CWorldObject* target = nullptr;    // use-counted
    int16_t speed = 0;                 // 1/4 world unit per tick
    int16_t dragA = 256;               // 0: gravity only
    int16_t dragB = 1024;
    int32_t ballistic = 0;             // 0 until first computed
    int32_t dragAccumulator = 0;
    BinaryAngle heading = 0;
    BinaryAngle pitch = 0;
};

// Seeker quality 0..255 from a seeker placement to a target placement, by
// the store type's guidance (65535 when it has none).
uint16_t SeekerQuality(int16_t storeType, const Placement* seeker, const Placement* target);
uint16_t IrSeekerQuality(const Placement* seeker, const Placement* target);
uint16_t RadarSeekerQuality(const Placement* seeker, const Placement* target, int16_t aspect);
uint16_t LaserSeekerQuality(const Placement* seeker, const Placement* target);
uint16_t TvSeekerQuality(const Placement* seeker, const Placement* target);

// The sparks or flash of a dud or a safe drop at the point of impact.
void ImpactEffects(CWeapon* weapon, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                   uint8_t material);

// The weapon of a released store, or null for anything that is not one.
CWeapon* AsWeapon(CWorldObject* object);
// The slot id of the player that fired the tracer or released the weapon;
// 0 for none or any other object (WeaponServices.cpp).
uint32_t ShooterSlotId(CWorldObject* object);
// Installs the weapons' and sensors' answers to the scenarios
// (core/ObjectLinks.h; WeaponServices.cpp).
void InstallWeaponLinks();
// Lets the move walk put off the re-sorts of quiet bombs, shells and
// missiles (SceneManager.h, AddQuietMoverClass).
void InitStoreMoves();

// A store of the type fired by a ground launcher at the placement (along its
// forward axis, speed in 1/4 unit a tick); the weapon or null
// (WeaponServices.cpp).
CWorldObject* StoreReleaseByType(CMovingObject* launcher, int16_t type, int16_t speed, const Placement* at,
                                 int16_t armed);
// The effects of a bullet striking a surface (point, normal, face colour,
// material).
void GunBulletImpactEffects(const WorldPoint* point, const ShortVector* normal, uint16_t colour, uint8_t material);

} // namespace sim
