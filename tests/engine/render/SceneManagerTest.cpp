// The scene manager: activation by an eyepoint's reach as it moves, the
// rebuild thresholds, dormant and retired objects, the tick walk and the
// sweep's pair tests.
#include "engine/core/ScenarioFixture.h"

#include "engine/game/EngineExports.h"
#include "engine/core/Geometry.h"
#include "engine/core/Heap.h"
#include "engine/core/MovingObject.h"
#include "engine/core/World.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace scenariotest {
namespace {

using sim::CWorldObject;

// Ids of the field: WORLD 1, the start 2, the field group 3, then the posts.
constexpr int32_t kFirstPost = 4;
constexpr int32_t kPostNear = 40000;
constexpr int32_t kPostFar = 80000;

class SceneTest : public StartedTest {
protected:
    // Posts along +z at the given distances from the origin.
    void StartField(const std::vector<int32_t>& posts) {
        const uint32_t start = AddStart("start21");
        const uint32_t field = image.AddGroup("field", {}, 0, 0, 5000000);
        image.Child(start, field);
        const uint32_t post = Define("post", {}, 100, kPostNear, kPostFar);
        for (int32_t z : posts)
            image.Child(field, post, worldtest::ImageBuilder::At(0, 0, z));
        Define("probe", {}, 200, 40000, 1000000000);
        Define("tracer", {}, 200, 40000, 1000000000);
        postCount = static_cast<int>(posts.size());
        ASSERT_TRUE(Start(0));
    }

    // The scripted eyepoint: in use, with a view, holding the main slot.
    sim::CEyepoint* MakeEye(int32_t z) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position.z = z;
        eye = new sim::CEyepoint(&at);
        eye->AddUser();
        eye->SetView(new sim::CEngineView());
        eye->SetActive(1);
        return eye;
    }

    void MoveEyeTo(int32_t z) {
        eye->placement.position.z = z;
    Tick();
    }
    void Tick() { SIM_ProcessEvent(0, 1, nullptr, 0); }

    // The posts in the scene (in ActiveRing, holding the eyepoint's bit).
    std::vector<int32_t> ActivePosts() {
        std::vector<int32_t> ids;
        for (int i = 0; i < postCount; ++i) {
            CWorldObject* p = Object(kFirstPost + i);
            if (p && sim::InRing(sim::Scene().activeRing, p) && (p->eyepointMask & eye->maskBit) &&
                (p->flags & sim::kObjActive))
                ids.push_back(kFirstPost + i);
        }
        return ids;
    }

    CWorldObject* Probe(const char* name, int32_t z = 0) {
        sim::CWorld* world = sim::TheWorld();
        sim::Placement at = sim::kIdentityPlacement;
        at.position.z = z;
        return world->CreateObject(world->FindDefinition(Atom(name)), at);
    }

    sim::CEyepoint* eye = nullptr;
    int postCount = 0;
};

// Ids of the posts whose distance minus far range is at most 52800 from z.
std::vector<int32_t> InReach(const std::vector<int32_t>& posts, int32_t z) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < posts.size(); ++i) {
        if (std::abs(posts[i] - z) - kPostFar <= 52800)
            ids.push_back(kFirstPost + static_cast<int32_t>(i));
    }
    return ids;
}

TEST_F(SceneTest, ObjectsEnterAndLeaveAsTheEyepointMoves) {
    const std::vector<int32_t> posts = {0, 150000, 300000, 450000, 600000, 750000};
    StartField(posts);
    MakeEye(0);
    Tick();
    EXPECT_EQ(ActivePosts(), InReach(posts, 0));
    // Steps of 50000: every step rebuilds in full.
    for (int32_t z = 50000; z <= 800000; z += 50000) {
        MoveEyeTo(z);
        EXPECT_EQ(ActivePosts(), InReach(posts, z)) << "eye at " << z;
    }
    // And back again: the posts come out of the dormant list.
    for (int32_t z = 750000; z >= 0; z -= 50000) {
        MoveEyeTo(z);
        EXPECT_EQ(ActivePosts(), InReach(posts, z)) << "eye at " << z;
    }
}

