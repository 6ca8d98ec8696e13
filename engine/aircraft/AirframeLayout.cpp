// An aircraft's airframe made from its type's layout (AirframeLayout.h).
#include "engine/aircraft/Aircraft.h"

#include "engine/aircraft/AeroTables.h"
#include "engine/core/Matrix.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"

namespace sim {
namespace {

int16_t Abs16(int32_t v) {
    return static_cast<int16_t>(v < 0 ? -v : v);
}

} // namespace

void CAircraft::BuildAirframe(const AirframeLayout& d, const SurfaceCallbacks& callbacks) {
    const int32_t f = TicksPerSecond();
    // The divisions must keep this order: dividing first keeps the product small, and as each one
    // truncates, another order could change the result. A mass of 1000010 at 20 ticks goes to
    // 50000, 400000 and 20000.
    SetMass(d.mass / f * 8 / f);
    SetExtraRadius(d.extraRadius[0] / f * d.extraRadius[1] / d.extraRadius[2] / 16);
    if (d.gearTenths != 30) {
        SetGearTime(d.gearTenths);
        // Tick counts gearState on while it is neither 0 nor gearTravel, so after a new gear time
        // it is put at the new end to stay at rest.
        gearState = gearTravel;
    }

    SetLegs(3);
    static constexpr const char* kLegParts[3] = {"ng", "lg", "rg"};
    for (int i = 0; i < 3; ++i)
        legPartDefinitions[i] = FindSubDefinition(this, kLegParts[i]);
    const int16_t origin[3] = {0, 0, 0};
    for (uint8_t i = 0; i < 3; ++i)
        AddContactPoint(i, origin, 0);
    // The legs' jolt coefficients at the tick rates they are known for.
    int16_t jolt[3] = {0, 0, 0};
    // Any other tick rate leaves all three coefficients at zero.
    if (f == 20) {
        jolt[0] = -63, jolt[1] = 15, jolt[2] = -1;
    } else if (d.joltAtEveryRate && f == 15) {
        jolt[0] = -48, jolt[1] = 13, jolt[2] = -3;
    } else if (d.joltAtEveryRate && f == 25) {
        jolt[0] = -95, jolt[1] = 3, jolt[2] = -3;
    }
    for (int i = 0; i < legCount; ++i) {
        LegRecord& leg = legs[i];
        for (int k = 0; k < 3; ++k)
            leg.jolt[k] = jolt[k];
        if (i == 0) {
            // The spring is divided by the tick rate twice and the damping once, as suits a force
            // per distance and a force per speed when time is counted in ticks. A noseSpring of
            // 800000 at 20 ticks goes to 40000, 320000, 16000 and 1600 before massShift is
            // applied.
            leg.spring = static_cast<int16_t>((d.noseSpring / f * 8 / f / 10) >> massShift);
            leg.damping = static_cast<int16_t>((d.noseDamping / f * 8 / 10) >> massShift);
            leg.flags |= kLegNose;
        } else {
            leg.spring = static_cast<int16_t>((d.mainSpring / f * 8 / f / 10) >> massShift);
            leg.damping = static_cast<int16_t>((d.mainDamping / f * 8 / 10) >> massShift);
        }
    }
    PoseGear();

    for (int i = 0; i < d.airframeCount; ++i)
        AddContactPoint(static_cast<uint8_t>(contactCount), d.airframe[i], d.airframeFlags);
    airframePoints = d.airframeCount;

    surfaceCount = 5;
    LayOutSurfaces(d, callbacks);

    engineCount = d.engineCount;
    engineFlags = static_cast<uint8_t>(engineFlags | kEnginesHaveApu);
    for (int i = 0; i < d.engineCount; ++i) {
        for (int k = 0; k < 3; ++k)
            engines[i].position[k] = d.enginePositions[i][k];
        engines[i].ratedThrust = static_cast<uint16_t>((d.ratedThrust / f * 8 / f) >> massShift);
    }
}

void CAircraft::LayOutSurfaces(const AirframeLayout& d, const SurfaceCallbacks& callbacks) {
    struct Surface {
        BinaryAngle pitch, roll;
        bool oriented;  // false: the orientation is left as it is
        int16_t position[3];
        int16_t scale, induced;
        CoefficientFn fn;
    };
    const auto wingPitch = static_cast<BinaryAngle>(d.wingPitch);
    // The right wing is the left one with x and roll negated and the same pitch. The fin's roll of
    // -16384 is a quarter of the 65536 in a full turn, which stands a flat surface on edge.
    const Surface layouts[5] = {
        {0, 0, false, {0, 0, 160}, d.bodyForce, 0, callbacks.body},
        {wingPitch, static_cast<BinaryAngle>(d.wingRoll), true,
         {d.wingPosition[0], d.wingPosition[1], d.wingPosition[2]}, d.wingForce, d.wingInduced,
         callbacks.leftWing},
        {wingPitch, static_cast<BinaryAngle>(-d.wingRoll), true,
         {static_cast<int16_t>(-d.wingPosition[0]), d.wingPosition[1], d.wingPosition[2]}, d.wingForce,
         d.wingInduced, callbacks.rightWing},
        {0, 0, true, {d.tailPosition[0], d.tailPosition[1], d.tailPosition[2]}, d.tailForce, d.tailInduced,
         callbacks.tail},
        {0, static_cast<BinaryAngle>(-16384), true, {d.finPosition[0], d.finPosition[1], d.finPosition[2]},
         d.finForce, d.finInduced, callbacks.fin},
    };
    for (int i = 0; i < 5; ++i) {
        SurfaceRecord& s = surfaces[i];
        if (layouts[i].oriented)
            MatrixHeadingPitchRoll(layouts[i].pitch, 0, layouts[i].roll, &s.orientation);
        for (int k = 0; k < 3; ++k)
            s.position[k] = layouts[i].position[k];
        s.forceScale = layouts[i].scale;
        s.inducedDrag = layouts[i].induced;
        s.coefficients = layouts[i].fn;
    }
}

void BodyCoefficients(CAircraft*, BinaryAngle t, int16_t* lift, int16_t* drag) {
    // The product is cut to 16 bits, so an angle and the one half a turn away read the same place
    // in the tables: 0x2000 and 0xA000 both give 0x4000.
    const auto doubled = static_cast<uint16_t>(t * 2);
    *lift = Interpolate(kBodyLift, doubled);
    *drag = Interpolate(kBodyDrag, doubled);
}

// With onset 2000, full 3000 and span 1000, an angle of 2500 to either side gives 500 * 128 / 1000
// = 64. As a lower level never replaces a higher one, several calls leave the strongest.
void WingBuffet(CAircraft* a, int32_t t, int32_t onset, int32_t full, int32_t span) {
    const int32_t m = Abs16(static_cast<int16_t>(t));
    if (m > onset && a->airspeed > PerTick(13500)) {
        int32_t level = 127;
        if (m < full) {
            level = (m - onset) * 128 / span;
            if (level > 127)
                level = 127;
        }
        if (level > a->buffet)
            a->buffet = static_cast<uint8_t>(level);
    }
}

void DampRate(CAircraft* a, int32_t t, int16_t* last, int16_t limit, int scale, int16_t* rate) {
    // The difference is cut to 16 bits and so goes the short way round: from 32760 to -32760 it is
    // 16, not 65520. The limit must not exceed 256, or the factor 256 - d below turns negative and
    // reverses the rate.
    int32_t d = scale * Abs16(static_cast<int16_t>(t - *last));
    if (d > limit)
        d = limit;
    // Halfway between the two speeds half of d counts: 64 becomes 32, and the rate keeps 224/256
    // of itself. The last angle is stored at every speed, so no old difference is waiting when the
    // damping sets in.
    const int32_t v = a->airspeed;
    const int32_t high = PerTick(40500), low = PerTick(24300);
    if (v < low)
        d = 0;
    else if (v <= high)
        d = d * (v - low) / PerTick(16200);
    *rate = static_cast<int16_t>(*rate * (256 - d) / 256);
    *last = static_cast<int16_t>(t);
}

} // namespace sim
