// Large objects: the class registered under "CBig", the eye octave and big
// distance by the camera's height, the ground detail class, and a CBig drawn
// only within the big distance.
#include "../core/SceneWatch.h"
#include "../core/WorldFixture.h"

#include "engine/render/Big.h"
#include "engine/render/RenderState.h"

#include <gtest/gtest.h>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// Checks numeric thresholds at their exact edges, against global state reached through Big() and
// Render(). ComputeEyeOctave writes the octave, its base and the big distance into Big(), and
// StepForEye and PreDraw then work from what it left there, so a test sets the octave before
// relying on it. This fixture builds a world with one "tower" definition for the tests that need a
// real object. That state outlives a test, so each test that changes the camera or octave puts it
// back.
class BigObjects : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        services.Open();
        const uint32_t start = b.AddGroup("start0");
        const uint32_t tower = b.AddDefinition("tower", {{"CBig", {}}}, 1000);
        b.Child(ImageBuilder::kWorld, start);
        b.Child(start, tower);
        b.Child(ImageBuilder::kLibrary, tower);
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        savedCamera_ = Render().camera;
    }
    void TearDown() override {
        Render().camera = savedCamera_;
        ComputeEyeOctave(0);
        WorldTest::TearDown();
    }

    ImageBuilder b;
    worldtest::SceneWatch services;

private:
    Placement savedCamera_{};
};

TEST_F(BigObjects, TheDefinitionsKeywordMakesACBig) {
    CWorldObject* o = world->CreateObject(world->FindDefinition(Atom("tower")), kIdentityPlacement);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(dynamic_cast<CBig*>(o), nullptr);
    EXPECT_EQ(o->radius, 1000);
    // Without the request its PreDraw would never be asked.
    EXPECT_NE(o->flags & kObjPreDraw, 0u);
}

TEST(BigOctave, TheCameraHeightGivesOctaveBaseAndDistance) {
    struct Case {
        int32_t y;
        int16_t octave;
        int32_t base;
        int32_t distance;
    };
    // The octave is the floor of log2 of the height: 9000 lies in [8192, 16384), so 13. Heights of
    // zero or less give octave 0 with base 0. The octave and distance stop growing at 19, but the
    // base does not: 2000000000 still gives 2^30.
    const Case cases[] = {
        {-500, 0, 0, 11576},         {0, 0, 0, 11576},           {1, 0, 1, 11576},
        {16, 4, 16, 20592},          {9000, 13, 8192, 465035},   {8192, 13, 8192, 465035},
        {8191, 12, 4096, 328812},    {32768, 15, 32768, 930071}, {600000, 19, 524288, 3722663},
        {2000000000, 19, 1073741824, 3722663},
    };
    for (const Case& c : cases) {
        ComputeEyeOctave(c.y);
        EXPECT_EQ(Big().octave, c.octave) << c.y;
        EXPECT_EQ(Big().octaveBase, c.base) << c.y;
        EXPECT_EQ(Big().bigDistance, c.distance) << c.y;
    }
    ComputeEyeOctave(0);
}

TEST(BigOctave, AStepRecomputesOnlyWhenTheAltitudeLeavesTheOctave) {
    const Placement saved = Render().camera;
    Render().camera.position.y = 9000;
    ComputeEyeOctave(9000);
    // The camera climbs while the altitude handed in stays in [8192, 16384).
    Render().camera.position.y = 20000;
    for (int32_t altitude : {8192, 12000, 16383}) {
        // A recompute here would read the camera's 20000 and give 14, so staying at 13 shows that
        // the step was skipped.
        CBig::StepForEye(0, altitude);
        EXPECT_EQ(Big().octave, 13) << altitude;
    }
    CBig::StepForEye(0, 16384);
    EXPECT_EQ(Big().octave, 14) << "taken from the camera's height";
    EXPECT_EQ(Big().bigDistance, 657624);
    Render().camera.position.y = 100;
    // The base is now 16384, so 16383 is just below the octave; the camera's 100 lies in [64,
    // 128), which gives 6.
    CBig::StepForEye(0, 16383);
    EXPECT_EQ(Big().octave, 6);
    // The base of the top octave doubles past 32 bits: no wrap.
    Render().camera.position.y = 2000000000;
    ComputeEyeOctave(2000000000);
    CBig::StepForEye(0, 2100000000);
    EXPECT_EQ(Big().octaveBase, 1073741824);
    Render().camera = saved;
    ComputeEyeOctave(0);
}

TEST(BigOctave, DetailClassByPlacementAndCameraHeight) {
    struct Case {
        int32_t placementY, cameraY;
        int16_t detail;
    };
    // The class steps up at placement heights 3500, 9020 and 18880. A camera at 50000 does not
    // lift a low placement out of class 0.
    const Case cases[] = {
        {0, 50000, 0},     {3499, 50000, 0}, {3500, 3500, 1}, {3500, 9019, 1},
        {9020, 9020, 2},   {9020, 18879, 2}, {18880, 18880, 3}, {100000, 100000, 3},
    };
    const Placement saved = Render().camera;
    for (const Case& c : cases) {
        Placement p = kIdentityPlacement;
        p.position.y = c.placementY;
        Render().camera.position.y = c.cameraY;
        SetBigDetailClass(&p);
        EXPECT_EQ(Big().detailClass, c.detail) << c.placementY << " " << c.cameraY;
    }
    Render().camera = saved;
    InitBigIndexTable();
    for (int16_t i = 0; i < 150; ++i)
        ASSERT_EQ(Big().indices[i], i);
}

TEST_F(BigObjects, DrawnOnlyWithinTheBigDistance) {
    CWorldObject* o = world->CreateObject(world->FindDefinition(Atom("tower")), kIdentityPlacement);
    ASSERT_NE(o, nullptr);
    ComputeEyeOctave(9000);  // 465035
    struct Case {
        int32_t distance;
        int16_t answer;
    };
    // Radius 1000: the edge of the object counts.
    const Case cases[] = {{0, 0}, {466034, 0}, {466035, 1}, {501000, 1}, {5000000, 1}};
    for (const Case& c : cases) {
        o->drawKey = c.distance;
        EXPECT_EQ(o->PreDraw(0), c.answer) << c.distance;
    }
    // Higher up the same object is drawn again.
    ComputeEyeOctave(40000);  // octave 15: 930071
    o->drawKey = 501000;
    // 501000 - 1000 = 500000, beyond octave 13's distance but within octave 15's.
    EXPECT_EQ(o->PreDraw(0), 0);
}

} // namespace
