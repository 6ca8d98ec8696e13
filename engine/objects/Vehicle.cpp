/*
 * Drives a ground vehicle along a waypoint path by setting its speed, heading and velocity, with
 * its shadow, smoke and engine sound kept in step. Tick calls Decide only when nextDecision is
 * due; Decide works as a small state machine of driving, waiting and turning, and either leaves
 * nextDecision alone to run again on the next tick or sets a later one. Accelerate derives the
 * velocity from the matrix that TurnToward writes, so a turn reaches the motion only through a
 * later Accelerate. The shadow handle is owned here, while shadowObject merely borrows what it
 * holds.
 */
#include "engine/objects/Vehicle.h"

#include "engine/core/AtomPool.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/WaypointPath.h"
#include "engine/objects/Effect.h"
#include "engine/objects/Shadow.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CVehicle> gVehicleClass("CVehicle");

// The result is used as a divisor throughout, so a rate of zero or less is replaced by 20.
int16_t Rate() {
    const int16_t f = EffectRate();
    return f > 0 ? f : 20;
}

// floor(sqrt(n)) of a 64-bit square.
int64_t ISqrt64(int64_t n) {
    if (n <= 0)
        return 0;
    // Finds the root two bits of n at a time, from the top. For n = 10, bit 4 leaves n = 6 and r =
    // 4, then bit 1 leaves n = 1 and r = 3, the answer.
    int64_t r = 0;
    for (int64_t bit = int64_t{1} << 62; bit; bit >>= 2) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
    }
    return r;
}

// The lowest point of the definition's first shape, world units.
int32_t LowestPoint(const DefinitionNode* d) {
    const ShapeRecord* shape = d ? d->shapes[0] : nullptr;
    if (!shape || shape->vertexCount <= 0)
        return 0;
    int32_t low = 32767;
    for (int16_t i = 0; i < shape->vertexCount && static_cast<uint32_t>(i) < shape->points.Count(); ++i) {
        const int32_t y = shape->points.At(i).y;
        low = y < low ? y : low;
    }
    return ToShape(low, -shape->scaleExponent);
}

} // namespace

