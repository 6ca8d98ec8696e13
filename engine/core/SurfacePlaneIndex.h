// The surface planes' index: which cache entries may reach a point, without
// looking at every entry.
//
// An entry answers a query at (x, z) only when its approximate distance
// max(|dx|, |dz|) + min(|dx|, |dz|) / 4 from its query point is within its
// radius, so only when (x, z) lies in the square of half-side radius around
// its query point.  The index lays a uniform grid of square cells over x, z
// and lists every entry under each cell its square overlaps; the cells are
// hashed into a fixed table of buckets, so the world's extent does not
// matter.  An entry whose square covers more than a few cells a side (the
// ground plane far from any terrain reaches a long way), or whose query point
// lies so far out that a distance from it could leave 32 bits, goes on the
// wide list that every query looks at.
//
// The candidates of a query (its bucket's list and the wide list) come out in
// the cache's own order, each once, so that the caller, applying the exact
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
    // Cells of 2^kCellShift world units a side.
    static constexpr int kCellShift = 12;
    // An entry whose square spans more cells than this along x or z is wide.
    static constexpr int64_t kMaxSpan = 8;
    static constexpr int kBucketBits = 14;
    static constexpr int32_t kBuckets = int32_t{1} << kBucketBits;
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
        int32_t node = heads_[Bucket(x >> kCellShift, z >> kCellShift)];
        int32_t w = 0;
        while (node >= 0 || w < wideCount_) {
            if (w >= wideCount_ || (node >= 0 && nodes_[node].entry < wide_[w])) {
                visit(nodes_[node].entry);
                node = nodes_[node].next;
            } else {
                visit(wide_[w++]);
            }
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
    static_assert(kBuckets <= 65536, "a node names its bucket in 16 bits");

    static bool Near(int32_t v) { return v >= -kNearLimit && v < kNearLimit; }
    static int32_t Bucket(int64_t cx, int64_t cz) {
        uint32_t h = static_cast<uint32_t>(cx) * 0x9E3779B1u ^ static_cast<uint32_t>(cz) * 0x85EBCA77u;
        h ^= h >> 15;
        return static_cast<int32_t>(h & static_cast<uint32_t>(kBuckets - 1));
    }

    static constexpr int32_t kFirstNodes = 1024;

    bool Ready();
    bool AddNode(int32_t bucket, int16_t entry);
    bool AddWide(int16_t entry);
    void Forget();

    int32_t* heads_ = nullptr;  // kBuckets first nodes, -1 for none
    int32_t* tails_ = nullptr;  // kBuckets last nodes
    Node* nodes_ = nullptr;
    int32_t nodeCount_ = 0;
    int32_t nodeCapacity_ = 0;
    int16_t* wide_ = nullptr;
    int32_t wideCount_ = 0;
    int32_t wideCapacity_ = 0;
    bool usable_ = true;
};

} // namespace sim
