// The driver of a wheeled vehicle: the waypoint path into a target
// direction and a throttle, the corner plans, and the avoidance of other
// vehicles and of fresh craters.
#include "engine/core/Geometry.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WaypointPath.h"
#include "engine/objects/Crater.h"
#include "engine/objects/Effect.h"
#include "engine/objects/IVehicle.h"

#include <cstdlib>

namespace sim {
namespace {

// How far along x (the key of the world's sorted lists) the avoidance looks.
constexpr int32_t kAvoidReach = 52800;

// Clamps to the int32 range before taking the root: a negative input, such as a rounding error in
// q * q - e * e, counts as 0, and a large one saturates, so the result never exceeds 46340.
int32_t ISqrt64(int64_t n) {
    return ISqrt(static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : (n < 0 ? 0 : n)));
}

// Takes three quarters of both radii off the approximate centre distance, so radii of 400 and 600
// take off 750; the result is negative when the two overlap deeply.
int32_t Gap(const CWorldObject* a, const CWorldObject* b) {
    const WorldPoint& p = a->placement.position;
    const WorldPoint& q = b->placement.position;
    return ApproxLength(q.x - p.x, q.y - p.y, q.z - p.z) - 3 * (a->radius + b->radius) / 4;
}

// The course of a vehicle for the closest-approach test: its velocity in
// units a tick, or its forward axis.
ShortVector Course(const CWorldObject* o, bool byAxis) {
    if (byAxis) {
        const auto& m = o->placement.matrix.m;
        return {m[2][0], m[2][1], m[2][2]};
    }
    // The velocity branch needs a moving object. Avoidance keeps to this by passing only vehicles
    // here and giving craters a zero course of their own.
    const auto* mo = static_cast<const CMovingObject*>(o);
    return {Clamp16(mo->velocity.x / 64), Clamp16(mo->velocity.y / 64), Clamp16(mo->velocity.z / 64)};
}

bool Near16(const WorldPoint& a, const WorldPoint& b) {
    return std::abs(a.x - b.x) < 32768 && std::abs(a.y - b.y) < 32768 && std::abs(a.z - b.z) < 32768;
}

BinaryAngle Heading(const WorldPoint& from, const WorldPoint& to) {
    return Atan2L(to.x - from.x, to.z - from.z);
}

// The unit (16384) horizontal direction from a to b; (0, 0) when they meet.
void Direction(const WorldPoint& a, const WorldPoint& b, int16_t out[2]) {
    const int64_t dx = int64_t{b.x} - a.x, dz = int64_t{b.z} - a.z;
    // The length by the digit-by-digit integer square root.
    int64_t x = dx * dx + dz * dz, len = 0, one = int64_t{1} << 62;
    // Brings one down to the highest power of four not above x. For x = 0 it reaches 0, so the
    // root loop is skipped and len stays 0.
    while (one > x)
        one >>= 2;
    while (one) {
        // For dx = 3, dz = 4, x starts at 25 and one at 16: len goes 16, 8, 5 as one goes 16, 4,
        // 1. The direction is then (9830, 13107).
        if (x >= len + one) {
            x -= len + one;
            len = (len >> 1) + one;
        } else {
            len >>= 1;
        }
        one >>= 2;
    }
    if (len == 0) {
        out[0] = out[1] = 0;
        return;
    }
    out[0] = Clamp16(dx * 16384 / len);
    out[1] = Clamp16(dz * 16384 / len);
}

} // namespace

void CIVehicle::PlanCorner(int16_t angle) {
    const CornerPlan p = PlanCornerFor(angle, pathDist, cruiseSpeed, EffectGravity(), wheelbase, maxSteer);
    turnIn = p.turnIn;
    cornerSpeed = p.speed;
    cornerSteer = p.steer;
}

// A proportional term plus the change since the last call: u = 2e - previous error. Target 100,
// speed 60 and previous error 50 give e = 40, u = 30 and throttle -97. A quickly shrinking error
// can make u negative while still below the target, which already sets the reversing flag. Each
// call overwrites the stored error, so SpeedControl makes exactly one call on every path.
bool CIVehicle::ThrottleFor(int16_t target) {
    const int32_t e = target - speed;
    const int32_t u = e + (e - previousSpeedError);
    previousSpeedError = Clamp16(e);
    if (u < 0) {
        vehicleFlags |= kVehicleReversing;
        throttle = -127;
    } else {
        throttle = static_cast<int16_t>(u - 127 > 127 ? 127 : u - 127);
        vehicleFlags = static_cast<uint8_t>(vehicleFlags & ~kVehicleReversing);
    }
    return target == speed;
}

