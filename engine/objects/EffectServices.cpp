/*
 * Turns requests for sparks and thrown debris from the engine's lower layers into calls on the
 * effect objects. InstallEffectLinks registers one link object, whose overrides narrow the owner
 * to a moving object and pass the call to the free functions. These unpack the raw coordinates
 * into a WorldPoint and call SpawnSparks. LaunchDebris stands apart and acts on a piece that
 * already exists.
 */
#include "engine/objects/EffectServices.h"

#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLinks.h"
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
    // A null normal becomes the zero vector, so SpawnSparks gets three readable components here.
    const int16_t n[3] = {normal ? normal[0] : int16_t{0}, normal ? normal[1] : int16_t{0},
                          normal ? normal[2] : int16_t{0}};
    // The low four bits of the surface pass on: 0x23 becomes 3.
    SpawnSparks(owner, pointIndex, WorldPoint{point[0], point[1], point[2]}, intensity, velocity, n,
                static_cast<uint8_t>(surface & 15), colour, 0, false);
}

void SpawnEmittedSparks(CMovingObject* owner, int16_t speed, const int32_t point[3], int16_t intensity,
                        const int16_t velocity[3], const Placement*, int16_t mode) {
    if (!point)
        return;
    // Any nonzero mode becomes 2; the placement is not used.
    SpawnSparks(owner, speed, WorldPoint{point[0], point[1], point[2]}, intensity, velocity, nullptr, 0, 0,
                mode ? 2 : 0, true);
}

// The meteor mission's rocks are debris pieces.
bool LaunchDebris(CWorldObject* piece, const ShortVector& direction, int16_t speed) {
    auto* debris = dynamic_cast<CDebris*>(piece);
    if (!debris)
        return false;
    // The direction is stored first because Launch receives just the speed.
    debris->launchDirection = direction;
    debris->Launch(speed);
    return true;
}

// What the moving objects and the contact points of the floor below spawn.
namespace {

class CEffectLinksImpl final : public CEffectLinks {
public:
    // A missing owner is passed on as null instead of being dereferenced.
    void SpawnEmittedSparks(CWorldObject* owner, int16_t speed, const int32_t point[3], int16_t intensity,
                            const int16_t velocity[3], const Placement* placement, int16_t mode) override {
        ::sim::SpawnEmittedSparks(owner ? owner->AsMoving() : nullptr, speed, point, intensity, velocity, placement,
                                  mode);
    }
    void SpawnContactSparks(CWorldObject* owner, uint8_t pointIndex, const int32_t point[3], int16_t intensity,
                            const int16_t velocity[3], const int16_t normal[3], uint8_t surface,
                            uint16_t colour) override {
        ::sim::SpawnContactSparks(owner ? owner->AsMoving() : nullptr, pointIndex, point, intensity, velocity, normal,
                                  surface, colour);
    }
};

constinit CEffectLinksImpl gEffectLinks;

} // namespace

void InstallEffectLinks() {
    SetEffectLinks(&gEffectLinks);
}

} // namespace sim
