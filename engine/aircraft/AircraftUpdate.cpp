// The aircraft's per-tick update: the controls, the airflow, control
// surfaces, flaps, throttles and brakes moved toward their commands, fuel,
// the gun, then the physics step.
#include "engine/aircraft/Aircraft.h"

#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/objects/Sensor.h"
#include "engine/objects/Decoy.h"

#include "abi/SimInfo.h"

namespace sim {
namespace {

// Moves value toward target by at most step and lands on it exactly once the gap is no wider than
// step: from 0 to 10 with step 4 it gives 4, 8, 10. The gap is taken as int because two int8_t
// values can lie 255 apart.
int8_t Toward(int8_t value, int8_t target, int step) {
    const int d = target - value;
    if (d > step)
        return static_cast<int8_t>(value + step);
    if (d < -step)
        return static_cast<int8_t>(value - step);
    return target;
}

// The smoothed engine speeds of the last aircraft whose sounds were
// updated: a ring of 8 samples per engine, kept for the run.
struct EngineSmoothing {
    const CAircraft* owner;
    uint32_t tick;
    int32_t ring[4][8];
    // The running total of each engine's ring, so that an average costs one division; a new sample
    // must correct it together with the ring.
    int32_t sum[4];
    uint8_t index[4];
};
constinit EngineSmoothing gSmoothing{};

void ResetSmoothing() {
    gSmoothing = EngineSmoothing{};
}
CRunReset gSmoothingReset(&ResetSmoothing);

uint32_t Now() {
    const CScenario* s = CurrentScenario();
    return s ? s->tick : 0;
}

} // namespace

bool CAircraft::Viewed() const {
    return ListenedVehicle == this;
}

// The host's jet sound, with the afterburner's roar while it is on.
void CAircraft::PlayEngineSound() {
    const zabi::SoundInfo* sound = gEngine.blocks.soundInfo;
    if (sound && sound->SelectEngineSound)
        sound->SelectEngineSound((switches & kSwAfterburner) ? 35 : 34);
}

// Index 4 needs both the afterburner switch and an engine whose spool is exactly 65536; while the
// engines are still spooling up it stays 3.
void CAircraft::SetEngineSound(int32_t rate) {
    CWarningSounds& w = WarningSounds();
    w.vehicleRate = static_cast<uint32_t>(rate);
    bool full = false;
    for (int i = 0; i < engineCount; ++i)
        full = full || engines[i].spool == 65536;
    w.vehicleSoundIndex = static_cast<int16_t>((switches & kSwAfterburner) && full ? 4 : 3);
}

// Tick calls this after PhysicsStep, since the grass test compares each leg's last contact with
// the present tick.
void CAircraft::AfterPhysics() {
    CWarningSounds& w = WarningSounds();
    const uint32_t now = Now();
    const int n = engineCount < 4 ? engineCount : 4;
    EngineSmoothing& sm = gSmoothing;
    // The samples count only if this same aircraft was updated exactly one tick ago. Otherwise the
    // ring is filled with the present speed, so that the average is right at once instead of
    // climbing from zero.
    const bool continued = sm.owner == this && now - sm.tick == 1;
    for (int i = 0; i < n; ++i) {
        const int32_t v = EngineRpm(i);
        if (continued) {
            sm.sum[i] += v - sm.ring[i][sm.index[i]];
            sm.ring[i][sm.index[i]] = v;
            sm.index[i] = static_cast<uint8_t>((sm.index[i] + 1) & 7);
        } else {
            for (int32_t& r : sm.ring[i])
                r = v;
            sm.sum[i] = 8 * v;
            sm.index[i] = 0;
        }
    }
    sm.owner = this;
    sm.tick = now;

    if ((engineFlags & kEnginesHaveApu) && (engines[kApu].flags & kEngStarting) && engines[kApu].spool > 40000) {
        PlayEngineSound();
        w.apuRequest = 1;
    }
    bool turning = false;
    for (int i = 0; i < engineCount; ++i)
        turning = turning || (engines[i].flags & (kEngStarting | kEngRunning | kEngStopping));
    if (!turning) {
        SetEngineSound(0);
        // The wind past the canopy.
        const int32_t windRate = (int32_t{airspeed} << 17) / 7200;
        // A windRate up to 10000 gives 0, and past that the rate starts well up: airspeed 549
        // makes 9994 and so 0, airspeed 550 makes 10012 and so 13349 + 16384 = 29733.
        w.vehicleRate = windRate <= 10000 ? 0u : static_cast<uint32_t>(windRate * 4 / 3 + 16384);
        w.vehicleSoundIndex = 1;
    } else if (n > 0) {
        int32_t m = 0, s = 0;
        for (int i = 0; i < n; ++i) {
            const int32_t v = sm.sum[i] / 8;
            m = v > m ? v : m;
            s += v;
        }
        // The fastest engine carries 7/8 of the rate and the mean of the others 1/8: 8000 and 4000
        // give 7000 + 500 = 7500; 8000, 4000 and 2000 give 7000 + 375 = 7375.
        if (n == 1)
            SetEngineSound(m);
        else if (n == 2)
            SetEngineSound(m * 7 / 8 + (s - m) / 8);
        else
            SetEngineSound((s - m) / (n - 1) / 8 + m * 7 / 8);
    }

    // gearState counts upward on both travels, toward gearTravel or from a negative value toward
    // 0, so the two tests pick one tick of either; with a travel of 60 they are 2 and -58. One
    // unbroken leg is enough.
    if (gearState == 2 || gearState + gearTravel == 2) {
        for (int i = 0; i < legCount; ++i) {
            if (!(legs[i].flags & kLegBroken)) {
                w.gearRequest = 1;
                break;
            }
        }
    }
    w.skidLevel = TyreSoundLevel();
    int16_t grass = 0;
    if (airspeed > PerTick(2700)) {
        for (int i = 1; i < legCount; ++i) {
            const uint8_t k = legs[i].surfaceKind;
            if (legs[i].lastContactTick == now && (k == 3 || k == 4 || k == 5 || k == 10))
                grass = 1;
        }
    }
    w.grassLevel = grass;
}

void CAircraft::Tick() {
    const CScenario* scenario = CurrentScenario();
    const uint32_t tick = scenario ? scenario->tick : 0;
    // An aircraft at rest skips its whole update until a player holds it.
    if (Mode() == kModeAtRest) {
        if (!(controller && controller->player))
            return;
        SetMode(kModeMoving);
    }
    CPhysicalObject::Tick();
    ComputeAirflow();

    // 0 and gearTravel are the two resting values; any other is counted up by one a tick until it
    // reaches one of them.
    if (gearState != 0 && gearState != gearTravel) {
        changeFlags |= kChangeGear;
        gearState = static_cast<int8_t>(gearState + 1);
        PoseGear();
    }
    if (flaps != flapCommand) {
        flaps = Toward(flaps, flapCommand, 4);
        changeFlags |= kChangeGear;
    }

    localPlayer = LocalPlayerHolds();
    // The local player's keyboard surfaces move more slowly.
    const CAircraftController* c = flightController;
    // localPlayer is tested first because c is dereferenced after it. From 0 to a full 127 a
    // surface takes 32 ticks at step 4 and 8 ticks at step 16.
    const bool keyAileron = localPlayer && c->IsKeyboardChannel(c->aileronChannel);
    const bool keyElevator = localPlayer && c->IsKeyboardChannel(c->elevatorChannel);
    aileron = Toward(aileron, aileronCommand, keyAileron ? 4 : 16);
    rudder = Toward(rudder, rudderCommand, 12);
    elevator = Toward(elevator, elevatorCommand, keyElevator ? 4 : 16);
    for (int i = 0; i < engineCount; ++i)
        engines[i].throttle = Toward(engines[i].throttle, engines[i].throttleCommand, 8);
    for (int i = 0; i < legCount; ++i)
        legs[i].brake = Toward(legs[i].brake, legs[i].brakeCommand, 8);

    // A decoy salvo: chaff on every 16th tick from its start, flares seven
    // ticks after.
    if (salvoStart != 0) {
        // With two chaff and one flare, chaff goes at e = 0, the flare at 7 and the last chaff at
        // 16; salvoStart then returns to 0, the mark for no salvo.
        const uint32_t e = tick - salvoStart;
        const Placement at{placement.matrix, previous.position};
        if (chaffToRelease > 0 && (e & 15) == 0) {
            SpawnChaff(this, at, velocity);
            --chaffToRelease;
        }
        if (flaresToRelease > 0 && (e & 15) == 7) {
            SpawnFlare(this, at, velocity);
            --flaresToRelease;
        }
        if (chaffToRelease == 0 && flaresToRelease == 0)
            salvoStart = 0;
    }

    // The second mask decides: fuel is burned in one batch every 256 ticks, and the mass is
    // brought up to date before the physics step.
    if ((tick & 31) == 0 && (tick & 255) == 0) {
        BurnFuel();
        UpdateMass();
    }

    // The release program: a step a tick while it is armed or running; it
    // ends when the armament has nothing more to release, and the target is
    // dropped when the aircraft no longer takes it on.
    if (switches & (kSwReleaseArmed | kSwReleaseRunning)) {
        // Bit 2 of the result means that more is to come. The first such step turns armed into
        // running, which keeps the program going without a further command.
        const int16_t result = StepRelease();
        if (!(result & 2)) {
            switches = static_cast<uint16_t>(switches & ~(kSwReleaseArmed | kSwReleaseRunning));
            if (CSensor* sensor = Sensor(); sensor && sensor->target && !CanEngage(sensor->target))
                sensor->SelectTarget(nullptr, this);
        } else
            switches = static_cast<uint16_t>((switches & ~kSwReleaseArmed) | kSwReleaseRunning);
    }

    // The gun.
    const bool viewed = Viewed();
    if ((switches & kSwTrigger) && CanFireGun() && constants) {
        if (viewed)
            WarningSounds().gunRequest = static_cast<int16_t>(1 + ((switches & kSwFastGun) ? 1 : 0));
        const bool fast = switches & kSwFastGun;
        // The slow gun fires on odd ticks only. On an even tick the trigger switch is left set, so
        // a pull is held over to the next tick rather than lost.
        if (fast || (tick & 1)) {
            changeFlags |= kChangeGun;
            const zabi::SimInfo* sim = gEngine.blocks.simInfo;
            const bool unlimited = localPlayer && sim && (sim->optionBits & zabi::kSimOptUnlimitedRounds);
            if (!unlimited) {
                // rate[0] is whole rounds and rate[1] further 256ths, gathered in roundFraction. A
                // rate of 2 and 100 takes 2, 2 and then 3 rounds, while the fraction goes 100,
                // 200, 300 and back to 44.
                const int16_t* rate = fast ? constants->fastGunRate : constants->slowGunRate;
                int32_t rounds = gunRounds - rate[0];
                int32_t fraction = roundFraction + rate[1];
                if (fraction > 256) {
                    fraction -= 256;
                    rounds -= 1;
                }
                gunRounds = static_cast<uint16_t>(rounds < 0 ? 0 : rounds);
                roundFraction = static_cast<uint16_t>(fraction);
            }
            FireGunRound();
            switches = static_cast<uint16_t>(switches & ~kSwTrigger);
        }
    } else {
        switches = static_cast<uint16_t>(switches & ~kSwTrigger);
        if (viewed)
            WarningSounds().gunRequest = 0;
    }

    PhysicsStep();
    if (viewed)
        AfterPhysics();
}

int16_t CAircraft::StepRelease() {
    return armament.Fire();
}

} // namespace sim
