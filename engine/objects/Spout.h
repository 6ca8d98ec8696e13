// What a hit leaves on water: a column of water thrown up that falls back
// (the spout) and the ring that spreads and fades around it (the wake).
// Their shapes are modelled flat in x and y with z along the surface
// normal: the effect stands on the surface with its third axis the normal.
#pragma once

#include "engine/core/Colour.h"
#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

class CSpout : public CEffect {
public:
    static constexpr int kSpreadPoints = 3;

    CSpout(DefinitionNode* definition, int32_t id, const Placement& placement);
    // Shapes the column (points at depth << s along the normal) for a spout
    // of that size; answers 2t, the ticks it takes to rise and fall.
    int32_t Setup(int16_t depth, int16_t size);
    void Tick() override;

    int32_t verticalSpeed = 0;  // velocity units
    int16_t bottom = 0;         // shape units: the top point's height at the start
    ShortVector offsets[kSpreadPoints]{};
};

class CSpoutWake : public CEffect {
public:
    static constexpr uint8_t kStartColour[3] = {0, 229, 255};

    CSpoutWake(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CSpoutWake() override;
    // False when the life is below 32 ticks (the wake is removed at once).
    bool Setup(int16_t depth, uint16_t groundColour, int32_t life);
    void Tick() override;
    int16_t PreDraw(int16_t flag) override;
    // The points, and the private colour on the first face.
    void Publish() override;

    int32_t fadeStart = 0;
    int32_t spreadEnd = 0;
    uint16_t privateColour = 0;
    ColourEntry fadeTo{};
    CEffectPoints velocities;  // shape units per tick, one per point
};

// A spout and its wake at the point, or only a wake on a surface that leans
// more than about 30 degrees.  size: 1/256 of the definitions' own size.
void SpawnSpout(const WorldPoint& point, const ShortVector& normal, uint16_t groundColour, int16_t size);
// A wake alone (life in ticks); null when none was made.
CSpoutWake* SpawnSpoutWake(const Placement& placement, const ShortVector& normal, uint16_t groundColour,
                           int16_t size, int32_t life);

} // namespace sim
