/*
 * Checks the life of eyepoints, from mask bits and activation through users, players and views to
 * per-tick render placement, object following and target tracking. The tests read public fields
 * directly and compare them with what recording views and the fixture's spy logged. Much of the
 * state is shared: the eyepoint list, the main eyepoint slot, the two tracking cameras, and the
 * scenario tick and simInfo that the tests set by hand. The order of steps therefore matters,
 * since a changed flag, a use count or a tick left by one step decides the next. The last test
 * covers plain 2D point arithmetic and needs none of this.
 */
#include "engine/core/ObjectsFixture.h"

#include "engine/core/Geometry.h"
#include "engine/core/Matrix.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/Player.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/render/Points2D.h"
#include "engine/render/TrackingEyepoint.h"

#include <memory>

using namespace sim;
using objtest::ObjectsTest;
using objtest::RecordingView;

namespace {

// The outside views the tracking cameras make: recording views that log
// the orbits they are told.
struct Orbit {
    int32_t distance;
    BinaryAngle pitch, heading;
};
// Writes through pointers into the factory that made it, so that counts and orbits can still be
// read after the view is gone. The factory must outlive its views.
class OrbitView : public RecordingView {
public:
    OrbitView(int* resets, std::vector<Orbit>* orbits) : resets_(resets), orbits_(orbits) {}
    void ResetAngles() override { ++*resets_; }
    void SetOrbit(int32_t distance, BinaryAngle pitch, BinaryAngle heading) override {
        orbits_->push_back({distance, pitch, heading});
    }

private:
    int* resets_;
    std::vector<Orbit>* orbits_;
};
// Installs itself as the view links on construction and puts the previous links back on
// destruction. As a fixture member it is in place before SetUp runs and is removed only after
// TearDown.
class OrbitViews : public CViewLinks {
public:
    OrbitViews() : previous_(SetViewLinks(this)) {}
    ~OrbitViews() { SetViewLinks(previous_); }
    void ToggleFreeCamera() override {}
    CEngineView* CreateExternalView(int16_t) override { return new OrbitView(&resets, &orbits); }
    CEyepoint* CreateAircraftEyepoint(CWorldObject*) override { return nullptr; }

