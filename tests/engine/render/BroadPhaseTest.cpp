// The sweep's broad phase against the key window it stands in for: on
// random scenes (objects moving and resting, waiting for a re-sort or not,
// dead, tracers, small and huge, on both sides of the axes) the sweep hands
// its pair test the same pairs, in the same order, as the window of keys
// did, among the pairs the pair test can act on (approximate distance at
// most the sum of the bounding radii).
#include "engine/core/ScenarioFixture.h"

#include "engine/core/Geometry.h"
#include "engine/core/MovingObject.h"
#include "engine/core/World.h"
#include "engine/render/BroadPhase.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace scenariotest {
namespace {

using sim::CWorldObject;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

Pairs gSeen;

bool CanMeet(const CWorldObject* a, const CWorldObject* b) {
    return sim::ApproxDistance(&a->placement.position, &b->placement.position) <=
           int64_t{a->boundingRadius} + b->boundingRadius;
}

void Record(CWorldObject* first, CWorldObject* second) {
    if (CanMeet(first, second))
        gSeen.push_back({first->id, second->id});
}

bool Tracer(const CWorldObject* o, uint16_t tracer) {
    return o->definition && o->NameAtom() == tracer;
}

// The key window: SweepRing from the high end down; an object that moved
// or waits for a re-sort is paired with every object above it whose key is
// below its far end, a resting one with the moved objects met so far that
// are.  (The network's terrain tiles play no part here.)
Pairs KeyWindowPairs(uint16_t tracer) {
    Pairs pairs;
    const sim::SceneRing& ring = sim::Scene().sweepRing;
    std::vector<CWorldObject*> window;
    for (CWorldObject* o = sim::RingPrev(ring, ring.high); o != ring.low; o = sim::RingPrev(ring, o)) {
        if (o->IsDead())
            continue;
        const int64_t farEnd = int64_t{o->sweepKey} + 2 * int64_t{o->boundingRadius};
        if (o->flags & (sim::kObjResortPending | sim::kObjMoves)) {
            for (CWorldObject* up = sim::RingNext(ring, o); up != ring.high && up->sweepKey < farEnd;
                 up = sim::RingNext(ring, up)) {
                if (up->IsDead())
                    continue;
                if (Tracer(o, tracer) && Tracer(up, tracer))
                    continue;
                if (CanMeet(o, up))
                    pairs.push_back({o->id, up->id});
            }
            window.push_back(o);
        } else {
            for (auto w = window.rbegin(); w != window.rend() && (*w)->sweepKey < farEnd; ++w) {
                if (CanMeet(*w, o))
                    pairs.push_back({(*w)->id, o->id});
            }
        }
    }
    return pairs;
}

class BroadPhaseTest : public StartedTest {
protected:
    void SetUp() override {
        StartedTest::SetUp();
        image.Child(AddStart("start21"), image.AddGroup("field", {}, 0, 0, 5000000));
        Define("probe", {}, 200, 40000, 1000000000);
        Define("tracer", {}, 200, 40000, 1000000000);
        ASSERT_TRUE(Start(0));
        world = sim::TheWorld();
        tracer = Atom("tracer");
    }

    CWorldObject* Make(bool moving, bool isTracer, const sim::WorldPoint& p, int32_t bound) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = p;
        sim::DefinitionNode* d = world->FindDefinition(Atom(isTracer ? "tracer" : "probe"));
        CWorldObject* o;
        if (moving) {
            auto* m = new sim::CMovingObject(d, world->NextDynamicId(), at);
            m->SetMoving(1);
            o = m;
        } else {
            o = world->CreateObject(d, at);
        }
        o->boundingRadius = bound;
        return sim::ActivateNewObject(o);
    }

    sim::CWorld* world = nullptr;
    uint16_t tracer = 0;
};

TEST_F(BroadPhaseTest, TheSweepTestsThePairsOfTheKeyWindowInItsOrder) {
    std::mt19937 random(20261218);
    auto draw = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    std::vector<CWorldObject*> objects;
    // Clusters on both sides of the axes and far out, so that cells of every
    // sign and size are crossed; a few objects far larger than the rest.
    const sim::WorldPoint centres[] = {{0, 0, 0}, {-300000, 0, 250000}, {150000, 0, -40000}, {-5000, 0, -600000}};
    for (int i = 0; i < 700; ++i) {
        const sim::WorldPoint& c = centres[i % 4];
        const int32_t spread = i % 4 == 3 ? 60000 : 15000;
        const sim::WorldPoint p{c.x + draw(-spread, spread), draw(-300, 300), c.z + draw(-spread, spread)};
        const int32_t bound = i % 97 == 0 ? draw(100000, 400000) : i % 5 == 0 ? draw(500, 3000) : draw(0, 400);
        CWorldObject* o = Make(draw(0, 2) == 0, draw(0, 9) == 0, p, bound);
        ASSERT_NE(o, nullptr);
        objects.push_back(o);
    }
    size_t compared = 0;
    for (int round = 0; round < 12; ++round) {
        // Some objects move (and are re-sorted), some wait for a re-sort,
        // some go.
        for (CWorldObject* o : objects) {
            if (o->IsDead())
                continue;
            if (draw(0, 3) == 0) {
                o->placement.position.x += draw(-3000, 3000);
                o->placement.position.z += draw(-3000, 3000);
                o->sweepKey = sim::SweepKeyOf(o);
                sim::ResortInRings(o);
            }
            if (draw(0, 7) == 0)
                o->flags |= sim::kObjResortPending;
            if (round > 0 && draw(0, 150) == 0)
                o->Kill();
        }
        // The broad phase from the first window, from the first long one,
        // and never.
        const int32_t limits[] = {0, -1, 1000000};
        sim::SetSweepWindowLimit(limits[round % 3]);
        const Pairs expected = KeyWindowPairs(tracer);
        gSeen.clear();
        sim::SweepWith(&Record);
        ASSERT_EQ(gSeen, expected) << "round " << round;
        compared += expected.size();
    }
    sim::SetSweepWindowLimit(-1);
    // The scenes were dense enough to compare something.
    EXPECT_GT(compared, 1000u);
}