TEST_F(SceneTest, ReachEndsAtExactlyTheMargin) {
    const int32_t edge = kPostFar + 52800;
    StartField({300000});
    MakeEye(300000 - edge - 50000);
    Tick();
    EXPECT_TRUE(ActivePosts().empty());
    MoveEyeTo(300000 - edge - 1);
    EXPECT_TRUE(ActivePosts().empty());
    // Less than 39600 of travel since the last full rebuild: only the near
    // lists are renewed.
    MoveEyeTo(300000 - edge - 1 + 39599);
    EXPECT_TRUE(ActivePosts().empty());
    // Back to the edge from far enough away.
    MoveEyeTo(300000 - edge - 100000);
    MoveEyeTo(300000 - edge);
    EXPECT_EQ(ActivePosts(), (std::vector<int32_t>{kFirstPost}));
}

TEST_F(SceneTest, TravelOf39600RebuildsAnd39599DoesNot) {
    StartField({200000});
    const int32_t reachFrom = 200000 - kPostFar - 52800;  // the post is in reach from here on
    MakeEye(reachFrom - 39600);
    Tick();
    EXPECT_TRUE(ActivePosts().empty());
    MoveEyeTo(reachFrom - 1);  // 39599 since the rebuild
    EXPECT_TRUE(ActivePosts().empty());
    EXPECT_EQ(eye->rebuildPosition.z, reachFrom - 39600);
    MoveEyeTo(reachFrom);      // 39600
    EXPECT_EQ(ActivePosts(), (std::vector<int32_t>{kFirstPost}));
    EXPECT_EQ(eye->rebuildPosition.z, reachFrom);
}

