/*
 * Drives wheeled ground vehicles along a path by working out a force for each wheel. The
 * constructor turns marked faces of the shape into contact points, wheels before hull, and derives
 * springs, damping and steering geometry from them. Each Tick eases brakes and steering toward the
 * targets set on the tick before, aims the front wheels, lets WheelPass turn the contacts into a
 * summed force, and then picks new targets from the path. WheelPass relies on wheels and contacts
 * sharing their index. Live vehicles are kept in a list that Destroy and the destructor take them
 * out of.
 */
#include "engine/objects/IVehicle.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfaceKinds.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/objects/ContactBounce.h"
#include "engine/objects/Effect.h"
#include "engine/objects/Shadow.h"
#include "engine/objects/Sparks.h"
#include "engine/objects/Spout.h"

#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

CClassRecord<CIVehicle> gVehicleClass("CIVehicle");

// The run's wheeled vehicles; a new run starts with none.
constinit CGrowList<CIVehicle*> gVehicles;

// Drops the pointers of the last run so that they aren't found through VehicleAt in the next one.
void ResetVehicles() {
    gVehicles.Clear();
}
CRunReset gVehiclesReset(&ResetVehicles);

int32_t Octagonal(int32_t x, int32_t y, int32_t z) {
    const int32_t ax = std::abs(x), ay = std::abs(y), az = std::abs(z);
    const int32_t big = ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
    return big + (ax + ay + az - big) / 4;
}

// The scenario's own surface table goes before the built-in one. The mask keeps the index within
// 16 kinds.
int16_t Grip(uint8_t kind) {
    const CScenario* s = CurrentScenario();
    return s ? s->surfaces.second[kind & 15] : kSurfaceKinds[kind & 15].grip;
}

int16_t Rolling(uint8_t kind) {
    const CScenario* s = CurrentScenario();
    return s ? s->surfaces.third[kind & 15] : kSurfaceKinds[kind & 15].rolling;
}

// Caps the square at 32 bits, so roots end at 46340, and takes a negative one as 0.
int32_t ISqrt64(int64_t n) {
    return ISqrt(static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : (n < 0 ? 0 : n)));
}

} // namespace

int16_t VehicleCount() {
    return gVehicles.Count();
}

// An index out of range gives null rather than reading past the list.
CIVehicle* VehicleAt(int16_t i) {
    return i >= 0 && i < gVehicles.Count() ? gVehicles[i] : nullptr;
}

// Says how a surface changes a wheel's contact. The sink scale is a divisor, so a larger one sinks
// more slowly: at f = 20 kinds 3 and 10 have 1350 and kind 5 has 6750. WheelPass takes the depth
// in sixteenths, so a limit of 1280 eases the penetration by at most 80, and 2560 by 160.
WheelSurfaceEffect WheelSurfaceRule(uint8_t kind, int32_t f) {
    WheelSurfaceEffect e{false, false, false, 0, 0, 0, false};
    switch (kind & 15) {
    case 0:
    case 8:
        e.bumps = true;
        break;
    case 1:
    case 6:
        // A floating wheel has its penetration set to 0 in WheelPass and gets no force at all from
        // the ground.
        e.floats = true;
        e.splash = true;
        break;
    case 3:
    case 10:
        e.sinkScale = 27000 / f;
        e.sinkLimit = 1280;
        break;
    case 4:
        e.splash = true;
        break;
    case 5:
        e.sinkScale = 135000 / f;
        e.sinkLimit = 1280;
        e.soft = true;
        e.splash = true;
        break;
    case 9:
        e.splash = true;
        // A wheel must go 320 deeper here before the ground starts to carry it.
        e.support = 320;
        break;
    case 7:
        e.sinkScale = 27000 / f;
        e.sinkLimit = 2560;
        break;
    default:
        break;
    }
    return e;
}

