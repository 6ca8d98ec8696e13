// The two explosion objects: "gndexp" where a warhead meets the ground, and
// "airexp" in the air.  Both are inert world objects that tick: the ground
// one throws its fireballs, sparks, craters and fires at its phase ticks and
// goes after 8 ticks; the air one throws its sparks and goes after 5.
#pragma once

#include "engine/core/WorldObject.h"
#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

// The points fly apart by their own velocities (shape units a tick); the
// faces take one of three private colours that run down the fire ramp.
class CExplosionBody {
public:
    ~CExplosionBody();
    // Three private colours and a random one of them for each face.
    void SetUpColours(const ShapeRecord* shape);
    // The points into every instance, the faces coloured, the first
    // `pieces` faces shown or hidden, the later ones shown or hidden.
    void Publish(CWorldObject* object, int16_t pieces, bool piecesShown, bool restShown) const;
    // Each colour at HueRamp (i + a flicker of its own).
    void Ramp(int16_t i, bool masked) const;
    void Move();

    CEffectPoints points;
    CEffectPoints velocities;
    uint16_t colours[3] = {};
    uint8_t faceColour[64] = {};
};

class CGroundExplosion : public CWorldObject {
public:
    CGroundExplosion(DefinitionNode* definition, int32_t id, const Placement& placement);
    void BuildShapes(int16_t flag) override;
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;
    // The points along their directions from the lowered centre.
    void SetUp(int16_t radius);

    uint32_t firstPhase = 0, secondPhase = 0, endTick = 0;
    ShortVector normal{0, kFix14One, 0};
    WorldPoint impact{};
    uint8_t material = 0;
    uint16_t face = 0;
    int16_t sparks = 0;
    CExplosionBody body;
};

class CAirExplosion : public CWorldObject {
public:
    CAirExplosion(DefinitionNode* definition, int32_t id, const Placement& placement);
    void BuildShapes(int16_t flag) override;
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;
    // A ball of a fifth of its size that grows by that every tick.
    void SetUp();

    uint32_t endTick = 0, sparkTick = 0;
    uint16_t sparks = 0;
    CExplosionBody body;
};

} // namespace sim
