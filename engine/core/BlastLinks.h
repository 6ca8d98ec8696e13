// What this floor asks of the explosions above it: a crash, a destroyed
// object, two objects meeting in the air and a network player's wreck
// detonate through it.  The body is the explosions' (objects/Explosion.cpp,
// InstallBlastLinks), which the roof installs when the library loads
// (engine/game/EngineExports.cpp); while none is installed nothing explodes.
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CWorldObject;

class CBlastLinks {
public:
    // The explosion on a surface of the face colour and surface byte, and
    // its blast damage of the charge (a sixteenth of it unless full) to all
    // but the excluded object, credited to the owner's slot.
    virtual void DetonateOnSurface(const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                                   uint8_t surface, int16_t charge, int16_t full, CWorldObject* excluded,
                                   uint32_t owner) = 0;
    // The same in the air.
    virtual void DetonateInAir(const WorldPoint* point, int16_t charge, int16_t full, CWorldObject* excluded,
                               uint32_t owner) = 0;

protected:
    ~CBlastLinks() = default;
};

// The installed links (null: none); the setter answers the ones it replaces.
CBlastLinks* SetBlastLinks(CBlastLinks* links);
CBlastLinks* BlastLinks();

} // namespace sim
