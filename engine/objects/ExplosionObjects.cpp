#include "engine/objects/ExplosionObjects.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/ObjectSeams.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Services.h"
#include "engine/core/World.h"
#include "engine/objects/Explosion.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CGroundExplosion> gGroundExplosionClass("CGroundExplosion");
CClassRecord<CAirExplosion> gAirExplosionClass("CAirExplosion");

// The two definitions, looked up once per run.
struct ExplosionDefinitions {
    bool sought = false;
    DefinitionNode* ground = nullptr;
    DefinitionNode* air = nullptr;
};
constinit ExplosionDefinitions gDefs;

void ResetDefinitions() {
    gDefs = ExplosionDefinitions{};
}
CRunReset gDefinitionsReset(&ResetDefinitions);

const ExplosionDefinitions& Definitions() {
    if (!gDefs.sought) {
        if (CWorld* world = TheWorld(); world && world->Relocated()) {
            gDefs.sought = true;
            gDefs.ground = world->FindDefinition(world->InternAtom("gndexp"));
            gDefs.air = world->FindDefinition(world->InternAtom("airexp"));
        }
    }
    return gDefs;
}

uint32_t Now() {
    return ObjectSeams().ScenarioTick();
}

void ThrowSparks(const WorldPoint* at, int16_t count, int16_t speed, const ShortVector* normal, uint8_t material,
                 uint16_t colour) {
    const int16_t v[3] = {speed, 0, 0};
    while (count > 0) {
        const auto batch = static_cast<int16_t>(count > 40 ? 40 : count);
        ObjectSeams().EffectsSpawnImpactSparks(at, batch, v, normal, material, colour, 0);
        count = static_cast<int16_t>(count - batch);
    }
}

CWorldObject* Spawn(DefinitionNode* definition, const Placement& at, int16_t radius) {
    CWorld* world = TheWorld();
    if (!world || !definition)
        return nullptr;
    DefinitionNode* scaled = world->ScaleDefinition(definition, radius);
    if (!scaled)
        return nullptr;
    CWorldObject* made = world->CreateObject(scaled, at);
    if (!made)
        return nullptr;
    return Services().ActivateNewObject(made);
}

} // namespace

CGroundExplosion::CGroundExplosion(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    flags |= kObjTicks;
    SetInert(1);
    const uint32_t now = Now();
    firstPhase = now + 1;
    secondPhase = now + 5;
    endTick = now + 8;
}

void CGroundExplosion::Tick() {
    const uint32_t now = Now();
    const int32_t rho = radius;
    if (now == firstPhase && rho >= 1000) {
        const int n = Random16() & 3;
        for (int i = 0; i < n; ++i)
            ObjectSeams().EffectsSpawnFireBall(&impact, &normal, static_cast<int16_t>(rho));
    }
    if (now == secondPhase) {
        ThrowSparks(&impact, sparks, static_cast<int16_t>((rho * 4 / 8) * 16), &normal, material, face);
        sparks = 0;
        const uint8_t kind = material & 15;
        const bool level = normal.y > 14188;
        const bool cratered = kind == 0 || kind == 3 || kind == 4 || kind == 5 || kind == 7 || kind == 9 ||
                              kind == 10;
        if (level && cratered) {
            const int32_t s = rho * 5 / 8;
            const int32_t f = TicksPerSecond();
            Placement at = kIdentityPlacement;
            if (s <= 200) {
                at.position = impact;
                ObjectSeams().ScenerySpawnCrater(&at, &normal, face, kind, static_cast<int16_t>(s), 0);
                if (Random16() & 1)
                    ObjectSeams().EffectsSpawnFire(&impact, static_cast<int16_t>(rho / 3),
                                                   static_cast<int16_t>(rho / 2));
            } else {
                int32_t n = static_cast<int32_t>(int64_t{s} * s / 80000);
                n = n < 1 ? 1 : n > 25 ? 25 : n;
                BinaryAngle bearing = Random16();
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t d = 50 + static_cast<int32_t>(Random16() % (s - 100));
                    at.position = {impact.x + ((SinB(bearing) * d) >> 14), impact.y,
                                   impact.z + ((CosB(bearing) * d) >> 14)};
                    // A point on the surface plane through the impact.
                    if (normal.y != 0) {
                        const int64_t dx = at.position.x - impact.x, dz = at.position.z - impact.z;
                        at.position.y = impact.y - static_cast<int32_t>((dx * normal.x + dz * normal.z) / normal.y);
                    }
                    bool longLived;
                    if (i + 1 < n)
                        longLived = (Random16() & 3) == 0;
                    else
                        longLived = n > 1 || (Random16() & 1);
                    ObjectSeams().ScenerySpawnCrater(&at, &normal, face, kind, 200, longLived ? 3 * 60 * f : 20 * f);
                    if (longLived && (Random16() & 1))
                        ObjectSeams().EffectsSpawnFire(&at.position, 106, 160);
                    bearing = static_cast<BinaryAngle>(bearing + (65535 / n) / 2 + Random16() % (65535 / n));
                }
            }
        }
    }
    if (now >= endTick)
        Destroy();
}

CAirExplosion::CAirExplosion(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    flags |= kObjTicks;
    SetInert(1);
    endTick = sparkTick = Now() + 5;
}

void CAirExplosion::Tick() {
    const uint32_t now = Now();
    if (now == sparkTick && sparks > 0) {
        const WorldPoint at = placement.position;
        ThrowSparks(&at, static_cast<int16_t>(sparks), static_cast<int16_t>((radius * 4 / 8) * 16), nullptr, 0, 0);
        sparks = 0;
    }
    if (now >= endTick)
        Destroy();
}

CWorldObject* SpawnGroundExplosion(const WorldPoint* point, const ShortVector* normal, uint8_t material,
                                   uint16_t face, int16_t radius, int16_t sparks) {
    Placement at;
    PlacementFromNormalRoll(Random16(), point, normal, &at);
    at.position = {point->x + normal->x / 256, point->y + normal->y / 256, point->z + normal->z / 256};
    CWorldObject* made = Spawn(Definitions().ground, at, radius);
    if (auto* g = dynamic_cast<CGroundExplosion*>(made)) {
        g->impact = *point;
        g->normal = *normal;
        g->material = material;
        g->face = face;
        g->sparks = sparks;
    }
    return made;
}

CWorldObject* SpawnAirExplosion(const WorldPoint* point, int16_t radius, int16_t sparks) {
    Placement at = kIdentityPlacement;
    at.position = *point;
    CWorldObject* made = Spawn(Definitions().air, at, radius);
    if (auto* a = dynamic_cast<CAirExplosion*>(made))
        a->sparks = static_cast<uint16_t>(sparks);
    return made;
}

} // namespace sim
