/*
 * Implements simple scenery: billboards, repeated objects that share transformed points, a target
 * that shows hits, slope lights, an object that removes itself and a meteor with a shadow. Much of
 * the work happens in PreDraw, just before an object is drawn. Repeated objects find a point cache
 * there by definition name and rotation, and the renderer gets at it through MultiCacheOf. The
 * caches and the two light colours belong to the run and are dropped together by ResetScenery.
 */
#include "engine/objects/SceneryObject.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/Random.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/World.h"
#include "engine/objects/Shadow.h"
#include "engine/render/RenderState.h"

namespace sim {
namespace {

CClassRecord<CBillboard> gBillboardClass("CBillboard");
CClassRecord<CMulti> gMultiClass("CMulti");
CClassRecord<CMultiBillboard> gMultiBillboardClass("CMultiBillboard");
CClassRecord<CTarget> gTargetClass("CTarget");
CClassRecord<CVASI> gVasiClass("CVASI");
CClassRecord<CDead> gDeadClass("Dead");
CClassRecord<CMeteor> gMeteorClass("Meteor");

// The shared point caches of the run (in the order made), each also in one
// of the buckets of an index by definition name and rotation, so that
// finding an object's cache costs the few entries of its bucket; and the two
// lights of the slope indicators (made by the first one built in the run).
struct MultiEntry {
    MultiPointCache cache;
    MultiEntry* nextInBucket;
};
// Must stay a power of two, since BucketOf masks with this number less one.
constexpr int kMultiBuckets = 1024;
constinit CGrowList<MultiEntry*> gMultiCaches;
constinit MultiEntry* gMultiBuckets[kMultiBuckets] = {};
constinit uint16_t gVasiRed = 0;
constinit uint16_t gVasiWhite = 0;
constinit bool gVasiColours = false;

// Entries are plain zeroed memory, not made with new, so they go back through MemFree after their
// point arrays.
void FreeEntry(MultiEntry* e) {
    for (MultiCacheSlot& s : e->cache.slots)
        MemFree(s.points);
    MemFree(e);
}

// The buckets point at the same entries as the list and must be emptied with it. Each CMulti also
// holds a bare pointer to its cache, so no such object may be drawn with it after this.
void FreeMultiCaches() {
    for (MultiEntry* e : gMultiCaches)
        FreeEntry(e);
    gMultiCaches.Clear();
    for (MultiEntry*& b : gMultiBuckets)
        b = nullptr;
}

void ResetScenery() {
    FreeMultiCaches();
    gVasiRed = gVasiWhite = 0;
    // Makes the first indicator of the next run ask its own world for the colours again.
    gVasiColours = false;
}
CRunReset gSceneryReset(&ResetScenery);

// Compares exactly, with no tolerance: shared points are right only for an identical rotation.
bool SameRotation(const RotationMatrix& a, const RotationMatrix& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.m[i][j] != b.m[i][j])
                return false;
    return true;
}

// The bucket of a name and rotation (from their values only).
int BucketOf(uint16_t name, const RotationMatrix& m) {
    // Unsigned arithmetic lets the products wrap, and the cast to 16 bits keeps a negative element
    // from spreading its sign into the upper half. Bits 16 to 25 of the result choose the bucket,
    // giving 0 to 1023.
    uint32_t h = name * 2654435761u;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            h = (h ^ static_cast<uint16_t>(m.m[i][j])) * 16777619u;
    return static_cast<int>((h >> 16) & (kMultiBuckets - 1));
}

// Position is not part of the key, so objects of one definition standing in different places share
// a cache if they are turned alike. Returns null when memory runs out; the caller then tries again
// at the next draw.
MultiPointCache* FindOrMakeCache(CMulti* object) {
    const uint16_t key = object->NameAtom();
    const int bucket = BucketOf(key, object->placement.matrix);
    for (MultiEntry* e = gMultiBuckets[bucket]; e; e = e->nextInBucket) {
        if (e->cache.name == key && SameRotation(e->cache.orientation.matrix, object->placement.matrix))
            return &e->cache;
    }
    auto* e = static_cast<MultiEntry*>(MemAllocZero(sizeof(MultiEntry)));
    if (!e)
        return nullptr;
    MultiPointCache* c = &e->cache;
    c->name = key;
    c->orientation = object->placement;
    // Levels are filled from the first and the loop stops at the first missing shape; later slots
    // stay zeroed.
    for (int level = 0; level < 3; ++level) {
        const CShapeInstance* s = object->shapes[level];
        if (!s)
            break;
        MultiCacheSlot& slot = c->slots[level];
        // Marks the points as not yet worked out, since the array holds only zeros so far.
        slot.tick = kCacheStale;
        // The extra byte keeps the request above zero for a shape without vertices.
        slot.points = static_cast<ShortVector*>(MemAllocZero(uint32_t{s->vertexCount} * sizeof(ShortVector) + 1));
        // If the array could not be had, the count of 0 keeps the slot from claiming points it
        // lacks.
        slot.count = slot.points ? s->vertexCount : 0;
    }
    // The list comes before the bucket, so that a failure here can free the entry while no bucket
    // refers to it.
    if (!gMultiCaches.Append(e)) {
        FreeEntry(e);
        return nullptr;
    }
    e->nextInBucket = gMultiBuckets[bucket];
    gMultiBuckets[bucket] = e;
    return c;
}

// The renderer asks each multi object for its cache.
struct MultiQueryInstall {
    // Runs during static initialisation, so the query is in place without a call from elsewhere.
    MultiQueryInstall() { SetMultiCacheQuery(&MultiCacheOf); }
} gMultiQueryInstall;

} // namespace

