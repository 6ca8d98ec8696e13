// The sweep's broad phase: a hierarchy of spatial hashes over square x,z
// cells that the sweep fills while it walks SweepRing from the high end
// down.  Each object is entered, in the order of the walk, into the level
// whose cells are the smallest (of 64, 256, 1024, ... units across) that are
// wider than four times the side of its bounding square (position +-
// bounding radius in x and z), in the one cell of that level that holds its
// centre.  A query visits, on
// every level that holds objects, the cells its own square covers once
// widened by the largest half side entered on the level (or, when those are
// more than the level's objects or as many as its kind's buckets, the
// level's objects one by one) and gives
// the entered objects whose cubes (the squares with the same extent in y)
// overlap the querying object's: an object whose cube reaches the query's
// has its centre within the widened square, so in one of those cells.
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
// tracers climbing to one point does not meet itself.  Each kind has a
// bucket table of its own, so that a query passing over the second kind
// reads none of its entries in the buckets of the first.
//
// Objects are known by their place in the walk (the rank); the answers come
// sorted by rank, nearest above first, which is the order the key window
// gives.  Nothing depends on addresses.
//
// Each object is entered with its sweep key, and a query may be limited to
// the objects entered with keys below the querying object's far end (the
// sweep's key window drops the others anyway).  The walk enters objects by
// falling key, and every list of the broad phase (a bucket's entries, a
// level's objects) runs from the latest entered to the earliest, so its keys
// rise along it: a limited query stops at the first key at or above the
// limit, and each bucket link carries the key of the entry it leads to, so
// that the entries of objects far above the walk are not even read.  The
// buckets, their lists cut short, then cost what the objects near the walk
// in key cost, however large the scene, and the bucket table stays small.
// When an object is entered with a key above the one before (a walk that
// did not go by falling key), the limit is applied entry by entry instead.
//
// A crowded level (a lattice of stores 3 000 units apart in cells of
// 16 384) has the cells of the level below it instead: a query there read
// some 17 entries of its cells, nearly all too far off to answer.  The
// levels are measured on two walks of every kMeasureEvery.  On the first,
// every level has its own cells, and its queries count the entries of
// their cells they read and did not answer, and their work: the cells
// visited and the links followed (or the entries walked, where a query
// takes the level's objects one by one).  A level whose queries left more
// than kCrowded entries unanswered each is crowded; on the second walk the
// crowded levels have the finer cells, and their work is counted again.
// Until the next first walk, a crowded level keeps the finer cells where
// they cost less work a query (a battery of gun sites and its tracers are
// crowded so, but cost more in the finer cells, and keep their own).
// Which cells an object stands in decides how its entry is found, not
// whether it is: the answers are the same either way.
//
// An object's entry (32 bytes, by rank) carries its key, cube, level,
// activity and whether it was an inert posed object, so that a query reads
// the entries of its cells and nothing else until it answers; the objects
// and the levels' lists stand in arrays of their own, by rank.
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
    // alone, when asked, without those of the second kind, when asked,
    // without the inert posed ones, when asked (objects that were inert,
    // posed and not moving when entered: effects), and of those entered
    // with a sweep key below `keyLimit`.  False when the heap cannot grow.
    bool Query(const CWorldObject* object, bool activeOnly = false, bool withoutApart = false,
               int64_t keyLimit = kNoKeyLimit, bool withoutInertPosed = false);
    static constexpr int64_t kNoKeyLimit = int64_t{1} << 40;
    // Ends the walk.
    void End();

    int32_t AnswerCount() const { return answerCount_; }
    int32_t Answer(int32_t i) const { return answers_[i]; }
    CWorldObject* ObjectAt(int32_t rank) const { return objects_[rank]; }
    bool ActiveAt(int32_t rank) const { return entries_[rank].active != 0; }
    bool ApartAt(int32_t rank) const { return entries_[rank].level >= kLevels; }
    int32_t Entered() const { return entered_; }
    // A bit per level that has the finer cells in this walk.
    uint64_t FinerLevels() const { return finerLevels_; }

    // Frees the arrays (the run ends).
    void Release();

