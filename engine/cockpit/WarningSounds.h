// The warning-sound record: 32 16-bit words that objects set during a tick
// and the arbiter turns into the program's sound calls.  One instance for the
// whole library, and the listened vehicle (the object seen from the first
// player's eyepoint), refreshed every tick by the arbiter.
#pragma once

#include <cstdint>

namespace sim {

class CWorldObject;

#pragma pack(push, 2)
struct CWarningSounds {
    int16_t channel0Sound;  // 999: none
    int16_t channel2Sound;
    int16_t channel1Sound;
    int16_t heldSound;
    int16_t gunRequest;
    int16_t stallLevel;
    int16_t apuRequest;
    uint32_t vehicleRate;   // 0x10000 the recorded rate; 0 no vehicle sound
    int16_t vehicleSoundIndex;
    int16_t lightMissileCount;
    int16_t heavyMissileCount;
    int16_t farExplosionCount;
    int16_t nearExplosionCount;
    int16_t flapsRequest;
    int16_t gearRequest;
    int16_t switchRequest;
    int16_t wheelsRequest;
    int16_t skidLevel;
    int16_t grassLevel;
    int16_t bombRequest;
    int16_t decoyRequest;
    int16_t buttonRequest;
    int16_t radarLockLevel;
    int16_t growlLevel;
    int16_t hitRequest;
    int16_t diedRequest;     // the listened vehicle's slot ended
    int16_t injuredRequest;  // that slot lost its vehicle
    int16_t faintedRequest;  // that slot is held back (wait)
    int16_t halonLevel;
    int16_t electricLevel;
    int16_t exclusiveSound;
};
#pragma pack(pop)
static_assert(sizeof(CWarningSounds) == 64, "32 words");

// The one record, cleared at every new start.
CWarningSounds& WarningSounds();
// The vehicle the sounds are about, or null.
extern constinit CWorldObject* ListenedVehicle;

} // namespace sim
