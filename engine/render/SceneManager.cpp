#include "engine/render/SceneManager.h"

#include "engine/core/Collision.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Group.h"
#include "engine/core/Heap.h"
#include "engine/core/Keywords.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/RadixSort.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/World.h"
#include "engine/core/WorldObject.h"
#include "engine/render/BroadPhase.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/NestLink.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <utility>
#include <vector>

namespace sim {
namespace {

// Asks for the line holding p (a hint only).  A function whose only work
// is __builtin_prefetch is taken by GCC's analysis for one without effects,
// and its calls are dropped: the hint is asked for through an asm
// statement, which stays.
inline void FetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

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
// The objects of the last sweep's walk, in its order, and this one's as it
// walks (Sweep; they change places at its end).
std::vector<CWorldObject*> gWalkOrder;
std::vector<CWorldObject*> gWalkNow;
// The longest key window the sweep walks as it stands once the broad phase
// is up, and the objects walked in windows per object met beyond which the
// broad phase is worth its entries.
constinit int32_t gWindowLimit = kSweepWindowLimit;
constexpr int64_t kSweepWindowsPerObject = 12;
// The sweep keys computed: every key an object is given comes from
// SweepKeyOf.  While the count stands still during a sweep, the keys the
// broad phase took the objects in with are their keys still, and it may
// leave out those at or beyond the querying object's far end, as the key
// window does.
constinit uint32_t gKeysComputed = 0;
// The objects taken out of SweepRing (or moved in it): while the count
// grows during a sweep by the dead the walk itself retires alone, every
// object the broad phase took in is linked still.
constinit uint32_t gSweepRingLeft = 0;

bool IsSentinel(const CWorldObject* o) {
    return o >= &gSentinels.objects[0] && o < &gSentinels.objects[8];
}

// The search index over the two key-sorted rings (ActiveRing, SweepRing):
// a skip list whose level 0 mirrors the ring itself.  Every object of such
// a ring stands on 1 + k levels with chance 4^-k (drawn from a generator of
// the run, never from addresses; the levels only speed the search, they
// decide no order), the sentinels on all of them.  A re-sort first takes a
// few steps along the ring from the object's old place (most moves pass a
// neighbour or two).  A move the probe did not finish climbs the levels
// from where the probe stopped and comes down again, a few steps per factor
// of four between the old place and the new, where the walk along the ring
// passes every object between; one whose keys still to pass are many times
// those the probe passed (a tracer overtaking a crowd of tracers), and a
// new object, is searched for from the high sentinel down instead: the
// upper levels, which every such search reads, stay in the cache, where a
// long climb reads cold nodes on the way up as well as down.  The places
// found are those of the walk: an object whose key fell goes just
// above the objects of its new key, one whose key rose just below them, and
// a new one goes where the walk from the high end stops, just above its
// equals.  RetiredRing and LargeRing are not indexed.
//
// The index is kept apart from the objects, in one array of small nodes per
// ring (the object, a copy of its sweep key, its level-0 neighbours and its
// upper levels' links, by index), so that a search reads a few nodes that
// lie together instead of a large object per step; only the objects an
// object leaves and joins have their own ring links rewritten.  A node's key
// is the object's sweep key as it stood when the object was last placed or
// re-sorted, which is the key every search sees: the sweep key is written
// only just before the object is placed or re-sorted.  Nodes 0 and 1 are the
// low and high sentinels.  Once the nodes have moved a few times each, the
// index is renumbered in ring order (Renumber), so that nodes next to each
// other in the ring lie together again.
constexpr int kRingLevels = 12;
constexpr int kRingProbe = 6;
constexpr int64_t kRingFar = 16;  // FarToGo
constexpr int32_t kLowNode = 0;
constexpr int32_t kHighNode = 1;
constinit uint32_t gLevelDraw = 0x2545F491u;
// Whether this move walk puts off the classes added with PutOff::kToMerge:
// the last walk met a run of quiet moves one after another (between two
// moves that are not, which finish those put off) long enough to be merged,
// in a ring of at least kMergeNodes.  Otherwise putting them off would only
// delay searches made one by one anyway (a vehicle's shadow between two
// vehicles).  Either way the rings come out the same.
constinit bool gPutOffToMerge = false;
// Whether the last merge left a quarter or more of its movers between the
// neighbours they had: their moves were short (movers spread far along the
// keys, each passing few others), where the searches one by one cost less
// than the merge's walk of the whole ring; the move walk then makes the
// re-sorts of PutOff::kToMerge one by one, and every kMergeRetry-th walk
// puts them off again to measure.  Either way the rings come out the same.
constinit bool gMergesKeepPlaces = false;
constinit uint32_t gMoveWalks = 0;
constexpr uint32_t kMergeRetry = 16;
constexpr size_t kKeptPlacesShare = 4;

// 16 bytes, four to a cache line; the objects stand in an array of their
// own, read only when a ring link is rewritten.
struct IndexNode {
    int32_t key;
    int32_t prev, next;  // level 0
    uint32_t levels;     // count << 28 | the first of its count - 1 upper links
};
constexpr int kCountShift = 28;
constexpr uint32_t kUpMask = (1u << kCountShift) - 1;
struct IndexLink {
    int32_t prev, next;
};
// A re-sort put off whose key changed, by where the one-by-one re-sorts
// would leave it among the objects of its new key (MergeResorts).  Its rank
// orders the movers by one comparison: the key (its sign bit flipped) in
// the high half; below it the side, 0 where the key rose (below the
// objects of the key), 1 where it fell (above them); in the low 31 bits
// the place among those of one key and side, low end first: for those that
// rose the later re-sort first (the last place asked less its own), for
// those that fell the earlier (its own place).  The re-sorts put off are
// one a node at most, so their count fits in 31 bits, and the places of
// both sides use only the low bits their count needs.  No two movers have
// one rank.
struct LaterMove {
    uint64_t rank;
    int32_t key;
    int32_t node;
};
constexpr uint64_t kFellBit = uint64_t{1} << 31;
constexpr uint64_t kLaterPlaceMask = kFellBit - 1;

// `at` is the re-sort's place among those asked, `last` the last place.
LaterMove MakeLaterMove(int32_t key, bool rose, size_t at, size_t last, int32_t node) {
    const uint64_t high = uint64_t{static_cast<uint32_t>(key) ^ 0x80000000u} << 32;
    const uint64_t place = static_cast<uint64_t>(rose ? last - at : at) & kLaterPlaceMask;
    return LaterMove{rose ? high | place : high | kFellBit | place, key, node};
}

// Sorts the movers by rank: a few by comparison, more by their keys'
// bytes (RadixSortBytes), for they come in the walk's order, which their
// ranks do not follow, and a comparison sort guessed about every other
// comparison wrong.  The radix sort reads only the key and the side (the
// rank's top 33 bits): the movers of one key and side differ in their
// places alone, which follow the walk's order (those that fell) or go
// against it (those that rose), so the movers go in with those that rose
// in reverse, and the sort, which keeps the order of equal keys, leaves
// them in their ranks' order (the ranks are all different) with half the
// passes.  In a small world the keys' top bytes are shared by every mover
// and cost no pass.
constexpr size_t kRadixSortFrom = 256;
constexpr int kKeyAndSideShift = 31;
constexpr int kKeyAndSideBytes = 5;
bool Rose(const LaterMove& m) {
    return (m.rank & kFellBit) == 0;
}

void SortMovers(std::vector<LaterMove>& movers, std::vector<LaterMove>& spare) {
    const size_t n = movers.size();
    if (n < kRadixSortFrom) {
        std::sort(movers.begin(), movers.end(), [](const LaterMove& a, const LaterMove& b) { return a.rank < b.rank; });
        return;
    }
    spare.resize(n);
    size_t rose = 0;
    for (const LaterMove& m : movers)
        rose += Rose(m);
    size_t back = rose, ahead = rose;
    for (const LaterMove& m : movers)
        spare[Rose(m) ? --back : ahead++] = m;
    movers.swap(spare);
    if (RadixSortBytes(movers.data(), spare.data(), n, kKeyAndSideBytes,
                       [](const LaterMove& m) { return m.rank >> kKeyAndSideShift; }) != movers.data())
        movers.swap(spare);
}
struct RingIndex {
    std::vector<IndexNode> nodes;
    std::vector<CWorldObject*> objects; // by node; null for a free one
    int32_t freeNode = -1;              // through next
    std::vector<IndexLink> links;
    int32_t freeLinks[kRingLevels + 1]; // blocks of count - 1 links, by count, through prev
    uint32_t generation = 0;            // the nodes' generation (RingLevels)
    int64_t moves = 0;                  // nodes placed or moved since the index was last renumbered
    // The arrays of the last renumbering, kept so that the next takes
    // nothing from the heap once grown.
    std::vector<IndexNode> spareNodes;
    std::vector<CWorldObject*> spareObjects;
    std::vector<IndexLink> spareLinks;
    std::vector<int32_t> renumbered;
    // The merge of re-sorts put off (MergeResorts): a mark by node, the
    // movers, and the ring's new order; kept for the same reason.
    std::vector<uint8_t> later;
    std::vector<struct LaterMove> movers;
    std::vector<struct LaterMove> spareMovers;  // the movers' sort's second array
    std::vector<int32_t> order;
};
RingIndex gIndex[2];  // by ring link: ActiveRing, SweepRing
// The sweep walks SweepRing's index ahead of itself; nodes are not
// renumbered while it runs.
constinit bool gSweeping = false;

int NodeCount(const RingIndex& x, int32_t n) {
    return static_cast<int>(x.nodes[n].levels >> kCountShift);
}

int32_t NodeUp(const RingIndex& x, int32_t n) {
    return static_cast<int32_t>(x.nodes[n].levels & kUpMask);
}

int32_t& NodePrev(RingIndex& x, int32_t n, int l) {
    return l == 0 ? x.nodes[n].prev : x.links[static_cast<size_t>(NodeUp(x, n) + l - 1)].prev;
}

int32_t& NodeNext(RingIndex& x, int32_t n, int l) {
    return l == 0 ? x.nodes[n].next : x.links[static_cast<size_t>(NodeUp(x, n) + l - 1)].next;
}

// The generations of the indexes: each closing of the rings (and each run's
// reset) starts a new one, never 0.
constinit uint32_t gGenerations = 0;
uint32_t NextGeneration() {
    gGenerations = gGenerations + 1 == 0 ? 1 : gGenerations + 1;
    return gGenerations;
}

// The object's node in the ring's index, or -1 (an object of RetiredRing or
// LargeRing, or one still holding a node of a ring closed since).  A node is
// the object's from the moment it is drawn for the object to the moment the
// object leaves the ring (which clears its RingLevels), within one
// generation of the index, and objects are never copied: the generation
// tells, without reading the index's object array (a cache miss for every
// re-sort of a crowded scene).
int32_t NodeOf(const CWorldObject* o, int link) {
    const RingLevels& at = o->ringLevels[link];
    const RingIndex& x = gIndex[link];
    return at.node >= 0 && at.generation == x.generation && at.node < static_cast<int32_t>(x.nodes.size()) ? at.node
                                                                                                          : -1;
}

void SetNode(CWorldObject* o, int link, int32_t n) {
    o->ringLevels[link] = RingLevels{n, gIndex[link].generation};
}

// A node standing on `count` levels, its links unset.
int32_t NewNode(RingIndex& x, CWorldObject* o, int count) {
    int32_t n = x.freeNode;
    if (n >= 0) {
        x.freeNode = x.nodes[n].next;
    } else {
        n = static_cast<int32_t>(x.nodes.size());
        x.nodes.push_back({});
        x.objects.push_back(nullptr);
    }
    int32_t up = 0;
    if (count > 1) {
        up = x.freeLinks[count];
        if (up >= 0) {
            x.freeLinks[count] = x.links[static_cast<size_t>(up)].prev;
        } else if (x.links.size() + static_cast<size_t>(count) <= kUpMask) {
            up = static_cast<int32_t>(x.links.size());
            x.links.resize(x.links.size() + static_cast<size_t>(count - 1));
        } else {
            up = 0;
            count = 1;  // no room for more upper links: level 0 alone, which only slows the search
        }
    }
    x.nodes[n] = IndexNode{o->sweepKey, n, n, static_cast<uint32_t>(count) << kCountShift | static_cast<uint32_t>(up)};
    x.objects[n] = o;
    return n;
}

void FreeNode(RingIndex& x, int32_t n) {
    const int count = NodeCount(x, n);
    if (count > 1) {
        x.links[static_cast<size_t>(NodeUp(x, n))].prev = x.freeLinks[count];
        x.freeLinks[count] = NodeUp(x, n);
    }
    x.nodes[n] = IndexNode{0, -1, x.freeNode, 0};
    x.objects[n] = nullptr;
    x.freeNode = n;
}

// The index of a ring just closed: the two sentinels on every level,
// linked to each other.
void ResetIndex(RingIndex& x, CWorldObject* low, CWorldObject* high, int link) {
    x.nodes.clear();
    x.objects.clear();
    x.links.clear();
    x.freeNode = -1;
    for (int32_t& f : x.freeLinks)
        f = -1;
    x.moves = 0;
    x.generation = NextGeneration();
    const int32_t l = NewNode(x, low, kRingLevels);
    const int32_t h = NewNode(x, high, kRingLevels);
    for (int level = 0; level < kRingLevels; ++level) {
        NodePrev(x, l, level) = NodeNext(x, l, level) = h;
        NodePrev(x, h, level) = NodeNext(x, h, level) = l;
    }
    SetNode(low, link, l);
    SetNode(high, link, h);
}

// The nodes renumbered in ring order: the low sentinel 0, the high one 1,
// then the objects from the low end up, each node's upper links beside
// those of its neighbours.  Nodes are numbered in the order they are drawn
// and keep their numbers as they move, so after many moves the nodes next
// to each other in the ring lie apart in the arrays, and every step of a
// search is a cache miss of its own; renumbered, the steps of the short
// searches most re-sorts make read nodes that share a cache line or the
// next.  The ring's order, the levels and the keys stay; the numbers decide
// no order.  The arrays keep their length (the nodes beyond the ring's go
// to the free list), and each object's RingLevels gets its new number.
void Renumber(RingIndex& x, int link) {
    const size_t size = x.nodes.size();
    std::vector<int32_t>& to = x.renumbered;
    to.assign(size, -1);
    to[kLowNode] = kLowNode;
    to[kHighNode] = kHighNode;
    int32_t count = 2;
    for (int32_t n = x.nodes[kLowNode].next; n != kHighNode; n = x.nodes[static_cast<size_t>(n)].next)
        to[static_cast<size_t>(n)] = count++;
    std::vector<IndexNode>& nodes = x.spareNodes;
    std::vector<CWorldObject*>& objects = x.spareObjects;
    std::vector<IndexLink>& links = x.spareLinks;
    nodes.resize(size);
    objects.resize(size);
    links.clear();
    const auto place = [&](int32_t n) {
        const IndexNode& old = x.nodes[static_cast<size_t>(n)];
        const int levels = NodeCount(x, n);
        const int32_t m = to[static_cast<size_t>(n)];
        const auto up = static_cast<uint32_t>(links.size());
        for (int l = 1; l < levels; ++l) {
            const IndexLink& at = x.links[static_cast<size_t>(NodeUp(x, n) + l - 1)];
            links.push_back({to[static_cast<size_t>(at.prev)], to[static_cast<size_t>(at.next)]});
        }
        nodes[static_cast<size_t>(m)] = IndexNode{old.key, to[static_cast<size_t>(old.prev)],
                                                  to[static_cast<size_t>(old.next)],
                                                  static_cast<uint32_t>(levels) << kCountShift | (levels > 1 ? up : 0)};
        objects[static_cast<size_t>(m)] = x.objects[static_cast<size_t>(n)];
    };
    place(kLowNode);
    place(kHighNode);
    for (int32_t n = x.nodes[kLowNode].next; n != kHighNode; n = x.nodes[static_cast<size_t>(n)].next)
        place(n);
    x.freeNode = -1;
    for (size_t m = size; m-- > static_cast<size_t>(count);) {
        nodes[m] = IndexNode{0, -1, x.freeNode, 0};
        objects[m] = nullptr;
        x.freeNode = static_cast<int32_t>(m);
    }
    for (int32_t& f : x.freeLinks)
        f = -1;
    x.nodes.swap(nodes);
    x.objects.swap(objects);
    x.links.swap(links);
    for (int32_t m = 0; m < count; ++m)
        x.objects[static_cast<size_t>(m)]->ringLevels[link].node = m;
    x.moves = 0;
}

// Renumbered once its nodes have moved, on the whole, a few times each
// (its length counts the free nodes too, a bound that is cheap to read).
constexpr int64_t kRenumberMoves = 2;
void RenumberWhenScattered(int link) {
    RingIndex& x = gIndex[link];
    if (!gSweeping && x.moves > kRenumberMoves * static_cast<int64_t>(x.nodes.size()))
        Renumber(x, link);
}

// The number of levels of an object entering an indexed ring.
int DrawLevels() {
    gLevelDraw ^= gLevelDraw << 13;
    gLevelDraw ^= gLevelDraw >> 17;
    gLevelDraw ^= gLevelDraw << 5;
    uint32_t draw = gLevelDraw;
    int count = 1;
    while (count < kRingLevels && (draw & 3) == 0) {
        ++count;
        draw >>= 2;
    }
    return count;
}

// Out of the object links of its ring (level 0 alone).
void UnlinkObject(CWorldObject* o, int link) {
    gSweepRingLeft += link == 1 ? 1u : 0u;
    RingLink& at = o->ring[link];
    at.prev->ring[link].next = at.next;
    at.next->ring[link].prev = at.prev;
    at = {o, o};
}

// Takes the node out of every level of its index, and its object o out of
// the ring (the node stays).
void UnlinkLevels(RingIndex& x, int32_t n, CWorldObject* o, int link) {
    for (int l = 0; l < NodeCount(x, n); ++l) {
        const int32_t p = NodePrev(x, n, l), q = NodeNext(x, n, l);
        NodeNext(x, p, l) = q;
        NodePrev(x, q, l) = p;
        NodePrev(x, n, l) = NodeNext(x, n, l) = n;
    }
    UnlinkObject(o, link);
}

void SelfLink(CWorldObject* o) {
    o->ring[0] = {o, o};
    o->ring[1] = {o, o};
    o->ringLevels[0] = RingLevels{};
    o->ringLevels[1] = RingLevels{};
}

bool Linked(const CWorldObject* o, int link) {
    return o->ring[link].next != o;
}

// Out of its ring; an indexed ring's node is freed.
void Unlink(CWorldObject* o, int link) {
    const int32_t n = NodeOf(o, link);
    if (n >= 0) {
        UnlinkLevels(gIndex[link], n, o, link);
        FreeNode(gIndex[link], n);
    } else {
        UnlinkObject(o, link);
    }
    o->ringLevels[link] = RingLevels{};
}

// o goes between p and p's next (the object links alone: the rings without
// index).
void InsertAfter(CWorldObject* p, CWorldObject* o, int link) {
    CWorldObject* n = p->ring[link].next;
    o->ring[link] = {p, n};
    p->ring[link].next = o;
    n->ring[link].prev = o;
}

void InsertBefore(CWorldObject* n, CWorldObject* o, int link) {
    InsertAfter(n->ring[link].prev, o, link);
}

// The sentinels of an indexed ring stand for keys beyond every object's.
bool KeyAbove(const SceneRing& ring, const CWorldObject* o, int32_t key) {
    return o != ring.low && (o == ring.high || o->sweepKey > key);
}

bool KeyBelow(const SceneRing& ring, const CWorldObject* o, int32_t key) {
    return o != ring.high && (o == ring.low || o->sweepKey < key);
}

bool NodeAbove(const RingIndex& x, int32_t n, int32_t key) {
    return n != kLowNode && (n == kHighNode || x.nodes[n].key > key);
}

bool NodeBelow(const RingIndex& x, int32_t n, int32_t key) {
    return n != kHighNode && (n == kLowNode || x.nodes[n].key < key);
}

// The few steps along the ring most re-sorts take: from node *x (key above
// `key`) down, the highest node whose key is not above it, or -1 when the
// probe ends first, *x then the last node it passed (a node, not a
// sentinel, whose key is above `key`).
int32_t ProbeDown(const RingIndex& index, int32_t* x, int32_t key) {
    for (int steps = 0; steps < kRingProbe; ++steps) {
        const int32_t y = index.nodes[*x].prev;
        if (!NodeAbove(index, y, key))
            return y;
        *x = y;
    }
    return -1;
}

// From node *x (key below `key`) up: the lowest node whose key is not below
// it, or -1 when the probe ends first, *x then the last node it passed.
int32_t ProbeUp(const RingIndex& index, int32_t* x, int32_t key) {
    for (int steps = 0; steps < kRingProbe; ++steps) {
        const int32_t y = index.nodes[*x].next;
        if (!NodeBelow(index, y, key))
            return y;
        *x = y;
    }
    return -1;
}

// Whether a move the probe did not finish is long enough to be searched
// for from the top: the keys still to pass are more than kRingFar times
// those the probe's steps passed (at the same density, more than kRingFar
// times its kRingProbe nodes).  The choice decides the search's speed
// alone, never the place found.
bool FarToGo(int64_t passed, int64_t left) {
    return left > kRingFar * passed;
}

// From node x (key above `key`) at level l down to the bottom level: at
// each level the index is followed down while the next node still lies
// above the key.  Answers the highest node whose key is not above it.
int32_t DescendDown(RingIndex& index, int32_t x, int l, int32_t key) {
    for (;; --l) {
        for (int32_t y = NodePrev(index, x, l); NodeAbove(index, y, key); y = NodePrev(index, x, l))
            x = y;
        if (l == 0)
            break;
    }
    return index.nodes[x].prev;
}

// The highest node whose key is not above `key`, searched from the high
// sentinel down every level: the nodes of the upper levels, which every
// such search reads, stay in the cache, where a climb from a node's old
// place reads nodes of its own.  The node being re-sorted must still hold
// its old key: one whose key fell is then passed over (its old key lies
// above the new one), and for one whose key rose the search is made for
// the key less one, which finds the highest node below the new key, one
// above the object's own.
int32_t FindFromTop(RingIndex& index, int32_t key) { return DescendDown(index, kHighNode, kRingLevels - 1, key); }

// From node x (key above `key`) down the index: the highest node whose key
// is not above it.  The search climbs the levels while the nodes they skip
// to still lie above the key, then comes down level by level.
int32_t FindDown(RingIndex& index, int32_t x, int32_t key) {
    int l = 0;
    for (;;) {
        if (NodeCount(index, x) > l + 1) {
            const int32_t y = NodePrev(index, x, l + 1);
            if (!NodeAbove(index, y, key))
                break;
            x = y;
            ++l;
            continue;
        }
        const int32_t y = NodePrev(index, x, l);
        if (!NodeAbove(index, y, key))
            break;
        x = y;
    }
    return DescendDown(index, x, l, key);
}

// From node x (key below `key`) up the index: the lowest node whose key is
// not below it.
int32_t FindUp(RingIndex& index, int32_t x, int32_t key) {
    int l = 0;
    for (;;) {
        if (NodeCount(index, x) > l + 1) {
            const int32_t y = NodeNext(index, x, l + 1);
            if (!NodeBelow(index, y, key))
                break;
            x = y;
            ++l;
            continue;
        }
        const int32_t y = NodeNext(index, x, l);
        if (!NodeBelow(index, y, key))
            break;
        x = y;
    }
    for (;; --l) {
        for (int32_t y = NodeNext(index, x, l); NodeBelow(index, y, key); y = NodeNext(index, x, l))
            x = y;
        if (l == 0)
            break;
    }
    return index.nodes[x].next;
}

// Node o (of object object) goes just after node p on every level it
// stands on: on level l after the nearest node at or below p that stands on
// level l too (the low sentinel stands on all); its object goes just after
// p's in the ring.
void LinkAfter(RingIndex& x, int32_t p, int32_t o, CWorldObject* object, int link) {
    // Level 0 mirrors the ring: the objects on both sides are the nodes',
    // read from the index together rather than one through the other's link.
    CWorldObject* below = x.objects[static_cast<size_t>(p)];
    CWorldObject* above = x.objects[static_cast<size_t>(x.nodes[static_cast<size_t>(p)].next)];
    object->ring[link] = {below, above};
    below->ring[link].next = object;
    above->ring[link].prev = object;
    int32_t q = p;
    for (int l = 0; l < NodeCount(x, o); ++l) {
        while (NodeCount(x, q) <= l)
            q = NodePrev(x, q, l - 1);
        const int32_t n = NodeNext(x, q, l);
        NodePrev(x, o, l) = q;
        NodeNext(x, o, l) = n;
        NodeNext(x, q, l) = o;
        NodePrev(x, n, l) = o;
    }
}

// A new object into an indexed ring, where the walk from the high end down
// would stop: just above the highest object whose key is not above its own.
void PlaceInRing(const SceneRing& ring, CWorldObject* o) {
    const int link = ring.link;
    RingIndex& x = gIndex[link];
    // An object still in the ring is taken out first.
    if (const int32_t old = NodeOf(o, link); old >= 0) {
        UnlinkLevels(x, old, o, link);
        FreeNode(x, old);
    }
    const int32_t n = NewNode(x, o, DrawLevels());
    SetNode(o, link, n);
    x.moves += 1;
    LinkAfter(x, FindFromTop(x, o->sweepKey), n, o, link);
}

// The walk along the object links alone, for an object without a node in
// the ring's index (one of RetiredRing re-sorted in ActiveRing's place).
void SortByKeyUnindexed(const SceneRing& ring, CWorldObject* o) {
    const int link = ring.link;
    const int32_t key = o->sweepKey;
    CWorldObject* below = o->ring[link].prev;
    if (KeyAbove(ring, below, key)) {
        CWorldObject* after = below->ring[link].prev;
        while (KeyAbove(ring, after, key))
            after = after->ring[link].prev;
        UnlinkObject(o, link);
        InsertAfter(after, o, link);
        return;
    }
    CWorldObject* above = o->ring[link].next;
    if (KeyBelow(ring, above, key)) {
        CWorldObject* before = above->ring[link].next;
        while (KeyBelow(ring, before, key))
            before = before->ring[link].next;
        UnlinkObject(o, link);
        InsertAfter(before->ring[link].prev, o, link);
    }
}

// A re-sort in an indexed ring, found before it is made: the object's node
// and the node it goes just after (-1: it stays).
struct RingMove {
    int32_t node = -1;
    int32_t after = -1;
};

// The place of the object in the ring's index by its new key: toward
// smaller keys while the neighbour below has a greater key, else toward
// larger keys while the one above has a smaller.  The searches read the
// index alone and nothing a re-sort in the other ring changes, so both
// rings' places can be found before either move is made, and their fetches
// overlap.  The node keeps its old key until its place is found: a search
// from the top may pass it, and must see it where the ring has it.
RingMove FindPlace(int link, int32_t n, int32_t key) {
    RingIndex& x = gIndex[link];
    __builtin_prefetch(&x.nodes[x.nodes[n].next]);
    RingMove move;
    move.node = n;
    const int32_t below = x.nodes[n].prev;
    if (NodeAbove(x, below, key)) {
        int32_t end = below;
        move.after = ProbeDown(x, &end, key);
        if (move.after < 0 && FarToGo(int64_t{x.nodes[below].key} - x.nodes[end].key, int64_t{x.nodes[end].key} - key))
            move.after = FindFromTop(x, key);
        else if (move.after < 0)
            move.after = FindDown(x, end, key);
    } else {
        const int32_t above = x.nodes[n].next;
        // The node found lies beyond the one above, so its neighbour below
        // is not the object's node and stays when that node leaves.
        if (NodeBelow(x, above, key)) {
            // (The key is above the one above, so key - 1 does not wrap.)
            int32_t end = above;
            const int32_t up = ProbeUp(x, &end, key);
            if (up >= 0)
                move.after = x.nodes[up].prev;
            else if (FarToGo(int64_t{x.nodes[end].key} - x.nodes[above].key, int64_t{key} - x.nodes[end].key))
                move.after = FindFromTop(x, key - 1);
            else
                move.after = x.nodes[FindUp(x, end, key)].prev;
        }
    }
    x.nodes[n].key = key;
    if (move.after >= 0)
        __builtin_prefetch(&x.objects[static_cast<size_t>(move.after)]);
    return move;
}

void MakeMove(int link, const RingMove& move, CWorldObject* o) {
    if (move.after < 0)
        return;
    RingIndex& x = gIndex[link];
    UnlinkLevels(x, move.node, o, link);
    LinkAfter(x, move.after, move.node, o, link);
    x.moves += 1;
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
    gWalkOrder = {};
    gWalkNow = {};
    gBroad.Release();
    gWindowLimit = kSweepWindowLimit;
    gNames = SweepNames{};
    gLevelDraw = 0x2545F491u;
    gPutOffToMerge = false;
    gMergesKeepPlaces = false;
    gMoveWalks = 0;
    for (RingIndex& x : gIndex) {
        x.nodes = {};
        x.objects = {};
        x.links = {};
        x.spareNodes = {};
        x.spareObjects = {};
        x.spareLinks = {};
        x.renumbered = {};
        x.moves = 0;
        x.freeNode = -1;
        x.generation = NextGeneration();
    }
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

constinit ISweepProbe* gSweepProbe = nullptr;

// What a pair test hands on: the probe is told first.
void Nest(CWorldObject* guest, CWorldObject* host) {
    if (gSweepProbe)
        gSweepProbe->Swept(ISweepProbe::Call::Nest, guest, host);
    sim::NestObject(host, guest);
}
// The collisions made at once by the pair tests since the library was
// loaded: a collision runs the objects' hit code, which may change what
// any object is.
constinit uint32_t gSweepCollisions = 0;
void Collide(CWorldObject* a, CWorldObject* b) {
    gSweepCollisions += 1;
    if (gSweepProbe)
        gSweepProbe->Swept(ISweepProbe::Call::Collide, a, b);
    sim::CollideObjects(a, b);
}
void Pair(CWorldObject* a, CWorldObject* b) {
    if (gSweepProbe)
        gSweepProbe->Swept(ISweepProbe::Call::Pair, a, b);
    sim::AddCollisionPair(a, b);
}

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
                Nest(guest, host);
        } else if (!(y->flags & (kObjDynamicPose | kObjMoves))) {
            if ((y->flags & kObjCanHostGuests) && x->radius < y->radius &&
                static_cast<int64_t>(x->nearRange) + d <= static_cast<int64_t>(y->nearRange) + kNearMargin)
                Nest(x, y);
        } else if (!((x->flags | y->flags) & kObjInert)) {
            if (x->boundingRadius >= y->boundingRadius)
                Collide(x, y);
            else
                Collide(y, x);
        }
        return;
    }
    if ((x->flags & (kObjDead | 0x200u)) || (y->flags & 0x40010200u) || d > reach)
        return;
    if (!(y->flags & (kObjMoves | kObjDynamicPose))) {
        if (!(y->flags & kObjInert) || ((y->flags & kObjCanHostGuests) && x->radius <= y->radius))
            Pair(x, y);
        return;
    }
    if ((x->flags | y->flags) & kObjInert)
        return;
    CWorldObject* larger = x->boundingRadius >= y->boundingRadius ? x : y;
    CWorldObject* smaller = larger == x ? y : x;
    if (Named(smaller, gNames.tracer) && Named(larger, gNames.lineOfSight))
        return;
    Collide(larger, smaller);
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
void TestAnswers(CWorldObject* o, bool active, int64_t farEnd, bool network, uint32_t keys, uint32_t ringLeft) {
    const bool tile = !active && network && Named(o, gNames.terrainTile);
    const int32_t count = gBroad.AnswerCount();
    // The answers' objects are read by the pair tests alone: the lines of
    // the bytes the pair test reads first (the flags to the bounding radius,
    // two lines at most) are asked for a few answers ahead, so that the
    // misses overlap.
    // So is the place of the pair table where the pair of a mover and a
    // resting object (the pairs the table keeps: a tracer over its ground
    // tile) is looked up first, a miss for each that the pair tests would
    // take one after the other; the entries' activity tells which.
    constexpr int32_t kAhead = 4;
    const bool mover = (o->flags & kObjMoves) != 0;
    const auto fetch = [o, active, mover](int32_t rank) {
        const CWorldObject* c = gBroad.ObjectAt(rank);
        __builtin_prefetch(&c->flags);
        __builtin_prefetch(reinterpret_cast<const char*>(&c->boundingRadius + 1) - 1);
        if (!active)
            FetchCollisionPairSlot(c, o);
        else if (mover && !gBroad.ActiveAt(rank))
            FetchCollisionPairSlot(o, c);
    };
    for (int32_t i = 0; i < count && i < kAhead; ++i)
        fetch(gBroad.Answer(i));
    const bool tracer = active && Named(o, gNames.tracer);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t rank = gBroad.Answer(i);
        if (i + kAhead < count)
            fetch(gBroad.Answer(i + kAhead));
        CWorldObject* c = gBroad.ObjectAt(rank);
        // While the entries hold (no key computed since the sweep began,
        // nothing taken out of the ring but the walk's own dead), the query
        // kept only keys below the far end, and every object answered is
        // linked still; a pair test may end that, so it is asked each time.
        const bool entriesHold = gKeysComputed == keys && gSweepRingLeft == ringLeft;
        if (!entriesHold && c->sweepKey >= farEnd)
            continue;
        // Whether the answer is a tracer: its entry says so while the
        // entries hold (an object's definition never changes), without a
        // read of the definition, which the pair test does not need.
        const auto isTracer = [&] { return entriesHold ? gBroad.ApartAt(rank) : Named(c, gNames.tracer); };
        if (active) {
            // The walk up the ring meets only what is still linked; a
            // tracer skips what SkipAbove skips.
            if ((entriesHold || Linked(c, 1)) &&
                !(tracer && (isTracer() || (network && Named(c, gNames.terrainTile)))))
                gPairTest(o, c);
        } else if (!(tile && isTracer())) {
            // A resting object's query answers the window's objects alone.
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
        if (!gBroad.Enter(o, active, Named(o, gNames.tracer)))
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

// The objects of the last sweep's walk, in its order: the hints for
// fetching ahead.  The walk reads every object, each through the link of
// the one before, so each would be a cache miss the next could not overlap;
// the order changes little from tick to tick, so the object that stood a
// few places further down last tick is asked for ahead of the walk.  A hint
// may name an object gone since (asking for its memory does no harm); no
// order depends on the hints.  Objects made or gone above shift every place
// below them (a battery firing a round a tick from each gun makes and loses
// hundreds), so the walk keeps the shift from its place to the object's
// place last tick, and looks for the object a few places either side of
// where the shift puts it when it is not there; an object new since stands
// nowhere and leaves the shift as it was.  Where the object is not found
// (new, or moved further: a stream of tracers passing each other), the walk
// follows the ring as it stands with a second pointer a few objects ahead
// of it, whose link is read one walk step before the walk needs the object.
constexpr size_t kSweepLookahead = 8;
constexpr ptrdiff_t kSweepResync = 4;

// The lines of the bytes the walk reads of an object, from its definition
// to the end of its ring links (144 bytes), not the whole object.  The heap
// aligns objects to 16 bytes only, so these are three lines or four: one
// address in each 64 bytes of the span and its last (three fixed offsets
// from the start missed the line of the key and the links of one object in
// four).
void FetchWalked(const CWorldObject* next) {
    const char* from = reinterpret_cast<const char*>(&next->definition);
    __builtin_prefetch(from);
    __builtin_prefetch(from + 64);
    __builtin_prefetch(from + 128);
    __builtin_prefetch(reinterpret_cast<const char*>(&next->ring[1] + 1) - 1);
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
    const uint32_t keysAtStart = gKeysComputed;
    const uint32_t collisionsAtStart = gSweepCollisions;
    // The count of objects out of SweepRing the entries allow: the start's
    // and the walk's own dead.
    uint32_t ringLeft = gSweepRingLeft;
    const size_t hinted = gWalkOrder.size();
    size_t place = 0;
    // Last tick's place of this tick's object at `place`: place + shift.
    ptrdiff_t shift = 0;
    // The pointer ahead, `lead` objects below the walk's; it is followed only
    // while nothing but the walk's own dead left SweepRing since it was set
    // (so it is linked still), else it starts again from the walk's object.
    CWorldObject* ahead = nullptr;
    int32_t lead = 0;
    uint32_t aheadLeft = 0;
    gWalkNow.clear();
    for (CWorldObject* o = high->ring[1].prev; o != low; ++place, --lead) {
        CWorldObject* below = o->ring[1].prev;
        const auto last = static_cast<ptrdiff_t>(place) + shift;
        bool found = last >= 0 && last < static_cast<ptrdiff_t>(hinted) && gWalkOrder[static_cast<size_t>(last)] == o;
        for (ptrdiff_t d = 1; !found && d <= kSweepResync; ++d) {
            if (last + d >= 0 && last + d < static_cast<ptrdiff_t>(hinted) &&
                gWalkOrder[static_cast<size_t>(last + d)] == o) {
                shift += d;
                found = true;
            } else if (last - d >= 0 && last - d < static_cast<ptrdiff_t>(hinted) &&
                       gWalkOrder[static_cast<size_t>(last - d)] == o) {
                shift -= d;
                found = true;
            }
        }
        const ptrdiff_t next = static_cast<ptrdiff_t>(place + kSweepLookahead) + shift;
        if (found && next < static_cast<ptrdiff_t>(hinted)) {
            FetchWalked(gWalkOrder[static_cast<size_t>(next)]);
        } else if (!found) {
            if (lead <= 0 || gSweepRingLeft != aheadLeft) {
                ahead = o;
                lead = 0;
                aheadLeft = gSweepRingLeft;
            }
            // Two steps a walk step, so that it gets ahead again.
            for (int step = 0; step < 2 && lead < static_cast<int32_t>(kSweepLookahead); ++step) {
                CWorldObject* after = ahead->ring[1].prev;
                if (after == low)
                    break;
                ahead = after;
                lead += 1;
                FetchWalked(ahead);
            }
        }
        gWalkNow.push_back(o);
        if (o->IsDead()) {
            s.removalCount += 1;
            s.removalMask |= o->eyepointMask;
            Unlink(o, 0);
            InsertAfter(s.retiredRing.low, o, 0);
            Unlink(o, 1);
            ringLeft += 1;
            aheadLeft += 1;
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
                const int64_t keyLimit = gKeysComputed == keysAtStart ? farEnd : CBroadPhase::kNoKeyLimit;
                // The sweep's pair test of a moving object and an inert
                // posed one that does not move (an effect) does nothing;
                // the entries tell which those are while no collision has
                // run hit code since the walk began.
                const bool withoutInertPosed = (o->flags & kObjMoves) && gPairTest == &TestPair &&
                                               gSweepCollisions == collisionsAtStart;
                if (gBroad.Query(o, !active, active ? Named(o, gNames.tracer) : network && Named(o, gNames.terrainTile),
                                 keyLimit, withoutInertPosed))
                    TestAnswers(o, active, farEnd, network, keysAtStart, ringLeft);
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
            if (!gBroad.Enter(o, active, Named(o, gNames.tracer)))
                mode = kNoGrid;
        } else if (mode == kWindows && walked > kSweepWindowsPerObject * met + 64) {
            mode = gBroad.Begin(gBroad.Entered() + 16) && EnterMet(o) ? kGrid : kNoGrid;
        }
        previousKey = key;
        o = below;
    }
    gWalkOrder.swap(gWalkNow);
    if (mode == kGrid)
        gBroad.End();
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
    // The indexes start anew, with the sentinels on every level.
    ResetIndex(gIndex[0], s.activeRing.low, s.activeRing.high, 0);
    ResetIndex(gIndex[1], s.sweepRing.low, s.sweepRing.high, 1);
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

ISweepProbe* SetSweepProbe(ISweepProbe* probe) {
    ISweepProbe* previous = gSweepProbe;
    gSweepProbe = probe;
    return previous;
}

void SweepWith(SweepPairTest test) {
    if (!gScene.closed)
        return;
    gPairTest = test ? test : &TestPair;
    gSweeping = true;
    Sweep();
    gSweeping = false;
    gPairTest = &TestPair;
}

int32_t SweepKeyOf(const CWorldObject* object) {
    gKeysComputed += 1;
    const WorldPoint origin{0, 0, 0};
    return ApproxDistance(&object->placement.position, &origin) - object->boundingRadius;
}

namespace {

// The re-sort by the key given (the object's sweep key, or the one it had
// when its re-sort was put off).
void ResortNow(CWorldObject* object, int32_t key) {
    if (!gScene.closed || !Linked(object, 0))
        return;
    RenumberWhenScattered(0);
    RenumberWhenScattered(1);
    // The nodes and the ring neighbours a re-sort reads are asked for at
    // once, so that their fetches overlap instead of following each other.
    for (int link = 0; link < 2; ++link) {
        const RingIndex& x = gIndex[link];
        const int32_t n = object->ringLevels[link].node;
        if (n >= 0 && n < static_cast<int32_t>(x.nodes.size()))
            __builtin_prefetch(&x.nodes[n]);
        __builtin_prefetch(&object->ring[link].prev->ring[link]);
        __builtin_prefetch(&object->ring[link].next->ring[link]);
    }
    const bool sweep = !(object->flags & kObjLarge) && Linked(object, 1);
    // A ring whose index does not hold the object (a retired one re-sorted
    // in ActiveRing's place) is walked along its links.
    RingMove moves[2];
    const int32_t active = NodeOf(object, 0);
    if (active >= 0)
        moves[0] = FindPlace(0, active, key);
    else
        SortByKeyUnindexed(gScene.activeRing, object);
    const int32_t swept = sweep ? NodeOf(object, 1) : -1;
    if (sweep && swept < 0)
        SortByKeyUnindexed(gScene.sweepRing, object);
    else if (swept >= 0)
        moves[1] = FindPlace(1, swept, key);
    // The objects the moves go next to, asked for at once.
    for (int link = 0; link < 2; ++link) {
        if (moves[link].after >= 0) {
            const RingIndex& x = gIndex[link];
            const auto after = static_cast<size_t>(moves[link].after);
            __builtin_prefetch(&x.objects[after]->ring[link]);
            __builtin_prefetch(&x.objects[static_cast<size_t>(x.nodes[after].next)]->ring[link]);
        }
    }
    MakeMove(0, moves[0], object);
    MakeMove(1, moves[1], object);
}

// The re-sorts put off, in the order asked (ResortInRingsLater), each
// with the key it was asked with.
// The object's nodes are taken when its re-sort is put off: until the
// re-sorts are finished no node is drawn, freed or renumbered (any other
// move or re-sort finishes them first), and the merge then reads no
// object but those whose links change.  Its SweepRing node is -1 where the
// object is large or not in that ring.
struct Later {
    CWorldObject* object;
    int32_t key;
    int32_t node[2];  // by ring link
};
std::vector<Later> gLater;
// The put-off re-sorts are merged into a ring at once when they are at
// least an eighth of its nodes; fewer are made one by one, a search each,
// rather than a walk of the whole ring.
constexpr size_t kMergeShare = 8;
// The move walk puts the re-sorts of a class added with PutOff::kToMerge
// off only while ActiveRing's index has at least this many nodes (and the
// last walk's quiet moves came in runs long enough to be merged,
// gPutOffToMerge): below it the index stays in the first caches, and the
// short moves' searches cost less than their share of the merge's walk of
// the ring (the tick of 1 000 effects took 4 % more instructions with their
// re-sorts put off and merged, that of 10 000 effects 4 % fewer).
constexpr size_t kMergeNodes = 4096;
// How far ahead of itself the merge asks for the lines it will read.
constexpr size_t kMergeAhead = 8;

// The re-sorts put off, made in one pass over the ring's bottom level, so
// that an object overtaking hundreds of others that are still to move (a
// tracer among tracers) costs no search.  The order they leave is the one
// the re-sorts one by one would, for at every moment of those the ring is
// sorted by its nodes' keys, and a re-sort places its object by its new key
// and by the objects of that key then in the ring alone: one whose key
// rose just below them, one whose key fell just above them, one whose key
// did not change where it stands.  Among the objects of one key at the end,
// then, those that rose to it come first, each later one below the earlier
// ones; then those that were there all along, in their order; then those
// that fell to it, each later one above the earlier ones (the objects that
// left the key meanwhile change nothing among those that stay).  The nodes
// keep their levels, so the upper levels, relinked along the new order,
// stand as the re-sorts would have left them.
void MergeResorts(int link, const std::vector<Later>& later) {
    RingIndex& x = gIndex[link];
    std::vector<LaterMove>& movers = x.movers;
    movers.clear();
    if (x.later.size() < x.nodes.size())
        x.later.resize(x.nodes.size(), 0);
    // The objects put off were moved long before (the walk has read the
    // lines of every other object since), and each mover's node would be a
    // miss the next could not overlap: the nodes are asked for kMergeAhead
    // steps ahead (hints only).
    const size_t count = later.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kMergeAhead < count) {
            const int32_t ahead = later[i + kMergeAhead].node[link];
            if (ahead >= 0)
                FetchLine(&x.nodes[static_cast<size_t>(ahead)]);
        }
        const int32_t n = later[i].node[link];
        if (n < 0)
            continue;
        const int32_t key = later[i].key;
        const int32_t old = x.nodes[static_cast<size_t>(n)].key;
        if (key == old)
            continue;
        movers.push_back(MakeLaterMove(key, key > old, i, count - 1, n));
        x.later[static_cast<size_t>(n)] = 1;
    }
    if (movers.empty())
        return;
    SortMovers(movers, x.spareMovers);
    // The objects that stay, in their order, with the movers merged in.
    std::vector<int32_t>& order = x.order;
    order.clear();
    order.push_back(kLowNode);
    size_t j = 0;
    for (int32_t n = x.nodes[kLowNode].next;; n = x.nodes[static_cast<size_t>(n)].next) {
        if (n != kHighNode && x.later[static_cast<size_t>(n)])
            continue;
        const int32_t key = x.nodes[static_cast<size_t>(n)].key;
        while (j < movers.size() &&
               (n == kHighNode || movers[j].key < key || (movers[j].key == key && Rose(movers[j]))))
            order.push_back(movers[j++].node);
        order.push_back(n);
        if (n == kHighNode)
            break;
    }
    for (const LaterMove& m : movers)
        x.nodes[static_cast<size_t>(m.node)].key = m.key;
    // The bottom level and the ring: only the links that changed are
    // written (the low sentinel's prev and the high one's next, each other,
    // never do).
    // The nodes of the new order are asked for two steps ahead, and the
    // objects whose links change one step ahead (hints only).
    const size_t places = order.size();
    size_t kept = 0;  // movers between the neighbours they had
    for (size_t i = 0; i < places; ++i) {
        if (i + 2 * kMergeAhead < places)
            FetchLine(&x.nodes[static_cast<size_t>(order[i + 2 * kMergeAhead])]);
        if (i + kMergeAhead + 1 < places) {
            const size_t a = static_cast<size_t>(order[i + kMergeAhead]);
            const IndexNode& ahead = x.nodes[a];
            if (ahead.prev != order[i + kMergeAhead - 1] || ahead.next != order[i + kMergeAhead + 1])
                FetchLine(&x.objects[a]->ring[link]);
        }
        const int32_t n = order[i];
        const int32_t p = order[i == 0 ? places - 1 : i - 1];
        const int32_t q = order[i + 1 == places ? 0 : i + 1];
        IndexNode& node = x.nodes[static_cast<size_t>(n)];
        kept += x.later[static_cast<size_t>(n)] && node.prev == p && node.next == q;
        if (node.prev != p) {
            node.prev = p;
            x.objects[static_cast<size_t>(n)]->ring[link].prev = x.objects[static_cast<size_t>(p)];
        }
        if (node.next != q) {
            node.next = q;
            x.objects[static_cast<size_t>(n)]->ring[link].next = x.objects[static_cast<size_t>(q)];
        }
    }
    for (const LaterMove& m : movers)
        x.later[static_cast<size_t>(m.node)] = 0;
    if (link == 0)
        gMergesKeepPlaces = kept * kKeptPlacesShare >= movers.size();
    // The upper levels along the new order: each node after the last one
    // met that stands on the level; the high sentinel, on all, closes them.
    int32_t last[kRingLevels];
    for (int32_t& l : last)
        l = kLowNode;
    for (size_t i = 1; i < places; ++i) {
        const int32_t n = order[i];
        const int levels = NodeCount(x, n);
        for (int l = 1; l < levels; ++l) {
            NodeNext(x, last[l], l) = n;
            NodePrev(x, n, l) = last[l];
            last[l] = n;
        }
    }
    x.moves += static_cast<int64_t>(movers.size());
    gSweepRingLeft += link == 1 ? static_cast<uint32_t>(movers.size()) : 0u;
}

// The classes whose objects' re-sorts the move walk may put off past their
// moves (AddQuietMoverClass): a few, each told by the address of its type
// record (one per class in the engine's one binary), not by the comparison
// of names that type_info's equality may make for every other class.
constexpr size_t kQuietMoverClasses = 8;
struct QuietMover {
    const std::type_info* type;
    QuietMoveTest staysQuiet;
    PutOff when;
};
constinit std::array<QuietMover, kQuietMoverClasses> gQuietMovers{};
constinit size_t gQuietMoverCount = 0;
// The classes added, by a hash of their type records' addresses: each
// slot holds the place in the list (plus one) of the first class added
// there, so that most moves find their class, or that they have none, with
// one look; a class whose slot another took is looked for in the list.
constinit std::array<uint8_t, 64> gQuietSlots{};
size_t QuietSlot(const std::type_info* type) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(type) >> 3) * 0x9E3779B97F4A7C15u >> 58);
}
constinit bool gPutOffQuiet = true;
constinit uint64_t gQuietPutOff = 0;

