// The computer pilot's flight modes: route and leg flight, the altitude and
// heading hold, take-off, taxi and landing at bases, and putting the route
// aside while a base path is flown.  Every mode steers through the
// primitives of PilotSteering.cpp.
#include "engine/aircraft/Aircraft.h"

#include "engine/core/AtomPool.h"
#include "engine/core/EngineState.h"
#include "engine/core/FixedMath.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/WaypointPath.h"
#include "engine/objects/Base.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// The search distance that take-off, landing and parking all hand to FindNearestBase, so they look
// equally far for a base.
inline constexpr int32_t kBaseReach = 422400;

uint32_t Now() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

// Never 0, so callers may divide by it. Speeds are held per tick as knots x 270 / f: 120 knots is
// 32400 / f, or 1620 at 20 ticks a second.
int32_t F() {
    return TicksPerSecond() > 0 ? TicksPerSecond() : 1;
}

// Octagonal distance in x and z: the larger plus a quarter of the smaller.
int32_t PlaneDistance(const WorldPoint& a, const WorldPoint& b) {
    const int32_t dx = std::abs(a.x - b.x), dz = std::abs(a.z - b.z);
    return dx > dz ? dx + dz / 4 : dz + dx / 4;
}

// A horizontal unit vector (Fix14) from a to b; (0, 0) when they coincide.
void Direction(const WorldPoint& a, const WorldPoint& b, int16_t out[2]) {
    int32_t dx = b.x - a.x, dz = b.z - a.z;
    // Both differences get the same shift, so the direction is kept; sizing it for twice the
    // larger one keeps the sum of squares and the << 14 below within 32 bits. For (300, 400) the
    // length is 500 and the result (9830, 13107).
    const int16_t k = ShiftToFit15(std::max(std::abs(dx), std::abs(dz)) * 2);
    dx >>= k;
    dz >>= k;
    const int32_t l = ISqrt(dx * dx + dz * dz);
    out[0] = l ? static_cast<int16_t>((dx << 14) / l) : int16_t{0};
    out[1] = l ? static_cast<int16_t>((dz << 14) / l) : int16_t{0};
}

int32_t SurfaceUnder(CAircraft* a) {
    // Height() is the clearance over the surface, so subtracting it from the aircraft's own y
    // gives the surface's y.
    return a->placement.position.y - a->Height();
}

// The point before the cursor: the last one when the cursor is on the first,
// the first one without a cursor.
const WorldPoint* PreviousPoint(const CWaypointPath* p) {
    if (!p || p->pointCount == 0)
        return nullptr;
    if (!p->cursor)
        return p->points;
    if (p->cursor == p->points)
        return p->points + p->pointCount - 1;
    return p->cursor - 1;
}

// The ticks of a "time" keyword: h x 3600 f, plus m x 60 f with a second
// value, plus s x f with a third, kept within the signed 32-bit range the
// take-off's wait compares in (a negative sum waits for nothing).
uint32_t TakeOffTicks(const Property& p, int32_t f) {
    const int64_t scale[3] = {3600, 60, 1};
    int64_t ticks = 0;
    const int n = std::min<int>(p.valueCount(), 3);
    // The sum is 64-bit so that large hours cannot overflow before the clamp. Values 1 and 30 at
    // 20 ticks a second give 72000 + 36000 = 108000 ticks; a fourth value is ignored.
    for (int i = 0; i < n; ++i)
        ticks += int64_t(p.intValue(i)) * scale[i] * f;
    return static_cast<uint32_t>(std::clamp<int64_t>(ticks, 0, INT32_MAX));
}

} // namespace

bool CAircraft::ComputerFlown() const {
    return controller && !controller->player;
}