// Pairs just within and just beyond reach along each axis, across cell
// borders (the cells are powers of two across) and at negative coordinates.
TEST_F(BroadPhaseTest, PairsAtTheEdgeOfReachAreFoundAcrossCellBorders) {
    struct Case {
        sim::WorldPoint at;     // the resting object
        sim::WorldPoint off;    // the mover, from it
        int32_t bounds[2];
        bool meet;
    };
    const Case cases[] = {
        {{1023, 0, 5000}, {300, 0, 0}, {100, 200}, true},
        {{1023, 0, 5000}, {301, 0, 0}, {100, 200}, false},
        {{-1024, 0, -20000}, {0, 0, -299}, {150, 150}, true},
        // Straight out from the origin the keys' window ends just short.
        {{-1024, 0, -20000}, {0, 0, -300}, {150, 150}, false},
        {{-1024, 0, -20000}, {0, 0, 301}, {150, 150}, false},
        {{-1, 0, 40000}, {-299, 0, 4}, {100, 200}, true},    // 299 + 4/4
        {{-1, 0, 40000}, {-300, 0, 4}, {100, 200}, false},   // 300 + 4/4
        {{65535, 0, -65536}, {2, 2, 0}, {0, 1}, false},      // 2 + 2/4 = 2
        {{65535, 0, -65536}, {1, 3, 0}, {0, 3}, true},       // 3 + 1/4 = 3
        {{-300000, 0, 300000}, {4000, 0, -4000}, {5000, 1}, true},
    };
    sim::SetSweepWindowLimit(0);
    for (const Case& c : cases) {
        CWorldObject* rest = Make(false, false, c.at, c.bounds[0]);
        const sim::WorldPoint m{c.at.x + c.off.x, c.at.y + c.off.y, c.at.z + c.off.z};
        CWorldObject* mover = Make(true, false, m, c.bounds[1]);
        ASSERT_TRUE(rest && mover);
        const Pairs expected = KeyWindowPairs(tracer);
        gSeen.clear();
        sim::SweepWith(&Record);
        EXPECT_EQ(gSeen, expected);
        const bool met = std::find(gSeen.begin(), gSeen.end(), std::make_pair(mover->id, rest->id)) != gSeen.end() ||
                         std::find(gSeen.begin(), gSeen.end(), std::make_pair(rest->id, mover->id)) != gSeen.end();
        EXPECT_EQ(met, c.meet) << c.at.x << "," << c.at.z << " + " << c.off.x << "," << c.off.y << "," << c.off.z;
        rest->Kill();
        mover->Kill();
    }
    sim::SetSweepWindowLimit(-1);
}

// The broad phase takes over in the middle of the walk, once the key
// windows walked grow long (those of huge resting objects under many
// movers); a resting object below, with a long window of its own, is still
// paired with the mover met before.
TEST_F(BroadPhaseTest, TakingOverMidWalkKeepsTheMoversMetBefore) {
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(Make(true, false, {0, 0, 510000 + 100 * i}, 10), nullptr);
    CWorldObject* mover = Make(true, false, {0, 0, 500000}, 100);
    std::vector<CWorldObject*> huge;
    for (int i = 0; i < 8; ++i)
        huge.push_back(Make(false, false, {0, 0, 690000 + i}, 200000));
    CWorldObject* rest = Make(false, false, {0, 0, 499950}, 20000);
    ASSERT_TRUE(mover && rest);
    ASSERT_TRUE(mover->sweepKey > huge[0]->sweepKey && huge[0]->sweepKey > rest->sweepKey);
    sim::SweepWith(&Record);  // clears the re-sorts the new objects wait for
    const Pairs expected = KeyWindowPairs(tracer);
    ASSERT_NE(std::find(expected.begin(), expected.end(), std::make_pair(mover->id, rest->id)), expected.end());
    gSeen.clear();
    sim::SweepWith(&Record);
    EXPECT_EQ(gSeen, expected);
}

// The broad phase keeps the sweep's own pair test: a mover resting on a wall
// far from the origin, and a pair the key window holds but the squares do
// not (objects at the same distance from the origin on opposite sides) is
// not tested.
TEST_F(BroadPhaseTest, OnlyNeighboursReachThePairTest) {
    CWorldObject* wall = Make(false, false, {0, 0, 700000}, 500);
    CWorldObject* opposite = Make(false, false, {0, 0, -700000}, 500);
    CWorldObject* mover = Make(true, false, {100, 0, 700100}, 300);
    ASSERT_TRUE(wall && opposite && mover);
    std::vector<std::pair<int32_t, int32_t>> all;
    static std::vector<std::pair<int32_t, int32_t>>* sink;
    sink = &all;
    sim::SetSweepWindowLimit(0);
    sim::SweepWith([](CWorldObject* a, CWorldObject* b) { sink->push_back({a->id, b->id}); });
    sim::SetSweepWindowLimit(-1);
    for (const auto& [a, b] : all) {
        EXPECT_FALSE((a == opposite->id && b == mover->id) || (a == mover->id && b == opposite->id));
    }
    const bool wallPair = std::find(all.begin(), all.end(), std::make_pair(mover->id, wall->id)) != all.end() ||
                          std::find(all.begin(), all.end(), std::make_pair(wall->id, mover->id)) != all.end();
    EXPECT_TRUE(wallPair);
}

