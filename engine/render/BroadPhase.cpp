#include "engine/render/BroadPhase.h"

#include "engine/core/Heap.h"
#include "engine/core/WorldObject.h"

#include <algorithm>
#include <iterator>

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

// The smallest level whose cells (64, 256, 1024, ... across) are wider than
// four times the square's side: 8 half < 2^(6 + 2 level) (the caller keeps
// the largest objects in its last level).  A query widens its square by the largest
// half side of the level, so on a level whose cells were only a little
// wider than its objects it visited three cells by three, nearly all of
// them without an entry below its key limit; cells four sides across hold
// more of a crowd each, but their lists are cut at the key limit, and a
// query visits one or two cells along each axis.  (Which level an object
// stands in decides only how its entry is found, not whether it is.)
int LevelOf(int32_t half) {
    const int bits = 64 - __builtin_clzll(uint64_t{8} * static_cast<uint32_t>(half) | 1);
    return bits > 6 ? (bits - 5) / 2 : 0;
}

// The cells a square covers along one axis.
struct Span {
    int64_t from, to;
};
Span Cells(int32_t centre, int64_t half, int shift) {
    return {(int64_t{centre} - half) >> shift, (int64_t{centre} + half) >> shift};
}

} // namespace

uint32_t CBroadPhase::Bucket(int level, int64_t cx, int64_t cz) const {
    uint32_t h = static_cast<uint32_t>(cx) * 0x9E3779B1u ^ static_cast<uint32_t>(cz) * 0x85EBCA77u ^
                 static_cast<uint32_t>(level) * 0x27D4EB2Fu;
    h ^= h >> 15;
    // Each kind's levels have a table of their own, the second kind's after
    // the first's.
    return (h & (headCount_ - 1)) + (level >= kLevels ? headCount_ : 0);
}

bool CBroadPhase::Begin(int32_t expected) {
    entered_ = 0;
    answerCount_ = 0;
    usedLevels_ = 0;
    lastKey_ = 0x7FFFFFFF;
    byFallingKey_ = true;
    for (Level& l : levels_)
        l = Level{0, 0, -1, -1, 0, 0, 0, 0};
    // The levels' cells for this walk.  The first of every kMeasureEvery
    // walks gives each level its own cells and counts what its queries
    // read; the second gives the crowded ones among them (more than
    // kCrowded entries read and not answered a query; the first level has
    // no finer cells) the finer cells and counts again; the others keep
    // the finer cells on the levels where these cost less a query.
    const uint32_t phase = walks_ % kMeasureEvery;
    walks_ += 1;
    if (phase == 0) {
        finerLevels_ = 0;
        std::fill(std::begin(own_), std::end(own_), LevelCount{0, 0, 0});
    } else if (phase == 1) {
        finerLevels_ = 0;
        for (int level = 0; level < 2 * kLevels; ++level) {
            const LevelCount& c = own_[level];
            if (level % kLevels > 0 && c.missed > kCrowded * uint64_t{c.queries})
                finerLevels_ |= uint64_t{1} << level;
        }
        std::fill(std::begin(finer_), std::end(finer_), LevelCount{0, 0, 0});
    } else if (phase == 2) {
        for (int level = 0; level < 2 * kLevels; ++level) {
            const LevelCount& a = own_[level];
            const LevelCount& b = finer_[level];
            // Work a query, compared without dividing: b / bq < a / aq.
            if (b.queries > 0 && b.work * a.queries >= a.work * b.queries)
                finerLevels_ &= ~(uint64_t{1} << level);
        }
    }
    counting_ = static_cast<int8_t>(phase < 2 ? phase : -1);
    for (int level = 0; level < 2 * kLevels; ++level) {
        const int own = kFirstShift + 2 * (level % kLevels);
        shifts_[level] = static_cast<uint8_t>(finerLevels_ >> level & 1 ? own - 2 : own);
    }
    // Buckets for about two objects each, up to kMostBuckets; the table only
    // grows.
    uint32_t want = 256;
    const int64_t objects = std::max<int64_t>(lastEntered_, expected);
    while (want < 2 * objects && want < kMostBuckets)
        want *= 2;
    if (want > headCount_) {
        const uint32_t bytes = 2 * want * static_cast<uint32_t>(sizeof(Link));
        void* block = heads_ ? MemRealloc(heads_, bytes) : MemAlloc(bytes);
        if (!block)
            return false;
        heads_ = static_cast<Link*>(block);
        headCount_ = want;
    }
    std::fill(heads_, heads_ + 2 * headCount_, Link{-1, 0});
    return Reserve(entries_, entryCapacity_, objects) && Reserve(objects_, objectCapacity_, objects) &&
           Reserve(levelLinks_, levelLinkCapacity_, objects);
}

