// The tracer round fired by ground guns and by aircraft cannon: a small
// bright moving object that falls under gravity, damages what it hits and
// lives 5 seconds at most.
#pragma once

#include "engine/core/MovingObject.h"

#include <cstdint>

namespace sim {

class CTracer : public CMovingObject {
public:
    CTracer(DefinitionNode* definition, int32_t id, const Placement& placement);

    void Destroy() override;
    void Tick() override;
    // 9 and 10: sparks, dust or mud by what was hit; damage to an object.
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                        uint16_t colour, uint8_t surface) override;
    // 19: a destroyed classified object is credited to the owner slot.
    void ScoreKill(CWorldObject* victim) override;

    uint16_t damage = 0;
    uint32_t expiry = 0;
    uint32_t ownerId = 0;
};

// Looks the "tracer" definition up for the run (the world build calls it).
void InitTracers();
// A tracer at the placement flying along its forward axis at speed (1/4
// world unit a tick), each velocity component scattered by up to spread x 4;
// null when no tracer can be made.
CTracer* FireTracer(int16_t speed, const Placement& placement, uint16_t damage, int16_t spread);
// The effects of a round striking a surface of the kind (low four bits of
// the material).
void BulletImpactEffects(const WorldPoint& point, const ShortVector& normal, uint16_t colour, uint8_t material);
// Tracers in flight (tests and the benchmark).
int32_t TracersInFlight();

} // namespace sim