// The class of those whose re-sorts the move walk may put off past their
// moves, or null.  One of those classes moves as the moving object does (or
// as its test says), which, when it stays quiet, changes the object (and,
// by its range test, the main eyepoint's range references) alone and reads
// nothing of the rings.
const QuietMover* QuietClassOf(const CMovingObject* moving) {
    if (gQuietMoverCount == 0 || !gPutOffQuiet)
        return nullptr;
    const std::type_info* type = &typeid(*moving);
    const uint8_t slot = gQuietSlots[QuietSlot(type)];
    if (slot == 0)
        return nullptr;
    if (gQuietMovers[slot - 1u].type == type)
        return &gQuietMovers[slot - 1u];
    for (size_t i = 0; i < gQuietMoverCount; ++i)
        if (gQuietMovers[i].type == type)
            return &gQuietMovers[i];
    return nullptr;
}

bool StaysQuiet(const QuietMover& m, const CMovingObject* moving) {
    return m.staysQuiet ? m.staysQuiet(moving) : moving->MoveStaysQuiet();
}

} // namespace

void AddQuietMoverClass(const std::type_info* type, QuietMoveTest staysQuiet, PutOff when) {
    if (!type)
        return;
    for (size_t i = 0; i < gQuietMoverCount; ++i)
        if (gQuietMovers[i].type == type)
            return;
    // Past the room a class's re-sorts are simply made at once.
    if (gQuietMoverCount < kQuietMoverClasses) {
        gQuietMovers[gQuietMoverCount++] = {type, staysQuiet, when};
        uint8_t& slot = gQuietSlots[QuietSlot(type)];
        if (slot == 0)
            slot = static_cast<uint8_t>(gQuietMoverCount);
    }
}