// The entries are applied in list order and a later one overwrites an earlier one. Entries without
// the value they need are passed over.
void CAircraft::ApplyPilotKeywords(const PropertyList& entries) {
    const KeywordAtoms& k = Keywords();
    const int32_t f = F();
    for (const Property p : entries) {
        const uint16_t keyword = p.keyword();
        if (keyword == kNoAtom)
            continue;
        const bool has = p.valueCount() >= 1;
        if (keyword == k.alt && has) {
            // Mode 1 is an absolute altitude, which FlyLeg still keeps 4000 above the surface;
            // mode 2 is a height over the surface beneath the aircraft.
            pilot.altitudeMode = 1;
            pilot.altitude = p.intValue(0) * 10;
        } else if (keyword == k.TFR && has) {
            pilot.altitudeMode = 2;
            pilot.altitude = p.intValue(0) * 10;
        } else if (keyword == k.vel && has) {
            pilot.speed = static_cast<uint16_t>(p.intValue(0) * 270 / f);
        } else if (keyword == k.time && has) {
            // Hours, then minutes and seconds when given: the tick the
            // take-off waits for.  Only a take-off reads it, so "takeOff"
            // stands before it.
            if (pilot.Mode() == kPilotTakeOff)
                pilot.takeOffTime = TakeOffTicks(p, f);
        } else if (keyword == k.Vr && has) {
            if (pilot.Mode() == kPilotTakeOff)
                pilot.rotationSpeed = static_cast<uint16_t>(std::clamp(p.intValue(0), 0, 65535) * 270 / f);
        } else if (keyword == k.takeOff) {
            // Starting a take-off resets the wait and the rotation speed, so a "time" or "Vr"
            // counts only when it follows in the list.
            pilot.SetMode(kPilotTakeOff);
            pilot.subState = 0;
            pilot.takeOffTime = 0;
            pilot.rotationSpeed = static_cast<uint16_t>(32400 / f);  // 120 knots
        } else if (keyword == k.taxi) {
            pilot.SetMode(kPilotTaxi);
            pilot.subState = 0;
        } else if (keyword == k.land) {
            pilot.SetMode(kPilotLand);
            pilot.subState = 0;
        }
    }
}

void CAircraft::PathChanged(int16_t advance) {
    // The base class goes first, so the test below sees the path as that call leaves it.
    CPhysicalObject::PathChanged(advance);
    // A path without points ends the mode it was flown in.
    if (path && path->pointCount == 0) {
        pilot.SetMode(kPilotRoute);
        pilot.subState = 0;
    }
}

// Puts the current path aside and leaves path null for the caller to fill. Only the first call
// stores the route; with one already saved, the current path is a base path and is released.
// Landing relies on this: it saves the route for the runway path, then calls again for the parking
// path without losing the route.
void CAircraft::SaveRoute() {
    if (pilot.mode & kPilotRouteSaved) {
        CWaypointPath::Release(path);
    } else {
        pilot.savedRoute = path;
    }
    path = nullptr;
    pilot.mode |= kPilotRouteSaved;
}

void CAircraft::ResumeRoute() {
    if (!(pilot.mode & kPilotRouteSaved))
        return;
    // The base path must be released before path is overwritten, and savedRoute is cleared so that
    // the route has one owner again.
    CWaypointPath::Release(path);
    path = pilot.savedRoute;
    pilot.savedRoute = nullptr;
    pilot.mode = static_cast<uint8_t>(pilot.mode & ~kPilotRouteSaved);
    ClearFlapsAndBrakes();
    if (path && path->cursor) {
        // The leg restarts from defaults: 200 knots, and an altitude of 0 that FlyLeg raises to
        // 4000 above the surface.
        pilot.altitudeMode = 1;
        pilot.altitude = 0;
        pilot.speed = static_cast<uint16_t>(54000 / F());
        pilot.displayValue = 1000000000;
        pilot.mode = 0;
        pilot.subState = 0;
        // Re-enters the point the route was left at. It comes after the defaults, so that anything
        // it sets in the pilot record is not overwritten by them.
        path->SkipTo(this, path->CursorIndex());
    }
}

void CAircraft::FlyMode() {
    if (!(switches & kSwAutopilot))
        SetAutopilot(1);
    switch (pilot.Mode()) {
    case kPilotRoute: FlyRoute(); break;
    case kPilotTakeOff: FlyTakeOff(); break;
    case kPilotTaxi: Taxi(); break;
    case kPilotLand: Land(); break;
    default: break;
    }
}

void CAircraft::FlyRoute() {
    if (!path || !path->cursor) {
        SetRouteMode(0);
        return;
    }
    // Larger aircraft count a point as reached from further away, which leaves them more room to
    // turn.
    const int32_t near = radius <= 700 ? 15000 : 25000;
    int32_t d = PlaneDistance(placement.position, *path->cursor);
    if (d < near) {
        FollowPath();
        // FollowPath can end or replace the path, so the cursor is tested again and the distance
        // measured to the new point.
        if (!path || !path->cursor)
            return;
        d = PlaneDistance(placement.position, *path->cursor);
    }
    FlyLeg(d);
}