// The arc tangent of a 2.14 ratio of any size. AtanB is used only for ratios up to 1; a larger one
// goes through its inverse, as atan(t) is a quarter turn less atan(1 / t). For t = 32768, a ratio
// of 2, the inverse is 8192 and the result about 16384 - 4836 = 11548, or 63 degrees.
BinaryAngle AtanWide(int64_t t) {
    if (t >= -16384 && t <= 16384)
        return AtanB(static_cast<int32_t>(t));
    const int32_t inverse = static_cast<int32_t>(int64_t{16384} * 16384 / (t < 0 ? -t : t));
    const int32_t a = 16384 - static_cast<int16_t>(AtanB(inverse));
    return static_cast<BinaryAngle>(t < 0 ? -a : a);
}

// Gives each front wheel its own angle so that both roll around one centre. With a wheelbase of
// 100, a half track of 20 and a steering tangent of 0.5, R is 200: the wheels see 180 and 220 and
// turn by about 29 and 24 degrees. For a turn to the other side R is negative and the roles swap.
void AckermannAngles(BinaryAngle d, int32_t wheelbase, int32_t halfTrack, BinaryAngle* first, BinaryAngle* second) {
    if (d == 0) {
        *first = *second = 0;
        return;
    }
    int16_t s = 0, c = 0;
    SinCosB(d, &s, &c);
    const int64_t R = s ? int64_t{wheelbase} * c / s : 0;
    // A turn about a point on the axle line itself (R equal to the half
    // track) turns that wheel a quarter.
    const auto angle = [&](int64_t r) -> BinaryAngle {
        if (r == 0)
            return static_cast<BinaryAngle>(static_cast<int16_t>(d) >= 0 ? 16384 : -16384);
        return AtanWide(int64_t{wheelbase} * 16384 / r);
    };
    *first = angle(R - halfTrack);
    *second = angle(R + halfTrack);
}

// Fits an arc into a corner so that it passes the corner point at pathTolerance, then finds the
// speed and steering for it. For an angle of 16384 and a tolerance of 100, sine and cosine are
// both 11585, so R is 100 * 11585 / 4799 = 241 and the turn begins 241 before the corner.
CornerPlan PlanCornerFor(int16_t angle, int16_t pathTolerance, int16_t cruiseSpeed, int16_t gravity,
                         int32_t wheelbase, int16_t maxSteer) {
    CornerPlan p{0, 200, cruiseSpeed, maxSteer};
    const int32_t half = std::abs(int32_t{angle}) / 2;
    int16_t s = 0, c = 0;
    SinCosB(static_cast<BinaryAngle>(half), &s, &c);
    // Keeps the divisor below at 1 or more.
    if (s >= 16384)
        s = 16383;
    // An angle of 0 has no arc, and R / s would divide by zero; the plan then keeps its starting
    // values.
    if (s <= 0)
        return p;
    int64_t R = int64_t{pathTolerance} * s / (16384 - s);
    if (R > 32768)
        R = 32768;
    int64_t turnIn = int64_t{c} * R / s;
    const int32_t g = gravity > 0 ? gravity : 1;
    // The speed at which v * v is 4 * g * R / 3. With g = 12 and R = 241 it is 248 / 4 = 62.
    int32_t v = ISqrt64(int64_t{g} * R * 64 / 3) / 4;
    if (v > cruiseSpeed) {
        v = cruiseSpeed;
        // The corner allows more than the cruise speed, so the same law is solved for the radius
        // instead and the arc gets tighter. With a cruise speed of 50 and g = 12, R becomes 625 /
        // 4 = 156.
        R = (int64_t{cruiseSpeed} * cruiseSpeed * 3 / g) / 4;
        turnIn = int64_t{c} * R / s;
    }
    if (turnIn < 40)
        turnIn = 40;
    // The steering angle below divides by R.
    if (R < 10)
        R = 10;
    p.radius = static_cast<int32_t>(R);
    p.turnIn = Clamp16(turnIn);
    p.speed = static_cast<int16_t>(v);
    int32_t steer = static_cast<int16_t>(AtanWide(int64_t{wheelbase} * 16384 / R));
    if (steer > maxSteer)
        steer = maxSteer;
    if (steer < -maxSteer)
        steer = -maxSteer;
    // Worked out without regard to the side of the turn; SteerWheels uses only its size, as a
    // limit.
    p.steer = static_cast<int16_t>(steer);
    return p;
}

