// Flying debris: a piece of wreckage that flies as a rigid body, spins, may
// trail fire and smoke, bounces or breaks on the ground, throws sparks where
// it strikes, raises a spout and goes in water, and disappears a while after
// it first touches the ground.  Thrown out of explosions (SpawnDebris), shed
// by destroyed objects (definitions of class "CDebris" in their "debris"
// groups), and the meteor mission's rocks.
#pragma once

#include "engine/core/ContactObject.h"
#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

class CShadow;
class CShapeHandle;

enum DebrisFlags : uint16_t {
    kDebrisFireTrail = 0x01,
    kDebrisNoSmoke = 0x04,
    kDebrisBounce = 0x08,
    kDebrisExplode = 0x10,
};

// The face types (high nibble of a face's type byte) the piece reads.
inline constexpr uint8_t kDebrisContactFace = 2;
inline constexpr uint8_t kDebrisDirectionFace = 4;

class CDebris : public CPhysicalObject {
public:
    CDebris(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CDebris() override;
    void Destroy() override;
    void Tick() override;
    void Move() override;
    void BuildShapes(int16_t flag) override;
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                        uint8_t surface) override;
    void ApplyProperties(const PropertyList& entries) override;
    void InertiaQuery(int32_t inertia[9]) override;

    // Throws the piece along its launch direction at the speed (velocity
    // units).
    void Launch(int16_t speed);
    // Whether Move, made now, stays quiet for the scene's move walk
    // (SceneManager.h, AddQuietMoverClass): it reads nothing of the rings
    // and does not destroy the piece.
    bool MoveStaysQuietNow() const;

    CShapeHandle* shadow = nullptr;
    // The shadow the handle holds (ShadowOf), kept while it holds it: every
    // move in the air sets its pose, and the handle lies elsewhere in the
    // heap.
    CShadow* shadowObject = nullptr;
    int32_t deathTick = -1;
    int16_t drag = 0;
    int16_t lifespan;
    uint16_t debrisFlags = 0;
    int8_t jitter = 0;
    ShortVector launchDirection{0, 16384, 0};
    int16_t sizeWord = 0;
    uint8_t smokeIntensity = 3;

private:
    void Contacts();
};

// The pieces', their shadows' and the fire trails' re-sorts in the scene's
// rings put off by the move walk while their moves stay quiet.
void InitEffectMoves();

// The piece, or null when none was made.
CDebris* SpawnDebris(const WorldPoint& point, const ShortVector& normal, int16_t speed);

} // namespace sim
