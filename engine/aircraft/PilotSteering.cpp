// The steering primitives every pilot ends in: a direction and a climb
// turned into aileron, elevator and rudder commands (FlyToward), the ways to
// aim them at a point, the speed set through throttles, afterburner and
// speed brake, and the terrain history the ground check looks ahead with.
#include "engine/aircraft/Aircraft.h"

#include "engine/core/FixedMath.h"
#include "engine/core/Geometry.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfacePlanes.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

uint32_t Now() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

int32_t RateLimit(BinaryAngle angle) {
    const int32_t f = TicksPerSecond() > 0 ? TicksPerSecond() : 1;
    return -(int32_t{SinB(angle)} * 16384) / (int32_t{CosB(angle)} * f);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The dot product of a Fix14 axis with a Fix14 vector, rounded >> 14.
int32_t Dot14(const Fix14* axis, const int32_t v[3]) {
    return (axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2] + 8192) >> 14;
}

// Halvings that bring d within 15 bits, plus one.
int16_t ShiftPlusOne(int32_t d) {
    return static_cast<int16_t>(1 + ShiftToFit15(d < 0 ? 0 : d));
}

} // namespace

int32_t ClimbRateLimit6() { return RateLimit(1092); }
int32_t ClimbRateLimit4() { return RateLimit(728); }

int32_t ShapeError(int32_t x) {
    const int32_t ax = std::abs(x);
    const auto inner = static_cast<int16_t>((ax * 24576) / (ax + 8192));
    return static_cast<int16_t>(x * 20480 / (inner + 4096));
}

void CAircraft::SetCommands(int32_t rudder, int32_t aileron, int32_t elevator) {
    rudderCommand = static_cast<int8_t>(rudder);
    aileronCommand = static_cast<int8_t>(aileron);
    elevatorCommand = static_cast<int8_t>(elevator);
}