// Answers sideways slip with a force from the slip, its change and the change of that change. With
// the constructor's gains a slip of 10 after none gives -630 + 150 - 10 = -490, and the same slip
// again -620. It stores the history, so it must run once per contact and tick.
int32_t SlipControl(WheelRecord& w, int32_t u) {
    const int32_t change = u - w.previousSlip;
    const int32_t F = w.gain[0] * u + w.gain[1] * change + w.gain[2] * (change - w.previousSlipChange);
    w.previousSlip = Clamp16(u);
    w.previousSlipChange = Clamp16(change);
    return F;
}

CIVehicle::CIVehicle(DefinitionNode* definition, int32_t id, const Placement& placement)
    : Base(definition, id, placement), cruiseSpeed(PerTick(13500)) {
    shadow = new CShapeHandle(definition, placement);
    gVehicles.Append(this);
    SetMoving(1);
    SetDynamicPose(1);
    // Must come before the spring values, which depend on the sizeWord that InertiaQuery sets.
    UpdateMass();
    // The wheels first, then the hull points.
    const ShapeRecord* shape = definition ? definition->shapes[0] : nullptr;
    // This order makes contact i the point of wheel i, and each later index a hull point.
    wheelCount = static_cast<uint8_t>(wheelCount + AddFaceContactPoints(*this, shape, kVehicleWheelFace));
    hullCount = static_cast<uint8_t>(hullCount + AddFaceContactPoints(*this, shape, kVehicleHullFace));
    if (wheelCount) {
        wheels = static_cast<WheelRecord*>(MemAllocZero(sizeof(WheelRecord) * wheelCount));
        // Without the memory the wheel points count as hull points, as every use of the array is
        // bounded by wheelCount.
        if (!wheels)
            wheelCount = 0;
    }
    const int32_t f = EffectRate();
    const int32_t m = ((int32_t{sizeWord} << massShift) / 8);
    for (uint8_t i = 0; i < wheelCount; ++i) {
        WheelRecord& w = wheels[i];
        std::memset(&w, 0, sizeof w);
        const int32_t share = m / wheelCount;
        // Each wheel carries an equal share of the load, scaled to ticks. A share of 2000 at f =
        // 20 gives 8000, 3200 and then 640 before the shift.
        w.spring = Clamp16((((share * 80 / f) * 8 / f) * 2 / 10) >> massShift);
        // Negative on purpose: a wheel moving into the ground has a negative speed along the
        // normal, and the product then pushes it out.
        w.damping = Clamp16((((share / -15) * 80 / f) * 16 / 10) >> massShift);
        w.bumpStop = -160;
        w.gain[0] = -63;
        w.gain[1] = 15;
        w.gain[2] = -1;
        w.cosine = 16384;
        w.sine = 0;
        // The first two wheels are the front axle: they steer, and don't drive unless
        // fourWheelDrive clears the flag.
        if (i < 2)
            w.flags = kWheelSteered | kWheelNotDriven;
    }
    // Without wheels nothing carries it: it stands parked where it was put
    // (until damage wakes it) instead of falling through the ground.
    if (wheelCount == 0)
        SetMode(kModeAtRest);
    int64_t largest = 0;
    for (uint8_t a = 0; a < wheelCount; ++a) {
        for (uint8_t b = static_cast<uint8_t>(a + 1); b < wheelCount; ++b) {
            const int64_t dx = contacts[a].local[0] - contacts[b].local[0];
            const int64_t dy = contacts[a].local[1] - contacts[b].local[1];
            const int64_t dz = contacts[a].local[2] - contacts[b].local[2];
            const int64_t sq = dx * dx + dy * dy + dz * dz;
            if (sq > largest)
                largest = sq;
        }
    }
    // The greatest distance between two wheel points, which on four wheels is the diagonal. Points
    // 1600 apart across and 3200 along give 3577 sixteenths, or 223 world units.
    wheelbase = static_cast<int16_t>(ISqrt64(largest) >> 4);
    if (wheelCount >= 2) {
        // The divisor 32 halves the distance and turns sixteenths into world units at once. The
        // sign follows the order of the two wheels.
        halfTrack = static_cast<int16_t>((contacts[1].local[0] - contacts[0].local[0]) / 32);
        frontAxle[0] = static_cast<int16_t>((contacts[0].local[0] + contacts[1].local[0]) / 32);
        frontAxle[1] = 0;
        frontAxle[2] = static_cast<int16_t>((contacts[0].local[2] + contacts[1].local[2]) / 32);
        frontAxleDistance = static_cast<int16_t>(
            ISqrt64(int64_t{frontAxle[0]} * frontAxle[0] + int64_t{frontAxle[2]} * frontAxle[2]));
    }
}

