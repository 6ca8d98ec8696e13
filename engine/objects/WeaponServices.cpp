// What the world, the scene manager and the hit tests use of the weapons:
// the detonations, the delayed blast queue, the shooter of a weapon, and
// the store shapes of the world.
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/ObjectLinks.h"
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
