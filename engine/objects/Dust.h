// The small effects of hits on the ground: the flash, the mud splash, the
// sparkles, the dust puffs and the concrete fragments; the wreck left by a
// destroyed object; and the dust colour ramp (three darker shades of a
// ground colour).
#pragma once

#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

// The three dust shades of a ground colour, lightest first.
struct DustRamp {
    uint16_t groundColour;
    uint8_t red, green, blue;
    uint8_t flag;
    uint16_t name;
    uint16_t shades[3];
};
// The ramp of the ground colour, made on the first request of the run and
// kept; a later request rewrites its shades when the ground colour changed.
// Null when no world exists or the heap is full.
const DustRamp* DustColorRamp(uint16_t groundColour);

class CFlash : public CMovingEffect {
public:
    CFlash(DefinitionNode* definition, int32_t id, const Placement& placement);
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;
};

class CMud : public CEffect {
public:
    CMud(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Setup(uint16_t groundColour, uint8_t kind);
    void Tick() override;
};

class CSparkles : public CMovingEffect {
public:
    CSparkles(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Setup();
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;

    int16_t radius = 0;
    int16_t height = 0;
};

class CDust : public CEffect {
public:
    static constexpr int kMaxPuffs = 2;
    CDust(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Setup(uint16_t groundColour, uint8_t kind);
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;
    void Publish() override;

    int16_t targetHeight[kMaxPuffs]{};
    int16_t centre[kMaxPuffs][2]{};  // the middle of the two base points (x, y), shape units
    uint16_t puffColour[kMaxPuffs]{};
};

class CCementDebris : public CEffect {
public:
    static constexpr int kMaxFragments = 5;
    CCementDebris(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Setup();
    void Tick() override;

    ShortVector velocity[kMaxFragments]{};
    int16_t gravityStep = 0;
    int16_t floorSpeed = 0;
    uint8_t falling[kMaxFragments]{};
};

// A wreck: a plain object with 20 times its definition's hit points.
class CHulk : public CWorldObject {
public:
    CHulk(DefinitionNode* definition, int32_t id, const Placement& placement);
    void ApplyProperties(const PropertyList& entries) override;

private:
    int16_t listed_;  // the hit points the keywords give, before the factor
};

CFlash* SpawnFlash(const WorldPoint& point);
CMud* SpawnMud(const WorldPoint& point, const ShortVector& normal, uint16_t groundColour, uint8_t kind);
CSparkles* SpawnSparkles(const WorldPoint& point, const ShortVector& normal, uint16_t groundColour, uint8_t kind);
CDust* SpawnDust(const WorldPoint& point, const ShortVector& normal, uint16_t groundColour, uint8_t kind);
CCementDebris* SpawnCementDebris(const WorldPoint& point, const ShortVector& normal);

} // namespace sim
