// The span builder and the two writers.
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/RadixSort.h"
#include "engine/render/SpanView.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// A bucket's edge with its place in the row's order: by x, then slope, then
// `tie` (dot edges before the others of the same x and slope, the last
// added first; polygon edges in the order they came; a wrapped dot edge
// right after its left edge).
struct BucketItem {
    int32_t x;
    int32_t slope;
    int64_t tie;
    SpanEdge* edge;
};

inline bool BucketBefore(const BucketItem& a, const BucketItem& b) {
    if (a.x != b.x)
        return a.x < b.x;
    if (a.slope != b.slope)
        return a.slope < b.slope;
    return a.tie < b.tie;
}

inline int64_t EdgeTie(const SpanEdge* e) {
    const int64_t sequence = e->order >> 2;
    return EdgeKind(e) == kDotEdge ? -2 * sequence - 2 : 2 * sequence;
}

// The inside polygons of priority above 0, found by priority: a bit per
// priority in three levels (a word of bits per 64 priorities, a word of bits
// per 64 of those words, and one word over them), so that the highest
// priority inside is three scans of a word away; and per priority the list
// of its inside polygons, the one nearest the front of the inside chain (the
// highest stamp) first.  Every polygon leaves it when it goes outside, so it
// is empty between rows.
struct InsideSet {
    SpanPolygon** byPriority;  // 32768 list heads
    uint64_t words[512];
    uint64_t groups[8];
    uint64_t top;

    void Add(SpanPolygon* p) {
        const uint32_t k = uint16_t(p->priority);
        SpanPolygon** link = &byPriority[k];
        if (!*link) {
            p->tieNext = nullptr;
            *link = p;
            words[k >> 6] |= uint64_t{1} << (k & 63);
            groups[k >> 12] |= uint64_t{1} << ((k >> 6) & 63);
            top |= uint64_t{1} << (k >> 12);
            return;
        }
        // Equal priorities: in the order of the chain.
        while (*link && (*link)->stamp > p->stamp)
            link = &(*link)->tieNext;
        p->tieNext = *link;
        *link = p;
    }

    void Remove(SpanPolygon* p) {
        const uint32_t k = uint16_t(p->priority);
        SpanPolygon** link = &byPriority[k];
        if (*link != p || p->tieNext) {
            while (*link != p)
                link = &(*link)->tieNext;
            *link = p->tieNext;
            return;
        }
        *link = nullptr;
        if (words[k >> 6] &= ~(uint64_t{1} << (k & 63)))
            return;
        if (groups[k >> 12] &= ~(uint64_t{1} << ((k >> 6) & 63)))
            return;
        top &= ~(uint64_t{1} << (k >> 12));
    }

    // The first polygon of the highest priority inside, null when none.
    SpanPolygon* Highest() const {
        if (!top)
            return nullptr;
        const uint32_t g = 63 - uint32_t(__builtin_clzll(top));
        const uint32_t w = (g << 6) | (63 - uint32_t(__builtin_clzll(groups[g])));
        const uint32_t k = (w << 6) | (63 - uint32_t(__builtin_clzll(words[w])));
        return byPriority[k];
    }
};

// The row-end sentinel: the last edge of every row, closing its last run at
// the view's width.  It never ends (below every display).
struct SortKey {
    uint32_t key;    // x with its sign bit flipped: unsigned order is signed order
    uint32_t index;  // in the active list
};

// An edge of the active list, copied out of its record when its start row
// merges it in: the rows walk the list in order of x, which is not the
// order of the records.
struct ActiveEdge {
    int32_t x;
    int32_t slope;
    SpanPolygon* first;
    SpanPolygon* second;
    uint16_t colour;
    int16_t endRow;
};

struct BuildState {
    SpanPolygon sentinelPolygon;
    ActiveEdge* active[2];  // the two active edge lists
    BucketItem* bucket;    // the event row's new edges, sorted
    SortKey* keys;          // twice the active capacity: the active list being sorted
    InsideSet inside;      // the inside polygons of the row being built
    SpanPolygon** entered; // the polygons that came inside in the row
    uint32_t activeCapacity;
    uint32_t stampClock;   // the last stamp given
    uint32_t choices;      // choices of the top polygon so far
    // Until some row's chain grows past kChainLimit the chain is a list
    // through tieNext (null: not in it) and a choice walks it; from then on,
    // for the rest of the frame, the stamps and the inside set stand for it.
    bool bySet;
    SpanPolygon* chain;
    uint32_t chainLength;
};

