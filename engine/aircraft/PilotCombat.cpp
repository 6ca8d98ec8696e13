// How a computer-flown aircraft fights: it accepts or refuses the targets
// its sensor offers and picks an attack for each, flies the attack as a
// small state machine (the air attack with its pursuit and close-in turn,
// the gun or rocket strafing run, the guided-missile or bomb release run),
// fires the gun and starts the release program when the geometry is right,
// evades (straight flight, jinks, a vertical manoeuvre), answers missile
// warnings with decoys, and keeps clear of other aircraft.  Every action
// steers through the primitives of PilotSteering.cpp.
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/AircraftIndex.h"

#include "engine/core/FixedMath.h"
#include "engine/core/Geometry.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/objects/Weapon.h"
#include "engine/render/SceneManager.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sim {
namespace {

uint32_t Now() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

// The result is at least 1, because speeds and times below are divided by it; per-second figures
// such as 32400 / f would otherwise divide by zero at a tick rate of 0.
int32_t F() {
    return TicksPerSecond() > 0 ? TicksPerSecond() : 1;
}

int32_t Gravity() {
    const CScenario* s = CurrentScenario();
    return s ? s->gravity[0] : 0;
}

// Narrows by wrapping and does not clamp: 40000 becomes -25536. Callers use it where the value
// fits, or where a wrapping angle is wanted, as with leadPull.
int16_t I16(int32_t v) {
    return static_cast<int16_t>(v);
}

bool Airborne(CWorldObject* o) {
    CScenario* s = CurrentScenario();
    return s && s->IsAirborne(o) != 0;
}

// The velocity of a moving object (1/64 unit a tick); none for others.
const WorldPoint* VelocityOf(CWorldObject* o) {
    // Asked of the tag: a definition's initial flags can give a plain object
    // the flag kObjMovingObject.
    const CMovingObject* m = (o->flags & kObjMovingObject) ? MovingOf(o) : nullptr;
    return m ? &m->velocity : nullptr;
}

// Gives aircraft and other moving objects one scale, so the result can be added to or compared
// with airspeed directly. An object without a velocity counts as standing still.
int32_t AirspeedOf(CWorldObject* o) {
    if (CAircraft* a = AsAircraft(o))
        return a->airspeed;
    const WorldPoint* v = VelocityOf(o);
    if (!v)
        return 0;
    // 1/64 unit a tick to 1/16.
    return ApproxLength(v->x, v->y, v->z) / 4;
}

// The dot product of two Fix14 axes, >> 14.
int32_t AxisDot(const Fix14* a, const Fix14* b) {
    // For unit axes the result runs from 16384 (same direction) through 0 (square to each other)
    // to -16384 (opposite).
    return (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) >> 14;
}

// A horizontal unit vector (Fix14) from a toward b; (0, 0) when they meet.
void HorizontalDirection(const WorldPoint& a, const WorldPoint& b, int16_t out[2]) {
    int32_t dx = b.x - a.x, dz = b.z - a.z;
    // Both differences are shifted by the same count, so the direction is kept while the squares
    // and the << 14 below work on smaller numbers. With no shift, dx = 300 and dz = 400 give l =
    // 500 and the vector (9830, 13107).
    const int16_t k = ShiftToFit15(std::max(std::abs(dx), std::abs(dz)) * 2);
    dx >>= k;
    dz >>= k;
    const int32_t l = ISqrt(dx * dx + dz * dz);
    out[0] = l ? I16((dx << 14) / l) : int16_t{0};
    out[1] = l ? I16((dz << 14) / l) : int16_t{0};
}

} // namespace

// Action bookkeeping.

void CAircraft::SetAttack(uint8_t code) {
    // Choosing the attack already under way changes nothing, so the repeated calls through
    // CanEngage do not restart a run or cut off an evasion flown in between. A different code
    // replaces the current action, evasion included, and starts at phase 0.
    if (pilot.actionGroup == code)
        return;
    pilot.actionGroup = code;
    pilot.action = code;
    pilot.actionPhase = 0;
}

// Leaves actionGroup alone, which is how BackToGroup can later resume the attack. The start tick
// is what FlyAction measures straight flight and jinks against.
void CAircraft::SetEvasion(uint8_t code) {
    pilot.action = code;
    pilot.actionPhase = 0;
    pilot.actionStart = Now();
}

// The attack resumes from phase 0, not from where the evasion broke in. With no group the action
// becomes 0 and FlyAction steers nothing. Zeroing the timer ends the four-second wait in
// ChooseEvasion once the scenario is older than four seconds.
void CAircraft::BackToGroup() {
    pilot.action = pilot.actionGroup;
    pilot.actionPhase = 0;
    pilot.evasionTimer = 0;
}

// Zeroing the group matters as much as zeroing the action: SetAttack would otherwise see the same
// code and leave a finished run finished.
void CAircraft::ClearAction() {
    pilot.actionGroup = 0;
    pilot.action = 0;
    pilot.actionPhase = 0;
}

int16_t CAircraft::Senses(CWorldObject** sensing, int16_t count) {
    return Sensor()->Scan(this, sensing, count);
}

// Target acceptance and the choice of attack.

int16_t CAircraft::CanEngage(CWorldObject* target) {
    if (!target)
        return 0;
    // Speeds are in 1/16 unit a tick, so a threshold per second is divided by f. 32400 / f is 2025
    // units a second at any rate; at 30 ticks a second it is 1080.
    const int32_t f = F();
    const int16_t chosen = armament.ChooseWeaponFor(target);
    // 1. Only the gun is left.
    if (!chosen && !(CanFireGun() && OctagonalDistance(placement.position, target->placement.position) < 264000))
        return 0;
    // 2. Too slow and low, or taking off.
    if ((airspeed < 32400 / f && Height() < 1000) || pilot.Mode() == kPilotTakeOff)
        return 0;
    const bool airborne = Airborne(target);
    // 3. A fast type does not strafe ground targets with gun or rockets.
    if (constants && constants->cruiseSpeed > 81000 / f && !airborne) {
        // Guided stores with a motor and stores without a motor pass this test; the gun and
        // unguided stores with a motor are refused.
        const int16_t type = armament.chosenType;
        if (type == 0 || (HasMotor(type) && !(StoreType(type).flags & kStoreGuided)))
            return 0;
    }
    // 4. A route put aside, or an aircraft nobody flies.
    if (pilot.mode & kPilotRouteSaved)
        return 0;
    if (airborne && !((target->flags & kObjMovingObject) && MovingOf(target) && MovingOf(target)->controller))
        return 0;
    // 5.
    if (target != Sensor()->target)
        ClearAction();
    // For a target other than the sensor's present one the action was cleared just above, so even
    // the same attack code starts at phase 0. That clearing stands when ChooseAttack then refuses
    // the target.
    return ChooseAttack(target);
}

