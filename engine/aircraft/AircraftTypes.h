// The computer-flown aircraft types: airliners and transports, bombers,
// fighters and an attack aircraft that missions place in the world.  Each
// type is one descriptor (its constants, construction values, geometry,
// surfaces, mass and balance, release order, aerodynamic variants and
// overrides); one class built from a descriptor flies them all, and each
// type's class name ("B727", "Mirage", ...) is registered with a class
// record that makes it.
#pragma once

#include "engine/aircraft/Aircraft.h"

#include <cstdint>

namespace sim {

// The two wing families of the coefficient callbacks.
enum class WingFamily : uint8_t {
    kThick,    // the Zev's tables, aileron angle a fixed share
    kFighter,  // the tail tables doubled, the aileron fading with speed
};

struct AircraftTypeDescriptor {
    const char* name;
    bool cockpit;  // the eyepoint carries a cockpit and an outside view

    // Type constants: numerators divided by the tick rate f (fuel flow by
    // 60 f); load limits in multiples of the scenario's gravity.
    int32_t finRateLimit, tailRateLimit;
    uint16_t pullConstant;
    int16_t loadLimits[2];
    int32_t cruiseSpeed;
    int32_t fuelFlow;
    uint32_t tankCapacity;
    int16_t fastGunRate, slowGunRate;
    int32_t muzzleSpeed;
    int16_t touchdownHeight;

    // The airframe it is built with.
    AirframeLayout layout;

    // Mass and balance of the empty aircraft (1/8 lb) and its inertia
    // factors (pitch, yaw, roll) and scale.
    int32_t emptyMass;
    int32_t inertiaK[3];
    int32_t inertiaScale;

    // Zero-terminated station numbers (null: the armament's default).
    const int8_t* releaseOrder;

    // Overrides.
    int16_t rearmRounds;  // -1: rounds unchanged
    int16_t rearmChaff, rearmFlares;
    uint8_t burnerEngines;  // bit per engine; 0: no afterburner
    int32_t burnerThrustOn, burnerThrustOff;
    int16_t engineSound;       // host engine-sound selection; -1: the base's
    int16_t engineSoundIndex;  // vehicleSoundIndex; -1: the base's
    int16_t stationLimit;      // most stores of any type per station; -1: the base's
    bool exhaustSmoke;         // smoke trails from the running engines

    // Aerodynamic variants.
    WingFamily wing;
    int16_t aileronFactor;   // thick wing a, fighter wing c
    int32_t flapLift;        // lift per flap step, in 1/128
    const uint16_t* tailEffect;  // 16 entries
    int16_t tailEffectShift;     // 9: steps of 512, 10: steps of 1024
    bool trimInTail;             // the pitch trim moves the tailplane too
    bool tailAugmentation;       // stability augmentation on the tailplane
    bool finDamping;             // yaw damping with the autopilot or augmentation
};

inline constexpr int kAircraftTypeCount = 10;

// The descriptors, in the order B727, Mirage, MIG29, F16, Tornado, C130,
// F15, C5b, B52, SU25.
extern const AircraftTypeDescriptor kAircraftTypes[kAircraftTypeCount];

// The descriptor of the type named so (null for any other name).
const AircraftTypeDescriptor* FindAircraftType(const char* name);

// The constant block of the type for this run (filled at its first
// construction from the run's tick rate; zero before).
const AircraftTypeConstants& TypeConstants(const AircraftTypeDescriptor& type);

// An aircraft of one of the types.
class CTypedAircraft : public CAircraft {
public:
    CTypedAircraft(const AircraftTypeDescriptor& type, DefinitionNode* definition, int32_t id,
                   const Placement& placement);

    // 21: the type's station limit, or the base's.
    int32_t MaxStoreCount(int16_t station, int16_t storeType) override;
    // 35: with an afterburner: the switch and the listed engines' thrust.
    void SetAfterburner(int16_t on) override;
    // 49: the base's re-arm, then the type's rounds and decoys.
    void Rearm() override;
    // 50, 51: the type's engine sound, or the base's.
    void PlayEngineSound() override;
    void SetEngineSound(int32_t rate) override;
    // 54: the base's step; then the exhaust smoke of the types that leave it.
    void PhysicsStep() override;
    void EmptyMassProperties(int32_t* massSum, int32_t inertia[9]) override;
    int32_t FixedMass() override;

    // The coefficient callbacks of every type (the body's is the shared one).
    static void LeftWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag);
    static void RightWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag);
    static void TailCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag);
    static void FinCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag);

    // The tail effect of the type's table at an airspeed (the last entry
    // from entry 15 on).
    int32_t TypeTailEffect(int32_t speed) const;

    const AircraftTypeDescriptor& type;
};

// The class of each type: the typed aircraft under its own name.
template <int N>
class AircraftOfType final : public CTypedAircraft {
public:
    AircraftOfType(DefinitionNode* definition, int32_t id, const Placement& placement)
        : CTypedAircraft(kAircraftTypes[N], definition, id, placement) {}
};

using B727 = AircraftOfType<0>;
using Mirage = AircraftOfType<1>;
using MIG29 = AircraftOfType<2>;
using F16 = AircraftOfType<3>;
using Tornado = AircraftOfType<4>;
using C130 = AircraftOfType<5>;
using F15 = AircraftOfType<6>;
using C5b = AircraftOfType<7>;
using B52 = AircraftOfType<8>;
using SU25 = AircraftOfType<9>;

} // namespace sim
