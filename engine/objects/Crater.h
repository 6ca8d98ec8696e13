// A crater left on soft or hard ground by a hit: a flat dark patch that lies
// there for minutes.  Its shape is modelled flat in x and y (z along the
// surface normal).  At most kMaxCraters live at once: one more removes the
// oldest.
#pragma once

#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

inline constexpr int16_t kMaxCraters = 200;

class CCrater : public CEffect {
public:
    CCrater(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CCrater() override;
    void Setup(int16_t depth, uint16_t groundColour, uint8_t kind, int32_t life);
    void Tick() override;
};

// 1 when a crater was made (also when no eyepoint was near enough to see
// it), 0 when the surface refused it.  life in ticks, 0 for about three
// minutes; check: refuse water under a crater on the ground plane.
int16_t SpawnCrater(const Placement& placement, const ShortVector& normal, uint16_t groundColour, uint8_t kind,
                    int16_t size, int32_t life, int16_t check);

// The live craters of the run, oldest first.
int16_t CraterCount();
CCrater* CraterAt(int16_t i);

// The darkest shade of the ground colour that a crater in soft ground takes
// (the world's default colour for the other kinds).
uint16_t CraterColour(uint16_t groundColour, uint8_t kind);

} // namespace sim