// Returns 1 to keep the target and sets the attack as a side effect. The gun and unguided motor
// stores strafe ground targets, guided ones fly the release run, and air-to-air stores, like the
// gun against an airborne target, take the air attack.
int16_t CAircraft::ChooseAttack(CWorldObject* target) {
    const int16_t type = armament.chosenType;
    const bool airborne = Airborne(target);
    if (type == 0) {
        if (!CanFireGun())
            return 0;
        if (airborne) {
            SetAttack(kActionAirAttack);
            return 1;
        }
        // The gun is spent only on ground targets it can hurt: fewer than 150 hit points and
        // armour below the gun's damage.
        if (!AttackGeometryOk(target) || target->hitPoints >= 150 || target->Armour() >= gunDamage)
            return 0;
        SetAttack(kActionStrafe);
        return 1;
    }
    if (IsAirToAir(type)) {
        SetAttack(kActionAirAttack);
        return 1;
    }
    if (HasMotor(type)) {
        if (!AttackGeometryOk(target))
            return 0;
        SetAttack((StoreType(type).flags & kStoreGuided) ? kActionReleaseRun : kActionStrafe);
        return 1;
    }
    // Bombs: the run begins once the geometry is right.
    if (AttackGeometryOk(target))
        SetAttack(kActionReleaseRun);
    // Unlike the other weapons, bombs keep the target even when the geometry is not yet right. No
    // new attack is set then, and the check FlyAction repeats each 32 ticks tries again.
    return 1;
}

// Judges whether there is room for a run by the flying time t in ticks at cruise speed. Below 4
// seconds it is too late, above 12 there is time to turn from any heading, and in between the
// target must lie within about 18 degrees of the nose (cosine 15585). Distance 60000 at cruise
// 3200 gives t = 300; at 30 ticks a second that is 10 seconds, so the nose decides.
int16_t CAircraft::AttackGeometryOk(CWorldObject* target) {
    if (airspeed == 0)
        return 0;
    const int32_t f = F();
    const int32_t cruise = constants && constants->cruiseSpeed > 0 ? constants->cruiseSpeed : airspeed;
    const int64_t t =
        int64_t{OctagonalDistance(placement.position, target->placement.position)} * 16 / std::max(cruise, 1);
    if (t < 4 * f)
        return 0;
    if (t > 12 * f)
        return 1;
    return CosToPoint(&placement, &target->placement.position) >= 15585 ? 1 : 0;
}

// The per-tick combat step.

void CAircraft::FlyAction() {
    // The order matters: a dead target is dropped, the target is rechecked, distance d and cosine
    // c are taken, the action steers, and the weapons are tried last. The air attack and the
    // strafing run receive c by pointer and replace it with the cosine to their aim point, or with
    // 0 to hold fire, so the weapon tests must come after the steering.
    PilotRecord& q = pilot;
    const uint32_t now = Now();
    const int32_t f = F();
    const int32_t cruise = constants ? constants->cruiseSpeed : 0;
    // Ticks since the last release. Its low five bits also pace the target check below: after a
    // release at tick 100 the check runs at 100, 132, 164 and so on.
    const uint32_t e = now - q.lastReleaseTick;
    CSensor& s = *Sensor();
    s.DropDeadTarget();
    CWorldObject* target = s.target;
    // Evasions have codes from kActionStraight up and can go on without a target; an attack
    // cannot, since its steps read the target's position.
    if (!target && q.action < kActionStraight) {
        ClearAction();
        return;
    }
    int32_t d = 0, c = 0;
    if (target) {
        const int32_t D = OctagonalDistance(placement.position, target->placement.position);
        if ((e & 31) == 0) {
            if (!CanEngage(target)) {
                s.SelectTarget(nullptr, this);
                ClearAction();
                return;
            }
            // Beyond 158400 the burst tick is kept fresh, so the approach does not count toward
            // the 120 seconds below.
            if (D > 158400)
                q.burstTick = now;
            // The target is given up when the acquisition, the last burst and the last release all
            // lie more than 120 seconds back, which is 3600 ticks at 30 a second.
            const uint32_t limit = static_cast<uint32_t>(120 * f);
            if (now - s.acquisitionTick > limit && now - q.burstTick > limit && e > limit) {
                // A fight that went nowhere.
                RememberEngagement(this, target, static_cast<uint32_t>(60 * f));
                s.SelectTarget(nullptr, this);
                ClearAction();
                return;
            }
        }
        uint16_t shift = 0;
        // The distance and its shift are handed on to the cosine call. Without a target d and c
        // stay 0, which the evasions below tolerate.
        d = Distance3(&placement.position, &target->placement.position, &shift);
        c = CosToPointKnown(&placement, &target->placement.position, d, static_cast<uint8_t>(shift));
    }

    switch (q.action) {
    case kActionAirAttack: AirAttack(target, d, &c); break;
    case kActionStrafe: StrafeRun(target, d, &c); break;
    case kActionReleaseRun: ReleaseRun(target, d, c); break;
    case kActionCloseIn:
        CloseInTurn(target, d);
        // The target has slipped behind the nose. CloseInTurn may already have left the close-in
        // action itself, hence the second test.
        if (c < 0 && q.action == kActionCloseIn)
            BackToGroup();
        break;
    case kActionStraight:
        // Holds the present heading with no height change asked for, for one second.
        FlyToward(placement.matrix.m[2][0], placement.matrix.m[2][2], 0, ClimbRateLimit6(), 1, 4096);
        SetSpeed(cruise);
        if (now - q.actionStart > static_cast<uint32_t>(f))
            BackToGroup();
        break;
    case kActionJinks: {
        Jink();
        const uint32_t age = now - q.actionStart;
        // Jinks end after 8 seconds at the latest. From 4 seconds on they may end sooner: on ticks
        // divisible by 16, with the target ahead, one chance in four. Without a target c is 0, so
        // the early exit cannot happen.
        if (age > static_cast<uint32_t>(8 * f) ||
            (age > static_cast<uint32_t>(4 * f) && (now & 15) == 0 && c >= 1 && (Random16() & 3) == 0))
            BackToGroup();
        break;
    }
    case kActionVertical: VerticalEvasion(); break;
    default: break;
    }

    // The weapons.
    if (!target || !s.target)
        return;
    if (armament.chosenType == 0) {
        // The gun fires for a second and rests for a second. At 30 ticks a second it may fire
        // while b is 0 to 30, is quiet from 31 to 60, and starts a new burst from 61 on. The nose
        // must be within about 1 degree of the aim (c above 16381) and the target nearer than
        // 52801.
        const uint32_t b = now - q.burstTick;
        if (c > 16381 && d < 52801 && (b <= static_cast<uint32_t>(f) || b > static_cast<uint32_t>(2 * f)) &&
            LineOfFireClear() && CanFireGun()) {
            switches |= kSwFastGun | kSwMasterArm | kSwTrigger;
            // A burst begins when the last one is more than two seconds old.
            if (b > static_cast<uint32_t>(2 * f))
                q.burstTick = now;
        }
        return;
    }
    const int16_t type = armament.chosenType;
    // A release is armed only when none is armed or running and the last is over 5 seconds old.
    // Stores with a motor also need a clear line ahead, and a release run must have reached phase
    // 2, its steady part.
    if (!(switches & (kSwReleaseArmed | kSwReleaseRunning)) && e > static_cast<uint32_t>(5 * f) &&
        (!HasMotor(type) || LineOfFireClear()) && (q.action != kActionReleaseRun || q.actionPhase == 2) &&
        armament.ShouldRelease(target, I16(c))) {
        switches |= kSwMasterArm | kSwReleaseArmed;
        switches = static_cast<uint16_t>(switches & ~kSwReleaseRunning);
    }
}