    int resets = 0;
    std::vector<Orbit> orbits;

private:
    CViewLinks* previous_;
};

class Eyepoints : public ObjectsTest {
protected:
    // The tests count and number the eyepoints: the scene watch has none.
    void SetUp() override {
        ObjectsTest::SetUp();
        // The two logs are cleared after the close, so that nothing recorded during set-up or
        // closing counts in a test.
        services.Close();
        spy.calls.clear();
        spy.rebuilt.clear();
    }
    // Adds "guy", which NewObject later looks up by name for the tracking test.
    void AddDefinitions(worldtest::ImageBuilder& i) override {
        i.Child(worldtest::ImageBuilder::kLibrary, i.AddDefinition("guy", {{"CMovingObject", {}}}, 20));
    }
    CEyepoint* Eye(int32_t x = 0) {
        Placement at = kIdentityPlacement;
        at.position = {x, 0, 0};
        return new CEyepoint(&at);
    }
    std::vector<std::string> log;
    OrbitViews views;
};

TEST_F(Eyepoints, EachTakesTheLowestFreeMaskBit) {
    CEyepoint* a = Eye();
    CEyepoint* b = Eye();
    CEyepoint* c = Eye();
    EXPECT_EQ(a->maskBit, 1u);
    EXPECT_EQ(b->maskBit, 2u);
    EXPECT_EQ(c->maskBit, 4u);
    EXPECT_EQ(EyepointList().Count(), 3);
    delete b;
    EXPECT_EQ(EyepointList().IndexOf(b), -1);
    // The list closes up on deletion: c moves from index 2 to index 1 but keeps its mask bit 4, so
    // index and bit are independent.
    EXPECT_EQ(EyepointList()[1], c) << "the order of the rest is kept";
    CEyepoint* d = Eye();
    EXPECT_EQ(d->maskBit, 2u) << "the freed bit is reused";

    std::vector<CEyepoint*> more;
    // Three eyepoints are alive here, so 29 more are made. They fill the remaining bits in rising
    // order, and the last gets bit 31.
    while (EyepointList().Count() < 32)
        more.push_back(Eye());
    EXPECT_EQ(more.back()->maskBit, 0x80000000u);
    CEyepoint* extra = Eye();
    EXPECT_EQ(extra->maskBit, 0u) << "the 33rd has no bit";
    delete extra;
    delete more.back();
    EXPECT_EQ(Eye()->maskBit, 0x80000000u);
}

TEST_F(Eyepoints, TheFirstTickRebuildsAndAGoneEyeSeesNothing) {
    // The two large values lie near the int32 limits of about 2147 million, where a reference
    // position formed by an offset from the placement has the least room before it wraps.
    for (int32_t x : {0, 123456, -2000000000, 2000000000}) {
        CEyepoint* e = Eye(x);
        EXPECT_GT(ApproxDistance(&e->placement.position, &e->rebuildPosition), 39600) << x;
        EXPECT_GT(ApproxDistance(&e->placement.position, &e->nearPosition), 3750) << x;
        EXPECT_EQ(e->renderTick, 0xFFFFFFFFu);
        EXPECT_EQ(e->userCount, 0);
        EXPECT_EQ(e->active, 0);
        // Cleared just before the deletion, so that the single entry expected below can only come
        // from the destructor.
        spy.rebuilt.clear();
        delete e;
        ASSERT_EQ(spy.rebuilt.size(), 1u) << "its bit is taken from every object";
    }
}

TEST_F(Eyepoints, OnlyAnEyepointWithAViewIsActivated) {
    CEyepoint* a = Eye();
    // Without a view the request has no effect at all: the flag, the main slot and the spy's log
    // stay as they were.
    a->SetActive(1);
    EXPECT_EQ(a->active, 0);
    EXPECT_EQ(MainEyepoint(), nullptr);
    EXPECT_TRUE(spy.calls.empty());

    RecordingView va, vb;
    a->SetView(&va);
    a->SetActive(1);
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(MainEyepoint(), a);
    EXPECT_EQ(va.enables, (std::vector<int16_t>{1}));
    // The log was empty before the view was attached, so these three calls, in this order, are the
    // whole cost of attaching and activating.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"sort", "membership", "rebuild"}));
    EXPECT_GT(ApproxDistance(&a->placement.position, &a->farReference), 39600) << "a full rebuild follows";

    CEyepoint* b = Eye();
    b->SetView(&vb);
    // Activating b takes the main slot from a and also switches off a's view, with no call on a
    // from the test.
    b->SetActive(1);
    EXPECT_EQ(MainEyepoint(), b);
    EXPECT_EQ(a->active, 0) << "one active eyepoint at a time";
    EXPECT_EQ(va.enabled, 0);
    a->SetActive(0);
    EXPECT_EQ(MainEyepoint(), b) << "an inactive one does not clear another's slot";
    b->SetActive(0);
    EXPECT_EQ(MainEyepoint(), nullptr);
    EXPECT_EQ(vb.enabled, 0);

    b->SetActive(1);
    // Deleted while active and with its view attached, so the destructor itself has to clear the
    // main slot.
    delete b;
    EXPECT_EQ(MainEyepoint(), nullptr) << "a deleted eyepoint leaves no slot behind";
    // The eyepoint a outlives this function but va does not, so the view is detached before it
    // goes out of scope.
    a->SetView(nullptr);
}

// Follows one use count through player changes. A player holds one use, so the count runs 0, 1
// (remote), 1 (local), 2 (AddUser), 1 (no player), 2 (local again), 1, 0. Player number 0 acts as
// the local one.
TEST_F(Eyepoints, UsersAndPlayers) {
    RecordingView view;
    CEyepoint* e = Eye();
    e->SetView(&view);
    e->RemoveUser();
    EXPECT_EQ(e->userCount, 0) << "no use to drop";

    CPlayer remote(1);
    e->SetPlayer(&remote);
    EXPECT_EQ(e->userCount, 1);
    EXPECT_EQ(e->active, 0) << "only the local player activates";
    EXPECT_EQ(view.resets, 1);
    // Cleared so that the check after the next SetPlayer shows that the change of player set it.
    e->changed = 0;

    CPlayer local(0);
    e->SetPlayer(&local);
    EXPECT_EQ(e->userCount, 1) << "a player for a player: the use stays";
    EXPECT_EQ(e->active, 1);
    EXPECT_EQ(e->changed, 1);
    EXPECT_EQ(view.resets, 2);
    e->SetPlayer(&local);
    EXPECT_EQ(view.resets, 2) << "the same player: nothing";

    e->AddUser();
    e->SetPlayer(nullptr);
    EXPECT_EQ(e->active, 0) << "the local player leaving deactivates it";
    EXPECT_EQ(e->userCount, 1);
    e->SetPlayer(&local);
    EXPECT_EQ(e->active, 1);
    e->RemoveUser();
    EXPECT_EQ(e->active, 1);
    e->RemoveUser();
    EXPECT_EQ(e->userCount, 0);
    EXPECT_EQ(e->active, 0) << "down to no users: deactivated";
    // The last use is already gone, so the field is cleared directly; SetPlayer(nullptr) would be
    // a request to drop a use that no longer exists.
    e->player = nullptr;
    e->SetView(nullptr);
    delete e;
}

TEST_F(Eyepoints, AChangedViewIsResetForAPlayerAndShownWhenActive) {
    RecordingView a, b, c;
    CEyepoint* e = Eye();
    e->SetView(&a);
    EXPECT_EQ(e->changed, 1);
    EXPECT_EQ(a.resets, 0) << "no player";
    CPlayer local(0);
    e->SetPlayer(&local);
    ASSERT_EQ(e->active, 1);
    e->changed = 0;
    // Swapping the view of an active eyepoint moves the enabled state from a to b, and b is reset
    // because a player is present.
    e->SetView(&b);
    EXPECT_EQ(e->changed, 1);
    EXPECT_EQ(a.enabled, 0);
    EXPECT_EQ(b.resets, 1);
    EXPECT_EQ(b.enabled, 1);
    e->SetView(&b);
    EXPECT_EQ(b.resets, 1);
    // Dropping the player also deactivates the eyepoint, so the view c set next is neither reset
    // nor enabled.
    e->SetPlayer(nullptr);
    e->SetView(&c);
    EXPECT_EQ(c.enabled, 0);
    EXPECT_EQ(c.resets, 0);
    e->SetView(nullptr);
    delete e;
}

TEST_F(Eyepoints, TheRenderPlacementBlendsSmallTurnsInANetworkRun) {
    CEyepoint* e = Eye();
    e->previousPlacement = kIdentityPlacement;
    e->placement = kIdentityPlacement;
    MatrixRotY(1000, &e->placement.matrix);  // about 5.5 degrees
    e->placement.position = {1000, 0, 0};
    // Interpolation counts in 256ths: 128 is halfway, which turns x from 0 to 1000 into 500 and a
    // heading of 1000 into about 500.
    simInfo.interpolation = 128;

    scenario->tick = 1;
    const Placement copied = e->RenderPlacement();
    EXPECT_EQ(copied.position.x, 1000) << "not a network run: the current placement";

    simInfo.networkRun = 1;
    // Clearing the flag lets tick 2 blend, and lets the check at tick 3 show that the large turn
    // set it again.
    e->changed = 0;
    EXPECT_EQ(e->RenderPlacement().position.x, 1000) << "computed once per tick";
    scenario->tick = 2;
    const Placement half = e->RenderPlacement();
    EXPECT_EQ(half.position.x, 500);
    BinaryAngle pitch = 0, heading = 0, roll = 0;
    RotationMatrix m = half.matrix;
    MatrixAngles(&m, &pitch, &heading, &roll);
    // Angles have 65536 units to a turn. The signed cast makes a heading just below zero a small
    // negative number instead of one near 65535; the tolerance of 8 allows for fixed-point loss.
    EXPECT_NEAR(static_cast<int16_t>(heading), 500, 8);

    // A turn of more than about 10 degrees is not blended, and marks a change.
    MatrixRotY(3000, &e->placement.matrix);
    scenario->tick = 3;
    const Placement jump = e->RenderPlacement();
    EXPECT_EQ(jump.position.x, 1000);
    EXPECT_TRUE(SameMatrix(&jump.matrix, &e->placement.matrix));
    EXPECT_EQ(e->changed, 1);
    scenario->tick = 4;
    EXPECT_EQ(e->RenderPlacement().position.x, 1000) << "a changed eyepoint is not blended";
    delete e;
}

TEST_F(Eyepoints, AnObjectEyepointFollowsItsObject) {
    Placement at = kIdentityPlacement;
    at.position = {10, 20, 30};
    CMovingObject* m = NewMover(at);
    auto* e = new CObjectEyepoint(m);
    // The eyepoint takes ownership of both views and the block, which is why they are allocated
    // here and never freed by the test.
    e->firstView = new RecordingView();
    e->secondView = new RecordingView();
    e->ownedBlock = MemAlloc(64);
    auto* first = static_cast<RecordingView*>(e->firstView);
    // The lift makes the view's work visible: the object's y of 200 becomes 205 only when the view
    // places the camera.
    first->cameraLift = 5;
    e->UseFirstView();
    EXPECT_EQ(e->GetObject(), m);
    EXPECT_EQ(e->DistanceTo(m), 0);

    m->placement.position = {100, 200, 300};
    MatrixRotX(4000, &m->placement.matrix);
    e->Update();
    EXPECT_EQ(e->placement.position.y, 200) << "without a player only the position follows";
    EXPECT_EQ(e->placement.matrix.flags, kAxisIdentity);
    EXPECT_EQ(first->cameraUpdates, 0);

    CPlayer remote(1);
    e->SetPlayer(&remote);
    e->Update();
    EXPECT_EQ(first->cameraUpdates, 1);
    EXPECT_EQ(e->placement.position.y, 205) << "with a player the view places the camera";
    EXPECT_TRUE(SameMatrix(&e->placement.matrix, &m->placement.matrix));
    e->UseSecondView();
    EXPECT_EQ(e->view, e->secondView);

    e->SetPlayer(nullptr);
    // Counted after the player has left and right before the deletion, so the difference of four
    // is the destructor's work alone.
    const uint32_t blocks = HeapLiveBlocks();
    delete e;
    EXPECT_EQ(HeapLiveBlocks(), blocks - 4) << "both views, the owned block and the eyepoint";
}

TEST_F(Eyepoints, ATrackingCameraKeepsItsLastPlaceEightSecondsAfterItsTargetDies) {
    Placement at = kIdentityPlacement;
    at.position = {500, 600, 700};
    CMovingObject* m = NewMover(at);
    CPlayer remote(1);
    TrackObject(&remote, m);
    CTrackingEyepoint* camera = MainTrackingCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(remote.eyepoint, camera);
    EXPECT_EQ(camera->target, m);
    EXPECT_EQ(m->useCount, 1);
    EXPECT_EQ(camera->selfHeld, 1);
    EXPECT_EQ(camera->userCount, 2) << "itself and the player";
    EXPECT_NE(camera->view, nullptr) << "its own outside view";
    EXPECT_EQ(views.resets, 1);

    m->placement.position = {900, 600, 700};
    camera->Update();
    EXPECT_EQ(camera->placement.position.x, 900);

    // The player's use goes and the camera's hold on itself remains, which keeps the count at 1
    // while the target dies.
    remote.SetEyepoint(nullptr);
    EXPECT_EQ(camera->userCount, 1);
    scenario->tick = 1000;
    m->Destroy();
    // Moved after its death, so that a camera still reading the object would show 5 and not the
    // last followed 900.
    m->placement.position = {5, 5, 5};
    EXPECT_EQ(camera->GetObject(), nullptr) << "a dead target is dropped";
    EXPECT_EQ(m->useCount, 0);
    EXPECT_EQ(camera->lossTick, 1000u);
    // Eight seconds are 160 ticks, at 20 a second. The hold ends only when more than 160 have
    // passed since lossTick: 1160 still holds, 1161 releases.
    scenario->tick = 1000 + 160;
    camera->Update();
    EXPECT_EQ(camera->selfHeld, 1) << "exactly eight seconds: still held";
    EXPECT_EQ(camera->placement.position.x, 900) << "it keeps its last position";
    scenario->tick = 1000 + 161;
    camera->Update();
    EXPECT_EQ(camera->selfHeld, 0);
    EXPECT_EQ(camera->userCount, 0) << "nobody holds it now: the next tick walk deletes it";
    delete camera;
    EXPECT_EQ(MainTrackingCamera(), nullptr) << "the shared instance is cleared";
}

TEST_F(Eyepoints, ARetargetedCameraTakesItsHoldAgainAndShowsAPersonFromAbove) {
    CMovingObject* a = NewMover();
    CWorldObject* guy = NewObject("guy");
    CPlayer remote(1);
    TrackObject(&remote, a);
    CTrackingEyepoint* camera = MainTrackingCamera();
    camera->SetTarget(nullptr);
    // Well past the 160 ticks of grace, so this one update gives up the camera's own hold and the
    // count falls from 2 to 1.
    scenario->tick = 500;
    camera->Update();
    ASSERT_EQ(camera->selfHeld, 0);
    EXPECT_EQ(camera->userCount, 1) << "the player keeps it";
    TrackObject(&remote, guy);
    EXPECT_EQ(MainTrackingCamera(), camera) << "retargeted, not made anew";
    EXPECT_EQ(camera->selfHeld, 1);
    // One use for the renewed hold and one for the player, whose use is not counted twice although
    // it is tracked through the same camera again.
    EXPECT_EQ(camera->userCount, 2);
    EXPECT_EQ(guy->useCount, 1);
    EXPECT_EQ(a->useCount, 0);
    ASSERT_EQ(views.orbits.size(), 1u);
    EXPECT_EQ(views.orbits[0].distance, 16000);
    // As a signed angle 0xEAAB is -5461, about -30 degrees, and the heading 0xE000 is -8192,
    // exactly -45 degrees. Only the switch to the guy logged an orbit; tracking the plain mover
    // did not.
    EXPECT_EQ(views.orbits[0].pitch, 0xEAAB);
    EXPECT_EQ(views.orbits[0].heading, 0xE000);
    TrackObject(&remote, nullptr);
    EXPECT_EQ(camera->target, guy) << "a null object does nothing";

    TrackObject2(&remote, a);
    ASSERT_NE(SecondTrackingCamera(), nullptr);
    EXPECT_NE(SecondTrackingCamera(), camera);
    EXPECT_EQ(remote.eyepoint, SecondTrackingCamera());
    EXPECT_EQ(views.orbits.size(), 1u);
}

TEST_F(Eyepoints, TwoDimensionalPointsOfTheHeadUpDisplay) {
    struct Case {
        int16_t x, y;
        Fix14 s, c;
        int16_t wx, wy;
    };
    // Sine and cosine are fixed point with 16384 as one. The expected values follow x*c - y*s and
    // x*s + y*c: at 45 degrees, y is 6 * 11585 = 69510, and 69510 / 16384 is 4.24.
    const Case cases[] = {
        {100, -37, 0, 16384, 100, -37},     // unchanged: half a unit added before the shift
        {100, 0, 16384, 0, 0, 100},         // a quarter turn
        {3, 3, 11585, 11585, 0, 4},         // 45 degrees: 4.24 rounds to 4
        {-3, 1, 0, -16384, 3, -1},          // a half turn
    };
    for (const Case& c : cases) {
        int16_t x = c.x, y = c.y;
        RotatePoint2D(&x, &y, c.s, c.c);
        EXPECT_EQ(x, c.wx) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wy) << c.x << "," << c.y;
    }
    const int16_t in[4] = {100, 0, 0, 50};
    int32_t out[4] = {};
    // Two x, y pairs go in. The products keep their 14 fraction bits, so 100 becomes 1638400,
    // which needs the 32-bit output.
    RotatePoints2D(in, out, 2, 16384, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 100 * 16384) << "unshifted";
    EXPECT_EQ(out[2], -50 * 16384);
    EXPECT_EQ(out[3], 0);
    int32_t untouched[2] = {7, 7};
    // A negative count must write nothing.
    RotatePoints2D(in, untouched, -1, 16384, 0);
    EXPECT_EQ(untouched[0], 7);
    // The offsets are added in the same raw units, not in whole pixels: 1 to x values and -1 to y
    // values.
    TranslatePoints2D(out, 2, 1, -1);
    EXPECT_EQ(out[1], 100 * 16384 - 1);
    EXPECT_EQ(out[2], -50 * 16384 + 1);
}

} // namespace
