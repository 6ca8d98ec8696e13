#include "engine/aircraft/Zev.h"

#include "engine/aircraft/AeroTables.h"
#include "engine/cockpit/WarningSounds.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/render/CockpitView.h"
#include "engine/render/ObjectEyepoint.h"

#include <cstdlib>

namespace sim {
namespace {

// The Zev's eyepoint carries the cockpit and outside views.
class CZevClass final : public CClassRecord<Zev> {
public:
    using CClassRecord<Zev>::CClassRecord;
    CEyepoint* MakeEyepoint(CWorldObject* object) override { return MakeAircraftEyepoint(object); }
};
CZevClass gZevClass("Zev");

constexpr int16_t kLegPoints[3][3] = {{211, -384, 2528}, {-1248, -366, -428}, {1248, -366, -428}};
constexpr int16_t kLegExtension[3][3] = {{0, -1280, 2624}, {-1312, -1280, -320}, {1312, -1280, -320}};

constexpr int16_t kAirframePoints[8][3] = {{0, 675, 2729},       {0, -476, 1726},     {0, -222, 4228},
                                           {4595, -147, -336},   {-4593, -147, -336}, {0, 0, -4166},
                                           {-1508, 896, -3520},  {1508, 896, -3520}};

// Most stores of a type each station 1..11 takes (rows by store type).
constexpr uint8_t kStationTable[26][11] = {
    {},
    {1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1},        // AGM88
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},        // AGM65E
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},        // AGM65B
    {0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0},        // AGM65D
    {0, 0, 4, 4, 0, 0, 0, 4, 4, 0, 0},        // helfir
    {0, 19, 19, 19, 0, 0, 0, 19, 19, 19, 0},  // HVR
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},        // durndl
    {0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0},        // Mk84LG
    {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0},        // Mk83LG
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},        // Mk82LG
    {0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0},        // Mk84
    {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0},        // Mk83
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},        // Mk82
    {1, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1},        // Mk82HD
    {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},        // AIM9L
    {},
    {},
    {},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},        // ECMpod
    {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0},        // gaspod6
    {},
    {},
    {0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0},        // rockeye
    {0, 12, 12, 12, 0, 0, 0, 12, 12, 12, 0},  // wasp
    {},
};

// The constant block of the run: filled at the run's first Zev from its
// tick rate, cleared with the run.
constinit AircraftTypeConstants gConstants{};

void ResetZevConstants() {
    gConstants = AircraftTypeConstants{};
}
CRunReset gZevReset(&ResetZevConstants);

void FillConstants() {
    const int32_t f = TicksPerSecond();
    const CScenario* s = CurrentScenario();
    const int32_t g = s ? s->gravity[0] : 0;
    AircraftTypeConstants& c = gConstants;
    c.finRateLimit = static_cast<int16_t>(960 / f);
    c.tailRateLimit = static_cast<int16_t>(480 / f);
    c.pullConstant = 4096;
    c.loadLimits[0] = static_cast<int16_t>(7 * g);
    c.loadLimits[1] = static_cast<int16_t>(-3 * g);
    c.cruiseSpeed = static_cast<int16_t>(74250 / f);
    c.fuelFlow = static_cast<int16_t>(175287 / (60 * f));
    c.tankCapacity[0] = c.tankCapacity[1] = 42521;
    c.fastGunRate[0] = static_cast<int16_t>(70 / f);
    c.fastGunRate[1] = static_cast<int16_t>((70 % f) * 256 / f);
    c.slowGunRate[0] = static_cast<int16_t>(35 / f);
    c.slowGunRate[1] = static_cast<int16_t>((35 % f) * 256 / f);
    c.muzzleSpeed = static_cast<int16_t>(140000 / f);
    c.touchdownHeight = 80;
    c.legPoints = kLegPoints;
    c.legExtensionPoints = kLegExtension;
}

int16_t Abs16(int32_t v) {
    return static_cast<int16_t>(v < 0 ? -v : v);
}

void WingCoefficients(CAircraft* a, int32_t t, bool lost, int16_t* lift, int16_t* drag) {
    const int16_t signedT = static_cast<int16_t>(t);
    const int32_t m = Abs16(signedT);
    if (m > 1820 && a->airspeed > PerTick(13500)) {
        int32_t level = 127;
        if (m < 4005) {
            level = (m - 1820) * 128 / 2184;
            if (level > 127)
                level = 127;
        }
        if (level > a->buffet)
            a->buffet = static_cast<uint8_t>(level);
    }
    *lift = Interpolate(kWingLift, t);
    *drag = Interpolate(kWingDrag, t);
    if (!lost)
        *drag = static_cast<int16_t>(*drag + a->speedBrakeDrag);
    if (a->flaps != 0)
        *lift = static_cast<int16_t>(*lift + Abs16(a->flaps) * 2457 / 128);
}