TEST_F(SceneTest, AnEyepointActivatedBeforeTheFirstTickHidesNothingOutsideAGroup) {
    // A post where the eye stands (draw key 0) and one 1000 away, both
    // within their near range; no group hides either.
    StartField({0, 1000});
    ASSERT_NE(sim::CurrentScenario(), nullptr);
    ASSERT_EQ(sim::CurrentScenario()->tick, 0u);
    MakeEye(0);
    const auto nearIds = [this] {
        std::vector<int32_t> ids;
        for (CWorldObject* o : eye->nearList)
            ids.push_back(o->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<int32_t> both = {kFirstPost, kFirstPost + 1};
    EXPECT_EQ(nearIds(), both) << "activated before the first tick";
    EXPECT_EQ(eye->hidden.Count(), 0);
    // The first tick and a short move after it do no full rebuild: the lists
    // the activation made stay.
    Tick();
    MoveEyeTo(4000);
    EXPECT_EQ(nearIds(), both) << "after the first tick";
    EXPECT_EQ(eye->hidden.Count(), 0);
}

TEST_F(SceneTest, NewObjectsStayOnlyWithinReach) {
    StartField({});
    MakeEye(0);
    Tick();
    // Out of every reach, a dynamic object is destroyed and deleted.
    CWorldObject* far = Probe("post", 500000);
    const int32_t farId = far->id;
    EXPECT_EQ(sim::ActivateNewObject(far), nullptr);
    EXPECT_EQ(Object(farId), nullptr);
    // Within reach it enters the scene; the always present enter anyway.
    CWorldObject* near = Probe("post", 100000);
    EXPECT_EQ(sim::ActivateNewObject(near), near);
    EXPECT_TRUE(sim::InRing(sim::Scene().activeRing, near));
    EXPECT_TRUE(sim::InRing(sim::Scene().sweepRing, near));
    CWorldObject* always = Probe("probe", 5000000);
    EXPECT_EQ(sim::ActivateNewObject(always), always);
    // CanPlaceNear answers the same.
    const sim::WorldPoint at{0, 0, 132800};
    const sim::WorldPoint beyond{0, 0, 132801};
    const sim::DefinitionNode* post = sim::TheWorld()->FindDefinition(Atom("post"));
    EXPECT_EQ(sim::CanPlaceNear(&at, post), 1);
    EXPECT_EQ(sim::CanPlaceNear(&beyond, post), 0);
}

// CanPlaceNear answers from an index of the eyepoints once there are many:
// the same answers as trying every eyepoint, for eyepoints and points
// anywhere (beyond the index's box too, where the differences overflow), as
// eyepoints are made, rebuilt elsewhere and deleted.
TEST_F(SceneTest, CanPlaceNearWithManyEyepointsAnswersAsTheWalkOverAll) {
    StartField({});
    const sim::DefinitionNode* post = sim::TheWorld()->FindDefinition(Atom("post"));
    ASSERT_NE(post, nullptr);
    std::mt19937 random(33);
    auto coordinate = [&random]() -> int32_t {
        switch (random() % 4) {
        case 0: return static_cast<int32_t>(random() % 400001) - 200000;
        case 1: return static_cast<int32_t>(random() % 4000001) - 2000000;
        case 2: return static_cast<int32_t>(random());  // anywhere, overflowing differences
        default: return (random() & 1) ? (1 << 29) - 1 + static_cast<int32_t>(random() % 3)
                                       : -(1 << 29) + 1 - static_cast<int32_t>(random() % 3);
        }
    };
    auto point = [&]() { return sim::WorldPoint{coordinate(), coordinate(), coordinate()}; };
    auto walk = [](const sim::WorldPoint& p, int32_t range) {
        for (const sim::CEyepoint* e : sim::EyepointList())
            if (static_cast<int64_t>(sim::ApproxDistance(&e->rebuildPosition, &p)) - range <= sim::kReachMargin)
                return 1;
        return 0;
    };
    std::vector<sim::CEyepoint*> eyes;
    int hits = 0, asked = 0;
    for (int round = 0; round < 60; ++round) {
        if (eyes.size() < 40) {
            const sim::WorldPoint at = point();
            sim::Placement p = sim::kIdentityPlacement;
            p.position = at;
            eyes.push_back(new sim::CEyepoint(&p));
            // Some stand where they were made, as after a full rebuild.
            if (random() & 1) {
                eyes.back()->rebuildPosition = at;
                sim::NoteEyepointPlaceChanged();
            }
        } else {
            const size_t i = random() % eyes.size();
            delete eyes[i];
            eyes.erase(eyes.begin() + static_cast<std::ptrdiff_t>(i));
        }
        for (int q = 0; q < 200; ++q) {
            sim::WorldPoint p = point();
            // Points near an eyepoint too, at the edge of reach.
            if ((q & 3) == 0 && !eyes.empty()) {
                p = eyes[random() % eyes.size()]->rebuildPosition;
                p.x += static_cast<int32_t>(random() % 270000) - 135000;
            } else if ((q & 3) == 1 && !eyes.empty()) {
                // Exactly at the edge of reach, one short of it and one past it.
                p = eyes[random() % eyes.size()]->rebuildPosition;
                const int32_t edge = kPostFar + sim::kReachMargin + static_cast<int32_t>(random() % 3) - 1;
                p.x += (random() & 1) ? edge : -edge;
            }
            const int16_t got = sim::CanPlaceNear(&p, post);
            ASSERT_EQ(got, walk(p, kPostFar)) << "round " << round << " at " << p.x << "," << p.y << "," << p.z;
            hits += got;
            ++asked;
        }
    }
    EXPECT_GT(hits, asked / 20) << "the cases reach some eyepoint";
    EXPECT_LT(hits, asked) << "and miss others";
    for (sim::CEyepoint* e : eyes)
        delete e;
}

TEST_F(SceneTest, ADeadObjectInUseWaitsUntilItsLastUserLetsGo) {
    StartField({});
    MakeEye(0);
    Tick();
    CWorldObject* o = Probe("post", 1000);
    ASSERT_EQ(sim::ActivateNewObject(o), o);
    o->useCount = 1;
    o->Kill();
    Tick();  // the sweep retires it
    EXPECT_TRUE(sim::InRing(sim::Scene().retiredRing, o));
    MoveEyeTo(40000);  // the next rebuild takes it into the dormant list
    auto& dormant = sim::Scene().dormant;
    EXPECT_GE(dormant.IndexOf(o), 0);
    MoveEyeTo(80000);
    EXPECT_GE(dormant.IndexOf(o), 0);
    o->useCount = 0;
    MoveEyeTo(120000);
    EXPECT_LT(dormant.IndexOf(o), 0);
}

TEST_F(SceneTest, AHundredRetiredObjectsForceAFullRebuild) {
    StartField({});
    MakeEye(0);
    Tick();
    for (int i = 0; i < sim::kRetireThreshold; ++i) {
        CWorldObject* o = Probe("post", 1000 + i);
    ASSERT_EQ(sim::ActivateNewObject(o), o);
        o->Kill();
    }
    Tick();
    EXPECT_EQ(sim::Scene().removalCount, sim::kRetireThreshold);
    // Without the reset this small offset would leave the next rebuild a
    // near one.
    eye->farReference.x = 1000;
    Tick();
    EXPECT_EQ(sim::Scene().removalCount, 0);
    EXPECT_EQ(eye->farReference.x, 0);
}

// A moving object that makes another when it ticks, and counts its ticks.
class CSpawner final : public sim::CMovingObject {
public:
    using CMovingObject::CMovingObject;
    void Tick() override {
        ++ticks;
        if (spawn) {
            spawn = false;
            sim::CWorld* world = sim::TheWorld();
            child = new CSpawner(Definition(), world->NextDynamicId(), placement);
            sim::ActivateNewObject(child);
        }
    }
    int ticks = 0;
    bool spawn = false;
    CSpawner* child = nullptr;
};

TEST_F(SceneTest, ObjectsMadeDuringTheTickWalkTickFromTheNextTick) {
    StartField({});
    sim::CWorld* world = sim::TheWorld();
    auto* parent = new CSpawner(world->FindDefinition(Atom("probe")), world->NextDynamicId(), sim::kIdentityPlacement);
    ASSERT_EQ(sim::ActivateNewObject(parent), parent);
    parent->spawn = true;
    Tick();
    ASSERT_NE(parent->child, nullptr);
    EXPECT_EQ(parent->ticks, 1);
    EXPECT_EQ(parent->child->ticks, 0);
    Tick();
    EXPECT_EQ(parent->ticks, 2);
    EXPECT_EQ(parent->child->ticks, 1);
    // While paused nothing ticks.
    blocks.sim.runWord = zabi::kRunFrozen;
    Tick();
    EXPECT_EQ(parent->ticks, 2);
    blocks.sim.runWord = zabi::kRunRunning;
    // A dead object leaves the tick list.
    parent->child->Kill();
    Tick();
    EXPECT_EQ(parent->ticks, 3);
    EXPECT_EQ(std::count(sim::Scene().ticking.begin(), sim::Scene().ticking.end(), parent->child), 0);
}

TEST_F(SceneTest, AFullRebuildRetestsTheRangeOfObjectsThatMoveOnly) {
    StartField({});
    sim::CWorld* world = sim::TheWorld();
    sim::DefinitionNode* probe = world->FindDefinition(Atom("probe"));
    auto* still = new CSpawner(probe, world->NextDynamicId(), sim::kIdentityPlacement);
    auto* moving = new CSpawner(probe, world->NextDynamicId(), sim::kIdentityPlacement);
    ASSERT_EQ(sim::ActivateNewObject(still), still);
    ASSERT_EQ(sim::ActivateNewObject(moving), moving);
    moving->SetMoving(1);
    MakeEye(0);
    Tick();
    // A state the range test never gives, and a countdown the tick's moves
    // do not run out: only the rebuild can change them.
    for (sim::CMovingObject* m : {static_cast<sim::CMovingObject*>(still), static_cast<sim::CMovingObject*>(moving)}) {
        m->SetRangeState(1);
        m->rangeCountdown = 30000;
    }
    MoveEyeTo(50000);
    ASSERT_EQ(eye->rebuildPosition.z, 50000) << "a full rebuild";
    EXPECT_NE(moving->RangeState(), 1) << "an object that moves is tested again";
    EXPECT_LT(moving->rangeCountdown, 29999);
    EXPECT_EQ(still->RangeState(), 1) << "a moving object that does not move keeps its state";
    EXPECT_EQ(still->rangeCountdown, 30000);
}

// A moving object that takes every hit without harm: two of them meet
// tick after tick.
class CBumper final : public sim::CMovingObject {
public:
    using CMovingObject::CMovingObject;
    int16_t OnHit(CWorldObject*, const sim::WorldPoint*, const sim::ShortVector*, uint16_t, uint8_t) override {
        ++hits;
        return 1;
    }
    int hits = 0;
};

TEST_F(SceneTest, TheSweepPairsOnlyWhatCanMeet) {
    StartField({});
    // Two resting objects: paired once, while the smaller is newly placed,
    // which nests it in the larger.
    CWorldObject* host = Probe("probe", 0);
    host->radius = 1000;
    host->boundingRadius = 1125;
    host->flags |= sim::kObjCanHostGuests;
    CWorldObject* guest = Probe("probe", 10);
    ASSERT_EQ(sim::ActivateNewObject(host), host);
    ASSERT_EQ(sim::ActivateNewObject(guest), guest);
    Tick();
    Tick();
    const std::string g = std::to_string(guest->id), h = std::to_string(host->id);
    EXPECT_EQ(hooks.pairs, (std::vector<std::string>{"nest " + g + " in " + h}));

    // Two moving objects meet every tick, the larger first.
    hooks.pairs.clear();
    sim::CWorld* world = sim::TheWorld();
    sim::Placement at = sim::kIdentityPlacement;
    at.position.z = 50000;
    auto* b = new CBumper(world->FindDefinition(Atom("probe")), world->NextDynamicId(), at);
    auto* c = new CBumper(world->FindDefinition(Atom("probe")), world->NextDynamicId(), at);
    b->boundingRadius = 400;
    for (sim::CMovingObject* m : {b, c}) {
        m->SetMoving(1);
    ASSERT_EQ(sim::ActivateNewObject(m), m);
    }
    Tick();
    Tick();
    const std::string pair = "collide " + std::to_string(b->id) + " " + std::to_string(c->id);
    EXPECT_EQ(hooks.pairs, (std::vector<std::string>{pair, pair}));

    // Tracers never meet tracers.
    hooks.pairs.clear();
    b->Kill();
    c->Kill();
    at.position.z = 90000;
    sim::CMovingObject* t[2];
    for (sim::CMovingObject*& m : t) {
        m = new sim::CMovingObject(world->FindDefinition(Atom("tracer")), world->NextDynamicId(), at);
        m->SetMoving(1);
    ASSERT_EQ(sim::ActivateNewObject(m), m);
    }
    Tick();
    EXPECT_TRUE(hooks.pairs.empty());
}

TEST_F(SceneTest, AMovingObjectAgainstARestingOneBecomesACollisionPair) {
    StartField({});
    sim::CWorld* world = sim::TheWorld();
    CWorldObject* wall = Probe("probe", 0);
    ASSERT_EQ(sim::ActivateNewObject(wall), wall);
    Tick();  // the wall settles
    auto* m = new sim::CMovingObject(world->FindDefinition(Atom("probe")), world->NextDynamicId(), wall->placement);
    m->SetMoving(1);
    ASSERT_EQ(sim::ActivateNewObject(m), m);
    hooks.pairs.clear();
    Tick();
    EXPECT_EQ(hooks.pairs, (std::vector<std::string>{"pair " + std::to_string(m->id) + " " + std::to_string(wall->id)}));
    // An inert resting object is no pair for it.
    hooks.pairs.clear();
    wall->SetInert(1);
    Tick();
    EXPECT_TRUE(hooks.pairs.empty());
}

TEST_F(SceneTest, RingsStaySortedByKey) {
    StartField({});
    std::vector<CWorldObject*> objects;
    for (int32_t z : {90000, 10000, 50000, 30000, 70000}) {
        CWorldObject* o = Probe("probe", z);
    ASSERT_EQ(sim::ActivateNewObject(o), o);
        objects.push_back(o);
    }
    auto keys = [](const sim::SceneRing& ring) {
        std::vector<int32_t> k;
        for (CWorldObject* o = sim::RingNext(ring, ring.low); o != ring.high; o = sim::RingNext(ring, o))
            k.push_back(o->sweepKey);
        return k;
    };
    std::vector<int32_t> k = keys(sim::Scene().activeRing);
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    EXPECT_EQ(k.size(), objects.size());
    // A moved object is re-sorted.
    objects[0]->placement.position.z = 0;
    objects[0]->sweepKey = sim::SweepKeyOf(objects[0]);
    sim::ResortInRings(objects[0]);
    k = keys(sim::Scene().sweepRing);
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    EXPECT_EQ(sim::RingNext(sim::Scene().activeRing, sim::Scene().activeRing.low), objects[0]);
}

// A detectable object whose scan answers from a schedule: work on every
// period-th call, from the given phase; it records each call in the log.
class CScheduledScanner final : public sim::CMovingObject {
public:
    CScheduledScanner(sim::DefinitionNode* definition, int32_t id, int period, int phase,
                      std::vector<CWorldObject*>* log)
        : CMovingObject(definition, id, sim::kIdentityPlacement), period(period), phase(phase), log(log) {
        flags |= sim::kObjDetectable;
        sim::AddScanner(this);
    }
    ~CScheduledScanner() override { sim::RemoveScanner(this); }
    bool Answer() const { return calls % period == phase; }
    int16_t Senses(CWorldObject**, int16_t) override {
        const bool work = Answer();
        ++calls;
        log->push_back(this);
        return work ? 1 : 0;
    }
    int period, phase, calls = 0;
    std::vector<CWorldObject*>* log;
};

// The sensing pass against the walk over every gathered object from the
// cursor: plain detectable objects (whose scan does nothing) among
// scanners, some of which seldom or never do work, tick after tick, with
// the list shrinking under the cursor.
TEST_F(SceneTest, TheSensingPassAsksTheScannersAsTheWalkOverAllGatheredObjects) {
    StartField({});
    sim::CWorld* world = sim::TheWorld();
    sim::DefinitionNode* probe = world->FindDefinition(Atom("probe"));
    std::vector<CWorldObject*> log;
    std::vector<CScheduledScanner*> scanners;
    std::vector<CWorldObject*> plain;
    const struct {
        int period, phase;
    } schedules[] = {{3, 2}, {1, 0}, {5, 4}, {1000, 999}, {2, 1}, {4, 0}};
    for (int i = 0; i < 18; ++i) {
        CWorldObject* o;
        if (i % 3 == 1) {
            const auto& c = schedules[scanners.size()];
            scanners.push_back(new CScheduledScanner(probe, world->NextDynamicId(), c.period, c.phase, &log));
            o = scanners.back();
        } else {
            o = Probe("probe");
            o->flags |= sim::kObjDetectable;
            plain.push_back(o);
        }
        o->placement.position.z = 2000 * i;
        ASSERT_EQ(sim::ActivateNewObject(o), o);
    }
    sim::SceneState& s = sim::Scene();
    Tick();
    for (int tick = 0; tick < 40; ++tick) {
        if (tick == 20) {
            // Fewer objects than the cursor stands at: it starts again at 0.
            for (size_t k = 0; k < plain.size(); k += 2)
                plain[k]->Kill();
        }
        const int32_t before = s.sensingCursor;
        std::vector<int> callsBefore;
        for (CScheduledScanner* c : scanners)
            callsBefore.push_back(c->calls);
        log.clear();
        Tick();
        // The walk: every gathered object in turn from the cursor, the
        // cursor moved on each time, stopping after one that did work.
        const int16_t n = s.sensing.Count();
        ASSERT_GT(n, 0);
        int32_t cursor = before >= n ? 0 : before;
        std::vector<CWorldObject*> expected;
        for (int16_t tried = 0; tried < n; ++tried) {
            CWorldObject* o = s.sensing[static_cast<int16_t>(cursor)];
            cursor = cursor + 1 >= n ? 0 : cursor + 1;
            const auto it = std::find(scanners.begin(), scanners.end(), o);
            if (it == scanners.end())
                continue;
            expected.push_back(o);
            const CScheduledScanner* c = *it;
            if ((callsBefore[static_cast<size_t>(it - scanners.begin())] % c->period) == c->phase)
                break;
        }
        EXPECT_EQ(log, expected) << "tick " << tick;
        EXPECT_EQ(s.sensingCursor, cursor) << "tick " << tick;
    }
    // A scanner is one while it lives.
    auto* gone = new CScheduledScanner(probe, world->NextDynamicId(), 1, 0, &log);
    EXPECT_TRUE(sim::IsScanner(gone));
    delete gone;
    EXPECT_FALSE(sim::IsScanner(gone));
}

// SweepRing after re-sorts, against the walk along it that places an object
// (down to the first key not above its own, or up to the first not below),
// with many objects of one key and large objects among them in ActiveRing.
TEST_F(SceneTest, ReSortsPlaceObjectsInSweepRingAsTheWalkAlongItDoes) {
    StartField({});
    std::mt19937 random(99);
    auto draw = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    const sim::SceneRing& ring = sim::Scene().sweepRing;
    auto order = [&] {
        std::vector<CWorldObject*> v;
        for (CWorldObject* o = sim::RingNext(ring, ring.low); o != ring.high; o = sim::RingNext(ring, o))
            v.push_back(o);
        return v;
    };
    // The walk, on a copy of the ring's order.
    auto walk = [](std::vector<CWorldObject*> v, CWorldObject* o) {
        auto at = std::find(v.begin(), v.end(), o);
        size_t i = static_cast<size_t>(at - v.begin());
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
        return v;
    };
    std::vector<CWorldObject*> objects;
    for (int i = 0; i < 200; ++i) {
        CWorldObject* o = Probe("probe", 100000 + draw(0, 30));
        o->boundingRadius = 10;
        if (i % 7 == 0)
            o->flags |= sim::kObjLarge;
    ASSERT_EQ(sim::ActivateNewObject(o), o);
        objects.push_back(o);
    }
    for (int step = 0; step < 3000; ++step) {
        CWorldObject* o = objects[static_cast<size_t>(draw(0, static_cast<int32_t>(objects.size()) - 1))];
        const std::vector<CWorldObject*> before = order();
        o->placement.position.z = 100000 + draw(0, 30);
        o->sweepKey = sim::SweepKeyOf(o);
        const std::vector<CWorldObject*> expected = (o->flags & sim::kObjLarge) ? before : walk(before, o);
        sim::ResortInRings(o);
        ASSERT_EQ(order(), expected) << "step " << step;
    }
}

// Sorting an eyepoint's objects into its lists again, as a group boundary
// crossed asks every time, takes nothing from the heap once its working
// list has grown.
TEST_F(SceneTest, RebuildingTheMembershipTakesNothingFromTheHeap) {
    StartField({1000, 2000, 3000, 30000, 90000});
    MakeEye(0);
    Tick();
    Tick();
    ASSERT_FALSE(eye->inRange.Empty() && eye->nearList.Empty());
    eye->RebuildMembership();
    const uint32_t before = sim::HeapRequests();
    for (int i = 0; i < 5; ++i)
        eye->RebuildMembership();
    EXPECT_EQ(sim::HeapRequests(), before);
}

// A full rebuild keeps the large-near list and lists every object in reach
// as in range again, so a large object near the eye came back through the
// in-range list and was added to the large-near list once more by every
// rebuild: a copy more drawn each frame, the list growing without end.
TEST_F(SceneTest, ALargeObjectStaysOnceInTheLargeNearListThroughFullRebuilds) {
    StartField({});
    MakeEye(0);
    CWorldObject* big = Probe("probe", 1000);
    big->flags |= sim::kObjLarge;
    ASSERT_EQ(sim::ActivateNewObject(big), big);
    Tick();
    ASSERT_GE(eye->largeNear.IndexOf(big), 0);
    // Steps of 40000 back and forth: a full rebuild every tick.
    for (int i = 0; i < 20; ++i) {
        MoveEyeTo(i % 2 ? 0 : 40000);
        EXPECT_EQ(std::count(eye->largeNear.begin(), eye->largeNear.end(), big), 1) << "rebuild " << i;
        EXPECT_EQ(eye->inRange.IndexOf(big), -1) << "rebuild " << i;
    }
}

// A new run starts without the rings of the last one: a view laid out then
// walks no ring (before, the reset sentinels were left unlinked behind the
// ring ends, and the walk never came to the end).
TEST_F(SceneTest, ANewRunStartsWithoutTheLastRunsRings) {
    StartField({});
    ASSERT_NE(sim::Scene().activeRing.low, nullptr);
    sim::ResetEngineRun();
    for (const sim::SceneRing* ring : {&sim::Scene().activeRing, &sim::Scene().sweepRing,
                                       &sim::Scene().largeRing, &sim::Scene().retiredRing}) {
        EXPECT_EQ(ring->low, nullptr);
        EXPECT_EQ(ring->high, nullptr);
    }
    sim::CEngineView view;
    view.Enable(1);  // walks the active ring when there is one
    EXPECT_EQ(view.enabled, 1);
}

} // namespace
} // namespace scenariotest
