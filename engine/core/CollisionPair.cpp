// Collision pairs: the pair table, the broad phase's entry, the nesting
// relation, the end-of-tick purge and the proximity queries for large
// objects.
#include "engine/core/Collision.h"
#include "engine/core/CollisionState.h"

#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/MovingObject.h"

#include "engine/core/ShapeInstance.h"
#include "engine/render/SceneManager.h"
#include "engine/render/NestLink.h"
#include "engine/core/Scenario.h"

#include <algorithm>

namespace sim {
namespace {

// The pair table starts with 64 buckets and doubles whenever it holds more
// than two pairs a bucket, so that finding a pair stays a short walk however
// many movers there are.  A pair's bucket comes from the ids of its two
// objects, which a replay recreates, never from addresses: the purge visits
// the pairs in the same order in every run.
constexpr uint32_t kFirstBuckets = 64;

struct PairTable {
    CCollisionPair** buckets;
    uint32_t size;
    int32_t count;
    uint32_t serial;
    CCollisionPair* freeList;  // records of purged pairs, kept for reuse
};
constinit PairTable gTable{};

uint32_t PairHash(int32_t a, int32_t b) {
    uint32_t h = static_cast<uint32_t>(a) * 0x9E3779B1u + static_cast<uint32_t>(b) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

bool EnsureTable() {
    if (gTable.buckets)
        return true;
    auto* buckets = static_cast<CCollisionPair**>(MemAllocZero(kFirstBuckets * sizeof(CCollisionPair*)));
    if (!buckets)
        return false;
    gTable.buckets = buckets;
    gTable.size = kFirstBuckets;
    return true;
}

// Doubles the table, keeping each new bucket in the order the old walk
// met its pairs.
void GrowTable() {
    const uint32_t size = gTable.size * 2;
    auto* buckets = static_cast<CCollisionPair**>(MemAllocZero(size * 2 * sizeof(CCollisionPair*)));
    if (!buckets)
        return;
    CCollisionPair** tails = buckets + size;
    for (uint32_t i = 0; i < gTable.size; ++i) {
        for (CCollisionPair* p = gTable.buckets[i]; p;) {
            CCollisionPair* next = p->bucketLink;
            p->bucketLink = nullptr;
            const uint32_t nb = p->bucketHash & (size - 1);
            p->bucket = nb;
            if (tails[nb])
                tails[nb]->bucketLink = p;
            else
                buckets[nb] = p;
            tails[nb] = p;
            p = next;
        }
    }
    MemFree(gTable.buckets);
    // The tails half stays part of the block, cleared.
    for (uint32_t i = 0; i < size; ++i)
        tails[i] = nullptr;
    gTable.buckets = buckets;
    gTable.size = size;
}

void Insert(CCollisionPair* p) {
    if (!EnsureTable())
        return;
    p->bucket = p->bucketHash & (gTable.size - 1);
    p->bucketLink = gTable.buckets[p->bucket];
    gTable.buckets[p->bucket] = p;
    gTable.count += 1;
    if (static_cast<uint32_t>(gTable.count) > 2 * gTable.size)
        GrowTable();
}

constinit CGrowList<CWorldObject*> gPairObjects;
constinit CGrowList<CCollisionPair*> gDeferred;
constinit uint32_t gListPass = 1;

void ResetPairs() {
    // The run's heap goes as a whole after the resets; nothing here may
    // touch the objects, which go with it.
    gTable = PairTable{};
    gPairObjects.Clear();
    gDeferred.Clear();
    gListPass = 1;
}
CRunReset gPairReset(&ResetPairs);

// The flag kObjMovingObject can come from a definition's initial flags on a
// plain object: the tag tells.
CMovingObject* Mover(CWorldObject* o) {
    return (o->flags & kObjMovingObject) ? MovingOf(o) : nullptr;
}

void TakeUse(CWorldObject* o) {
    o->useCount = static_cast<uint16_t>(o->useCount + 1);
}
void DropUse(CWorldObject* o) {
    o->useCount = static_cast<uint16_t>(o->useCount - 1);
}

int32_t Now() {
    return static_cast<int32_t>(CurrentTick());
}

int16_t To16(int32_t v) {
    return static_cast<int16_t>(v);
}

constexpr uint32_t kObjNestChanged = 0x80000000u;
constexpr uint32_t kObjHidden = 0x40000000u;

bool Taken(const CWorldObject* o) {
    return (o->flags & kObjLarge) && !(o->flags & (kObjDead | kObjHidden | kObjSeparateDisplay | kObjInert));
}

} // namespace

int32_t ShiftBy(int64_t v, int n) {
    const int64_t r = n >= 0 ? (n >= 40 ? (v < 0 ? INT32_MIN : (v > 0 ? INT32_MAX : 0)) : v * (int64_t{1} << n))
                             : (n <= -63 ? (v < 0 ? -1 : 0) : (v >> -n));
    return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}

CGrowList<CWorldObject*>& PairObjectList() {
    return gPairObjects;
}

CGrowList<CCollisionPair*>& DeferredPairList() {
    return gDeferred;
}

uint32_t PairListPass() {
    return gListPass;
}

void NextPairListPass() {
    gListPass += 1;
}

// Records are taken from the engine heap 64 at a time and never given
// back during a run (the run's heap goes as a whole).
constexpr uint32_t kPairsPerBlock = 64;

void* CCollisionPair::operator new(std::size_t size) noexcept {
    if (!gTable.freeList && size == sizeof(CCollisionPair)) {
        auto* block = static_cast<CCollisionPair*>(MemAlloc(static_cast<uint32_t>(size * kPairsPerBlock)));
        if (!block)
            return nullptr;
        for (uint32_t i = 0; i < kPairsPerBlock; ++i) {
            block[i].bucketLink = gTable.freeList;
            gTable.freeList = &block[i];
        }
    }
    if (CCollisionPair* p = gTable.freeList) {
        gTable.freeList = p->bucketLink;
        return p;
    }
    return nullptr;
}

void CCollisionPair::operator delete(void* block) noexcept {
    if (!block)
        return;
    auto* p = static_cast<CCollisionPair*>(block);
    p->bucketLink = gTable.freeList;
    gTable.freeList = p;
}

CCollisionPair::CCollisionPair(CWorldObject* a, CWorldObject* b) : a(a), b(b) {
    TakeUse(a);
    TakeUse(b);
    serial = gTable.serial++;
    bucketHash = PairHash(a->id, b->id);
    for (CShapeInstance* s : b->shapes) {
        if (s) {
            shape = s;
            break;
        }
    }
    Classify();
    SetScale();
    SetRelativeFromPrevious();
}

CCollisionPair::~CCollisionPair() {
    // A guest of b that is no longer near it leaves it.
    if (a->nestLink && a->nestLink->host == b)
        FreeNestLink(a);
    FreeSides();
    DropUse(a);
    DropUse(b);
}

void CCollisionPair::FreeSides() {
    MemFree(sides);
    sides = nullptr;
    sideCount = 0;
    chainLink = nullptr;
}

bool CCollisionPair::NearerThanHost() {
    CNestLink* link = a->nestLink;
    CWorldObject* host = link->host;
    const int32_t l = ApproxDistance(&host->placement.position, &a->placement.position);
    link->distance = l + l / 4;
    const int32_t db = ApproxDistance(&b->placement.position, &a->placement.position);
    if (db - db / 4 >= link->distance)
        return false;
    link->distance = Distance3(&host->placement.position, &a->placement.position, nullptr);
    const int32_t d = Distance3(&b->placement.position, &a->placement.position, nullptr);
    return d < link->distance;
}

void CCollisionPair::Classify() {
    relation = kRelationNested;
    if (!(b->flags & kObjCanHostGuests) || b->radius <= a->radius) {
        relation = kRelationNoHost;
        return;
    }
    if (a->IsDead() || (a->flags & kObjSeparateDisplay) || !(a->flags & kObjDrawn)) {
        relation = kRelationNotNestable;
        if (a->nestLink && !a->nestLink->forced)
            FreeNestLink(a);
        return;
    }
    if (CNestLink* link = a->nestLink) {
        if (link->host == b)
            return;
        // Another host holds a: b takes a over only when it is nearer.
        if (NearerThanHost()) {
            link->distance += link->host->radius;
        } else {
            if ((a->flags & (kObjDead | kObjHidden | kObjSeparateDisplay)) || (b->flags & (kObjDead | kObjHidden)))
                relation = kRelationImpossible;
            else if ((a->placement.position.y < 0) != (b->placement.position.y < 0))
                relation = kRelationOppositeSides;
            else
                relation = kRelationOtherHost;
            return;
        }
    }
    relation = sim::NestObject(b, a);
    if (relation == kRelationNested)
        a->flags |= kObjNestChanged;
}

void CCollisionPair::SetScale() {
    const int e = shape ? static_cast<int16_t>(shape->scaleExponent) : 0;
    int64_t s = static_cast<int64_t>(b->radius) + 2 * (static_cast<int64_t>(a->boundingRadius) + b->boundingRadius);
    if (s < 0)
        s = 0;
    s = e >= 0 ? s << e : s >> -e;
    int h = 0;
    while (s > 32767) {
        s >>= 1;
        ++h;
    }
    worldShift = static_cast<int16_t>(e - h < 0 ? e - h : 0);
    vertexShift = static_cast<int16_t>(e > h ? e : h);
    const int32_t range = ShiftBy(a->radius, 14 + worldShift);
    contactRange = ShiftBy(int64_t{range} + range / 8, 0);
    for (uint16_t& f : nearest)
        f = 0;
}

void CCollisionPair::SetRelativeFromPrevious() {
    testTick = Now();
    WorldPoint from = a->placement.position;
    if (CMovingObject* m = Mover(a))
        from = m->previous.position;
    relative[0] = To16(ShiftBy(int64_t{from.x} - b->placement.position.x, worldShift));
    relative[1] = To16(ShiftBy(int64_t{from.y} - b->placement.position.y, worldShift));
    relative[2] = To16(ShiftBy(int64_t{from.z} - b->placement.position.z, worldShift));
}

void CCollisionPair::SetRelativeFromCurrent() {
    testTick = Now();
    const WorldPoint& from = a->placement.position;
    relative[0] = To16(ShiftBy(int64_t{from.x} - b->placement.position.x, worldShift));
    relative[1] = To16(ShiftBy(int64_t{from.y} - b->placement.position.y, worldShift));
    relative[2] = To16(ShiftBy(int64_t{from.z} - b->placement.position.z, worldShift));
}

int16_t CCollisionPair::CheckClearance() {
    testTick = Now();
    if (ApproxDistance(&a->placement.position, &testPosition) < clearance)
        return 1;
    int16_t r[3];
    const WorldPoint& p = a->placement.position;
    r[0] = To16(ShiftBy(int64_t{p.x} - b->placement.position.x, worldShift));
    r[1] = To16(ShiftBy(int64_t{p.y} - b->placement.position.y, worldShift));
    r[2] = To16(ShiftBy(int64_t{p.z} - b->placement.position.z, worldShift));
    int64_t smallest = INT32_MAX;
    for (uint16_t i = 0; i < sideCount; ++i) {
        const int32_t g = -PlaneSide(sides[i].face, r);
        const int16_t side = g >= 0 ? 0 : -1;
        if (side != sides[i].side) {
            testTick = -1;
            return 0;
        }
        const int64_t m = g < 0 ? -int64_t{g} : g;
        if (m < smallest)
            smallest = m;
    }
    clearance = ShiftBy(smallest, -(14 + worldShift));
    if (CMovingObject* m = Mover(a)) {
        if (m->collisionState & (kCollTouched | kCollMoved)) {
            clearance -= a->radius;
            if (clearance < 1)
                clearance = 1;
        }
    }
    testPosition = a->placement.position;
    for (int i = 0; i < 3; ++i)
        relative[i] = r[i];
    return 1;
}

CCollisionPair* FindCollisionPair(CWorldObject* a, CWorldObject* b) {
    if (!gTable.buckets)
        return nullptr;
    const uint32_t k = PairHash(a->id, b->id) & (gTable.size - 1);
    for (CCollisionPair* p = gTable.buckets[k]; p; p = p->bucketLink) {
        if (p->a == a && p->b == b)
            return p;
    }
    return nullptr;
}

int32_t CollisionPairCount() {
    return gTable.count;
}

int32_t CollisionBucketCount() {
    return static_cast<int32_t>(gTable.size);
}

void AddCollisionPair(CWorldObject* a, CWorldObject* b) {
    CMovingObject* mover = Mover(a);
    if (!mover)
        return;
    CCollisionPair* p = FindCollisionPair(a, b);
    if (!p) {
        if (a->boundingRadius > b->boundingRadius &&
            !NearLine(&mover->previous.position, &a->placement.position, &b->placement.position, b->boundingRadius))
            return;
        p = new CCollisionPair(a, b);
        if (!p)
            return;
        Insert(p);
    }
    // Listed once a pass, however often the sweep names the pair.
    if (p->listPass == gListPass)
        return;
    if (!mover->pairList && !gPairObjects.Append(a))
        return;
    p->listPass = gListPass;
    p->listLink = static_cast<CCollisionPair*>(mover->pairList);
    mover->pairList = p;

    switch (p->relation) {
    case kRelationOppositeSides:
        if ((a->placement.position.y < 0) != (b->placement.position.y < 0))
            return;
        p->Classify();
        return;
    case kRelationOtherHost:
        if (a->nestLink) {
            if (!p->NearerThanHost())
                return;
            a->nestLink->distance += a->nestLink->host->radius;
        }
        p->Classify();
        return;
    case kRelationNotNestable:
        if (!a->IsDead() && !(a->flags & kObjSeparateDisplay) && (a->flags & kObjDrawn))
            p->Classify();
        return;
    default:
        return;
    }
}

namespace {

// The side of the relative point r of face f: 0 in front (g >= 0), -1
// behind.
int16_t SideOf(const CCollisionPair* p, int32_t face, const int16_t r[3]) {
    return -p->PlaneSide(face, r) >= 0 ? 0 : -1;
}

// The faces b's BSP walk from the root visits for the pair's relative
// position, each with its side, into out (null: only counted).
uint16_t WalkSides(const CCollisionPair* p, PairSide* out) {
    const CShapeInstance* shape = p->shape;
    if (!shape || !shape->faces || !shape->pointCache || shape->faceCount <= 0)
        return 0;
    uint16_t n = 0;
    int32_t face = 0;
    // A tree visits each face at most once.
    for (int32_t steps = shape->faceCount; steps-- > 0;) {
        const int16_t side = SideOf(p, face, p->relative);
        if (out)
            out[n] = {static_cast<uint16_t>(face), side};
        ++n;
        const int16_t child = side == 0 ? shape->faces[face].frontChild : shape->faces[face].backChild;
        if (child <= 0 || child >= shape->faceCount)
            break;
        face = child;
    }
    return n;
}

} // namespace

void FreeChainSides(CCollisionPair* p) {
    while (p) {
        CCollisionPair* up = p->chainLink;
        p->FreeSides();
        p = up;
    }
}

void BuildNestSides(CWorldObject* a) {
    a->flags &= ~(kObjNestChanged | kObjResortPending);
    const int32_t now = Now();
    CCollisionPair* below = nullptr;
    for (CWorldObject* host = a->nestLink ? a->nestLink->host : nullptr; host;
         host = host->nestLink ? host->nestLink->host : nullptr) {
        CCollisionPair* p = FindCollisionPair(a, host);
        if (!p) {
            p = new CCollisionPair(a, host);
            if (!p)
                break;
            Insert(p);
        }
        if (below)
            below->chainLink = p;
        if (p->testTick != now)
            p->SetRelativeFromCurrent();
        p->FreeSides();
        if (const uint16_t n = WalkSides(p, nullptr)) {
            p->sides = static_cast<PairSide*>(MemAlloc(n * sizeof(PairSide)));
            if (p->sides)
                p->sideCount = WalkSides(p, p->sides);
        }
        below = p;
    }
    if (below)
        below->chainLink = nullptr;
}

int16_t StillInHostCell(CCollisionPair* p) {
    CWorldObject* a = p->a;
    bool held = (a->placement.position.y < 0) == (p->b->placement.position.y < 0);
    const int32_t now = Now();
    for (CCollisionPair* q = p; held && q; q = q->chainLink) {
        if (q->testTick == now) {
            for (uint16_t i = 0; held && i < q->sideCount; ++i)
                held = SideOf(q, q->sides[i].face, q->relative) == q->sides[i].side;
        } else {
            held = q->CheckClearance() != 0;
        }
    }
    if (held)
        return 1;
    FreeNestLink(a);
    FreeChainSides(p);
    return 0;
}

void ReclassifyPairs(CWorldObject* a) {
    CMovingObject* mover = Mover(a);
    if (!mover)
        return;
    const auto first = static_cast<CCollisionPair*>(mover->pairList);
    int32_t nested = 0;
    for (CCollisionPair* p = first; p; p = p->listLink) {
        if (p->relation == kRelationNested || p->relation == kRelationOtherHost ||
            p->relation == kRelationImpossible) {
            p->Classify();
            nested += p->relation == kRelationNested;
        }
    }
    // Several hosts took a in turn: the last one holds it; the others look
    // again, each against the one that holds it now.
    if (nested >= 2) {
        for (CCollisionPair* p = first; p; p = p->listLink)
            if (p->relation == kRelationNested)
                p->Classify();
    }
}

void PurgeCollisionPairs() {
    if (!gTable.buckets)
        return;
    const int32_t now = Now();
    for (uint32_t i = 0; i < gTable.size; ++i) {
        CCollisionPair** at = &gTable.buckets[i];
        while (CCollisionPair* p = *at) {
            if (p->testTick == now) {
                at = &p->bucketLink;
                continue;
            }
            *at = p->bucketLink;
            gTable.count -= 1;
            delete p;
        }
    }
}

void ClearPairClearance(CWorldObject* object) {
    if (!gTable.buckets)
        return;
    for (uint32_t i = 0; i < gTable.size; ++i) {
        for (CCollisionPair* p = gTable.buckets[i]; p; p = p->bucketLink) {
            if (p->a == object)
                p->clearance = 0;
        }
    }
}

namespace {

// The largest bounding radius of the objects in LargeRing (the only ones the
// queries below take), or -1 when there are none.  Every large object is in
// that ring while it is in the scene, so the walks along ActiveRing may end
// where no object of that radius could reach any more.
int64_t LargestLargeRadius() {
    const SceneRing& ring = Scene().largeRing;
    int64_t largest = -1;
    for (CWorldObject* o = ring.low->ring[1].next; o && o != ring.high; o = o->ring[1].next)
        largest = std::max<int64_t>(largest, std::max<int32_t>(o->boundingRadius, 0));
    return largest;
}

} // namespace

int16_t NearbyLargeObjectsWithin(CWorldObject* a, CWorldObject** out, int16_t capacity, int32_t margin) {
    SceneState& s = Scene();
    int16_t n = 0;
    if (!s.closed || capacity <= 0 || !a->ring[0].next)
        return 0;
    const int64_t largest = LargestLargeRadius();
    if (largest < 0)
        return 0;
    const int64_t key = a->sweepKey;
    const int64_t reach = 2 * int64_t{a->boundingRadius} + margin;
    const auto take = [&](CWorldObject* o) {
        if (n >= capacity || !Taken(o))
            return;
        const int64_t sum = int64_t{a->boundingRadius} + o->boundingRadius + margin;
        if (ApproxDistance(&a->placement.position, &o->placement.position) <= sum)
            out[n++] = o;
    };
    for (CWorldObject* o = a->ring[0].next; o && o != s.activeRing.high && o->sweepKey < key + reach;
         o = o->ring[0].next)
        take(o);
    // Below, keys only fall: once no large object's far end could pass the
    // key, none further down can.
    for (CWorldObject* o = a->ring[0].prev; o && o != s.activeRing.low; o = o->ring[0].prev) {
        if (o->sweepKey + 2 * largest + margin <= key)
            break;
        if (o->sweepKey + 2 * int64_t{o->boundingRadius} + margin > key)
            take(o);
    }
    return n;
}

int16_t NearbyLargeObjects(CWorldObject* a, CWorldObject** out, int16_t capacity) {
    return NearbyLargeObjectsWithin(a, out, capacity, 0);
}

int16_t LargeObjectsAtPoint(const WorldPoint* p, CWorldObject** out, int16_t capacity) {
    SceneState& s = Scene();
    int16_t n = 0;
    if (!s.closed || capacity <= 0)
        return 0;
    const int64_t largest = LargestLargeRadius();
    if (largest < 0)
        return 0;
    const int64_t d = ApproxLength(p->x, p->y, p->z);
    for (CWorldObject* o = s.activeRing.high->ring[0].prev; o && o != s.activeRing.low && n < capacity;
         o = o->ring[0].prev) {
        // Keys only fall from here on.
        if (o->sweepKey + 2 * largest <= d)
            break;
        if (!Taken(o))
            continue;
        if (o->sweepKey < d && d < o->sweepKey + 2 * int64_t{o->boundingRadius} &&
            ApproxDistance(p, &o->placement.position) <= o->boundingRadius)
            out[n++] = o;
    }
    return n;
}

} // namespace sim
