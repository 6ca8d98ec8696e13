// The sweep's broad phase: a spatial hash over square x,z cells that the
// sweep fills while it walks SweepRing from the high end down.  Each object
// is entered, in the order of the walk, into every cell its bounding square
// (position +- bounding radius in x and z) covers; a query gives the entered
// objects whose squares overlap the querying object's.  Two objects that can
// meet (approximate distance at most the sum of their bounding radii) have
// overlapping squares, since the approximate distance is never less than the
// largest axis difference; so the pairs the sweep tests among the answers
// are all the pairs of its key window that its pair test can act on, and the
// cost of a tick grows with the objects and their neighbours, not with the
// objects that merely lie at a similar distance from the world origin.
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
    // moved or wait for a re-sort).  False when the heap cannot grow.
    bool Enter(CWorldObject* object, bool active);
    // The ranks of the entered objects whose squares overlap the object's,
    // largest rank first, into the kept answer array.  False when the heap
    // cannot grow.
    bool Query(const CWorldObject* object);
    // Ends the walk: the statistics that size the next walk's cells.
    void End();

    int32_t AnswerCount() const { return answerCount_; }
    int32_t Answer(int32_t i) const { return answers_[i]; }
    CWorldObject* ObjectAt(int32_t rank) const { return slots_[rank].object; }
    bool ActiveAt(int32_t rank) const { return slots_[rank].active != 0; }
    int32_t Entered() const { return entered_; }
    int CellShift() const { return shift_; }

    // Frees the arrays (the run ends).
    void Release();

private:
    struct Slot {
        CWorldObject* object;
        int32_t stamp;   // the rank of the last query that answered it
        int32_t x, z;    // centre and half side of its square when entered
        int32_t half;
        uint8_t active;
        uint8_t oversize;
    };
    struct Entry {
        int32_t rank;
        int32_t next;    // next entry of the bucket, or -1
    };
    // Cells covered per axis above which an object is kept apart and met by
    // every query instead of being entered into its cells.
    static constexpr int64_t kMaxCellsPerAxis = 16;
    static constexpr int kMinShift = 8;
    static constexpr int kMaxShift = 14;

    uint32_t Bucket(int64_t cx, int64_t cz) const;
    bool Take(int32_t rank, int32_t querying, const CWorldObject* object);

    Slot* slots_ = nullptr;
    int32_t slotCapacity_ = 0;
    Entry* entries_ = nullptr;
    int32_t entryCapacity_ = 0;
    int32_t* heads_ = nullptr;
    uint32_t headCount_ = 0;      // a power of two
    int32_t* oversize_ = nullptr;
    int32_t oversizeCapacity_ = 0;
    int32_t* answers_ = nullptr;
    int32_t answerCapacity_ = 0;

    int32_t entered_ = 0;
    int32_t entryCount_ = 0;
    int32_t oversizeCount_ = 0;
    int32_t answerCount_ = 0;
    int shift_ = 12;
    int64_t radiusSum_ = 0;       // of the walk, for the next walk's cells
    int32_t lastEntries_ = 0;
};

} // namespace sim