// A pair test that changes the key of an object the walk has met (here it
// grows the object's bounding radius, which lowers its key) brings that
// object into the windows of objects met later, though the broad phase took
// it in with its old key: the later object is still paired with it, as the
// key window as it stands has it.
TEST_F(BroadPhaseTest, AKeyChangedDuringTheSweepStillCounts) {
    // On one axis from the origin, where the approximate distance is exact:
    // the resting object's key is just the mover's far end, its cube reaches
    // the mover's.
    CWorldObject* rest = Make(false, false, {0, 0, 100800}, 500);
    CWorldObject* near = Make(true, false, {0, 0, 100400}, 300);
    CWorldObject* mover = Make(true, false, {0, 0, 100000}, 300);
    ASSERT_TRUE(rest && near && mover);
    ASSERT_EQ(rest->sweepKey, mover->sweepKey + 2 * mover->boundingRadius);
    ASSERT_GT(near->sweepKey, mover->sweepKey);
    sim::SweepWith(&Record);  // clears the re-sorts the new objects wait for
    static CWorldObject* grows;
    static CWorldObject* by;
    grows = rest;
    by = near;
    const auto sweep = [&](int32_t limit) {
        rest->boundingRadius = 500;
        rest->sweepKey = sim::SweepKeyOf(rest);
        sim::ResortInRings(rest);
        gSeen.clear();
        sim::SetSweepWindowLimit(limit);
        sim::SweepWith([](CWorldObject* a, CWorldObject* b) {
            Record(a, b);
            if (a == by && b == grows) {
                grows->boundingRadius += 1;
                grows->sweepKey = sim::SweepKeyOf(grows);
                sim::ResortInRings(grows);
            }
        });
        sim::SetSweepWindowLimit(-1);
        return gSeen;
    };
    const Pairs windows = sweep(1000000);
    ASSERT_NE(std::find(windows.begin(), windows.end(), std::make_pair(mover->id, rest->id)), windows.end());
    EXPECT_EQ(sweep(0), windows);
}

// A pair test that takes an object the walk has met out of the scene, or
// moves it beyond a window's far end (here a mover's pair with the object
// below it does either to the one above), leaves it out of the rest of the
// windows, though the broad phase took it in as it was: the mover is not
// paired with it, as the key window walking up the ring as it stands has it.
TEST_F(BroadPhaseTest, AnObjectTakenOutOrMovedAwayDuringTheSweepIsNotPairedAfter) {
    // On one axis: the walk meets the two resting objects, then the movers;
    // the upper mover's window reaches both resting ones.
    CWorldObject* top = Make(false, false, {0, 0, 100600}, 300);
    CWorldObject* mid = Make(false, false, {0, 0, 100400}, 300);
    CWorldObject* near = Make(true, false, {0, 0, 100200}, 300);
    CWorldObject* low = Make(true, false, {0, 0, 100000}, 300);
    ASSERT_TRUE(top && mid && near && low);
    ASSERT_LT(top->sweepKey, near->sweepKey + 2 * near->boundingRadius);
    sim::SweepWith(&Record);  // clears the re-sorts the new objects wait for
    static CWorldObject* changes;
    static CWorldObject* by;
    static CWorldObject* with;
    static bool takeOut;
    changes = top;
    by = near;
    with = mid;
    const auto place = [&](int32_t z) {
        top->placement.position.z = z;
        top->sweepKey = sim::SweepKeyOf(top);
        sim::ResortInRings(top);
    };
    const auto sweep = [&](int32_t limit) {
        if (top->ring[1].next == top)
            sim::ActivateObjectInScene(top);  // back for the next sweep
        place(100600);
        sim::SweepWith(&Record);
        gSeen.clear();
        sim::SetSweepWindowLimit(limit);
        sim::SweepWith([](CWorldObject* a, CWorldObject* b) {
            Record(a, b);
            if (a != by || b != with)
                return;
            if (takeOut) {
                sim::RemoveObjectFromScene(changes);
            } else {
                // Still within reach of the mover, its key at the mover's
                // far end.
                changes->placement.position.z += 200;
                changes->sweepKey = sim::SweepKeyOf(changes);
                sim::ResortInRings(changes);
            }
        });
        sim::SetSweepWindowLimit(-1);
        return gSeen;
    };
    for (const bool out : {true, false}) {
        takeOut = out;
        const Pairs windows = sweep(1000000);
        const Pairs expected = {{near->id, mid->id}, {low->id, near->id}, {low->id, mid->id}};
        EXPECT_EQ(windows, expected) << (out ? "taken out" : "moved away");
        EXPECT_EQ(sweep(0), windows) << (out ? "taken out" : "moved away");
        EXPECT_EQ(sweep(-1), windows) << (out ? "taken out" : "moved away");
    }
}

