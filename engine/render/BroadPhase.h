// The sweep's broad phase: a hierarchy of spatial hashes over square x,z
// cells that the sweep fills while it walks SweepRing from the high end
// down.  Each object is entered, in the order of the walk, into the level
// whose cells are the smallest (of 64, 256, 1024, ... units across) that are
// at least as wide as its bounding square (position +- bounding radius in x
// and z), in every cell of that level the square covers (at most two along
// each axis).  A query visits, on every level that holds objects, the cells
// its own square covers (or, when those are more than the level's objects,
// the level's objects one by one) and gives the entered objects whose cubes
// (the squares with the same extent in y) overlap the querying object's.
// Two objects that can meet (approximate distance at most the sum of their
// bounding radii) have overlapping cubes, since the approximate distance is
// never less than the largest axis difference; so the pairs the sweep tests
// among the answers are all the pairs of its key window that its pair test
// can act on, and the cost of a tick grows with the objects and their
// neighbours, not with the objects that merely lie at a similar distance
// from the world origin, nor with objects of very different sizes sharing
// cells (a crowd of sparks under a terrain tile meets the tile through the
// tile's own coarse level, not in every fine cell).  Objects of a second
// kind (the tracers, which the sweep does not test against each other)
// stand in levels of their own, which a query may pass over: a stream of
// tracers climbing to one point does not meet itself.
//
// Objects are known by their place in the walk (the rank); the answers come
// sorted by rank, nearest above first, which is the order the key window
// gives.  Nothing depends on addresses.
//
// The arrays come from the engine heap and are kept from tick to tick: they
// grow when the scene grows and are freed with the run.
#pragma once

#include <cstdint>

namespace sim {

class CWorldObject;

class CBroadPhase {
public:
    // Starts a walk for up to about `expected` objects (a hint only).  False
    // when the heap cannot serve the arrays; the walk then cannot use the
    // broad phase.
    bool Begin(int32_t expected);
    // Enters the next object of the walk; its rank is the count entered
    // before it.  `active` marks the objects of the sweep's window (they
    // moved or wait for a re-sort); `apart` the objects of the second kind.
    // False when the heap cannot grow.
    bool Enter(CWorldObject* object, bool active, bool apart = false);
    // The ranks of the entered objects whose cubes overlap the object's,
    // largest rank first, into the kept answer array: of those marked active
    // alone, when asked, and without those of the second kind, when asked.
    // False when the heap cannot grow.
    bool Query(const CWorldObject* object, bool activeOnly = false, bool withoutApart = false);
    // Ends the walk.
    void End();

    int32_t AnswerCount() const { return answerCount_; }
    int32_t Answer(int32_t i) const { return answers_[i]; }
    CWorldObject* ObjectAt(int32_t rank) const { return slots_[rank].object; }
    bool ActiveAt(int32_t rank) const { return slots_[rank].active != 0; }
    int32_t Entered() const { return entered_; }

    // Frees the arrays (the run ends).
    void Release();

private:
    struct Slot {
        CWorldObject* object;
        int32_t stamp;   // the rank of the last query that answered it
        int32_t x, y, z; // centre and half side of its cube when entered
        int32_t half;
        int32_t next;       // the next object of its level, or -1
        int32_t nextActive; // the next active object of its level, or -1
        uint8_t active;
    };
    struct Entry {
        int32_t rank;
        int32_t next;    // next entry of the bucket, or -1
    };
    struct Level {
        int32_t count;
        int32_t activeCount;
        int32_t first;        // the level's objects, latest first
        int32_t firstActive;
    };
    // Cells 2^kFirstShift, 2^(kFirstShift + 2), ... 2^32 across.
    static constexpr int kFirstShift = 6;
    static constexpr int kLevels = 14;

    // Levels 0 .. kLevels - 1 are the first kind's, kLevels .. 2 kLevels - 1
    // the second kind's.
    uint32_t Bucket(int level, int64_t cx, int64_t cz) const;
    void Take(int32_t rank, int32_t querying, const CWorldObject* object);
    bool SortAnswers();

    Slot* slots_ = nullptr;
    int32_t slotCapacity_ = 0;
    Entry* entries_ = nullptr;
    int32_t entryCapacity_ = 0;
    int32_t* heads_ = nullptr;
    uint32_t headCount_ = 0;      // a power of two
    int32_t* answers_ = nullptr;
    int32_t answerCapacity_ = 0;
    int32_t* scratch_ = nullptr;  // the merge's second array
    int32_t scratchCapacity_ = 0;
    Level levels_[2 * kLevels] = {};
    uint64_t usedLevels_ = 0;     // bit per level that holds objects

    int32_t entered_ = 0;
    int32_t entryCount_ = 0;
    int32_t answerCount_ = 0;
    int32_t lastEntries_ = 0;
};

} // namespace sim