CIVehicle::~CIVehicle() {
    // Destroy already removes it; this covers a vehicle deleted without being destroyed.
    gVehicles.Remove(this);
    MemFree(wheels);
    wheels = nullptr;
    delete shadow;
    shadow = nullptr;
}

void CIVehicle::BuildShapes(int16_t flag) {
    Base::BuildShapes(flag);
    // Wheel and hull faces mark contact points and are never drawn.
    HideFaceTypes(*this, 1u << kVehicleWheelFace | 1u << kVehicleHullFace);
}

void CIVehicle::InertiaQuery(int32_t inertia[9]) {
    sizeWord = DefinitionInertia(*this, inertia);
}

void CIVehicle::ApplyProperties(const PropertyList& entries) {
    Base::ApplyProperties(entries);
    const KeywordAtoms& k = Keywords();
    const int32_t f = EffectRate();
    for (const Property p : entries) {
        const uint16_t key = p.keyword();
        const uint16_t n = p.valueCount();
        if (key == k.vel && n >= 1) {
            // The value is scaled by 270 per second: 30 gives 405 at f = 20. The constructor's
            // 13500 matches a value of 50.
            cruiseSpeed = Clamp16(int64_t{p.intValue(0)} * 270 / f);
        } else if (key == k.turnAngle && n >= 1) {
            maxSteer = Clamp16((int64_t{p.intValue(0)} * 65536 / 360) / f);
        } else if (key == k.pathDist && n >= 1) {
            pathDist = Clamp16(int64_t{10} * p.intValue(0));
        } else if (key == k.wait && n >= 1) {
            const int64_t h = p.intValue(0), m = n >= 2 ? p.intValue(1) : 0, s = n >= 3 ? p.intValue(2) : 0;
            // Counted from the moment the property is applied: "0 1 30" is 90 seconds, so 1800
            // ticks at f = 20.
            startTick = static_cast<int32_t>(EffectTick() + (3600 * h + 60 * m + s) * f);
        } else if (key == k.rwait && n >= 1) {
            // "rwait a b" with b below a draws from the one value a.
            const int32_t a = n >= 2 ? p.intValue(0) * f : 0;
            // A single value is the upper end of a draw that starts at 0.
            const int32_t b = n >= 2 ? p.intValue(1) * f : p.intValue(0) * f;
            startTick = EffectTick() + RandomBetween(a, b < a ? a : b);
        } else if (key == k.smokeStack && n >= 3) {
            smokeStack[0] = Clamp16(int64_t{16} * p.intValue(0));
            // The second and third values change places, since the height is the middle component
            // here.
            smokeStack[1] = Clamp16(int64_t{16} * p.intValue(2));
            smokeStack[2] = Clamp16(int64_t{16} * p.intValue(1));
        } else if (key == k.fourWheelDrive) {
            if (wheelCount >= 2) {
                wheels[0].flags = static_cast<uint8_t>(wheels[0].flags & ~kWheelNotDriven);
                wheels[1].flags = static_cast<uint8_t>(wheels[1].flags & ~kWheelNotDriven);
            }
        } else if (key == k.avoid && n >= 1) {
            if (p.intValue(0) != 0)
                vehicleFlags |= kVehicleAvoidance;
            else
                vehicleFlags = static_cast<uint8_t>(vehicleFlags &
                                                    ~(kVehicleAvoidance | kVehicleGivingWay | kVehicleStopForVehicle));
        }
    }
}

bool CIVehicle::WaitUntil(uint32_t* tick) const {
    *tick = static_cast<uint32_t>(startTick);
    return true;
}

