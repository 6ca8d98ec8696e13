/*
 * Checks how a slot ties together a player, a vehicle and an eyepoint, and what the program hears
 * when those ties change. Slots and players are linked both ways, and the watched id is taken from
 * whichever slot holds the player of input record 0. Attaching a vehicle sets its controller, the
 * slot's side and the eyepoint, and sends events to gHostEvents, which the tests compare in order.
 * Warning requests, the listened vehicle and the slot id counter are shared state, so tests set or
 * clear them just before the step they check.
 */
#include "ObjectsFixture.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/WarningSounds.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/render/TrackingEyepoint.h"

#include <set>

using namespace sim;
using objtest::HostEvent;
using objtest::ObjectsTest;
using objtest::gHostEvents;

namespace {

// A moving class whose class record makes an eyepoint on the object, as
// the aircraft types do.
class CTestCraft : public CMovingObject {
public:
    using CMovingObject::CMovingObject;
};
// The definition "craft" names this record by its string "TestCraft", so objects made from it get
// an eyepoint of their own, while "mover" objects get none. The tests use that difference to tell
// the two eyepoint paths apart.
class CTestCraftClass : public CClassRecord<CTestCraft> {
public:
    CTestCraftClass() : CClassRecord<CTestCraft>("TestCraft") {}
    CEyepoint* MakeEyepoint(CWorldObject* object) override { return new CObjectEyepoint(object); }
} gTestCraftClass;

class PlayerSlotsTest : public ObjectsTest {
protected:
    void AddDefinitions(worldtest::ImageBuilder& i) override {
        i.Child(worldtest::ImageBuilder::kLibrary, i.AddDefinition("craft", {{"TestCraft", {}}, {"side", {5}}}, 50));
    }
    void TearDown() override {
        // Players first: their destructors unlink them from the slots.
        for (CPlayer* p : players)
            delete p;
        for (CPlayerSlot* s : slots)
            if (FindPlayerSlot(s->id) == s)
                delete s;
        // The base teardown drops the world and must come last: a slot that still has a vehicle
        // releases it while being destroyed, so the moving objects have to exist until then.
        ObjectsTest::TearDown();
    }
    // Slots made here belong to the fixture, which deletes them in TearDown. A test that ends a
    // slot itself creates it with new instead, so it is not in this list.
    CPlayerSlot* Slot(uint16_t kind = 0) {
        slots.push_back(new CPlayerSlot(kind));
        return slots.back();
    }
    CPlayer* Person(int16_t index = 0) {
        players.push_back(new CPlayer(index));
        return players.back();
    }
    std::vector<CPlayerSlot*> slots;
    std::vector<CPlayer*> players;
};

TEST_F(PlayerSlotsTest, IdsAreUniqueAndNeverInTheLowRange) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 40; ++i) {
        CPlayerSlot* s = Slot();
        EXPECT_FALSE(s->id <= 256) << s->id;
        EXPECT_TRUE(seen.insert(s->id).second);
    }
    EXPECT_EQ(sim::PlayerSlots().Count(), 40);

    // Through the wrap: -2, -1, then past 0..256.
    SetSlotIdCounter(-2);
    // As unsigned numbers -2 and -1 are the two highest ids. The next values, 0 to 256, are
    // reserved, so the third slot gets 257.
    EXPECT_EQ(Slot()->id, 0xFFFFFFFEu);
    EXPECT_EQ(Slot()->id, 0xFFFFFFFFu);
    EXPECT_EQ(Slot()->id, 257u);

    // A counter that comes back to ids of live slots passes them.
    const uint32_t live = slots[0]->id;
    // The first slot is still alive, so its id is taken, and the new slot must get another one for
    // lookups by id to stay unambiguous.
    SetSlotIdCounter(static_cast<int32_t>(live));
    const uint32_t next = Slot()->id;
    EXPECT_NE(next, live);
    EXPECT_EQ(FindPlayerSlot(live), slots[0]);
    EXPECT_EQ(FindPlayerSlot(next), slots.back());
    EXPECT_EQ(FindPlayerSlot(12345), nullptr);
}

TEST_F(PlayerSlotsTest, AnUnseededGeneratorStillGivesIdsAboveTheLowRange) {
    RandomState zero{};
    gEngine.random = zero;
    SetSlotIdCounter(1);
    // A counter of 1 lies in the reserved range, so the first id is moved up to 257 and the second
    // simply follows it.
    EXPECT_EQ(Slot()->id, 257u);
    EXPECT_EQ(Slot()->id, 258u);
}

