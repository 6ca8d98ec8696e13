// Missiles and rockets: every powered store is a CMissile, a weapon with a
// rocket motor that burns for a fixed time, lit flame faces and an exhaust
// trail.  The classes differ in their constants and their guidance: the
// anti-radiation and laser missiles steer straight at their target, the
// infra-red and radar missiles keep their lock by the seeker roll and can be
// decoyed, the air-to-ground missile can fly along a designation line, the
// rockets only burn, and the runway bomb falls retarded before its motor
// fires.
#pragma once

#include "engine/objects/Weapon.h"

#include <cstdint>

namespace sim {

// Motor bits.
inline constexpr uint8_t kMotorBurning = 0x01;
inline constexpr uint8_t kMotorSmoke = 0x02;

enum class MissileKind : uint8_t { AGM65, AGM88, AIM9L, Rapier, AMRAAM, Gainful, Helfir, HVR, Wasp, Durndl };

// A class's constants at the run's tick rate.
struct MissileConstants {
    int16_t dragA;
    int16_t acceleration;  // speed units a tick
    int16_t topSpeed;      // 1/4 world unit a tick; 32767 none
    int32_t burn;          // ticks
    int16_t turn;          // binary angle a tick
    int16_t gimbal;
    int32_t life;          // ticks; 0 none
    int16_t decoy;         // 0 none, 1 flares, 2 chaff
    int32_t extraRadius;
};
MissileConstants ConstantsOf(MissileKind kind, int16_t ticksPerSecond);

class CMissile : public CWeapon {
public:
    CMissile(DefinitionNode* definition, int32_t id, const Placement& placement, MissileKind kind);

    void BuildShapes(int16_t flag) override;
    void Launch(CWorldObject* launcher, const int16_t offset[3]) override;
    void Tick() override;
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    void SetLaunchAim(const AimRecord* aim) override;
    bool MotorBurning() const override { return (motor & kMotorBurning) != 0; }
    void ExhaustSmoke() override;

    void BurnMotor(int16_t acceleration, int16_t top, int32_t burn);
    void UpdateMotorParts();

    MissileKind kind;
    MissileConstants constants;
    uint8_t motor = 0;
    uint8_t smoke = 6;
    // The air-to-ground missile's designation: the line's placement, the
    // designated point, and free flight (1: at the target only).
    Placement designation{};
    WorldPoint designated{};
    uint8_t freeFlight = 1;
    uint8_t fired = 0;  // the runway bomb's motor has been lit

private:
    void HomingUpdate();
    void Agm65Update();
    void DurndlUpdate();
};

} // namespace sim