void CAircraft::FlyToward(int16_t dx, int16_t dz, int32_t c, int32_t r, int16_t groundAvoidance, int32_t p) {
    PilotRecord& q = pilot;
    // 1. The climb may rise at once; a drop is cut to |r| a tick, and of a
    //    drop beyond 5963 the excess passes as well.
    if (r != kNoLimit) {
        const int32_t delta = c - q.lastClimb;
        if (delta < r) {
            if (delta >= -5963)
                c = q.lastClimb + r;
            else
                c = q.lastClimb + r + (delta + 5963);
        }
    }
    q.lastClimb = c;

    const Fix14(&m)[3][3] = placement.matrix.m;
    // 2. Ground avoidance: a boost of the pull-up near the ground and when
    //    the terrain ahead rises into the flight path.
    if (groundAvoidance) {
        const int32_t y = placement.position.y;
        const int32_t h = Height();
        int32_t b = 0;
        bool look = true;
        if (h < 2000) {
            b = h < 1000 ? ((1125 - h) * 64 - q.pullUp) >> 4 : ((2000 - h) * 8 - q.pullUp) >> 4;
        } else if (h > 20000) {
            look = false;
        }
        if (look) {
            int32_t lead = 0;
            if (m[2][1] < 1) {
                const int32_t down = -m[2][1];
                lead = ((down * 20480) / (down + 4096)) >> 1;
            }
            if (lead < 3840)
                lead = 3840;
            const WorldPoint ahead{placement.position.x + ((velocity.x * lead) >> 12),
                                   y + ((velocity.y * lead) >> 12),
                                   placement.position.z + ((velocity.z * lead) >> 12)};
            const int32_t t = TerrainMax(ahead);
            const int32_t low = (y < ahead.y ? y : ahead.y) - t;
            if (low < 2000) {
                const int32_t b2 = ((2000 - low) * 8 - q.pullUp) >> 5;
                if (b2 > b)
                    b = b2;
            }
        }
        if (b > 0)
            q.pullUp += b;
    }

    // 3. The pull-up raises the climb and decays; with a point to avoid the
    //    aircraft turns away from it.
    if (q.pullUp != 0) {
        c += q.pullUp;
        if (c < -8192)
            c = -8192;
        q.pullUp = q.pullUp == -1 ? 0 : (q.pullUp * 31) >> 5;
        if (q.avoidance[0] != 0 || q.avoidance[1] != 0) {
            dx = static_cast<int16_t>(-q.avoidance[0]);
            dz = static_cast<int16_t>(-q.avoidance[1]);
        }
    }

    // 4. The wanted direction with the climb.
    int16_t s1 = 0, c1 = 0;
    SinCosB(AtanB(Clamp(c, -16384, 16384)), &s1, &c1);
    const int32_t d1[3] = {(dx * c1) >> 14, s1, (dz * c1) >> 14};
    if (p == 0) {
        const int32_t v = 2048 - std::abs(Dot14(m[0], d1));
        p = v > 0 ? v : 0;
    }
    // 5. The direction with the pull added gives the bank error.
    int16_t s2 = 0, c2 = 0;
    SinCosB(AtanB(Clamp(c + p, -16384, 16384)), &s2, &c2);
    const int32_t d2[3] = {(dx * c2) >> 14, s2, (dz * c2) >> 14};
    const int32_t rightD2 = Dot14(m[0], d2);
    const int32_t upD1 = Dot14(m[1], d1);
    int32_t bank = -rightD2;
    if (m[1][1] < 0 && upD1 < 0)
        bank = rightD2 < 0 ? 16383 : -16383;

    // 6. Aileron from the shaped bank error, its change and its rate.
    const int32_t e = ShapeError(bank);
    {
        const int32_t l = q.memory[0], dl = q.memory[1];
        const int32_t ail = Clamp((((e - l) - dl) + ((e - l) + e) * 2) >> 8, -127, 127);
        q.memory[0] = static_cast<int16_t>(e);
        q.memory[1] = static_cast<int16_t>(e - l);
        aileronCommand = static_cast<int8_t>(ail);
    }

    // 7. Pitch: only once the bank is within 90 degrees of the target.
    int32_t w = std::abs(bank);
    if (q.pullUp != 0 && m[2][1] > 0) {
        w -= q.pullUp;
        if (w < 0)
            w = 0;
    }
    int32_t elev = 0;
    if (w <= 8192) {
        const int32_t g = 8192 - w;
        const int32_t pe = Dot14(m[2], d1) < 1 ? g : ShapeError((upD1 * g) >> 14);
        const int32_t l = q.memory[2], dl = q.memory[3];
        const int32_t lim = 127 - buffet;
        elev = Clamp((((pe - l) - dl) + ((pe - l) + pe) * 2) >> 6, -lim, lim);
        q.memory[2] = static_cast<int16_t>(pe);
        q.memory[3] = static_cast<int16_t>(pe - l);
    } else {
        q.memory[3] = static_cast<int16_t>(-q.memory[2]);
        q.memory[2] = 0;
    }
    // 8.
    SetCommands(aileronCommand, aileronCommand, elev);
}

void CAircraft::FlyToPoint(const WorldPoint& point, int32_t r, int16_t groundAvoidance, int32_t p) {
    const int32_t ax = std::abs(point.x - placement.position.x);
    const int32_t ay = std::abs(point.y - placement.position.y);
    const int32_t az = std::abs(point.z - placement.position.z);
    int32_t big = ax, s1 = ay, s2 = az;
    if (ay > big) { big = ay; s1 = ax; s2 = az; }
    if (az > big) { big = az; s1 = ax; s2 = ay; }
    const int32_t d = big + (s1 + s2) / 4;
    const int16_t k = ShiftPlusOne(d);
    const int32_t ex = static_cast<int16_t>((point.x - placement.position.x) >> k);
    const int32_t ez = static_cast<int16_t>((point.z - placement.position.z) >> k);
    const int32_t l = ISqrt(ex * ex + ez * ez);
    int16_t dx = 0, dz = 0;
    int32_t c = 0;
    if (l != 0) {
        // The shifted differences fit 15 bits, so (diff >> k) << 14 fits 31.
        dx = static_cast<int16_t>(Clamp((ex << 14) / l, -16384, 16384));
        dz = static_cast<int16_t>(Clamp((ez << 14) / l, -16384, 16384));
        const int32_t ey = static_cast<int16_t>((point.y - placement.position.y) >> k);
        c = (ey << 14) / l;
    } else {
        dx = placement.matrix.m[2][0];
        dz = placement.matrix.m[2][2];
        c = point.y - placement.position.y;
    }
    FlyToward(dx, dz, c, r, groundAvoidance, p);
}