// Large answers (a big object over a crowd, several levels, some walked
// object by object, some cell by cell) come back complete and largest rank
// first, as a plain filter of the entered objects sorted gives them.
TEST_F(BroadPhaseTest, LargeAnswersComeCompleteAndInRankOrder) {
    std::mt19937 draw(4242);
    std::vector<CWorldObject*> entered;
    const int32_t sizes[] = {10, 40, 150, 600, 2500};
    for (int i = 0; i < 1500; ++i) {
        const sim::WorldPoint p{int32_t(draw() % 40000) - 20000, int32_t(draw() % 4000),
                                int32_t(draw() % 40000) - 20000};
        CWorldObject* o = Make(false, false, p, sizes[draw() % 5]);
        ASSERT_NE(o, nullptr);
        entered.push_back(o);
    }
    sim::CBroadPhase broad;
    ASSERT_TRUE(broad.Begin(16));
    for (size_t i = 0; i < entered.size(); ++i)
        ASSERT_TRUE(broad.Enter(entered[i], i % 3 != 0, i % 7 == 0));
    struct Case {
        sim::WorldPoint at;
        int32_t bound;
        bool activeOnly;
    };
    const Case cases[] = {
        {{0, 2000, 0}, 30000, false},   // covers everything: every level walked
        {{0, 2000, 0}, 30000, true},    // the active alone
        {{5000, 1000, -3000}, 9000, false},
        {{-8000, 0, 8000}, 5000, true}, // cell by cell on the coarse levels
        {{100, 500, 100}, 3000, false},
    };
    for (const Case& c : cases) {
        CWorldObject* q = Make(false, false, c.at, c.bound);
        ASSERT_NE(q, nullptr);
        std::vector<int32_t> want;
        for (int32_t r = int32_t(entered.size()) - 1; r >= 0; --r) {
            const CWorldObject* o = entered[size_t(r)];
            if (c.activeOnly && r % 3 == 0)
                continue;
            const int64_t reach = int64_t{o->boundingRadius} + q->boundingRadius;
            const sim::WorldPoint& a = o->placement.position;
            if (std::abs(int64_t{a.x} - c.at.x) <= reach && std::abs(int64_t{a.y} - c.at.y) <= reach &&
                std::abs(int64_t{a.z} - c.at.z) <= reach)
                want.push_back(r);
        }
        ASSERT_TRUE(broad.Query(q, c.activeOnly));
        std::vector<int32_t> got;
        for (int32_t i = 0; i < broad.AnswerCount(); ++i)
            got.push_back(broad.Answer(i));
        EXPECT_GT(want.size(), 24u) << c.bound;
        EXPECT_EQ(got, want) << c.bound;
        // Into the walk after its query, as the sweep does (a new rank, so
        // the next query's stamp is new too).
        const size_t rank = entered.size();
        ASSERT_TRUE(broad.Enter(q, rank % 3 != 0, rank % 7 == 0));
        entered.push_back(q);
    }
    broad.End();
    broad.Release();
}

// A crowded lattice (objects 3 000 units apart, of half sides 800 to 2 000,
// in rows on both sides of the axes): the first walk measures the levels
// in their own cells, the second tries the finer cells on the crowded one,
// the later ones keep them (they cost its queries less), and every walk's
// queries answer what a plain filter of the objects entered before gives,
// in rank order, while the lattice drifts across the cell borders.
TEST_F(BroadPhaseTest, ACrowdedLevelsFinerCellsAnswerAsItsOwn) {
    std::mt19937 draw(777);
    std::vector<CWorldObject*> lattice;
    for (int i = 0; i < 2000; ++i) {
        const sim::WorldPoint p{(i % 20) * 3000 - 31000, (i / 20 % 10) * 3000, (i / 200) * 3000 - 14000};
        CWorldObject* o = Make(false, false, p, 800 + int32_t(draw() % 1201));
        ASSERT_NE(o, nullptr);
        lattice.push_back(o);
    }
    sim::CBroadPhase broad;
    for (int walk = 0; walk < 4; ++walk) {
        ASSERT_TRUE(broad.Begin(16));
        EXPECT_EQ(broad.FinerLevels() != 0, walk > 0) << walk;
        size_t answered = 0;
        for (size_t i = 0; i < lattice.size(); ++i) {
            const CWorldObject* q = lattice[i];
            const bool activeOnly = i % 4 == 0;
            std::vector<int32_t> want;
            for (int32_t r = int32_t(i) - 1; r >= 0; --r) {
                const CWorldObject* o = lattice[size_t(r)];
                if (activeOnly && r % 3 == 0)
                    continue;
                const int64_t reach = int64_t{o->boundingRadius} + q->boundingRadius;
                const sim::WorldPoint& a = o->placement.position;
                const sim::WorldPoint& b = q->placement.position;
                if (std::abs(int64_t{a.x} - b.x) <= reach && std::abs(int64_t{a.y} - b.y) <= reach &&
                    std::abs(int64_t{a.z} - b.z) <= reach)
                    want.push_back(r);
            }
            ASSERT_TRUE(broad.Query(q, activeOnly));
            std::vector<int32_t> got;
            for (int32_t k = 0; k < broad.AnswerCount(); ++k)
                got.push_back(broad.Answer(k));
            ASSERT_EQ(got, want) << "walk " << walk << ", object " << i;
            answered += got.size();
            ASSERT_TRUE(broad.Enter(lattice[i], i % 3 != 0));
        }
        broad.End();
        EXPECT_GT(answered, 1000u) << walk;
        for (CWorldObject* o : lattice) {
            o->placement.position.x += int32_t(draw() % 2001) - 1000;
            o->placement.position.z += int32_t(draw() % 2001) - 1000;
        }
    }
    broad.Release();
}