// The end marker of the inside chain while it is a list: not null, so that
// null can mean "not in the chain".
SpanPolygon* const kChainEnd = reinterpret_cast<SpanPolygon*>(uintptr_t{1});
constexpr uint32_t kChainLimit = 48;

constinit BuildState gBuild{};

void FreeBuildState() {
    MemFree(gBuild.active[0]);
    MemFree(gBuild.active[1]);
    MemFree(gBuild.bucket);
    MemFree(gBuild.keys);
    MemFree(gBuild.inside.byPriority);
    MemFree(gBuild.entered);
    gBuild = BuildState{};
}

const CRunReset gBuildReset(&FreeBuildState);

template <class T>
bool GrowArray(T*& array, uint32_t n) {
    auto* grown = static_cast<T*>(MemRealloc(array, n * sizeof(T)));
    if (!grown)
        return false;
    array = grown;
    return true;
}

// Both active lists hold `n` entries (every edge of the frame and the
// sentinel), so no row can overflow them; a row toggles at most two
// polygons an edge, which sizes the entered list.
bool EnsureActive(uint32_t n) {
    n = std::max<uint32_t>(n, 1000);
    if (n <= gBuild.activeCapacity)
        return true;
    if (n > kHeapLimit / 64)
        return false;
    BuildState& b = gBuild;
    if (!GrowArray(b.active[0], n) || !GrowArray(b.active[1], n) || !GrowArray(b.bucket, n) || !GrowArray(b.keys, 2 * n) ||
        !GrowArray(b.entered, 2 * n))
        return false;
    if (!b.inside.byPriority) {
        b.inside.byPriority = static_cast<SpanPolygon**>(MemAllocZero(32768 * sizeof(SpanPolygon*)));
        if (!b.inside.byPriority)
            return false;
    }
    b.activeCapacity = n;
    return true;
}

inline uint32_t WordEnd(int32_t x, int32_t width) {
    return static_cast<uint32_t>(std::clamp(x >> 16, 0, width)) << 16;
}

// A full row's working state, kept apart from the build state so that it
// can live in registers.
struct RowState {
    SpanPolygon* top = nullptr;
    int16_t best = 0;
    uint32_t enteredCount = 0;
    uint32_t choices;
    uint32_t stampClock;
    SpanPolygon** entered;
    InsideSet* inside;
    bool bySet;
    SpanPolygon* chain;
    uint32_t chainLength;
};

// The chain, grown long, becomes stamps and the inside set: stamps falling
// from its front, the polygons outside still in it until the next choice,
// the inside ones in the set.  Out of line: once a frame at most.
__attribute__((noinline)) void ChainToSet(RowState& st) {
    uint32_t stamp = st.stampClock + st.chainLength;
    st.stampClock = stamp;
    for (SpanPolygon* q = st.chain; q != kChainEnd;) {
        SpanPolygon* next = q->tieNext;
        q->tieNext = nullptr;
        q->stamp = stamp--;
        q->leftAt = st.choices;
        if (q->inside) {
            st.entered[st.enteredCount++] = q;
            if (q->priority > 0)
                st.inside->Add(q);
        }
        q = next;
    }
    st.chain = kChainEnd;
    st.chainLength = 0;
    st.bySet = true;
}

inline void Toggle(SpanPolygon* p, RowState& st, bool& changed, bool& choose) {
    p->inside ^= 1;
    if (!st.bySet) {
        if (p->inside) {
            if (!p->tieNext) {
                p->tieNext = st.chain;
                st.chain = p;
                if (++st.chainLength > kChainLimit)
                    ChainToSet(st);
            }
            if (p->priority > st.best) {
                st.top = p;
                st.best = p->priority;
                changed = true;
            }
        } else if (p == st.top) {
            choose = true;
        }
        return;
    }
    if (p->inside) {
        // Pushed on the front of the chain unless still in it: it is when it
        // has a stamp and no choice came since it went outside.
        if (p->stamp == 0 || p->leftAt != st.choices)
            p->stamp = ++st.stampClock;
        st.entered[st.enteredCount++] = p;
        if (p->priority > 0)
            st.inside->Add(p);
        if (p->priority > st.best) {
            st.top = p;
            st.best = p->priority;
            changed = true;
        }
    } else {
        p->leftAt = st.choices;
        if (p->priority > 0)
            st.inside->Remove(p);
        if (p == st.top)
            choose = true;
    }
}