// The cases are in order of priority: waiting for the start, a skidding wheel, inside the turn-in
// distance, then the approach to the corner. The first that applies sets the throttle.
void CIVehicle::SpeedControl(int32_t D) {
    // 1.
    if (EffectTick() < startTick) {
        ThrottleFor(0);
        return;
    }
    // 2.
    for (uint8_t i = 0; i < wheelCount; ++i) {
        if (wheels[i].flags & (kWheelSkidHard | kWheelSkid)) {
            ThrottleFor(0);
            return;
        }
    }
    // 3.
    const int32_t d = D - turnIn;
    if (d < 0) {
        ThrottleFor(cornerSpeed);
        vehicleFlags = static_cast<uint8_t>(vehicleFlags & ~kVehicleCornerBrake);
        return;
    }
    // The brake flag is a latch. Without it the falling speed would soon satisfy the test below
    // again, and the vehicle would swing between cruising and braking.
    if (vehicleFlags & kVehicleCornerBrake) {
        ThrottleFor(cornerSpeed);
    } else if (speed == 0) {
        ThrottleFor(cruiseSpeed);
    } else {
        const int64_t g = EffectGravity();
        // Compares the squared speed with the highest one that can still be braked to cornerSpeed
        // in the distance left, less a reserve of 7/16 of the speed. With gravity 10, grip 4096,
        // speed 160 and cornerSpeed 80, d = 270 gives 16000 + 6400 = 22400, below 25600, so it
        // brakes; d = 320 gives 26400 and it keeps cruising.
        const int64_t reach = ((g * grip) & ~int64_t{0x20}) / 32 * (d - 7 * int64_t{speed} / 16) / 16 +
                              int64_t{cornerSpeed} * cornerSpeed;
        if (reach > int64_t{speed} * speed) {
            ThrottleFor(cruiseSpeed);
        } else {
            ThrottleFor(cornerSpeed);
            vehicleFlags |= kVehicleCornerBrake;
        }
    }
}