// Works in bands of R, the distance beyond a reference range: 7500 for the gun, twice the store's
// lo otherwise. k compares the two noses: positive when both aircraft point roughly the same way,
// negative when they face each other. c is changed only by way of Pursue.
void CAircraft::AirAttack(CWorldObject* target, int32_t d, int32_t* c) {
    const int32_t f = F();
    const int32_t cruise = constants ? constants->cruiseSpeed : 0;
    const int16_t type = armament.chosenType;
    int32_t R = d - 7500;
    if (type != 0) {
        int32_t lo = 0, hi = 0;
        StoreRangeBand(type, &lo, &hi);
        R = d - 2 * lo;
    }
    const Fix14* own = placement.matrix.m[2];
    const int32_t k = AxisDot(target->placement.matrix.m[2], own);
    const int32_t targetSpeed = AirspeedOf(target);
    // 1. Far: fly to it.
    if (R > 158400) {
        FlyToPoint(target->placement.position, kNoLimit, 1, 1024);
        // A target heading the same way has to be caught, so the speed goes to 357120 / f, or
        // 22320 units a second; an oncoming one is met at cruise.
        SetSpeed(k >= 0 ? 357120 / f : cruise);
        return;
    }
    // 2. Head-on: pass beside it.
    const int32_t closing = std::max<int32_t>(1, airspeed + targetSpeed);
    // Both angles must be within about 20 degrees of head-on and the meeting less than 1.5 seconds
    // away. With d = 8000 and both speeds 1600, 8000 x 16 / 3200 = 40 ticks, below the 45 that 1.5
    // seconds make at 30 ticks a second.
    if (k < -15395 && *c > 15395 && int64_t{d} * 16 / closing < 3 * f / 2) {
        const uint16_t name = target->definition ? target->definition->name : uint16_t{0};
        // The offset comes from the target's name and id, so it stays the same from tick to tick
        // and draws no random number. A sum of 0x1234 moves the point by 52 in x and 18 in z.
        const uint32_t bytes = static_cast<uint32_t>(name) + static_cast<uint32_t>(target->id);
        const WorldPoint beside{target->placement.position.x + static_cast<int32_t>(bytes & 0xFF),
                                target->placement.position.y,
                                target->placement.position.z + static_cast<int32_t>((bytes >> 8) & 0xFF)};
        AvoidPoint(beside, I16(1 + ShiftToFit15(d)));
        return;
    }
    // 3. In range.
    if (R < 52801) {
        if (*c >= 0) {
            Pursue(target, d, R, k, c);
            return;
        }
        // The target is behind and points the same way within 60 degrees, so it sits on this
        // aircraft's tail. If no evasion comes of it, the aircraft turns back toward the target.
        if (k > 8191 && d < 20001 && ChooseEvasion(d, *c, 0))
            return;
        FlyToPoint(target->placement.position, kNoLimit, 1, 1024);
        SetSpeed(cruise);
        return;
    }
    // 4.
    FlyToPoint(target->placement.position, kNoLimit, 1, 1024);
    SetSpeed(k >= 0 ? std::max(targetSpeed * 3 / 2, cruise) : cruise);
}

