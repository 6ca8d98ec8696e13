// The flight model: airflow, landing-gear contact, wind, air density,
// aerodynamic forces, engine spool and thrust, the gear pose and the move.
// Integer arithmetic throughout; the 16-bit cuts are part of the behaviour.
#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/AircraftIndex.h"
#include "engine/objects/Shadow.h"

#include "engine/core/BlockFloat.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"

#include "abi/SimInfo.h"

#include <cstdlib>

namespace sim {
namespace {

uint32_t Now() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

int16_t I16(int32_t v) {
    return static_cast<int16_t>(v);
}

int16_t Sqrt3(int32_t x, int32_t y, int32_t z) {
    const int64_t sum = int64_t{x} * x + int64_t{y} * y + int64_t{z} * z;
    return I16(ISqrt(sum > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(sum)));
}

int16_t Saturate16(int64_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// q(c) of the force rule.  The product with the speed stays in 32 bits
// until it is divided by the density: cut to 16 bits after the shift it
// wraps in ordinary flight (the Zev's wing at 275 knots and 2 degrees gives
// 34201 there), turning the lift over (a heavy airframe's wing passes 16 bits there at its
// cruise speed too).  The quotient and the force are held
// to 16 bits rather than wrapped.
int16_t ForceOf(int32_t k, int32_t c, int32_t S, int e, int32_t D) {
    // With k 1000, c 2048, S 1000, e 4 and D 511: a is 1000, b is 62500, d is 122 and the force
    // 762. The speed enters twice, so the force grows with its square.
    const int16_t a = I16((k * c) >> 11);
    const int32_t b = (a * S) >> e;
    const int16_t d = Saturate16(b / D);
    return Saturate16(int64_t{d} * S / 160);
}

// Both force magnitudes from the coefficient of larger magnitude.
void ForcePair(int32_t k, int32_t c1, int32_t c2, int32_t S, int e, int32_t D, int16_t* f1, int16_t* f2) {
    // The second force comes from the first by the ratio of the coefficients, which keeps the pair
    // in proportion even when the larger one was saturated. Two zero coefficients take the else
    // branch, where the test of c2 avoids a division by zero.
    if (std::abs(c1) > c2) {
        *f1 = ForceOf(k, c1, S, e, D);
        *f2 = I16(*f1 * c2 / c1);
    } else {
        *f2 = ForceOf(k, c2, S, e, D);
        *f1 = c2 != 0 ? I16(*f2 * c1 / c2) : int16_t{0};
    }
}

// Row vector times matrix, each sum rounded >> 14.
void RowTimes(const int32_t v[3], const RotationMatrix& m, int32_t out[3]) {
    for (int j = 0; j < 3; ++j)
        out[j] = (v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + 8192) >> 14;
}

// Matrix times column vector (rows dotted), rounded >> 14.
void MatrixTimes(const RotationMatrix& m, const int16_t v[3], int16_t out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = I16((m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2] + 8192) >> 14);
}

// The option covers only an aircraft the local player holds; other aircraft lose their legs as
// usual.
bool IndestructibleFor(const CAircraft* a) {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return a->LocalPlayerHolds() && sim && (sim->optionBits & zabi::kSimOptIndestructible);
}

bool NetworkRun() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    return sim && sim->networkRun;
}

} // namespace

// Interpolates a table with one entry per 65536 units of height, starting three entries below
// zero. Height 0 gives 421; 32768 gives 421 + (90 * 32768 >> 16) = 466. A larger divisor means
// thinner air and so smaller forces and thrust.
int16_t AirDensityDivisor(int32_t y) {
    static constexpr uint16_t kT[11] = {243, 290, 348, 421, 511, 627, 780, 977, 1241, 1646, 2623};
    int32_t i = (y >> 16) + 3;
    // Held to 0..9 because entry i + 1 is read too.
    if (i > 9)
        i = 9;
    if (i < 0)
        i = 0;
    const auto diff = static_cast<int16_t>(kT[i + 1] - kT[i]);
    return I16(kT[i] + ((diff * (y & 0xFFFF)) >> 16));
}