// Objects of the sizes where an object's level changes (one unit either
// side of each step) and of sizes beyond the coarsest cells (these all
// share the last level of their kind), of both kinds, standing one unit
// either side of the cell borders of several levels, at negative
// coordinates too: every query, of each of those sizes, answers what a
// plain filter of the entered objects gives, in rank order, with and
// without the second kind.
TEST_F(BroadPhaseTest, ObjectsAtEveryLevelStepAndBeyondTheCoarsestCellsAnswerExactly) {
    std::vector<int32_t> halves{0, 1};
    for (int step = 3; step <= 27; step += 2) {
        halves.push_back((int32_t{1} << step) - 1);
        halves.push_back(int32_t{1} << step);
    }
    for (const int32_t huge : {(int32_t{1} << 29) - 1, int32_t{1} << 29, int32_t{1} << 30, 0x7FFFFFF0})
        halves.push_back(huge);
    // Cell borders of the levels of 64, 1024 and 65 536 units, and a unit
    // either side.
    const int32_t borders[] = {-65536, -1024, -64, 0, 64, 1024, 65536};
    std::mt19937 draw(7331);
    const auto near = [&] {
        return borders[draw() % std::size(borders)] + static_cast<int32_t>(draw() % 3) - 1;
    };
    std::vector<CWorldObject*> entered;
    std::vector<bool> apart;
    for (int i = 0; i < 1200; ++i) {
        // Small ones mostly, so that the fine levels hold crowds.
        const size_t pick = i % 4 == 0 ? draw() % halves.size() : draw() % 8;
        CWorldObject* o = Make(false, false, {near(), static_cast<int32_t>(draw() % 200), near()}, halves[pick]);
        ASSERT_NE(o, nullptr);
        entered.push_back(o);
        apart.push_back(i % 5 == 0);
    }
    sim::CBroadPhase broad;
    ASSERT_TRUE(broad.Begin(16));
    for (size_t i = 0; i < entered.size(); ++i)
        ASSERT_TRUE(broad.Enter(entered[i], true, apart[i]));
    size_t answered = 0;
    for (const int32_t half : halves) {
        CWorldObject* q = Make(false, false, {near(), 100, near()}, half);
        ASSERT_NE(q, nullptr);
        for (const bool withoutApart : {false, true}) {
            std::vector<int32_t> want;
            for (int32_t r = int32_t(entered.size()) - 1; r >= 0; --r) {
                const CWorldObject* o = entered[size_t(r)];
                const int64_t reach = int64_t{o->boundingRadius} + half;
                const sim::WorldPoint& a = o->placement.position;
                const sim::WorldPoint& b = q->placement.position;
                if (std::abs(int64_t{a.x} - b.x) <= reach && std::abs(int64_t{a.y} - b.y) <= reach &&
                    std::abs(int64_t{a.z} - b.z) <= reach && !(withoutApart && apart[size_t(r)]))
                    want.push_back(r);
            }
            ASSERT_TRUE(broad.Query(q, false, withoutApart));
            std::vector<int32_t> got;
            for (int32_t i = 0; i < broad.AnswerCount(); ++i)
                got.push_back(broad.Answer(i));
            EXPECT_EQ(got, want) << half << " " << withoutApart;
            EXPECT_FALSE(want.empty()) << half;
            answered += want.size();
        }
        q->Kill();
    }
    EXPECT_GT(answered, 10000u);
    broad.Release();
}

// A crowd of both kinds in one small area (tracers among small objects, a
// few larger ones): a query answers the second kind only when asked, and
// the same objects however its level is walked: cell by cell with few
// cells, object by object when its cells reach the kind's bucket count,
// and when they outnumber the level's objects.
TEST_F(BroadPhaseTest, CrowdsOfBothKindsAnswerAlikeHoweverTheLevelIsWalked) {
    std::mt19937 draw(5150);
    const auto in = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(draw); };
    std::vector<CWorldObject*> entered;
    std::vector<bool> apart;
    for (int i = 0; i < 3000; ++i) {
        const sim::WorldPoint p{in(-2500, 2500), in(0, 600), in(-2500, 2500)};
        const bool second = i % 3 != 0;
        const int32_t bound = i % 50 == 0 ? in(200, 900) : in(0, 30);
        CWorldObject* o = Make(false, false, p, bound);
        ASSERT_NE(o, nullptr);
        entered.push_back(o);
        apart.push_back(second);
    }
    sim::CBroadPhase broad;
    ASSERT_TRUE(broad.Begin(16));
    for (size_t i = 0; i < entered.size(); ++i)
        ASSERT_TRUE(broad.Enter(entered[i], i % 4 != 0, apart[i]));
    struct Case {
        sim::WorldPoint at;
        int32_t bound;
    };
    const Case cases[] = {
        {{100, 300, -200}, 150},    // a few cells
        {{-700, 300, 900}, 300},    // about a hundred cells
        {{200, 300, 0}, 600},       // more cells than buckets, fewer than objects
        {{0, 300, 0}, 1400},        // more cells than the finest level's objects
        {{0, 300, 0}, 20000},       // more cells than objects
    };
    size_t answered = 0, passedOver = 0;
    for (const Case& c : cases) {
        CWorldObject* q = Make(false, false, c.at, c.bound);
        ASSERT_NE(q, nullptr);
        for (const bool activeOnly : {false, true}) {
            for (const bool withoutApart : {false, true}) {
                std::vector<int32_t> want;
                for (int32_t r = int32_t(entered.size()) - 1; r >= 0; --r) {
                    const CWorldObject* o = entered[size_t(r)];
                    const int64_t reach = int64_t{o->boundingRadius} + c.bound;
                    const sim::WorldPoint& a = o->placement.position;
                    if (std::abs(int64_t{a.x} - c.at.x) > reach || std::abs(int64_t{a.y} - c.at.y) > reach ||
                        std::abs(int64_t{a.z} - c.at.z) > reach || (activeOnly && r % 4 == 0))
                        continue;
                    if (withoutApart && apart[size_t(r)]) {
                        passedOver += 1;
                        continue;
                    }
                    want.push_back(r);
                }
                ASSERT_TRUE(broad.Query(q, activeOnly, withoutApart));
                std::vector<int32_t> got;
                for (int32_t i = 0; i < broad.AnswerCount(); ++i)
                    got.push_back(broad.Answer(i));
                EXPECT_EQ(got, want) << c.bound << " " << activeOnly << " " << withoutApart;
                EXPECT_FALSE(want.empty()) << c.bound;
                answered += want.size();
            }
        }
        q->Kill();
    }
    EXPECT_GT(answered, 5000u);
    EXPECT_GT(passedOver, 5000u);
    broad.Release();
}