// Steers at a led aim point and writes the cosine to that point into c, which the gun test in
// FlyAction then uses. The speed is eased so that R settles near 0.
void CAircraft::Pursue(CWorldObject* target, int32_t d, int32_t R, int32_t, int32_t* c) {
    const int32_t f = F();
    PilotRecord& q = pilot;
    // 1. Close: the turn behind it.
    if (d < 5000) {
        // The turn starts on the next tick; nothing is steered here. It is entered below 5000 and
        // left above 8000, and the gap keeps the two actions from alternating.
        q.action = kActionCloseIn;
        q.actionPhase = 0;
        return;
    }
    // 2. The aim point, led below 105600.
    WorldPoint aim = target->placement.position;
    if (d < 105600) {
        const int32_t muzzle = constants ? constants->muzzleSpeed : 0;
        // v is in 1/4 unit a tick and t in 1/16 tick. With muzzle speed 400 and airspeed 1600, v =
        // 800; at d = 10000, t = 800, which is 50 ticks at 200 units each. A target doing 6400 in
        // x (100 units a tick) is led by (1600 x 800) >> 8 = 5000. The floor of 1 prevents a
        // division by zero.
        const int32_t v = std::max<int32_t>(1, muzzle + airspeed / 4);
        const int32_t t = I16(static_cast<int32_t>(int64_t{d} * 64 / v));
        if (const WorldPoint* tv = VelocityOf(target)) {
            aim.x += ((tv->x / 4) * t) >> 8;
            aim.y += ((tv->y / 4) * t) >> 8;
            aim.z += ((tv->z / 4) * t) >> 8;
        }
        // Raises the aim by the round's fall over t. The shift is 4 larger than in AimPoint
        // because time is in 1/16 tick here and 1/4 tick there, and the factor 4 enters squared.
        aim.y += static_cast<int32_t>((int64_t{Gravity()} * (t + 1) * t) >> 15);
        *c = CosToPoint(&placement, &aim);
    }
    const int32_t targetSpeed = AirspeedOf(target);
    const int32_t slow = 54000 / f;
    const bool gun = armament.chosenType == 0;
    if (R <= 16384) {
        if (R < -2000) {
            // 3.1 Well inside the weapon's range.
            FlyToPoint(aim, kNoLimit, 1, 1024);
            SetSpeed(slow);
            // The 3 added for the gun widens the firing cone: the true cosine need only reach
            // 16379, about 1.4 degrees.
            if (gun)
                *c += 3;
            return;
        }
        if (gun) {
            // 3.2 The lead pull lifts the aim while the nose is on it.
            const int32_t off = 16392 - *c;
            if (off < 160)
                q.leadPull = I16(q.leadPull + off * 16);
            else
                q.leadPull = I16((q.leadPull * 7) >> 3);
            // The sway is strongest at R = 0 and fades to nothing at R = 16384. With a sine of
            // 16384 at R = 0 the aim moves 16384 x 16384 >> 19 = 512 units.
            aim.y += (int32_t{SinB(static_cast<BinaryAngle>(q.leadPull))} * (16384 - std::abs(R))) >> 19;
            FlyToPoint(aim, kNoLimit, 1, 1024);
            *c += 3;
        } else {
            FlyToPoint(target->placement.position, kNoLimit, 1, 1024);
        }
        // 3.3 The speed.
        int32_t sp = std::max(targetSpeed, slow);
        // Inside the range the speed falls in a straight line to slow at R = -2000: with sp = 2000
        // and slow = 1800, R = -1000 gives 1900. Outside it rises to one and a half times sp at R
        // = 16384, matching the factor used further out.
        if (R <= 0)
            sp += ((sp - slow) * R) / 2000;
        else
            sp += (int32_t{I16(R)} * sp) >> 15;
        SetSpeed(sp);
    } else {
        // 4.
        FlyToPoint(aim, kNoLimit, 1, 1024);
        SetSpeed(std::max(targetSpeed * 3 / 2, slow));
    }
    // 5. A target busy with another: an evasion, forced.
    if (d < 35000 && *c > 14848) {
        // Only an aircraft has a target to ask for; for other objects this stays null and no
        // evasion follows.
        CWorldObject* its = nullptr;
        if (CAircraft* a = AsAircraft(target))
            its = a->Sensor()->target;
        if (its && its != this)
            ChooseEvasion(d, -*c, 1);
    }
}

// Swings to a point behind the target and changes sides each time the trend of the distance turns:
// phase 1 while it shrinks, phase 2 while it grows. After 6000 and 5900 the side stays; 5950 then
// flips it. An unchanged distance keeps the side.
void CAircraft::CloseInTurn(CWorldObject* target, int32_t d) {
    PilotRecord& q = pilot;
    const int32_t f = F();
    if (d > 8000) {
        BackToGroup();
        return;
    }
    switch (q.actionPhase) {
    case 0:
        q.actionPhase = 1;
        q.jinkSide = static_cast<uint8_t>(Random16() & 1);
        q.actionValue = 32767;
        break;
    case 1:
        if (d > q.actionValue) {
            q.actionPhase = 2;
            q.jinkSide ^= 1;
        }
        break;
    default:
        if (d < q.actionValue) {
            q.actionPhase = 1;
            q.jinkSide ^= 1;
        }
        break;
    }
    q.actionValue = d;
    // 8000 behind the target, 45 degrees off its tail on the chosen side.
    int32_t vx = 0, vz = 0;
    if (const WorldPoint* v = VelocityOf(target)) {
        vx = v->x;
        vz = v->z;
    }
    // Turns the target's horizontal velocity by 135 degrees one way or the other. A target flying
    // along +z at 640 with jinkSide 1 gives (-160, -160), l = 226 and an offset of -5663 on both
    // axes, about 8000 in length.
    int32_t ox = 0, oz = 0;
    if (q.jinkSide) {
        ox = -(vx + vz);
        oz = vx - vz;
    } else {
        ox = vz - vx;
        oz = -(vx + vz);
    }
    ox = I16(ox / 4);
    oz = I16(oz / 4);
    // The added 1 keeps l from being 0 for a target without horizontal speed; the point is then
    // the target's own position.
    const int32_t l = ISqrt(ox * ox + oz * oz + 1);
    const WorldPoint point{target->placement.position.x + ox * 8000 / l, target->placement.position.y,
                           target->placement.position.z + oz * 8000 / l};
    ClimbToPoint(point, target->placement.position.y - placement.position.y, kNoLimit, 8192, 0, 1, 4096);
    SetSpeed(std::max(AirspeedOf(target), 54000 / f));
}

