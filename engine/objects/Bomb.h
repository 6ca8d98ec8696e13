// The unpowered stores: general-purpose and high-drag bombs, artillery
// shells, laser-guided bombs that steer by turning their body and letting
// lift bend their path, the pods (ECM, fuel tank) that only fall when
// dropped, and the cluster bomb whose five clouds of bomblets saturate the
// ground where they land.
#pragma once

#include "engine/objects/Effect.h"
#include "engine/objects/Weapon.h"

#include <cstdint>

namespace sim {

enum class BombKind : uint8_t { Plain, HighDrag, Shell, LaserGuided, EcmPod, FuelPod, Rockeye };

class CBomb : public CWeapon {
public:
    CBomb(DefinitionNode* definition, int32_t id, const Placement& placement, BombKind kind, int16_t lift);

    void Tick() override;
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;

    // The laser-guided bomb's lift for the present velocity and body, added
    // to the velocity.
    void ApplyLift();

    BombKind kind;
    int16_t liftConstant = 0;
    uint8_t smoke = 5;

private:
    void LaserGuidedUpdate();
};

// The sine of the angle of attack x 4096 for a cosine r (x 16383).
int16_t LiftSine(int32_t r);

class CBomblet : public CMovingObject {
public:
    CBomblet(DefinitionNode* definition, int32_t id, const Placement& placement);
    void BuildShapes(int16_t flag) override;
    void Tick() override;
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) override;

    uint32_t ownerId = 0;
    uint32_t releaseTick = 0;
    uint32_t endTick = 0;
    uint8_t landed = 0;
    uint8_t material = 0;
    uint16_t face = 0;
    WorldPoint landing{};
    ShortVector landingNormal{0, kFix14One, 0};
    // The sub-munitions: points (shape units) spreading by their own
    // velocities from the cloud's origin.
    CEffectPoints points;
    CEffectPoints velocities;
};

// One cloud of bomblets (batch 0..4) at the placement.
CBomblet* ReleaseBomblets(const WorldPoint& velocity, const Placement& placement, int16_t batch, uint32_t owner);

} // namespace sim