// A state machine on pathMode: 0 sets up, 1 heads straight for a distant line, 4 and 5 merge onto
// the line, 2 plans the corner at B, and 3 follows the line to B. Modes 0, 1 and 2 can fall
// through to a later mode in the same call. B is the cursor's waypoint, A the one before and C the
// one after.
void CIVehicle::Drive(int32_t target[2], int32_t* distance) {
    CWaypointPath* route = path;
    const int16_t n = static_cast<int16_t>(route->pointCount);
    const WorldPoint P = FrontAxle();
    const auto points = [&](int16_t& ia, int16_t& ib, int16_t& ic) {
        ib = route->CursorIndex();
        // The path is treated as a closed loop: with four points and the cursor at 0, A is point 3
        // and C is point 1.
        ia = static_cast<int16_t>(ib == 0 ? n - 1 : ib - 1);
        ic = static_cast<int16_t>(ib + 1 >= n ? 0 : ib + 1);
    };
    int16_t ia = 0, ib = 0, ic = 0;
    points(ia, ib, ic);
    WorldPoint A = route->points[ia], B = route->points[ib], C = route->points[ic];
    // FrontAxle has height 0, so the waypoints are flattened too and the distances are purely
    // horizontal.
    A.y = B.y = C.y = 0;
    const auto setDirection = [&]() {
        points(ia, ib, ic);
        A = route->points[ia];
        B = route->points[ib];
        C = route->points[ic];
        A.y = B.y = C.y = 0;
        Direction(A, B, pathDirection);
    };
    const auto corner = [&]() {
        // The angle between the two legs at B. The outer 16-bit cast wraps the difference to the
        // short way round; a right-angled corner gives plus or minus 16384.
        PlanCorner(static_cast<int16_t>(static_cast<int16_t>(Heading(B, C)) - static_cast<int16_t>(Heading(B, A))));
    };
    // The unit vector across the line from P towards it.
    const auto towardLine = [&](int32_t out[2]) {
        // The sign of the cross product tells the side of the line P is on. For a line along +z
        // and P at x = 10 it is negative, and the result points along -x, back to the line.
        const int64_t cross = int64_t{B.x - A.x} * (P.z - A.z) - int64_t{B.z - A.z} * (P.x - A.x);
        if (cross > 0) {
            out[0] = pathDirection[1];
            out[1] = -pathDirection[0];
        } else {
            out[0] = -pathDirection[1];
            out[1] = pathDirection[0];
        }
    };
    if (pathMode == 0) {
        // No corner is known yet, so a right angle is assumed; mode 1 needs a turnIn to compare
        // with.
        PlanCorner(16384);
        setDirection();
        pathMode = 1;
    }
    if (pathMode == 1) {
        const int32_t e = LineDistance(&A, &B, &P);
        if (e < turnIn) {
            pathMode = 4;
        } else {
            int32_t t[2];
            towardLine(t);
            target[0] = t[0];
            target[1] = t[1];
            *distance = e;
            return;
        }
    }
    if (pathMode == 2) {
        corner();
        setDirection();
        vehicleFlags = static_cast<uint8_t>(vehicleFlags & ~kVehicleCornerBrake);
        pathMode = 3;
    }
    if (pathMode == 3) {
        const int32_t e = LineDistance(&A, &B, &P);
        const int32_t q = DistanceXZ(&P, &B, nullptr);
        int64_t back;
        if (e < 51) {
            if (cornerSpeed == PerTick(2700) && turnIn == 200 && q < 30)
                pathMode = 2;
            // back is how far before B the aim point lies on the line. At q = 1000 it is 800, so
            // the vehicle aims 200 ahead of itself.
            back = q - 200;
        } else {
            cornerSpeed = PerTick(3240);
            turnIn = 200;
            // Off the line, the root is the distance to B measured along the line, and the aim
            // point lies 400 ahead of that: q = 500 and e = 300 give 400 - 400 = 0, which is B
            // itself.
            back = ISqrt64(int64_t{q} * q - int64_t{e} * e) - 400;
        }
        target[0] = static_cast<int32_t>(B.x - P.x - pathDirection[0] * back / 16384);
        target[1] = static_cast<int32_t>(B.z - P.z - pathDirection[1] * back / 16384);
        *distance = q;
        if (q <= turnIn) {
            route->Advance(this);
            // setDirection reads through route, so if the vehicle died or got another path during
            // Advance, nothing more may be done here.
            if (path != route || IsDead())
                return;
            setDirection();
            pathMode = 4;
        }
        return;
    }
    // 4 and 5.
    const int32_t e = LineDistance(&A, &B, &P);
    // Within reach, h and e are the legs of a right triangle with hypotenuse turnIn, so the target
    // lies on the line at that distance: turnIn = 500 and e = 300 give h = 400.
    const int64_t h = e > turnIn ? int64_t{turnIn} + 200 : ISqrt64(int64_t{turnIn} * turnIn - int64_t{e} * e);
    int32_t t[2];
    towardLine(t);
    target[0] = static_cast<int32_t>((pathDirection[0] * h + t[0] * int64_t{e}) / 64);
    target[1] = static_cast<int32_t>((pathDirection[1] * h + t[1] * int64_t{e}) / 64);
    *distance = e;
    if (e > turnIn || (pathMode == 5 && e > 30)) {
        cornerSteer = 10012;
        turnIn = 200;
        cornerSpeed = PerTick(2700);
    }
    if (e < 30) {
        pathMode = 5;
        if (SinSqToPointXZ(&placement, &B) < 11600836)
            pathMode = 2;
    }
    if (ApproxLength(B.x - P.x, 0, B.z - P.z) < turnIn) {
        // The corner must be planned before Advance and setDirection, which replace A, B and C
        // with the points of the next leg.
        corner();
        route->Advance(this);
        if (path != route || IsDead())
            return;
        setDirection();
        vehicleFlags = static_cast<uint8_t>(vehicleFlags & ~kVehicleCornerBrake);
        pathMode = 4;
    }
}

