// The scene's key-sorted rings and the sweep on a large scene, against a
// plain model of them kept in the test: the rings as ordered lists that an
// object enters by the walk from the high end down and moves in by the walk
// toward its new key, and the sweep as the key windows over those lists.
// Thousands of objects (many of one key, some large, some tracers, spread
// in x, y and z) are activated, moved, taken out of the scene, brought back
// and killed in an order drawn from a fixed seed; after every round the two
// rings hold the model's objects in the model's order, and the sweep hands
// its pair test the model's pairs in the model's order (among the pairs the
// pair test can act on), with the broad phase from the first window, from
// the first long one, and never.  Re-sorts put off and finished together
// are held to the same model.
#include "engine/core/ScenarioFixture.h"

#include "engine/core/Geometry.h"
#include "engine/core/MovingObject.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace scenariotest {
namespace {

using sim::CWorldObject;
using Order = std::vector<CWorldObject*>;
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

// The model's rings: low end first.
struct Model {
    Order active, sweep;

    // Enters from the high end and walks down to the first key not above
    // its own.
    static void Enter(Order& v, CWorldObject* o) {
        size_t j = v.size();
        while (j > 0 && v[j - 1]->sweepKey > o->sweepKey)
            --j;
        v.insert(v.begin() + static_cast<long>(j), o);
    }
    // Walks down while the key below is greater, else up while the key
    // above is smaller.
    static void Resort(Order& v, CWorldObject* o) {
        const size_t i = static_cast<size_t>(std::find(v.begin(), v.end(), o) - v.begin());
        const int32_t k = o->sweepKey;
        if (i > 0 && v[i - 1]->sweepKey > k) {
            size_t j = i - 1;
            while (j > 0 && v[j - 1]->sweepKey > k)
                --j;
            v.erase(v.begin() + static_cast<long>(i));
            v.insert(v.begin() + static_cast<long>(j), o);
        } else if (i + 1 < v.size() && v[i + 1]->sweepKey < k) {
            size_t j = i + 1;
            while (j + 1 < v.size() && v[j + 1]->sweepKey < k)
                ++j;
            v.insert(v.begin() + static_cast<long>(j + 1), o);
            v.erase(v.begin() + static_cast<long>(i));
        }
    }
    static void Leave(Order& v, CWorldObject* o) { v.erase(std::find(v.begin(), v.end(), o)); }

    void Add(CWorldObject* o) {
        Enter(active, o);
        if (!(o->flags & sim::kObjLarge))
            Enter(sweep, o);
    }
    void Move(CWorldObject* o) {
        Resort(active, o);
        if (!(o->flags & sim::kObjLarge))
            Resort(sweep, o);
    }
    void Remove(CWorldObject* o) {
        Leave(active, o);
        if (!(o->flags & sim::kObjLarge))
            Leave(sweep, o);
    }

