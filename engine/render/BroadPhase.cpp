#include "engine/render/BroadPhase.h"

#include "engine/core/Heap.h"
#include "engine/core/WorldObject.h"

#include <algorithm>

namespace sim {
namespace {

// Grows a heap array to at least n entries (doubling), keeping its contents.
template <class T>
bool Reserve(T*& items, int32_t& capacity, int64_t n) {
    if (n <= capacity)
        return true;
    int64_t grown = capacity > 0 ? capacity : 64;
    while (grown < n)
        grown *= 2;
    if (grown > 0x7FFFFFFF / static_cast<int64_t>(sizeof(T)))
        return false;
    const auto bytes = static_cast<uint32_t>(grown * static_cast<int64_t>(sizeof(T)));
    void* block = items ? MemRealloc(items, bytes) : MemAlloc(bytes);
    if (!block)
        return false;
    items = static_cast<T*>(block);
    capacity = static_cast<int32_t>(grown);
    return true;
}

int32_t HalfSide(const CWorldObject* o) {
    return o->boundingRadius > 0 ? o->boundingRadius : 0;
}

} // namespace

uint32_t CBroadPhase::Bucket(int64_t cx, int64_t cz) const {
    uint32_t h = static_cast<uint32_t>(cx) * 0x9E3779B1u ^ static_cast<uint32_t>(cz) * 0x85EBCA77u;
    h ^= h >> 15;
    return h & (headCount_ - 1);
}

bool CBroadPhase::Begin(int32_t expected) {
    entered_ = 0;
    entryCount_ = 0;
    oversizeCount_ = 0;
    answerCount_ = 0;
    radiusSum_ = 0;
    // Buckets for about two entries each; the table only grows.
    uint32_t want = 256;
    const int64_t entries = std::max<int64_t>(lastEntries_, expected);
    while (want < 2 * entries && want < (1u << 26))
        want *= 2;
    if (want > headCount_) {
        void* block = heads_ ? MemRealloc(heads_, want * sizeof(int32_t)) : MemAlloc(want * sizeof(int32_t));
        if (!block)
            return false;
        heads_ = static_cast<int32_t*>(block);
        headCount_ = want;
    }
    std::fill(heads_, heads_ + headCount_, -1);
    return Reserve(slots_, slotCapacity_, expected) && Reserve(entries_, entryCapacity_, lastEntries_);
}

bool CBroadPhase::Enter(CWorldObject* object, bool active) {
    if (!Reserve(slots_, slotCapacity_, int64_t{entered_} + 1))
        return false;
    const int32_t rank = entered_;
    const int32_t half = HalfSide(object);
    const WorldPoint& p = object->placement.position;
    Slot& s = slots_[rank];
    s = Slot{object, -1, p.x, p.z, half, static_cast<uint8_t>(active ? 1 : 0), 0};
    const int64_t x0 = (int64_t{p.x} - half) >> shift_, x1 = (int64_t{p.x} + half) >> shift_;
    const int64_t z0 = (int64_t{p.z} - half) >> shift_, z1 = (int64_t{p.z} + half) >> shift_;
    if (x1 - x0 >= kMaxCellsPerAxis || z1 - z0 >= kMaxCellsPerAxis) {
        if (!Reserve(oversize_, oversizeCapacity_, int64_t{oversizeCount_} + 1))
            return false;
        s.oversize = 1;
        oversize_[oversizeCount_++] = rank;
    } else {
        if (!Reserve(entries_, entryCapacity_, int64_t{entryCount_} + (x1 - x0 + 1) * (z1 - z0 + 1)))
            return false;
        for (int64_t cz = z0; cz <= z1; ++cz) {
            for (int64_t cx = x0; cx <= x1; ++cx) {
                const uint32_t b = Bucket(cx, cz);
                entries_[entryCount_] = Entry{rank, heads_[b]};
                heads_[b] = entryCount_++;
            }
        }
    }
    radiusSum_ += half;
    entered_ = rank + 1;
    return true;
}

// Answers the entered object at `rank` once per query, when the squares
// overlap.
bool CBroadPhase::Take(int32_t rank, int32_t querying, const CWorldObject* object) {
    Slot& s = slots_[rank];
    if (s.stamp == querying)
        return true;
    s.stamp = querying;
    const WorldPoint& p = object->placement.position;
    const int64_t reach = int64_t{s.half} + HalfSide(object);
    const int64_t dx = int64_t{p.x} - s.x, dz = int64_t{p.z} - s.z;
    if (dx > reach || -dx > reach || dz > reach || -dz > reach)
        return true;
    if (!Reserve(answers_, answerCapacity_, int64_t{answerCount_} + 1))
        return false;
    answers_[answerCount_++] = rank;
    return true;
}

bool CBroadPhase::Query(const CWorldObject* object) {
    answerCount_ = 0;
    // The query's own stamp: the rank it would have, unique in the walk.
    const int32_t querying = entered_;
    const int32_t half = HalfSide(object);
    const WorldPoint& p = object->placement.position;
    const int64_t x0 = (int64_t{p.x} - half) >> shift_, x1 = (int64_t{p.x} + half) >> shift_;
    const int64_t z0 = (int64_t{p.z} - half) >> shift_, z1 = (int64_t{p.z} + half) >> shift_;
    if (x1 - x0 >= kMaxCellsPerAxis || z1 - z0 >= kMaxCellsPerAxis) {
        // Larger than the cells are meant for: every entered object.
        for (int32_t r = 0; r < entered_; ++r) {
            if (!Take(r, querying, object))
                return false;
        }
    } else {
        for (int64_t cz = z0; cz <= z1; ++cz) {
            for (int64_t cx = x0; cx <= x1; ++cx) {
                for (int32_t e = heads_[Bucket(cx, cz)]; e >= 0; e = entries_[e].next) {
                    if (!Take(entries_[e].rank, querying, object))
                        return false;
                }
            }
        }
        for (int32_t i = 0; i < oversizeCount_; ++i) {
            if (!Take(oversize_[i], querying, object))
                return false;
        }
    }
    std::sort(answers_, answers_ + answerCount_, [](int32_t a, int32_t b) { return a > b; });
    return true;
}

void CBroadPhase::End() {
    lastEntries_ = entryCount_;
    // Cells about four mean bounding radii across, so that most objects
    // cover one to four cells.
    const int64_t mean = entered_ > 0 ? radiusSum_ / entered_ : 0;
    int shift = kMinShift;
    while (shift < kMaxShift && (int64_t{1} << shift) < 4 * mean)
        ++shift;
    shift_ = shift;
}

void CBroadPhase::Release() {
    MemFree(slots_);
    MemFree(entries_);
    MemFree(heads_);
    MemFree(oversize_);
    MemFree(answers_);
    *this = CBroadPhase{};
}

} // namespace sim