// Velocity of a body point through the air: spin cross arm plus the airflow, all in body axes. It
// includes the wind only once PhysicsStep has added it to airflow.
void CAircraft::LocalPointVelocity(const int16_t point[3], int16_t out[3]) const {
    const ShortVector p{point[0], point[1], point[2]};
    ShortVector r{0, 0, 0};
    if (spin.x != 0 || spin.y != 0 || spin.z != 0)
        BlockCross(&spin, &p, &r, 0);
    out[0] = I16(r.x + airflow[0]);
    out[1] = I16(r.y + airflow[1]);
    out[2] = I16(r.z + airflow[2]);
}

// Must run afresh before each PhysicsStep, which adds the wind on top of airflow; otherwise the
// wind would pile up from tick to tick. The speed can be taken before the rotation, since turning
// a vector does not change its length.
void CAircraft::ComputeAirflow() {
    const ShortVector v{I16(velocity.x / 4), I16(velocity.y / 4), I16(velocity.z / 4)};
    airspeed = Sqrt3(v.x, v.y, v.z);
    ShortVector body;
    RotateByMatrix(&v, &body, &placement);
    airflow[0] = body.x;
    airflow[1] = body.y;
    airflow[2] = body.z;
}

// The order matters: GearContact runs while airflow is still free of wind, so the tyres see the
// speed over the ground. The wind is added after that, for the aerodynamic forces and the thrust.
void CAircraft::PhysicsStep() {
    const int32_t f = TicksPerSecond();
    if ((collisionState & kCollTouched) && legCount > 0) {
        // Nose-wheel steering by the stick.
        const int32_t V = airspeed;
        // At 270 units per knot these are 100 and 25 knots. Up to 25 the stick has its full
        // effect, above 100 the wheel stays straight, and between them the angle falls with the
        // square of the margin: at 62.5 knots a stick of 100 gives 1950 instead of 7800.
        const int32_t k100 = PerTick(27000), k25 = PerTick(6750);
        LegRecord& nose = legs[0];
        if (V > k100) {
            nose.rolling[0] = 16384;
            nose.rolling[1] = nose.rolling[2] = 0;
        } else {
            int32_t angle;
            if (V <= k25)
                angle = aileron * 78;
            else
                angle = ((aileron * (k100 - V) / (k100 - k25)) * (k100 - V) * 78) / (k100 - k25);
            int16_t s, c;
            SinCosB(static_cast<BinaryAngle>(angle), &s, &c);
            nose.rolling[0] = c;
            nose.rolling[1] = 0;
            nose.rolling[2] = s;
        }
        // One scrubbing main wheel is enough to halve the nose wheel's axle vector, which weakens
        // its side force. The halved vector also no longer passes for straight in GearContact,
        // since that test wants exactly 16384.
        for (int i = 1; i < 3 && i < legCount; ++i) {
            if (legs[i].flags & (kLegScrub | kLegHardScrub)) {
                nose.rolling[0] = I16(nose.rolling[0] / 2);
                nose.rolling[2] = I16(nose.rolling[2] / 2);
                break;
            }
        }
        nose.brake = 0;
        GearContact();
    }
    collisionState = static_cast<uint8_t>((collisionState & 0xF2) | 0x02);

    const CScenario* scenario = CurrentScenario();
    if (scenario && scenario->windSpeed != 0) {
        int32_t h = Height();
        // Puts the height above both limits below, so a network run gets the full wind everywhere.
        if (NetworkRun())
            h = 10000;
        const ShortVector w = scenario->wind;
        ShortVector body;
        RotateByMatrix(&w, &body, &placement);
        int16_t W[3] = {body.x, body.y, body.z};
        // The nose leg counts as down for ten seconds after its last contact, so a bounce does not
        // switch the wind on.
        const bool noseDown = legCount > 0 && Now() - legs[0].lastContactTick <= static_cast<uint32_t>(10 * f);
        bool apply = true;
        // With the nose leg recently down there is no wind up to 250, then a linear rise to full
        // wind at 2000: height 1125 gives 875 / 1750, one half. Without that contact the wind is
        // full at any height.
        if (h < 251) {
            apply = !noseDown;
        } else if (h <= 2000 && noseDown) {
            for (int16_t& c : W)
                c = I16((h - 250) * c / 1750);
        }
        if (apply) {
            for (int i = 0; i < 3; ++i)
                airflow[i] = I16(airflow[i] + W[i]);
            airspeed = Sqrt3(airflow[0], airflow[1], airflow[2]);
        }
    }
    const int16_t D = AirDensityDivisor(placement.position.y);
    AeroForces(D);
    EngineThrust(D);
}