void CAircraft::FlyLeg(int32_t d) {
    if (!path || !path->cursor)
        return;
    const WorldPoint point = *path->cursor;
    const int32_t surface = SurfaceUnder(this);
    int32_t target = pilot.altitude;
    if (pilot.altitudeMode == 2) {
        target = pilot.altitude + surface;
    } else if (target < surface + 4000) {
        // An absolute altitude too close to the ground is lifted: 0 over a surface at 1000 becomes
        // 5000.
        target = surface + 4000;
    }
    // The distance is scaled by the same shift ClimbToPoint applies to the differences, so it can
    // serve there as the divisor that makes them a Fix14 direction.
    const int16_t k = static_cast<int16_t>(1 + ShiftToFit15(d));
    const int32_t pull = constants ? constants->pullConstant : 0;
    ClimbToPoint(point, target - placement.position.y, ClimbRateLimit6(), 4096, k, d >> k, 1, pull);
    SetSpeed(pilot.speed);
}

void CAircraft::HoldAltitudeHeading() {
    const uint32_t now = Now();
    const int32_t f = F();
    // A hold that never ran begins too: at tick 0 the gap to the record's
    // "never" (-1) is only 1, and the hold would keep a height of 0.
    if (now - pilot.lastHoldTick > 1 || pilot.lastHoldTick == 0xFFFFFFFFu) {
        pilot.heldAltitude = placement.position.y;
        pilot.heldHeading[0] = placement.matrix.m[2][0];
        pilot.heldHeading[1] = placement.matrix.m[2][2];
        pilot.heldSpeed = static_cast<uint16_t>(std::max<int32_t>(airspeed, 40500 / f));
        for (int16_t& m : pilot.memory)
            m = 0;
    }
    pilot.lastHoldTick = now;
    int32_t target = pilot.heldAltitude;
    const int32_t floor = SurfaceUnder(this) + 2500;
    if (target < floor)
        target = floor;
    if (now - creationTick < 10)
        StartEnginesNow();
    // Height error x 4, less the present vertical speed as damping. 500 too low in level flight
    // asks for 2000; already climbing at 400 it asks for 1600. From an error of 1024 in level
    // flight the limit of 4096, a slope of one in four, applies.
    int32_t v = (target - placement.position.y) * 4 - (velocity.y & ~3);
    v = std::clamp(v, -4096, 4096);
    FlyToward(pilot.heldHeading[0], pilot.heldHeading[1], v, ClimbRateLimit6(), 1, 4096);
    SetSpeed(pilot.heldSpeed);
}

// Steps through waiting (0), engine start and taxiing out (1), the ground roll (2) and the
// climb-out (3). Returns 1 when the take-off is complete or an engine has failed or burns, 0 while
// it goes on; FlyMode ignores the result and simply calls again.
int16_t CAircraft::FlyTakeOff() {
    const int32_t f = F();
    PilotRecord& q = pilot;
    const uint32_t now = Now();
    // Without a "Vr" the aircraft rotates at 160 knots.
    const int32_t rotate = q.rotationSpeed ? q.rotationSpeed : 43200 / f;
    switch (q.subState) {
    case 0:
        // The signed difference stays right when the tick counter wraps. An aircraft already doing
        // 85 knots does not wait.
        if (static_cast<int32_t>(now - q.takeOffTime) < 0 && airspeed < 22950 / f)
            return 0;
        // An aircraft created in the air would fall while its engines spin up, so they run at once
        // and the gear is set to state 0.
        if (now - creationTick <= 10 && Height() > 250) {
            StartEnginesNow();
            gearState = 0;
            PoseGear();
        }
        q.subState = 1;
        [[fallthrough]];
    case 1: {
        for (int i = 0; i < engineCount; ++i) {
            if (engines[i].flags & (kEngFailed | kEngBurning))
                return 1;
        }
        StartEngines();
        // One running engine is enough, and an aircraft without engines counts as running, or it
        // would wait here for ever.
        bool running = engineCount == 0;
        for (int i = 0; i < engineCount; ++i)
            running = running || (engines[i].flags & kEngRunning);
        if (!running)
            return 0;
        CWorldObject* base = FindNearestBase(placement.position, kBaseReach);
        // Only a slow aircraft with a route looks for a taxiway; at 85 knots or more it is already
        // rolling and goes straight to the take-off run.
        if (base && airspeed < 22950 / f && path) {
            const WorldPoint* from = PreviousPoint(path);
            auto* taxiway = new CWaypointPath();
            const int16_t segment = taxiway && from ? BaseTaxiwayPath(base, *from, this, taxiway) : -1;
            if (segment >= 0) {
                // The previous point was read from the route before this call, which sets path to
                // null. From here path owns the taxiway; in the failing case it is deleted below.
                SaveRoute();
                path = taxiway;
                path->SkipTo(this, segment);
                return 0;
            }
            delete taxiway;
        }
        q.subState = 2;
        q.heldDirection[0] = placement.matrix.m[2][0];
        q.heldDirection[1] = placement.matrix.m[2][2];
        return 0;
    }
    case 2:
        // 500 knots is far above the speed on the ground, which keeps the throttles fully open.
        // The controls stay centred until the rotation speed is reached.
        SetSpeed(135000 / f);
        if (airspeed < rotate) {
            flapCommand = 127;
            SetCommands(0, 0, 0);
            return 0;
        }
        q.subState = 3;
        q.heldDirection[0] = placement.matrix.m[2][0];
        q.heldDirection[1] = placement.matrix.m[2][2];
        return 0;
    case 3: {
        // A climb of 5900 in Fix14 is a slope of 0.36, about 20 degrees, along the heading stored
        // at rotation. Ground avoidance is off, since below 2000 it would add its own pull-up to
        // every take-off.
        FlyToward(q.heldDirection[0], q.heldDirection[1], 5900, ClimbRateLimit6(), 0, 4096);
        SetSpeed(135000 / f);
        const int32_t h = Height();
        // A positive gearState is the extended gear; negating it starts the retraction, and the
        // sign test makes this happen once.
        if (h > 500 && gearState > 0)
            gearState = static_cast<int8_t>(-gearState);
        if (h > 2000) {
            flapCommand = 0;
            q.SetMode(kPilotRoute);
            q.subState = 0;
            return 1;
        }
        return 0;
    }
    default:
        return 1;
    }
}