int16_t MultiCacheCount() {
    return gMultiCaches.Count();
}

// Null for other objects, and also for a multi object that has not yet obtained its cache in
// PreDraw.
MultiPointCache* MultiCacheOf(const CWorldObject* object) {
    const auto* multi = dynamic_cast<const CMulti*>(object);
    return multi ? multi->cache : nullptr;
}

CBillboard::CBillboard(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingObject(definition, id, placement) {
    flags |= kObjInert | kObjPreDraw | kObjDynamicPose;
}

int16_t CBillboard::PreDraw(int16_t) {
    if (const CScenario* s = CurrentScenario()) {
        Placement view;
        s->GetViewPlacement(&view);
        // Both the current and the previous matrix take the view's, so the billboard shows no turn
        // between the two. Its position is left alone.
        placement.matrix = view.matrix;
        previous.matrix = view.matrix;
    }
    return 0;
}

CMulti::CMulti(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    flags |= kObjPreDraw;
}

int16_t CMulti::PreDraw(int16_t) {
    // The rotation is read once, at the first successful lookup. Turning the object later would
    // not move it to another cache.
    if (!cache)
        cache = FindOrMakeCache(this);
    CShapeInstance* shape = currentShape;
    if (!shape || !cache)
        return 1;
    const int32_t d = drawKey;
    const RangeInput in{radius, static_cast<int16_t>(shape->scaleExponent), shape->nearDistance,
                        shape->farDistance, static_cast<uint8_t>(Render().viewDepthShift)};
    const DrawRange range = ComputeDrawRange(in, d, d / 4);
    shape->pointShift = range.pointShift;
    shape->drawScale = range.scale;
    shape->nearShift = 0;
    nearDrawBound = range.nearBound;
    farDrawBound = range.farBound;
    // Draws the shape itself through the chosen method: objects with a dynamic pose keep their
    // points in their own axes and need the billboard routine.
    drawMethod = (flags & kObjDynamicPose) ? &DrawMultiBillboard : &DrawMultiShape;
    drawMethod(shape);
    return 1;
}

CMultiBillboard::CMultiBillboard(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMulti(definition, id, placement) {
    // A billboard's points stay in its own axes: the draw turns them.
    flags |= kObjInert | kObjDynamicPose;
}

// Reacts only to tracers. Each shape has one chance in four, when the low two bits of the random
// number are both 0, of revealing its first hidden face; once none is hidden, further hits change
// nothing.
int16_t CTarget::OnHit(CWorldObject* other, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    const DefinitionNode* d = other ? other->Definition() : nullptr;
    if (!d || d->ClassAtom() != Keywords().CTracer)
        return 0;
    for (CShapeInstance* s : shapes) {
        if (!s || !s->faces)
            continue;
        if ((Random16() & 3) != 0)
            continue;
        for (uint16_t f = 0; f < s->faceCount; ++f) {
            if (s->faces[f].flags & kFaceHidden) {
                s->faces[f].flags &= static_cast<uint16_t>(~kFaceHidden);
                break;
            }
        }
    }
    return 0;
}

CVASI::CVASI(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    flags |= kObjPreDraw;
    CWorld* world = TheWorld();
    // The colours are fetched once and shared. With no world yet the flag stays false, and the
    // next indicator built tries again.
    if (!gVasiColours && world) {
        const uint16_t anonymous = Keywords().mg2Color;
        gVasiRed = world->Colours().ColourIndex(anonymous, 255, 0, 0, 1);
        gVasiWhite = world->Colours().ColourIndex(anonymous, 255, 255, 255, 1);
        gVasiColours = true;
    }
}

int16_t CVASI::PreDraw(int16_t) {
    BinaryAngle pitch = 0, heading = 0;
    const WorldPoint eye = Render().camera.position;
    AnglesToPoint(&placement.position, &eye, &pitch, &heading);
    // Relighting comes first so that the lamp colours below are written last.
    if (flags & kObjRelightPending)
        RelightShapes();
    CShapeInstance* shape = currentShape;
    if (!shape || !shape->faces)
        return 0;
    // The angle from the light to the eye is read as signed: 65280 becomes -256, an eye below
    // level, and shows red instead of passing for a steep angle.
    const uint16_t colour = static_cast<int16_t>(pitch) < kVasiSlope ? gVasiRed : gVasiWhite;
    for (uint16_t f = 0; f < shape->faceCount; ++f) {
        // Only parts 0x10 to 0x1F are lamps; the other faces keep their colour.
        if ((shape->faces[f].part & 0xF0) == 0x10)
            shape->faces[f].colour = colour;
    }
    return 0;
}

CDead::CDead(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CWorldObject(definition, id, placement) {
    // Asks for ticks because the first one is what removes the object.
    flags |= kObjInert | kObjSeparateDisplay | kObjTicks;
}

void CDead::Tick() {
    Destroy();
}

void CMeteor::Move() {
    CPhysicalObject::Move();
    // The base move may have ended the meteor, in which case its shadow is left alone.
    if (IsDead())
        return;
    CShadow* s = ShadowOf(shadow);
    if (!s || Mode() == kModeAtRest)
        return;
    if (Support()) {
        // Straight up, with 16384 as one, serves as the normal unless the surface search writes
        // another.
        ShortVector normal{0, 16384, 0};
        const int32_t h = HighestSurfaceBelow(placement.position.x, placement.position.y, placement.position.z,
                                              nullptr, nullptr, &normal, 0);
        s->SetGroundHeight(h);
        s->SetGroundNormal(normal);
    } else {
        s->SetGroundHeight(0);
    }
    s->SetPose(placement);
}

} // namespace sim