void CAircraft::AeroForces(int16_t D) {
    buffet = 0;
    const int32_t V = airspeed;
    // Below 5 knots there are no aerodynamic forces, which also keeps a standing aircraft out of
    // the divisions by V. buffet is cleared before this return so that no old value stays.
    if (V < PerTick(1350) || surfaceCount == 0)
        return;
    const int e = massShift;
    int32_t g = Height();
    // From here 0 means no ground effect; a height of 512 or more, or a negative one, switches it
    // off.
    if (g >= 512 || g < 0)
        g = 0;
    const int32_t x = airflow[0], y = airflow[1], z = airflow[2];

    // The body.
    int16_t c1 = 0, c2 = 0;
    // The body's angle is the share of the speed along the nose, not an arctangent: 16383 when the
    // flow runs along the axis, 0 when it is fully across.
    if (surfaces[0].coefficients)
        surfaces[0].coefficients(this, static_cast<BinaryAngle>((z * 16383) / V), &c1, &c2);
    int16_t F1, F2;
    ForcePair(surfaces[0].forceScale, c1, c2, V, e, D, &F1, &F2);

    // Gear drag, and legs torn off above 240 knots.
    int32_t n = 0;
    for (int i = 0; i < legCount; ++i) {
        LegRecord& leg = legs[i];
        if (!(leg.flags & kLegExtended))
            continue;
        n += 15;
        // Passing the random test turns the leg by one more step, and an already broken leg is not
        // skipped, so it swings over several ticks until the m[1][2] limit ends it.
        if (V > PerTick(64800) && Random16() < 3276 && leg.orientation.m[1][2] > -4240) {
            leg.flags |= kLegBroken;
            changeFlags |= kChangeGear;
            int16_t w[3];
            MatrixTimes(leg.orientation, airflow, w);
            BrokenLegPose(i, w);
        }
    }
    // The legs' drag uses the same force rule, with 15 per extended leg as its scale: three legs
    // give 45 * 2867 >> 11 = 62 as the first factor.
    if (n != 0)
        F2 = I16(F2 + ForceOf(n, 2867, V, e, D));

    // Cross-flow along the nose axis made perpendicular to the airflow;
    // drag against the airflow.
    const int32_t u[3] = {-z * x / V, -z * y / V, (x * x + y * y) / V};
    const int32_t L = Sqrt3(u[0], u[1], u[2]);
    int16_t force[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t cross = L != 0 ? F1 * u[k] / L : 0;
        force[k] = I16(cross - F2 * int32_t{airflow[k]} / V);
    }
    AddCentralForce(force);

    // Surface 0 was the body, whose force acts at the centre and makes no moment. The others use
    // the velocity at their own position, so spin changes their angles and the resulting forces
    // act back on the rotation.
    for (uint16_t i = 1; i < surfaceCount; ++i) {
        SurfaceRecord& s = surfaces[i];
        int16_t v[3];
        LocalPointVelocity(s.position, v);
        int16_t local[3];
        MatrixTimes(s.orientation, v, local);
        // The flow along the surface's own x axis is dropped; angle and speed come from the other
        // two components.
        const int32_t b = local[1], c = local[2];
        const int32_t span = Sqrt3(0, b, c);
        const BinaryAngle angle = Atan2B(I16(b), I16(c));
        int16_t CL = 0, CD = 0;
        if (s.coefficients)
            s.coefficients(this, angle, &CL, &CD);
        if (span == 0)
            continue;
        // Induced drag grows with the square of the lift coefficient.
        int32_t I = (s.inducedDrag * ((CL * CL) >> 5)) >> 19;
        // Ground effect for surfaces off the centre line and tilted less than 45 degrees (11585 is
        // 16384 times the cosine). At height 256 the induced drag falls to 768/1024, three
        // quarters, and the lift coefficient gains 409.
        if (g != 0 && s.position[0] != 0 && s.orientation.m[1][1] > 11585) {
            I = ((g + 512) * I) >> 10;
            CL = I16(CL + (((512 - g) * 819) >> 9));
        }
        CD = I16(CD + I);
        int16_t lift, drag;
        ForcePair(s.forceScale, CL, CD, span, e, D, &lift, &drag);
        // Lift stands at right angles to the local flow and drag runs against it. MatrixTimes took
        // the flow into surface axes; RowTimes with the same matrix takes the force back.
        const int32_t inSurface[3] = {0, (c * lift) / span - (b * drag) / span, (-b * lift) / span - (c * drag) / span};
        int32_t body[3];
        RowTimes(inSurface, s.orientation, body);
        const int16_t bf[3] = {I16(body[0]), I16(body[1]), I16(body[2])};
        AddForce(s.position, bf);
    }
}