// Phase 1 gains height, phase 2 is the firing pass, phase 4 regains a slope that became too
// shallow, and phase 3 pulls out and ends the attack in the same tick. Outside the firing pass c
// is set to 0, which keeps the gun silent in FlyAction.
void CAircraft::StrafeRun(CWorldObject* target, int32_t d, int32_t* c) {
    if (airspeed == 0)
        return;
    PilotRecord& q = pilot;
    const int32_t f = F();
    const int32_t cruise = constants ? constants->cruiseSpeed : 0;
    const WorldPoint& tp = target->placement.position;
    const int32_t t = I16(static_cast<int32_t>(int64_t{d} * 16 / airspeed));
    // The dive slope, in 64 bits: a height difference above 131071 would
    // overflow (y - target y) x 16384; a distance of 0 is a steep dive.
    const int64_t dy = int64_t{placement.position.y} - tp.y;
    // g is the sine of the dive angle in Fix14, as d is the slant distance. 4000 above at distance
    // 40000 gives 1638, almost 6 degrees.
    const int32_t g =
        static_cast<int32_t>(std::clamp<int64_t>(dy * 16384 / std::max(d, 1), -1000000000, 1000000000));
    SetSpeed(cruise);
    const int16_t groundAvoidance = 1;
    if (q.actionPhase == 0) {
        // The height to climb to is fixed once per run: the distance flown in 15 seconds times
        // 1997 / 16384, the sine of 7 degrees. Airspeed 1600 at 30 ticks a second covers 45000,
        // which puts the height 5484 above the target.
        q.actionValue = tp.y + static_cast<int32_t>((int64_t{(airspeed * 15 * f) >> 4} * 1997) / 16384);
        q.actionPhase = 1;
    }
    if (q.actionPhase == 1) {
        // The dive waits until the target is at most 15 seconds away and the slope is at least
        // 1428, about 5 degrees.
        if (t > 15 * f || g < 1428) {
            ClimbToPoint(tp, q.actionValue - placement.position.y, ClimbRateLimit4(), 3184, 0, groundAvoidance, 0);
            *c = 0;
            return;
        }
        q.actionPhase = 2;
    }
    if (q.actionPhase == 4) {
        WorldPoint aim = tp;
        AimPoint(target, &aim, 0);
        ClimbToPoint(aim, 1433, ClimbRateLimit4(), 1433, 0, groundAvoidance, 0);
        // Phase 4 is entered below 1143 (4 degrees) and left only from 1429 (5 degrees), so a
        // slope near one limit does not switch phases on each tick.
        if (g < 1429) {
            *c = 0;
            return;
        }
        q.actionPhase = 2;
    }
    if (q.actionPhase == 2) {
        // The time is tested before the slope: within 4 seconds of the target the run ends
        // whatever the angle, and control drops through to the pull-out below.
        if (t < 4 * f) {
            q.actionPhase = 3;
        } else if (g >= 1143) {
            // The firing pass.
            WorldPoint aim = tp;
            *c = AimPoint(target, &aim, SinB(static_cast<BinaryAngle>(q.leadPull)));
            // Unlike in Pursue, a perfect cosine adds nothing here; an error of 2 adds 512. The
            // aim point above was built from the previous tick's pull.
            const int32_t off = 16384 - *c;
            if (off >= 160)
                q.leadPull = I16((q.leadPull * 7) >> 3);
            else
                q.leadPull = I16(q.leadPull + (off << 8));
            FlyToPoint(aim, ClimbRateLimit4(), groundAvoidance, 0);
            return;
        } else {
            q.actionPhase = 4;
            *c = 0;
            return;
        }
    }
    // 3. Pull out: the target is left to the sensor's next scan.
    ClimbToPoint(tp, 0, ClimbRateLimit4(), 3184, 0, groundAvoidance, 0);
    Sensor()->SelectTarget(nullptr, this);
    ClearAction();
    *c = 0;
}

// Phase 0 turns to within 20 degrees of the target, phase 1 steadies the flight for 3 seconds,
// phase 2 is the one in which FlyAction may arm a release, and phase 3, set by
// AircraftReleaseRunStoreGone, flies on for 2 seconds before the target is dropped.
void CAircraft::ReleaseRun(CWorldObject* target, int32_t, int32_t c) {
    PilotRecord& q = pilot;
    const uint32_t now = Now();
    const int32_t f = F();
    SetSpeed(constants ? constants->cruiseSpeed : 0);
    const WorldPoint& tp = target->placement.position;
    if (q.actionPhase == 0) {
        if (c >= 15396) {
            q.actionPhase = 1;
            q.actionStart = now;
        }
        FlyToPoint(tp, ClimbRateLimit6(), 1, 4096);
        return;
    }
    if (q.actionPhase > 3) {
        FlyToPoint(tp, ClimbRateLimit6(), 1, 4096);
        return;
    }
    // A copy is led, because the miss and the height below are measured against the target's true
    // position.
    WorldPoint lead = tp;
    LeadForRelease(target, &lead);
    if (q.actionPhase == 1) {
        if (now - q.actionStart > static_cast<uint32_t>(3 * f)) {
            q.actionPhase = 2;
            q.actionStart = now;
            // A huge starting miss makes the first prediction count as an improvement.
            q.actionValue = 1000000000;
        }
    } else if (q.actionPhase == 2) {
        // The predicted miss is sampled at two-second steps and compared with the one before.
        // Misses of 9000, 4000 and 4500 end the run at the third sample.
        if (((now - q.actionStart) % static_cast<uint32_t>(2 * f)) == 0) {
            WorldPoint impact;
            armament.PredictImpact(&impact, tp.y);
            const int32_t miss = ApproxDistance(&impact, &tp);
            if (miss > q.actionValue) {
                // The release point was passed.
                RememberEngagement(this, target, static_cast<uint32_t>(20 * f));
                Sensor()->SelectTarget(nullptr, this);
                ClearAction();
                return;
            }
            q.actionValue = miss;
        }
    } else if (now - q.actionStart > static_cast<uint32_t>(2 * f)) {
        Sensor()->SelectTarget(nullptr, this);
        ClearAction();
        return;
    }
    // Between 5000 and 15000 above the target (higher with high-altitude
    // bombing).
    const int32_t above = placement.position.y - tp.y;
    // 3000 above the target asks for a climb of 2000, 18000 above asks for a descent of 3000, and
    // heights in between ask for none.
    int32_t correction = 0;
    if (above < 5000)
        correction = 5000 - above;
    else if (above > 15000 && !(switches & kSwHighAltitudeBombing))
        correction = 15000 - above;
    ClimbToPoint(lead, correction, ClimbRateLimit6(), 3184, 0, 1, 2048);
}