// Stability augmentation: damps the body rate about one axis by how fast
// the airflow angle at the tail moves.
void Augment(CAircraft* a, int32_t t, int16_t* last, int16_t limit, int scale, int16_t* rate) {
    if (!(a->switches & kSwStability))
        return;
    if (!(a->switches & kSwAutopilot) && a->buffet >= 42)
        return;
    int32_t d = scale * Abs16(static_cast<int16_t>(t - *last));
    if (d > limit)
        d = limit;
    const int32_t v = a->airspeed;
    const int32_t high = PerTick(40500), low = PerTick(24300);
    if (v < low)
        d = 0;
    else if (v <= high)
        d = d * (v - low) / PerTick(16200);
    *rate = static_cast<int16_t>(*rate * (256 - d) / 256);
    *last = static_cast<int16_t>(t);
}

} // namespace

const AircraftTypeConstants& ZevConstants() {
    return gConstants;
}

Zev::Zev(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CAircraft(definition, id, placement) {
    const int32_t f = TicksPerSecond();
    if (gConstants.fuelFlow == 0)
        FillConstants();
    constants = &gConstants;
    recoil = 800000 / f * 8 / f;

    SetMass(2645520 / f * 8 / f);
    SetExtraRadius(static_cast<int16_t>(PerTick(135000) / 16));

    SetLegs(3);
    const int16_t origin[3] = {0, 0, 0};
    for (uint8_t i = 0; i < 3; ++i)
        AddContactPoint(i, origin, 0);
    int16_t jolt[3] = {0, 0, 0};
    if (f == 15) {
        jolt[0] = -48, jolt[1] = 13, jolt[2] = -3;
    } else if (f == 20) {
        jolt[0] = -63, jolt[1] = 15, jolt[2] = -1;
    } else if (f == 25) {
        jolt[0] = -95, jolt[1] = 3, jolt[2] = -3;
    }
    for (int i = 0; i < legCount; ++i) {
        LegRecord& leg = legs[i];
        for (int k = 0; k < 3; ++k)
            leg.jolt[k] = jolt[k];
        if (i == 0) {
            leg.spring = static_cast<int16_t>((1440000 / f * 8 / f / 10) >> massShift);
            leg.damping = static_cast<int16_t>((-108000 / f * 8 / 10) >> massShift);
            leg.flags |= kLegNose;
        } else {
            leg.spring = static_cast<int16_t>((2800000 / f * 8 / f / 10) >> massShift);
            leg.damping = static_cast<int16_t>((-210000 / f * 8 / 10) >> massShift);
        }
    }
    PoseGear();

    for (const auto& p : kAirframePoints)
        AddContactPoint(static_cast<uint8_t>(contactCount), p, 3);
    airframePoints = 8;

    struct SurfaceSpec {
        BinaryAngle pitch, heading, roll;
        bool identity;
        int16_t position[3];
        int16_t scale;
        int16_t induced;
        CoefficientFn fn;
    };
    const SurfaceSpec specs[5] = {
        {0, 0, 0, false, {0, 0, 160}, 239, 0, &Zev::BodyCoefficients},
        {static_cast<BinaryAngle>(-182), 0, static_cast<BinaryAngle>(-910), true, {-2080, 0, 16}, 253, 341,
         &Zev::LeftWingCoefficients},
        {static_cast<BinaryAngle>(-182), 0, 910, true, {2080, 0, 16}, 253, 341, &Zev::RightWingCoefficients},
        {0, 0, 0, true, {0, 0, -3200}, 115, 341, &Zev::TailCoefficients},
        {0, 0, static_cast<BinaryAngle>(-16384), true, {0, 0, -3200}, 106, 341, &Zev::FinCoefficients},
    };
    surfaceCount = 5;
    for (int i = 0; i < 5; ++i) {
        SurfaceRecord& s = surfaces[i];
        if (specs[i].identity)
            MatrixHeadingPitchRoll(specs[i].pitch, specs[i].heading, specs[i].roll, &s.orientation);
        for (int k = 0; k < 3; ++k)
            s.position[k] = specs[i].position[k];
        s.forceScale = specs[i].scale;
        s.inducedDrag = specs[i].induced;
        s.coefficients = specs[i].fn;
    }

    engineCount = 2;
    engineFlags = static_cast<uint8_t>(engineFlags | kEnginesHaveApu);
    const int16_t enginePositions[2][3] = {{-736, 80, -2640}, {736, 80, -2640}};
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 3; ++k)
            engines[i].position[k] = enginePositions[i][k];
        engines[i].ratedThrust = static_cast<uint16_t>((712000 / f * 8 / f) >> massShift);
    }

    armament.MakeStations(11);
    Rearm();
    AddFuel(27728);
    UpdateMass();
}

