// Nesting in a run: a truck parked in one of the training base's hangars is
// linked to the hangar's cell that holds it, hidden by the walls from
// outside, seen from inside, and leaves the hangar when it drives out.
#include "support/WorldScene.h"

#include "engine/core/MovingObject.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/render/NestCell.h"
#include "engine/render/NestLink.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using sim::CWorldObject;
using testsupport::SceneCamera;
using testsupport::WorldScene;

// The southern hangar: 60 by 80 ft, its door (44 by 14 ft) facing east,
// walls from x 2800 to 3600 and z -16300 to -15700.
constexpr sim::WorldPoint kHangar{3200, 0, -16000};

CWorldObject* HangarAt(const sim::WorldPoint& at) {
    const sim::SceneRing& ring = sim::Scene().activeRing;
    for (CWorldObject* o = ring.low->ring[0].next; o != ring.high; o = o->ring[0].next) {
        if (o->placement.position.x == at.x && o->placement.position.z == at.z && !o->IsDead())
            return o;
    }
    return nullptr;
}

struct Scene {
    WorldScene scene;
    sim::CMovingObject* truck = nullptr;
    CWorldObject* hangar = nullptr;
    // The links the world keeps by itself (the aircraft's drawn legs).
    int32_t ownLinks = 0;
};

// `withTruck`: a truck parked inside, 1.5 ft in front of the back wall.
bool Start(Scene& s, bool withTruck, const SceneCamera& camera) {
    if (!s.scene.Start(testsupport::SceneOptions{})) {
        ADD_FAILURE() << s.scene.Error();
        return false;
    }
    s.scene.SetClock(testsupport::kNoonClock);
    s.scene.SetCamera(camera);
    s.scene.Frame();
    s.ownLinks = sim::NestLinkCount();
    s.hangar = HangarAt(kHangar);
    if (!s.hangar) {
        ADD_FAILURE() << "no hangar";
        return false;
    }
    if (withTruck) {
        sim::CWorld* world = sim::TheWorld();
        sim::DefinitionNode* truck = world->FindDefinition(world->InternAtom("truck"));
        if (!truck) {
            ADD_FAILURE() << "no truck";
            return false;
        }
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {kHangar.x - 400 + 15 + 160, 20, kHangar.z};
        s.truck = new sim::CMovingObject(truck, world->NextDynamicId(), p);
        s.truck->farRange = 1000000000;
        s.truck->SetMoving(1);
        if (sim::ActivateNewObject(s.truck) != s.truck) {
            ADD_FAILURE() << "the truck did not stay";
            return false;
        }
    }
    for (int i = 0; i < 4; ++i)
        s.scene.Frame();
    return true;
}

size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

struct ViewCase {
    const char* name;
    SceneCamera camera;
    bool seen;  // the truck shows
};

TEST(NestingRun, AParkedTruckIsDrawnInsideTheHangar) {
    const ViewCase cases[] = {
        // West of the back wall, looking east at it: the walls hide the
        // truck (nearer to the eye than the hangar's middle).
        {"outside", {{1800, 100, -16000}, 0x4000, 0}, false},
        // Inside, by the door, looking west at the truck and the back wall.
        {"inside", {{3500, 100, -16000}, int16_t(0xC000), 0}, true},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One scene at a time: the engine's state is global.
        std::vector<uint8_t> picture, empty;
        {
            Scene with;
            ASSERT_TRUE(Start(with, true, c.camera));
            ASSERT_NE(with.truck->nestLink, nullptr) << "the truck is the hangar's guest";
            EXPECT_EQ(with.truck->nestLink->host, with.hangar);
            EXPECT_EQ(with.hangar->guestCount, 1);
            EXPECT_EQ(with.truck->nestLink->depthKey, -sim::kNestKeyStep);
            picture = with.scene.Pixels();
        }
        {
            Scene without;
            ASSERT_TRUE(Start(without, false, c.camera));
            empty = without.scene.Pixels();
        }
        const size_t differ = Differing(picture, empty);
        if (c.seen)
            EXPECT_GT(differ, 500u) << "the truck shows from inside";
        else
            EXPECT_EQ(differ, 0u) << "the hangar's walls hide the truck";
    }
}