// Moves one engine a step towards its target. While it is still on the way it sets kEnginesChanged
// again, which is what makes EngineThrust call back on the next tick.
void CAircraft::SpoolEngine(int i) {
    EngineRecord& en = engines[i];
    const uint32_t step = SpoolStep();
    if (en.flags & kEngStarting) {
        const uint32_t target = (en.flags & kEngDamaged) ? 49152 : 65536;
        const int64_t gap = int64_t{en.spool} - target;
        // A gap of one step or less snaps to the target, so the spool lands on exactly 65536 as
        // the afterburner test needs. A damaged engine stops at 49152, three quarters, and comes
        // down to it if it was faster.
        if ((gap < 0 ? -gap : gap) > step) {
            en.spool = gap < 0 ? en.spool + step : en.spool - step;
            engineFlags |= kEnginesChanged;
        } else {
            en.spool = target;
            en.flags = static_cast<uint8_t>((en.flags & ~kEngStarting) | kEngRunning);
            // The APU at full speed starts the engines that are not yet running.
            if (i == kApu) {
                for (int k = 0; k < engineCount; ++k) {
                    if (!(engines[k].flags & kEngRunning))
                        StartEngine(k);
                }
            } else {
                engineFlags |= kEnginesRunning;
            }
        }
    } else if (en.flags & kEngStopping) {
        // Running is cleared at the first stopping step, so thrust ends at once while the spool
        // still runs down. From a quarter of full spool (16384) the rest drops to 0 in one go.
        en.flags = static_cast<uint8_t>(en.flags & ~kEngRunning);
        en.spool = en.spool > step ? en.spool - step : 0;
        if (en.spool < 16385) {
            en.spool = 0;
            en.flags = static_cast<uint8_t>(en.flags & ~kEngStopping);
        } else {
            engineFlags |= kEnginesChanged;
        }
    } else if ((en.flags & kEngRunning) && i != kApu) {
        engineFlags |= kEnginesRunning;
    }
}