// The defaults are a quarter turn in five seconds and a cruise speed equal to "vel 50": at 20
// ticks a second, 163 binary angles a tick and a speed of 675. The acceleration is an eighth of
// gravity, but at least 1 so that the speed can change.
CVehicle::CVehicle(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CArticulate(definition, id, placement),
      turnRate(static_cast<int16_t>(16384 / (5 * Rate()))),
      cruiseSpeed(static_cast<int16_t>(13500 / Rate())),
      acceleration(static_cast<int16_t>(EffectGravity() / 4 / 2 > 1 ? EffectGravity() / 4 / 2 : 1)) {
    const auto& m = placement.matrix.m;
    heading = Atan2B(m[2][0], m[2][2]);
    shadow = new CShapeHandle(definition, placement);
    shadowObject = ShadowOf(shadow);
    if (CShadow* s = shadowObject; s && definition && definition->shapes[0]) {
        s->SetGroundHeight(placement.position.y + LowestPoint(definition));
        s->SetSeparateDisplay(1);
    }
}

CVehicle::~CVehicle() {
    delete shadow;
    shadow = nullptr;
}

void CVehicle::ApplyProperties(const PropertyList& entries) {
    CArticulate::ApplyProperties(entries);
    const KeywordAtoms& k = Keywords();
    const int32_t f = Rate();
    for (const Property p : entries) {
        const uint16_t key = p.keyword();
        const uint16_t n = p.valueCount();
        if (key == kNoAtom)
            continue;
        if (key == k.vel && n >= 1) {
            // Speed counts 1/16 world unit a tick, so it depends on the rate: "vel 50" at 20 ticks
            // a second is 50 * 270 / 20 = 675.
            cruiseSpeed = Clamp16(int64_t{p.intValue(0)} * 270 / f);
        } else if (key == k.vel0 && n >= 1) {
            const int32_t v = n >= 2 ? RandomBetween(p.intValue(0), p.intValue(1)) : p.intValue(0);
            speed = Clamp16(int64_t{v} * 270 / f);
            // The target equals the speed, so this leaves the speed alone and just writes the
            // matching velocity.
            Accelerate(speed);
        } else if (key == k.turnRate && n >= 1) {
            // A rate of 0 would never turn and divide the turning radius by
            // zero: the slowest turn is one binary angle a tick.
            const int64_t r = int64_t{p.intValue(0)} * 65536 / 360 / f;
            turnRate = r < 1 ? int16_t{1} : Clamp16(r);
        } else if (key == k.wait && n >= 1) {
            const int64_t h = p.intValue(0), mi = n >= 2 ? p.intValue(1) : 0, s = n >= 3 ? p.intValue(2) : 0;
            // Hours, minutes and seconds count from the present tick: "0 1 30" at 20 ticks a
            // second is 1800 ticks ahead. The sum is made in 64 bits and cut to the range of
            // startTick.
            const int64_t at = int64_t{EffectTick()} + (3600 * h + 60 * mi + s) * f;
            startTick = static_cast<int32_t>(at > INT32_MAX ? INT32_MAX : (at < INT32_MIN ? INT32_MIN : at));
        } else if (key == k.smokeStack && n >= 3) {
            // The second and third values change places, so that index 1 holds the height. Tick
            // takes a height of 0 to mean no smoke.
            smokePoint[0] = Clamp16(int64_t{16} * p.intValue(0));
            smokePoint[1] = Clamp16(int64_t{16} * p.intValue(2));
            smokePoint[2] = Clamp16(int64_t{16} * p.intValue(1));
        }
    }
    if (((path && path->pointCount > 0) || speed != 0) && !(flags & kObjMoves)) {
        SetMoving(1);
        SetDynamicPose(1);
    }
}

bool CVehicle::WaitUntil(uint32_t* tick) const {
    if (tick)
        *tick = static_cast<uint32_t>(startTick);
    return true;
}

// The result is taken before the step, so the call that reaches the target still returns false.
// From 670 to 675 with acceleration 4, the speeds are 674 and 675, and the third call returns
// true. The velocity is rewritten in each case, because the matrix may have turned since.
bool CVehicle::Accelerate(int16_t target) {
    const bool there = speed == target;
    if (!there) {
        const int32_t d = int32_t{target} - speed;
        const int32_t step = d > acceleration ? acceleration : (d < -acceleration ? -acceleration : d);
        speed = static_cast<int16_t>(speed + step);
    }
    const auto& m = placement.matrix.m;
    velocity = {m[2][0] * speed / 4096, m[2][1] * speed / 4096, m[2][2] * speed / 4096};
    return there;
}

bool CVehicle::TurnToward(BinaryAngle h) {
    if (heading == h)
        return true;
    // The 16-bit difference picks the shorter way round: from 65000 to 500 it is 1036, not -64500.
    const auto diff = static_cast<int16_t>(static_cast<uint16_t>(h - heading));
    const bool within = std::abs(int32_t{diff}) <= turnRate;
    if (within)
        heading = h;
    else
        heading = static_cast<BinaryAngle>(heading + (diff > 0 ? turnRate : -turnRate));
    // Pitch and roll are written as 0, so a turn also levels the vehicle.
    MatrixFromAngles(0, heading, 0, &placement.matrix);
    return within;
}

BinaryAngle CVehicle::HeadingToWaypoint() const {
    // The path and its cursor must not be null; Decide checks both before it gets here.
    const WorldPoint& w = *path->cursor;
    return Atan2L(w.x - placement.position.x, w.z - placement.position.z);
}

void CVehicle::NextTurn() {
    if (!path || !path->cursor || path->pointCount == 0) {
        nextTurn = 0;
        return;
    }
    const WorldPoint& from = *path->cursor;
    // After the last point the path is taken as a loop, so the next leg leads to the first point.
    const WorldPoint& to = path->AtLastPoint() ? path->points[0] : path->cursor[1];
    const BinaryAngle leg = Atan2L(to.x - from.x, to.z - from.z);
    nextTurn = static_cast<int16_t>(static_cast<uint16_t>(leg - heading));
}

int32_t CVehicle::TurningRadius() const {
    // 25735 / 4096 is 2 pi, which turns binary angles into radians. Speed 675 and turn rate 163
    // give a divisor of 16385 and a radius of 2699.
    const int32_t divisor = (int32_t{turnRate} * 25735) >> 8;
    return divisor > 0 ? static_cast<int32_t>((int64_t{speed} << 16) / divisor) : 0;
}

int32_t CVehicle::LeadDistance() const {
    // tan(a / 2) of the turn's size: a left turn is planned like a right one.
    const int32_t a = std::abs(int32_t{nextTurn});
    const auto half = static_cast<BinaryAngle>(a / 2);
    const int32_t c = CosB(half);
    const int32_t lead = c != 0 ? static_cast<int32_t>(int64_t{TurningRadius()} * SinB(half) / c) : 0;
    // The floor is eight ticks of travel, 337 at speed 675. It also serves a full reversal, where
    // the cosine is 0 and no lead can be computed.
    return lead > speed / 2 ? lead : speed / 2;
}

void CVehicle::Tick() {
    // 1.
    CArticulate::Tick();
    if (IsDead())
        return;
    // 2.
    if (smokePoint[1] != 0) {
        if (smokeIntensity < 3)
            smokeIntensity = 3;
        // With an identity matrix the smoke offset is not rotated by the vehicle's heading.
        Placement up = kIdentityPlacement;
        up.position = placement.position;
        EmitSparks(smokePoint, &smokeIntensity, &up, 0);
    }
    // 3.
    if (this == ListenedVehicle && Class() == kClassTank) {
        // The rate is 65536 when standing and rises with speed: 675 gives 2 * 12288 + 65536 =
        // 90112.
        WarningSounds().vehicleRate = static_cast<uint32_t>(2 * ((int32_t{speed} << 17) / 7200) + 65536);
        WarningSounds().vehicleSoundIndex = 7;
    }
    // 4.
    const int32_t now = EffectTick();
    if (now < nextDecision)
        return;
    Decide(now);
}

void CVehicle::Decide(int32_t now) {
    // 5.
    if (!path || path->pointCount == 0) {
        nextDecision = kNeverDecide;
        return;
    }
    if (!path->cursor) {
        // The end of a one-point path: the vehicle stops there instead of
        // driving on for ever.
        if (!Accelerate(0))
            return;
        nextDecision = kNeverDecide;
        return;
    }
    switch (state) {
    case kVehicleTurning:
        // 6.
        if (TurnToward(HeadingToWaypoint())) {
            NextTurn();
            state = kVehicleDriving;
        }
        // Speed is unchanged; the call swings the velocity round to the new heading, so it has to
        // follow TurnToward.
        Accelerate(speed);
        return;
    case kVehicleWaiting:
        // 7.
        if (now >= startTick) {
            if (Accelerate(cruiseSpeed))
                state = kVehicleDriving;
        } else if (Accelerate(0)) {
            // Once it stands still there is nothing to do before the start tick, so it sleeps
            // until then.
            nextDecision = startTick;
        }
        return;
    default:
        break;
    }
    // 8a.
    if (now < startTick) {
        state = kVehicleWaiting;
        return;
    }
    // 8b, 8c.
    if (!Accelerate(cruiseSpeed))
        return;
    if (!TurnToward(HeadingToWaypoint()))
        return;
    // A vehicle that stands ("vel 0") has no time to the waypoint: it looks
    // again in two seconds.
    if (speed <= 0) {
        nextDecision = now + 2 * Rate();
        return;
    }
    // 8d.
    NextTurn();
    const int32_t lead = LeadDistance();
    // 8e.
    const WorldPoint& w = *path->cursor;
    const int64_t dx = std::abs(int64_t{w.x} - placement.position.x);
    const int64_t dz = std::abs(int64_t{w.z} - placement.position.z);
    const int64_t octagonal = (dx > dz ? dx : dz) + (dx > dz ? dz : dx) / 4;
    // The estimate is about 77 to 90 percent of the true distance. A lead within it is therefore
    // short of the waypoint for certain, and the exact root is needed only otherwise.
    int64_t distance = octagonal - octagonal / 8;
    if (lead > distance) {
        const int64_t exact = ISqrt64(dx * dx + dz * dz);
        if (lead >= exact) {
            path->Advance(this);
            // Advance is handed the vehicle and may have ended it, so it is checked before going
            // on.
            if (IsDead())
                return;
            state = kVehicleTurning;
        }
        distance = exact - exact / 8;
    }
    // 8f.  The sleep until the lead point is cut to two seconds: a lead
    // longer than two seconds of travel must not make it decide every tick.
    int64_t sleep = (distance - lead) * 16 / speed;
    if (sleep > 2 * Rate())
        sleep = 2 * Rate();
    // A lead beyond the distance gives a negative sleep, so the next tick decides again; that is
    // how a turn begins right after Advance.
    nextDecision = static_cast<int32_t>(now + sleep);
}

void CVehicle::Move() {
    // The lines of the shadow that its pose writes are asked for before the
    // vehicle's own move, which they then overlap (hints only).
    if (const CShadow* ahead = shadowObject) {
        __builtin_prefetch(&ahead->placement, 1);
        __builtin_prefetch(&ahead->previous, 1);
        __builtin_prefetch(&ahead->groundHeight, 1);
    }
    CArticulate::Move();
    // Destroy clears shadowObject, so a vehicle that died in its move has no shadow left to pose.
    if (IsDead())
        return;
    if (CShadow* s = shadowObject) {
        if (speed != 0)
            s->SetPose(placement);
        else if (!(flags & kObjSeparateDisplay))
            s->SetSeparateDisplay(1);
    }
}

void CVehicle::Destroy() {
    if (IsDead())
        return;
    if (this == ListenedVehicle) {
        WarningSounds().vehicleRate = 0;
        WarningSounds().vehicleSoundIndex = 7;
    }
    CArticulate::Destroy();
    // The handle gives up its shadow here, but stays allocated until the destructor deletes it.
    if (shadow)
        shadow->Release();
    shadowObject = nullptr;
}

} // namespace sim
