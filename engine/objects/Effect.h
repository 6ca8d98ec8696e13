// What every effect object shares: the definitions the spawn routines find
// by their fixed names (looked up once per run), the placement at a point
// or on a surface, the fixed budget of spawns per tick (beyond it effects
// are dropped and counted), and the effect's own points.
//
// An effect keeps its points in its own engine-heap array (local shape
// units, the object's orientation applied by the posed draw) and publishes
// them into every shape instance it has after each change: the instance
// gets a private point cache sized for the effect's points plus a normal
// per face, its live point and face counts, and faces that list the points
// in order (one face over every point for the dot effects, one triangle per
// three points for the puffs and fragments).  Instances built later (the
// object came into reach) get the same points when they are built.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/MovingObject.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CShapeInstance;

// The definitions looked up by name, in one table per run.
enum EffectKind : int {
    kFxSparks,
    kFxFlash,
    kFxMud,
    kFxSparkles,
    kFxDust,
    kFxCementDebris,
    kFxDebris,
    kFxFireBall,
    kFxFire,
    kFxFireTrail,
    kFxChaff,
    kFxFlare,
    kFxSpout,
    kFxSpoutWake,
    kFxSpoutWakeU,
    kFxCrater,
    kFxCraterU,
    kFxMeteor,
    kFxKindCount,
};

// The fixed definition name of an effect kind ("sparks", "flash", ...).
const char* EffectName(EffectKind kind);

// Spawns allowed per tick; the rest of a tick's requests are dropped.
inline constexpr int32_t kEffectSpawnsPerTick = 96;

// The effect code's state of one run (cleared with the engine's run state).
struct EffectStatistics {
    uint32_t spawned;   // effects made by the spawn routines
    uint32_t dropped;   // spawn requests refused by the per-tick budget
    uint32_t unseen;    // spawn requests no eyepoint was near enough for
};
EffectStatistics& EffectStats();

// The definition of the kind, looked up on the first call of the run and
// kept (null when the world image has none).
DefinitionNode* EffectDefinition(EffectKind kind);

// Takes one spawn from this tick's budget; false (and one more drop
// counted) when the tick's budget is spent.
bool TakeEffectBudget();
// Whether this tick's budget has a spawn left (taking none).
bool EffectBudgetLeft();

// Creates the definition at the placement through the world's spawn
// operation (only when some eyepoint is near enough) after taking one spawn
// of the tick's budget; null when refused, unseen or not made.
CWorldObject* SpawnEffect(DefinitionNode* definition, const Placement& placement);

// The identity orientation at the point.
Placement PlacementAt(const WorldPoint& point);
// The orientation whose third axis is the normal (16384 = 1.0), moved out
// along the normal by (n + 1024) >> 11 per component.
Placement PlacementOnSurface(const WorldPoint& point, const ShortVector& normal);

// The current tick, the ticks per second and the scenario's gravity
// (velocity units per tick per tick).
int32_t EffectTick();
int16_t EffectRate();
int16_t EffectGravity();

// Uniform in (-h, h) for h > 0 (0 for h <= 0); uniform in a..b, giving a
// when b < a.
int32_t RandomSpread(int32_t h);
int32_t RandomBetween(int32_t a, int32_t b);

// d world units in shape units of scale shift s.
inline int32_t ToShape(int32_t d, int32_t s) {
    return s >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(d) << (s > 24 ? 24 : s)) : ShiftRight32(d, -s);
}

// How an effect's faces list its points.
enum class EffectFaces : uint8_t {
    kAsDefined,  // the definition's faces, only the point values change
    kOneDotFace, // face 0 over every live point
    kTriangles,  // face f over points 3f, 3f + 1, 3f + 2
};

// The points of an effect (see the top of the file).
class CEffectPoints {
public:
    CEffectPoints() = default;
    ~CEffectPoints();
    CEffectPoints(const CEffectPoints&) = delete;
    CEffectPoints& operator=(const CEffectPoints&) = delete;

    // Room for capacity points (engine heap), the count 0; false when the
    // heap is full.  The first `copy` points are taken from the shape
    // (fewer when it has fewer; the others are zero).
    bool Reserve(uint16_t capacity, const ShapeRecord* shape, uint16_t copy);
    uint16_t Capacity() const { return capacity_; }
    uint16_t Count() const { return count_; }
    void SetCount(uint16_t n) { count_ = n < capacity_ ? n : capacity_; }
    ShortVector* Points() { return points_; }
    const ShortVector* Points() const { return points_; }
    ShortVector& operator[](int i) { return points_[i]; }

    // Writes the points into the instance (see the top of the file).
    void Publish(CShapeInstance* instance, EffectFaces faces, uint16_t colour) const;
    // The same for every instance of the object.
    void PublishAll(CWorldObject* object, EffectFaces faces, uint16_t colour = 0) const;

private:
    ShortVector* points_ = nullptr;
    uint16_t capacity_ = 0;
    uint16_t count_ = 0;
};

// The scale shift of the object's first shape (0 without one).
int16_t EffectScale(const CWorldObject* object);

// What the constructors of every effect set: inert, ticking, posed draw
// (the points are local and follow every move).
void SetEffectFlags(CWorldObject* object, bool preDraw);

// A visible world object effect: death tick and points.
class CEffect : public CWorldObject {
public:
    CEffect(DefinitionNode* definition, int32_t id, const Placement& placement);
    // 5: the base's instances, then the effect's points in them.
    void BuildShapes(int16_t flag) override;
    // Publishes the points into the instances.
    virtual void Publish();

    int32_t deathTick = 0;
    CEffectPoints points;
    EffectFaces faceMode = EffectFaces::kOneDotFace;
    uint16_t colour = 0;  // 0: the definition's face colours
};

// A moving object effect: the same over a moving object.
class CMovingEffect : public CMovingObject {
public:
    CMovingEffect(DefinitionNode* definition, int32_t id, const Placement& placement);
    void BuildShapes(int16_t flag) override;
    virtual void Publish();

    int32_t deathTick = 0;
    CEffectPoints points;
    EffectFaces faceMode = EffectFaces::kAsDefined;
    uint16_t colour = 0;
};

} // namespace sim