// Steers along the segment from the previous point to the cursor. subState 0 prepares a segment, 1
// drives toward its line, 2 follows it and 3 lines up with it at the last point. Each tick ends
// either in an early return or in the steering and speed choice at the bottom.
void CAircraft::Taxi() {
    const int32_t f = F();
    PilotRecord& q = pilot;
    auto brakes = [&](int8_t b) {
        for (int i = 0; i < legCount; ++i)
            legs[i].brakeCommand = b;
    };
    // 1. Nowhere to go: stop the engines and park.
    if (!path || !path->cursor) {
        StopEngines();
        // The aircraft stays in the moving mode while its engines wind down, because kModeStopped
        // would end the ticks that wait for them here.
        SetMode(kModeMoving);
        brakes(96);
        bool busy = false;
        for (int i = 0; i < engineCount; ++i)
            busy = busy || (engines[i].flags & (kEngRunning | kEngStopping));
        if (!busy) {
            SetMode(kModeStopped);
            SetRouteMode(0);
            // Route mode off cleared the brakes (the autopilot going off and
            // the route given back both do); the parked aircraft holds them
            // on, as the parked branch of the computer pilot's tick does:
            // once it has come to rest that tick no longer runs.
            brakes(96);
        }
        return;
    }
    // 2. Another aircraft in the way.
    if (q.avoidance[0] != 0 || q.avoidance[1] != 0) {
        SetSpeed(0);
        brakes(96);
        if (q.continueOn && path->AtLastPoint())
            FollowPath();
        return;
    }
    const uint32_t now = Now();
    // Brakes change by 2 a tick, so 96 takes 48 ticks to release. The direction follows
    // speedBrakeDrag, which SetSpeed leaves at 0 unless it wants to slow down, so SetSpeed has to
    // be called first.
    auto brakeStep = [&] {
        for (int i = 0; i < legCount; ++i) {
            int32_t b = legs[i].brakeCommand;
            b = speedBrakeDrag == 0 ? (b > 2 ? b - 2 : (b < -2 ? b + 2 : 0)) : std::min(b + 2, 127);
            legs[i].brakeCommand = static_cast<int8_t>(b);
        }
    };
    // 3. Rolling on to the next turn.
    if (static_cast<int32_t>(q.holdUntil - now) > 0) {
        SetSpeed(6750 / f);
        brakeStep();
        return;
    }
    // How far the nose leg sits ahead of the aircraft's origin. It serves as the distance for
    // joining the line, for reaching a point and for placing the nose point.
    int32_t L = 0;
    for (int i = 0; i < legCount; ++i) {
        if (legs[i].flags & kLegNose)
            L = legs[i].anchor[2];
    }
    if (radius < 700)
        L += 30;
    const WorldPoint* prev = PreviousPoint(path);
    const WorldPoint cur = *path->cursor;
    int16_t dir[2] = {};
    Direction(*prev, cur, dir);
    const Fix14(&m)[3][3] = placement.matrix.m;
    int32_t aim[2] = {};
    int32_t remaining = 0;
    if (q.subState == 0) {
        // 4. The segment's normal.
        q.segmentDirection[0] = static_cast<int16_t>(-dir[1]);
        q.segmentDirection[1] = dir[0];
        q.subState = 1;
    }
    if (q.subState == 1) {
        // 5. Joining the segment along its normal.
        const int32_t l = LineDistance(prev, &cur, &placement.position);
        if (l >= L) {
            // The cross product tells which side of the line the aircraft is on. With dir (0,
            // 16384) and the aircraft at greater x than prev, side is positive and the aim becomes
            // (-16384, 0), straight back to the line. The >> 4 leaves room in 32 bits for the
            // products.
            const int32_t side = ((placement.position.x - prev->x) >> 4) * dir[1] -
                                 ((placement.position.z - prev->z) >> 4) * dir[0];
            const int32_t s = side > 0 ? -1 : 1;
            aim[0] = s * dir[1];
            aim[1] = -s * dir[0];
            remaining = PlaneDistance(placement.position, cur);
        } else {
            // Near enough to the line: the test below already sees 2, so following starts in this
            // same tick.
            q.subState = 2;
            q.segmentDirection[0] = dir[0];
            q.segmentDirection[1] = dir[1];
        }
    }
    int32_t headingError = 0;
    if (q.subState >= 2) {
        // 6. Following: the aim point 200 past the nose point's place on the
        //    segment.
        const WorldPoint nose{placement.position.x + ((m[2][0] * L) >> 14), placement.position.y,
                              placement.position.z + ((m[2][2] * L) >> 14)};
        // The nose is projected on the segment. With prev at (0, 0), dir (0, 16384) and the nose
        // at (50, 1000), along is 1200, the aim point (0, 1200) and the aim (-50, 200): mostly
        // forward, a little toward the line.
        const int32_t along = ((nose.x - prev->x) * dir[0] + (nose.z - prev->z) * dir[1]) / 16384 + 200;
        const int32_t px = prev->x + ((dir[0] * along) >> 14), pz = prev->z + ((dir[1] * along) >> 14);
        aim[0] = px - nose.x;
        aim[1] = pz - nose.z;
        if (q.subState == 2) {
            remaining = PlaneDistance(placement.position, cur);
            if (remaining < L) {
                if (!path->AtLastPoint()) {
                    // prev, cur and dir describe the old segment after this, so the tick ends here
                    // and the next one starts from the new cursor.
                    FollowPath();
                    q.segmentDirection[0] = dir[0];
                    q.segmentDirection[1] = dir[1];
                    return;
                }
                if (q.continueOn) {
                    FollowPath();
                    return;
                }
                q.subState = 3;
            }
        }
        if (q.subState == 3) {
            remaining = 1510;
            // The sine of the angle between nose and segment in Fix14: 32 is about 0.1 degree,
            // 1144 about 4 degrees.
            headingError = (m[2][0] * dir[1] - m[2][2] * dir[0]) >> 14;
            if (std::abs(headingError) < 32) {
                FollowPath();
                // The velocity is laid along the nose, which removes sideways drift. Velocity
                // components carry four times the scale of airspeed, hence >> 12 and not >> 14.
                velocity.x = (m[2][0] * airspeed) >> 12;
                velocity.z = (m[2][2] * airspeed) >> 12;
                return;
            }
            if (std::abs(headingError) < 1144) {
                // Turned in place toward the segment's direction.
                Fix14* fw = placement.matrix.m[2];
                for (int axis = 0; axis < 2; ++axis) {
                    const int i = axis == 0 ? 0 : 2;
                    const int32_t diff = dir[axis] - fw[i];
                    // Large errors close by 1/64 a tick and small ones by at most 4: 640 moves 10,
                    // 100 moves 4, 3 moves 3. No step passes its target.
                    const int32_t step = std::abs(diff) > 256 ? diff / 64 : std::clamp(diff, -4, 4);
                    fw[i] = static_cast<Fix14>(fw[i] + step);
                }
                // The right axis is rebuilt perpendicular to the changed forward axis, or the
                // matrix would skew in the x-z plane.
                placement.matrix.m[0][0] = fw[2];
                placement.matrix.m[0][2] = static_cast<Fix14>(-fw[0]);
                aileronCommand = 0;
                rudderCommand = 0;
                SetSpeed(6750 / f);
                brakeStep();
                return;
            }
        }
    }
    // 7. Steering by the bearing of the aim vector in the body's x-z plane.
    elevatorCommand = 0;
    const int32_t bx = (aim[0] * m[0][0] + aim[1] * m[0][2]) >> 14;
    const int32_t bz = (aim[0] * m[2][0] + aim[1] * m[2][2]) >> 14;
    // Both components take the same shift, so their ratio, and with it the bearing, survives the
    // cut to 16 bits.
    const int32_t sx = bx >> ShiftToFit15(std::max(std::abs(bx), std::abs(bz)) * 2);
    const int32_t sz = bz >> ShiftToFit15(std::max(std::abs(bx), std::abs(bz)) * 2);
    const int32_t bearing = static_cast<int16_t>(Atan2B(static_cast<int16_t>(sx), static_cast<int16_t>(sz)));
    // A bearing of 7800 gives a command of 100; from 9906 on it is full deflection.
    const int32_t command = std::clamp(bearing / 78, -127, 127);
    aileronCommand = static_cast<int8_t>(command);
    rudderCommand = static_cast<int8_t>(command);
    // The room left before the point once the nose leg and a margin of 150 are taken off. It
    // selects between running, slowing down and creeping.
    const int32_t g = remaining - (L + 150);
    const int32_t ac = std::abs(command);
    if (g >= 1501) {
        if (ac < 32) {
            SetSpeed(6750 / f);
            if (ac < 5 && std::abs(headingError) < 1144) {
                // Steering may rest for up to half a second, but less when the slowing zone is
                // near. At 20 ticks a second and airspeed 337, a g of 1600 gives 4 ticks, while
                // 2500 would give 47 and is cut to 10.
                const int32_t hold = airspeed > 0 ? std::min<int32_t>(f / 2, (g - 1500) * 16 / airspeed) : f / 2;
                q.holdUntil = now + static_cast<uint32_t>(hold);
            }
        } else {
            SetSpeed(1620 / f);
        }
    } else if (g >= 0) {
        // Slows from 25 to 6 knots over the last 1500. At 20 ticks a second that is 337 down to
        // 81, and a g of 750 gives 209. In a sharp turn it is 6 knots throughout.
        SetSpeed(ac > 31 ? 1620 / f : 1620 / f + (6750 / f - 1620 / f) * g / 1500);
    } else {
        SetSpeed(1080 / f);
    }
    brakeStep();
}

