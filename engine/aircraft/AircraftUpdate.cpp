// The aircraft's per-tick update: the controls, the airflow, control
// surfaces, flaps, throttles and brakes moved toward their commands, fuel,
// the gun, then the physics step.
#include "engine/aircraft/Aircraft.h"

#include "engine/core/EngineState.h"
#include "engine/core/ObjectSeams.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Scenario.h"

#include "abi/SimInfo.h"

namespace sim {
namespace {

int8_t Toward(int8_t value, int8_t target, int step) {
    const int d = target - value;
    if (d > step)
        return static_cast<int8_t>(value + step);
    if (d < -step)
        return static_cast<int8_t>(value - step);
    return target;
}

} // namespace

void CAircraft::Tick() {
    const CScenario* scenario = CurrentScenario();
    const uint32_t tick = scenario ? scenario->tick : 0;
    if (Mode() == kModeAtRest) {
        if (!(controller && controller->player))
            return;
        SetMode(kModeMoving);
    }
    CPhysicalObject::Tick();
    ComputeAirflow();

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
    aileron = Toward(aileron, aileronCommand, 16);
    rudder = Toward(rudder, rudderCommand, 12);
    elevator = Toward(elevator, elevatorCommand, 16);
    for (int i = 0; i < engineCount; ++i)
        engines[i].throttle = Toward(engines[i].throttle, engines[i].throttleCommand, 8);
    for (int i = 0; i < legCount; ++i)
        legs[i].brake = Toward(legs[i].brake, legs[i].brakeCommand, 8);

    // A decoy salvo: chaff on every 16th tick from its start, flares seven
    // ticks after.
    if (salvoStart != 0) {
        const uint32_t e = tick - salvoStart;
        const Placement at{placement.matrix, previous.position};
        if (chaffToRelease > 0 && (e & 15) == 0) {
            ObjectSeams().EffectsSpawnChaff(this, &at, &velocity);
            --chaffToRelease;
        }
        if (flaresToRelease > 0 && (e & 15) == 7) {
            ObjectSeams().EffectsSpawnFlare(this, &at, &velocity);
            --flaresToRelease;
        }
        if (chaffToRelease == 0 && flaresToRelease == 0)
            salvoStart = 0;
    }

    if ((tick & 31) == 0 && (tick & 255) == 0) {
        BurnFuel();
        UpdateMass();
    }

    // The gun.
    if ((switches & kSwTrigger) && CanFireGun() && constants) {
        const bool fast = switches & kSwFastGun;
        if (fast || (tick & 1)) {
            changeFlags |= kChangeGun;
            const zabi::SimInfo* sim = gEngine.blocks.simInfo;
            const bool unlimited = localPlayer && sim && (sim->optionBits & zabi::kSimOptUnlimitedRounds);
            if (!unlimited) {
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
    }

    PhysicsStep();
}

} // namespace sim