void PutOffQuietResorts(bool on) {
    gPutOffQuiet = on;
}

uint64_t QuietResortsPutOff() {
    return gQuietPutOff;
}

void FinishResorts() {
    if (gLater.empty())
        return;
    std::vector<Later> later;
    later.swap(gLater);
    RingIndex& active = gIndex[0];
    for (const Later& l : later)
        active.later[static_cast<size_t>(l.node[0])] = 0;
    if (later.size() * kMergeShare < active.nodes.size()) {
        for (const Later& l : later)
            ResortNow(l.object, l.key);
    } else {
        MergeResorts(0, later);
        MergeResorts(1, later);
    }
    later.clear();
    // The list keeps its room for the next walk.
    if (gLater.empty())
        gLater.swap(later);
}

void ResortInRings(CWorldObject* object) {
    FinishResorts();
    ResortNow(object, object->sweepKey);
}

void ResortInRingsLater(CWorldObject* object) {
    if (!gScene.closed || !Linked(object, 0))
        return;
    RingIndex& active = gIndex[0];
    const int32_t node = NodeOf(object, 0);
    const bool sweep = !(object->flags & kObjLarge) && Linked(object, 1);
    if (node < 0 || (sweep && NodeOf(object, 1) < 0) ||
        (static_cast<size_t>(node) < active.later.size() && active.later[static_cast<size_t>(node)])) {
        ResortInRings(object);
        return;
    }
    if (active.later.size() < active.nodes.size())
        active.later.resize(active.nodes.size(), 0);
    active.later[static_cast<size_t>(node)] = 1;
    gLater.push_back({object, object->sweepKey, {node, sweep ? NodeOf(object, 1) : -1}});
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
        PlaceInRing(s.activeRing, object);
        PlaceInRing(s.sweepRing, object);
        if (object->Definition() && object->Definition()->ClassAtom() == Keywords().CTerrain)
            ClearTerrainMark();
    } else {
        PlaceInRing(s.activeRing, object);
        CWorldObject* at = s.largeRing.low->ring[1].next;
        while (at != s.largeRing.high && at->boundingRadius >= object->boundingRadius)
            at = at->ring[1].next;
        InsertBefore(at, object, 1);
        gEngine.frameDone = 0;
        ClearLargeObjectMark();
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
        ClearLargeObjectMark();
    } else if (object->Definition() && object->Definition()->ClassAtom() == Keywords().CTerrain) {
        ClearTerrainMark();
    }
}

