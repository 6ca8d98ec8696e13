// The background's priority band, the heights of the sky and ground rings,
// the ground's detail level, the sun on screen and its glare.
#include "RenderFixture.h"

#include "abi/SimInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Scenario.h"
#include "engine/render/Background.h"

#include <optional>

#include <gtest/gtest.h>

#include <string>

using namespace sim;

namespace {

class BackgroundBand : public rendertest::RenderTest {};

// A background of many polygons (a night sky of many star and cloud pieces)
// fills the whole band and more; an object drawn afterwards still covers it.
TEST_F(BackgroundBand, ObjectsCoverABackgroundLargerThanItsBand) {
    Configure(64, 48);
    const uint16_t sky = colours.Add(20, 30, 90);
    const uint16_t cloud = colours.Add(220, 220, 220);
    const uint16_t plane = colours.Add(200, 30, 30);
    // The sky rectangle takes one priority as well, so the three runs use 11, 100 and 151
    // background priorities.
    for (const int pieces : {10, 99, 150}) {
        // Each pass must start again from the first background priority, or the polygons of the
        // previous pass would count toward this one.
        View()->SetPriority(kBackgroundFirstPriority);
        Background(sky);
        for (int i = 0; i < pieces; ++i)
            Rect(cloud, 64, 48, 192, 144);  // the same strip again and again
        StartObjectBand(View());
        EXPECT_GE(View()->Priority(), kObjectFirstPriority) << pieces;
        // Taken as quarter pixels, the clouds cover columns 16 to 48 and rows 12 to 36, the plane
        // columns 24 to 40 and rows 16 to 32. The three pixels read below therefore lie in the
        // plane, in the clouds only, and in the bare sky.
        Rect(plane, 96, 64, 160, 128);  // inside the clouds
        EndFrame();
        // The pixel checks compare palette entries, so they mean something only while the two
        // colours hold entries of their own.
        ASSERT_NE(IndexOf(cloud), 0);
        ASSERT_NE(IndexOf(cloud), IndexOf(plane));
        EXPECT_EQ(display.At(32, 24), IndexOf(plane)) << pieces << " background polygons";
        EXPECT_EQ(display.At(20, 14), IndexOf(cloud)) << pieces;
        EXPECT_EQ(display.At(2, 2), IndexOf(sky)) << pieces;
        if (pieces == 150)
            SavePng("background_band_overflow");
    }
    // Objects start at the fixed first priority unless the background has already gone past it;
    // then they start where the background stopped.
    EXPECT_EQ(ObjectPriorityStart(1), kObjectFirstPriority);
    EXPECT_EQ(ObjectPriorityStart(100), 100);
    EXPECT_EQ(ObjectPriorityStart(151), 151);
}

TEST(BackgroundPieces, GroundDetailLevelByHeight) {
    struct Case {
        int32_t y;
        bool night;
        int16_t level;
    };
    // Each threshold stands beside the height one below it, so a shifted comparison shows. Night
    // gives level 0 even at 100000, which by day would be level 3.
    const Case cases[] = {{-10, false, 0}, {0, false, 0},      {9019, false, 0},  {9020, false, 1},
                          {18879, false, 1}, {18880, false, 2}, {61279, false, 2}, {61280, false, 3},
                          {5000000, false, 3}, {100000, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GroundDetailLevel(c.y, c.night), c.level) << c.y << " " << c.night;
}

TEST(BackgroundPieces, SkyRingsFollowTheEyeHeight) {
    struct Case {
        int32_t y;
        int16_t top, middle, low;  // vertices 1-2, 4-5, 6-7
    };
    // The rings sink by 600 x height / 348480 from 360, 228 and 0, and the top ring stops at 0. At
    // 100000 the drop is 172, which gives 188, 56 and -172.
    const Case cases[] = {
        {-5000, 360, 228, 0},  // below sea level: as at 0
        {0, 360, 228, 0},
        {348480, 0, -372, -600},
        {100000, 188, 56, -172},
        {10000000, 0, -16989, -17217},  // 600 x height beyond 32 bits
        {100000000, 0, -32768, -32768},  // the rings stay at the 16-bit floor
    };
    for (const Case& c : cases) {
        // The height 777 is a marker: vertices 0 and 3 belong to no ring and must still hold it
        // after the call.
        ShortVector v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = {static_cast<int16_t>(i), 777, static_cast<int16_t>(-i)};
        SetSkyHeights(v, 8, c.y);
        const std::string what = std::to_string(c.y);
        EXPECT_EQ(v[0].y, 777) << what;
        EXPECT_EQ(v[3].y, 777) << what;
        EXPECT_EQ(v[1].y, c.top) << what;
        EXPECT_EQ(v[2].y, c.top) << what;
        EXPECT_EQ(v[4].y, c.middle) << what;
        EXPECT_EQ(v[5].y, c.middle) << what;
        EXPECT_EQ(v[6].y, c.low) << what;
        EXPECT_EQ(v[7].y, c.low) << what;
        EXPECT_EQ(v[6].x, 6) << "only the heights change";
    }
    // A shorter vertex list keeps what lies beyond it untouched.
    ShortVector few[3] = {{0, 5, 0}, {0, 5, 0}, {0, 5, 0}};
    SetSkyHeights(few, 3, 348480);
    EXPECT_EQ(few[0].y, 5);
    EXPECT_EQ(few[1].y, 0);
}

TEST(BackgroundPieces, SunOnScreenAndItsGlare) {
    RotationMatrix ahead{};  // camera looking along +z
    // Matrix entries carry 14 fraction bits, so 16384 is 1.0 and this is the identity.
    ahead.m[0][0] = 16384;
    ahead.m[1][1] = 16384;
    ahead.m[2][2] = 16384;
    struct Case {
        Fix14 d[3];
        bool visible;
        int16_t cx, cy;
    };
    // The direction is scaled by 320 and divided by its depth, so 1000 over 16000 gives 20. The
    // last case would land at 320 x 16000 / 500 = 10240 and is refused.
    const Case cases[] = {
        {{0, 0, 16383}, true, 0, 0},
        {{2000, 1000, 16000}, true, 40, 20},  // 320 x 2000 / 16000
        {{0, 0, -16383}, false, 0, 0},        // behind
        {{16000, 0, 500}, false, 0, 0},       // too far aside
    };
    for (const Case& c : cases) {
        const SunView s = ProjectSun(ahead, c.d, 320, 320, 0);
        EXPECT_EQ(s.visible, c.visible) << c.d[0] << " " << c.d[2];
        // The centre of a sun that is not visible is left unchecked, so callers can't count on its
        // value.
        if (c.visible) {
            EXPECT_EQ(s.centre[0], c.cx) << c.d[0];
            EXPECT_EQ(s.centre[1], c.cy) << c.d[0];
        }
    }
    struct Glare {
        int32_t z;
        int16_t ambient, weight;
    };
    // At full ambient the weight falls from 256 at z 16135 to 0 at 16384; 16260 is about half of
    // those 249 steps, hence 128. Dead ahead, a lower ambient gives the weight back: 160 is half
    // the way from 256 down to 64.
    const Glare glare[] = {{16135, 256, 256}, {0, 256, 256},    {16384, 256, 0},
                           {16384, 64, 256},  {16260, 256, 128}, {16384, 160, 128}};
    for (const Glare& g : glare)
        EXPECT_EQ(SunGlareWeight(g.z, g.ambient), g.weight) << g.z << " " << g.ambient;
}

TEST(BackgroundPieces, GlareAndFillColourFollowTheScenario) {
    ResetEngineRun();
    zabi::SimInfo info{};
    // The engine is pointed at a local record below, so the old pointer must be put back before
    // this function returns.
    zabi::SimInfo* saved = gEngine.blocks.simInfo;
    gEngine.blocks.simInfo = &info;
    {
        // The inner block ends the scenario's life while the engine still points at the local info
        // record.
        std::optional<CScenario> s;
        s.emplace();
        // With the ambient light at its full 256, the weight in the cases depends on z and the
        // option bit alone.
        s->lights[kLightAmbient].name = 256;
        struct Case {
            uint32_t options;
            int32_t z;
            uint16_t weightBefore, weight;
            uint16_t dirty;
        };
        const Case cases[] = {
            {0, 16384, 256, 0, 1},      // dead ahead: blinded
            {0, 16260, 256, 128, 1},
            {0, 16135, 128, 256, 1},    // off the axis again: back to full
            {0, 10000, 256, 256, 0},    // nothing to change
            {0x20, 16384, 256, 256, 0}, // the option keeps the sun from blinding
            {0x20, 16384, 60, 256, 1},
        };
        for (const Case& c : cases) {
            info.optionBits = c.options;
            s->lights[kLightSun].name = c.weightBefore;
            // Cleared before each call, so a 1 afterwards comes from this call; it is expected
            // just where the weight changes.
            s->paletteDirty = 0;
            ApplySunGlare(*s, c.z);
            EXPECT_EQ(s->lights[kLightSun].name, c.weight) << c.options << " " << c.z;
            EXPECT_EQ(s->paletteDirty, c.dirty) << c.options << " " << c.z;
        }
        s->skyColour[0] = 11;
        s->nightColour = 12;
        s->overcastColour[0] = 13;
        s->overcastColour[1] = 14;
        struct Fill {
            uint16_t night, overcast, colour;
        };
        // Overcast is decided first and then picks its day or night entry; the plain night colour
        // counts under a clear sky only. Four different values make a wrong choice visible.
        const Fill fills[] = {{0, 0, 11}, {1, 0, 12}, {0, 1, 13}, {1, 1, 14}};
        for (const Fill& f : fills) {
            s->night = f.night;
            s->overcast = f.overcast;
            EXPECT_EQ(BackgroundFillColour(*s), f.colour) << f.night << " " << f.overcast;
        }
    }
    gEngine.blocks.simInfo = saved;
    ResetEngineRun();
}

TEST(BackgroundPieces, StarsBeyondOneEdgeAreLeftOut) {
    // The third bound limits y and the fourth limits x: x may run to 200 and y to 100, both
    // inclusive.
    const ClipRect view{0, 0, 100, 200};
    struct Point {
        int32_t x, y;
        uint8_t code;
    };
    // The bits are 1 left, 2 right, 4 above and 8 below, and they add up at a corner: 300, 300
    // gives 2 + 8 = 10.
    const Point points[] = {{5, 5, 0},      {-1, 50, 1},  {201, 50, 2}, {50, -1, 4},
                            {50, 101, 8},   {-5, -5, 5},  {300, 300, 10}, {0, 0, 0}, {200, 100, 0}};
    for (const Point& p : points)
        EXPECT_EQ(OutCode(p.x, p.y, view), p.code) << p.x << " " << p.y;

    // Every triangle uses three distinct dome points, and each point is used.
    int uses[12] = {};
    for (const auto& t : kStarTriangles) {
        EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
        for (uint8_t i : t)
            ++uses[i];
    }
    // Twelve points used five times each make 60 corners, which is 20 triangles, so star 19 below
    // is the last one.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(uses[i], 5) << "point " << i;

    struct Case {
        uint8_t codes[12];
        int star;
        bool out;
    };
    // A star is out when its three codes share a bit: 5 & 4 & 6 = 4, but 1 & 1 & 2 = 0. Codes not
    // listed are zero, that is, inside the view.
    const Case cases[] = {
        {{0}, 0, false},
        {{1, 1, 1}, 0, true},          // all left
        {{1, 1, 2}, 0, false},         // across the view: may cross it
        {{5, 4, 6}, 0, true},          // all above
        {{5, 4, 6}, 1, false},         // point 3 inside
        {{0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 8}, 19, false},
        {{0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8, 8}, 19, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StarOutOfView(c.codes, c.star), c.out) << "star " << c.star;
}

} // namespace