// Evasions.

uint16_t CAircraft::ChooseEvasion(int32_t, int32_t, int16_t forced) {
    // Returns 1 when the aircraft ejected or an evasion is being flown, and 0 when the caller
    // should carry on with its own steering. Past the vertical manoeuvre, an unforced call gives
    // jinks one time in two, straight flight one in eight and nothing otherwise; a forced call
    // gives jinks or straight flight, half and half.
    PilotRecord& q = pilot;
    const uint32_t now = Now();
    const int32_t f = F();
    // 1.
    if (ShouldEject()) {
        Eject();
        return 1;
    }
    const int32_t threeG = 3 * Gravity();
    const int32_t load = constants ? constants->loadLimits[0] : 0;
    // 2. A heavy type in its release run keeps to it.
    if (q.actionGroup == kActionReleaseRun && load <= threeG) {
        q.evasionTimer = now;
        return 0;
    }
    // 3.
    if (q.action >= kActionStraight)
        return 1;
    // evasionTimer holds the tick at which an evasion was last declined, so a refusal stands for 4
    // seconds instead of the dice being thrown again on the next tick.
    if (now - q.evasionTimer < static_cast<uint32_t>(4 * f))
        return 0;
    const int32_t cruise = constants ? constants->cruiseSpeed : 0;
    // 4.
    if (airspeed > cruise * 3 / 4 && load > threeG && (Random16() & 3) == 0) {
        SetEvasion(kActionVertical);
        return 1;
    }
    // 5.
    if (Random16() & 1) {
        SetEvasion(kActionJinks);
        return 1;
    }
    // 6.
    if (!forced && (Random16() & 3) != 0) {
        q.evasionTimer = now;
        return 0;
    }
    SetEvasion(kActionStraight);
    return 1;
}

// Weaves about the nose axis stored in phase 0 while holding the height stored with it. The side
// flips once the nose is more than 30 degrees off that axis (p below 14189); it must come back
// within 15 degrees (p above 15826) before another flip is possible, otherwise the side would flip
// on each tick spent outside.
void CAircraft::Jink() {
    PilotRecord& q = pilot;
    const Fix14(&m)[3][3] = placement.matrix.m;
    if (q.actionPhase == 0) {
        q.actionPhase = 1;
        q.jinkSide = static_cast<uint8_t>(Random16() & 1);
        q.actionData[0] = m[2][0];
        q.actionData[1] = m[2][1];
        q.actionData[2] = m[2][2];
        q.actionValue = Height();
    }
    const int32_t sign = q.jinkSide == 0 ? 1 : -1;
    // 11585 is 16384 times the cosine of 45 degrees, so the commanded direction lies halfway
    // between the nose and the aircraft's side axis. The 8192 rounds the shift.
    const int16_t dx = I16((sign * 11585 * m[0][0] + 11585 * m[2][0] + 8192) >> 14);
    const int16_t dz = I16((sign * 11585 * m[0][2] + 11585 * m[2][2] + 8192) >> 14);
    FlyToward(dx, dz, q.actionValue - Height(), kNoLimit, 1, 4096);
    const int32_t p = (m[2][0] * q.actionData[0] + m[2][1] * q.actionData[1] + m[2][2] * q.actionData[2]) >> 14;
    if (q.actionPhase == 2) {
        if (p > 15826)
            q.actionPhase = 1;
    } else if (p < 14189) {
        q.actionPhase = 2;
        q.jinkSide ^= 1;
    }
    SetSpeed(constants ? constants->cruiseSpeed : 0);
}

// Two manoeuvres share the phase counter: 1 and 2 dive and pull out on the opposite heading, 3 to
// 5 pull up steeply and level off on a random heading. While the nose is being brought down or up,
// an airspeed below a quarter of cruise abandons the manoeuvre.
void CAircraft::VerticalEvasion() {
    PilotRecord& q = pilot;
    const int32_t cruise = constants ? constants->cruiseSpeed : 0;
    const Fix14(&m)[3][3] = placement.matrix.m;
    SetSpeed(cruise);
    switch (q.actionPhase) {
    case 0:
        // At a height of 40000 or less the aircraft goes up; above that it dives three times in
        // four. The random number is drawn only at the greater height.
        q.actionPhase = (Height() < 40001 || (Random16() & 3) == 0) ? 3 : 1;
        break;
    case 1:
        FlyToward(m[2][0], m[2][2], -200000, kNoLimit, 1, 4096);
        // The nose is about 51 degrees down. The reversed heading is stored once, here, because
        // the nose axis itself turns during the pull-out.
        if (m[2][1] < -12743) {
            q.actionData[0] = I16(-m[2][0]);
            q.actionData[1] = I16(-m[2][2]);
            q.actionPhase = 2;
        } else if (airspeed < cruise / 4) {
            BackToGroup();
        }
        break;
    case 2:
        FlyToward(q.actionData[0], q.actionData[1], 0, kNoLimit, 1, 4096);
        // The pull-out is over when the nose is no more than about 10 degrees below the horizon.
        if (m[2][1] >= -2844)
            BackToGroup();
        break;
    case 3:
        FlyToward(m[2][0], m[2][2], 200000, kNoLimit, 1, 4096);
        // The nose is about 82 degrees up, close to vertical.
        if (m[2][1] >= 16225)
            q.actionPhase = 4;
        else if (airspeed < cruise / 4)
            BackToGroup();
        break;
    case 4: {
        int16_t s = 0, co = 0;
        // The heading is drawn once; moving on to phase 5 keeps later ticks on it, and the
        // fall-through flies it in this same tick.
        SinCosB(static_cast<BinaryAngle>(Random16()), &s, &co);
        q.actionData[0] = s;
        q.actionData[1] = co;
        q.actionPhase = 5;
        [[fallthrough]];
    }
    default:
        FlyToward(q.actionData[0], q.actionData[1], 0, kNoLimit, 1, 4096);
        if (m[2][1] < 2845)
            BackToGroup();
        break;
    }
}

