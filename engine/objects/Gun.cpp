/*
 * Runs the ground guns and the queue of flak shells still in flight. Each tick a gun takes the
 * target its sensor holds, predicts a lead point, turns towards it at a limited rate and, between
 * cooldowns, fires bursts as tracers, launched stores or flak. The station gun shares that cycle,
 * but its Shoot only adds to a count of owed launches, which its own Tick then works off one store
 * at a time. Flak becomes a timed entry in a shared list, and BurstPendingFlak must be called
 * regularly to set off those that are due. The shared lists are cleared by the run reset.
 */
#include "engine/objects/Gun.h"

#include "engine/aircraft/AircraftServices.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Tracer.h"
#include "engine/objects/Weapon.h"
#include "engine/render/SceneManager.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CGun> gGunClass("CGun");
CClassRecord<CStationGun> gStationGunClass("CStationGun");

constexpr uint32_t kObjReoriented = 0x200;
constexpr int32_t kFriendlyBand = 52800;

// A shell in flight is reduced to the place and tick of its burst; nothing is simulated on the
// way.
struct FlakRecord {
    int32_t x, y, z;
    uint32_t burstTick;
};

// The gun pointers are borrowed: the constructor adds them and Destroy or the destructor takes
// them out. The flak list is kept in ascending burst order, which BurstPendingFlak relies on.
struct GunRunState {
    CGrowList<CGun*> guns;
    CGrowList<FlakRecord> flak;
};
constinit GunRunState gRun;

void ResetRun() {
    gRun.guns.Clear();
    gRun.flak.Clear();
}
CRunReset gRunReset(&ResetRun);

uint32_t Now() {
    return CurrentTick();
}

// Reads a 16-bit angle difference as signed and drops the sign, so 65354 gives 182. -32768 has no
// positive 16-bit counterpart and becomes 32767.
int16_t AbsAngle(uint16_t a) {
    const auto s = static_cast<int16_t>(a);
    return static_cast<int16_t>(s < 0 ? (s == -32768 ? 32767 : -s) : s);
}

int16_t Gravity() {
    const CScenario* s = CurrentScenario();
    return s ? s->gravity[0] : 0;
}

bool Enemies(uint16_t a, uint16_t b) {
    CScenario* s = CurrentScenario();
    return s && s->AreEnemies(a, b) != 0;
}

bool Airborne(CWorldObject* o) {
    CScenario* s = CurrentScenario();
    return s && s->IsAirborne(o) != 0;
}

// min + a draw over min..max; max below min counts as min.
int16_t DrawBetween(int16_t lo, int16_t hi) {
    if (hi <= lo)
        return lo;
    // The +1 makes the upper bound reachable: 3 to 6 draws modulo 4, giving 3, 4, 5 or 6.
    return static_cast<int16_t>(lo + Random16() % static_cast<uint16_t>(hi - lo + 1));
}

// The flag is tested before MovingOf is used, and a missing controller or player simply means no.
bool LocalPlayerIn(const CWorldObject* o) {
    const auto* m = (o->flags & kObjMovingObject) ? MovingOf(o) : nullptr;
    return m && m->controller && m->controller->player && m->controller->player->inputIndex == 0;
}

// A gun that is no longer listed is ignored, so Destroy and the destructor may both call it.
void RemoveGun(CGun* gun) {
    for (int16_t i = 0; i < gRun.guns.Count(); ++i) {
        if (gRun.guns[i] == gun) {
            gRun.guns.RemoveAt(i);
            return;
        }
    }
}

// A point along the barrel.
WorldPoint AlongBarrel(const WorldPoint& from, const RotationMatrix& barrel, int32_t distance) {
    // The third matrix row is the barrel's forward axis in 14-bit fixed point, where 16384 is 1.0.
    // A component of 8192 over a distance of 250 moves the point by 125.
    const Fix14* f = barrel.m[2];
    return {from.x + ((f[0] * distance) >> 14), from.y + ((f[1] * distance) >> 14),
            from.z + ((f[2] * distance) >> 14)};
}

} // namespace

const CGrowList<CGun*>& GunList() {
    return gRun.guns;
}

int16_t PendingFlakCount() {
    return gRun.flak.Count();
}