// A new top polygon: the inside one of highest priority above 0, the front
// one of the chain among equals; the polygons outside leave the chain.  With
// none, the top stays the polygon that left.
inline void Choose(RowState& st) {
    if (!st.bySet) {
        // The inside member of highest priority above 0, the front one
        // among equals; members that left are unlinked on the way.
        st.best = 0;
        for (SpanPolygon** link = &st.chain; *link != kChainEnd;) {
            SpanPolygon* q = *link;
            if (!q->inside) {
                *link = q->tieNext;
                q->tieNext = nullptr;
                --st.chainLength;
                continue;
            }
            if (q->priority > st.best) {
                st.best = q->priority;
                st.top = q;
            }
            link = &q->tieNext;
        }
        return;
    }
    ++st.choices;
    if (SpanPolygon* p = st.inside->Highest()) {
        st.top = p;
        st.best = p->priority;
    } else {
        st.best = 0;
    }
}

// x advances by the slope; an edge that falls behind the one before it in
// the list either waits for its end (when it ends at the next row) or moves
// left past every edge with a greater x, and then the next row must be built
// in full.  The moves of a row have a budget: past it the edges stay where
// they fell and the row's end sorts the list (SortActive), which orders it
// the same way.
struct Stepper {
    ActiveEdge* act;
    int32_t row;
    int32_t lastX = -1;
    uint32_t budget;
    bool resort = false;
    bool unsorted = false;

    Stepper(ActiveEdge* list, uint32_t n, int32_t r) : act(list), row(r), budget(2 * n + 64) {}

    void Step(uint32_t i) {
        ActiveEdge& e = act[i];
        const int32_t nx =
            static_cast<int32_t>(static_cast<uint32_t>(e.x) + static_cast<uint32_t>(e.slope));
        if (nx >= lastX) {
            e.x = nx;
            lastX = nx;
            return;
        }
        if (e.endRow == row + 1) {
            e.x = 0x7FFF0000;
            return;
        }
        resort = true;
        ActiveEdge moving = e;
        moving.x = nx;
        uint32_t j = i;
        while (j > 0 && act[j - 1].x > nx && budget) {
            act[j] = act[j - 1];
            --j;
            --budget;
        }
        act[j] = moving;
        if (!budget)
            unsorted = true;
    }
};

// The active list in order of x again, keeping the order of equal x (a
// radix sort on x, stable), into `to`: what moving each edge that fell
// behind left past every edge of greater x gives, the edges waiting for
// their end at the next row aside, which that row's merge drops wherever
// they stand.
void SortActive(const ActiveEdge* act, uint32_t n, ActiveEdge* to) {
    SortKey* keys = gBuild.keys;
    SortKey* other = gBuild.keys + n;
    for (uint32_t i = 0; i < n; ++i)
        keys[i] = SortKey{uint32_t(act[i].x) ^ 0x80000000u, i};
    keys = RadixSortBytes(keys, other, n, 4, [](const SortKey& k) { return k.key; });
    for (uint32_t i = 0; i < n; ++i)
        to[i] = act[keys[i].index];
}

struct RowOut {
    uint32_t* words;
    uint32_t count;
    void Put(uint32_t w) { words[count++] = w; }
};

// Closes the row at the width, should its last run end before it.
inline void CloseRow(RowOut& out, int32_t width, uint32_t colour) {
    if (out.count == 0 || SpanWordEnd(out.words[out.count - 1]) < uint32_t(width))
        out.Put((uint32_t(width) << 16) | (colour & 0xFFFF));
}