// Levels whose objects stand in layers and clusters apart (sparks near the
// ground, debris far above, a few far out to the side): a query at a layer's
// edge misses nothing and takes nothing more, where its cube reaches an
// object's by one unit less, exactly, or one unit more.
TEST_F(BroadPhaseTest, QueriesAtTheEdgesOfLayersAndClustersMissNothing) {
    std::mt19937 draw(1219);
    const auto in = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(draw); };
    struct Layer {
        sim::WorldPoint centre;
        int32_t spread, height, smallest, largest;
    };
    const Layer layers[] = {
        {{0, 0, 0}, 8000, 300, 0, 120},              // sparks on the ground
        {{2000, 40000, -1000}, 8000, 20000, 100, 400}, // debris high above
        {{-90000, 100, 70000}, 3000, 100, 100, 400},   // beside the others
        {{0, -20000, 0}, 4000, 500, 1500, 2500},       // below, larger
    };
    std::vector<CWorldObject*> entered;
    // Each layer's two far corners hold one of its largest objects, so that
    // the objects at the edges of its extent in x, y and z are those of its
    // level's largest half side.
    std::vector<CWorldObject*> corners;
    for (const Layer& l : layers) {
        for (const int32_t side : {-1, 1}) {
            const sim::WorldPoint p{l.centre.x + side * l.spread, l.centre.y + (side > 0 ? l.height : 0),
                                    l.centre.z + side * l.spread};
            corners.push_back(Make(false, false, p, l.largest));
            ASSERT_NE(corners.back(), nullptr);
            entered.push_back(corners.back());
        }
    }
    for (int i = 0; i < 1200; ++i) {
        const Layer& l = layers[i % 4];
        const sim::WorldPoint p{l.centre.x + in(-l.spread, l.spread), l.centre.y + in(0, l.height),
                                l.centre.z + in(-l.spread, l.spread)};
        CWorldObject* o = Make(false, false, p, in(l.smallest, l.largest));
        ASSERT_NE(o, nullptr);
        entered.push_back(o);
    }
    sim::CBroadPhase broad;
    ASSERT_TRUE(broad.Begin(16));
    for (size_t i = 0; i < entered.size(); ++i)
        ASSERT_TRUE(broad.Enter(entered[i], i % 3 != 0));
    // Each query stands next to an entered object (every other one a
    // corner), its cube reaching that one's by a unit less, exactly, or a
    // unit more, along one axis.
    size_t answered = 0;
    for (int i = 0; i < 600; ++i) {
        const std::vector<CWorldObject*>& from = i % 2 == 0 ? corners : entered;
        const CWorldObject* o = from[size_t(in(0, int32_t(from.size()) - 1))];
        const int32_t bound = in(0, 3) == 0 ? in(1000, 30000) : in(0, 300);
        const int64_t reach = int64_t{o->boundingRadius} + bound + in(-1, 1);
        const int axis = in(0, 2);
        const int64_t sign = in(0, 1) ? 1 : -1;
        sim::WorldPoint at = o->placement.position;
        (axis == 0 ? at.x : axis == 1 ? at.y : at.z) += static_cast<int32_t>(sign * reach);
        CWorldObject* q = Make(false, false, at, bound);
        ASSERT_NE(q, nullptr);
        const bool activeOnly = i % 4 == 3;
        std::vector<int32_t> want;
        for (int32_t r = int32_t(entered.size()) - 1; r >= 0; --r) {
            const CWorldObject* e = entered[size_t(r)];
            const int64_t most = int64_t{e->boundingRadius} + bound;
            const sim::WorldPoint& a = e->placement.position;
            if ((!activeOnly || r % 3 != 0) && std::abs(int64_t{a.x} - at.x) <= most &&
                std::abs(int64_t{a.y} - at.y) <= most && std::abs(int64_t{a.z} - at.z) <= most)
                want.push_back(r);
        }
        ASSERT_TRUE(broad.Query(q, activeOnly));
        std::vector<int32_t> got;
        for (int32_t k = 0; k < broad.AnswerCount(); ++k)
            got.push_back(broad.Answer(k));
        EXPECT_EQ(got, want) << "query " << i << " at " << at.x << "," << at.y << "," << at.z << " bound " << bound;
        answered += want.size();
        q->Kill();
    }
    // Many queries reached something (those a unit short of their object
    // mostly did not).
    EXPECT_GT(answered, 200u);
    broad.Release();
}

