/*
 * Makes explosions visible and deals their damage, some of it later the farther an object is from
 * the blast. The Detonate functions report to the probe if one is set, spawn the explosion, then
 * call BlastDamage, which walks the scene's active ring. Near objects are hit at once; for others
 * a record goes into gBlasts, a queue in order of due tick. ApplyDelayedBlastDamage has to run
 * regularly to deliver the records that have come due.
 */
#include "engine/objects/Explosion.h"

#include "engine/core/BlastLinks.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/GrowList.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/objects/ExplosionObjects.h"
#include "engine/render/SceneManager.h"
#include "engine/objects/Debris.h"
#include "engine/objects/Spout.h"
#include "engine/core/Scenario.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// Holds the target's id rather than a pointer, because the object may be gone by the due tick.
struct BlastRecord {
    uint32_t due;
    int32_t id;
    uint32_t owner;
    int16_t damage;
};

constinit CGrowList<BlastRecord> gBlasts;

void ResetBlasts() {
    gBlasts.Clear();
}

CRunReset gBlastReset(&ResetBlasts);

constexpr int kWorkList = 256;

constinit IBlastProbe* gBlastProbe = nullptr;

// What the world, the collision pass and the network scenario of the floor
// below detonate.
class CBlastLinksImpl final : public CBlastLinks {
public:
    void DetonateOnSurface(const WorldPoint* point, const ShortVector* normal, uint16_t colour, uint8_t surface,
                           int16_t charge, int16_t full, CWorldObject* excluded, uint32_t owner) override {
        sim::DetonateOnSurface(point, normal, colour, surface, charge, full, excluded, owner);
    }
    void DetonateInAir(const WorldPoint* point, int16_t charge, int16_t full, CWorldObject* excluded,
                       uint32_t owner) override {
        sim::DetonateInAir(point, charge, full, excluded, owner);
    }
};

constinit CBlastLinksImpl gBlastLinks;

uint32_t Now() {
    return CurrentTick();
}

// Queued before the first record whose due tick is not earlier.
void Enqueue(const BlastRecord& r) {
    int16_t at = 0;
    while (at < gBlasts.Count() && gBlasts[at].due < r.due)
        ++at;
    // Append makes room at the end, then the later records move up by one. With dues 5, 8, 8 a new
    // 8 lands at index 1. If the list can't grow, the record is dropped.
    if (!gBlasts.Append(r))
        return;
    for (int16_t i = static_cast<int16_t>(gBlasts.Count() - 1); i > at; --i)
        gBlasts[i] = gBlasts[static_cast<int16_t>(i - 1)];
    gBlasts[at] = r;
}

bool IsDecoy(const CWorldObject* o) {
    const DefinitionNode* d = o->Definition();
    if (!d || d->properties.Count() == 0)
        return false;
    const uint16_t c = d->ClassAtom();
    const KeywordAtoms& k = Keywords();
    return c == k.CFlare || c == k.CChaff;
}

} // namespace

void InstallBlastLinks() {
    SetBlastLinks(&gBlastLinks);
}

// Returns the probe set before, so that a caller can put it back.
IBlastProbe* SetBlastProbe(IBlastProbe* probe) {
    IBlastProbe* previous = gBlastProbe;
    gBlastProbe = probe;
    return previous;
}

int16_t BlastRadius(int16_t charge) {
    // A charge of 100 gives the root of 5200, 72 in whole numbers, and so a radius of 720.
    return static_cast<int16_t>(ISqrt(int32_t{charge} * 52) * 10);
}

void DetonateOnSurface(const WorldPoint* point, const ShortVector* normal, uint16_t face, uint8_t material,
                       int16_t charge, int16_t full, CWorldObject* excluded, uint32_t owner) {
    if (gBlastProbe)
        gBlastProbe->Detonated({true, *point, normal ? *normal : ShortVector{0, 0, 0}, face, material, charge, full,
                                excluded, owner});
    int16_t r = BlastRadius(charge);
    MakeExplosion(point, normal, face, material, r);
    // With full at 0 just the damage shrinks, as the explosion has already been made at full size.
    // A charge of 160 shows a radius of 910 but damages with charge 10 and radius 220.
    if (full == 0) {
        charge = static_cast<int16_t>(charge / 16);
        r = BlastRadius(charge);
    }
    BlastDamage(point, r, charge, excluded, owner);
}

void DetonateInAir(const WorldPoint* point, int16_t charge, int16_t full, CWorldObject* excluded, uint32_t owner) {
    if (gBlastProbe)
        gBlastProbe->Detonated({false, *point, ShortVector{0, 0, 0}, 0, 0, charge, full, excluded, owner});
    int16_t r = BlastRadius(charge);
    MakeAirExplosion(point, r);
    if (full == 0) {
        charge = static_cast<int16_t>(charge / 16);
        r = BlastRadius(charge);
    }
    BlastDamage(point, r, charge, excluded, owner);
}

// Damage alone: no explosion is made and the probe isn't told.
void BlastAt(const WorldPoint* point, int16_t charge, int16_t full, CWorldObject* excluded, uint32_t owner) {
    if (full == 0)
        charge = static_cast<int16_t>(charge / 16);
    BlastDamage(point, BlastRadius(charge), charge, excluded, owner);
}

