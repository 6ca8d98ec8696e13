// Explosions and blast damage: whatever detonates (a warhead on a surface or
// in the air, a flak shell, a bomblet, a destroyed object) comes here.  A
// charge in pounds gives a blast radius; the visible explosion suits the
// surface that was hit; blast damage reaches every object in reach, late by
// the blast's travel time (3375 world units a second) through a queue kept
// in due order.  The two explosion objects are short fireballs whose points
// fly apart while their three colours run down the fire ramp.
#pragma once

#include "engine/core/WorldObject.h"

#include <cstdint>

namespace sim {

// r = ISqrt(charge x 52) x 10, 16 bits.
int16_t BlastRadius(int16_t charge);

void DetonateOnSurface(const WorldPoint* point, const ShortVector* normal, uint16_t face, uint8_t material,
                       int16_t charge, int16_t full, CWorldObject* excluded, uint32_t owner);
void DetonateInAir(const WorldPoint* point, int16_t charge, int16_t full, CWorldObject* excluded, uint32_t owner);
// The damage alone.
void BlastAt(const WorldPoint* point, int16_t charge, int16_t full, CWorldObject* excluded, uint32_t owner);
// The visible part alone (face 0: in the air).
void MakeExplosion(const WorldPoint* point, const ShortVector* normal, uint16_t face, uint8_t material,
                   int16_t radius);
void MakeAirExplosion(const WorldPoint* point, int16_t radius);
// Damage to every object within twice the radius; at once or queued.
void BlastDamage(const WorldPoint* point, int16_t radius, int16_t charge, CWorldObject* excluded, uint32_t owner);
// The damage of the function's fall-off: the whole charge at d <= 0, none
// beyond R.
int16_t BlastFalloff(int32_t d, int32_t R, int16_t charge);
// Hands out the queued damage that is due (once per tick).
void ApplyDelayedBlastDamage();
// Queued records (tests).
int16_t PendingBlastCount();

// The detonations of the floor below (engine/core/BlastLinks.h) come here;
// the roof installs them when the library loads.
void InstallBlastLinks();

// What the tests watch of the detonations: each one as it was asked for (in
// the air: no normal, face and surface 0).  Unset, the detonations only test
// a null pointer.
struct DetonationNote {
    bool surface;
    WorldPoint point;
    ShortVector normal;
    uint16_t face;
    uint8_t material;
    int16_t charge;
    int16_t full;
    CWorldObject* excluded;
    uint32_t owner;
};
class IBlastProbe {
public:
    virtual void Detonated(const DetonationNote& note) = 0;

protected:
    ~IBlastProbe() = default;
};

// Installs the probe (null: none); answers the one it replaces.
IBlastProbe* SetBlastProbe(IBlastProbe* probe);

CWorldObject* SpawnGroundExplosion(const WorldPoint* point, const ShortVector* normal, uint8_t material,
                                   uint16_t face, int16_t radius, int16_t sparks);
CWorldObject* SpawnAirExplosion(const WorldPoint* point, int16_t radius, int16_t sparks);

} // namespace sim