    // The key windows over the model's SweepRing, from the high end down:
    // an object that moved or waits for a re-sort against every object above
    // it whose key is below its far end (not tracer against tracer), a
    // resting one against the window's objects there.  The dead leave both
    // rings.
    Pairs SweepPairs(uint16_t tracer) {
        const auto isTracer = [&](const CWorldObject* o) { return o->definition && o->NameAtom() == tracer; };
        Pairs pairs;
        Order window;
        for (size_t i = sweep.size(); i-- > 0;) {
            CWorldObject* o = sweep[i];
            if (o->IsDead())
                continue;
            const int64_t farEnd = int64_t{o->sweepKey} + 2 * int64_t{o->boundingRadius};
            if (o->flags & (sim::kObjResortPending | sim::kObjMoves)) {
                for (size_t j = i + 1; j < sweep.size() && sweep[j]->sweepKey < farEnd; ++j) {
                    CWorldObject* up = sweep[j];
                    if (up->IsDead() || (isTracer(o) && isTracer(up)))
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
        // The walk meets the dead of SweepRing alone (large objects stand
        // in LargeRing).
        for (CWorldObject* o : Order(sweep)) {
            if (o->IsDead())
                Remove(o);
        }
        return pairs;
    }
};

// Ids and keys, low end first.
using Listing = std::vector<std::pair<int32_t, int32_t>>;
Listing Listed(const Order& v) {
    Listing l;
    for (const CWorldObject* o : v)
        l.push_back({o->id, o->sweepKey});
    return l;
}
Listing RingOrder(const sim::SceneRing& ring) {
    Order v;
    for (CWorldObject* o = sim::RingNext(ring, ring.low); o != ring.high; o = sim::RingNext(ring, o))
        v.push_back(o);
    return Listed(v);
}

class SceneRingsTest : public StartedTest {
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

    CWorldObject* Make(bool moving, bool isTracer, bool large, const sim::WorldPoint& p, int32_t bound) {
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
        if (large)
            o->flags |= sim::kObjLarge;
        return sim::ActivateNewObject(o);
    }

    // A whole number from lo to hi, drawn from the test's seeded engine.
    int32_t Draw(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); }

    // n objects, make(i) the i-th, entered in the scene and in the model.
    template <class MakeOne>
    void Populate(int n, MakeOne make) {
        for (int i = 0; i < n; ++i) {
            CWorldObject* o = make(i);
            ASSERT_NE(o, nullptr);
            model.Add(o);
            objects.push_back(o);
            out.push_back(false);
        }
    }

    // The i-th object taken out of the scene, or brought back into it, and
    // the model with it.
    void TakeOut(size_t i) {
        sim::RemoveObjectFromScene(objects[i]);
        model.Remove(objects[i]);
        out[i] = true;
    }
    void BringBack(size_t i) {
        sim::ActivateObjectInScene(objects[i]);
        model.Add(objects[i]);
        out[i] = false;
    }

    // The object's key taken from where it stands now, the object re-sorted
    // in the rings (at once, or put off to the next FinishResorts) and in the
    // model at once: re-sorts put off must come out as the same ones made
    // one by one.
    void Rekey(CWorldObject* o, bool later = false) {
        o->sweepKey = sim::SweepKeyOf(o);
        if (later)
            sim::ResortInRingsLater(o);
        else
            sim::ResortInRings(o);
        model.Move(o);
    }

    // Both rings hold the model's objects in the model's order, ActiveRing
    // looked at first.
    ::testing::AssertionResult RingsHoldTheModel() const {
        struct Ring {
            const char* name;
            const sim::SceneRing& ring;
            const Order& order;
        };
        for (const Ring& r : {Ring{"ActiveRing", sim::Scene().activeRing, model.active},
                              Ring{"SweepRing", sim::Scene().sweepRing, model.sweep}}) {
            const Listing held = RingOrder(r.ring), wanted = Listed(r.order);
            if (held != wanted)
                return ::testing::AssertionFailure() << r.name << " holds " << ::testing::PrintToString(held)
                                                     << "\n  the model " << ::testing::PrintToString(wanted);
        }
        return ::testing::AssertionSuccess();
    }

    sim::CWorld* world = nullptr;
    uint16_t tracer = 0;
    std::mt19937 random;
    Model model;
    std::vector<CWorldObject*> objects;
    std::vector<bool> out;  // taken out of the scene by the test
};

TEST_F(SceneRingsTest, ALargeSceneKeepsTheWalksOrderAndPairs) {
    random.seed(20261218);
    // Clusters near the origin (many objects of one key), far out on both
    // sides, and one tall column (objects one above another, as tracers
    // climbing to one point).
    const sim::WorldPoint centres[] = {{0, 0, 200000}, {-300000, 0, -250000}, {150000, 0, -40000}, {40000, 0, 40000}};
    auto place = [&](int i) {
        const sim::WorldPoint& c = centres[i % 4];
        switch (i % 4) {
        case 0:  // keys within a few units: ties everywhere
            return sim::WorldPoint{c.x + Draw(-8, 8), Draw(0, 8), c.z + Draw(0, 20)};
        case 3:  // the column
            return sim::WorldPoint{c.x + Draw(-400, 400), Draw(0, 60000), c.z + Draw(-400, 400)};
        default:
            return sim::WorldPoint{c.x + Draw(-20000, 20000), Draw(-2000, 2000), c.z + Draw(-20000, 20000)};
        }
    };
    ASSERT_NO_FATAL_FAILURE(Populate(3000, [&](int i) {
        const int32_t bound = i % 211 == 0 ? Draw(50000, 200000) : i % 5 == 0 ? Draw(500, 3000) : Draw(0, 400);
        return Make(Draw(0, 2) == 0, i % 4 == 3 && Draw(0, 1) == 0, i % 37 == 0, place(i), bound);
    }));
    ASSERT_TRUE(RingsHoldTheModel());
    size_t compared = 0;
    for (int round = 0; round < 9; ++round) {
        for (size_t i = 0; i < objects.size(); ++i) {
            CWorldObject* o = objects[i];
            if (o->IsDead())
                continue;
            const int what = Draw(0, 19);
            if (out[i]) {
                // Back into the scene now and then.
                if (what < 6)
                    BringBack(i);
                continue;
            }
            if (what < 6) {
                // Moves a little or far, or stays at its key.
                const int32_t step = what == 0 ? 60000 : what == 1 ? 0 : 3000;
                o->placement.position.x += Draw(-step, step);
                o->placement.position.y += Draw(-step / 4, step / 4);
                o->placement.position.z += Draw(-step, step);
                Rekey(o);
            } else if (what == 6) {
                TakeOut(i);
            } else if (what == 7 && round > 0 && Draw(0, 20) == 0) {
                o->Kill();
            } else if (what == 8) {
                o->flags |= sim::kObjResortPending;
            }
        }
        ASSERT_TRUE(RingsHoldTheModel()) << "round " << round;
        const int32_t limits[] = {0, -1, 1000000};
        sim::SetSweepWindowLimit(limits[round % 3]);
        const Pairs expected = model.SweepPairs(tracer);
        gSeen.clear();
        sim::SweepWith(&Record);
        ASSERT_EQ(gSeen, expected) << "round " << round;
        compared += expected.size();
        // The dead went to RetiredRing, as the model let them go.
        ASSERT_TRUE(RingsHoldTheModel()) << "round " << round;
    }
    sim::SetSweepWindowLimit(-1);
    EXPECT_GT(compared, 5000u);
}

// Objects re-sorted over and over (each moved dozens of times, so that the
// index behind the rings is rebuilt in ring order again and again), some
// leaving the scene and coming back between the moves: the rings keep the
// walk's order after every round.
TEST_F(SceneRingsTest, ManyReSortsKeepTheWalksOrder) {
    random.seed(20261219);
    ASSERT_NO_FATAL_FAILURE(Populate(500, [&](int i) {
        // Half of them within a few units of one key: ties everywhere.
        const sim::WorldPoint p = i % 2 == 0 ? sim::WorldPoint{Draw(-8, 8), 0, 100000 + Draw(0, 20)}
                                             : sim::WorldPoint{Draw(-30000, 30000), 0, 100000 + Draw(-30000, 30000)};
        return Make(false, false, i % 23 == 0, p, Draw(0, 400));
    }));
    for (int round = 0; round < 40; ++round) {
        for (size_t i = 0; i < objects.size(); ++i) {
            CWorldObject* o = objects[i];
            const int what = Draw(0, 29);
            if (out[i]) {
                if (what < 10)
                    BringBack(i);
            } else if (what == 0) {
                TakeOut(i);
            } else {
                const int32_t step = what == 1 ? 30000 : what == 2 ? 0 : 40;
                o->placement.position.x += Draw(-step, step);
                o->placement.position.z += Draw(-step, step);
                Rekey(o);
            }
        }
        ASSERT_TRUE(RingsHoldTheModel()) << "round " << round;
    }
}

// Re-sorts put off and finished together leave the rings as the same
// re-sorts one by one in the order asked: a crowd around one key (keys
// rising to it, falling to it, staying at it, leaving it), far moves that
// pass most of the ring, large objects (ActiveRing alone), and objects
// asked for twice.  The share of objects moved decides whether the put-off
// re-sorts are merged in one pass or made one by one; both are taken.
TEST_F(SceneRingsTest, ReSortsPutOffLeaveTheOrderOfReSortsOneByOne) {
    random.seed(20261220);
    ASSERT_NO_FATAL_FAILURE(Populate(800, [&](int i) {
        const sim::WorldPoint p = i % 2 == 0 ? sim::WorldPoint{Draw(-4, 4), 0, 100000 + Draw(0, 6)}
                                             : sim::WorldPoint{Draw(-20000, 20000), 0, 100000 + Draw(-20000, 20000)};
        return Make(false, false, i % 29 == 0, p, Draw(0, 3));
    }));
    // Objects moved per round, by a share of every hundred: most of the
    // ring, a fifth, a few.
    const int shares[] = {90, 20, 2, 60, 100, 5};
    for (int round = 0; round < 24; ++round) {
        const int share = shares[round % 6];
        std::vector<CWorldObject*> asked;
        for (CWorldObject* o : objects) {
            if (Draw(0, 99) >= share)
                continue;
            const int what = Draw(0, 9);
            sim::WorldPoint& p = o->placement.position;
            if (what < 4) {  // into the crowd, or a step within it
                p = {Draw(-4, 4), 0, 100000 + Draw(0, 6)};
            } else if (what < 6) {  // far, across most of the ring
                p.x = Draw(-20000, 20000);
                p.z = 100000 + Draw(-20000, 20000);
            } else if (what < 9) {
                p.z += Draw(-50, 50);
            }  // else it stays where it is
            Rekey(o, true);
            asked.push_back(o);
            if (Draw(0, 39) == 0) {  // once more in the same walk
                p.z += Draw(-5, 5);
                Rekey(o, true);
            }
        }
        sim::FinishResorts();
        ASSERT_TRUE(RingsHoldTheModel()) << "round " << round;
        // The index behind the rings finds the places the walk would: one
        // more re-sort of each, at once, still keeps the model's order.
        for (size_t i = 0; i < asked.size(); i += 7) {
            asked[i]->placement.position.z += Draw(-30, 30);
            Rekey(asked[i]);
        }
        ASSERT_TRUE(RingsHoldTheModel()) << "round " << round;
    }
}

// Keys on both sides of zero (objects about the origin, bounds larger than
// their distance), many alike: the merge orders the movers of one key by
// the side they came from and by when they were asked, as it does for
// positive keys.  Rounds that move most of them (more movers than are
// sorted by comparison) take turns with rounds that move fewer.
TEST_F(SceneRingsTest, ReSortsPutOffOrderKeysOfBothSignsAsOneByOne) {
    random.seed(20261219);
    ASSERT_NO_FATAL_FAILURE(
        Populate(600, [&](int) { return Make(false, false, false, {Draw(-3, 3), 0, Draw(-3, 3)}, Draw(0, 6)); }));
    for (int round = 0; round < 12; ++round) {
        const int stay = round % 2 == 0 ? 3 : 7;  // of ten
        for (CWorldObject* o : objects) {
            if (Draw(0, 9) < stay)
                continue;
            o->placement.position = {Draw(-3, 3), 0, Draw(-3, 3)};
            o->boundingRadius = Draw(0, 6);
            Rekey(o, true);
        }
        sim::FinishResorts();
        ASSERT_TRUE(RingsHoldTheModel()) << "round " << round;
    }
    // The fixture holds what it is for: keys below zero and above.
    const auto negative = std::count_if(objects.begin(), objects.end(), [](const CWorldObject* o) { return o->sweepKey < 0; });
    EXPECT_GT(negative, 0);
    EXPECT_LT(negative, static_cast<std::ptrdiff_t>(objects.size()));
}

} // namespace
} // namespace scenariotest
