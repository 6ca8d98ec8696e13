// The warning-sound record: 32 16-bit words that objects set during a tick
// and the arbiter turns into the program's sound calls ("soundinfo").  One
// instance for the whole library, and the listened vehicle (the object seen
// from the first player's eyepoint), refreshed every tick by the arbiter.
//
// Sound numbers index the program's sound-event table (0..50); 999 is none,
// and a lower number is a more important sound: on the event channel (1) a
// sound only replaces a higher-numbered one.  Channel 0 carries the
// continuous vehicle sound; channel 2 is only polled and silenced.
//
// Writers set one-shot requests (the arbiter clears them when served), raise
// counters (lowered by one per tick served) and write levels (never cleared
// by the arbiter).  Each tick: PollChannels before the scenario's tick work,
// Update as its last step.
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

    // All channel fields none, every other field 0.
    void Reset();
    // The levels and one-shot requests cleared (the counters and the died,
    // injured and fainted requests stay); an event sound above 10 is cut.
    void ClearRequests();
    // What the program's channels still play; the listened vehicle anew (a
    // change clears the requests).
    void PollChannels();
    // Event-channel operations on sound n.
    void Play(int16_t n);
    void Stop(int16_t n);
    void Cut(int16_t n);
    // Channels 0 and 2 cut and the vehicle sound held off while n plays.
    void PlayExclusive(int16_t n);
    void PlayVehicleSound(int16_t n);
    void StopVehicleSound(int16_t n);
    void SetVehicleRate(uint32_t rate);
    // An explosion of the size at the point: heard near or far from the
    // main eyepoint, or not at all.
    void NoteExplosion(int16_t size, int32_t x, int32_t y, int32_t z);
    // The requests of the tick become the program's sound calls.
    void Update();
};
#pragma pack(pop)
static_assert(sizeof(CWarningSounds) == 64, "32 words");

inline constexpr int16_t kNoSound = 999;
// "siminfo" sound switches.
inline constexpr uint32_t kSoundEffects = 0x02;
inline constexpr uint32_t kSoundEngineNoise = 0x04;

// The sound of each vehicle-sound index: none, wind, the player's type's
// engine, jet, jet with afterburner, the two turbofans, diesel, rocket motor.
inline constexpr int16_t kVehicleSounds[9] = {kNoSound, 25, 0, 34, 35, 36, 37, 38, 40};

// The one record, cleared at every new start.
CWarningSounds& WarningSounds();
// The vehicle the sounds are about, or null.  Writers compare themselves
// with it before they raise a request.
extern constinit CWorldObject* ListenedVehicle;

// The listened vehicle anew: the object seen from the eyepoint of the first
// player (null when that player has no eyepoint or the eyepoint no object).
// When it changes, the requests are cleared (ClearRequests).  The last step
// of the arbiter's per-tick channel poll.
void RefreshListenedVehicle();

// A player slot's report of its vehicle: the slot ended, lost its vehicle or
// was held back.  Raises the request only when the vehicle is the one
// listened to.
enum class SlotWarning : uint8_t { Died, Injured, Fainted };
void RequestSlotWarning(SlotWarning kind, const CWorldObject* vehicle);

} // namespace sim
