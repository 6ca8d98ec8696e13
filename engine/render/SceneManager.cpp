#include "engine/render/SceneManager.h"

#include "engine/core/EngineHooks.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Group.h"
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/BroadPhase.h"
#include "engine/render/Eyepoint.h"

namespace sim {
namespace {

// The eight sentinels: static base objects without a definition, id 0, at
// the origin.  They live as long as the library.
struct Sentinels {
    CWorldObject objects[8] = {
        CWorldObject(nullptr, 0, Placement{}), CWorldObject(nullptr, 0, Placement{}),
        CWorldObject(nullptr, 0, Placement{}), CWorldObject(nullptr, 0, Placement{}),
        CWorldObject(nullptr, 0, Placement{}), CWorldObject(nullptr, 0, Placement{}),
        CWorldObject(nullptr, 0, Placement{}), CWorldObject(nullptr, 0, Placement{}),
    };
};

Sentinels gSentinels;
constinit SceneState gScene{};
// The window of the sweep (the moved objects met so far), kept between
// ticks so that it is not regrown, and the broad phase.
constinit CGrowList<CWorldObject*> gWindow;
constinit CBroadPhase gBroad;
// The longest key window the sweep walks as it stands once the broad phase
// is up, and the objects walked in windows per object met beyond which the
// broad phase is worth its entries.
constinit int32_t gWindowLimit = kSweepWindowLimit;
constexpr int64_t kSweepWindowsPerObject = 12;

bool IsSentinel(const CWorldObject* o) {
    return o >= &gSentinels.objects[0] && o < &gSentinels.objects[8];
}

void SelfLink(CWorldObject* o) {
    o->ring[0] = {o, o};
    o->ring[1] = {o, o};
}

bool Linked(const CWorldObject* o, int link) {
    return o->ring[link].next != o;
}

void Unlink(CWorldObject* o, int link) {
    RingLink& l = o->ring[link];
    l.prev->ring[link].next = l.next;
    l.next->ring[link].prev = l.prev;
    l = {o, o};
}

// o goes between p and p's next.
void InsertAfter(CWorldObject* p, CWorldObject* o, int link) {
    CWorldObject* n = p->ring[link].next;
    o->ring[link] = {p, n};
    p->ring[link].next = o;
    n->ring[link].prev = o;
}

void InsertBefore(CWorldObject* n, CWorldObject* o, int link) {
    InsertAfter(n->ring[link].prev, o, link);
}

// Moves the object toward smaller keys while the neighbour below has a
// greater key, else toward larger keys while the one above has a smaller.
void SortByKey(CWorldObject* o, int link) {
    CWorldObject* below = o->ring[link].prev;
    if (below->sweepKey > o->sweepKey) {
        while (below->sweepKey > o->sweepKey)
            below = below->ring[link].prev;
        Unlink(o, link);
        InsertAfter(below, o, link);
        return;
    }
    CWorldObject* above = o->ring[link].next;
    if (above->sweepKey < o->sweepKey) {
        while (above->sweepKey < o->sweepKey)
            above = above->ring[link].next;
        Unlink(o, link);
        InsertBefore(above, o, link);
    }
}

// SweepRing holds the objects of ActiveRing that are not large, in the same
// order: the two are sorted by the same keys in the same way (a re-sorted
// object goes just above the objects of its new key when its key fell, just
// below them when it rose, and stays when it did not change), and objects
// enter, leave and move in both at once.  So an object re-sorted in
// ActiveRing belongs in SweepRing just after the nearest object below it in
// ActiveRing that is not large, found by stepping over large objects alone,
// where the walk along SweepRing would pass every object whose key lies
// between the old key and the new.  Should the neighbours found not bracket
// the key, the walk along SweepRing places it.
void FollowInSweepRing(CWorldObject* o) {
    const SceneRing& active = gScene.activeRing;
    CWorldObject* below = o->ring[0].prev;
    while (below != active.low && (below->flags & kObjLarge))
        below = below->ring[0].prev;
    CWorldObject* after = below == active.low ? gScene.sweepRing.low : below;
    if (after != gScene.sweepRing.low && !Linked(after, 1)) {
        SortByKey(o, 1);
        return;
    }
    if (o->ring[1].prev != after) {
        Unlink(o, 1);
        InsertAfter(after, o, 1);
    }
    if (after->sweepKey > o->sweepKey || o->ring[1].next->sweepKey < o->sweepKey)
        SortByKey(o, 1);
}

int32_t DistanceFrom(const WorldPoint& p, const CDistance* o) {
    return ApproxDistance(&p, &o->placement.position);
}

bool InReach(int32_t distance, int32_t range) {
    return static_cast<int64_t>(distance) - range <= kReachMargin;
}

bool NetworkRun() {
    const zabi::NetInfo* net = gEngine.blocks.netInfo;
    return net && net->networkRun != 0;
}

// Definition name atoms the sweep compares, interned when the rings close.
struct SweepNames {
    uint16_t tracer = 0xFFFF;
    uint16_t terrainTile = 0xFFFF;
    uint16_t lineOfSight = 0xFFFF;
};
constinit SweepNames gNames;
constinit CGrowList<CEyepoint*> gUpdating;
constinit CGrowList<CEyepoint*> gUnused;

bool Named(const CWorldObject* o, uint16_t atom) {
    return o->definition && o->NameAtom() == atom;
}

void ResetScene() {
    gScene.dormant.Clear();
    gScene.groups.Clear();
    gScene.ticking.Clear();
    gScene.contact.Clear();
    gScene.sensing.Clear();
    gUpdating.Clear();
    gUnused.Clear();
    gScene.removalCount = 0;
    gScene.removalMask = 0;
    gScene.sensingCursor = 0;
    gScene.closed = false;
    gWindow.Clear();
    gBroad.Release();
    gWindowLimit = kSweepWindowLimit;
    gNames = SweepNames{};
    for (CWorldObject& s : gSentinels.objects)
        SelfLink(&s);
    // As a freshly loaded library has them: no rings until they are closed
    // again (a ring whose sentinels were unlinked above never reaches its
    // high end, and a walk along it would not end).
    gScene.activeRing = SceneRing{};
    gScene.sweepRing = SceneRing{};
    gScene.largeRing = SceneRing{};
    gScene.retiredRing = SceneRing{};
}

CRunReset gSceneReset(&ResetScene);

// The pair test of the sweep.
void TestPair(CWorldObject* a, CWorldObject* b) {
    CWorldObject* x = a;
    CWorldObject* y = b;
    if (b->flags & (kObjMoves | kObjDynamicPose)) {
        x = b;
        y = a;
    }
    const int32_t d = ApproxDistance(&x->placement.position, &y->placement.position);
    const int64_t reach = static_cast<int64_t>(x->boundingRadius) + y->boundingRadius;
    if (!(x->flags & kObjMoves)) {
        if ((x->flags | y->flags) & 0x40010201u)
            return;
        if (d > reach)
            return;
        if (!(x->flags & kObjDynamicPose)) {
            // Two resting objects: the smaller may be nested in the larger.
            CWorldObject* host = y->radius > x->radius ? y : x;
            CWorldObject* guest = host == x ? y : x;
            if (static_cast<int64_t>(guest->nearRange) + d <= static_cast<int64_t>(host->nearRange) + kNearMargin &&
                (host->flags & kObjCanHostGuests) && host->radius != guest->radius)
                Hooks().NestObject(guest, host);
        } else if (!(y->flags & (kObjDynamicPose | kObjMoves))) {
            if ((y->flags & kObjCanHostGuests) && x->radius < y->radius &&
                static_cast<int64_t>(x->nearRange) + d <= static_cast<int64_t>(y->nearRange) + kNearMargin)
                Hooks().NestObject(x, y);
        } else if (!((x->flags | y->flags) & kObjInert)) {
            if (x->boundingRadius >= y->boundingRadius)
                Hooks().CollideObjects(x, y);
            else
                Hooks().CollideObjects(y, x);
        }
        return;
    }
    if ((x->flags & (kObjDead | 0x200u)) || (y->flags & 0x40010200u) || d > reach)
        return;
    if (!(y->flags & (kObjMoves | kObjDynamicPose))) {
        if (!(y->flags & kObjInert) || ((y->flags & kObjCanHostGuests) && x->radius <= y->radius))
            Hooks().AddCollisionPair(x, y);
        return;
    }
    if ((x->flags | y->flags) & kObjInert)
        return;
    CWorldObject* larger = x->boundingRadius >= y->boundingRadius ? x : y;
    CWorldObject* smaller = larger == x ? y : x;
    if (Named(smaller, gNames.tracer) && Named(larger, gNames.lineOfSight))
        return;
    Hooks().CollideObjects(larger, smaller);
}

// The pair test the sweep calls (tests may watch the pairs instead).
constinit SweepPairTest gPairTest = &TestPair;

// Whether the sweep skips the pair of an active object and one above it.
bool SkipAbove(const CWorldObject* active, const CWorldObject* above, bool network) {
    if (!Named(active, gNames.tracer))
        return false;
    if (Named(above, gNames.tracer))
        return true;
    return network && Named(above, gNames.terrainTile);
}

// The pair tests of an object of the walk against the broad phase's answers
// above it, nearest first, as the key window has them: an object of the
// window (moved, or waiting for a re-sort) against everything above it
// whose key is below its far end; a resting one against the window's
// objects there.
void TestAnswers(CWorldObject* o, bool active, int64_t farEnd, bool network) {
    const bool tile = !active && network && Named(o, gNames.terrainTile);
    for (int32_t i = 0; i < gBroad.AnswerCount(); ++i) {
        const int32_t rank = gBroad.Answer(i);
        CWorldObject* c = gBroad.ObjectAt(rank);
        if (c->sweepKey >= farEnd)
            continue;
        if (active) {
            // The walk up the ring meets only what is still linked.
            if (Linked(c, 1) && !SkipAbove(o, c, network))
                gPairTest(o, c);
        } else if (gBroad.ActiveAt(rank) && !(tile && Named(c, gNames.tracer))) {
            gPairTest(c, o);
        }
    }
}

// Enters the objects the walk has met so far (SweepRing from the high end
// down to `last`) into the broad phase, in the order met; those of the
// window were the ones that moved or waited for a re-sort.
bool EnterMet(CWorldObject* last) {
    const SceneRing& ring = gScene.sweepRing;
    int16_t w = 0;
    for (CWorldObject* o = ring.high->ring[1].prev; o != ring.low; o = o->ring[1].prev) {
        while (w < gWindow.Count() && !Linked(gWindow[w], 1))
            ++w;
        const bool active = w < gWindow.Count() && gWindow[w] == o;
        if (active)
            ++w;
        if (!gBroad.Enter(o, active))
            return false;
        if (o == last)
            break;
    }
    return true;
}

// The pair tests of an object's key window as it stands, when it holds no
// more than `limit` objects (any number for a negative limit): false, with
// nothing tested, when it holds more.  The objects walked are counted.
bool WindowTests(CWorldObject* o, bool active, int64_t farEnd, bool network, int32_t limit, int64_t* walked) {
    if (active) {
        CWorldObject* high = gScene.sweepRing.high;
        CWorldObject* up = o->ring[1].next;
        if (limit >= 0) {
            int32_t n = 0;
            for (CWorldObject* u = up; u != high && u->sweepKey < farEnd; u = u->ring[1].next) {
                if (++n > limit)
                    return false;
            }
        }
        for (; up != high && up->sweepKey < farEnd; up = up->ring[1].next) {
            *walked += 1;
            if (!SkipAbove(o, up, network))
                gPairTest(o, up);
        }
        return true;
    }
    const int16_t count = gWindow.Count();
    if (limit >= 0 && count > limit && gWindow[static_cast<int16_t>(count - 1 - limit)]->sweepKey < farEnd)
        return false;
    const bool tile = network && Named(o, gNames.terrainTile);
    for (int16_t i = static_cast<int16_t>(count - 1); i >= 0; --i) {
        CWorldObject* w = gWindow[i];
        *walked += 1;
        if (w->sweepKey >= farEnd)
            break;
        if (tile && Named(w, gNames.tracer))
            continue;
        gPairTest(w, o);
    }
    return true;
}

// The sweep: SweepRing from the high end down.  The dead go to RetiredRing,
// the detectable are gathered for sensing, and each object is tested against
// the objects above it whose keys lie below its far end (key plus twice the
// bounding radius) when one of the two moved or waits for a re-sort.
//
// The walk tests these key windows as they stand while they are short.
// Once the windows walked hold more than a few objects for each object met
// (objects spread over an area, where the windows grow with the area's
// side), the objects met so far go into the broad phase, and from then on
// every object goes in; a window longer than the limit is then left to the
// broad phase, which finds those of its objects near enough in x and z for
// the pair test to act on.  When the heap cannot serve the broad phase's
// arrays the walk goes on with the key windows.
void Sweep() {
    SceneState& s = gScene;
    const bool network = NetworkRun();
    gWindow.Truncate(0);
    s.sensing.Truncate(0);
    CWorldObject* low = s.sweepRing.low;
    CWorldObject* high = s.sweepRing.high;
    enum { kWindows, kGrid, kNoGrid } mode = gWindowLimit == 0 ? kGrid : kWindows;
    if (mode == kGrid && !gBroad.Begin(gBroad.Entered() + 16))
        mode = kNoGrid;
    int64_t walked = 0, met = 0;
    int32_t previousKey = 0x7FFFFFFF;
    for (CWorldObject* o = high->ring[1].prev; o != low;) {
        CWorldObject* below = o->ring[1].prev;
        if (o->IsDead()) {
            s.removalCount += 1;
            s.removalMask |= o->eyepointMask;
            Unlink(o, 0);
            InsertAfter(s.retiredRing.low, o, 0);
            Unlink(o, 1);
            o = below;
            continue;
        }
        if (o->flags & kObjDetectable)
            s.sensing.Append(o);
        const int32_t key = o->sweepKey;
        const int64_t farEnd = static_cast<int64_t>(key) + 2 * static_cast<int64_t>(o->boundingRadius);
        const bool active = (o->flags & (kObjResortPending | kObjMoves)) != 0;
        if (active)
            o->flags &= ~kObjResortPending;
        if (previousKey < farEnd) {
            if (mode != kGrid) {
                WindowTests(o, active, farEnd, network, -1, &walked);
            } else if (!WindowTests(o, active, farEnd, network, gWindowLimit, &walked)) {
                if (gBroad.Query(o))
                    TestAnswers(o, active, farEnd, network);
                else {
                    mode = kNoGrid;
                    WindowTests(o, active, farEnd, network, -1, &walked);
                }
            }
        }
        if (active)
            gWindow.Append(o);
        met += 1;
        if (mode == kGrid) {
            if (!gBroad.Enter(o, active))
                mode = kNoGrid;
        } else if (mode == kWindows && walked > kSweepWindowsPerObject * met + 64) {
            mode = gBroad.Begin(gBroad.Entered() + 16) && EnterMet(o) ? kGrid : kNoGrid;
        }
        previousKey = key;
        o = below;
    }
    if (mode == kGrid)
        gBroad.End();
}

void SensingPass() {
    SceneState& s = gScene;
    const int16_t n = s.sensing.Count();
    if (n == 0)
        return;
    if (s.sensingCursor >= n)
        s.sensingCursor = 0;
    for (int16_t tried = 0; tried < n; ++tried) {
        CWorldObject* o = s.sensing[static_cast<int16_t>(s.sensingCursor)];
        s.sensingCursor = s.sensingCursor + 1 >= n ? 0 : s.sensingCursor + 1;
        if (o->Senses(s.sensing.begin(), n))
            break;
    }
}

// The tick walk: objects appended while it runs are first updated on the
// next tick.
void TickWalk() {
    CGrowList<CWorldObject*>& list = gScene.ticking;
    const int16_t present = list.Count();
    int16_t kept = 0;
    for (int16_t i = 0; i < present; ++i) {
        CWorldObject* o = list[i];
        if (o->IsDead())
            continue;
        if (o->flags & kObjMovingObject) {
            if (auto* moving = dynamic_cast<CMovingObject*>(o))
                moving->previous.matrix = moving->placement.matrix;
        }
        o->Tick();
        if (!o->IsDead())
            list[kept++] = o;
    }
    for (int16_t i = present; i < list.Count(); ++i)
        list[kept++] = list[i];
    list.Truncate(kept);
}

void MoveWalk() {
    SceneState& s = gScene;
    s.contact.Truncate(0);
    for (int16_t i = 0; i < s.ticking.Count(); ++i) {
        CWorldObject* o = s.ticking[i];
        if (!(o->flags & kObjMoves))
            continue;
        auto* moving = dynamic_cast<CMovingObject*>(o);
        if (!moving)
            continue;
        // Each move makes the collision tests of the tick due: touched,
        // rotated and face-hit start clear, the moved bit set.
        if (!(o->flags & kObjInert)) {
            moving->collisionState =
                static_cast<uint8_t>((moving->collisionState & ~(kCollTouched | kCollPointsRotated | kCollFaceHit)) |
                                     kCollMoved);
        }
        if (moving->collisionState & kCollMoved)
            s.contact.Append(o);
        moving->Move();
        o->sweepKey = SweepKeyOf(o);
        ResortInRings(o);
    }
}

void CheckContacts() {
    for (CWorldObject* o : gScene.contact) {
        auto* moving = dynamic_cast<CMovingObject*>(o);
        if (!moving || !(o->flags & kObjMoves) || o->IsDead() || !(moving->collisionState & kCollMoved))
            continue;
        moving->collisionState = static_cast<uint8_t>(moving->collisionState & ~kCollMoved);
        Hooks().CheckContactPoints(o);
    }
}

} // namespace

SceneState& Scene() {
    return gScene;
}

void CloseSceneRings() {
    SceneState& s = gScene;
    CWorldObject* o = gSentinels.objects;
    for (int i = 0; i < 8; ++i)
        SelfLink(&o[i]);
    s.activeRing = {&o[0], &o[1], 0};
    s.sweepRing = {&o[2], &o[3], 1};
    s.largeRing = {&o[4], &o[5], 1};
    s.retiredRing = {&o[6], &o[7], 0};
    o[0].sweepKey = -kSentinelKey;
    o[1].sweepKey = kSentinelKey;
    o[2].sweepKey = -kSentinelKey;
    o[3].sweepKey = kSentinelKey;
    o[4].boundingRadius = kSentinelKey;
    o[5].boundingRadius = -kSentinelKey;
    for (const SceneRing* ring : {&s.activeRing, &s.sweepRing, &s.largeRing, &s.retiredRing})
        InsertAfter(ring->low, ring->high, ring->link);
    s.closed = true;
    if (CWorld* world = TheWorld()) {
        gNames.tracer = world->InternAtom("tracer");
        gNames.terrainTile = world->InternAtom("terhex");
        gNames.lineOfSight = world->InternAtom("LOSpulse");
    }
}

CWorldObject* RingNext(const SceneRing& ring, CWorldObject* object) {
    return object->ring[ring.link].next;
}

CWorldObject* RingPrev(const SceneRing& ring, CWorldObject* object) {
    return object->ring[ring.link].prev;
}

bool InRing(const SceneRing& ring, const CWorldObject* object) {
    if (!gScene.closed)
        return false;
    for (CWorldObject* o = ring.low->ring[ring.link].next; o != ring.high; o = o->ring[ring.link].next) {
        if (o == object)
            return true;
    }
    return false;
}

void SetSweepWindowLimit(int32_t limit) {
    gWindowLimit = limit < 0 ? kSweepWindowLimit : limit;
}

void SweepWith(SweepPairTest test) {
    if (!gScene.closed)
        return;
    gPairTest = test ? test : &TestPair;
    Sweep();
    gPairTest = &TestPair;
}

int32_t SweepKeyOf(const CWorldObject* object) {
    const WorldPoint origin{0, 0, 0};
    return ApproxDistance(&object->placement.position, &origin) - object->boundingRadius;
}

void ResortInRings(CWorldObject* object) {
    if (!gScene.closed || !Linked(object, 0))
        return;
    SortByKey(object, 0);
    if (!(object->flags & kObjLarge) && Linked(object, 1))
        FollowInSweepRing(object);
}

void AddDormantObject(CDistance* object) {
    if (object && gScene.dormant.IndexOf(object) < 0)
        gScene.dormant.Append(object);
}

void ActivateObjectInScene(CWorldObject* object) {
    SceneState& s = gScene;
    if (!s.closed || IsSentinel(object))
        return;
    if (object->flags & kObjNew) {
        object->flags &= ~uint32_t{kObjNew};
    } else if (Linked(object, 0)) {
        return;  // already in the scene
    } else {
        s.dormant.Remove(object);
    }
    object->sweepKey = SweepKeyOf(object);
    if (!(object->flags & kObjLarge)) {
        object->flags |= kObjEnteringScene;
        InsertBefore(s.activeRing.high, object, 0);
        InsertBefore(s.sweepRing.high, object, 1);
        SortByKey(object, 0);
        SortByKey(object, 1);
        if (object->Definition() && object->Definition()->ClassAtom() == Keywords().CTerrain)
            Hooks().ClearTerrainMark();
    } else {
        InsertBefore(s.activeRing.high, object, 0);
        SortByKey(object, 0);
        CWorldObject* at = s.largeRing.low->ring[1].next;
        while (at != s.largeRing.high && at->boundingRadius >= object->boundingRadius)
            at = at->ring[1].next;
        InsertBefore(at, object, 1);
        gEngine.frameDone = 0;
        Hooks().ClearLargeObjectMark();
    }
    if (object->flags & kObjTicks)
        s.ticking.Append(object);
}

void RemoveObjectFromScene(CWorldObject* object) {
    if (IsSentinel(object))
        return;
    Unlink(object, 0);
    Unlink(object, 1);
    if (object->flags & kObjLarge) {
        gEngine.frameDone = 0;
        Hooks().ClearLargeObjectMark();
    } else if (object->Definition() && object->Definition()->ClassAtom() == Keywords().CTerrain) {
        Hooks().ClearTerrainMark();
    }
}

CWorldObject* ActivateNewObject(CWorldObject* object) {
    if (!object)
        return nullptr;
    bool taken = false;
    for (CEyepoint* e : EyepointList()) {
        const int32_t d = DistanceFrom(e->rebuildPosition, object);
        if (!InReach(d, object->farRange))
            continue;
        taken = true;
        object->eyepointMask |= e->maskBit;
        if (static_cast<int64_t>(d) - object->nearRange > kReachMargin)
            continue;
        if (object->IsVisibleNow() &&
            static_cast<int64_t>(DistanceFrom(e->nearPosition, object)) - object->nearRange < kNearMargin + 1) {
            if (object->flags & kObjLarge)
                e->AddNearLarge(object);
            else
                e->nearList.Append(object);
        } else {
            e->inRange.Append(object);
        }
    }
    if (!taken && object->farRange < kAlwaysPresent) {
        if (!object->HasStaticId() && !(object->flags & kObjKept)) {
            object->Destroy();
            if (object->useCount == 0)
                delete object;
            else
                gScene.dormant.Append(object);
        } else {
            gScene.dormant.Append(object);
        }
        return nullptr;
    }
    CEyepoint* main = MainEyepoint();
    if (main && (object->eyepointMask & main->maskBit)) {
        object->activate(main);
    } else {
        object->activate(nullptr);
        ActivateObjectInScene(object);
    }
    if (main) {
        if (auto* moving = dynamic_cast<CMovingObject*>(object))
            main->UpdateRangeState(moving);
    }
    return object;
}

int16_t CanPlaceNear(const WorldPoint* point, const DefinitionNode* definition) {
    if (!definition)
        return 0;
    if (definition->farRange >= kAlwaysPresent)
        return 1;
    for (CEyepoint* e : EyepointList()) {
        if (InReach(ApproxDistance(&e->rebuildPosition, point), definition->farRange))
            return 1;
    }
    return 0;
}

CWorldObject* FindNearestNamed(CWorldObject* from, uint16_t name, int32_t limit) {
    if (!gScene.closed || !from)
        return nullptr;
    CWorldObject* best = nullptr;
    int32_t bestDistance = kAlwaysPresent;
    const SceneRing& ring = gScene.activeRing;
    for (CWorldObject* o = ring.low->ring[0].next; o != ring.high; o = o->ring[0].next) {
        if (o == from || !o->definition || o->NameAtom() != name || (o->flags & (kObjDead | kObjHiddenMember)))
            continue;
        const int32_t d = ApproxDistance(&from->placement.position, &o->placement.position);
        if (d < limit && d < bestDistance) {
            best = o;
            bestDistance = d;
        }
    }
    return best;
}

void UpdateMainEyepointRange(CMovingObject* object) {
    CEyepoint* main = MainEyepoint();
    if (!main || !object)
        return;
    const uint8_t before = object->RangeState();
    main->UpdateRangeState(object);
    const uint8_t after = object->RangeState();
    if (before == after)
        return;
    if ((before ^ after) == 1)
        main->ResetNearReference();
    else
        main->ResetFarReference();
}

void UpdateEyepoints(int16_t) {
    SceneState& s = gScene;
    CPlayer::DispatchInputs();
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    if (sim && sim->runWord == 0) {
        Hooks().ClearWarningRequests();
        return;
    }
    if (!s.closed)
        return;
    if (s.removalCount >= kRetireThreshold) {
        for (CEyepoint* e : EyepointList()) {
            if (e->maskBit & s.removalMask)
                e->ResetFarReference();
        }
        s.removalCount = 0;
        s.removalMask = 0;
    }

    // Rebuilds; eyepoints nobody uses any more go.
    {
        CGrowList<CEyepoint*>& unused = gUnused;
        unused.Truncate(0);
        for (int16_t i = 0; i < EyepointList().Count(); ++i) {
            CEyepoint* e = EyepointList()[i];
            if (e->userCount == 0)
                unused.Append(e);
            else
                e->RebuildVisibility();
        }
        for (CEyepoint* e : unused)
            delete e;
    }

    TickWalk();
    Hooks().BurstPendingFlak();
    Hooks().ApplyDelayedBlastDamage();
    MoveWalk();
    Sweep();
    Hooks().ResolveCollisions();
    Hooks().PurgeCollisionPairs();
    Hooks().AgeSurfacePlanes();
    CheckContacts();
    SensingPass();

    // A copy, as an update may change the eyepoint list; kept from tick to
    // tick so that the copy takes nothing from the heap once grown.
    CGrowList<CEyepoint*>& eyepoints = gUpdating;
    eyepoints.Truncate(0);
    for (CEyepoint* e : EyepointList())
        eyepoints.Append(e);
    for (CEyepoint* e : eyepoints) {
        e->previousPlacement = e->placement;
        e->Update();
    }
}

} // namespace sim