// Inserts in burst order by walking back from the end. With bursts at 10 and 20 queued, one at 15
// goes to index 1; equal ticks keep their order of arrival. The signed difference keeps the
// comparison right when the tick counter wraps.
void QueueFlak(const WorldPoint& point, uint32_t burstTick) {
    int16_t at = gRun.flak.Count();
    while (at > 0 && static_cast<int32_t>(gRun.flak[static_cast<int16_t>(at - 1)].burstTick - burstTick) > 0)
        --at;
    // Appending first makes the room; if that fails, the queue is left as it was and the shell is
    // dropped.
    if (!gRun.flak.Append({point.x, point.y, point.z, burstTick}))
        return;
    // Shifts from the end towards the gap so that no entry is overwritten before it has been
    // copied.
    for (int16_t i = static_cast<int16_t>(gRun.flak.Count() - 1); i > at; --i)
        gRun.flak[i] = gRun.flak[static_cast<int16_t>(i - 1)];
    gRun.flak[at] = {point.x, point.y, point.z, burstTick};
}

void BurstPendingFlak() {
    const uint32_t now = Now();
    int16_t due = 0;
    // The list is sorted, so the count can stop at the first burst still in the future.
    while (due < gRun.flak.Count() && static_cast<int32_t>(now - gRun.flak[due].burstTick) >= 0)
        ++due;
    if (due == 0)
        return;
    // Copied out first: a burst may queue more flak (a gun destroyed by it
    // does not, but the list is not walked while it changes).
    FlakRecord bursts[16];
    // Works in batches of the local array's size: 40 due bursts go as 16, 16 and 8. Each batch
    // leaves the queue before its first detonation.
    while (due > 0) {
        const int16_t n = static_cast<int16_t>(due < 16 ? due : 16);
        for (int16_t i = 0; i < n; ++i)
            bursts[i] = gRun.flak[i];
        for (int16_t i = 0; i < n; ++i)
            gRun.flak.RemoveAt(0);
        due = static_cast<int16_t>(due - n);
        for (int16_t i = 0; i < n; ++i) {
            const WorldPoint p{bursts[i].x, bursts[i].y, bursts[i].z};
            DetonateInAir(&p, 25, 1, nullptr, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// CGun

CGun::CGun(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    const int16_t f = TicksPerSecond();
    sensor.InitMounted(this);
    // The same scale as the muzzle velocity keyword, so the default equals a keyword value of
    // 1000: at 20 ticks a second both give 2000.
    muzzleVelocity = static_cast<int16_t>((160000 / f) / 4);
    coolMin = coolMax = f;
    aimHeading = sensor.sweepAngle;
    flags |= kObjTicks;
    EnablePreDraw(1);
    // From here on other guns see this one in their line-of-fire check, so it must leave the list
    // before its memory goes.
    gRun.guns.Append(this);
    AddScanner(this);
}

CGun::~CGun() {
    RemoveScanner(this);
    RemoveGun(this);
    ReleaseLink(detector);
}

// The remainder takes the sign of the draw, so a modulus of 8 gives -7 to 7. Zero or a negative
// modulus yields 0 instead of a division by zero.
int32_t CGun::SignedDraw(int32_t modulus) {
    if (modulus <= 0)
        return 0;
    return static_cast<int16_t>(Random16()) % modulus;
}

void CGun::activate(CEyepoint* eyepoint) {
    CMovingObject::activate(eyepoint);
    // 0xFFFF means that no detector was named. While none has been found, each activation searches
    // again; once linked, the raised use count records the gun's hold on it.
    if (detectorName != 0xFFFF && !detector) {
        if (CWorldObject* d = FindNearestNamed(this, detectorName, 25000)) {
            d->useCount = static_cast<uint16_t>(d->useCount + 1);
            detector = d;
        }
    }
}

// Leaves the gun list and lets go of the detector and sensor state first, while the object is
// still intact, and hands over to the base class last.
void CGun::Destroy() {
    RemoveGun(this);
    ReleaseLink(detector);
    sensor.Reset();
    CMovingObject::Destroy();
}

int16_t CGun::PreDraw(int16_t) {
    sensor.AlignOwner(this);
    return 0;
}

// Rates and times in the properties are converted to per-tick values here, so the tick rate must
// already be the one the gun will run at.
void CGun::ApplyProperties(const PropertyList& entries) {
    CMovingObject::ApplyProperties(entries);
    sensor.ApplyKeywords(entries);
    const KeywordAtoms& k = Keywords();
    const int16_t f = TicksPerSecond();
    bool nameNext = false;
    for (const Property p : entries) {
        const uint16_t kw = p.keyword();
        const uint16_t n = p.valueCount();
        // The detector's name arrives as the keyword of the following property. It is consumed
        // before the other tests, so a name that matches a keyword is not mistaken for one.
        if (nameNext) {
            detectorName = kw;
            nameNext = false;
            continue;
        }
        if (kw == k.gun) {
            // The low three bits hold one kind of gun at a time. Each of the three cases clears
            // the other two bits, so the last kind named wins.
            gunFlags = static_cast<uint8_t>((gunFlags & 0xFA) | kGunTracers);
            tracerDamage = static_cast<uint8_t>(n > 0 ? p.intValue(0) : tracerDamage);
        } else if (kw == k.flack) {
            gunFlags = static_cast<uint8_t>((gunFlags & 0xF9) | kGunFlak);
        } else if (kw == k.rounds && n > 0) {
            rounds = static_cast<int16_t>(p.intValue(0));
        } else if (kw == k.muzzleVel && n > 0) {
            muzzleVelocity = static_cast<int16_t>(p.intValue(0) * 40 / f);
        } else if (kw == k.rate && n > 0) {
            // The value is in tenths of a shot per second and the result in 1/256 shots per tick:
            // 100 at 20 ticks a second gives 128, half a shot per tick.
            rate = static_cast<int16_t>(p.intValue(0) * 256 / (10 * f));
        } else if (kw == k.burst && n > 0) {
            burstMin = burstMax = static_cast<int16_t>(p.intValue(0));
            if (n > 1)
                burstMax = static_cast<int16_t>(p.intValue(1));
        } else if (kw == k.cool && n > 0) {
            // Given in tenths of a second: 25 at 20 ticks a second is 50 ticks. One value fixes
            // the cooldown, a second one makes it a range.
            coolMin = coolMax = static_cast<int16_t>(p.intValue(0) * f / 10);
            if (n > 1)
                coolMax = static_cast<int16_t>(p.intValue(1) * f / 10);
        } else if (kw == k.brain && n > 0) {
            brain = static_cast<uint8_t>(p.intValue(0));
        } else if (kw == k.detector) {
            nameNext = true;  // the next property names the detector
        } else if (gunFlags != 0) {
            // An unrecognised keyword is tried as a store name only once some gun flag is set, so
            // the order of the properties matters.
            const int16_t type = StoreTypeByName(kw);
            if (type > 0) {
                storeType = static_cast<int8_t>(type);
                gunFlags = static_cast<uint8_t>((gunFlags & 0xFC) | kGunLauncher);
            }
        }
    }
}

void CGun::NewAimOffsets(CWorldObject* object) {
    // The miss distance grows with the target: radius 400 gives offsets of -99 to 99. The cap of
    // 15000 keeps them within 16 bits, and the minimum of 1 gives no offset.
    int32_t size = object->radius > 60000 ? 15000 : object->radius / 4;
    if (size < 1)
        size = 1;
    for (int16_t& o : aimOffset)
        o = static_cast<int16_t>(SignedDraw(size));
}

// More than a query: accepting a new target also raises the cooldown to at least one second and
// draws fresh aim offsets. The current target passes without either, and a launcher refuses
// airborne targets.
int16_t CGun::CanEngage(CWorldObject* object) {
    if (object == sensor.target)
        return 1;
    if ((gunFlags & kGunLauncher) && Airborne(object))
        return 0;
    const int16_t f = TicksPerSecond();
    if (coolLeft < f)
        coolLeft = f;
    NewAimOffsets(object);
    return 1;
}

int16_t CGun::Senses(CWorldObject** sensing, int16_t count) {
    if (rounds <= 0)
        return 0;
    // While its detector lives, the gun does no scan of its own and can only take over the dish's
    // target.
    if (detector && !detector->IsDead()) {
        auto* dish = dynamic_cast<CRadarDish*>(detector);
        CWorldObject* seen = dish ? dish->sensor.target : nullptr;
        // Tried on every 16th tick with a chance of about one in ten, so guns sharing a dish do
        // not all switch together.
        if ((Now() & 15) == 0 && seen != sensor.target && Random16() < 6553 && seen && !seen->IsDead() &&
            sensor.CanEngage(this, seen)) {
            const bool narrow = (sensor.flags & kSensorSweeping) && sensor.sector < 32768;
            const int32_t d = OctagonalDistance(placement.position, seen->placement.position);
            if (!narrow || sensor.InSector(this, d, seen))
                sensor.SelectTarget(seen, this);
        }
        return 0;
    }
    // The detector is dead: the link and the target are given up, and the gun scans for itself
    // from this call on.
    if (detector) {
        ReleaseLink(detector);
        sensor.SelectTarget(nullptr, this);
    }
    return sensor.Scan(this, sensing, count);
}

// Moves the aim point to where the target should be when the shot arrives. Time is in quarter
// ticks, in each of which a shot covers 1/16 of muzzleVelocity: distance 10000 at velocity 1000
// takes 160, or 40 ticks, before the random error of up to an eighth.
void CGun::Lead(WorldPoint* aim, int32_t* quarterTicks) {
    const int64_t mv = muzzleVelocity > 0 ? muzzleVelocity : 1;
    int32_t d = OctagonalDistance(placement.position, *aim);
    int64_t t = (int64_t{d} + SignedDraw(d / 8)) * 16 / mv;
    CWorldObject* target = sensor.target;
    const int64_t g = Gravity();
    auto* moving = target && (target->flags & (kObjMoves | kObjDynamicPose)) && (target->flags & kObjMovingObject)
                       ? MovingOf(target)
                       : nullptr;
    if (moving) {
        // The two shifts divide by 256 in all: a velocity of 1600 over 160 quarter ticks moves the
        // aim by 1000.
        aim->x += static_cast<int32_t>(((moving->velocity.x >> 4) * t) >> 4);
        aim->y += static_cast<int32_t>(((moving->velocity.y >> 4) * t) >> 4);
        aim->z += static_cast<int32_t>(((moving->velocity.z >> 4) * t) >> 4);
        // The flight time is taken again to the moved point, with a smaller error, before the
        // gravity term is added. Flak skips this, since its burst is placed directly at the aim
        // point.
        if (gunFlags & (kGunTracers | kGunLauncher)) {
            d = OctagonalDistance(placement.position, *aim);
            t = (int64_t{d} + SignedDraw(d / 32)) * 16 / mv;
            aim->y += static_cast<int32_t>((g * (t + 1) * t) >> 11);
        }
    } else if (gunFlags & (kGunTracers | kGunLauncher)) {
        aim->y += static_cast<int32_t>((g * (t + 1) * t) >> 11);
    }
    *quarterTicks = static_cast<int32_t>(std::clamp<int64_t>(t, 0, INT32_MAX));
}

// Returns 1 when the gun may fire now. Even on 0 it has updated aimHeading and the barrel, which
// the caller needs for slewing.
int16_t CGun::AimAt(const WorldPoint& aim, BinaryAngle* pitchOut) {
    if (flags & kObjReoriented)
        sensor.TrackOwnerHeading(placement);
    BinaryAngle pitch = 0, heading = 0;
    AnglesToPoint(&placement.position, &aim, &pitch, &heading);
    aimHeading = heading;
    *pitchOut = pitch;
    // The barrel takes the wanted pitch at once but keeps the mount's present heading; only the
    // heading has to be slewed.
    MatrixPitchHeading(pitch, Heading(), &barrel);
    if (gunFlags & (kGunFlak | kGunTracers | kGunLauncher)) {
        int32_t dot = 0;
        for (int k = 0; k < 3; ++k)
            dot += barrel.m[2][k] * placement.matrix.m[1][k];
        if (dot < -286)
            return 0;
    }
    aimHeading = static_cast<BinaryAngle>(aimHeading + aimError);
    const int16_t e = AbsAngle(static_cast<uint16_t>(aimHeading - Heading()));
    // With 10 shots or fewer left the heading must be within 182 units, one degree. A launcher
    // needs 4 units or less, and unless it is exact passes only one time in ten. Longer bursts may
    // fire up to 30 degrees off.
    if (shotsLeft < 11) {
        if (e > 182)
            return 0;
        if (gunFlags & kGunLauncher) {
            if (e > 4)
                return 0;
            if (e != 0 && Random16() < 58982)
                return 0;
        }
    } else if (e > 5461) {
        return 0;
    }
    // Above 910 units of pitch, 5 degrees, the shot skips the check for friendly guns in the way.
    if (static_cast<int16_t>(pitch) > 910)
        return 1;
    Placement line{barrel, placement.position};
    for (CGun* other : gRun.guns) {
        if (other == this || other->IsDead())
            continue;
        // A cheap comparison on one key rules out distant guns before the costlier tests.
        if (std::abs(int64_t{other->sweepKey} - sweepKey) >= kFriendlyBand)
            continue;
        if (Enemies(Side(), other->Side()))
            continue;
        if (OctagonalDistance(placement.position, other->placement.position) >= kFriendlyBand)
            continue;
        // A cosine above 16231/16384 puts the other gun within about 8 degrees of the barrel line,
        // so fire is held.
        if (CosToPoint(&line, &other->placement.position) > 16231)
            return 0;
    }
    return 1;
}

void CGun::Slew() {
    const auto a = static_cast<int16_t>(aimHeading - Heading());
    if (a == 0)
        return;
    const int32_t m = std::abs(int32_t{a});
    int32_t wanted;
    // Each threshold is the sum of the rates up to its own, for example 91 + 182 + 273 = 546. A
    // gun losing 91 per tick therefore comes to rest on the target heading instead of swinging
    // past it.
    if (m >= 3276)
        wanted = 728;
    else if (m >= 2548)
        wanted = 637;
    else if (m >= 1911)
        wanted = 546;
    else if (m >= 1365)
        wanted = 455;
    else if (m >= 910)
        wanted = 364;
    else if (m >= 546)
        wanted = 273;
    else if (m >= 273)
        wanted = 182;
    else if (m >= 91)
        wanted = 91;
    else
        wanted = m;
    if (a < 0)
        wanted = -wanted;
    // The rate changes by at most 91 a tick, half a degree, so a gun at rest that wants 728 needs
    // eight ticks to reach it.
    const int32_t step = std::clamp<int32_t>(wanted - traverseRate, -91, 91);
    traverseRate = static_cast<int16_t>(traverseRate + step);
    sensor.sweepAngle = static_cast<uint16_t>(sensor.sweepAngle + traverseRate);
}

void CGun::DropTarget() {
    sensor.SelectTarget(nullptr, this);
}

// Abandons the current burst and turns the gun back to its rest heading.
void CGun::Idle() {
    shotsLeft = 0;
    if (Heading() != RestHeading()) {
        aimHeading = RestHeading();
        Slew();
    }
}

// Fires one round per call for whichever kind is set; the shot count is not used here, though
// CStationGun's override needs it.
void CGun::Shoot(const WorldPoint& aim, int32_t quarterTicks, BinaryAngle, int16_t) {
    const int16_t f = TicksPerSecond();
    if (gunFlags & kGunTracers) {
        const int16_t spread = static_cast<int16_t>(PerTick(1350) / 32);
        // The start point lies beyond one and a half radii plus the scatter, so the tracer does
        // not begin inside the gun itself.
        const auto d = static_cast<int32_t>(radius / 2 + spread + radius + muzzleVelocity / 8);
        Placement at{barrel, AlongBarrel(placement.position, barrel, d)};
        if (spread != 0) {
            at.position.x += static_cast<int16_t>(Random16()) % spread;
            at.position.y += static_cast<int16_t>(Random16()) % spread;
            at.position.z += static_cast<int16_t>(Random16()) % spread;
        }
        if (CTracer* t = FireTracer(muzzleVelocity, at, tracerDamage, PerTick(1350)))
            t->ownerId = 0;
    } else if (gunFlags & kGunLauncher) {
        const int16_t spread = static_cast<int16_t>(PerTick(1350) / 32);
        const auto d = static_cast<int32_t>(radius / 2 + spread + radius + muzzleVelocity / 8);
        const Placement at{barrel, AlongBarrel(placement.position, barrel, d)};
        StoreReleaseByType(this, storeType, muzzleVelocity, &at, 1);
        const WorldPoint blast = AlongBarrel(placement.position, barrel, 250);
        MakeAirExplosion(&blast, 150);
    } else if (gunFlags & kGunFlak) {
        WorldPoint p = aim;
        // The shift turns the 16-bit draw into a scatter of -2048 to 2047 on each axis.
        p.x += static_cast<int16_t>(Random16()) >> 4;
        p.y += static_cast<int16_t>(Random16()) >> 4;
        p.z += static_cast<int16_t>(Random16()) >> 4;
        // 160 quarter ticks give a burst 39 ticks from now. Below 4 the result is the previous
        // tick, which the queue treats as already due.
        QueueFlak(p, Now() + static_cast<uint32_t>(quarterTicks / 4) - 1);
        const WorldPoint blast = AlongBarrel(placement.position, barrel, 250);
        MakeAirExplosion(&blast, 150);
    } else {
        (void)f;
    }
}

void CGun::Tick() {
    CMovingObject::Tick();
    if (IsDead())
        return;
    sensor.DropDeadTarget();
    CWorldObject* target = sensor.target;
    if (!target) {
        Idle();
        return;
    }
    if (rounds <= 0) {
        DropTarget();
        Idle();
        return;
    }
    const int16_t f = TicksPerSecond();
    // The warning goes out only for a target flown by the local player, before any cooldown or
    // aiming is considered.
    if (sensor.classMask && IsPlayerAircraft(target) && LocalPlayerIn(target)) {
        sensor.AlignOwner(this);
        const int32_t d = OctagonalDistance(placement.position, target->placement.position);
        static_cast<CMovingObject*>(target)->WarnAttack(
            this, sensor.SignalStrength(d, placement, target->placement), 1, 0);
        // The warning call may change the gun or its target, so both are checked again before the
        // old pointer is used.
        if (IsDead() || sensor.target != target)
            return;
    }
    // Between bursts the gun keeps turning to the last aim heading while the cooldown runs. A
    // cooldown of 50 returns 50 times, and the next tick starts the burst.
    if (shotsLeft < 1) {
        Slew();
        const int16_t before = coolLeft;
        coolLeft = static_cast<int16_t>(coolLeft - 1);
        if (before > 0)
            return;
        accumulator = 0;
        shotsLeft = DrawBetween(burstMin, burstMax);
        // A higher brain aims better: 0 gives an error of up to 181 units, about a degree, 7 up to
        // 21, and 8 or more none. The error holds for the whole burst.
        aimError = static_cast<int16_t>(SignedDraw(((8 - int32_t{brain}) * 65536 / 360) / 8));
    }
    WorldPoint aim{target->placement.position.x + aimOffset[0], target->placement.position.y + aimOffset[1],
                   target->placement.position.z + aimOffset[2]};
    int32_t quarterTicks = 0;
    if (gunFlags & (kGunFlak | kGunTracers | kGunLauncher))
        Lead(&aim, &quarterTicks);
    BinaryAngle pitch = 0;
    if (!AimAt(aim, &pitch)) {
        // The gun is on the heading but still may not fire, for instance because a friendly gun is
        // in line. On every 16th tick there is a one in five chance that it gives the target up.
        if (AbsAngle(static_cast<uint16_t>(aimHeading - Heading())) <= 181 && (Now() & 15) == 0 &&
            Random16() < 13107) {
            RememberEngagement(this, target, static_cast<uint32_t>(8 * f));
            DropTarget();
            Idle();
            return;
        }
        Slew();
        return;
    }
    Slew();
    // The low byte carries the fraction over: a rate of 128 fires every second tick, 640
    // alternates between 2 and 3 shots.
    accumulator = static_cast<int16_t>(accumulator + rate);
    const auto shots = static_cast<int16_t>(accumulator >> 8);
    accumulator = static_cast<int16_t>(accumulator & 0xFF);
    if (shots <= 0)
        return;
    sensor.AlignOwner(this);
    Shoot(aim, quarterTicks, pitch, shots);
    if (IsDead())
        return;
    // The burst is reduced by the shots due, whereas rounds falls by one per firing tick.
    shotsLeft = static_cast<int16_t>(shotsLeft - shots);
    if (shotsLeft <= 0) {
        // New offsets are drawn with the cooldown, so the next burst misses or hits somewhere
        // else.
        coolLeft = DrawBetween(coolMin, coolMax);
        if (sensor.target)
            NewAimOffsets(sensor.target);
    }
    rounds = static_cast<int16_t>(rounds - 1);
}

// ---------------------------------------------------------------------------
// CStationGun

CStationGun::CStationGun(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CGun(definition, id, placement) {
    // With no kind set, Tick skips Lead and the gun points at the target's present position plus
    // the aim offsets.
    gunFlags = static_cast<uint8_t>(gunFlags & ~(kGunFlak | kGunTracers | kGunLauncher));
    armament.owner = this;
}

void CStationGun::ApplyProperties(const PropertyList& entries) {
    CGun::ApplyProperties(entries);
    // The armament: each store name with its count (1 without one) loads
    // the next station.
    int16_t wanted = 0;
    // Counts the stores first because the stations are made in one go. If stations already exist,
    // the list is left alone.
    for (const Property p : entries)
        if (StoreTypeByName(p.keyword()) > 0)
            ++wanted;
    if (wanted > 0 && armament.StationCount() == 0 && armament.MakeStations(wanted)) {
        int16_t station = 1;
        for (const Property p : entries) {
            const int16_t type = StoreTypeByName(p.keyword());
            if (type <= 0)
                continue;
            const int32_t count = p.valueCount() > 0 ? p.intValue(0) : 1;
            if (StoreStation* s = armament.Station(station)) {
                s->storeType = static_cast<int8_t>(type);
                // The count is held in a byte, so 300 loads as 255 and a negative number as 0.
                s->count = static_cast<uint8_t>(std::clamp(count, 0, 255));
            }
            ++station;
        }
    }
    gunFlags |= kGunCountRounds;
}

int16_t CStationGun::Senses(CWorldObject** sensing, int16_t count) {
    // Rounds are totalled once, at the first scan after the properties were applied, and replace
    // any rounds value given there. Stations are numbered from 1.
    if (gunFlags & kGunCountRounds) {
        gunFlags = static_cast<uint8_t>(gunFlags & ~kGunCountRounds);
        int32_t sum = 0;
        for (int16_t i = 1; i <= armament.StationCount(); ++i)
            sum += armament.Station(i)->count;
        rounds = static_cast<int16_t>(std::min(sum, 32767));
    }
    return CGun::Senses(sensing, count);
}

int16_t CStationGun::AimAt(const WorldPoint& aim, BinaryAngle* pitch) {
    if (!CGun::AimAt(aim, pitch))
        return 0;
    // Lock quality is judged by the store type of station 1, whichever station launches next.
    StoreStation* first = armament.Station(1);
    if (!first || !sensor.target)
        return 0;
    const Placement seeker{barrel, placement.position};
    return SeekerQuality(first->storeType, &seeker, &sensor.target->placement) > 128 ? 1 : 0;
}

// A tick can owe several launches; they are stored up here and released by Tick.
void CStationGun::Shoot(const WorldPoint&, int32_t, BinaryAngle, int16_t shots) {
    launchesOwed = static_cast<int16_t>(launchesOwed + shots);
}

void CStationGun::Tick() {
    CGun::Tick();
    if (IsDead() || launchesOwed <= 0)
        return;
    // Takes the stations in turn from where the last launch left off, skipping empty ones, and
    // looks at each once at most. One store leaves per tick.
    for (int16_t tried = 0; tried < armament.StationCount(); ++tried) {
        if (nextStation < 1 || nextStation > armament.StationCount())
            nextStation = 1;
        StoreStation* s = armament.Station(nextStation);
        const int16_t station = nextStation;
        nextStation = static_cast<int16_t>(nextStation + 1);
        if (s && s->count > 0) {
            sensor.AlignOwner(this);
            launchesOwed = static_cast<int16_t>(launchesOwed - 1);
            ReleaseStore(station);
            return;
        }
    }
    // Every station is empty, so the debt is cancelled rather than carried on.
    launchesOwed = 0;
}

void CStationGun::ReleaseStore(int16_t station) {
    StoreStation* s = armament.Station(station);
    if (!s || s->count == 0)
        return;
    s->count = static_cast<uint8_t>(s->count - 1);
    const Placement at{barrel, placement.position};
    CWorldObject* made = StoreReleaseByType(this, s->storeType, 0, &at, 1);
    // The weapon must get its target here, since the code below may drop it from the gun's sensor.
    if (CWeapon* w = AsWeapon(made))
        w->SetTarget(sensor.target);
    // CGun::Tick has already counted the burst down, so this applies to launches made once the
    // burst is spent. The dish then drops its target half the time, and the gun three times in
    // four.
    if (shotsLeft <= 0 && sensor.target) {
        const int16_t f = TicksPerSecond();
        if (detector && !detector->IsDead() && Random16() < 32768) {
            if (auto* dish = dynamic_cast<CRadarDish*>(detector)) {
                RememberEngagement(dish, sensor.target, static_cast<uint32_t>(8 * f));
                dish->sensor.SelectTarget(nullptr, dish);
            }
        }
        if (Random16() < 49152) {
            RememberEngagement(this, sensor.target, static_cast<uint32_t>(10 * f));
            DropTarget();
        }
    }
}

void CStationGun::Destroy() {
    CGun::Destroy();
}

} // namespace sim