TEST(NestingRun, TheTruckLeavesTheHangarWhenItDrivesOut) {
    Scene s;
    ASSERT_TRUE(Start(s, true, {{1800, 100, -16000}, 0x4000, 0}));
    ASSERT_NE(s.truck->nestLink, nullptr);
    // The face of the hangar's cell that holds it, and the side.
    const auto cellOf = [&]() -> std::pair<int, int> {
        const sim::CNestLink* l = s.truck->nestLink;
        const sim::CNestCell* c = l && l->cellsValid ? sim::NestCellAt(l->cell[0]) : nullptr;
        return {c ? c->face : -1, l ? l->side[0] : -1};
    };
    const std::pair<int, int> inside = cellOf();
    ASSERT_GE(inside.first, 0);
    // East through the door (x 3600) to 17.5 ft beyond it: still near the
    // hangar, in its cell outside.
    for (int i = 0; i < 4; ++i) {
        s.truck->placement.position.x += 200;
        s.scene.Frame();
    }
    EXPECT_FALSE(s.truck->IsDead()) << "through the open door";
    ASSERT_NE(s.truck->nestLink, nullptr);
    EXPECT_EQ(s.truck->nestLink->host, s.hangar);
    const std::pair<int, int> outside = cellOf();
    ASSERT_GE(outside.first, 0);
    EXPECT_NE(outside, inside) << "another cell of the hangar";
    // Out and away east, 20 ft a frame.
    for (int i = 0; i < 40 && s.truck->nestLink; ++i) {
        s.truck->placement.position.x += 200;
        s.scene.Frame();
    }
    EXPECT_EQ(s.truck->nestLink, nullptr);
    EXPECT_EQ(s.hangar->guestCount, 0);
    EXPECT_FALSE(s.truck->IsDead());
    EXPECT_GT(s.truck->placement.position.x, kHangar.x + 400);
    EXPECT_EQ(sim::NestLinkCount(), s.ownLinks);
}


sim::CMovingObject* TruckAt(sim::WorldPoint at) {
    sim::CWorld* world = sim::TheWorld();
    sim::Placement p = sim::kIdentityPlacement;
    p.position = at;
    auto* t = new sim::CMovingObject(world->FindDefinition(world->InternAtom("truck")), world->NextDynamicId(), p);
    t->largestFaceCount = 6;
    return t;
}