void FullRow(Stepper& step, uint32_t n, int32_t width, RowOut& out) {
    ActiveEdge* act = step.act;
    BuildState& b = gBuild;
    RowState st;
    st.choices = b.choices;
    st.stampClock = b.stampClock;
    st.entered = b.entered;
    st.inside = &b.inside;
    st.bySet = b.bySet;
    st.chain = b.chain;
    st.chainLength = b.chainLength;
    uint32_t current = 0xFFFFFFFF;
    for (uint32_t i = 0; i < n; ++i) {
        ActiveEdge& e = act[i];
        bool changed = false;
        bool choose = false;
        Toggle(e.first, st, changed, choose);
        if (e.second)
            Toggle(e.second, st, changed, choose);
        if (choose) {
            Choose(st);
            changed = true;
        }
        if (changed && st.top->colour != (current & 0xFFFF)) {
            out.Put(WordEnd(e.x, width) | (current & 0xFFFF));
            current = st.top->colour;
        }
        e.colour = static_cast<uint16_t>(current);
        step.Step(i);
    }
    CloseRow(out, width, current);
    // Every polygon of the chain goes outside at the row's end (the chain
    // itself stays for the next row).
    for (SpanPolygon* q = st.chain; q != kChainEnd; q = q->tieNext)
        q->inside = 0;
    for (uint32_t k = 0; k < st.enteredCount; ++k) {
        SpanPolygon* p = st.entered[k];
        if (p->inside) {
            p->inside = 0;
            p->leftAt = st.choices;
            if (p->priority > 0)
                st.inside->Remove(p);
        }
    }
    b.choices = st.choices;
    b.stampClock = st.stampClock;
    b.bySet = st.bySet;
    b.chain = st.chain;
    b.chainLength = st.chainLength;
}

void CoherentRow(Stepper& step, uint32_t n, int32_t width, RowOut& out) {
    ActiveEdge* act = step.act;
    uint32_t i = 0;
    uint32_t carry = 0xFFFF;
    // Vertical edges at the left border start the row; the run from x = 0
    // takes the colour after the last of them.
    while (i < n && act[i].slope == 0 && act[i].x < 0x10000) {
        carry = act[i].colour;
        step.lastX = act[i].x;
        ++i;
    }
    for (; i < n; ++i) {
        const ActiveEdge& e = act[i];
        out.Put(WordEnd(e.x, width) | carry);
        carry = e.colour;
        step.Step(i);
    }
    CloseRow(out, width, carry);
}

