// The surface planes' index: which cache entries may reach a point, without
// looking at every entry.
//
// An entry answers a query at (x, z) only when its approximate distance
// max(|dx|, |dz|) + min(|dx|, |dz|) / 4 from its query point is within its
// radius, so only when (x, z) lies in the square of half-side radius around
// its query point.  The index lays uniform grids of square cells over x, z,
// four levels of them, each level's cells eight times the side of the one
// below, and lists every entry under each cell its square overlaps in the
// finest level where that square spans at most a few cells a side (the
// ground plane far from any terrain reaches a long way: such entries go to
// the coarser levels, where a query meets only those of its own cells).  The
// cells of each level are hashed into a fixed table of buckets of their own,
// so the world's extent does not matter.  An entry whose square spans more
// than a few of the coarsest cells, or whose query point lies so far out
// that a distance from it could leave 32 bits, goes on the wide list that
// every query looks at.
//
// The candidates of a query (its bucket's list in each level and the wide
// list) come out in the cache's own order, each once, so that the caller,
// applying the exact
// reach test to each, visits precisely the entries a plain scan of the cache
// would, in the same order: the same answer, the same winner of a tie, the
// same entries marked as used.  A bucket's list also holds entries of other
// cells that hash to it; the exact test drops them.
//
// Everything lives on the engine heap and is reused once grown.  When the
// heap refuses a block the index says so (Usable() false) and the caller
// scans the whole cache until the next rebuild succeeds.
#pragma once

#include <cstdint>

namespace sim {

struct CSurfacePlane;

class CSurfacePlaneIndex {
public:
    // The finest cells have 2^kCellShift world units a side, each coarser
    // level's 2^kLevelShift times that.
    static constexpr int kCellShift = 12;
    static constexpr int kLevelShift = 3;
    static constexpr int kLevels = 4;
    // An entry whose square spans more cells than this along x or z goes to
    // a coarser level; past the coarsest, it is wide.
    static constexpr int64_t kMaxSpan = 8;
    // The finest level has 2^kBucketBits buckets, each coarser level a
    // quarter of the one below (its entries are fewer, their squares wider).
    static constexpr int kBucketBits = 14;
    static constexpr int32_t kBuckets = int32_t{1} << kBucketBits;
    static constexpr int32_t kAllBuckets = kBuckets + kBuckets / 4 + kBuckets / 16 + kBuckets / 64;
    // Query points and entries' query points within +-2^30 are at most
    // 2^31 - 1 apart along an axis: their distance is exact in 32 bits.
    static constexpr int32_t kNearLimit = int32_t{1} << 30;

    constexpr CSurfacePlaneIndex() = default;
    CSurfacePlaneIndex(const CSurfacePlaneIndex&) = delete;
    CSurfacePlaneIndex& operator=(const CSurfacePlaneIndex&) = delete;
    ~CSurfacePlaneIndex() { Release(); }

    // Lists entry `entry` (the cache's index of it, larger than any listed
    // so far) by its query point and radius.
    void Add(int16_t entry, const CSurfacePlane& plane);
    // Forgets every entry and lists the first count entries again, in order
    // (after the cache was compacted).
    void Rebuild(const CSurfacePlane* planes, int16_t count);
    // Forgets every entry and frees the arrays.
    void Release();
    // Makes the buckets and the first block of nodes now (at the world
    // build), so that the run's first surface query does not; a refused
    // block is left to the first Add, as it would have been.
    void Prepare();

    // False after the heap refused a block: the index may miss entries.
    bool Usable() const { return usable_; }
    // True when a query at (x, z) may use the index (Usable, and the point
    // near enough for distances to stay in 32 bits).
    bool Covers(int32_t x, int32_t z) const { return usable_ && Near(x) && Near(z); }

    // Calls visit(i) for every candidate entry i of a query at (x, z), in
    // increasing i, each once; Covers(x, z) must hold.
    template <class Visit>
    void ForEachCandidate(int32_t x, int32_t z, Visit&& visit) const {
        if (!heads_)
            return;
        // Each level's list and the wide list hold increasing entries, and
        // an entry stands in one level only: merged by taking the least.
        // A level that lists nothing is not looked at.
        int32_t at[kLevels];
        int lists = 0, last = 0;
        for (int l = 0; l < kLevels; ++l) {
            const int shift = kCellShift + kLevelShift * l;
            at[l] = levelNodes_[l] > 0 ? heads_[Bucket(l, x >> shift, z >> shift)] : -1;
            if (at[l] >= 0) {
                ++lists;
                last = l;
            }
        }
        int32_t w = 0;
        if (lists <= 1) {
            // One list (as a rule the finest level's) and the wide list.
            int32_t node = lists ? at[last] : -1;
            while (node >= 0 || w < wideCount_) {
                if (w >= wideCount_ || (node >= 0 && nodes_[node].entry < wide_[w])) {
                    visit(nodes_[node].entry);
                    node = nodes_[node].next;
                } else {
                    visit(wide_[w++]);
                }
            }
            return;
        }
        for (;;) {
            int32_t least = w < wideCount_ ? wide_[w] : INT32_MAX;
            int from = -1;
            for (int l = 0; l < kLevels; ++l) {
                if (at[l] >= 0 && nodes_[at[l]].entry < least) {
                    least = nodes_[at[l]].entry;
                    from = l;
                }
            }
            if (least == INT32_MAX)
                return;
            if (from < 0)
                ++w;
            else
                at[from] = nodes_[at[from]].next;
            visit(static_cast<int16_t>(least));
        }
    }

    // Bookkeeping, for tests and diagnostics.
    int32_t NodeCount() const { return nodeCount_; }
    int32_t WideCount() const { return wideCount_; }

private:
    struct Node {
        int32_t next;  // the next node of the bucket, or -1
        int16_t entry;
        uint16_t bucket;
    };
    static_assert(kAllBuckets <= 65536, "a node names its bucket in 16 bits");

    static bool Near(int32_t v) { return v >= -kNearLimit && v < kNearLimit; }
    // The bucket of cell (cx, cz) of level l: the levels' buckets follow one
    // another in the table, the finest first.
    static int32_t Bucket(int l, int64_t cx, int64_t cz) {
        static constexpr int32_t kFirst[kLevels] = {0, kBuckets, kBuckets + kBuckets / 4,
                                                    kBuckets + kBuckets / 4 + kBuckets / 16};
        uint32_t h = static_cast<uint32_t>(cx) * 0x9E3779B1u ^ static_cast<uint32_t>(cz) * 0x85EBCA77u;
        h ^= h >> 15;
        const auto mask = static_cast<uint32_t>((kBuckets >> (2 * l)) - 1);
        return kFirst[l] + static_cast<int32_t>(h & mask);
    }

    static constexpr int32_t kFirstNodes = 1024;

    bool Ready();
    bool AddNode(int level, int32_t bucket, int16_t entry);
    bool AddWide(int16_t entry);
    void Forget();

    int32_t* heads_ = nullptr;  // kAllBuckets first nodes, -1 for none
    int32_t* tails_ = nullptr;  // kAllBuckets last nodes
    Node* nodes_ = nullptr;
    int32_t nodeCount_ = 0;
    int32_t levelNodes_[kLevels] = {0, 0, 0, 0};  // the nodes of each level
    int32_t nodeCapacity_ = 0;
    int16_t* wide_ = nullptr;
    int32_t wideCount_ = 0;
    int32_t wideCapacity_ = 0;
    bool usable_ = true;
};

} // namespace sim