bool CBroadPhase::Enter(CWorldObject* object, bool active, bool apart) {
    const int32_t rank = entered_;
    if (rank >= entryCapacity_ || rank >= objectCapacity_ || rank >= levelLinkCapacity_) {
        const int64_t n = int64_t{rank} + 1;
        if (!Reserve(entries_, entryCapacity_, n) || !Reserve(objects_, objectCapacity_, n) ||
            !Reserve(levelLinks_, levelLinkCapacity_, n))
            return false;
    }
    const int32_t half = HalfSide(object);
    const WorldPoint& p = object->placement.position;
    const int size = std::min(LevelOf(half), kLevels - 1);
    const int level = apart ? kLevels + size : size;
    const int shift = shifts_[level];
    const int32_t key = object->sweepKey;
    if (key > lastKey_)
        byFallingKey_ = false;
    lastKey_ = key;
    Link& head = heads_[Bucket(level, int64_t{p.x} >> shift, int64_t{p.z} >> shift)];
    Level& l = levels_[level];
    const bool inertPosed = (object->flags & (kObjInert | kObjDynamicPose | kObjMoves)) == (kObjInert | kObjDynamicPose);
    entries_[rank] = Entry{head,
                           key,
                           p.x,
                           p.y,
                           p.z,
                           half,
                           static_cast<uint8_t>(level),
                           static_cast<uint8_t>(active ? 1 : 0),
                           static_cast<uint8_t>(inertPosed ? 1 : 0)};
    head = Link{rank, key};
    objects_[rank] = object;
    levelLinks_[rank] = LevelLinks{l.first, l.firstActive};
    l.first = rank;
    l.firstKey = key;
    l.count += 1;
    if (active) {
        l.firstActive = rank;
        l.firstActiveKey = key;
        l.activeCount += 1;
    }
    l.largestHalf = std::max(l.largestHalf, half);
    l.plainCount += inertPosed ? 0 : 1;
    usedLevels_ |= uint64_t{1} << level;
    entered_ = rank + 1;
    return true;
}

inline void CBroadPhase::Take(const Entry& e, int32_t rank, const CWorldObject* object) {
    const WorldPoint& p = object->placement.position;
    const int64_t reach = int64_t{e.half} + HalfSide(object);
    const int64_t dx = int64_t{p.x} - e.x, dy = int64_t{p.y} - e.y, dz = int64_t{p.z} - e.z;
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

bool CBroadPhase::Query(const CWorldObject* object, bool activeOnly, bool withoutApart, int64_t keyLimit,
                        bool withoutInertPosed) {
    answerCount_ = 0;
    // Each entered object is answered at most once.
    if (!Reserve(answers_, answerCapacity_, entered_))
        return false;
    // Only a measured walk counts, and the others' queries carry none of it.
    if (counting_ < 0)
        QueryLevels<false>(object, activeOnly, withoutApart, keyLimit, withoutInertPosed, nullptr);
    else
        QueryLevels<true>(object, activeOnly, withoutApart, keyLimit, withoutInertPosed,
                          counting_ == 0 ? own_ : finer_);
    // Most queries of a crowd answer one object or none: nothing to sort.
    return answerCount_ <= 1 || SortAnswers();
}

template <bool kCount>
void CBroadPhase::QueryLevels(const CWorldObject* object, bool activeOnly, bool withoutApart, int64_t keyLimit,
                              bool withoutInertPosed, [[maybe_unused]] LevelCount* counts) {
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
        // A level whose latest object (its smallest key) is beyond the cut,
        // or that holds only objects left out, has nothing to answer.
        if (held == 0 || (activeOnly ? l.firstActiveKey : l.firstKey) >= stopAt ||
            (withoutInertPosed && l.plainCount == 0))
            continue;
        const int shift = shifts_[level];
        // The cells of the centres of every object of the level whose cube
        // can reach the query's.
        const int64_t widened = int64_t{half} + l.largestHalf;
        const Span x = Cells(p.x, widened, shift), z = Cells(p.z, widened, shift);
        // More cells to visit than objects on the level, or than buckets in
        // the kind's table (each bucket would be read once or more, with the
        // entries of every level of the kind): the level's objects.
        const int64_t nx = x.to - x.from + 1, nz = z.to - z.from + 1;
        if (nx > held || nz > held || nx * nz > held || nx * nz >= headCount_) {
            [[maybe_unused]] uint32_t stepped = 0;
            for (int32_t r = activeOnly ? l.firstActive : l.first; r >= 0;) {
                const Entry& e = entries_[r];
                if (e.key >= stopAt)
                    break;
                if constexpr (kCount)
                    stepped += 1;
                if (e.key < keyLimit && !(withoutInertPosed && e.inertPosed))
                    Take(e, r, object);
                r = activeOnly ? levelLinks_[r].nextActive : levelLinks_[r].next;
            }
            if constexpr (kCount) {
                counts[level].queries += 1;
                counts[level].work += stepped;
            }
            continue;
        }
        // The cells' entries; on a measured walk the cells visited, the
        // links followed and the entries of the cells read are counted.
        [[maybe_unused]] const int32_t answeredBefore = answerCount_;
        [[maybe_unused]] uint32_t read = 0, stepped = 0;
        for (int64_t cz = z.from; cz <= z.to; ++cz) {
            for (int64_t cx = x.from; cx <= x.to; ++cx) {
                for (Link r = heads_[Bucket(level, cx, cz)]; r.at >= 0 && r.key < stopAt;) {
                    const Entry& e = entries_[r.at];
                    if constexpr (kCount)
                        stepped += 1;
                    // An object of this cell (the bucket may hold other
                    // cells', of other levels too) of the kind asked.
                    if (e.level == level && (int64_t{e.x} >> shift) == cx && (int64_t{e.z} >> shift) == cz &&
                        (e.active || !activeOnly) && r.key < keyLimit && !(withoutInertPosed && e.inertPosed)) {
                        if constexpr (kCount)
                            read += 1;
                        Take(e, r.at, object);
                    }
                    r = e.next;
                }
            }
        }
        if constexpr (kCount) {
            LevelCount& c = counts[level];
            c.queries += 1;
            c.work += static_cast<uint64_t>(nx * nz) + stepped;
            c.missed += read - static_cast<uint32_t>(answerCount_ - answeredBefore);
        }
    }
}

void CBroadPhase::End() {
    lastEntered_ = entered_;
}

void CBroadPhase::Release() {
    MemFree(entries_);
    MemFree(objects_);
    MemFree(levelLinks_);
    MemFree(heads_);
    MemFree(answers_);
    MemFree(scratch_);
    *this = CBroadPhase{};
}

} // namespace sim