TEST_F(PlayerSlotsTest, LinksAreKeptBothWaysAndTheWatchedIdFollowsTheLocalPlayer) {
    CPlayerSlot* a = Slot();
    CPlayerSlot* b = Slot();
    CPlayer* local = Person(0);
    CPlayer* remote = Person(1);

    a->LinkPlayer(local);
    EXPECT_EQ(local->slot, a);
    EXPECT_EQ(WatchedSlotId(), a->id);
    b->LinkPlayer(local);
    EXPECT_EQ(a->player, nullptr) << "linked elsewhere: unlinked there first";
    EXPECT_EQ(local->slot, b);
    EXPECT_EQ(WatchedSlotId(), b->id);
    // Linking a second player to an occupied slot pushes the first one out, and both ends of the
    // old link are cleared.
    b->LinkPlayer(remote);
    EXPECT_EQ(local->slot, nullptr);
    EXPECT_EQ(remote->slot, b);
    EXPECT_EQ(WatchedSlotId(), 0u) << "another player on the watched slot";
    a->LinkPlayer(local);
    EXPECT_EQ(WatchedSlotId(), a->id);
    a->LinkPlayer(nullptr);
    EXPECT_EQ(WatchedSlotId(), 0u);
    EXPECT_EQ(local->slot, nullptr);
    a->LinkPlayer(remote);
    EXPECT_EQ(b->player, nullptr);
    EXPECT_EQ(WatchedSlotId(), 0u) << "only the player of input record 0 is watched";
}

TEST_F(PlayerSlotsTest, VehiclesAreAssignedAndReleasedWithTheProgramTold) {
    CPlayerSlot* s = Slot();
    CMovingObject* craft = NewMover(kIdentityPlacement, "craft");
    CMovingObject* other = NewMover();
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(s->Release(), -1) << "no vehicle";

    EXPECT_EQ(s->AttachTo(craft, 0), 0);
    EXPECT_EQ(craft->controller, s);
    EXPECT_EQ(s->vehicle, craft);
    EXPECT_EQ(s->side, 5);
    ASSERT_NE(s->eyepoint, nullptr) << "without a player the class's eyepoint";
    EXPECT_EQ(s->eyepoint->GetObject(), craft);
    EXPECT_EQ(s->eyepoint->userCount, 1);
    CEyepoint* craftEye = s->eyepoint;

    EXPECT_EQ(s->AttachTo(craft, 0), 0) << "the same vehicle again: nothing";
    // Changing vehicles releases the old one first, so "released" for craft comes before
    // "assigned" for other in the event list below.
    s->AttachTo(other, 0);
    EXPECT_EQ(craft->controller, nullptr);
    EXPECT_EQ(craft->Mode(), kModeStopped) << "let go of: stopped";
    EXPECT_EQ(other->controller, s);
    EXPECT_EQ(other->Mode(), kModeMoving);
    EXPECT_EQ(craftEye->userCount, 0) << "the old eyepoint's use went";
    EXPECT_EQ(s->eyepoint, nullptr) << "the plain class makes none";

    // A second slot takes the vehicle from the first.
    CPlayerSlot* t = Slot();
    t->AttachTo(other, 0);
    EXPECT_EQ(s->vehicle, nullptr);
    EXPECT_EQ(t->vehicle, other);
    EXPECT_EQ(s->Release(), -1);
    // SetVehicle changes the slot's own pointer and reports "assigned", but the vehicle's
    // controller remains t. Release checks that controller, so s gets -1 and t can still let go.
    s->SetVehicle(other);  // a slot that names a vehicle another slot controls
    EXPECT_EQ(s->Release(), -1) << "the vehicle is controlled by another slot";
    EXPECT_EQ(t->Release(), 0);

    const uint32_t c = static_cast<uint32_t>(craft->id);
    const uint32_t o = static_cast<uint32_t>(other->id);
    // Attaching the same vehicle twice and the releases that returned -1 leave no entry. The next
    // to last entry comes from SetVehicle.
    const std::vector<HostEvent> want = {
        {"assigned", s->id, c}, {"released", s->id, c}, {"assigned", s->id, o}, {"released", s->id, o},
        {"assigned", t->id, o}, {"assigned", s->id, o}, {"released", t->id, o},
    };
    EXPECT_EQ(gHostEvents, want);
}

TEST_F(PlayerSlotsTest, AVehicleWithAPlayerIsWatchedThroughTheTrackingCamera) {
    CPlayerSlot* s = Slot();
    CPlayer* local = Person(0);
    s->LinkPlayer(local);
    CMovingObject* craft = NewMover(kIdentityPlacement, "craft");
    s->AttachTo(craft, 0);
    CTrackingEyepoint* camera = MainTrackingCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->target, craft);
    EXPECT_EQ(local->eyepoint, camera);
    EXPECT_EQ(s->eyepoint, camera) << "the slot's eyepoint is the player's";
    EXPECT_EQ(camera->userCount, 3) << "itself, the player and the slot";
}