void CAircraft::WarnMissile(CWorldObject* weapon, int16_t kind, int16_t level) {
    // The base class is told first, ahead of the early returns, so it hears of warnings this
    // aircraft does not answer itself.
    CPhysicalObject::WarnMissile(weapon, kind, level);
    if (level <= 127 || LocalPlayerHolds() || !controller)
        return;
    CScenario* s = CurrentScenario();
    if (!s || !s->IsLocalObject(controller->id))
        return;
    // Decoys still waiting to go: nothing more this time.
    if (kind == 2) {
        if (flaresToRelease != 0)
            return;
        // The chance is level in 1024: a level of 200 drops a salvo of 5 about one time in five
        // for each warning.
        if ((Random16() & 1023) < level) {
            salvoSize = 5;
            DropFlares();
        }
    } else if (kind == 3) {
        if (chaffToRelease != 0)
            return;
        if ((Random16() & 1023) < level) {
            salvoSize = 5;
            DropChaff();
        }
    }
    // Above level 200 the chance of jinks is level in 2048, about 12 percent at 240. SetEvasion is
    // called directly, so the wait in ChooseEvasion does not apply. The returns above for waiting
    // decoys skip this step too.
    if (level > 200 && (Random16() & 2047) < level)
        SetEvasion(kActionJinks);
}

// Collision avoidance.

namespace {

// The candidates of a scan, kept between scans so that a scan allocates
// nothing: one list for each kind of scan.
std::vector<int32_t>& NearScratch(int kind) {
    static std::vector<int32_t> near[2];
    // AvoidCollisions uses list 0 and LineOfFireClear list 1; another kind would index outside the
    // array. The reference points at shared storage, so a caller must finish with its list before
    // the same kind is scanned again.
    return near[kind];
}

} // namespace

void CAircraft::AvoidCollisions() {
    PilotRecord& q = pilot;
    const uint32_t now = Now();
    const int32_t f = F();
    const int32_t key = SweepKeyOf(this);
    int32_t nearest = 0x7FFFFFFF;
    // 64-bit sums, so that adding several world positions cannot overflow before the division.
    int64_t sum[3] = {};
    int32_t n = 0;
    CWorldObject* mine = Sensor()->target;
    // Only an aircraft within 105600 plus three quarters of both radii on
    // each axis can have a gap below 105600 (the octagonal distance is at
    // least the largest axis difference): the others would be passed over
    // before any effect, so the walk visits only the index's candidates, in
    // the list's order, and draws the same random numbers.
    const CGrowList<CAircraft*>& list = AircraftList();
    std::vector<int32_t>& near = NearScratch(0);
    AircraftsNear(placement.position, 105600 + 3 * (int64_t{radius} + LargestAircraftRadius()) / 4, &near);
    for (const int32_t i : near) {
        CAircraft* o = list[i];
        if (o == this || o->IsDead())
            continue;
        if (std::abs(SweepKeyOf(o) - key) >= 105600)
            continue;
        const int32_t gap = OctagonalDistance(placement.position, o->placement.position) -
                            3 * (radius + o->radius) / 4;
        if (gap >= 105600)
            continue;
        nearest = std::min(nearest, gap);
        if (gap >= 4000)
            continue;
        // The random test stands last, so a number is drawn only for a neighbour on the same
        // target. 6553 in 65536 is about one chance in ten, and clearing mine afterwards stops
        // further draws in this scan.
        if (mine && o->Sensor()->target == mine && Random16() < 6553) {
            // Two on one target: this one leaves it.
            RememberEngagement(this, mine, static_cast<uint32_t>(60 * f));
            Sensor()->SelectTarget(nullptr, this);
            mine = nullptr;
        }
        const Fix14 cosine = CosToPoint(&placement, &o->placement.position);
        // Within 4000, a neighbour counts when this aircraft is faster by more than 8100 / f and
        // has it within 20 degrees of the nose. Closer than 800 the speeds no longer matter and 45
        // degrees suffice; closer than 300, 85 degrees.
        bool add = airspeed - o->airspeed > 8100 / f && cosine >= 15396;
        if (!add && gap < 800)
            add = cosine >= 11585 || (cosine >= 1429 && gap < 300);
        if (add) {
            sum[0] += o->placement.position.x;
            sum[1] += o->placement.position.y;
            sum[2] += o->placement.position.z;
            ++n;
        }
    }
    if (n > 0) {
        // Several neighbours are merged into their mean position, as the pilot record holds a
        // single direction to avoid.
        const WorldPoint mean{static_cast<int32_t>(sum[0] / n), static_cast<int32_t>(sum[1] / n),
                              static_cast<int32_t>(sum[2] / n)};
        AvoidPoint(mean, 0);
        return;
    }
    // With nothing to avoid, the nearest gap sets the wait for the next scan: 5000 gives 4 ticks,
    // 30000 gives 2 seconds, and no aircraft in reach gives 10 seconds.
    uint32_t next = 10 * f;
    if (nearest < 3000)
        next = 2;
    else if (nearest < 6000)
        next = 4;
    else if (nearest < 12000)
        next = 8;
    else if (nearest < 52800)
        next = 2 * f;
    else if (nearest < 105600)
        next = 4 * f;
    q.nextAvoidanceScan = now + next;
    q.avoidance[0] = q.avoidance[1] = 0;
}

// Gives no steering command itself: it leaves the direction and a larger pullUp in the pilot
// record. pullUp adds up over repeated calls, and the next scan is set 4 ticks ahead.
void CAircraft::AvoidPoint(const WorldPoint& point, int16_t) {
    pilot.pullUp += 4;
    HorizontalDirection(placement.position, point, pilot.avoidance);
    pilot.nextAvoidanceScan = Now() + 4;
}