// The relation codes and the upkeep of links between the training base's
// hangars and trucks placed by hand (not in the scene, so that only these
// calls link them).
TEST(NestingRun, LinksFollowTheRules) {
    Scene s;
    ASSERT_TRUE(Start(s, false, {{1800, 100, -16000}, 0x4000, 0}));
    CWorldObject* south = s.hangar;
    CWorldObject* middle = HangarAt({kHangar.x, 0, kHangar.z + 2000});
    ASSERT_TRUE(south && middle);
    const sim::WorldPoint inside{kHangar.x, 0, kHangar.z};

    // Above and below the ground plane never nest.
    sim::CMovingObject* below = TruckAt({inside.x, -10, inside.z});
    EXPECT_EQ(sim::NestObject(south, below), 1);
    EXPECT_EQ(below->nestLink, nullptr);

    // A guest keeps the nearer host; a forced link is never taken away.
    sim::CMovingObject* a = TruckAt(inside);
    ASSERT_EQ(sim::NestObject(south, a), 0);
    EXPECT_EQ(sim::NestObject(middle, a), 2);
    EXPECT_EQ(a->nestLink->host, south);
    sim::CMovingObject* f = TruckAt(inside);
    EXPECT_EQ(sim::NestObjectForced(middle, f), 3) << "only an object in the scene";
    f->flags |= sim::kObjActive;
    ASSERT_EQ(sim::NestObjectForced(middle, f), 0);
    EXPECT_EQ(sim::NestObject(south, f), 2);
    EXPECT_EQ(f->nestLink->host, middle);

    // A guest of a guest in the same cell: twice the key, after its host.
    sim::CMovingObject* b = TruckAt(inside);
    ASSERT_EQ(sim::NestObject(a, b), 0);
    EXPECT_EQ(b->nestLink->depthKey, -2 * sim::kNestKeyStep);
    sim::CMovingObject* c = TruckAt(inside);
    c->flags |= sim::kObjActive;
    ASSERT_EQ(sim::NestObjectForced(a, c), 0);
    EXPECT_EQ(c->nestLink->depthKey, -2 * sim::kNestKeyStep);
    EXPECT_EQ(a->guestCount, 2);

    // The cells made for the links count their guests.
    sim::UpdateGuestCells(south);
    ASSERT_TRUE(south->shapes[0]);
    int cells = 0;
    for (uint16_t i = 0; i < south->shapes[0]->faceCount; ++i)
        cells += south->shapes[0]->faces[i].cell >= 0 && south->shapes[0]->faces[i].cell != sim::kCellUnset;
    EXPECT_GE(cells, 1);

    // Unlinking a guest that hosts guests drops its own guests and keeps the
    // forced one, keyed as a first-level guest.
    sim::FreeNestLink(a);
    EXPECT_EQ(a->nestLink, nullptr);
    EXPECT_EQ(b->nestLink, nullptr);
    ASSERT_NE(c->nestLink, nullptr);
    EXPECT_EQ(c->nestLink->depthKey, -sim::kNestKeyStep);
    EXPECT_EQ(a->guestCount, 1);

    // The last guest gone, the hangar's faces hold no cell.
    EXPECT_EQ(south->guestCount, 0);
    for (uint16_t i = 0; i < south->shapes[0]->faceCount; ++i) {
        const int16_t cell = south->shapes[0]->faces[i].cell;
        EXPECT_TRUE(cell == sim::kCellNone || cell == sim::kCellUnset) << "face " << i << " cell " << cell;
    }
    sim::UnnestObject(c);
    sim::UnnestObject(f);
    EXPECT_EQ(sim::NestLinkCount(), s.ownLinks);
    EXPECT_EQ(middle->guestCount, 0);
}

} // namespace

// A kill clears the host's id; its guests must still be found and unlinked
// when it leaves the scene, before it is freed (a guest left linked would
// draw itself into the freed host's cells, and its link, lost from the
// tables' reach, would be freed again at teardown).
TEST(NestingRun, AKilledHostLosesItsGuests) {
    Scene s;
    ASSERT_TRUE(Start(s, false, {{1800, 100, -16000}, 0x4000, 0}));
    const sim::WorldPoint inside{kHangar.x, 0, kHangar.z};
    sim::CMovingObject* host = TruckAt(inside);
    host->flags |= sim::kObjActive;
    ASSERT_EQ(sim::NestObjectForced(s.hangar, host), 0);
    sim::CMovingObject* guest = TruckAt(inside);
    guest->flags |= sim::kObjActive;
    ASSERT_EQ(sim::NestObjectForced(host, guest), 0);
    ASSERT_EQ(sim::NestLinkCount(), s.ownLinks + 2);

    host->Kill();
    ASSERT_EQ(host->id, -1);
    // What leaving the scene does.
    sim::UnnestObject(host);
    EXPECT_EQ(guest->nestLink, nullptr);
    EXPECT_EQ(host->nestLink, nullptr);
    EXPECT_EQ(host->guestCount, 0);
    EXPECT_EQ(s.hangar->guestCount, 0);
    EXPECT_EQ(sim::NestLinkCount(), s.ownLinks);
}
