// What the world, the scene manager and the hit tests use of the weapons:
// the detonations, the delayed blast queue, the shooter of a weapon, and
// the store shapes of the world.
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/EngineHooks.h"
#include "engine/core/ObjectSeams.h"
#include "engine/core/Services.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Weapon.h"

namespace sim {

void CServices::DetonateOnSurface(const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                                  uint8_t surface, int16_t charge, int16_t full, CWorldObject* excluded,
                                  uint32_t owner) {
    sim::DetonateOnSurface(point, normal, colour, surface, charge, full, excluded, owner);
}

int16_t CServices::DetonateInAir(const WorldPoint* point, int16_t charge, int16_t full, CWorldObject* excluded,
                                 uint32_t owner) {
    sim::DetonateInAir(point, charge, full, excluded, owner);
    return 0;
}

void CEngineHooks::ApplyDelayedBlastDamage() {
    sim::ApplyDelayedBlastDamage();
}

uint32_t CEngineHooks::ShooterSlotId(CWorldObject* object) {
    const CWeapon* w = AsWeapon(object);
    return w ? w->ownerId : 0;
}

void CEngineHooks::PreloadStoreShapes() {
    sim::PreloadStoreShapes();
}

// An aircraft's station releases one store, armed, with the identity aim.
void CObjectSeams::StoreStationRelease(CMovingObject* object, int16_t station) {
    auto* aircraft = dynamic_cast<CAircraft*>(object);
    if (StoreStation* s = aircraft ? aircraft->armament.Station(station) : nullptr)
        s->Release(aircraft, &kIdentityPlacement, 1);
}

} // namespace sim