// The speed rises with the square root of gravity, mass and the air density divisor and falls with
// the root of the wings' force scale: four times the scale halves it. Without a scenario gravity
// counts as 0, and so does the result.
uint16_t CAircraft::ApproachSpeed() {
    const CScenario* s = CurrentScenario();
    const int32_t gravity = s ? s->gravity[0] : 0;
    const int32_t D = AirDensityDivisor(placement.position.y);
    // Damaged or lost wings may leave no lift at all: the sum is kept at
    // least 1, so the aircraft approaches at the fastest speed it can hold.
    int32_t scale = (surfaceCount > 0 ? surfaces[0].forceScale : 0) + (surfaceCount > 1 ? surfaces[1].forceScale : 0);
    if (scale < 1)
        scale = 1;
    // Taking the roots separately and multiplying in 64 bits avoids one huge product under a
    // single root; the quotient is then capped to fit the 16-bit result.
    const int64_t num = int64_t{ISqrt(std::max(0, gravity) << std::min<int>(massShift + 8, 22))} *
                        ISqrt(std::max(0, int32_t{mass}) * D * 5);
    const int64_t den = std::max<int32_t>(1, ISqrt(std::min<int64_t>(int64_t{scale} * 3686, 0x7FFFFFFF)));
    return static_cast<uint16_t>(std::min<int64_t>(num / den, 0xFFFF));
}