// Rebuilds the giving-way and stop flags, then schedules its own next run in vehicleCheckTick,
// sooner the nearer the closest object is.
void CIVehicle::Avoidance() {
    const int32_t now = EffectTick();
    const int32_t f = EffectRate();
    const int32_t slow = PerTick(1350);
    // 1.
    vehicleFlags = static_cast<uint8_t>(vehicleFlags & ~(kVehicleGivingWay | kVehicleStopForVehicle));
    const int64_t decel = int64_t{grip} * EffectGravity() / 64;
    const WorldPoint& me = placement.position;
    int32_t smallest = 5280;
    int64_t avoidX = 0, avoidZ = 0;
    int32_t avoidN = 0;
    const int64_t speedSq = int64_t{speed} * speed;
    for (int16_t i = 0; i < VehicleCount(); ++i) {
        CIVehicle* other = VehicleAt(i);
        if (other == this || other->IsDead())
            continue;
        const WorldPoint& them = other->placement.position;
        if (std::abs(them.x - me.x) > kAvoidReach)
            continue;
        const int32_t gap = Gap(this, other);
        if (gap < smallest)
            smallest = gap;
        if (gap >= 2000 || !Near16(me, them))
            continue;
        // Axes replace velocities only when both vehicles are slow, when their velocities are too
        // short to give a useful course. Only the sign of ticks is used, so its changed scale does
        // no harm.
        const bool byAxis = speed < slow && other->speed < slow;
        const ShortVector va = Course(this, byAxis), vb = Course(other, byAxis);
        int32_t ticks = 0;
        const int32_t approach = ClosestApproachVel(&me, &va, &them, &vb, &ticks);
        const int32_t sumR = radius + other->radius;
        if (ticks < 0 || approach >= sumR)
            continue;
        // The one that has the other more nearly ahead gives way; on a tie
        // (a meeting exactly head on) the later made of the two.
        const int32_t mine = CosToPoint(&placement, &them);
        const int32_t theirs = CosToPoint(&other->placement, &me);
        // With a negative gap both vehicles yield. Otherwise each makes the same comparison with
        // the sides swapped, so one of the two yields.
        const bool yields = gap < 0 || mine > theirs || (mine == theirs && id > other->id);
        if (!yields)
            continue;
        // Steering away is left out when the other is already giving way at speed, so that the two
        // do not both swerve.
        if (gap < radius && (!(other->vehicleFlags & kVehicleGivingWay) || other->speed < slow)) {
            avoidX += them.x;
            avoidZ += them.z;
            ++avoidN;
            vehicleFlags |= kVehicleGivingWay;
        }
        const int64_t dist = ApproxLength(them.x - me.x, them.y - me.y, them.z - me.z);
        // Same braking rule as in SpeedControl, down to a standstill and with twice the summed
        // radii kept free. Closer than that the left side is negative, so the flag is set even at
        // speed 0.
        if ((dist - 2 * int64_t{sumR}) * decel * 2 / 16 <= speedSq)
            vehicleFlags |= kVehicleStopForVehicle;
    }
    // 2.
    if (now >= craterCheckTick) {
        // The crater flag is cleared only when this scan is due, so between scans a stop for a
        // crater stays in force.
        vehicleFlags = static_cast<uint8_t>(vehicleFlags & ~kVehicleStopForCrater);
        int32_t craterGap = 5280;
        for (int16_t i = 0; i < CraterCount(); ++i) {
            CCrater* crater = CraterAt(i);
            if (!crater || crater->IsDead())
                continue;
            const WorldPoint& at = crater->placement.position;
            if (std::abs(at.x - me.x) > kAvoidReach)
                continue;
            const int32_t gap = Gap(this, crater);
            if (gap < craterGap)
                craterGap = gap;
            if (!Near16(me, at))
                continue;
            const ShortVector va = Course(this, speed < slow);
            const ShortVector still{0, 0, 0};
            int32_t ticks = 0;
            const int32_t approach = ClosestApproachVel(&me, &va, &at, &still, &ticks);
            const int32_t sumR = radius + crater->radius;
            if (ticks < 0 || approach >= sumR)
                continue;
            const int64_t dist = ApproxLength(at.x - me.x, at.y - me.y, at.z - me.z);
            if ((dist - (sumR + 4 * int64_t{radius})) * decel * 2 / 16 <= speedSq)
                vehicleFlags |= kVehicleStopForCrater;
        }
        if (speed < PerTick(270))
            craterCheckTick = now + 2 * f;
        else if (cruiseSpeed == 0)
            craterCheckTick = now + 10 * f;
        else
            craterCheckTick = now + 8 * (craterGap - 1000 > 0 ? craterGap - 1000 : 0) / cruiseSpeed + 2;
    }
    // 3.
    if (vehicleFlags & kVehicleGivingWay) {
        // avoidN cannot be 0 here, as the flag was cleared above and is set only together with the
        // count. The vector runs from this vehicle to the mean position of those it yields to, so
        // it points at them.
        away[0] = static_cast<int32_t>(avoidX / avoidN - me.x);
        away[1] = static_cast<int32_t>(avoidZ / avoidN - me.z);
        vehicleCheckTick = now + (speed < PerTick(270) ? 2 * f : 2);
    } else if (cruiseSpeed == 0) {
        vehicleCheckTick = now + 2 * f;
    } else {
        // With cruiseSpeed 80 and nothing near, smallest stays 5280 and the next run comes 8 *
        // 4280 / 80 + 2 = 430 ticks later.
        vehicleCheckTick = now + 8 * (smallest - 1000 > 0 ? smallest - 1000 : 0) / cruiseSpeed + 2;
    }
    // The crater scan runs only inside this method, so the next run must not come later than the
    // scan is due.
    if (vehicleCheckTick > craterCheckTick)
        vehicleCheckTick = craterCheckTick;
}

// A new crater: every wheeled vehicle within reach checks the ground at
// its next tick.
void NoteGroundChanged(CWorldObject* crater) {
    if (!crater)
        return;
    const int32_t now = EffectTick();
    for (int16_t i = 0; i < VehicleCount(); ++i) {
        CIVehicle* v = VehicleAt(i);
        if (std::abs(v->placement.position.x - crater->placement.position.x) > kAvoidReach)
            continue;
        // Both ticks must be reset: the first makes the crater scan due, the second brings forward
        // the run of Avoidance that contains it.
        v->GroundChanged();
        v->vehicleCheckTick = now;
    }
}

} // namespace sim
