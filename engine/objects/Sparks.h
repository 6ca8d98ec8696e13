// Spark bursts and the spark generator.  A burst is a cloud of up to 40
// dots, each with its own velocity; further sparks of the same source
// (owner, key and surface kind) merge into the open burst of that source
// until it is full.  At most 81 bursts live at once and about 600 spark
// points are drawn a frame.
#pragma once

#include "engine/objects/Effect.h"

#include <cstdint>

namespace sim {

inline constexpr int16_t kSparksPerBurst = 40;
inline constexpr int16_t kMaxSparkBursts = 80;
inline constexpr int32_t kSparkDrawBudget = 600;
// The graphics option bit of "siminfo" that keeps the full spark count.
inline constexpr uint32_t kOptionSparkDetail = 0x04000;

class CSparks : public CEffect {
public:
    CSparks(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CSparks() override;
    void Destroy() override;
    int16_t PreDraw(int16_t flag) override;
    void Tick() override;

    // Adds n points at the world point with the spread (world units).
    void AddPoints(const WorldPoint& point, int16_t n, int32_t spread);
    void AddPointsWithVelocity(const WorldPoint& point, int16_t n, int32_t spread, const int16_t velocity[3]);
    void LeaveOpenList();
    // Whether points at the point (with the spread) fit the burst's 16-bit
    // shape units.
    bool Reaches(const WorldPoint& point, int32_t spread) const;

    CWorldObject* owner = nullptr;
    int16_t key = 0;
    uint8_t kind = 0;
    uint8_t free = 0;
    RotationMatrix frame{};  // the surface's orientation (the object itself keeps the identity)
    ShortVector velocities[kSparksPerBurst]{};

private:
    bool counted_ = false;
};

// A definition-placed fountain of sparks (keyword "vel" in knots).
class CSparkGenerator : public CEffect {
public:
    CSparkGenerator(DefinitionNode* definition, int32_t id, const Placement& placement);
    void ApplyProperties(const PropertyList& entries) override;
    void Tick() override;

    int32_t speed;
    int16_t intensity = 0;
};

// A burst of count sparks at the point (see Sparks.cpp); normal null or all
// zero for a burst in the air.
void SpawnSparks(CWorldObject* owner, int16_t key, const WorldPoint& point, int16_t count, const int16_t velocity[3],
                 const int16_t* normal, uint8_t kind, uint16_t groundColour, int16_t style, bool withVelocity);

// The sparks thrown from a surface by an impact or explosion: points sparks
// at the point with the velocity, off the normal (null: in the air), of the
// material's surface kind, the face colour and the style.
void SpawnImpactSparks(const WorldPoint& point, int16_t points, const int16_t velocity[3], const ShortVector* normal,
                       uint8_t material, uint16_t colour, int16_t style);

// The live bursts and the spark points drawn since the last burst update.
int16_t LiveSparkBursts();
int32_t SparkPointsDrawn();

} // namespace sim