uint16_t CAircraft::LineOfFireClear() {
    CScenario* s = CurrentScenario();
    // Only an aircraft less than 158400 away on each axis can block: the
    // index's candidates are enough (the answer does not depend on order).
    const CGrowList<CAircraft*>& list = AircraftList();
    std::vector<int32_t>& near = NearScratch(1);
    AircraftsNear(placement.position, 158400, &near);
    for (const int32_t i : near) {
        CAircraft* o = list[i];
        if (o == this || o->IsDead())
            continue;
        // Without a scenario no side counts as an enemy, so any living aircraft in the cone blocks
        // the shot.
        if (s && s->AreEnemies(Side(), o->Side()))
            continue;
        const int32_t d = OctagonalDistance(placement.position, o->placement.position);
        if (d >= 158400)
            continue;
        const Fix14 cosine = CosToPoint(&placement, &o->placement.position);
        // The blocked cone widens as the other aircraft gets nearer: 5 degrees out to 158400, 10
        // below 11470, 20 below 5750, 30 below 2920, and the whole half ahead below 200.
        if (cosine >= 16321 || (cosine >= 16135 && d < 11470) || (cosine >= 15396 && d < 5750) ||
            (cosine >= 14188 && d < 2920) || (cosine >= 1 && d < 200))
            return 0;
    }
    return 1;
}

// Aiming.

int16_t CAircraft::AimPoint(CWorldObject* target, WorldPoint* point, int32_t extra) {
    // Moves the point, which comes in as the target's position, to where the nose should go, and
    // returns the cosine to it. extra is the sway added after that cosine is taken, so it bends
    // the steering without spoiling the firing test.
    const int16_t type = armament.chosenType;
    const int32_t g = Gravity();
    int32_t v = airspeed / 4;
    if (type == 0 || HasMotor(type))
        v += constants ? constants->muzzleSpeed : 0;
    // Nothing to lead or drop by without a speed of the round (an aircraft
    // slower than 4): the point stays the target's own.
    if (v <= 0)
        return CosToPoint(&placement, point);
    const int32_t d = ApproxDistance(&placement.position, point);
    // The time is in 1/4 tick. With v = 800 and d = 8000 it is 160, or 40 ticks; a target doing
    // 640 in x (10 units a tick) is then led by 400. The cap bounds the time for very slow rounds.
    const int32_t t = static_cast<int32_t>(std::min<int64_t>(int64_t{d} * 16 / v, 32767));
    const WorldPoint* tv = VelocityOf(target);
    const bool moving = (target->flags & (kObjMoves | kObjDynamicPose)) && tv && (tv->x | tv->y | tv->z);
    const bool drop = type != 6;
    auto fall = [g](int32_t ticks) { return static_cast<int32_t>((int64_t{g} * (ticks + 1) * ticks) >> 11); };
    int16_t c = 0;
    if (moving) {
        point->x += static_cast<int32_t>((int64_t{tv->x / 16} * t) / 16);
        point->y += static_cast<int32_t>((int64_t{tv->y / 16} * t) / 16);
        point->z += static_cast<int32_t>((int64_t{tv->z / 16} * t) / 16);
        if (drop) {
            // The distance is taken again to the led point, so the fall matches the path the round
            // will fly.
            const int32_t d2 = ApproxDistance(&placement.position, point);
            const int32_t t2 = static_cast<int32_t>(std::min<int64_t>(int64_t{d2} * 16 / v, 32767));
            point->y += fall(t2);
        }
        c = CosToPoint(&placement, point);
        // Turns the sway into extra lead in 1/4 ticks: -16384 gives 0, 0 gives 32 (8 ticks) and
        // 16384 gives 64 (16 ticks).
        const int32_t more = (extra + 16833) >> 9;
        if (more != 0) {
            point->x += (tv->x / 16) * more / 16;
            point->y += (tv->y / 16) * more / 16;
            point->z += (tv->z / 16) * more / 16;
        }
    } else {
        if (drop)
            point->y += fall(t);
        c = CosToPoint(&placement, point);
        if (extra != 0) {
            // A target that stands still has no velocity to sway along, so the aim moves up or
            // down instead. Values of x from 0 to 255 give m = 0 and leave the point where it is.
            const int32_t x = extra * 3 / 2;
            const int32_t m = x >> 8;
            if (x >= 256)
                point->y += fall(m);
            else
                point->y -= fall(m);
        }
    }
    return c;
}

void CAircraft::LeadForRelease(CWorldObject* target, WorldPoint* point) {
    const int16_t type = armament.chosenType;
    const WorldPoint* tv = VelocityOf(target);
    // Targets that do not move and stores with a motor keep the point as it was passed in. The
    // steps below change x and z but not the height.
    if (!tv || !(target->flags & (kObjMoves | kObjDynamicPose)) || HasMotor(type))
        return;
    // Below an airspeed of 4 there is no time of fall to lead by.
    const int32_t v = airspeed / 4;
    if (v <= 0)
        return;
    const int32_t dh = ApproxLength(point->x - placement.position.x, 0, point->z - placement.position.z);
    const int64_t t = int64_t{dh} * 16 / v;
    // The velocity in 1/64 unit a tick, the time in 1/16 tick.
    point->x += static_cast<int32_t>(std::clamp<int64_t>(tv->x * t >> 10, -1000000000, 1000000000));
    point->z += static_cast<int32_t>(std::clamp<int64_t>(tv->z * t >> 10, -1000000000, 1000000000));
}

// The release run's store left: its last phase begins.
bool AircraftReleaseRunStoreGone(CMovingObject* object) {
    CAircraft* a = AsAircraft(object);
    if (!a || a->pilot.actionGroup != kActionReleaseRun)
        return false;
    // ReleaseRun counts its last two seconds from this tick. The result tells the caller whether a
    // release run was in progress.
    a->pilot.actionPhase = 3;
    a->pilot.actionStart = Now();
    return true;
}

} // namespace sim
