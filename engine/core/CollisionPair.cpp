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

// The pair table: an open-addressed index of compact slots (the two objects
// and the record), so that finding a pair reads a line or two of slots and
// then the record, where a chain of records scattered on the heap was a
// dependent miss each.  Linear probing, the slots at most half full; a
// removal moves the later slots of its run back, so no slot is ever marked
// deleted.  The slots' places come from addresses and nothing reads their
// order: what walks every pair (the purge, ClearPairClearance) walks the
// record pool.
//
// The purge visits the pairs it throws away (and so unnests guests and
// frees side lists) in the order of the chained table this index replaced,
// the same in every run: by bucket, from the ids of the two objects (which
// a replay recreates, never addresses), and in a bucket newest first.  That
// table had 64 buckets at first and doubled whenever it held more than two
// pairs a bucket; a new pair went to the head of its bucket and a doubling
// kept each bucket's pairs in their order, so every bucket held its pairs
// newest first.  The bucket count still doubles as it did, and the purge
// sorts the pairs it finds stale by bucket, then newest first (serial
// numbers would wrap after 2^32 pairs made in one run).
constexpr uint32_t kFirstBuckets = 64;
constexpr uint32_t kFirstSlots = 256;

// A slot also keeps the pass that last listed its pair for a and a copy of
// the pair's relation: the lookup of a pair already listed, or of one whose
// relation asks nothing of the listing, reads no record.
struct PairSlot {
    CWorldObject* a;
    CWorldObject* b;
    CCollisionPair* pair;  // null: free
    uint32_t listPass;
    int16_t relation;
};
static_assert(sizeof(PairSlot) == 32, "two slots a cache line");

// Records are taken from the engine heap 64 at a time, each on a cache line
// pair of its own, and never given back during a run (the run's heap goes
// as a whole).  A free record has a null a.
constexpr uint32_t kPairsPerBlock = 64;
constexpr uintptr_t kLine = 64;
static_assert(sizeof(CCollisionPair) == 2 * kLine, "a pair record fills two cache lines");

struct PairBlock {
    PairBlock* next;
    CCollisionPair* records;
};

// A pair in the purge's order: bucket, then newest first.
struct PurgeEntry {
    uint64_t key;
    CCollisionPair* pair;
};

struct PairTable {
    PairSlot* slots;  // aligned to a line in slotBlock
    void* slotBlock;
    uint32_t mask;  // slots - 1
    int32_t count;
    uint32_t buckets;  // of the purge's order
    uint32_t serial;
    CCollisionPair* freeList;  // records of purged pairs, kept for reuse
    PairBlock* blocks;
    PurgeEntry* order;  // the purge's scratch, an entry for every record
    uint32_t orderCapacity;
    uint32_t pooled;  // records in the blocks
};
constinit PairTable gTable{};

