#include "engine/objects/EffectServices.h"

#include "engine/core/EngineHooks.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ObjectSeams.h"
#include "engine/objects/Decoy.h"
#include "engine/objects/Dust.h"
#include "engine/core/GroupSpawn.h"
#include "engine/objects/Debris.h"
#include "engine/objects/Sparks.h"

namespace sim {

void SpawnContactSparks(CMovingObject* owner, uint8_t pointIndex, const int32_t point[3], int16_t intensity,
                        const int16_t velocity[3], const Fix14 normal[3], uint8_t surface, uint16_t colour) {
    if (!point)
        return;
    const int16_t n[3] = {normal ? normal[0] : int16_t{0}, normal ? normal[1] : int16_t{0},
                          normal ? normal[2] : int16_t{0}};
    SpawnSparks(owner, pointIndex, WorldPoint{point[0], point[1], point[2]}, intensity, velocity, n,
                static_cast<uint8_t>(surface & 15), colour, 0, false);
}

void SpawnEmittedSparks(CMovingObject* owner, int16_t speed, const int32_t point[3], int16_t intensity,
                        const int16_t velocity[3], const Placement*, int16_t mode) {
    if (!point)
        return;
    SpawnSparks(owner, speed, WorldPoint{point[0], point[1], point[2]}, intensity, velocity, nullptr, 0, 0,
                mode ? 2 : 0, true);
}

// The meteor mission's rocks are debris pieces.
bool LaunchDebris(CWorldObject* piece, const ShortVector& direction, int16_t speed) {
    auto* debris = dynamic_cast<CDebris*>(piece);
    if (!debris)
        return false;
    debris->launchDirection = direction;
    debris->Launch(speed);
    return true;
}

// What the moving objects, the contact points and the weapons spawn through
// their seam.
void CObjectSeams::EffectsSpawnContactSparks(CMovingObject* owner, uint8_t pointIndex, const int32_t* point,
                                             int16_t intensity, const int16_t* velocity, const Fix14* normal,
                                             uint8_t surface, uint16_t colour) {
    SpawnContactSparks(owner, pointIndex, point, intensity, velocity, normal, surface, colour);
}
void CObjectSeams::EffectsSpawnChaff(CMovingObject* owner, const Placement* at, const WorldPoint* velocity) {
    if (at && velocity)
        SpawnChaff(owner, *at, *velocity);
}
void CObjectSeams::EffectsSpawnFlare(CMovingObject* owner, const Placement* at, const WorldPoint* velocity) {
    if (at && velocity)
        SpawnFlare(owner, *at, *velocity);
}
CWorldObject* CObjectSeams::SpawnNamedObject(const char* name, const Placement* at, const WorldPoint* velocity) {
    if (!name || !at)
        return nullptr;
    const int32_t v[3] = {velocity ? velocity->x : 0, velocity ? velocity->y : 0, velocity ? velocity->z : 0};
    return sim::SpawnNamedObject(name, *at, v);
}
void CObjectSeams::EffectsSpawnSparks(CMovingObject* owner, int16_t speed, const int32_t* point, int16_t intensity,
                                      const int16_t* velocity, const Placement* placement, int16_t mode) {
    SpawnEmittedSparks(owner, speed, point, intensity, velocity, placement, mode);
}

} // namespace sim
