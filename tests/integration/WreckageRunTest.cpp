// A building destroyed in a run of training mission 19 throws the pieces
// of its debris description and leaves its hulk, and a second run with the
// same seed and the same frames makes the same objects at the same places.
#include "support/WorldScene.h"

#include "engine/core/World.h"
#include "engine/core/WorldObject.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

constexpr int32_t kBaseX = 618444, kBaseZ = -319796;

struct Made {
    int32_t id;
    std::string name;
    sim::WorldPoint at;
    bool operator==(const Made& o) const {
        return id == o.id && name == o.name && at.x == o.at.x && at.y == o.at.y && at.z == o.at.z;
    }
};

sim::CWorldObject* FindNamed(const char* name) {
    sim::CWorld* world = sim::TheWorld();
    const uint16_t atom = world->InternAtom(name);
    for (int b = 0; b < 256; ++b)
        for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink)
            if (o->NameAtom() == atom && !o->IsDead())
                return static_cast<sim::CWorldObject*>(o);
    return nullptr;
}

// The objects made after the mark (dynamic ids from it on), by id.
std::vector<Made> MadeSince(int32_t firstId) {
    sim::CWorld* world = sim::TheWorld();
    std::map<int32_t, Made> byId;
    for (int b = 0; b < 256; ++b)
        for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink)
            if (o->id >= firstId)
                byId[o->id] = {o->id, world->AtomText(o->NameAtom()), o->placement.position};
    std::vector<Made> out;
    for (const auto& [id, m] : byId)
        out.push_back(m);
    return out;
}

// What the destruction made at once, and what there is 40 frames later
// (the pieces may have settled and gone by then; the hulk stays).
struct Outcome {
    std::vector<Made> atOnce;
    std::vector<Made> later;
};

Outcome DestroyTheDepot(uint32_t seed) {
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 19;
    options.seed = seed;
    EXPECT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetCamera(SceneCamera{{kBaseX + 4000, 1500, kBaseZ - 44000}, 0x1000, -0x200});
    for (int i = 0; i < 5; ++i)
        scene.Frame();
    sim::CWorldObject* depot = FindNamed("depot");
    EXPECT_NE(depot, nullptr);
    if (!depot)
        return {};
    const int32_t mark = sim::TheWorld()->PeekDynamicId();
    depot->TakeDamage(32767, 0, 0);
    EXPECT_TRUE(depot->IsDead());
    Outcome out;
    out.atOnce = MadeSince(mark);
    for (int i = 0; i < 40; ++i)
        scene.Frame();
    out.later = MadeSince(mark);
    return out;
}

void ExpectSame(const std::vector<Made>& a, const std::vector<Made>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i] == b[i]) << a[i].name << " " << a[i].id << " / " << b[i].name << " " << b[i].id;
}

TEST(WreckageRun, ADestroyedBuildingLeavesItsPiecesAndItsHulkAlike) {
    const Outcome first = DestroyTheDepot(0x5CE4E5);
    int pieces = 0, hulks = 0;
    for (const Made& m : first.atOnce) {
        pieces += m.name == "depotdeb1" || m.name == "depotdeb2";
        if (m.name == "depothulk") {
            ++hulks;
            // Where the depot stood.
            EXPECT_EQ(m.at.x, kBaseX + 9000);
            EXPECT_EQ(m.at.z, kBaseZ - 38000);
        }
    }
    EXPECT_GE(pieces, 2);
    EXPECT_LE(pieces, 4);
    EXPECT_EQ(hulks, 1);
    const Outcome second = DestroyTheDepot(0x5CE4E5);
    ExpectSame(first.atOnce, second.atOnce);
    ExpectSame(first.later, second.later);
}

} // namespace
