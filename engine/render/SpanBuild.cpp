// The span builder and the two writers.
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/render/SpanView.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// The end marker of the inside chain: not null, so that null can mean "not
// in the chain".
SpanPolygon* const kChainEnd = reinterpret_cast<SpanPolygon*>(uintptr_t{1});

// The row-end sentinel: the last edge of every row, closing its last run at
// the view's width.  It never ends (below every display).
struct BuildState {
    SpanPolygon sentinelPolygon;
    SpanEdge sentinel;
    SpanEdge** active[2];  // the two active edge lists, each ended by null
    uint32_t activeCapacity;
};

constinit BuildState gBuild{};

void FreeBuildState() {
    MemFree(gBuild.active[0]);
    MemFree(gBuild.active[1]);
    gBuild = BuildState{};
}

const CRunReset gBuildReset(&FreeBuildState);

// Both active lists hold `n` entries (every edge of the frame, the sentinel
// and the null), so no row can overflow them.
bool EnsureActive(uint32_t n) {
    n = std::max<uint32_t>(n, 1000);
    if (n <= gBuild.activeCapacity)
        return true;
    if (n > kHeapLimit / 16)
        return false;
    for (SpanEdge**& list : gBuild.active) {
        auto* grown = static_cast<SpanEdge**>(MemRealloc(list, n * sizeof(SpanEdge*)));
        if (!grown)
            return false;
        list = grown;
    }
    gBuild.activeCapacity = n;
    return true;
}

inline uint32_t WordEnd(int32_t x, int32_t width) {
    return static_cast<uint32_t>(std::clamp(x >> 16, 0, width)) << 16;
}

inline void Toggle(SpanPolygon* p, SpanPolygon*& chain, SpanPolygon*& top, int16_t& best,
                   bool& changed, bool& choose) {
    p->inside ^= 1;
    if (p->inside) {
        if (!p->next) {
            p->next = chain;
            chain = p;
        }
        if (p->priority > best) {
            top = p;
            best = p->priority;
            changed = true;
        }
    } else if (p == top) {
        choose = true;
    }
}

// x advances by the slope; an edge that falls behind the one before it in
// the list either waits for its end (when it ends at the next row) or moves
// left into order, and then the next row must be built in full.
inline bool Step(SpanEdge** act, uint32_t i, int32_t row, int32_t& lastX) {
    SpanEdge* e = act[i];
    const int32_t nx =
        static_cast<int32_t>(static_cast<uint32_t>(e->x) + static_cast<uint32_t>(e->slope));
    if (nx >= lastX) {
        e->x = nx;
        lastX = nx;
        return false;
    }
    if (e->endRow == row + 1) {
        e->x = 0x7FFF0000;
        return false;
    }
    e->x = nx;
    uint32_t j = i;
    while (j > 0 && act[j - 1]->x > nx) {
        act[j] = act[j - 1];
        --j;
    }
    act[j] = e;
    return true;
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

bool FullRow(SpanEdge** act, uint32_t n, int32_t row, int32_t width, SpanPolygon*& chain,
             RowOut& out) {
    int16_t best = 0;
    SpanPolygon* top = nullptr;
    uint32_t current = 0xFFFFFFFF;
    int32_t lastX = -1;
    bool resort = false;
    for (uint32_t i = 0; i < n; ++i) {
        SpanEdge* e = act[i];
        bool changed = false;
        bool choose = false;
        Toggle(e->first, chain, top, best, changed, choose);
        if (e->second)
            Toggle(e->second, chain, top, best, changed, choose);
        if (choose) {
            // The inside member of highest priority above 0, the front one
            // among equals; members that left are unlinked on the way.
            best = 0;
            for (SpanPolygon** link = &chain; *link != kChainEnd;) {
                SpanPolygon* q = *link;
                if (!q->inside) {
                    *link = q->next;
                    q->next = nullptr;
                    continue;
                }
                if (q->priority > best) {
                    best = q->priority;
                    top = q;
                }
                link = &q->next;
            }
            changed = true;
        }
        if (changed && top->colour != (current & 0xFFFF)) {
            out.Put(WordEnd(e->x, width) | (current & 0xFFFF));
            current = top->colour;
        }
        e->colour = static_cast<uint16_t>(current);
        resort |= Step(act, i, row, lastX);
    }
    CloseRow(out, width, current);
    for (SpanPolygon* q = chain; q != kChainEnd; q = q->next)
        q->inside = 0;
    return resort;
}

bool CoherentRow(SpanEdge** act, uint32_t n, int32_t row, int32_t width, RowOut& out) {
    uint32_t i = 0;
    uint32_t carry = 0xFFFF;
    int32_t lastX = -1;
    // Vertical edges at the left border start the row; the run from x = 0
    // takes the colour after the last of them.
    while (i < n && act[i]->slope == 0 && act[i]->x < 0x10000) {
        carry = act[i]->colour;
        lastX = act[i]->x;
        ++i;
    }
    bool resort = false;
    for (; i < n; ++i) {
        SpanEdge* e = act[i];
        out.Put(WordEnd(e->x, width) | carry);
        carry = e->colour;
        resort |= Step(act, i, row, lastX);
    }
    CloseRow(out, width, carry);
    return resort;
}

} // namespace

bool BuildSpans(CSpanView* v) {
    const int32_t rows = v->rows_;
    const int32_t width = v->width_;
    bool ok = EnsureActive(v->edges_.Taken() + 2);

    BuildState& b = gBuild;
    b.sentinelPolygon = SpanPolygon{0, 32767, 0xFFFF0000u | v->background_, nullptr};
    b.sentinel = SpanEdge{&b.sentinelPolygon, nullptr, width * 65536, 0, 0, 32767, nullptr};
    SpanPolygon* chain = kChainEnd;
    uint32_t n = 0;
    SpanEdge** act = b.active[0];
    SpanEdge** spare = b.active[1];
    if (ok) {
        act[0] = &b.sentinel;
        act[1] = nullptr;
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
            SpanEdge* bucket = v->buckets_[row];
            v->buckets_[row] = nullptr;
            uint32_t m = 0;
            uint32_t i = 0;
            for (;;) {
                while (i < n && act[i]->endRow <= row)
                    ++i;
                if (i < n && (!bucket || act[i]->x <= bucket->x)) {
                    spare[m++] = act[i++];
                } else if (bucket) {
                    spare[m++] = bucket;
                    bucket = bucket->next;
                } else {
                    break;
                }
            }
            spare[m] = nullptr;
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
        full =
            full ? FullRow(act, n, row, width, chain, out) : CoherentRow(act, n, row, width, out);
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