// subState 0 picks a runway, 1 flies the approach, 2 flares and rolls out, 3 breaks off and 4
// looks for parking. States that leave the switch by break pass the collision check at the end,
// which can send them to 3.
void CAircraft::Land() {
    const int32_t f = F();
    PilotRecord& q = pilot;
    const uint32_t now = Now();
    // While no route is put aside, path is still the route, and its cursor is moved on before the
    // runway path takes its place.
    if (!(q.mode & kPilotRouteSaved) && path && path->cursor)
        FollowPath();
    const int32_t pull = constants ? constants->pullConstant : 0;
    const bool avoiding = q.avoidance[0] != 0 || q.avoidance[1] != 0;
    switch (q.subState) {
    case 0: {
        if (now - creationTick <= 10 && Height() > 250)
            StartEnginesNow();
        else
            StartEngines();
        CWorldObject* base = FindNearestBase(placement.position, kBaseReach);
        auto* runway = base ? new CWaypointPath() : nullptr;
        uint32_t* claim = runway ? BaseTakeoffRunway(base, this, runway) : nullptr;
        // The claim is null without a base or runway path as well. Fewer than two points give no
        // runway direction, so the aircraft returns to route flight.
        if (!claim || !runway->cursor || runway->pointCount < 2) {
            delete runway;
            q.SetMode(kPilotRoute);
            q.subState = 0;
            return;
        }
        // The threshold is the point before the one down the runway; a
        // runway path whose cursor is on its first point starts there.
        if (runway->cursor == runway->points)
            runway->cursor = runway->points + 1;
        SaveRoute();
        path = runway;
        const WorldPoint& t = path->cursor[-1];
        q.threshold[0] = t.x;
        q.threshold[1] = t.y;
        q.threshold[2] = t.z;
        // The surface is searched from 100000 above the threshold; touchdownHeight is added so
        // that the target is the aircraft's own height when its wheels touch.
        q.thresholdHeight = HighestSurfaceBelow(t.x, t.y + 100000, t.z, nullptr, nullptr, nullptr, 0) +
                            (constants ? constants->touchdownHeight : 0);
        // Runs from the point down the runway back to the threshold, so it points outward, toward
        // arriving aircraft.
        Direction(*path->cursor, t, q.approachDirection);
        // The tangent of 3 degrees in Fix14, about 859: the height of the glide path for each unit
        // of distance.
        q.glideFactor = static_cast<int16_t>(int32_t{SinB(546)} * 16384 / CosB(546));
        q.verticalCommand = 0;
        q.flareCounter = 0;
        q.approachSpeed = ApproachSpeed();
        q.subState = 1;
        // A nonzero stamp less than 60 seconds old means the runway is taken, and this aircraft
        // breaks off without renewing it. Otherwise it writes its own tick as the claim.
        if (now - *claim < static_cast<uint32_t>(60 * f) && *claim != 0)
            q.subState = 3;
        else
            *claim = now;
        return;
    }
    case 1: {
        const WorldPoint t{q.threshold[0], q.threshold[1], q.threshold[2]};
        const int32_t d = PlaneDistance(placement.position, t);
        const int16_t k = ShiftToFit15(d + 40000);
        // The extended centre line through the threshold, away from the runway.
        const int32_t rx = (placement.position.x - t.x) >> k, rz = (placement.position.z - t.z) >> k;
        const int32_t a0 = q.approachDirection[0], a1 = q.approachDirection[1];
        const int32_t along = (rx * a0 + rz * a1) >> 14;   // from the threshold outward
        const int32_t across = (rx * a1 - rz * a0) >> 14;
        const int32_t l = std::abs(across) << k;
        const int32_t move = (l < 20000 ? 20000 : l) >> k;
        // The aim point lies on the centre line, closer to the threshold than the aircraft by its
        // sideways offset, which gives a 45 degree intercept: 100000 out and 30000 aside aims at
        // 70000 out. Near the line it leads by 20000, and it never passes the threshold.
        const int32_t at = along - move > 0 ? along - move : 0;
        const WorldPoint aim{t.x + ((a0 * at) >> 14 << k), t.y, t.z + ((a1 * at) >> 14 << k)};
        SetSpeed(q.approachSpeed);
        if (d < 10000) {
            // Close in, the landing goes on only within 600 of the centre line and with the gear
            // out.
            if (l < 601 && gearState > 0) {
                q.subState = 2;
            } else {
                FollowPath();
            }
            break;
        }
        if (airspeed < 54000 / f) {
            flapCommand = 127;
            // Either a retracted or a retracting gear is turned positive to extend; one already
            // positive is left alone.
            if (gearState <= 0)
                gearState = static_cast<int8_t>(gearState < 0 ? -gearState : 1);
        }
        const int32_t foot = std::max(along, 0) << k;
        // The height error against the glide path: 40000 out, the path is about 2100 above
        // thresholdHeight. Past the threshold foot is 0 and the target stays at thresholdHeight.
        q.verticalCommand = static_cast<int32_t>((int64_t{foot} * q.glideFactor) >> 14) - placement.position.y +
                            q.thresholdHeight;
        // Ground avoidance works only beyond 50000; closer in it would pull the aircraft up from
        // the descent it is meant to make.
        ClimbToPoint(aim, q.verticalCommand, ClimbRateLimit6(), 3184, k, d > 50000 ? 1 : 0, pull);
        break;
    }
    case 2: {
        // The surface height cancels out, so this compares the aircraft's y with thresholdHeight:
        // at most 1000 above it the landing goes on.
        if (Height() - (q.thresholdHeight - SurfaceUnder(this)) <= 1000) {
            for (int i = 0; i < engineCount; ++i) {
                if (engines[i].flags & kEngRunning)
                    engines[i].throttleCommand = -127;
            }
            speedBrakeDrag = 0;
            // While the sink rate exceeds 15 knots the counter grows, so the climb command rises
            // by 1, 2, 3 and so on up to 12 a tick. Once the sink is slow enough the command is
            // held and the counter starts over.
            if (q.verticalCommand < 2300 && velocity.y < -4 * (4050 / f)) {
                q.flareCounter = static_cast<int16_t>(std::min(q.flareCounter + 1, 12));
            } else {
                q.flareCounter = 0;
            }
            q.verticalCommand += q.flareCounter;
            FlyToward(placement.matrix.m[2][0], placement.matrix.m[2][2], q.verticalCommand, ClimbRateLimit6(), 0,
                      4096);
            bool touched = false;
            // A contact on the previous tick counts too, so the result does not depend on whether
            // the legs were updated before the pilot.
            for (int i = 0; i < legCount; ++i)
                touched = touched || now - legs[i].lastContactTick <= 1;
            if (touched) {
                for (int i = 0; i < legCount; ++i)
                    legs[i].brakeCommand = 96;
                SetSpeed(0);
                if (airspeed < 10800 / f)
                    q.subState = 4;
            }
        } else {
            FollowPath();
        }
        break;
    }
    case 3:
        if (avoiding) {
            // Climbs away at full power on the present heading; FlyToward turns from the avoidance
            // point itself while a pull-up is active.
            FlyToward(placement.matrix.m[2][0], placement.matrix.m[2][2], q.verticalCommand, ClimbRateLimit6(), 1, 0);
            SetSpeed(135000 / f);
        } else {
            FollowPath();
        }
        return;
    case 4: {
        ClearFlapsAndBrakes();
        CWorldObject* base = FindNearestBase(placement.position, kBaseReach);
        auto* parking = base ? new CWaypointPath() : nullptr;
        if (parking && BaseParkingPath(base, this, parking)) {
            // The route is already saved, so this releases the runway path and keeps the route.
            // With continueOn set, Taxi goes on at the last point without lining up first.
            SaveRoute();
            path = parking;
            q.continueOn = 1;
            q.SetMode(kPilotTaxi);
            q.subState = 0;
            return;
        }
        delete parking;
        q.SetMode(kPilotRoute);
        q.subState = 0;
        break;
    }
    default:
        break;
    }
    // Read again instead of using avoiding, since the calls in the switch may have changed it.
    if (q.avoidance[0] != 0 || q.avoidance[1] != 0)
        q.subState = 3;
}

