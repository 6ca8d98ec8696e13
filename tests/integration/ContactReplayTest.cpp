// Contacts replay: in the sample world of training mission 18, bodies
// dropped on the runway, shells fired into a hangar and two movers on a
// collision course, drawn frame by frame; a second run of the same start,
// whose objects land at other addresses, gives the same checksum of every
// frame (the picture and the state of every object).
#include "support/WorldScene.h"

#include "engine/core/Collision.h"
#include "engine/core/ContactObject.h"
#include "engine/core/Heap.h"
#include "engine/core/Matrix.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using sim::CWorldObject;

// A body on four legs that bounces on them as the vehicle classes do.
class CReplayBody : public sim::CPhysicalObject {
public:
    CReplayBody(int32_t id, const sim::Placement& p, uint8_t law) : CPhysicalObject(nullptr, id, p) {
        mass = 2000;
        SetMass(2000);
        const int16_t legs[4][3] = {{-400, -640, -500}, {400, -640, -500}, {-400, -640, 500}, {400, -640, 500}};
        for (uint8_t i = 0; i < 4; ++i)
            AddContactPoint(i, legs[i], law);
        UpdateMass();
    }
    void InertiaQuery(int32_t m[9]) override { m[0] = m[4] = m[8] = 400000; }
    void Move() override {
        int16_t* sum = sim::ContactForceSum();
        for (uint8_t i = 0; i < contactCount; ++i) {
            sim::ContactRecord& r = contacts[i];
            for (int s = 0; s < 3; ++s) {
                if (r.slots[s].depth == sim::kSlotEmpty)
                    continue;
                // Slots on the runway's tarmac (kind 0) against others.
                if ((r.slots[s].surface & 15) == 0)
                    tarmac += 1;
                else
                    other += 1;
                sum[0] = sum[1] = sum[2] = 0;
                int16_t v[3];
                ContactPointVelocity(r, v);
                GroundBounce(&r, s, v);
                AddForce(r.local, sum);
            }
            r.touching = 0;
        }
        CPhysicalObject::Move();
    }
    uint32_t tarmac = 0;
    uint32_t other = 0;
};

// FNV-1a over bytes.
void Mix(uint64_t* h, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        *h ^= p[i];
        *h *= 1099511628211ull;
    }
}

CWorldObject* FindNamed(const char* name) {
    sim::CWorld* world = sim::TheWorld();
    const uint16_t atom = world->InternAtom(name);
    const sim::SceneRing& ring = sim::Scene().activeRing;
    for (CWorldObject* o = ring.low->ring[0].next; o != ring.high; o = o->ring[0].next) {
        if (o->definition && o->NameAtom() == atom && !o->IsDead())
            return o;
    }
    return nullptr;
}

struct Replay {
    std::vector<uint64_t> checksums;
    int hits = 0;
    int landed = 0;  // bodies resting on the runway's tarmac
    bool ok = false;
};

