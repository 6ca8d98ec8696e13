// A watcher of the effects and objects that impacts, explosions and aircraft
// ask the objects floor for: told of each request before it is made
// (whether or not its definition exists).  The weapons' and the aircraft's
// tests watch them with one.  Unset, the spawns only test a null pointer.
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CWorldObject;

enum class EffectSpawn : uint8_t {
    ImpactSparks,  // SpawnImpactSparks (Sparks.cpp)
    Flash,         // SpawnFlash (Dust.cpp)
    CementDebris,  // SpawnCementDebris (Dust.cpp)
    Debris,        // SpawnDebris (Debris.cpp)
    FireBall,      // SpawnFireBall (Fire.cpp)
    Fire,          // SpawnFire (Fire.cpp)
    Spout,         // SpawnSpout (Spout.cpp)
    Crater,        // SpawnCrater (Crater.cpp)
    Chaff,         // SpawnChaff (Decoy.cpp)
    Flare,         // SpawnFlare (Decoy.cpp)
    Named,         // SpawnNamedObject (GroupSpawn.cpp)
    Seat,          // EjectSeat (Guy.cpp)
};

struct EffectRequest {
    EffectSpawn what;
    const CWorldObject* owner = nullptr;  // the aircraft of a decoy or a seat
    WorldPoint at{};                      // where; a seat's body offset
    WorldPoint velocity{};                // 1/64 unit a tick, where given
    const char* name = nullptr;           // a named object's definition
};

class IEffectProbe {
public:
    virtual void Spawned(const EffectRequest& request) = 0;

protected:
    ~IEffectProbe() = default;
};

// Installs the probe (null: none); answers the one it replaces.
IEffectProbe* SetEffectProbe(IEffectProbe* probe);
// What the spawns call.
void ReportEffect(const EffectRequest& request);
inline void ReportEffect(EffectSpawn what) {
    ReportEffect(EffectRequest{what});
}

} // namespace sim
