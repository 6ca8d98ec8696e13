// What the world, the scene manager and the hit tests use of the weapons:
// the detonations, the delayed blast queue, the shooter of a weapon, and
// the store shapes of the world.
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/ObjectSeams.h"
#include "engine/objects/Crater.h"
#include "engine/objects/Debris.h"
#include "engine/objects/Decoy.h"
#include "engine/objects/Dust.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Tracer.h"
#include "engine/objects/Fire.h"
#include "engine/objects/Sensor.h"
#include "engine/objects/Sparks.h"
#include "engine/objects/Spout.h"
#include "engine/objects/Weapon.h"

namespace sim {

uint32_t ShooterSlotId(CWorldObject* object) {
    if (const auto* t = dynamic_cast<const CTracer*>(object))
        return t->ownerId;
    const CWeapon* w = AsWeapon(object);
    return w ? w->ownerId : 0;
}

namespace {

// What the scenarios of floor 0 ask of the weapons and sensors.
class CWeaponLinksImpl final : public CWeaponLinks {
public:
    void SetWeaponTarget(CWorldObject* weapon, CWorldObject* target) override {
        if (CWeapon* w = AsWeapon(weapon))
            w->SetTarget(target);
    }
    int16_t RadarEmitting(CWorldObject* object) override { return sim::RadarEmitting(object); }
    uint32_t ShooterSlotId(CWorldObject* object) override { return sim::ShooterSlotId(object); }
};

constinit CWeaponLinksImpl gWeaponLinks;

} // namespace

void InstallWeaponLinks() {
    SetWeaponLinks(&gWeaponLinks);
}

// An aircraft's station releases one store, armed, with the identity aim.
void CObjectSeams::StoreStationRelease(CMovingObject* object, int16_t station) {
    auto* aircraft = dynamic_cast<CAircraft*>(object);
    if (StoreStation* s = aircraft ? aircraft->armament.Station(station) : nullptr)
        s->Release(aircraft, &kIdentityPlacement, 1);
}

// The effects of impacts and explosions, by their definition names.
CWorldObject* CObjectSeams::EffectsNextDecoy(CWorldObject* owner, CWorldObject* decoy) {
    if (decoy == owner) {
        CWorldObject* head = DecoyRingHead(owner);
        return head ? head : owner;
    }
    const auto* d = dynamic_cast<const CDecoy*>(decoy);
    return d && d->link ? d->link : owner;
}
void CObjectSeams::EffectsSpawnImpactSparks(const WorldPoint* point, int16_t points, const int16_t* velocity,
                                            const ShortVector* normal, uint8_t material, uint16_t colour,
                                            int16_t style) {
    const int16_t n[3] = {normal ? normal->x : int16_t{0}, normal ? normal->y : int16_t{0},
                          normal ? normal->z : int16_t{0}};
    SpawnSparks(nullptr, 0, *point, points, velocity, normal ? n : nullptr, static_cast<uint8_t>(material & 15),
                colour, style, false);
}
void CObjectSeams::EffectsSpawnFlash(const WorldPoint* point) {
    SpawnFlash(*point);
}
void CObjectSeams::EffectsSpawnCementDebris(const WorldPoint* point, const ShortVector* normal, uint16_t, uint8_t) {
    SpawnCementDebris(*point, *normal);
}
void CObjectSeams::EffectsSpawnDebris(const WorldPoint* point, const ShortVector* normal, int16_t speed) {
    SpawnDebris(*point, *normal, speed);
}
void CObjectSeams::EffectsSpawnFireBall(const WorldPoint* point, const ShortVector* normal, int16_t) {
    const int16_t direction[3] = {normal->x, normal->y, normal->z};
    SpawnFireBall(*point, direction);
}
void CObjectSeams::EffectsSpawnFire(const WorldPoint* point, int16_t size, int16_t height) {
    SpawnFire(*point, size, height);
}
void CObjectSeams::ScenerySpawnSpout(const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                                     int16_t radius) {
    SpawnSpout(*point, *normal, colour, radius);
}
void CObjectSeams::ScenerySpawnCrater(const Placement* at, const ShortVector* normal, uint16_t colour, uint8_t kind,
                                      int16_t size, int32_t life) {
    SpawnCrater(*at, *normal, colour, kind, size, life, 0);
}

// A ground launcher's store by type, and the bullets' impact effects.
void GunBulletImpactEffects(const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                                          uint8_t material) {
    if (point && normal)
        BulletImpactEffects(*point, *normal, colour, material);
}
CWorldObject* StoreReleaseByType(CMovingObject* launcher, int16_t type, int16_t speed,
                                               const Placement* at, int16_t armed) {
    (void)launcher;
    return at ? ReleaseStoreByType(type, speed, *at, armed) : nullptr;
}

} // namespace sim