uint32_t PairHash(int32_t a, int32_t b) {
    uint32_t h = static_cast<uint32_t>(a) * 0x9E3779B1u + static_cast<uint32_t>(b) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

uint32_t SlotHash(const CWorldObject* a, const CWorldObject* b) {
    uint64_t x = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(b);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<uint32_t>(x);
}

PairSlot* PlaceSlot(PairSlot* slots, uint32_t mask, const PairSlot& slot) {
    uint32_t i = SlotHash(slot.a, slot.b) & mask;
    while (slots[i].pair)
        i = (i + 1) & mask;
    slots[i] = slot;
    return &slots[i];
}

// size free slots on a line boundary, in *block.
PairSlot* MakeSlots(uint32_t size, void** block) {
    *block = MemAllocZero(size * static_cast<uint32_t>(sizeof(PairSlot)) + kLine);
    if (!*block)
        return nullptr;
    return reinterpret_cast<PairSlot*>((reinterpret_cast<uintptr_t>(*block) + kLine - 1) & ~(kLine - 1));
}

bool GrowSlots() {
    const uint32_t size = (gTable.mask + 1) * 2;
    void* block;
    PairSlot* slots = MakeSlots(size, &block);
    if (!slots)
        return false;
    for (uint32_t i = 0; i <= gTable.mask; ++i) {
        if (gTable.slots[i].pair)
            PlaceSlot(slots, size - 1, gTable.slots[i]);
    }
    MemFree(gTable.slotBlock);
    gTable.slots = slots;
    gTable.slotBlock = block;
    gTable.mask = size - 1;
    return true;
}

PairSlot* FindSlot(const CWorldObject* a, const CWorldObject* b) {
    if (!gTable.slots)
        return nullptr;
    PairSlot* slots = gTable.slots;
    for (uint32_t i = SlotHash(a, b) & gTable.mask; slots[i].pair; i = (i + 1) & gTable.mask) {
        if (slots[i].a == a && slots[i].b == b)
            return &slots[i];
    }
    return nullptr;
}

// Whether one more pair fits: the slots are made or grown first, so that
// a pair is made only where it can be found.  Slots that cannot grow take
// pairs while one stays free (every probe ends at a free one).
bool RoomForOne() {
    if (!gTable.slots) {
        PairSlot* slots = MakeSlots(kFirstSlots, &gTable.slotBlock);
        if (!slots)
            return false;
        gTable.slots = slots;
        gTable.mask = kFirstSlots - 1;
        gTable.buckets = kFirstBuckets;
    }
    const uint32_t after = static_cast<uint32_t>(gTable.count) + 1;
    if (2 * after <= gTable.mask + 1 || GrowSlots())
        return true;
    return after <= gTable.mask;
}

// After RoomForOne; the pair's slot (until the next insertion or removal).
PairSlot* Insert(CCollisionPair* p) {
    PairSlot* slot = PlaceSlot(gTable.slots, gTable.mask, {p->a, p->b, p, 0, p->relation});
    gTable.count += 1;
    if (static_cast<uint32_t>(gTable.count) > 2 * gTable.buckets)
        gTable.buckets *= 2;
    return slot;
}

void RemoveSlot(const CCollisionPair* p) {
    const uint32_t mask = gTable.mask;
    PairSlot* slots = gTable.slots;
    uint32_t i = SlotHash(p->a, p->b) & mask;
    while (slots[i].pair != p) {
        if (!slots[i].pair)
            return;
        i = (i + 1) & mask;
    }
    // A later slot of the run moves into the hole when its probe, from its
    // home slot, passes the hole.
    for (uint32_t j = (i + 1) & mask; slots[j].pair; j = (j + 1) & mask) {
        const uint32_t home = SlotHash(slots[j].a, slots[j].b) & mask;
        if (((j - home) & mask) >= ((j - i) & mask)) {
            slots[i] = slots[j];
            i = j;
        }
    }
    slots[i].pair = nullptr;
}

// The pairs in the purge's order into the scratch, every live one or only
// those no test touched this tick; their count.
int32_t CollectInPurgeOrder(bool all, int32_t now) {
    int32_t n = 0;
    const uint32_t bucketMask = gTable.buckets - 1;
    for (PairBlock* block = gTable.blocks; block; block = block->next) {
        for (uint32_t k = 0; k < kPairsPerBlock; ++k) {
            CCollisionPair* p = &block->records[k];
            if (!p->a || (!all && p->testTick == now))
                continue;
            const uint64_t key = uint64_t{p->bucketHash & bucketMask} << 32 | (0xFFFFFFFFu - p->serial);
            gTable.order[n++] = {key, p};
        }
    }
    std::sort(gTable.order, gTable.order + n,
              [](const PurgeEntry& x, const PurgeEntry& y) { return x.key < y.key; });
    return n;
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

namespace {

// A block of records, with room for them in the purge's scratch first.
bool AddPairBlock() {
    const uint32_t needed = gTable.pooled + kPairsPerBlock;
    if (needed > gTable.orderCapacity) {
        const uint32_t capacity = std::max(needed, 2 * gTable.orderCapacity);
        void* order = MemRealloc(gTable.order, capacity * static_cast<uint32_t>(sizeof(PurgeEntry)));
        if (!order)
            return false;
        gTable.order = static_cast<PurgeEntry*>(order);
        gTable.orderCapacity = capacity;
    }
    constexpr uint32_t bytes = sizeof(PairBlock) + kLine + kPairsPerBlock * sizeof(CCollisionPair);
    auto* block = static_cast<PairBlock*>(MemAlloc(bytes));
    if (!block)
        return false;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block + 1) + kLine - 1) & ~(kLine - 1);
    block->records = reinterpret_cast<CCollisionPair*>(first);
    block->next = gTable.blocks;
    gTable.blocks = block;
    gTable.pooled = needed;
    // Taken in the order of their addresses.
    for (uint32_t i = kPairsPerBlock; i-- > 0;) {
        CCollisionPair* p = &block->records[i];
        p->a = nullptr;
        p->listLink = gTable.freeList;
        gTable.freeList = p;
    }
    return true;
}

} // namespace