int32_t Zev::MaxStoreCount(int16_t station, int16_t storeType) {
    if (station < 1 || station > 11 || storeType < 1 || storeType > kStoreTypeCount)
        return 0;
    return kStationTable[storeType][station - 1];
}

void Zev::PoseGear() {
    if (gearTravel <= 0)
        return;
    const int32_t s = gearState < 0 ? -gearState : gearState;
    const int32_t t = gearTravel;
    const auto angle = static_cast<BinaryAngle>((t - s) * 12743 / t);
    const int32_t c = s * -160 / t;
    for (int i = 0; i < legCount; ++i) {
        LegRecord& leg = legs[i];
        if (!(leg.flags & kLegBroken)) {
            RotationMatrix fold;
            MatrixRotX(angle, &fold);
            leg.compressionLimit = static_cast<int16_t>(c - (i == 0 ? 160 : 80));
            LegGeometry(i, fold);
        }
        if (gearState != 0)
            leg.flags |= kLegExtended;
        else
            leg.flags = static_cast<uint8_t>(leg.flags & ~kLegExtended);
    }
}

void Zev::Rearm() {
    CAircraft::Rearm();
    gunRounds = 1350;
    chaff = 160;
    flares = 160;
}

void Zev::FireGunRound() {
    static constexpr int16_t kGunPoint[3] = {0, 97, 4228};
    const int16_t force[3] = {0, 0, static_cast<int16_t>(-(recoil >> massShift))};
    AddForce(kGunPoint, force);
    CAircraft::FireGunRound();
}

void Zev::PhysicsStep() {
    CAircraft::PhysicsStep();
    if (LocalPlayerHolds()) {
        if (legCount > 1)
            speedBrakeDrag = static_cast<uint16_t>(legs[1].brake != 0 ? legs[1].brake * 819 / 128 : 0);
    } else {
        gunKeyHeld = 0;
    }
}

void Zev::SetEngineSound(int32_t rate) {
    CWarningSounds& w = WarningSounds();
    w.vehicleRate = static_cast<uint32_t>(rate);
    w.vehicleSoundIndex = 2;  // the type's own engine
}

void Zev::AfterPhysics() {
    CAircraft::AfterPhysics();
    CWarningSounds& w = WarningSounds();
    w.stallLevel = buffet;
    // The flap motor, as the flaps leave a notch.
    if (flapCommand > flaps && (flaps == 4 || flaps == 46 || flaps == 89))
        w.flapsRequest = 2;
    else if (flapCommand < flaps && (flaps == 38 || flaps == 81 || flaps == 123))
        w.flapsRequest = 1;
}

void Zev::EmptyMassProperties(int32_t* massSum, int32_t inertia[9]) {
    const int shift = massShift;
    const int32_t m = 197888 >> shift;
    inertia[0] += m * 68463 / 774;
    inertia[4] += m * 35156 / 774;
    inertia[8] += m * 23022 / 774;
    const int32_t ammo = gunRounds * 1833 * 12 / 1350;
    *massSum += m + (ammo >> shift);
    inertia[0] += (ammo * 56) >> shift;
}

int32_t Zev::FixedMass() {
    return 197888 + gunRounds * 1833 * 12 / 1350 + CAircraft::FixedMass();
}

void Zev::BodyCoefficients(CAircraft*, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const auto doubled = static_cast<uint16_t>(t * 2);
    *lift = Interpolate(kBodyLift, doubled);
    *drag = Interpolate(kBodyDrag, doubled);
}

void Zev::LeftWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const bool lost = a->malfunctions & kMalLeftAileron;
    const int32_t tt = lost ? t : t - a->aileron * 8;
    WingCoefficients(a, static_cast<uint16_t>(tt), lost, lift, drag);
}

void Zev::RightWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const bool lost = a->malfunctions & kMalRightAileron;
    const int32_t tt = lost ? t : t + a->aileron * 8;
    WingCoefficients(a, static_cast<uint16_t>(tt), lost, lift, drag);
    if (a->airspeed > PerTick(54000))
        a->flapCommand = 0;
}

void Zev::TailCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const int32_t k = TailEffect(a->airspeed);
    const auto tt = static_cast<uint16_t>(t - k * (a->elevator + 2 * a->pitchTrim) / 128);
    Augment(a, tt, &a->lastTailAngle, a->constants->tailRateLimit, 1, &a->spin.x);
    *lift = Interpolate(kTailLift, tt);
    *drag = Interpolate(kTailDrag, tt);
}

void Zev::FinCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const auto tt = static_cast<uint16_t>(t + (a->rudder + a->rudderTrim) * 10);
    Augment(a, tt, &a->lastFinAngle, a->constants->finRateLimit, 2, &a->spin.y);
    *lift = Interpolate(kTailLift, tt);
    *drag = Interpolate(kTailDrag, tt);
}

} // namespace sim
