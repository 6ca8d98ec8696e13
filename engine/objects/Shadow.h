// A ground shadow: a flat copy of an object's shape that its owner keeps
// under itself on the ground, laid on the slope it lies on and turned to
// the owner's heading only.  The owner holds it by its shape handle (the
// definition named like the owner's followed by "SH") and calls, every
// tick, SetGroundHeight, SetGroundNormal when it knows the ground's normal,
// then SetPose.
#pragma once

#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

class CShapeHandle;

// A shadow is never drawn lower than this.
inline constexpr int32_t kLowestShadow = -150000;

class CShadow : public CMovingEffect {
public:
    CShadow(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CShadow() override;
    void Move() override;
    // Whether Move, made now, stays quiet for the scene's move walk: the
    // shadow stands high enough to stay and its range test, if due, is
    // watched by no probe (the moving object's rule, SceneManager.h).
    bool MoveStaysQuietNow() const;
    int16_t PreDraw(int16_t flag) override;
    void Publish() override;

    void SetGroundHeight(int32_t height);
    void SetGroundNormal(const ShortVector& normal);
    void SetPose(const Placement& owner);
    // The orientation turned about the ground normal to the heading of the
    // forward axis it holds.
    void Reproject();

    ShortVector groundNormal{0, 16384, 0};
    int32_t groundHeight = 0;
    WorldPoint previousPosition{};
    uint32_t recaches = 0;  // times the points were laid on a new normal

private:
    CEffectPoints source_;  // the definition's points and face normals
};

// The shadow held by the handle, or null: what a dynamic_cast of the held
// object to CShadow answers, from the tag CShadow's constructor sets and its
// destructor clears (the moving objects ask it every tick).
CShadow* ShadowOf(const CShapeHandle* handle);

} // namespace sim