// The computer-flown aircraft's tick: its mode while the autopilot is on,
// the hold when it flies without one, parked below 85 knots.
void ComputerPilotUpdate(CAircraft* a) {
    const int32_t f = F();
    const uint32_t now = Now();
    PilotRecord& q = a->pilot;
    // The first scan within four seconds, spread by the aircraft's id so
    // that the aircraft of a world do not all scan on one tick (a random
    // draw here would shift every later random choice of the run).
    if (!q.scanScheduled) {
        q.scanScheduled = 1;
        // With 20 ticks a second the spread is 80 ticks: id 165 scans 5 ticks from now.
        q.nextAvoidanceScan = now + static_cast<uint32_t>(a->id) % static_cast<uint32_t>(4 * f);
    }
    // The scan comes before the returns below, so it also runs while the controller waits or an
    // action is flown.
    if (static_cast<int32_t>(now - q.nextAvoidanceScan) >= 0)
        a->AvoidCollisions();
    if (a->controller && a->controller->Waiting(now))
        return;
    if (q.action != 0) {
        a->FlyAction();
        return;
    }
    if (a->switches & kSwAutopilot) {
        if (a->switches & kSwRoute) {
            a->FlyMode();
        } else if (a->airspeed >= 22950 / f) {
            a->HoldAltitudeHeading();
        } else {
            // Too slow to hold height: with the autopilot off, the next tick reaches the parking
            // branch at the end unless the speed has risen again.
            a->SetAutopilot(0);
        }
        return;
    }
    if (a->airspeed >= 22950 / f) {
        a->SetAutopilot(1);
        a->HoldAltitudeHeading();
        return;
    }
    a->SetSpeed(0);
    for (int i = 0; i < a->legCount; ++i)
        a->legs[i].brakeCommand = 96;
    a->SetMode(kModeStopped);
}

} // namespace sim
