// Ground guns: every ground weapon that turns toward a target and fires.
// Anti-aircraft guns fire tracers, flak guns fire shells that burst at a set
// time (the flak list), launchers fire stores of the stores table, and
// missile sites (CStationGun) launch the missiles of their armament.  A gun
// carries a mounted sensor whose sweep angle is its heading, or takes its
// targets from a radar dish named by "detector".
#pragma once

#include "engine/aircraft/Armament.h"
#include "engine/objects/Sensor.h"

#include <cstdint>

namespace sim {

// Gun flags.
inline constexpr uint8_t kGunFlak = 0x01;
inline constexpr uint8_t kGunTracers = 0x02;
inline constexpr uint8_t kGunLauncher = 0x04;
inline constexpr uint8_t kGunCountRounds = 0x40;

class CGun : public CMovingObject {
public:
    CGun(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CGun() override;

    void activate(CEyepoint* eyepoint) override;
    void Destroy() override;
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;
    int16_t Senses(CWorldObject** sensing, int16_t count) override;
    void ApplyProperties(const PropertyList& entries) override;
    int16_t CanEngage(CWorldObject* target) override;
    // 34: 1 when the gun may fire at the aim point; the barrel's pitch out.
    virtual int16_t AimAt(const WorldPoint& aim, BinaryAngle* pitch);

    // The aim point led for the target's motion and the fall of the round;
    // the flight time in quarter ticks out.
    void Lead(WorldPoint* aim, int32_t* quarterTicks);
    // One step of the traverse toward the aim heading.
    void Slew();
    BinaryAngle Heading() const { return sensor.sweepAngle; }
    BinaryAngle RestHeading() const { return sensor.referenceHeading; }
    // The signed draw r % m for a modulus that may be 0 (then 0).
    static int32_t SignedDraw(int32_t modulus);

    CSensor sensor;
    uint8_t gunFlags = kGunTracers;
    uint8_t tracerDamage = 5;
    int8_t storeType = 0;
    uint8_t brain = 3;
    int16_t rounds = 0;
    int16_t muzzleVelocity = 0;
    int16_t rate = 128;
    int16_t accumulator = 0;
    int16_t burstMin = 1, burstMax = 1, shotsLeft = 0;
    int16_t coolMin = 0, coolMax = 0, coolLeft = 0;
    int16_t aimOffset[3] = {};
    uint16_t detectorName = 0xFFFF;
    CWorldObject* detector = nullptr;  // use-counted
    BinaryAngle aimHeading = 0;
    int16_t traverseRate = 0;
    int16_t aimError = 0;
    // The barrel of the last aim (friendly-fire check and emission point).
    RotationMatrix barrel{};

protected:
    // The shot, by the flags; a missile site's launch is its own.
    virtual void Shoot(const WorldPoint& aim, int32_t quarterTicks, BinaryAngle pitch, int16_t shots);
    void NewAimOffsets(CWorldObject* object);
    void DropTarget();
    void Idle();
};

// A missile site: a gun whose rounds are the missiles of its armament.
class CStationGun : public CGun {
public:
    CStationGun(DefinitionNode* definition, int32_t id, const Placement& placement);

    void Destroy() override;
    void Tick() override;
    int16_t Senses(CWorldObject** sensing, int16_t count) override;
    void ApplyProperties(const PropertyList& entries) override;
    void ReleaseStore(int16_t station) override;
    int16_t AimAt(const WorldPoint& aim, BinaryAngle* pitch) override;

    CArmament armament;
    int16_t launchesOwed = 0;
    int16_t nextStation = 1;

protected:
    void Shoot(const WorldPoint& aim, int32_t quarterTicks, BinaryAngle pitch, int16_t shots) override;
};

// The flak shells waiting to burst: each tick the due ones detonate in the
// air with a charge of 25.
void BurstPendingFlak();
void QueueFlak(const WorldPoint& point, uint32_t burstTick);
int16_t PendingFlakCount();
// The live guns (creation order).
const CGrowList<CGun*>& GunList();

} // namespace sim