void CAircraft::ClimbToPoint(const WorldPoint& point, int32_t a, int32_t r, int32_t limit, int16_t k, int32_t m,
                             int16_t groundAvoidance, int32_t p) {
    int16_t dx = placement.matrix.m[2][0], dz = placement.matrix.m[2][2];
    if (m != 0) {
        const int32_t ex = (point.x - placement.position.x) >> k;
        const int32_t ez = (point.z - placement.position.z) >> k;
        dx = static_cast<int16_t>(Clamp((ex << 14) / m, -16384, 16384));
        dz = static_cast<int16_t>(Clamp((ez << 14) / m, -16384, 16384));
    }
    const int32_t c = Clamp(a * 4 - (velocity.y & ~3), -limit, limit);
    FlyToward(dx, dz, c, r, groundAvoidance, p);
}

void CAircraft::ClimbToPoint(const WorldPoint& point, int32_t a, int32_t r, int32_t limit, int16_t k0,
                             int16_t groundAvoidance, int32_t p) {
    // The shift is at least what brings both differences within 15 bits:
    // a smaller one (a caller's k0 of 0 at long range) would wrap them.
    const int32_t big = std::max(std::abs(point.x - placement.position.x), std::abs(point.z - placement.position.z));
    const auto k = static_cast<int16_t>(std::max<int32_t>(k0 + 1, 1 + ShiftToFit15(big)));
    const int32_t ex = static_cast<int16_t>((point.x - placement.position.x) >> k);
    const int32_t ez = static_cast<int16_t>((point.z - placement.position.z) >> k);
    ClimbToPoint(point, a, r, limit, k, ISqrt(ex * ex + ez * ez), groundAvoidance, p);
}

void CAircraft::SetSpeed(int32_t s) {
    const int32_t f = TicksPerSecond() > 0 ? TicksPerSecond() : 1;
    const int32_t e = s - airspeed;
    const auto u = static_cast<int16_t>(e + (e - pilot.memory[4]));
    pilot.memory[4] = static_cast<int16_t>(e);
    int32_t throttle = 0;
    if (u < 0) {
        throttle = -127;
        SetAfterburner(0);
        speedBrakeDrag = 819;
    } else if (u > 254) {
        throttle = 127;
        if (u > 13500 / f)
            SetAfterburner(1);
        speedBrakeDrag = 0;
    } else {
        throttle = u - 127;
        SetAfterburner(s > 178560 / f ? 1 : 0);
        speedBrakeDrag = 0;
    }
    for (int i = 0; i < engineCount; ++i) {
        if (engines[i].flags & kEngRunning)
            engines[i].throttleCommand = static_cast<int8_t>(throttle);
    }
}

int32_t CAircraft::TerrainMax(const WorldPoint& point) {
    TerrainHistory& t = terrain;
    const int32_t h = HighestSurfaceBelow(point.x, point.y, point.z, nullptr, nullptr, nullptr, 0);
    if (h > t.present)
        t.present = h;
    if ((Now() & 1) == 0)
        return t.maximum > t.present ? t.maximum : t.present;
    t.index = static_cast<int16_t>(t.index + 1 >= 30 ? 0 : t.index + 1);
    const int32_t replaced = t.samples[t.index];
    t.samples[t.index] = t.present;
    if (t.present > t.maximum)
        t.maximum = t.present;
    t.present = kNoLimit;
    if (replaced != t.maximum)
        return t.maximum;
    int32_t best = kNoLimit;
    for (const int32_t s : t.samples)
        best = s > best ? s : best;
    t.maximum = best;
    return best;
}

} // namespace sim
