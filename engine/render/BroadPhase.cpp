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
    lastKey_ = 0x7FFFFFFF;
    byFallingKey_ = true;
    for (Level& l : levels_)
        l = Level{0, 0, {-1, 0}, {-1, 0}};
    // Buckets for about two entries each, up to kMostBuckets; the table only
    // grows.
    uint32_t want = 256;
    const int64_t entries = std::max<int64_t>(lastEntries_, expected);
    while (want < 2 * entries && want < kMostBuckets)
        want *= 2;
    if (want > headCount_) {
        void* block = heads_ ? MemRealloc(heads_, want * sizeof(Link)) : MemAlloc(want * sizeof(Link));
        if (!block)
            return false;
        heads_ = static_cast<Link*>(block);
        headCount_ = want;
    }
    std::fill(heads_, heads_ + headCount_, Link{-1, 0});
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
    const int32_t key = object->sweepKey;
    if (key > lastKey_)
        byFallingKey_ = false;
    lastKey_ = key;
    const uint8_t isActive = active ? 1 : 0;
    Level& l = levels_[level];
    slots_[rank] = Slot{object, p.x, p.y, p.z, half, l.first, l.firstActive, isActive};
    l.first = Link{rank, key};
    l.count += 1;
    if (active) {
        l.firstActive = Link{rank, key};
        l.activeCount += 1;
    }
    usedLevels_ |= uint64_t{1} << level;
    for (int64_t cz = z.from; cz <= z.to; ++cz) {
        for (int64_t cx = x.from; cx <= x.to; ++cx) {
            Link& head = heads_[Bucket(level, cx, cz)];
            const auto corner = static_cast<uint8_t>((cx - x.from) | (cz - z.from) << 1);
            entries_[entryCount_] = Entry{head, rank, p.x, p.y, p.z, half, static_cast<uint8_t>(level), isActive, corner};
            head = Link{entryCount_++, key};
        }
    }
    entered_ = rank + 1;
    return true;
}

// Answers the object entered at `rank` when the cubes overlap.  Query has
// made room for every entered object.
inline void CBroadPhase::Take(const Slot& s, int32_t rank, const CWorldObject* object) {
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

bool CBroadPhase::Query(const CWorldObject* object, bool activeOnly, bool withoutApart, int64_t keyLimit) {
    answerCount_ = 0;
    // Each entered object is answered at most once.
    if (!Reserve(answers_, answerCapacity_, entered_))
        return false;
    const int32_t half = HalfSide(object);
    const WorldPoint& p = object->placement.position;
    // A list ends at the first key at or above the limit while the keys rise
    // along every list; else each entry's key is compared.
    const int64_t stopAt = byFallingKey_ ? keyLimit : kNoKeyLimit;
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
            for (Link r = activeOnly ? l.firstActive : l.first; r.at >= 0 && r.key < stopAt;) {
                const Slot& s = slots_[r.at];
                if (r.key < keyLimit)
                    Take(s, r.at, object);
                r = activeOnly ? s.nextActive : s.next;
            }
            continue;
        }
        for (int64_t cz = z.from; cz <= z.to; ++cz) {
            for (int64_t cx = x.from; cx <= x.to; ++cx) {
                for (Link e = heads_[Bucket(level, cx, cz)]; e.at >= 0 && e.key < stopAt;) {
                    const Entry& n = entries_[e.at];
                    // The entry of this cell (the bucket may hold other
                    // cells', of other levels too) of an object of the kind
                    // asked, answered in the first cell of the query's that
                    // it covers.
                    const int64_t fromX = (int64_t{n.x} - n.half) >> shift, fromZ = (int64_t{n.z} - n.half) >> shift;
                    if (n.level == level && fromX + (n.corner & 1) == cx && fromZ + (n.corner >> 1) == cz &&
                        std::max(fromX, x.from) == cx && std::max(fromZ, z.from) == cz &&
                        (n.active || !activeOnly) && e.key < keyLimit) {
                        const int64_t reach = int64_t{n.half} + half;
                        const int64_t dx = int64_t{p.x} - n.x, dy = int64_t{p.y} - n.y, dz = int64_t{p.z} - n.z;
                        if (dx <= reach && -dx <= reach && dy <= reach && -dy <= reach && dz <= reach && -dz <= reach)
                            answers_[answerCount_++] = n.rank;
                    }
                    e = n.next;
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