void CAircraft::EngineThrust(int16_t D) {
    if (engineFlags & kEnginesChanged) {
        // Both flags are cleared and then built up again by the SpoolEngine calls. Once no engine
        // is still changing, this whole block is skipped until the flag is set anew.
        engineFlags = static_cast<uint8_t>(engineFlags & ~(kEnginesChanged | kEnginesRunning));
        if (engineFlags & kEnginesHaveApu) {
            if (engines[kApu].flags & (kEngStarting | kEngStopping))
                changeFlags |= kChangeApu;
            SpoolEngine(kApu);
        }
        // False without engines, so an aircraft that has none is not stopped as failed.
        bool allFailed = engineCount > 0;
        bool fullChanged = false;
        for (int i = engineCount - 1; i >= 0; --i) {
            const bool wasFull = engines[i].spool == 65536;
            SpoolEngine(i);
            fullChanged = fullChanged || wasFull != (engines[i].spool == 65536);
            if (!(engines[i].flags & kEngFailed))
                allFailed = false;
        }
        // An engine reached or left full spool: the afterburner flames.
        if (fullChanged)
            UpdateAfterburnerFaces();
        if (allFailed)
            SetMode(kModeStopped);
    }
    const int32_t V = airspeed;
    for (int i = 0; i < engineCount; ++i) {
        EngineRecord& en = engines[i];
        if (en.flags & kEngRunning) {
            // At divisor 421 (height 0) this is throttle + 127 in 1/256 of the rated thrust:
            // throttle 127 gives 254, throttle 0 gives 127, and -127 gives none. A higher divisor
            // lowers it in proportion.
            const int16_t density = I16((en.throttle * 421 + 53467) / D);
            int32_t T = density * int32_t{en.ratedThrust} / 256;
            if (en.flags & kEngDamaged)
                T /= 2;
            const int16_t force[3] = {0, 0, I16(T)};
            // Applied at the engine's own position, so unequal thrust on two sides also turns the
            // aircraft.
            AddForce(en.position, force);
        }
        if (en.flags & kEngBurning) {
            // At 5 knots or less a fire ends at once. Above that only an extinguished one can go
            // out, by chance each tick, and the engine may fail in the same tick.
            if (V > PerTick(1350)) {
                if ((en.flags & kEngExtinguished) && Random16() < 409)
                    SetEngineBurning(i, false);
                if (Random16() < 163)
                    SetEngineFailed(i, true);
            } else {
                SetEngineBurning(i, false);
            }
        }
    }
}

void CAircraft::BreakLeg(int i) {
    legs[i].flags |= kLegBroken;
    changeFlags |= kChangeGear;
}