TEST_F(PlayerSlotsTest, LossesAreCountedToFourAndEveryOneIsReported) {
    CPlayerSlot* s = Slot();
    CMovingObject* craft = NewMover();
    s->AttachTo(craft, 0);
    // Drops the "assigned" event of the attachment, so the size checked below counts losses alone.
    gHostEvents.clear();
    for (int i = 0; i < 6; ++i)
        s->CountLoss();
    EXPECT_EQ(s->lossCount, 4);
    EXPECT_EQ(gHostEvents.size(), 6u);
    EXPECT_EQ(gHostEvents.back(), (HostEvent{"loss", s->id, 0}));
    EXPECT_EQ(WarningSounds().injuredRequest, 0) << "not the listened vehicle";
    ListenedVehicle = craft;
    // The count already stands at its limit of 4, yet the loss still raises the warning, because
    // the slot's vehicle is now the listened one.
    s->CountLoss();
    EXPECT_EQ(WarningSounds().injuredRequest, 1);
}

TEST_F(PlayerSlotsTest, AWaitWarnsOnlyWhenThePreviousOneEndedMoreThanTwoSecondsBefore) {
    struct Case {
        uint32_t previousEnd;
        uint32_t now;
        bool listened;
        int16_t warned;
    };
    // Two seconds are 40 ticks at 20 per second: from 1000, tick 1041 is 41 later and warns, 1040
    // is exactly 40 and does not. At 500 the earlier wait is still running. 0xFFFFFFF0 lies 16
    // ticks before the wrap, so tick 20 is 36 later and tick 30 is 46 later.
    const Case cases[] = {
        {1000, 1041, true, 1}, {1000, 1040, true, 0}, {1000, 1039, true, 0},
        {1000, 500, true, 0},  {1000, 1200, false, 0}, {0xFFFFFFF0u, 20, true, 0},
        {0xFFFFFFF0u, 30, true, 1},
    };
    CMovingObject* craft = NewMover();
    for (const Case& c : cases) {
        CPlayerSlot* s = Slot();
        s->AttachTo(craft, 0);
        WarningSounds().faintedRequest = 0;
        ListenedVehicle = c.listened ? craft : nullptr;
        s->waitUntil = c.previousEnd;
        scenario->tick = c.now;
        // The new end replaces the old one even when it is earlier: at tick 500 it becomes 560
        // instead of 1000. The end tick itself no longer counts as waiting.
        s->SetWait(60);
        EXPECT_EQ(WarningSounds().faintedRequest, c.warned) << c.previousEnd << " " << c.now;
        EXPECT_EQ(s->waitUntil, c.now + 60);
        EXPECT_TRUE(s->Waiting(c.now + 59));
        EXPECT_FALSE(s->Waiting(c.now + 60));
    }
}

TEST_F(PlayerSlotsTest, AnEndingSlotLeavesItsWatcherOnTheVehicle) {
    CPlayerSlot* s = new CPlayerSlot(0);
    CPlayer* local = Person(0);
    s->LinkPlayer(local);
    CMovingObject* craft = NewMover(kIdentityPlacement, "craft");
    s->AttachTo(craft, 0);
    ListenedVehicle = craft;
    // Kept because the slot is gone when the lookup and the events are checked.
    const uint32_t id = s->id;
    gHostEvents.clear();
    delete s;
    EXPECT_EQ(WarningSounds().diedRequest, 1);
    EXPECT_EQ(local->slot, nullptr);
    EXPECT_EQ(craft->controller, nullptr);
    ASSERT_NE(MainTrackingCamera(), nullptr);
    EXPECT_EQ(local->eyepoint, MainTrackingCamera());
    EXPECT_EQ(MainTrackingCamera()->target, craft);
    EXPECT_EQ(FindPlayerSlot(id), nullptr);
    EXPECT_EQ(WatchedSlotId(), 0u);
    // The vehicle is released before the slot is reported killed, so the program sees the two
    // events in this order.
    const std::vector<HostEvent> want = {{"released", id, uint32_t(craft->id)}, {"killed", id, 0}};
    EXPECT_EQ(gHostEvents, want);

    // Without a vehicle the slot only goes.
    CPlayerSlot* bare = new CPlayerSlot(0);
    bare->LinkPlayer(local);
    gHostEvents.clear();
    WarningSounds().diedRequest = 0;
    const uint32_t bareId = bare->id;
    delete bare;
    EXPECT_EQ(local->slot, nullptr);
    // ListenedVehicle still names craft, but this slot had no vehicle, so no death warning is
    // requested.
    EXPECT_EQ(WarningSounds().diedRequest, 0);
    EXPECT_EQ(gHostEvents, (std::vector<HostEvent>{{"killed", bareId, 0}}));
}

TEST_F(PlayerSlotsTest, OnlyClassifiedKillsReachTheScore) {
    CWorldObject* rock = NewObject("rock");
    // The rock has no class yet, so the kill is dropped. Once it has one, the slot id is passed to
    // the scenario unchanged, though no slot was made here.
    CreditKill(777, rock);
    EXPECT_TRUE(scenario->scores.empty());
    rock->SetClass(kClassRadar);
    CreditKill(777, rock);
    ASSERT_EQ(scenario->scores.size(), 1u);
    EXPECT_EQ(scenario->scores[0].first, 777u);
}

} // namespace