// A query limited in key answers the objects entered with keys below the
// limit, whether the objects came by falling key (the lists are cut where
// their keys reach the limit) or in any order (each key compared).
TEST_F(BroadPhaseTest, KeyLimitedAnswersAreThoseEnteredBelowTheLimit) {
    std::mt19937 draw(977);
    std::vector<CWorldObject*> objects;
    for (int i = 0; i < 800; ++i) {
        const sim::WorldPoint p{int32_t(draw() % 30000) - 15000, int32_t(draw() % 3000),
                                int32_t(draw() % 30000) + 200000};
        CWorldObject* o = Make(false, false, p, int32_t(draw() % 2000));
        ASSERT_NE(o, nullptr);
        objects.push_back(o);
    }
    // A query over a few cells of each level, and one over them all (each
    // level walked object by object).
    CWorldObject* const queries[] = {Make(false, false, {0, 1500, 215000}, 8000),
                                     Make(false, false, {0, 1500, 215000}, 300000)};
    for (CWorldObject* q : queries)
        ASSERT_NE(q, nullptr);
    std::vector<int32_t> keys;
    for (const CWorldObject* o : objects)
        keys.push_back(o->sweepKey);
    std::nth_element(keys.begin(), keys.begin() + keys.size() / 2, keys.end());
    const int64_t middleKey = keys[keys.size() / 2];
    for (const auto& [q, fallingKey] : {std::pair{queries[0], true}, std::pair{queries[0], false},
                                        std::pair{queries[1], true}, std::pair{queries[1], false}}) {
        std::vector<CWorldObject*> entered = objects;
        if (fallingKey)
            std::stable_sort(entered.begin(), entered.end(),
                             [](const CWorldObject* a, const CWorldObject* b) { return a->sweepKey > b->sweepKey; });
        sim::CBroadPhase broad;
        ASSERT_TRUE(broad.Begin(16));
        for (size_t i = 0; i < entered.size(); ++i)
            ASSERT_TRUE(broad.Enter(entered[i], i % 2 == 0));
        // The limits, and whether objects within reach have keys below
        // them (the large query's own key lies far below the crowd's).
        const struct {
            int64_t limit;
            bool reached;
        } limits[] = {{q->sweepKey, false},
                      {int64_t{q->sweepKey} + 2 * q->boundingRadius, true},
                      {int64_t{q->sweepKey} + 12000, q == queries[0]},
                      {middleKey, true},
                      {sim::CBroadPhase::kNoKeyLimit, true}};
        for (const auto& [limit, reached] : limits) {
            for (const bool activeOnly : {false, true}) {
                std::vector<int32_t> want;
                for (int32_t r = int32_t(entered.size()) - 1; r >= 0; --r) {
                    const CWorldObject* o = entered[size_t(r)];
                    const int64_t reach = int64_t{o->boundingRadius} + q->boundingRadius;
                    const sim::WorldPoint& a = o->placement.position;
                    const sim::WorldPoint& b = q->placement.position;
                    if ((!activeOnly || r % 2 == 0) && o->sweepKey < limit &&
                        std::abs(int64_t{a.x} - b.x) <= reach && std::abs(int64_t{a.y} - b.y) <= reach &&
                        std::abs(int64_t{a.z} - b.z) <= reach)
                        want.push_back(r);
                }
                ASSERT_TRUE(broad.Query(q, activeOnly, false, limit));
                std::vector<int32_t> got;
                for (int32_t i = 0; i < broad.AnswerCount(); ++i)
                    got.push_back(broad.Answer(i));
                EXPECT_EQ(got, want) << q->boundingRadius << " " << fallingKey << " " << limit << " " << activeOnly;
                if (reached) {
                    EXPECT_FALSE(want.empty());
                }
            }
        }
        broad.Release();
    }
}

// A mover that survives what it meets; when hit it clears the inert mark of
// the object it is told of (hit code may change what any object is).
class CWakingMover : public sim::CMovingObject {
public:
    using CMovingObject::CMovingObject;
    int16_t OnHit(CWorldObject*, const sim::WorldPoint*, const sim::ShortVector*, uint16_t, uint8_t) override {
        if (wakes)
            wakes->flags &= ~uint32_t{sim::kObjInert};
        return 1;
    }
    CWorldObject* wakes = nullptr;
};