// `pad`: heap blocks of varying size taken between the objects, so that
// they stand at other addresses than in a run without.
Replay Play(bool pad, int frames) {
    Replay run;
    testsupport::WorldScene scene;
    if (!scene.Start(testsupport::SceneOptions{})) {
        ADD_FAILURE() << scene.Error();
        return run;
    }
    scene.SetClock(testsupport::kNoonClock);
    // The eye on the runway's south end brings the air base into the scene.
    scene.SetCamera(testsupport::ScriptedCamera(0, 10));
    scene.Frame();
    CWorldObject* runway = FindNamed("runway");
    CWorldObject* hangar = FindNamed("hangar");
    if (!runway || !hangar) {
        ADD_FAILURE() << "no runway or hangar in the scene";
        return run;
    }
    const sim::WorldPoint r = runway->placement.position;
    const sim::WorldPoint h = hangar->placement.position;
    sim::CWorld* world = sim::TheWorld();
    std::vector<sim::CMovingObject*> objects;
    std::vector<void*> padding;
    const auto add = [&](sim::CMovingObject* m, sim::WorldPoint velocity) {
        if (pad)
            padding.push_back(sim::MemAlloc(static_cast<uint32_t>(48 + 272 * (objects.size() % 5))));
        m->farRange = 1000000000;
        m->velocity = velocity;
        m->SetMoving(1);
        if (sim::ActivateNewObject(m) == m)
            objects.push_back(m);
    };
    for (int i = 0; i < 4; ++i) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {r.x - 300 + 200 * i, 120 + 30 * i, r.z + 1500 * i};
        auto* b = new CReplayBody(world->NextDynamicId(), p, static_cast<uint8_t>(i < 2 ? 0 : 2));
        b->radius = 700;
        b->boundingRadius = 800;
        // The softer law (0) on the two lower drops; some roll along the
        // runway as they land.
        add(b, {0, 0, 64 * 4 * (i % 2)});
    }
    // Shells at 3000 ft/s into the hangar, from the side and from above.
    for (int i = 0; i < 3; ++i) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {h.x - 6000, 60 + 40 * i, h.z - 200 + 200 * i};
        auto* shell = new sim::CMovingObject(nullptr, world->NextDynamicId(), p);
        shell->radius = 2;
        shell->SetExtraRadius(1500);
        add(shell, {64 * 1500, 0, 0});
    }
    // Two movers meeting head on over the field.
    for (int i = 0; i < 2; ++i) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {r.x + (i ? 4000 : -4000), 2000, r.z};
        auto* m = new sim::CMovingObject(nullptr, world->NextDynamicId(), p);
        m->radius = 60;
        m->SetExtraRadius(100);
        add(m, {i ? -64 * 100 : 64 * 100, 0, 0});
    }
    for (int f = 0; f < frames; ++f) {
        scene.Frame();
        uint64_t sum = 1469598103934665603ull;
        Mix(&sum, scene.Pixels().data(), scene.Pixels().size());
        for (sim::CMovingObject* m : objects) {
            const bool dead = m->IsDead();
            Mix(&sum, &dead, sizeof dead);
            Mix(&sum, &m->placement, sizeof m->placement);
            Mix(&sum, &m->velocity, sizeof m->velocity);
            Mix(&sum, &m->collisionState, sizeof m->collisionState);
            if (auto* b = dynamic_cast<CReplayBody*>(m))
                Mix(&sum, &b->tarmac, sizeof b->tarmac);
        }
        const int32_t pairs = sim::CollisionPairCount();
        Mix(&sum, &pairs, sizeof pairs);
        run.checksums.push_back(sum);
    }
    for (sim::CMovingObject* m : objects) {
        run.hits += m->IsDead() ? 1 : 0;
        if (auto* b = dynamic_cast<CReplayBody*>(m)) {
            const int32_t y = b->placement.position.y;
            // On its legs (40 units), a little above for the stiffer law,
            // and upright: its up axis within 25 degrees of the vertical.
            const bool upright = b->placement.matrix.m[1][1] > 14850;
            if (!b->IsDead() && b->tarmac > 0 && b->other == 0 && y >= 38 && y <= 48 && upright)
                run.landed += 1;
        }
    }
    for (void* p : padding)
        sim::MemFree(p);
    run.ok = true;
    return run;
}

TEST(ContactReplay, ASecondRunOfTheSameStartGivesTheSameChecksumEveryFrame) {
    constexpr int kFrames = 400;
    const Replay first = Play(false, kFrames);
    const Replay second = Play(true, kFrames);
    ASSERT_TRUE(first.ok && second.ok);
    // The shells and the two movers went; the bodies stayed.
    EXPECT_EQ(first.hits, 5);
    EXPECT_EQ(first.landed, 4);
    ASSERT_EQ(first.checksums.size(), second.checksums.size());
    for (size_t i = 0; i < first.checksums.size(); ++i)
        ASSERT_EQ(first.checksums[i], second.checksums[i]) << "frame " << i;
}

} // namespace