private:
    // A bucket's link: the rank it leads to, -1 at the end, and that
    // object's key.
    struct Link {
        int32_t at;
        int32_t key;
    };
    struct Entry {
        Link next;       // the next object of its bucket
        int32_t key;
        int32_t x, y, z; // centre and half side of its cube when entered
        int32_t half;
        uint8_t level;
        uint8_t active;
        uint8_t inertPosed; // inert, posed and not moving when entered
    };
    // The next object of its level, and the next active one, or -1.
    struct LevelLinks {
        int32_t next;
        int32_t nextActive;
    };
    struct Level {
        int32_t count;
        int32_t activeCount;
        int32_t first;        // the level's objects, latest first
        int32_t firstActive;
        int32_t firstKey;     // their keys: the level's smallest while the
        int32_t firstActiveKey; // objects come by falling key
        int32_t largestHalf;  // of the objects entered on it
        int32_t plainCount;   // its objects not inert posed
    };
    // What the queries met on a level during a walk.
    struct LevelCount {
        uint32_t queries; // queries that visited the level
        uint64_t work;    // cells visited and links followed, or entries walked
        uint64_t missed;  // entries of the cells read and not answered
    };
    // Cells 2^kFirstShift, 2^(kFirstShift + 2), ... 2^32 across.
    static constexpr int kFirstShift = 6;
    static constexpr int kLevels = 14;
    // Two walks in this many measure the levels; a level whose queries
    // read more entries than this each, unanswered, is crowded.
    static constexpr uint32_t kMeasureEvery = 32;
    static constexpr uint32_t kCrowded = 4;

    // Each kind's bucket table stays a small part of the first-level cache
    // (8 KiB of links): the lists are cut at the key limit, so the entries of
    // objects far above the walk that share a bucket cost nothing, while a
    // table sized to the scene missed the caches on every bucket (at 10 000
    // effects 4096 buckets missed the first-level cache on twice as many
    // reads, 16 384 on four times as many, for 2 % fewer instructions).
    static constexpr uint32_t kMostBuckets = 1024;

    // Levels 0 .. kLevels - 1 are the first kind's, kLevels .. 2 kLevels - 1
    // the second kind's; the bucket, in the first kind's headCount_ links
    // or in the second kind's after them.
    uint32_t Bucket(int level, int64_t cx, int64_t cz) const;
    // Answers the object entered at `rank` when the cubes overlap.
    void Take(const Entry& e, int32_t rank, const CWorldObject* object);
    bool SortAnswers();
    // The queries' walk of the levels into the answers, counted into
    // `counts` when kCount.
    template <bool kCount>
    void QueryLevels(const CWorldObject* object, bool activeOnly, bool withoutApart, int64_t keyLimit,
                     bool withoutInertPosed, LevelCount* counts);

    Entry* entries_ = nullptr;         // by rank
    int32_t entryCapacity_ = 0;
    CWorldObject** objects_ = nullptr; // by rank
    int32_t objectCapacity_ = 0;
    LevelLinks* levelLinks_ = nullptr; // by rank
    int32_t levelLinkCapacity_ = 0;
    Link* heads_ = nullptr;       // 2 headCount_: a table for each kind
    uint32_t headCount_ = 0;      // buckets a kind, a power of two
    int32_t* answers_ = nullptr;
    int32_t answerCapacity_ = 0;
    int32_t* scratch_ = nullptr;  // the merge's second array
    int32_t scratchCapacity_ = 0;
    Level levels_[2 * kLevels] = {};
    uint64_t usedLevels_ = 0;     // bit per level that holds objects
    uint64_t finerLevels_ = 0;    // bit per level with the finer cells
    uint8_t shifts_[2 * kLevels] = {}; // log2 of each level's cells in this walk
    uint32_t walks_ = 0;          // walks begun, for the measured ones
    LevelCount own_[2 * kLevels] = {};   // the first measured walk's counts
    LevelCount finer_[2 * kLevels] = {}; // the second's
    int8_t counting_ = -1;               // 0: own_, 1: finer_, -1: none

    int32_t entered_ = 0;
    int32_t answerCount_ = 0;
    int32_t lastEntered_ = 0;
    int32_t lastKey_ = 0;         // the key of the latest object entered
    bool byFallingKey_ = true;    // every object entered so far by falling key
};

} // namespace sim
