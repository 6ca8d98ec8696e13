// The two explosion objects: "gndexp" where a warhead meets the ground, and
// "airexp" in the air.  Both are inert world objects that tick: the ground
// one throws its fireballs, sparks, craters and fires at its phase ticks and
// goes after 8 ticks; the air one throws its sparks and goes after 5.
#pragma once

#include "engine/core/WorldObject.h"

#include <cstdint>

namespace sim {

class CGroundExplosion : public CWorldObject {
public:
    CGroundExplosion(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Tick() override;

    uint32_t firstPhase = 0, secondPhase = 0, endTick = 0;
    ShortVector normal{0, kFix14One, 0};
    WorldPoint impact{};
    uint8_t material = 0;
    uint16_t face = 0;
    int16_t sparks = 0;
};

class CAirExplosion : public CWorldObject {
public:
    CAirExplosion(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Tick() override;

    uint32_t endTick = 0, sparkTick = 0;
    uint16_t sparks = 0;
};

} // namespace sim