// The middle of the front axle in world axes, dropped to height 0 for use in the ground plane.
WorldPoint CIVehicle::FrontAxle() const {
    const auto& m = placement.matrix.m;
    WorldPoint p = placement.position;
    p.x += (frontAxle[0] * m[0][0] + frontAxle[1] * m[1][0] + frontAxle[2] * m[2][0]) >> 14;
    p.z += (frontAxle[0] * m[0][2] + frontAxle[1] * m[1][2] + frontAxle[2] * m[2][2]) >> 14;
    p.y = 0;
    return p;
}

void CIVehicle::SteerWheels() {
    // One step of steer is 128 binary angle units, about 0.7 degrees. The limit is taken without
    // its sign, so it holds to both sides.
    int32_t d = int32_t{steer} * 128;
    const int32_t limit = pathMode == 4 ? std::abs(int32_t{cornerSteer}) : std::abs(int32_t{maxSteer});
    if (d > limit)
        d = limit;
    if (d < -limit)
        d = -limit;
    if (wheelCount < 2)
        return;
    BinaryAngle a0 = 0, a1 = 0;
    AckermannAngles(static_cast<BinaryAngle>(d), wheelbase, halfTrack, &a0, &a1);
    SinCosB(a0, &wheels[0].sine, &wheels[0].cosine);
    SinCosB(a1, &wheels[1].sine, &wheels[1].cosine);
}

// Forces come before decisions: the wheels act on the brake and steering targets of the previous
// tick, and those chosen at the end take effect on the next. A vehicle at rest stops after the
// sound and skips all physics.
void CIVehicle::Tick() {
    const int32_t f = EffectRate();
    const int32_t now = EffectTick();
    // 1.
    if (ListenedVehicle == this && (Class() == kClassTank || (Class() == kClassAA && speed != 0))) {
        WarningSounds().vehicleRate = static_cast<uint32_t>(2 * ((int32_t{speed} << 17) / 7200) + 65536);
        WarningSounds().vehicleSoundIndex = 7;
    }
    // 2.
    if (Mode() == kModeAtRest)
        return;
    // 3.
    Base::Tick();
    if (IsDead())
        return;
    // 4.
    for (uint8_t i = 0; i < wheelCount; ++i) {
        WheelRecord& w = wheels[i];
        const int32_t diff = w.brakeTarget - w.brake;
        // At most 32 a tick, so the 0x60 of a halt builds up over three ticks.
        w.brake = static_cast<int8_t>(w.brake + (diff > 32 ? 32 : (diff < -32 ? -32 : diff)));
    }
    {
        const int32_t diff = steerTarget - steer;
        // At most 4 steps, or 512 angle units, a tick: just under 3 degrees.
        steer = static_cast<int16_t>(steer + (diff > 4 ? 4 : (diff < -4 ? -4 : diff)));
    }
    // 5.
    SteerWheels();
    // 6.
    if (collisionState & kCollTouched)
        WheelPass();
    // 7.
    collisionState = static_cast<uint8_t>(collisionState & ~(kCollTouched | kCollPointsRotated | kCollFaceHit));
    if (IsDead())
        return;
    // 8.
    if ((vehicleFlags & kVehicleAvoidance) && now >= vehicleCheckTick)
        Avoidance();
    // 9.
    if (now < startTick)
        return;
    {
        const int64_t sq = int64_t{velocity.x} * velocity.x + int64_t{velocity.y} * velocity.y +
                           int64_t{velocity.z} * velocity.z;
        speed = static_cast<int16_t>(ISqrt64(sq) / 4);
    }
    // 10.
    if (!path || !path->cursor || path->pointCount == 0) {
        // With no path to follow it lets go of the throttle, brakes every wheel and changes to the
        // stopped mode.
        ThrottleFor(0);
        for (uint8_t i = 0; i < wheelCount; ++i)
            wheels[i].brakeTarget = 0x60;
        SetMode(kModeStopped);
        return;
    }
    // 11.
    int32_t target[2] = {0, 16384};
    int32_t distance = 0;
    Drive(target, &distance);
    SpeedControl(distance);
    // 12.
    if (vehicleFlags & kVehicleGivingWay) {
        // Giving way replaces the path's heading but keeps the speed chosen for it, unless a stop
        // flag below cuts the throttle.
        target[0] = -away[0];
        target[1] = -away[1];
    }
    if (vehicleFlags & (kVehicleStopForVehicle | kVehicleStopForCrater))
        ThrottleFor(0);
    // 13.
    for (uint8_t i = 0; i < wheelCount; ++i) {
        WheelRecord& w = wheels[i];
        if (!(vehicleFlags & kVehicleReversing))
            w.brakeTarget = 0;
        else
            w.brakeTarget = static_cast<int8_t>(w.brakeTarget + 32 > 127 ? 127 : w.brakeTarget + 32);
    }
    // 14.
    int32_t big = std::abs(target[0]) > std::abs(target[1]) ? std::abs(target[0]) : std::abs(target[1]);
    int32_t tx = target[0], tz = target[1];
    // Halving both parts keeps the direction while making them fit 16 bits: (40000, 10000) becomes
    // (10000, 2500).
    while (big > 16383) {
        tx /= 2;
        tz /= 2;
        big /= 2;
    }
    const ShortVector world{static_cast<int16_t>(tx), 0, static_cast<int16_t>(tz)};
    ShortVector body{};
    RotateByMatrix(&world, &body, &placement);
    // Read as signed first, so a target on the other side gives a negative step count instead of a
    // turn the long way round.
    steerTarget = static_cast<int16_t>(static_cast<int16_t>(Atan2B(body.x, body.z)) / 128);
    (void)f;
}

