/*
 * Finds the aircraft in a box around a point from a sorted copy of the list's positions, kept in
 * one static state with the bit marks. A query goes through Current(), which rebuilds the copy
 * when it was marked stale or the tick or list count differs, then searches each column in reach
 * by z, marks the hits by list index and reads the marks out in ascending order. Short lists, far
 * positions and wide reaches name every aircraft instead.
 */
#include "engine/aircraft/AircraftIndex.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/core/EngineState.h"
#include "engine/core/Scenario.h"

#include <algorithm>
#include <bit>

namespace sim {
namespace {

// Below this many aircraft a scan of the list is cheaper than the index.
constexpr int32_t kIndexFrom = 32;
// Columns of 2^15 in x; within a column the entries are sorted by z.
constexpr int kColumnShift = 15;
// Positions beyond this on an axis are not indexed (their differences could
// wrap in the scans' 32-bit arithmetic): every aircraft is a candidate.
constexpr int32_t kIndexedLimit = 1 << 29;
// A reach over more columns than this takes every aircraft.
constexpr int64_t kMostColumns = 64;

struct Entry {
    int32_t column;
    int32_t z;
    int32_t x;
    int32_t y;
    int32_t index;  // in AircraftList()
};

struct IndexState {
    std::vector<Entry> entries;
    std::vector<uint64_t> marks;  // one bit for each aircraft of the list, clear between queries
    bool stale = true;
    bool all = true;  // not indexed: every aircraft is a candidate
    uint32_t tick = 0;
    int32_t count = 0;
    int32_t largestRadius = 0;
    bool use = true;
    bool check = false;
    int64_t misses = 0;
};

IndexState& State() {
    static IndexState s;
    return s;
}

void ResetIndex() {
    IndexState& s = State();
    s.entries.clear();
    s.marks.clear();
    s.stale = true;
    s.all = true;
    s.tick = 0;
    s.count = 0;
    s.largestRadius = 0;
    s.use = true;
    s.check = false;
    s.misses = 0;
}
CRunReset gIndexReset(&ResetIndex);

uint32_t Tick() {
    const CScenario* sc = CurrentScenario();
    return sc ? sc->tick : 0;
}

bool Outside(int64_t v) {
    return v >= kIndexedLimit || v <= -kIndexedLimit;
}

void Build(IndexState& s) {
    const CGrowList<CAircraft*>& list = AircraftList();
    s.stale = false;
    s.tick = Tick();
    s.count = list.Count();
    s.entries.clear();
    s.largestRadius = 0;
    s.all = !s.use || s.count < kIndexFrom;
    for (int32_t i = 0; i < s.count; ++i) {
        const CAircraft* a = list[i];
        s.largestRadius = std::max(s.largestRadius, a->radius);
        // The loop runs on for a list that is not indexed, because the largest radius must still
        // cover every aircraft.
        if (s.all)
            continue;
        const WorldPoint& p = a->placement.position;
        // One aircraft out of range gives up the index for the whole list; the entries gathered so
        // far are dropped below.
        if (Outside(p.x) || Outside(p.y) || Outside(p.z))
            s.all = true;
        // The shift rounds down, so x = -1 falls in column -1 and x = 32768 in column 1.
        s.entries.push_back({p.x >> kColumnShift, p.z, p.x, p.y, i});
    }
    if (s.all) {
        s.entries.clear();
        return;
    }
    // One word for each 64 aircraft, rounded up: 65 aircraft take two words.
    s.marks.assign((static_cast<size_t>(s.count) + 63) / 64, 0);
    std::sort(s.entries.begin(), s.entries.end(), [](const Entry& a, const Entry& b) {
        return a.column != b.column ? a.column < b.column : a.z < b.z;
    });
}

IndexState& Current() {
    IndexState& s = State();
    if (s.stale || s.tick != Tick() || s.count != AircraftList().Count())
        Build(s);
    return s;
}

void Everything(int32_t count, std::vector<int32_t>* out) {
    for (int32_t i = 0; i < count; ++i)
        out->push_back(i);
}

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// Reads the live positions, not the copied ones, so a move that was never reported can show up as
// a miss. The binary search needs `found` in ascending order, which both ways of filling it give.
void Check(const WorldPoint& at, int64_t reach, const std::vector<int32_t>& found) {
    IndexState& s = State();
    const CGrowList<CAircraft*>& list = AircraftList();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const WorldPoint& p = list[i]->placement.position;
        if (Abs64(int64_t{p.x} - at.x) < reach && Abs64(int64_t{p.y} - at.y) < reach &&
            Abs64(int64_t{p.z} - at.z) < reach && !std::binary_search(found.begin(), found.end(), i))
            ++s.misses;
    }
}

} // namespace

void AircraftsMoved() {
    State().stale = true;
}

int32_t LargestAircraftRadius() {
    return Current().largestRadius;
}

void AircraftsNear(const WorldPoint& at, int64_t reach, std::vector<int32_t>* out) {
    out->clear();
    IndexState& s = Current();
    // The reach is exclusive, hence the +1 and -1: x = 32768 with reach 1 searches column 1 alone,
    // not column 0 as well.
    const int64_t first = (int64_t{at.x} - reach + 1) >> kColumnShift;
    const int64_t last = (int64_t{at.x} + reach - 1) >> kColumnShift;
    if (s.all || Outside(at.x) || Outside(at.y) || Outside(at.z) || last - first >= kMostColumns) {
        Everything(s.count, out);
    } else if (reach > 0) {
        const int64_t zLow = int64_t{at.z} - reach;
        const int64_t zHigh = int64_t{at.z} + reach;
        for (int64_t c = first; c <= last; ++c) {
            // The comparison follows the sort order, column then z, and lands on the column's
            // first entry with z above zLow; zLow itself is out of reach.
            auto e = std::lower_bound(s.entries.begin(), s.entries.end(), c, [zLow](const Entry& a, int64_t col) {
                return a.column != col ? a.column < col : a.z <= zLow;
            });
            for (; e != s.entries.end() && e->column == c && e->z < zHigh; ++e) {
                if (Abs64(int64_t{e->x} - at.x) < reach && Abs64(int64_t{e->y} - at.y) < reach)
                    s.marks[static_cast<size_t>(e->index) >> 6] |= uint64_t{1} << (e->index & 63);
            }
        }
        // The marks give the candidates in the list's order (and clear).
        for (size_t w = 0; w < s.marks.size(); ++w) {
            // Each round takes the lowest set bit and clears it: bit 3 of word 1 is aircraft 67.
            for (uint64_t bits = s.marks[w]; bits != 0; bits &= bits - 1)
                out->push_back(static_cast<int32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
            s.marks[w] = 0;
        }
    }
    if (s.check)
        Check(at, reach, *out);
}

void SetAircraftIndexUse(bool on) {
    // The switch is read only when the index is built, so a rebuild is forced.
    State().use = on;
    State().stale = true;
}

void SetAircraftIndexCheck(bool on) {
    State().check = on;
}

int64_t AircraftIndexMisses() {
    return State().misses;
}

} // namespace sim