// Contacts below legCount belong to the leg of the same index; the rest are airframe points that
// just bounce in their three slots. Each touching mark is used up here, and the force buffer is
// zeroed per contact before its sum is applied.
void CAircraft::GearContact() {
    const uint32_t now = Now();
    const int32_t f = TicksPerSecond();
    const CScenario* scenario = CurrentScenario();
    int16_t* sum = ContactForceSum();
    for (uint8_t ci = 0; ci < contactCount; ++ci) {
        ContactRecord& r = contacts[ci];
        if (!r.touching)
            continue;
        sum[0] = sum[1] = sum[2] = 0;
        r.touching = 0;
        int16_t v[3];
        LocalPointVelocity(r.local, v);
        if (ci >= legCount) {
            for (int s = 0; s < 3; ++s)
                GroundBounce(&r, s, v);
            AddForce(r.local, sum);
            continue;
        }
        LegRecord& leg = legs[ci];
        ContactSlot& ground = r.slots[1];
        leg.compression = ground.depth;
        const uint8_t kind = static_cast<uint8_t>(ground.surface & 15);
        if (ground.depth < 0) {
            leg.surfaceKind = kind;
            // Squeal needs three seconds off the ground and surface kind 0. The test must come
            // before lastContactTick is renewed, or the gap would always be zero.
            if (now - leg.lastContactTick > static_cast<uint32_t>(3 * f) && kind == 0) {
                leg.squealTimer = static_cast<uint16_t>(f);
                if (Viewed())
                    WarningSounds().wheelsRequest = 1;
            }
            leg.lastContactTick = now;
        } else {
            leg.squealTimer = 0;
        }
        // Slots 0 and 2 bounce as on the airframe; slot 1, the ground under the wheel, is handled
        // by the spring and tyre code below.
        GroundBounce(&r, 0, v);
        GroundBounce(&r, 2, v);

        // The normal is turned into body axes to match v, which is then split into vn along it and
        // vt within the surface.
        const ShortVector world{ground.normal[0], ground.normal[1], ground.normal[2]};
        ShortVector nb;
        RotateByMatrix(&world, &nb, &placement);
        const int32_t n[3] = {nb.x, nb.y, nb.z};
        const int32_t vn = (v[0] * n[0] + v[1] * n[1] + v[2] * n[2] + 8192) >> 14;
        int16_t vt[3];
        for (int k = 0; k < 3; ++k)
            vt[k] = I16(v[k] - ((vn * n[k] + 8192) >> 14));
        const int32_t m = ApproxLength(vt[0], vt[1], vt[2]);

        int32_t d = ground.depth;
        auto& A = ground.word;
        // Soft ground: a signed random step, larger with speed, moves the slot's word between 0
        // and top. A sixteenth of it is added to the negative depth, so the wheel sinks in and is
        // carried less; a top of 1280 takes away at most 80.
        auto soft = [&](int32_t speedK, int32_t top) {
            const auto rr = static_cast<int16_t>(Random16());
            int32_t acc = static_cast<int16_t>(A) + ((rr * m / PerTick(speedK)) * top >> 15);
            acc = acc < 0 ? 0 : (acc > top ? top : acc);
            A = static_cast<uint16_t>(acc);
            d += acc / 16;
        };
        switch (ground.surface & 15) {
        case 0:
        case 8:
            A = 0;
            // Hard ground gives an occasional bump of 10, more often the faster the aircraft
            // rolls.
            if (Random16() < static_cast<uint16_t>(airspeed * 3276 / PerTick(54000)))
                d -= 10;
            break;
        case 1:
        case 9:
            if (d < leg.compressionLimit && !IndestructibleFor(this))
                BreakLeg(ci);
            // Depth 0 skips the whole support block below, so this surface carries nothing.
            d = 0;
            break;
        case 3:
        case 10: soft(27000, 1280); break;
        case 5: soft(135000, 1280); break;
        case 6:
            if (d < leg.compressionLimit && !IndestructibleFor(this))
                BreakLeg(ci);
            // The wheel finds support only beyond a depth of 320.
            d += 320;
            break;
        case 7: soft(27000, 2560); break;
        default: break;
        }

        if (d < 0) {
            const int grip = scenario ? scenario->surfaces.second[kind] : 0;
            const int rolling = scenario ? scenario->surfaces.third[kind] : 0;
            const int friction = scenario ? scenario->surfaces.first[kind] : 0;
            const bool straight = leg.rolling[0] == 16384 && leg.rolling[2] == 0;
            // Speed along the wheel's axle, that is, sideways to its rolling. A straight wheel has
            // the axle on the body's x axis.
            const int32_t slip = straight ? vt[0] : (leg.rolling[0] * vt[0] + leg.rolling[2] * vt[2]) >> 14;
            // First and second differences of the slip between ticks; the leg's three factors
            // weigh them into J.
            const int32_t rate = slip - leg.previousSlip;
            const int32_t jolt = rate - leg.previousRate;
            leg.previousSlip = I16(slip);
            leg.previousRate = I16(rate);
            const int32_t J = leg.jolt[0] * slip + leg.jolt[1] * rate + leg.jolt[2] * jolt;
            const int32_t absJ = J < 0 ? -J : J;
            int32_t Jp = J;
            bool sliding = false;
            // Up to 1024 the tyre grips. Up to 4096 it scrubs: the side load is held at 1024 and
            // the leg shakes, by up to 15 at 2560. Beyond that it slides, except the nose wheel,
            // which does so only on kind 5.
            if (absJ <= 1024) {
                leg.flags = static_cast<uint8_t>(leg.flags & ~(kLegScrub | kLegHardScrub));
            } else if (absJ <= 4096 || ((leg.flags & kLegNose) && kind != 5)) {
                if (absJ <= 4096) {
                    d -= (Random16() & 31) * (absJ - 1024) / 3072;
                    leg.flags |= kLegHardScrub;
                }
                Jp = J < 0 ? -1024 : 1024;
            } else {
                d -= Random16() & 31;
                leg.flags |= kLegScrub;
                sliding = true;
            }
            int32_t N;
            // Compression is negative, so -spring * d pushes the aircraft up. Past the limit the
            // leg breaks and six times vn, weighed by the spring, replaces the damping. With vn 0
            // both formulas agree: spring 4 and d -80 give 20.
            if (d < leg.compressionLimit) {
                if (!IndestructibleFor(this))
                    BreakLeg(ci);
                N = (-(d + 6 * vn) * leg.spring) >> 4;
            } else {
                N = (leg.damping * vn - leg.spring * d) >> 4;
            }
            N = I16(N);
            if (sliding) {
                if ((leg.flags & kLegBroken) && (leg.flags & kLegExtended))
                    BrokenLegPose(ci, vt);
                if (m != 0) {
                    // Sliding friction is shared out along vt and points against it, whatever way
                    // the wheel is turned; m 0 has no direction.
                    const int32_t fr = -(friction * N) >> 12;
                    for (int k = 0; k < 3; ++k)
                        sum[k] = I16(sum[k] + vt[k] * fr / m);
                }
            } else {
                const int32_t G = (grip * N) >> 12;
                const int32_t R = (rolling * N) >> 12;
                // A Jp of 1024 uses the full grip.
                const int32_t side = (Jp * G) >> 10;
                if (straight) {
                    sum[0] = I16(sum[0] + side);
                    // Between -16 and 16 the rolling and braking forces shrink with the speed, so
                    // they fade out at rest instead of flipping sign each tick. The brake formulas
                    // meet at 16: b * 16 * G >> 11 equals b * G >> 7. A brake of 128 uses the full
                    // grip.
                    const int32_t vz = v[2];
                    const int32_t b = leg.brake;
                    if (b == 0) {
                        int32_t roll;
                        if (vz >= 16)
                            roll = -R;
                        else if (vz <= -16)
                            roll = R;
                        else
                            roll = -((vz * R) / 16);
                        sum[2] = I16(sum[2] + roll);
                    } else if (vz >= 16) {
                        sum[2] = I16(sum[2] - ((b * G) >> 7));
                    } else if (vz <= -16) {
                        sum[2] = I16(sum[2] + ((b * G) >> 7));
                    } else {
                        sum[2] = I16(sum[2] - (((b * vz) * G) >> 11));
                    }
                } else {
                    sum[0] = I16(sum[0] + ((leg.rolling[0] * side + 8192) >> 14));
                    sum[2] = I16(sum[2] + ((leg.rolling[2] * side + 8192) >> 14));
                }
            }
            if (leg.squealTimer > 0)
                --leg.squealTimer;
            for (int k = 0; k < 3; ++k)
                sum[k] = I16(sum[k] + ((n[k] * N + 8192) >> 14));
        }
        // Emptied so that this depth is not used again on a later tick.
        ground.depth = kSlotEmpty;
        AddForce(r.local, sum);
    }
}