// Turns each wheel contact into a spring force along the normal and a force in the ground plane,
// both limited by the load the wheel carries, and adds them to the contact force sum in body axes.
// Hull points take the ordinary bounce. Needs the wheels' sine and cosine from SteerWheels.
void CIVehicle::WheelPass() {
    const int32_t f = EffectRate();
    const int32_t g = EffectGravity();
    const int32_t now = EffectTick();
    int16_t* sum = ContactForceSum();
    grip = 4096;
    // 1.  Each touching point, with its velocity w.
    CContactBounce bounce(*this, {});
    bounce.Pass([&](ContactRecord& r, uint8_t ci, const int16_t w[3]) {
        if (ci >= wheelCount) {
            // 5.  A hull point.
            bounce.Slots(r, w);
            return;
        }
        WheelRecord& wheel = wheels[ci];
        // 2.
        bounce.Slots(r, w, 0, 2);
        ContactSlot& slot = r.slots[1];
        int32_t pen = slot.depth < 0 ? slot.depth : 0;
        const uint8_t kind = static_cast<uint8_t>(slot.surface & 15);
        bool splash = false;
        bool soft = false;
        if (pen < 0) {
            wheel.surface = kind;
            wheel.lastContactTick = now;
            // 3.
            const WheelSurfaceEffect e = WheelSurfaceRule(kind, f);
            splash = e.splash;
            soft = e.soft;
            if (e.floats)
                pen = 0;
            if (e.bumps) {
                sinkDepth = 0;
                const int32_t scale = 54000 / f;
                // The chance of a bump grows with the speed: at f = 20 and a speed of 405 it is
                // 491 in 65536.
                if (scale > 0 && static_cast<int32_t>(Random16()) < int64_t{speed} * 3276 / scale)
                    pen -= 10;
            }
            if (e.sinkScale > 0) {
                const int32_t o = Octagonal(w[0], w[1], w[2]);
                const int32_t rnd = static_cast<int16_t>(Random16());
                // The draw is signed, so the depth wanders both ways, faster at higher speed and
                // not at all when standing. With a scale of 1350, a speed of 405 and a draw of
                // 16384 it gains 191. The depth is shared by all wheels.
                int32_t depth = sinkDepth + static_cast<int32_t>(int64_t{rnd} * o / e.sinkScale * 1280 / 32768);
                if (depth < 0)
                    depth = 0;
                if (depth > e.sinkLimit)
                    depth = e.sinkLimit;
                sinkDepth = static_cast<int16_t>(depth);
                pen += depth / 16;
                if (pen > 0)
                    pen = 0;
            }
            if (e.support) {
                pen += e.support;
                if (pen > 0)
                    pen = 0;
            }
        }
        // 4.
        if (pen < 0) {
            const int16_t n[3] = {slot.normal[0], slot.normal[1], slot.normal[2]};
            const ShortVector wn{n[0], n[1], n[2]};
            ShortVector bn{};
            RotateByMatrix(&wn, &bn, &placement);
            // a.
            const bool steered = (wheel.flags & kWheelSteered) != 0;
            // Splits the point's velocity into sideways and forward parts in the wheel's own
            // direction; the steered forces are turned back at the end of step f.
            const int32_t u = steered ? (wheel.cosine * w[0] + wheel.sine * w[2]) / 16384 : w[0];
            const int32_t along = steered ? (-wheel.sine * w[0] + wheel.cosine * w[2]) / 16384 : w[2];
            int32_t F = SlipControl(wheel, u);
            bool hard = false;
            // 1024 stands for the full grip, so beyond it the wheel slides.
            if (F > 1024 || F < -1024) {
                const int32_t mag = std::abs(F);
                // Only past 3072 does a wheel break loose entirely, and a steered one only on soft
                // ground; elsewhere it keeps some steering.
                if (mag > 3072 && !(steered && !soft)) {
                    pen -= Random16() & 31;
                    wheel.flags = static_cast<uint8_t>(wheel.flags | kWheelSkidHard);
                    hard = true;
                } else {
                    const int32_t over = (mag > 3072 ? 3072 : mag) - 1024;
                    pen -= static_cast<int32_t>((Random16() & 31) * over / 2048);
                    wheel.flags = static_cast<uint8_t>(wheel.flags | kWheelSkid);
                    // The side force is held at the full grip while the wheel also digs in a
                    // little, by up to 15 for a force of 2048.
                    F = F > 0 ? 1024 : -1024;
                }
            } else {
                wheel.flags = static_cast<uint8_t>(wheel.flags & ~(kWheelSkidHard | kWheelSkid));
            }
            // b.
            const int32_t vn = (w[0] * bn.x + w[1] * bn.y + w[2] * bn.z) / 16384;
            // Both terms are positive for a wheel pressed into the ground. A spring of 640 at a
            // penetration of -40 gives 1600 with no vertical speed.
            int64_t N = (int64_t{wheel.damping} * vn - int64_t{wheel.spring} * pen) / 16;
            if (pen < wheel.bumpStop)
                N += ((int64_t{g} * sizeWord) / 256) * (pen - wheel.bumpStop + vn) / -160;
            // The ground can push but not pull, so a fast rebound gives no load.
            if (N < 0)
                N = 0;
            // c.
            const int16_t sg = Grip(kind);
            // The vehicle keeps the lowest grip of its loaded wheels.
            if (sg < grip)
                grip = sg;
            const int64_t A = int64_t{sg} * N / 4096;
            const int64_t rolling = int64_t{Rolling(kind)} * N / 4096;
            int64_t fx = 0, fz = 0, fy = 0;
            if (hard) {
                const int32_t o = Octagonal(w[0], w[1], w[2]);
                // A sliding wheel neither steers, drives nor brakes; friction just opposes its
                // whole velocity. At a standstill there is no direction to oppose and nothing to
                // divide by.
                if (o > 0) {
                    const int64_t friction = int64_t{SurfaceFriction(kind)} * N / 4096;
                    fx = -w[0] * friction / o;
                    fy = -w[1] * friction / o;
                    fz = -w[2] * friction / o;
                }
            } else {
                // d.
                const int64_t side = int64_t{F} * A / 1024;
                // e.
                int64_t length = 0;
                const int32_t av = std::abs(along);
                const int32_t dir = along > 0 ? 1 : (along < 0 ? -1 : 0);
                const bool driven = !(wheel.flags & kWheelNotDriven);
                if (wheel.brake > 0) {
                    // Below 16 the brake fades with the speed, so it can't push a nearly standing
                    // vehicle backward. A brake of 64 with a grip of 1600 gives 800, and half of
                    // that at a speed of 8.
                    if (av < 16)
                        length = -dir * int64_t{wheel.brake} * av * A / 2048;
                    else
                        length = -dir * int64_t{wheel.brake} * A / 128;
                    if (driven)
                        length += (throttle + 127) * A / 256;
                } else if (driven && throttle > -127) {
                    // A throttle of -127 means no drive, and 127 uses nearly all of the grip.
                    length = (throttle + 127) * A / 256;
                } else {
                    length = av < 16 ? -dir * rolling * av / 16 : -dir * rolling;
                }
                // f.
                if (steered && wheel.cosine < 15825 && length < 0)
                    length = 0;
                const int32_t cs = steered ? wheel.cosine : 16384, sn = steered ? wheel.sine : 0;
                fx = (side * cs - length * sn) / 16384;
                fz = (side * sn + length * cs) / 16384;
            }
            // g.
            if (splash && sizeWord != 0 && g != 0) {
                // Six times the wheel's load over g * sizeWord / 256, so a light wheel throws up
                // nothing. The count is capped at 10 below.
                const int64_t count = (N * 1536 / sizeWord) / g;
                if (count != 0) {
                    const auto& m = placement.matrix.m;
                    WorldPoint at = placement.position;
                    at.x += ((r.local[0] * m[0][0] + r.local[1] * m[1][0] + r.local[2] * m[2][0]) >> 14) / 16;
                    at.y += ((r.local[0] * m[0][1] + r.local[1] * m[1][1] + r.local[2] * m[2][1]) >> 14) / 16;
                    at.z += ((r.local[0] * m[0][2] + r.local[1] * m[1][2] + r.local[2] * m[2][2]) >> 14) / 16;
                    const int16_t v[3] = {Clamp16(velocity.x), Clamp16(velocity.y), Clamp16(velocity.z)};
                    SpawnSparks(this, ci, at, static_cast<int16_t>(count > 10 ? 10 : count), v, n, kind, slot.colour,
                                0, true);
                }
            }
            // h.
            sum[0] = Clamp16(sum[0] + fx + N * bn.x / 16384);
            sum[1] = Clamp16(sum[1] + fy + N * bn.y / 16384);
            sum[2] = Clamp16(sum[2] + fz + N * bn.z / 16384);
        }
        // Emptied so that this contact isn't acted on again.
        slot.depth = kSlotEmpty;
    });
}