namespace {
constinit IActivateProbe* gActivateProbe = nullptr;
} // namespace

IActivateProbe* SetActivateProbe(IActivateProbe* probe) {
    IActivateProbe* previous = gActivateProbe;
    gActivateProbe = probe;
    return previous;
}

CWorldObject* ActivateNewObject(CWorldObject* object) {
    if (!object)
        return nullptr;
    if (gActivateProbe)
        gActivateProbe->Activating(object);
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
        if (auto* moving = MovingOf(object))
            main->UpdateRangeState(moving);
    }
    return object;
}

namespace {

// The eyepoints by the x of their rebuild positions, for CanPlaceNear: built
// anew when an eyepoint is made, goes or moves its rebuild position
// (EyepointPlacesChange), so that a question asked by every moving object
// every tick tests only the eyepoints whose x is within reach.  Whether any
// eyepoint reaches the point does not depend on the order they are tried in.
// The distance is at least the largest of the three differences while no
// difference can overflow: eyepoints with a coordinate beyond kReachBox are
// kept apart and always tested, and a point beyond it walks every eyepoint.
constexpr int32_t kReachBox = 1 << 29;
struct ReachIndex {
    uint32_t change = 0;
    bool built = false;
    std::vector<std::pair<int32_t, const CEyepoint*>> byX;
    std::vector<const CEyepoint*> outside;
};
ReachIndex gReach;
CRunReset gReachReset([] { gReach = ReachIndex{}; });

bool InsideReachBox(const WorldPoint& p) {
    return p.x > -kReachBox && p.x < kReachBox && p.y > -kReachBox && p.y < kReachBox && p.z > -kReachBox &&
           p.z < kReachBox;
}

void BuildReachIndex() {
    ReachIndex& r = gReach;
    r.byX.clear();
    r.outside.clear();
    for (const CEyepoint* e : EyepointList()) {
        if (InsideReachBox(e->rebuildPosition))
            r.byX.emplace_back(e->rebuildPosition.x, e);
        else
            r.outside.push_back(e);
    }
    std::sort(r.byX.begin(), r.byX.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    r.change = EyepointPlacesChange();
    r.built = true;
}

// Below this many eyepoints the plain walk is as quick.
constexpr int16_t kReachIndexFrom = 8;

} // namespace

int16_t CanPlaceNear(const WorldPoint* point, const DefinitionNode* definition) {
    if (!definition)
        return 0;
    if (definition->farRange >= kAlwaysPresent)
        return 1;
    const int32_t range = definition->farRange;
    if (EyepointList().Count() < kReachIndexFrom || !InsideReachBox(*point)) {
        for (CEyepoint* e : EyepointList()) {
            if (InReach(ApproxDistance(&e->rebuildPosition, point), range))
                return 1;
        }
        return 0;
    }
    if (!gReach.built || gReach.change != EyepointPlacesChange())
        BuildReachIndex();
    for (const CEyepoint* e : gReach.outside) {
        if (InReach(ApproxDistance(&e->rebuildPosition, point), range))
            return 1;
    }
    // In reach needs distance <= range + margin, and the distance is at least
    // the difference in x.
    const int64_t reach = int64_t{range} + kReachMargin;
    if (reach < 0)
        return 0;
    const int64_t low = int64_t{point->x} - reach, high = int64_t{point->x} + reach;
    auto it = std::lower_bound(gReach.byX.begin(), gReach.byX.end(), low,
                               [](const auto& entry, int64_t x) { return entry.first < x; });
    for (; it != gReach.byX.end() && it->first <= high; ++it) {
        if (InReach(ApproxDistance(&it->second->rebuildPosition, point), range))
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

namespace {

// The scanners and an open-addressed table of them for the sensing pass's
// look-ups: a power of two in size, at least four times the count, null in
// a free place; rebuilt before a pass after the set changed.
struct ScannerSet {
    std::vector<const CWorldObject*> objects;
    std::vector<const CWorldObject*> table;
    bool stale = false;

    static size_t Hash(const CWorldObject* o, size_t mask) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(o) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
    }
    void Rebuild() {
        size_t size = 16;
        while (size < 4 * objects.size())
            size *= 2;
        table.assign(size, nullptr);
        for (const CWorldObject* o : objects) {
            size_t i = Hash(o, size - 1);
            while (table[i])
                i = (i + 1) & (size - 1);
            table[i] = o;
        }
        stale = false;
    }
    bool Contains(const CWorldObject* o) const {
        const size_t mask = table.size() - 1;
        for (size_t i = Hash(o, mask);; i = (i + 1) & mask) {
            if (table[i] == o)
                return true;
            if (!table[i])
                return false;
        }
    }
};
// The set and the places in SceneState::sensing of this pass's scanners,
// ascending.  Objects may go after the statics of this file have (the
// library unloading): once the set is gone, the scanners' comings and
// goings are ignored.
constinit bool gScannersGone = false;
struct ScannerRegistry {
    ScannerSet set;
    std::vector<int16_t> places;
    ~ScannerRegistry() { gScannersGone = true; }
};
ScannerRegistry gScannerRegistry;
ScannerSet& gScanners = gScannerRegistry.set;
std::vector<int16_t>& gScannerPlaces = gScannerRegistry.places;

void ForgetScanners() {
    gScanners = ScannerSet{};
    gScannerPlaces.clear();
}
CRunReset gScannersReset(&ForgetScanners);

} // namespace

void AddScanner(const CWorldObject* object) {
    if (!object || gScannersGone)
        return;
    gScanners.objects.push_back(object);
    gScanners.stale = true;
}

void RemoveScanner(const CWorldObject* object) {
    if (gScannersGone)
        return;
    auto& objects = gScanners.objects;
    const auto it = std::find(objects.begin(), objects.end(), object);
    if (it == objects.end())
        return;
    *it = objects.back();
    objects.pop_back();
    gScanners.stale = true;
}

bool IsScanner(const CWorldObject* object) {
    if (gScannersGone)
        return false;
    const auto& objects = gScanners.objects;
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

// The walk from the cursor tries the gathered objects in turn, each time
// moving the cursor on (around to 0 after the last), and stops after the
// first that does work.  Only scanners can: the pass goes through the
// scanners' places from the first at or after the cursor, around, and puts
// the cursor after the one that did work; when none did, the walk tried
// every object and the cursor is back where it started.
void SensingPass() {
    SceneState& s = gScene;
    const int16_t n = s.sensing.Count();
    if (n == 0)
        return;
    if (s.sensingCursor >= n)
        s.sensingCursor = 0;
    if (gScanners.objects.empty())
        return;
    if (gScanners.stale)
        gScanners.Rebuild();
    std::vector<int16_t>& places = gScannerPlaces;
    places.clear();
    for (int16_t i = 0; i < n; ++i) {
        if (gScanners.Contains(s.sensing[i]))
            places.push_back(i);
    }
    const size_t count = places.size();
    const size_t first = static_cast<size_t>(
        std::lower_bound(places.begin(), places.end(), static_cast<int16_t>(s.sensingCursor)) - places.begin());
    for (size_t k = 0; k < count; ++k) {
        const int16_t i = places[(first + k) % count];
        if (s.sensing[i]->Senses(s.sensing.begin(), n)) {
            s.sensingCursor = i + 1 >= n ? 0 : i + 1;
            return;
        }
    }
}

namespace {

// The walks over the tick list read each object's first lines (its vtable
// pointer for the virtual tick or move, its flags, placement and tag) and,
// for a moving object, the lines of its previous placement, velocity and
// collision state (the moving object's own fields, just past
// CWorldObject's); the objects lie apart in the heap, so each of these was
// a cache miss the next could not overlap.  They are asked for a few places
// ahead of the walk (hints only): the whole of both spans, as the heap
// aligns objects to 16 bytes only, so a field's line is not known from its
// offset.  The second span lies within every moving object and every
// effect (whose own points and counts stand there); past the end of a plain
// world object it asks for a line that is not read, which costs nothing but
// the fetch.

// Every line of the bytes [from, to) of the object.
inline void FetchLines(const CWorldObject* o, size_t from, size_t to) {
    constexpr uintptr_t kLine = 64;
    const auto start = reinterpret_cast<uintptr_t>(o);
    for (uintptr_t at = (start + from) & ~(kLine - 1); at < start + to; at += kLine)
        FetchLine(reinterpret_cast<const void*>(at));
}

// The first span reaches to the rings' links and index places (which the
// move's re-sort reads; offsets 120 to 167 today: a hint need not be
// exact); the second covers the moving object's fields up to its collision
// state and pair list.
constexpr size_t kWalkFirstSpan = 168;
constexpr size_t kWalkMovingFrom = sizeof(CWorldObject);
constexpr size_t kWalkMovingTo = sizeof(CMovingObject);

constexpr int16_t kWalkLookahead = 8;
inline void FetchAhead(const CGrowList<CWorldObject*>& list, int16_t i, int16_t end) {
    if (i >= end)
        return;
    const CWorldObject* o = list[i];
    FetchLines(o, 0, kWalkFirstSpan);
    FetchLines(o, kWalkMovingFrom, kWalkMovingTo);
}

} // namespace

// The tick walk: objects appended while it runs are first updated on the
// next tick.
void TickWalk() {
    CGrowList<CWorldObject*>& list = gScene.ticking;
    const int16_t present = list.Count();
    int16_t kept = 0;
    for (int16_t i = 0; i < present; ++i) {
        FetchAhead(list, static_cast<int16_t>(i + kWalkLookahead), present);
        CWorldObject* o = list[i];
        if (o->IsDead())
            continue;
        if (o->flags & kObjMovingObject) {
            if (auto* moving = MovingOf(o))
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
    size_t run = 0, longest = 0;  // moves of the quiet classes one after another
    for (int16_t i = 0; i < s.ticking.Count(); ++i) {
        FetchAhead(s.ticking, static_cast<int16_t>(i + kWalkLookahead), s.ticking.Count());
        CWorldObject* o = s.ticking[i];
        if (!(o->flags & kObjMoves))
            continue;
        auto* moving = MovingOf(o);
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
        // A quiet tracer's or store's re-sort waits for the others' (a
        // tracer passes hundreds of tracers still to move, a falling bomb
        // hundreds of stores, and the merge of them all costs no search);
        // any other move may read the rings, which are brought up to date
        // first.
        const QuietMover* m = QuietClassOf(moving);
        if (m) {
            ++run;
        } else {
            longest = std::max(longest, run);
            run = 0;
        }
        const bool quiet = m && (m->when == PutOff::kAlways || gPutOffToMerge) && StaysQuiet(*m, moving);
        if (!quiet)
            FinishResorts();
        moving->Move();
        o->sweepKey = SweepKeyOf(o);
        if (quiet) {
            ResortInRingsLater(o);
            ++gQuietPutOff;
        } else {
            ResortInRings(o);
        }
    }
    FinishResorts();
    const size_t nodes = gIndex[0].nodes.size();
    gMoveWalks += 1;
    gPutOffToMerge = nodes >= kMergeNodes && std::max(longest, run) * kMergeShare >= nodes &&
                     (!gMergesKeepPlaces || gMoveWalks % kMergeRetry == 0);
}

constexpr int16_t kContactLookahead = 32;

void CheckContacts() {
    const CGrowList<CWorldObject*>& list = gScene.contact;
    const int16_t count = list.Count();
    for (int16_t i = 0; i < count; ++i) {
        // Only the lines of the flags, the tag and the collision state
        // (everything the move walk listed is a moving object): most
        // objects are passed over in a few instructions, so the fetches go
        // further ahead than the walks'.
        if (i + kContactLookahead < count) {
            const auto* ahead = static_cast<const CMovingObject*>(list[i + kContactLookahead]);
            FetchLine(&ahead->flags);
            FetchLine(&ahead->isMovingObject);
            FetchLine(&ahead->collisionState);
        }
        CWorldObject* o = list[i];
        auto* moving = MovingOf(o);
        if (!moving || !(o->flags & kObjMoves) || o->IsDead() || !(moving->collisionState & kCollMoved))
            continue;
        moving->collisionState = static_cast<uint8_t>(moving->collisionState & ~kCollMoved);
        if (gSweepProbe)
            gSweepProbe->Swept(ISweepProbe::Call::Contacts, o, nullptr);
        sim::CheckContactPoints(o);
    }
}

void SweepScene() {
    gSweeping = true;
    Sweep();
    gSweeping = false;
}

bool SceneRunning() {
    return gScene.closed;
}

void RetireFarReferences() {
    SceneState& s = gScene;
    if (s.removalCount < kRetireThreshold)
        return;
    for (CEyepoint* e : EyepointList()) {
        if (e->maskBit & s.removalMask)
            e->ResetFarReference();
    }
    s.removalCount = 0;
    s.removalMask = 0;
}

void RebuildEyepoints() {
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

void UpdateEyepointPlacements() {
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