// Places the wheel contact and the strut anchor by turning the leg's reach about its mounting
// point. The orientation is stored even when there are no constants to place them with.
void CAircraft::LegGeometry(int i, const RotationMatrix& fold) {
    LegRecord& leg = legs[i];
    leg.orientation = fold;
    if (!constants || !constants->legPoints || i >= contactCount)
        return;
    const int16_t* a = constants->legPoints[i];
    const int16_t* e = constants->legExtensionPoints[i];
    const int32_t reach[3] = {e[0] - a[0], e[1] - a[1], e[2] - a[2]};
    int32_t turned[3];
    RowTimes(reach, fold, turned);
    for (int k = 0; k < 3; ++k)
        contacts[i].local[k] = I16(a[k] + turned[k] + (k == 1 ? 160 : 0) - CentreOffset(k));
    // The strut reaches 640 further along y than the contact; the anchor is kept in sixteenths,
    // where that is 40.
    const int32_t strut[3] = {reach[0], reach[1] + 640, reach[2]};
    RowTimes(strut, fold, turned);
    for (int k = 0; k < 3; ++k)
        leg.anchor[k] = (a[k] + turned[k] - CentreOffset(k) + 8) >> 4;
}

void CAircraft::BrokenLegPose(int i, const int16_t w[3]) {
    LegRecord& leg = legs[i];
    const auto& m = leg.orientation.m;
    // A horizontal axis in leg axes, at right angles to w's x and z parts. When w has neither,
    // there is no axis and the pose stays.
    const ShortVector axisRaw{I16((m[2][0] * w[0] + m[2][1] * w[1] + m[2][2] * w[2] + 8192) >> 14), 0,
                              I16(-((m[0][0] * w[0] + m[0][1] * w[1] + m[0][2] * w[2] + 8192) >> 14))};
    const int32_t len = Sqrt3(axisRaw.x, 0, axisRaw.z);
    if (len == 0)
        return;
    const ShortVector axis{I16(axisRaw.x * 16384 / len), 0, I16(axisRaw.z * 16384 / len)};
    RotationMatrix r, turned;
    MatrixFromAxisAngle(&axis, 2730, &r);
    MulMatrix(&r, &leg.orientation, &turned);
    // The result is the starting point of the next call, so rounding errors would otherwise build
    // up in the matrix.
    OrthonormaliseMatrix(&turned);
    LegGeometry(i, turned);
}

