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

int LevelOf(int32_t half) {
    int level = 0;
    while (((int64_t{2} * half) >> (6 + 2 * level)) != 0)  // cells of 64, 256, ...: the class's levels
        ++level;
    return level;
}

// The cells a square covers along one axis.
struct Span {
    int64_t from, to;
};
Span Cells(int32_t centre, int32_t half, int shift) {
    return {(int64_t{centre} - half) >> shift, (int64_t{centre} + half) >> shift};
}

} // namespace

uint32_t CBroadPhase::Bucket(int level, int64_t cx, int64_t cz) const {
    uint32_t h = static_cast<uint32_t>(cx) * 0x9E3779B1u ^ static_cast<uint32_t>(cz) * 0x85EBCA77u ^
                 static_cast<uint32_t>(level) * 0x27D4EB2Fu;
    h ^= h >> 15;
    return h & (headCount_ - 1);
}

bool CBroadPhase::Begin(int32_t expected) {
    entered_ = 0;
    entryCount_ = 0;
    answerCount_ = 0;
    usedLevels_ = 0;
    for (Level& l : levels_)
        l = Level{0, 0, -1, -1};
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

bool CBroadPhase::Enter(CWorldObject* object, bool active, bool apart) {
    if (!Reserve(slots_, slotCapacity_, int64_t{entered_} + 1))
        return false;
    const int32_t rank = entered_;
    const int32_t half = HalfSide(object);
    const WorldPoint& p = object->placement.position;
    const int size = LevelOf(half);
    const int level = apart ? kLevels + size : size;
    const int shift = kFirstShift + 2 * size;
    const Span x = Cells(p.x, half, shift), z = Cells(p.z, half, shift);
    if (!Reserve(entries_, entryCapacity_, int64_t{entryCount_} + (x.to - x.from + 1) * (z.to - z.from + 1)))
        return false;
    Level& l = levels_[level];
    Slot& s = slots_[rank];
    s = Slot{object, -1, p.x, p.y, p.z, half, l.first, l.firstActive, static_cast<uint8_t>(active ? 1 : 0)};
    l.first = rank;
    l.count += 1;
    if (active) {
        l.firstActive = rank;
        l.activeCount += 1;
    }
    usedLevels_ |= uint64_t{1} << level;
    for (int64_t cz = z.from; cz <= z.to; ++cz) {
        for (int64_t cx = x.from; cx <= x.to; ++cx) {
            const uint32_t b = Bucket(level, cx, cz);
            entries_[entryCount_] = Entry{rank, heads_[b]};
            heads_[b] = entryCount_++;
        }
    }
    entered_ = rank + 1;
    return true;
}

// Answers the entered object at `rank` once per query, when the cubes
// overlap.  Query has made room for every entered object.
inline void CBroadPhase::Take(int32_t rank, int32_t querying, const CWorldObject* object) {
    Slot& s = slots_[rank];
    if (s.stamp == querying)
        return;
    s.stamp = querying;
    const WorldPoint& p = object->placement.position;
    const int64_t reach = int64_t{s.half} + HalfSide(object);
    const int64_t dx = int64_t{p.x} - s.x, dy = int64_t{p.y} - s.y, dz = int64_t{p.z} - s.z;
    if (dx > reach || -dx > reach || dy > reach || -dy > reach || dz > reach || -dz > reach)
        return;
    answers_[answerCount_++] = rank;
}

// Sorts the answers by rank, largest first.  A level walked object by
// object gives its answers in that order already, so a large answer (a big
// object over a crowd) is a few such runs: they are merged, a pass per
// halving of the runs, through the kept scratch array.  The ranks are
// unique, so the order is the one any sort gives.
bool CBroadPhase::SortAnswers() {
    const int32_t n = answerCount_;
    if (n <= 24) {
        for (int32_t i = 1; i < n; ++i) {
            const int32_t v = answers_[i];
            int32_t j = i;
            for (; j > 0 && answers_[j - 1] < v; --j)
                answers_[j] = answers_[j - 1];
            answers_[j] = v;
        }
        return true;
    }
    if (!Reserve(scratch_, scratchCapacity_, n))
        return false;
    int32_t* from = answers_;
    int32_t* to = scratch_;
    for (;;) {
        // One pass: each two neighbouring runs into one.
        int32_t runs = 0;
        int32_t i = 0;
        while (i < n) {
            int32_t mid = i + 1;
            while (mid < n && from[mid] < from[mid - 1])
                ++mid;
            int32_t end = mid;
            if (end < n) {
                ++end;
                while (end < n && from[end] < from[end - 1])
                    ++end;
            }
            int32_t a = i, b = mid, k = i;
            while (a < mid && b < end)
                to[k++] = from[a] > from[b] ? from[a++] : from[b++];
            while (a < mid)
                to[k++] = from[a++];
            while (b < end)
                to[k++] = from[b++];
            ++runs;
            i = end;
        }
        std::swap(from, to);
        if (runs <= 1)
            break;
    }
    if (from != answers_)
        std::copy(from, from + n, answers_);
    return true;
}

bool CBroadPhase::Query(const CWorldObject* object, bool activeOnly, bool withoutApart) {
    answerCount_ = 0;
    // The query's own stamp: the rank it would have, unique in the walk.
    const int32_t querying = entered_;
    // Each entered object is answered at most once.
    if (!Reserve(answers_, answerCapacity_, entered_))
        return false;
    const int32_t half = HalfSide(object);
    const WorldPoint& p = object->placement.position;
    // The levels that hold objects, lowest first: a query visits a few of
    // the 28.
    uint64_t visit = usedLevels_ & (withoutApart ? (uint64_t{1} << kLevels) - 1 : (uint64_t{1} << 2 * kLevels) - 1);
    for (; visit != 0; visit &= visit - 1) {
        const int level = __builtin_ctzll(visit);
        const Level& l = levels_[level];
        const int32_t held = activeOnly ? l.activeCount : l.count;
        if (held == 0)
            continue;
        const int shift = kFirstShift + 2 * (level % kLevels);
        const Span x = Cells(p.x, half, shift), z = Cells(p.z, half, shift);
        // More cells to visit than objects on the level: the objects.
        const int64_t nx = x.to - x.from + 1, nz = z.to - z.from + 1;
        if (nx > held || nz > held || nx * nz > held) {
            if (activeOnly) {
                for (int32_t r = l.firstActive; r >= 0; r = slots_[r].nextActive)
                    Take(r, querying, object);
            } else {
                for (int32_t r = l.first; r >= 0; r = slots_[r].next)
                    Take(r, querying, object);
            }
            continue;
        }
        for (int64_t cz = z.from; cz <= z.to; ++cz) {
            for (int64_t cx = x.from; cx <= x.to; ++cx) {
                for (int32_t e = heads_[Bucket(level, cx, cz)]; e >= 0; e = entries_[e].next) {
                    const int32_t r = entries_[e].rank;
                    if (activeOnly && !slots_[r].active)
                        continue;
                    Take(r, querying, object);
                }
            }
        }
    }
    return SortAnswers();
}

void CBroadPhase::End() {
    lastEntries_ = entryCount_;
}

void CBroadPhase::Release() {
    MemFree(slots_);
    MemFree(entries_);
    MemFree(heads_);
    MemFree(answers_);
    MemFree(scratch_);
    *this = CBroadPhase{};
}

} // namespace sim
