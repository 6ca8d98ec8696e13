// The airframe an aircraft type is built with: its mass and size, the three
// landing-gear legs, the airframe's contact points, the engines and the five
// aerodynamic surfaces (body, left and right wing, tailplane, fin).  The Zev
// and every computer-flown type describe theirs in one of these, and
// CAircraft::BuildAirframe makes the aircraft from it.
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CAircraft;

// Coefficient callback of a surface: (aircraft, airflow angle, lift, drag).
using CoefficientFn = void (*)(CAircraft* aircraft, BinaryAngle angle, int16_t* lift, int16_t* drag);

// The coefficient callbacks of the five surfaces, in their order.
struct SurfaceCallbacks {
    CoefficientFn body, leftWing, rightWing, tail, fin;
};

struct AirframeLayout {
    // Numerators divided by the tick rate f: the mass by f twice (times 8),
    // the extra radius by f, times [1], divided by [2], then by 16.
    int32_t mass;
    int32_t extraRadius[3];
    int16_t gearTenths;      // 30: the base's gear time
    bool joltAtEveryRate;    // false: the jolt coefficients at 20 ticks only
    int32_t noseSpring, noseDamping, mainSpring, mainDamping;
    int8_t airframeCount;
    uint8_t airframeFlags;
    int16_t airframe[10][3];
    int8_t engineCount;
    int16_t enginePositions[4][3];
    int32_t ratedThrust;
    int32_t initialFuel;
    int16_t legPoints[3][3];
    int16_t legExtensionPoints[3][3];

    // Surfaces: the body force; the left wing's orientation, position,
    // force and induced drag (the right wing mirrored); tailplane and fin.
    int16_t bodyForce;
    int16_t wingPitch, wingRoll;
    int16_t wingPosition[3];
    int16_t wingForce, wingInduced;
    int16_t tailPosition[3];
    int16_t tailForce, tailInduced;
    int16_t finPosition[3];
    int16_t finForce, finInduced;
};

// Shared by the surfaces' callbacks of every type.
// The body: the body tables at twice the airflow angle.
void BodyCoefficients(CAircraft* a, BinaryAngle angle, int16_t* lift, int16_t* drag);
// A wing's buffet: from an airflow angle (either sign) past `onset`, above
// 40 knots, growing by 128 over `span` and whole (127) from `full` on; the
// aircraft's buffet level only rises.
void WingBuffet(CAircraft* a, int32_t angle, int32_t onset, int32_t full, int32_t span);
// Damps the body rate about one axis by how fast the airflow angle at the
// tail moves (times `scale`, at most `limit`), scaled in between 90 and 150
// knots; the angle is kept as the last one.
void DampRate(CAircraft* a, int32_t angle, int16_t* last, int16_t limit, int scale, int16_t* rate);

} // namespace sim