// Folding angle and compression limit follow the share of travel. Halfway the angle is 6371 and
// base -80, which gives limits of -240 for the nose leg and -160 for the others; fully out they
// are -320 and -240.
void CAircraft::PoseGear() {
    if (gearTravel <= 0)
        return;
    const int32_t s = gearState < 0 ? -gearState : gearState;
    const int32_t t = gearTravel;
    const auto angle = static_cast<BinaryAngle>((t - s) * 12743 / t);
    const int32_t base = -160 * s / t;
    for (int i = 0; i < legCount; ++i) {
        LegRecord& leg = legs[i];
        // A broken leg keeps the pose and limit it has.
        if (!(leg.flags & kLegBroken)) {
            RotationMatrix fold;
            if (i == 0) {
                MatrixRotX(static_cast<BinaryAngle>(-angle), &fold);
                leg.compressionLimit = I16(base - 160);
            } else {
                MatrixRotZ(i == 1 ? angle : static_cast<BinaryAngle>(-angle), &fold);
                leg.compressionLimit = I16(base - 80);
            }
            LegGeometry(i, fold);
        }
        // A leg in motion already counts as extended, so it has drag and can be torn off.
        if (gearState != 0)
            leg.flags |= kLegExtended;
        else
            leg.flags = static_cast<uint8_t>(leg.flags & ~kLegExtended);
    }
}

void CAircraft::Move() {
    // The base class moves the aircraft first; the shadow, stores and leg parts below follow the
    // new pose.
    CPhysicalObject::Move();
    AircraftsMoved();
    LayPendingShadow();
    if (CShadow* s = ShadowOf(shadow); s && Mode() != kModeAtRest) {
        // On the surface the contact pass found under the aircraft; at 0
        // while it flies clear of everything.
        CWorldObject* support = supports.Empty() ? nullptr : Support();
        s->SetGroundHeight(support ? SupportSurfaceHeight(support) : 0);
        s->SetPose(placement);
    }
    // Counts down by one per move. The visible stores follow the aircraft until it reaches 0 and
    // are then taken off.
    if (armament.shown > 0) {
        armament.shown = static_cast<uint8_t>(armament.shown - 1);
        if (armament.shown == 0)
            armament.DetachAllShapes();
        else
            armament.UpdateShapePoses();
    }
    if (legPartsTimer > 0) {
        legPartsTimer = static_cast<uint8_t>(legPartsTimer - 1);
        if (legPartsTimer == 0)
            ReleaseLegParts();
        else
            PoseLegParts();
    }
}

} // namespace sim