// The row's bucket in the row's order.
uint32_t SortBucket(SpanEdge* bucket) {
    BucketItem* items = gBuild.bucket;
    uint32_t k = 0;
    for (SpanEdge* e = bucket; e; e = e->next) {
        if (EdgeKind(e) == kDotEdgeWrapped) {
            const SpanEdge* left = e->shareNext;
            items[k++] = BucketItem{left->x, left->slope, EdgeTie(left) + 1, e};
        } else {
            items[k++] = BucketItem{e->x, e->slope, EdgeTie(e), e};
        }
    }
    if (k > 16) {
        std::sort(items, items + k, BucketBefore);
        return k;
    }
    // Most rows start a few edges: in place.
    for (uint32_t i = 1; i < k; ++i) {
        const BucketItem item = items[i];
        uint32_t j = i;
        for (; j > 0 && BucketBefore(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
    return k;
}

} // namespace

void PrepareSpanBuild(uint32_t rows) {
    EnsureActive(std::min<uint32_t>(rows, 4096) * kPreparedEdgesPerRow);
}

bool BuildSpans(CSpanView* v) {
    const int32_t rows = v->rows_;
    const int32_t width = v->width_;
    bool ok = EnsureActive(v->edges_.Taken() + 2);

    BuildState& b = gBuild;
    b.sentinelPolygon = SpanPolygon{0, 32767, 0xFFFF0000u | v->background_, 0, 0, nullptr};

    b.stampClock = 0;
    b.choices = 0;
    b.bySet = false;
    b.chain = kChainEnd;
    b.chainLength = 0;
    uint32_t n = 0;
    ActiveEdge* act = b.active[0];
    ActiveEdge* spare = b.active[1];
    if (ok) {
        act[0] = ActiveEdge{width * 65536, 0, &b.sentinelPolygon, nullptr, 0, 32767};
        n = 1;
    }
    v->endFlags_[rows] = 1;

    uint32_t used = 0;
    int32_t nextEvent = 0;
    bool full = true;
    for (int32_t row = 0; row < rows && ok; ++row) {
        if (row == nextEvent) {
            v->endFlags_[row] = 0;
            int32_t r = row + 1;
            while (r < rows && !v->buckets_[r] && !v->endFlags_[r])
                ++r;
            nextEvent = r;
            // Merge: the old list without the edges that end here, and this
            // row's bucket, by ascending x (the old edge first at equal x).
            const uint32_t fresh = SortBucket(v->buckets_[row]);
            v->buckets_[row] = nullptr;
            const BucketItem* items = b.bucket;
            uint32_t m = 0;
            uint32_t i = 0;
            uint32_t k = 0;
            for (;;) {
                while (i < n && act[i].endRow <= row)
                    ++i;
                if (i < n && (k == fresh || act[i].x <= items[k].edge->x)) {
                    spare[m++] = act[i++];
                } else if (k < fresh) {
                    const SpanEdge* e = items[k++].edge;
                    spare[m++] = ActiveEdge{e->x, e->slope, e->first, e->second, 0, e->endRow};
                } else {
                    break;
                }
            }
            std::swap(act, spare);
            n = m;
            full = true;
        }
        // A row takes its count and at most one word per edge, and the
        // closing word.
        if (!v->GrowCurrentList(used + n + 2)) {
            ok = false;
            break;
        }
        RowOut out{v->spans_[v->current_] + used + 1, 0};
        Stepper step(act, n, row);
        if (full)
            FullRow(step, n, width, out);
        else
            CoherentRow(step, n, width, out);
        if (step.unsorted) {
            SortActive(act, n, spare);
            std::swap(act, spare);
        }
        full = step.resort;
        v->spans_[v->current_][used] = out.count;
        used += 1 + out.count;
    }
    if (!ok) {
        std::memset(v->buckets_, 0, uint32_t(v->allocatedRows_) * sizeof(SpanEdge*));
        std::memset(v->endFlags_, 0, uint32_t(v->allocatedRows_ + 1) * sizeof(uint16_t));
    }
    v->EndBuild();
    return ok;
}

namespace {

template <bool Xor>
uint8_t* WriteRows(const uint32_t** newList, const uint32_t** oldList, int32_t rows, uint8_t* dest,
                   int32_t rowStep, int32_t width) {
    const uint32_t* nl = *newList;
    const uint32_t* ol = *oldList;
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t nn = nl[0];
        const uint32_t no = ol[0];
        const uint32_t* nw = nl + 1;
        const uint32_t* ow = ol + 1;
        uint32_t in = 0, io = 0;
        int32_t pos = 0;
        while (pos < width) {
            while (in < nn && int32_t(SpanWordEnd(nw[in])) <= pos)
                ++in;
            while (io < no && int32_t(SpanWordEnd(ow[io])) <= pos)
                ++io;
            if (in == nn || io == no)
                break;
            const int32_t end =
                std::min({int32_t(SpanWordEnd(nw[in])), int32_t(SpanWordEnd(ow[io])), width});
            const uint32_t cn = nw[in] & 0xFFFF;
            const uint32_t co = ow[io] & 0xFFFF;
            if (cn != co) {
                uint8_t* p = dest + pos;
                const int32_t len = end - pos;
                if constexpr (Xor) {
                    const auto x = static_cast<uint8_t>(cn ^ co);
                    for (int32_t k = 0; k < len; ++k)
                        p[k] ^= x;
                } else if (len <= 8) {
                    // Short pieces, the most common ones, without a call.
                    const auto v = static_cast<uint8_t>(cn);
                    for (int32_t k = 0; k < len; ++k)
                        p[k] = v;
                } else {
                    std::memset(p, static_cast<int>(cn & 0xFF), static_cast<size_t>(len));
                }
            }
            pos = end;
        }
        nl += 1 + nn;
        ol += 1 + no;
        dest += width + rowStep;
    }
    *newList = nl;
    *oldList = ol;
    return dest;
}

} // namespace

uint8_t* XorSpans(const uint32_t** newList, const uint32_t** oldList, int32_t rows, uint8_t* dest,
                  int32_t rowStep, int32_t width) {
    return WriteRows<false>(newList, oldList, rows, dest, rowStep, width);
}

uint8_t* XorSpansLoop(const uint32_t** newList, const uint32_t** oldList, int32_t rows,
                      uint8_t* dest, int32_t rowStep, int32_t width) {
    return WriteRows<true>(newList, oldList, rows, dest, rowStep, width);
}

} // namespace sim