void MakeExplosion(const WorldPoint* point, const ShortVector* normal, uint16_t face, uint8_t material,
                   int16_t r) {
    // Face colour 0 selects the air explosion, whatever the material.
    if (face == 0) {
        MakeAirExplosion(point, r);
        return;
    }
    WarningSounds().NoteExplosion(r, point->x, point->y, point->z);
    const ShortVector up{0, kFix14One, 0};
    const ShortVector* n = normal ? normal : &up;
    // The low four bits of the material choose the effect. Values 2 and 12 to 15 spawn nothing
    // here, though the warning sounds have already been told.
    switch (material & 15) {
    case 0: case 7: case 8: case 9:
        if (r >= 500) {
            const int pieces = 2 + (Random16() & 1);
            const int32_t b = (r / 10) / 4;
            for (int i = 0; i < pieces; ++i) {
                // The speed is converted from seconds to ticks. For r = 720, b is 18; a draw of 0
                // at 20 ticks per second gives (90 + 375) * 32 / 20 = 744.
                const int32_t s = ((b - static_cast<int32_t>(Random16() % 25)) * 5 + 375) * 32 / TicksPerSecond();
                SpawnDebris(*point, *n, static_cast<int16_t>(s));
            }
        }
        SpawnGroundExplosion(point, n, material, face, r, 0);
        break;
    case 1: case 6:
        SpawnSpout(*point, *n, face, r);
        break;
    case 3: case 10: case 11:
        SpawnGroundExplosion(point, n, material, face, r, 0);
        break;
    case 4: case 5:
        SpawnGroundExplosion(point, n, material, face, r, 80);
        break;
    default:
        break;
    }
}

void MakeAirExplosion(const WorldPoint* point, int16_t r) {
    WarningSounds().NoteExplosion(r, point->x, point->y, point->z);
    SpawnAirExplosion(point, r, 80);
}

int16_t BlastFalloff(int32_t d, int32_t R, int16_t charge) {
    if (d <= 0)
        return charge;
    if (d > R)
        return 0;
    // Falls faster than linearly, from the full charge at 0 to nothing at R. With R = 1000 and
    // charge 100, a distance of 200 leaves 800 * 100 / 2600 = 30.
    return static_cast<int16_t>(int64_t{R - d} * charge / (int64_t{R} + 8 * int64_t{d}));
}

void BlastDamage(const WorldPoint* point, int16_t r, int16_t charge, CWorldObject* excluded, uint32_t owner) {
    SceneState& scene = Scene();
    if (!scene.closed || !scene.activeRing.low)
        return;
    // Damage reaches twice the blast radius.
    const int32_t R = 2 * int32_t{r};
    const WorldPoint origin{0, 0, 0};
    const int32_t at = ApproxDistance(&origin, point);
    const int32_t hear = TicksPerSecond() > 0 ? 54000 / TicksPerSecond() : 2700;
    const SceneRing& ring = scene.activeRing;
    for (CWorldObject* o = RingNext(ring, ring.low); o && o != ring.high; o = RingNext(ring, o)) {
        // Relies on the ring being in ascending order of sweepKey: the first key at or past the
        // far edge ends the walk. Keys are compared with the blast's own distance from the world
        // origin.
        if (o->sweepKey >= at + R)
            break;
        if (int64_t{o->sweepKey} + 2 * int64_t{o->boundingRadius} <= int64_t{at} - R)
            continue;
        if (o->hitPoints <= 0 || o == excluded || (o->flags & 0x40010021u) || IsDecoy(o))
            continue;
        const int32_t centre = ApproxDistance(point, &o->placement.position);
        // Measured from the object's radius, not its centre, so a blast within that radius does
        // the full charge.
        const int16_t damage = BlastFalloff(centre - o->radius, R, charge);
        if (damage == 0)
            continue;
        // The delay grows with the distance to the centre. At 20 ticks per second hear is 2700, so
        // 1000 units make 16000 / 2700 = 5 ticks, and anything under 169 units is hit at once.
        const auto delay = static_cast<uint32_t>(int64_t{centre} * 16 / hear);
        if (delay == 0)
            o->TakeDamage(damage, 0, owner);
        else
            Enqueue({Now() + delay, o->id, owner, damage});
    }
}

void ApplyDelayedBlastDamage() {
    const uint32_t now = Now();
    if (gBlasts.Empty() || gBlasts[0].due > now)
        return;
    const CWorld* world = TheWorld();
    CWorldObject* work[kWorkList];
    int16_t damage[kWorkList];
    uint32_t owner[kWorkList];
    int kept = 0;
    // Counts each record read, including those whose object is gone or dead, so that these leave
    // the queue too.
    int16_t taken = 0;
    // More records due than the work list holds wait for the next tick.
    while (taken < gBlasts.Count() && gBlasts[taken].due <= now && kept < kWorkList) {
        const BlastRecord& r = gBlasts[taken++];
        auto* o = world ? dynamic_cast<CWorldObject*>(world->FindObject(r.id)) : nullptr;
        if (o && !o->IsDead()) {
            work[kept] = o;
            damage[kept] = r.damage;
            owner[kept] = r.owner;
            ++kept;
        }
    }
    // The queue is closed up before damage is dealt, so a blast queued by TakeDamage can't disturb
    // the records being moved. With 2 of 5 taken, records 2 to 4 move to 0 to 2.
    for (int16_t i = taken; i < gBlasts.Count(); ++i)
        gBlasts[static_cast<int16_t>(i - taken)] = gBlasts[i];
    gBlasts.Truncate(static_cast<int16_t>(gBlasts.Count() - taken));
    for (int i = 0; i < kept; ++i) {
        // Checked again because damage dealt earlier in this loop may have killed the object.
        if (!work[i]->IsDead())
            work[i]->TakeDamage(damage[i], 0, owner[i]);
    }
}

int16_t PendingBlastCount() {
    return gBlasts.Count();
}

} // namespace sim
