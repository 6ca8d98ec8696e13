// The aircraft's side of a store release: the aim of a TV-guided missile at
// the target, what the new weapon is given after it left (its target, the
// ECM switch, the engagement record, the last-release tick), and the target
// queries for weapons.
#include "engine/aircraft/Aircraft.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/core/Distance.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Random.h"
#include "engine/core/Scenario.h"
#include "engine/core/Transform.h"
#include "engine/objects/Missile.h"
#include "engine/objects/Sensor.h"
#include "engine/objects/Weapon.h"
#include "engine/render/SceneManager.h"

namespace sim {
namespace {

uint32_t Now() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

// The AGM-65's seeker looks from the missile along its designation line;
// every other weapon along its body.
Placement SeekerPlacement(CWeapon* weapon, int16_t designatedType) {
    Placement p = weapon->placement;
    if (weapon->storeType == designatedType)
        if (const auto* m = dynamic_cast<const CMissile*>(weapon); m && m->kind == MissileKind::AGM65)
            p.matrix = m->designation.matrix;
    return p;
}

} // namespace

CSensor* CAircraft::Sensor() {
    return &sensor;
}

void CAircraft::ReleaseStore(int16_t station) {
    StoreStation* s = armament.Station(station);
    if (!s)
        return;
    Placement aim = kIdentityPlacement;
    CSensor* sensor = Sensor();
    CWorldObject* target = sensor ? sensor->target : nullptr;
    if (target && IsTvGuided(s->storeType) && StoreAimCone(s->storeType) != 0) {
        // The target's offset, brought within 15 bits, in the body axes.
        const WorldPoint& t = target->placement.position;
        const WorldPoint& p = placement.position;
        const int32_t dx = t.x - p.x, dy = t.y - p.y, dz = t.z - p.z;
        const int16_t shift = ShiftToFit15(ApproxLength(dx, dy, dz));
        const ShortVector offset{static_cast<int16_t>(dx >> shift), static_cast<int16_t>(dy >> shift),
                                 static_cast<int16_t>(dz >> shift)};
        ShortVector body{};
        RotatePointsT(1, &offset, &body, &placement.matrix);
        BinaryAngle pitch = 0, heading = 0;
        VectorAngles(body.x, body.y, body.z, &pitch, &heading);
        // Drawn one at a time: the order of a call's arguments is the
        // compiler's.
        const int16_t dh = static_cast<int16_t>(static_cast<int16_t>(Random16()) % 50);
        const int16_t dp = static_cast<int16_t>(static_cast<int16_t>(Random16()) % 50);
        heading = static_cast<BinaryAngle>(heading + dh);
        pitch = static_cast<BinaryAngle>(pitch + dp);
        MatrixPitchHeading(pitch, heading, &aim.matrix);
        aim.position = placement.position;
    }
    if (CWeapon* weapon = s->Release(this, &aim, 1))
        OnStoreReleased(weapon);
}

void CAircraft::OnStoreReleased(CWeapon* weapon) {
    if (!weapon)
        return;
    const int16_t type = weapon->storeType;
    if (type == kEcmPodType)
        SetEcm((switches & kSwEcm) ? 1 : 0);

    const int16_t guidance = GuidanceKind(type);
    if (!controller || !controller->player) {
        CSensor* sensor = Sensor();
        CWorldObject* target = sensor ? sensor->target : nullptr;
        if (target) {
            if (guidance == 1) {
                if (target->flags & kObjLaserMarked)
                    weapon->SetTarget(target);
            } else if (guidance != 0) {
                weapon->SetTarget(target);
            }
            const int32_t f = TicksPerSecond();
            // A long-range radar missile now and then, an anti-radiation one
            // always: the pilot leaves the target to the missile.
            const bool amraam = type == 17 && (Random16() & 1);
            if (amraam || type == 1) {
                RememberEngagement(this, target, static_cast<uint32_t>((type == 1 ? 60 : 30) * f));
                sensor->SelectTarget(nullptr, this);
            }
            if (AircraftReleaseRunStoreGone(this))
                RememberEngagement(this, target, static_cast<uint32_t>(30 * f));
        }
    } else if (guidance == 2) {
        if (CWorldObject* t = TargetForWeapon(weapon))
            weapon->SetTarget(t);
    } else if (guidance == 4) {
        if (CWorldObject* t = GroundTargetAhead(weapon))
            weapon->SetTarget(t);
    }
    pilot.lastReleaseTick = Now();
}

CWorldObject* CAircraft::BestAirTarget(int16_t storeType, uint16_t* quality) {
    int32_t lo = 0, hi = 0;
    StoreRangeBand(storeType, &lo, &hi);
    CScenario* scenario = CurrentScenario();
    CWorldObject* best = nullptr;
    uint16_t bestQuality = 0;
    for (CAircraft* other : AircraftList()) {
        if (other == this || !scenario || other->IsDead())
            continue;
        if (ApproxDistance(&placement.position, &other->placement.position) >= hi || !scenario->IsAirborne(other))
            continue;
        const uint16_t q = IrSeekerQuality(&placement, &other->placement);
        if (q > bestQuality) {
            bestQuality = q;
            best = other;
        }
    }
    if (quality)
        *quality = bestQuality;
    return best;
}

CWorldObject* CAircraft::TargetForWeapon(CWeapon* weapon) {
    if (!weapon)
        return nullptr;
    if (IsAirToAir(weapon->storeType)) {
        uint16_t q = 0;
        return BestAirTarget(weapon->storeType, &q);
    }
    return GroundTargetInCone(SeekerPlacement(weapon, 4), 2);
}

CWorldObject* CAircraft::GroundTargetAhead(CWeapon* weapon) {
    return weapon ? GroundTargetInCone(SeekerPlacement(weapon, 3), 1) : nullptr;
}

CWorldObject* CAircraft::GroundTargetInCone(const Placement& from, int16_t flags) {
    CScenario* scenario = CurrentScenario();
    const SceneState& scene = Scene();
    if (!scenario || !scene.activeRing.low)
        return nullptr;
    const SceneRing& ring = scene.activeRing;
    CWorldObject* found = nullptr;
    const RotationMatrix& m = from.matrix;
    for (CWorldObject* o = RingNext(ring, ring.low); o && o != ring.high; o = RingNext(ring, o)) {
        if (!(o->flags & kObjMovingObject) || o == this)
            continue;
        const bool kind = ((flags & 2) && scenario->IsCombatUnit(o)) || ((flags & 1) && scenario->IsTargetable(o));
        if (!kind || SinSqToPoint(&from, &o->placement.position) >= 9025)
            continue;
        // The sine alone does not tell ahead from behind: what lies behind
        // the weapon (the aircraft that released it among them) is no
        // target for it.
        const WorldPoint& p = o->placement.position;
        const int64_t ahead = int64_t{p.x - from.position.x} * m.m[2][0] +
                              int64_t{p.y - from.position.y} * m.m[2][1] + int64_t{p.z - from.position.z} * m.m[2][2];
        if (ahead > 0)
            found = o;
    }
    return found;
}

} // namespace sim