class InertPosedTest : public BroadPhaseTest {
protected:
    CWorldObject* MakeMover(const sim::WorldPoint& p, int32_t bound) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = p;
        auto* m = new CWakingMover(world->FindDefinition(Atom("probe")), world->NextDynamicId(), at);
        m->SetMoving(1);
        m->boundingRadius = bound;
        return sim::ActivateNewObject(m);
    }
    // An effect's marks: inert, its shape posed every move, not moving.
    CWorldObject* MakeInertPosed(const sim::WorldPoint& p, int32_t bound) {
        CWorldObject* o = Make(false, false, p, bound);
        if (o)
            o->flags |= sim::kObjInert | sim::kObjDynamicPose;
        return o;
    }
    // The calls the sweep's own pair test made (pairs, nests, collisions),
    // by the key windows or by the broad phase from the first object on.
    std::vector<std::string> Sweep(bool broad) {
        hooks.pairs.clear();
        sim::SetSweepWindowLimit(broad ? 0 : 1000000);
        sim::SweepScene();
        sim::SetSweepWindowLimit(-1);
        return hooks.pairs;
    }
};

// The sweep's own pair test does nothing for a mover and an inert posed
// object that does not move; the broad phase leaves those out of a mover's
// answers.  The same scene made twice, of movers among effects and resting
// hosts (some effects within movers' reach, some nested in hosts by the
// first sweep): the broad phase makes the calls the key windows make, in
// their order, on the first sweep and on the next.
TEST_F(InertPosedTest, MoversPassOverEffectsAsTheKeyWindowsDo) {
    // The calls of two sweeps, with the objects named by their place in
    // the scene's making.
    const auto fly = [&](bool broad, size_t* reached) {
        std::mt19937 random(20261221);
        auto draw = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
        std::vector<CWorldObject*> made, movers, effects;
        // Movers on a lattice 4 000 apart, so that no two meet; effects and
        // resting objects strewn among them, some of the resting ones hosts.
        for (int i = 0; i < 64; ++i) {
            CWorldObject* m = MakeMover({-16000 + 4000 * (i % 8), draw(0, 200), 150000 + 4000 * (i / 8)}, 1200);
            EXPECT_NE(m, nullptr);
            made.push_back(m);
            movers.push_back(m);
        }
        for (int i = 0; i < 400; ++i) {
            const sim::WorldPoint p{draw(-18000, 14000), draw(0, 400), draw(148000, 180000)};
            if (i % 3 == 0) {
                CWorldObject* host = Make(false, false, p, draw(600, 1500));
                EXPECT_NE(host, nullptr);
                if (i % 2 == 0) {
                    host->flags |= sim::kObjCanHostGuests;
                    host->radius = 2000;
                    host->nearRange += 4000;
                }
                made.push_back(host);
            } else {
                CWorldObject* e = MakeInertPosed(p, draw(10, 300));
                EXPECT_NE(e, nullptr);
                e->radius = 10;
                made.push_back(e);
                effects.push_back(e);
            }
        }
        *reached = 0;
        for (const CWorldObject* m : movers)
            for (const CWorldObject* e : effects)
                *reached += CanMeet(m, e);
        std::vector<std::string> calls = Sweep(broad);
        const std::vector<std::string> next = Sweep(broad);
        calls.push_back("next");
        calls.insert(calls.end(), next.begin(), next.end());
        for (std::string& call : calls) {
            for (size_t i = 0; i < made.size(); ++i) {
                const std::string id = std::to_string(made[i]->id);
                for (size_t at = call.find(id); at != std::string::npos; at = call.find(id, at + 1))
                    call.replace(at, id.size(), "#" + std::to_string(i));
            }
        }
        // The scene goes before the next is made.
        for (CWorldObject* o : made)
            o->Kill();
        Sweep(false);
        return calls;
    };
    size_t reached = 0, again = 0;
    const std::vector<std::string> windows = fly(false, &reached);
    const std::vector<std::string> broad = fly(true, &again);
    ASSERT_GT(reached, 100u) << "the movers' pair tests meet effects";
    ASSERT_EQ(again, reached);
    const auto has = [&](const char* call) {
        return std::any_of(windows.begin(), windows.end(), [&](const std::string& c) { return c.rfind(call, 0) == 0; });
    };
    ASSERT_TRUE(has("pair ") && has("nest ")) << "movers paired with resting objects, effects nested in hosts";
    ASSERT_FALSE(has("collide ")) << "no two movers meet";
    EXPECT_EQ(broad, windows);
}

// Once a collision has run hit code in the walk, an effect met before may
// no longer be inert: a mover met after it is tested with it again.  On one
// axis from the origin the walk meets the effect, then the two movers that
// collide (the hit wakes the effect), then a large mover over the effect.
TEST_F(InertPosedTest, AfterACollisionMoversAreTestedWithEffectsMetBefore) {
    CWorldObject* effect = MakeInertPosed({0, 0, 100000}, 10);
    CWorldObject* first = MakeMover({30000, 0, 92300}, 50);
    CWorldObject* second = MakeMover({30000, 0, 92320}, 50);
    CWorldObject* over = MakeMover({0, 0, 100000}, 5000);
    ASSERT_TRUE(effect && first && second && over);
    ASSERT_GT(effect->sweepKey, first->sweepKey);
    ASSERT_GT(std::min(first->sweepKey, second->sweepKey), over->sweepKey);
    static_cast<CWakingMover*>(first)->wakes = effect;
    static_cast<CWakingMover*>(second)->wakes = effect;
    const std::vector<std::string> calls = Sweep(true);
    const auto made = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
    const std::string a = std::to_string(over->id), b = std::to_string(effect->id);
    EXPECT_EQ(effect->flags & sim::kObjInert, 0u) << "the collision woke the effect";
    EXPECT_TRUE(made("collide " + a + " " + b) || made("collide " + b + " " + a)) << ::testing::PrintToString(calls);
}

} // namespace
} // namespace scenariotest