void CIVehicle::Move() {
    Base::Move();
    if (IsDead())
        return;
    // Follows the base move so the shadow gets the new pose. It lies on top of whatever carries
    // the vehicle, or at height 0 when nothing does.
    if (CShadow* s = ShadowOf(shadow); s && Mode() != kModeAtRest) {
        CWorldObject* support = supports.Empty() ? nullptr : Support();
        s->SetGroundHeight(support ? SupportSurfaceHeight(support) : 0);
        s->SetPose(placement);
    }
}

void CIVehicle::AfterPhysics() {
    Base::AfterPhysics();
}

// Any such collision is fatal, however slow: the splash is made first, while the vehicle is still
// there.
int16_t CIVehicle::CollideWith(CWorldObject*, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                               uint8_t surface) {
    StrikeSplash(*this, sizeWord, point, normal, colour, surface);
    Destroy();
    return 1;
}

// Damage above 3 wakes a parked vehicle before it is counted, since Tick skips the physics at rest
// and the hit would otherwise not move it.
int16_t CIVehicle::TakeDamage(int16_t damage, int16_t full, uint32_t ownerSlot) {
    if (damage > 3 && Mode() == kModeAtRest) {
        SetMode(kModeMoving);
        spin.Random(static_cast<int16_t>(damage < 16 ? -18 : -17));
    }
    return Base::TakeDamage(damage, full, ownerSlot);
}

// The engine sound is silenced only if this vehicle is the one listened to. Leaving the list here
// keeps a dead vehicle out of VehicleAt before its destructor runs.
void CIVehicle::Destroy() {
    if (IsDead())
        return;
    if (ListenedVehicle == this) {
        WarningSounds().vehicleRate = 0;
        WarningSounds().vehicleSoundIndex = 7;
    }
    Base::Destroy();
    if (shadow)
        shadow->Release();
    gVehicles.Remove(this);
}

} // namespace sim
