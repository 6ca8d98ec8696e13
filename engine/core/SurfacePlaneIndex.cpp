/*
 * Fills, rebuilds and frees the lists that ForEachCandidate reads. Add picks a level for an entry
 * and appends a node to each bucket its square touches, or puts the entry on the wide list. A
 * refused heap block clears usable_, after which Add does nothing until Rebuild or Release sets it
 * again.
 */
#include "engine/core/SurfacePlaneIndex.h"

#include "engine/core/Heap.h"
#include "engine/core/SurfacePlanes.h"

namespace sim {

// Makes both arrays or neither: heads_ alone tells whether the buckets exist, so a half-made pair
// is freed again.
bool CSurfacePlaneIndex::Ready() {
    if (heads_)
        return true;
    const auto bytes = static_cast<uint32_t>(kAllBuckets * sizeof(int32_t));
    heads_ = static_cast<int32_t*>(MemAlloc(bytes));
    tails_ = static_cast<int32_t*>(MemAlloc(bytes));
    if (!heads_ || !tails_) {
        MemFree(heads_);
        MemFree(tails_);
        heads_ = tails_ = nullptr;
        return false;
    }
    for (int32_t b = 0; b < kAllBuckets; ++b)
        heads_[b] = tails_[b] = -1;
    return true;
}

void CSurfacePlaneIndex::Prepare() {
    if (!Ready() || nodes_)
        return;
    if (void* first = MemAlloc(static_cast<uint32_t>(kFirstNodes * sizeof(Node)))) {
        nodes_ = static_cast<Node*>(first);
        nodeCapacity_ = kFirstNodes;
    }
}

bool CSurfacePlaneIndex::AddNode(int level, int32_t bucket, int16_t entry) {
    if (nodeCount_ == nodeCapacity_) {
        const int32_t capacity = nodeCapacity_ ? nodeCapacity_ * 2 : kFirstNodes;
        void* grown = MemRealloc(nodes_, static_cast<uint32_t>(capacity * sizeof(Node)));
        if (!grown)
            return false;
        nodes_ = static_cast<Node*>(grown);
        nodeCapacity_ = capacity;
    }
    // Nodes are named by number, which stays good when MemRealloc moves the block.
    const int32_t n = nodeCount_++;
    levelNodes_[level] += 1;
    nodes_[n] = {-1, entry, static_cast<uint16_t>(bucket)};
    // Appending at the tail keeps a bucket's entries in increasing order, which the merge in
    // ForEachCandidate needs.
    if (tails_[bucket] >= 0)
        nodes_[tails_[bucket]].next = n;
    else
        heads_[bucket] = n;
    tails_[bucket] = n;
    return true;
}

bool CSurfacePlaneIndex::AddWide(int16_t entry) {
    if (wideCount_ == wideCapacity_) {
        const int32_t capacity = wideCapacity_ ? wideCapacity_ * 2 : 64;
        void* grown = MemRealloc(wide_, static_cast<uint32_t>(capacity * sizeof(int16_t)));
        if (!grown)
            return false;
        wide_ = static_cast<int16_t*>(grown);
        wideCapacity_ = capacity;
    }
    wide_[wideCount_++] = entry;
    return true;
}

void CSurfacePlaneIndex::Add(int16_t entry, const CSurfacePlane& plane) {
    if (!usable_)
        return;
    if (!Ready()) {
        usable_ = false;
        return;
    }
    const int64_t r = plane.radius;
    if (r < 0 || !Near(plane.queryX) || !Near(plane.queryZ)) {
        usable_ = AddWide(entry);
        return;
    }
    // The finest level whose cells the square spans few of.  Arithmetic
    // shifts: the cells of negative coordinates round down too.
    int l = 0;
    int64_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    for (;; ++l) {
        if (l == kLevels) {
            usable_ = AddWide(entry);
            return;
        }
        // With queryX 10000 and radius 20000, level 0 gives cells -10000 >> 12 = -3 to 30000 >> 12
        // = 7, a difference of 10 and too many; level 1, with shift 15, gives -1 to 0 and is taken
        // if z fits too.
        const int shift = kCellShift + kLevelShift * l;
        x0 = (int64_t{plane.queryX} - r) >> shift;
        x1 = (int64_t{plane.queryX} + r) >> shift;
        z0 = (int64_t{plane.queryZ} - r) >> shift;
        z1 = (int64_t{plane.queryZ} + r) >> shift;
        // A difference below 8 means at most 8 cells a side, so at most 64 nodes for an entry.
        if (x1 - x0 < kMaxSpan && z1 - z0 < kMaxSpan)
            break;
    }
    for (int64_t cz = z0; cz <= z1; ++cz) {
        for (int64_t cx = x0; cx <= x1; ++cx) {
            const int32_t b = Bucket(l, cx, cz);
            // Two cells of this entry in one bucket: listed once.  The
            // entry is the newest, so only the bucket's last node can be it.
            if (tails_[b] >= 0 && nodes_[tails_[b]].entry == entry)
                continue;
            if (!AddNode(l, b, entry)) {
                // Some cells of the entry may be listed already; with usable_ false, Covers keeps
                // queries away from the partial listing.
                usable_ = false;
                return;
            }
        }
    }
}

void CSurfacePlaneIndex::Forget() {
    // Only the buckets in use are emptied: far fewer than all, as a rule.
    for (int32_t i = 0; i < nodeCount_; ++i)
        heads_[nodes_[i].bucket] = tails_[nodes_[i].bucket] = -1;
    // Reset only after the loop above, which needs the count to find the buckets to clear.
    nodeCount_ = 0;
    for (int32_t& n : levelNodes_)
        n = 0;
    wideCount_ = 0;
}

void CSurfacePlaneIndex::Rebuild(const CSurfacePlane* planes, int16_t count) {
    Forget();
    // Set before the loop, since Add does nothing while it is false.
    usable_ = true;
    for (int16_t i = 0; i < count && usable_; ++i)
        Add(i, planes[i]);
}

void CSurfacePlaneIndex::Release() {
    MemFree(heads_);
    MemFree(tails_);
    MemFree(nodes_);
    MemFree(wide_);
    heads_ = tails_ = nullptr;
    nodes_ = nullptr;
    wide_ = nullptr;
    nodeCount_ = nodeCapacity_ = 0;
    for (int32_t& n : levelNodes_)
        n = 0;
    wideCount_ = wideCapacity_ = 0;
    usable_ = true;
}

} // namespace sim
