// The burning effects: the fireball thrown out of a ground explosion, the
// fire that burns a minute on the ground, the flickering ribbon of flame
// that follows a burning object, and the smoke trail.
#pragma once

#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

class CFireBall : public CMovingEffect {
public:
    CFireBall(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Tick() override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) override;
};

// The smallest point counts of the fire's three shapes.
inline constexpr uint16_t kFirePoints[3] = {22, 11, 2};

class CFire : public CMovingEffect {
public:
    CFire(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Setup(int16_t size, int16_t height, int32_t placedHeight);
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;
    void BuildShapes(int16_t flag) override;

    int16_t w1 = 0, w2 = 0, w3 = 0, w4 = 0, h = 0, d = 0;

private:
    void Flame(CShapeInstance* instance, int level);
    // Each level's points (the definition's, lowered by d).
    CEffectPoints levels_[3];
};

inline constexpr int kTrailRing = 16;

class CFireTrail : public CMovingEffect {
public:
    CFireTrail(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CFireTrail() override;
    void Destroy() override;
    void Tick() override;
    int16_t PreDraw(int16_t flag) override;

    void Attach(CWorldObject* object, int16_t slot, const WorldPoint& point);
    void Feed(const WorldPoint& point);
    void Detach();

    CWorldObject* owner = nullptr;
    int32_t ownerId = 0;  // the owner's id when attached: the list's order
    int16_t slot = 0;
    int32_t fedTick = 0;
    WorldPoint ring[kTrailRing]{};
    int16_t newest = 0;
};

class CSmokeTrail : public CEffect {
public:
    CSmokeTrail(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CSmokeTrail() override;
    void Tick() override;

    CWorldObject* owner = nullptr;
    int16_t offset[3] = {};
    uint8_t released = 0;
    uint8_t finished = 0;
};

CFireBall* SpawnFireBall(const WorldPoint& point, const int16_t direction[3]);
CFire* SpawnFire(const WorldPoint& point, int16_t size, int16_t height);
void AttachFireTrail(CWorldObject* object, int16_t slot, const WorldPoint& point);

// The live fire trails.
int16_t LiveFireTrails();

} // namespace sim
