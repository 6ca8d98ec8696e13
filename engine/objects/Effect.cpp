/*
 * Holds what the effect classes share: definitions found by kind, a limit on spawns per tick,
 * placements, random ranges and a buffer of points that stands in for a shape's own. SpawnEffect
 * is the way in and charges the budget before it asks the world for an object. An effect then
 * fills its points, and Publish copies them into a private cache of each shape and sets up the
 * faces to read them. Building the shapes publishes again, so a rebuild does not lose the points.
 * Definitions, budget and statistics belong to one run and are reset together.
 */
#include "engine/objects/Effect.h"

#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"

namespace sim {
namespace {

// Indexed by EffectKind, so the order must follow that enumeration.
constexpr const char* kNames[kFxKindCount] = {
    "sparks", "flash", "mud",    "sparkl", "dust",   "cmtdeb",  "deb1",   "fireball", "fire",
    "firetrl", "chaff", "flare", "spout",  "spoutw", "spoutwu", "crater", "crateru",  "metor",
};

struct EffectRun {
    DefinitionNode* definitions[kFxKindCount];
    // Tells a kind not yet looked up from one that was looked up and not found; both have a null
    // definition.
    bool sought[kFxKindCount];
    int32_t budgetTick;
    int32_t budgetLeft;
    EffectStatistics stats;
};
constinit EffectRun gRun{};

void ResetEffectRun() {
    gRun = EffectRun{};
    // No match for tick 0, so a run that starts there still gets its budget filled.
    gRun.budgetTick = -1;
}
CRunReset gEffectRunReset(&ResetEffectRun);

// Point numbers 0, 1, 2 ... as the little-endian 16-bit list a face reads.
constexpr int kSequenceLength = 512;
struct Sequence {
    uint8_t bytes[2 * kSequenceLength];
};
constexpr Sequence MakeSequence() {
    Sequence s{};
    for (int i = 0; i < kSequenceLength; ++i) {
        // Low byte first: point 258 is stored as 2, 1. The table can number 512 points, 0 to 511.
        s.bytes[2 * i] = static_cast<uint8_t>(i & 0xFF);
        s.bytes[2 * i + 1] = static_cast<uint8_t>(i >> 8);
    }
    return s;
}
constexpr Sequence kSequence = MakeSequence();

} // namespace

const char* EffectName(EffectKind kind) {
    return kind >= 0 && kind < kFxKindCount ? kNames[kind] : "";
}

EffectStatistics& EffectStats() {
    return gRun.stats;
}

// Looks each name up once a run and keeps the answer, even a null one. Without a world nothing is
// marked, so a later call tries again.
DefinitionNode* EffectDefinition(EffectKind kind) {
    if (kind < 0 || kind >= kFxKindCount)
        return nullptr;
    if (!gRun.sought[kind]) {
        CWorld* world = TheWorld();
        if (!world)
            return nullptr;
        gRun.sought[kind] = true;
        gRun.definitions[kind] = world->FindDefinition(world->InternAtom(kNames[kind]));
    }
    return gRun.definitions[kind];
}

namespace {
// Fills the budget at the first request in a new tick. What was left of the old one is not carried
// over.
void RenewBudget() {
    const int32_t tick = EffectTick();
    if (tick != gRun.budgetTick) {
        gRun.budgetTick = tick;
        gRun.budgetLeft = kEffectSpawnsPerTick;
    }
}
} // namespace

// Only looks: it spends nothing and counts no drop, unlike TakeEffectBudget.
bool EffectBudgetLeft() {
    RenewBudget();
    return gRun.budgetLeft > 0;
}

bool TakeEffectBudget() {
    RenewBudget();
    if (gRun.budgetLeft <= 0) {
        ++gRun.stats.dropped;
        return false;
    }
    --gRun.budgetLeft;
    return true;
}

// A temporary definition is freed here when the budget is spent, so the caller must not use it
// after that. A spawn the world turns down still costs its share of the budget and counts as
// unseen.
CWorldObject* SpawnEffect(DefinitionNode* definition, const Placement& placement) {
    CWorld* world = TheWorld();
    if (!world || !definition)
        return nullptr;
    if (!TakeEffectBudget()) {
        if (definition->temporary)
            MemFree(definition);
        return nullptr;
    }
    CWorldObject* object = world->SpawnObject(definition, placement);
    if (object)
        ++gRun.stats.spawned;
    else
        ++gRun.stats.unseen;
    return object;
}

Placement PlacementAt(const WorldPoint& point) {
    Placement p = kIdentityPlacement;
    p.position = point;
    return p;
}

Placement PlacementOnSurface(const WorldPoint& point, const ShortVector& normal) {
    Placement p = kIdentityPlacement;
    PlacementFromNormal(&point, &normal, &p);
    return p;
}

int32_t EffectTick() {
    return static_cast<int32_t>(CurrentTick());
}

int16_t EffectRate() {
    return TicksPerSecond();
}

int16_t EffectGravity() {
    const CScenario* s = CurrentScenario();
    return s ? s->gravity[0] : int16_t{0};
}

// Gives an even spread from -(h - 1) to h - 1: for h = 10 the remainder is 0 to 18, less 9 is -9
// to 9. Both 0 and 1 give 0.
int32_t RandomSpread(int32_t h) {
    if (h <= 0)
        return 0;
    const int32_t span = 2 * h - 1;
    return static_cast<int32_t>(Random16() % static_cast<uint32_t>(span)) - (h - 1);
}

// Both ends can come up: 3 and 6 give a remainder of 0 to 3 and so 3 to 6. If b is not above a,
// the result is a.
int32_t RandomBetween(int32_t a, int32_t b) {
    if (b <= a)
        return a;
    return a + static_cast<int32_t>(Random32() % static_cast<uint32_t>(b - a + 1));
}

// Points.
CEffectPoints::~CEffectPoints() {
    MemFree(points_);
}

// Drops the old points and leaves the count at 0, so the caller must set it afterwards. Points not
// copied from the shape are zero. The capacity is set only after the memory is obtained, so a
// failed call leaves an empty buffer.
bool CEffectPoints::Reserve(uint16_t capacity, const ShapeRecord* shape, uint16_t copy) {
    MemFree(points_);
    points_ = nullptr;
    capacity_ = 0;
    count_ = 0;
    if (capacity == 0)
        return true;
    points_ = static_cast<ShortVector*>(MemAllocZero(capacity * static_cast<uint32_t>(sizeof(ShortVector))));
    if (!points_)
        return false;
    capacity_ = capacity;
    if (shape) {
        const uint32_t have = shape->points.Count();
        for (uint16_t i = 0; i < copy && i < capacity && i < have; ++i)
            points_[i] = shape->points.At(i);
    }
    return true;
}

void CEffectPoints::Publish(CShapeInstance* instance, EffectFaces faces, uint16_t colour) const {
    if (!instance || !instance->shape || !points_)
        return;
    const auto shapeFaces = static_cast<uint16_t>(instance->shape->faceCount > 0 ? instance->shape->faceCount : 0);
    uint16_t n = count_;
    uint16_t f = shapeFaces;
    if (faces == EffectFaces::kOneDotFace)
        f = n > 0 && shapeFaces > 0 ? 1 : 0;
    else if (faces == EffectFaces::kTriangles)
        f = static_cast<uint16_t>(n / 3 < shapeFaces ? n / 3 : shapeFaces);
    if (faces == EffectFaces::kAsDefined) {
        // The definition's faces read the definition's point numbers.
        const auto shapePoints = static_cast<uint16_t>(instance->shape->vertexCount > 0 ? instance->shape->vertexCount : 0);
        if (n > shapePoints)
            n = shapePoints;
    }
    // Sized by the capacity, not the present count, so an effect that loses points can keep its
    // cache.
    const uint32_t records = uint32_t{capacity_} + shapeFaces;
    // Writes only to a cache this instance owns; a shared one would change other objects too.
    ShortVector* cache = instance->CacheIsPrivate() && instance->PointRecords() >= records
                             ? const_cast<ShortVector*>(instance->pointCache)
                             : instance->ReplacePrivateCache(records);
    if (!cache)
        return;
    for (uint16_t i = 0; i < n; ++i)
        cache[i] = points_[i];
    // One normal per face after the points; the effect faces show both
    // sides, so only the definition's own faces need theirs.
    for (uint16_t k = 0; k < f; ++k) {
        // The shape keeps its face normals after its vertices, so normal k is at vertexCount + k.
        // Where there is none, a plain z normal is used.
        if (faces == EffectFaces::kAsDefined && instance->sourcePoints &&
            uint32_t{static_cast<uint16_t>(instance->shape->vertexCount)} + k < instance->shape->points.Count())
            cache[n + k] = instance->shape->points.At(instance->shape->vertexCount + k);
        else
            cache[n + k] = ShortVector{0, 0, 16384};
    }
    instance->vertexCount = n;
    instance->faceCount = f;
    if (!instance->faces)
        return;
    for (uint16_t k = 0; k < f; ++k) {
        ShapeFace& face = instance->faces[k];
        if (faces == EffectFaces::kOneDotFace) {
            face.indices = IndexList(kSequence.bytes, n);
            face.vertexCount = n;
        } else if (faces == EffectFaces::kTriangles) {
            // Three numbers of two bytes make six bytes a face: face 2 starts at byte 12 and reads
            // points 6, 7 and 8.
            face.indices = IndexList(kSequence.bytes + 6 * k, 3);
            face.vertexCount = 3;
        }
        if (faces != EffectFaces::kAsDefined) {
            face.flags = static_cast<uint16_t>(face.flags | kFaceTwoSided);
            // The definition's links between faces do not fit the new ones, so they are cleared
            // and each face becomes a chain head of its own.
            face.frontChild = 0;
            face.backChild = 0;
            face.nextFace = 0;
        }
        // Zero leaves each face the colour it has.
        if (colour)
            face.colour = colour;
    }
    if (faces != EffectFaces::kAsDefined)
        instance->chainHeads = f;
}

void CEffectPoints::PublishAll(CWorldObject* object, EffectFaces faces, uint16_t colour) const {
    for (CShapeInstance* s : object->shapes)
        Publish(s, faces, colour);
}

int16_t EffectScale(const CWorldObject* object) {
    const DefinitionNode* d = object ? object->Definition() : nullptr;
    const ShapeRecord* s = d ? d->shapes[0] : nullptr;
    return s ? s->scaleExponent : int16_t{0};
}

void SetEffectFlags(CWorldObject* object, bool preDraw) {
    object->flags |= kObjInert | kObjTicks | kObjDynamicPose;
    if (preDraw)
        object->EnablePreDraw(1);
}

CEffect::CEffect(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    SetEffectFlags(this, false);
}

// The base class has to make the shapes first, as Publish writes into them. The call is virtual,
// so a class with its own Publish gets its part done as well.
void CEffect::BuildShapes(int16_t flag) {
    CWorldObject::BuildShapes(flag);
    Publish();
}

void CEffect::Publish() {
    // An effect that reserved no points, such as the flash, keeps the definition's shape
    // untouched.
    if (points.Capacity())
        points.PublishAll(this, faceMode, colour);
}

CMovingEffect::CMovingEffect(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    SetEffectFlags(this, false);
}

void CMovingEffect::BuildShapes(int16_t flag) {
    CMovingObject::BuildShapes(flag);
    Publish();
}

void CMovingEffect::Publish() {
    if (points.Capacity())
        points.PublishAll(this, faceMode, colour);
}

} // namespace sim