void* CCollisionPair::operator new(std::size_t size) noexcept {
    if (size != sizeof(CCollisionPair) || (!gTable.freeList && !AddPairBlock()))
        return nullptr;
    CCollisionPair* p = gTable.freeList;
    gTable.freeList = p->listLink;
    return p;
}

void CCollisionPair::operator delete(void* block) noexcept {
    if (!block)
        return;
    auto* p = static_cast<CCollisionPair*>(block);
    p->a = nullptr;
    p->listLink = gTable.freeList;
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
    ClassifyRecord();
    // The slot's copy (none yet while the pair is being made: Insert takes
    // the relation then).
    if (PairSlot* slot = FindSlot(a, b); slot && slot->pair == this)
        slot->relation = relation;
}

void CCollisionPair::ClassifyRecord() {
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
    Settle();
    testTick = Now();
    WorldPoint from = a->placement.position;
    if (CMovingObject* m = Mover(a))
        from = m->previous.position;
    relative[0] = To16(ShiftBy(int64_t{from.x} - b->placement.position.x, worldShift));
    relative[1] = To16(ShiftBy(int64_t{from.y} - b->placement.position.y, worldShift));
    relative[2] = To16(ShiftBy(int64_t{from.z} - b->placement.position.z, worldShift));
}

void CCollisionPair::SetRelativeFromCurrent() {
    Settle();
    testTick = Now();
    const WorldPoint& from = a->placement.position;
    relative[0] = To16(ShiftBy(int64_t{from.x} - b->placement.position.x, worldShift));
    relative[1] = To16(ShiftBy(int64_t{from.y} - b->placement.position.y, worldShift));
    relative[2] = To16(ShiftBy(int64_t{from.z} - b->placement.position.z, worldShift));
}

int16_t CCollisionPair::CheckClearance() {
    Settle();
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
    const PairSlot* slot = FindSlot(a, b);
    return slot ? slot->pair : nullptr;
}

int32_t CollisionPairCount() {
    return gTable.count;
}

int32_t CollisionBucketCount() {
    return static_cast<int32_t>(gTable.buckets);
}

int32_t CollisionPairsInPurgeOrder(CCollisionPair** out, int32_t capacity) {
    if (!gTable.slots)
        return 0;
    const int32_t n = CollectInPurgeOrder(true, Now());
    for (int32_t i = 0; i < n && i < capacity; ++i)
        out[i] = gTable.order[i].pair;
    return n;
}

void FetchCollisionPairSlot(const CWorldObject* a, const CWorldObject* b) {
    if (gTable.slots)
        __builtin_prefetch(&gTable.slots[SlotHash(a, b) & gTable.mask]);
}

void AddCollisionPair(CWorldObject* a, CWorldObject* b) {
    CMovingObject* mover = Mover(a);
    if (!mover)
        return;
    PairSlot* slot = FindSlot(a, b);
    if (!slot) {
        if (a->boundingRadius > b->boundingRadius &&
            !NearLine(&mover->previous.position, &a->placement.position, &b->placement.position, b->boundingRadius))
            return;
        if (!RoomForOne())
            return;
        auto* made = new CCollisionPair(a, b);
        if (!made)
            return;
        slot = Insert(made);
    }
    // Listed once a pass, however often the sweep names the pair.
    if (slot->listPass == gListPass)
        return;
    if (!mover->pairList && !gPairObjects.Append(a))
        return;
    slot->listPass = gListPass;
    CCollisionPair* p = slot->pair;
    p->listLink = static_cast<CCollisionPair*>(mover->pairList);
    mover->pairList = p;

    switch (slot->relation) {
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
            if (!RoomForOne())
                break;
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
    if (!gTable.slots)
        return;
    // The destructors touch no other pair's test tick: the stale pairs
    // found first are those the walk of the buckets threw away.
    const int32_t n = CollectInPurgeOrder(false, Now());
    for (int32_t i = 0; i < n; ++i) {
        CCollisionPair* p = gTable.order[i].pair;
        RemoveSlot(p);
        gTable.count -= 1;
        delete p;
    }
}

void ClearPairClearance(CWorldObject* object) {
    for (PairBlock* block = gTable.blocks; block; block = block->next) {
        for (uint32_t k = 0; k < kPairsPerBlock; ++k) {
            if (block->records[k].a == object) {
                block->records[k].Settle();
                block->records[k].clearance = 0;
            }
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
