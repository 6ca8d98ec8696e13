// The screen tint from the two sample rings and the override, the light
// sets built from the scenario's lights, the night-cockpit haze blend and
// the scenario's link to the display records.
#include "abi/SimInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Scenario.h"
#include "engine/render/RenderLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using sim::ColourEntry;
using sim::CScenario;

// Four plain ints, so that the expected tables stay short. For tints and lights w is the entry's
// name field, which holds a weight there: 256 for a clear tint, 0 for one at full strength. The
// haze test uses w for the flag instead.
struct Rgbw {
    int r, g, b, w;
};

Rgbw Of(const ColourEntry& c) { return {c.rgb[0], c.rgb[1], c.rgb[2], c.name}; }

std::string Text(const Rgbw& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.w) + ")";
}

// Compared as text, so that one failure prints all four numbers of both colours together with the
// case's name.
void ExpectColour(const ColourEntry& got, const Rgbw& want, const std::string& what) {
    EXPECT_EQ(Text(Of(got)), Text(want)) << what;
}

// A bare scenario over a fresh run, with a "siminfo" block of the test's own.
class ScreenTintTest : public ::testing::Test {
protected:
    // The block is swapped in after the reset and before the scenario is made, so the scenario is
    // built over a fresh run and with the test's own options in place.
    void SetUp() override {
        sim::ResetEngineRun();
        saved_ = sim::gEngine.blocks.simInfo;
        sim::gEngine.blocks.simInfo = &simInfo_;
        scenario_.emplace();
    }
    // Undoes SetUp in reverse: the scenario goes while its run and its block still stand, and only
    // then is the engine's own pointer put back.
    void TearDown() override {
        scenario_.reset();
        sim::gEngine.blocks.simInfo = saved_;
        sim::ResetEngineRun();
    }
    CScenario& S() { return *scenario_; }

    // The engine reaches this block through the pointer set in SetUp, so a test switches an option
    // by writing here, even after the scenario was made.
    zabi::SimInfo simInfo_{};

private:
    zabi::SimInfo* saved_ = nullptr;
    std::optional<CScenario> scenario_;
};

// Each ring sums its last sixteen samples, and a sixteenth of the sum is the tint's strength. One
// sample of 256 gives 256 / 16 = 16, so the weight falls from 256 to 240; ring B also adds those
// 16 to red, held to 255 when the ring is full.
TEST_F(ScreenTintTest, RingsOverrideAndOptionGiveTheTint) {
    struct Case {
        const char* name;
        std::function<void(CScenario&)> act;
        Rgbw tint;
        int sumA, sumB;
    };
    auto pushA = [](CScenario& s, int n, int16_t v) {
        for (int i = 0; i < n; ++i)
            s.PushTintA(v);
    };
    auto pushB = [](CScenario& s, int n, int16_t v) {
        for (int i = 0; i < n; ++i)
            s.PushTintB(v);
    };
    const Case cases[] = {
        {"nothing pushed", [](CScenario&) {}, {0, 0, 0, 256}, 0, 0},
        {"zeros into empty rings", [&](CScenario& s) { pushA(s, 3, 0); }, {0, 0, 0, 256}, 0, 0},
        {"one full sample darkens", [&](CScenario& s) { pushA(s, 1, 256); }, {0, 0, 0, 240}, 256, 0},
        {"ring A full is black", [&](CScenario& s) { pushA(s, 16, 256); }, {0, 0, 0, 0}, 4096, 0},
        {"a seventeenth sample replaces the oldest", [&](CScenario& s) {
             // The full ring sums 16 * 256 = 4096. The zero takes the place of one 256, leaving
             // 3840; 3840 / 16 = 240, and 256 - 240 = 16 is the weight.
             pushA(s, 16, 256);
             s.PushTintA(0);
         },
         {0, 0, 0, 16}, 3840, 0},
        {"one full sample reddens", [&](CScenario& s) { pushB(s, 1, 256); }, {16, 0, 0, 240}, 0, 256},
        {"ring B full is red at 255", [&](CScenario& s) { pushB(s, 16, 256); }, {255, 0, 0, 0}, 0, 4096},
        // The B push drains A's oldest slot, still empty: both sums count.
        {"both rings mix", [&](CScenario& s) {
             // The two effects multiply: the weight is 240 * 240 / 256 = 225, and the red of 16 is
             // darkened by ring A to 16 * 240 / 256 = 15.
             pushA(s, 1, 256);
             pushB(s, 1, 256);
         },
         {15, 0, 0, 225}, 256, 256},
        {"pushing B drains A one sample a push", [&](CScenario& s) {
             pushA(s, 16, 256);
             pushB(s, 16, 256);
         },
         {255, 0, 0, 0}, 0, 4096},
        {"draining back to empty clears the tint", [&](CScenario& s) {
             // The samples sum to 512 at first. Sixteen zeros then overwrite every slot, so the
             // sum must come back to exactly 0.
             pushA(s, 4, 128);
             pushA(s, 16, 0);
         },
         {0, 0, 0, 256}, 0, 0},
        {"reset clears both rings", [&](CScenario& s) {
             // Before the reset the sums stand at 1000 and 200, since the two B pushes drain slots
             // of ring A that are still empty.
             pushA(s, 5, 200);
             pushB(s, 2, 100);
             s.ResetTint();
         },
         {0, 0, 0, 256}, 0, 0},
        {"override wins over the rings", [&](CScenario& s) {
             // The override has a fixed colour and a weight of 256 - 100 = 156. Ring A keeps its
             // sum of 8 * 256 = 2048 underneath, which is what lets the tint return when the
             // override goes off.
             pushA(s, 8, 256);
             s.SetTintOverride(100);
         },
         {255, 0, 150, 156}, 2048, 0},
        {"override off recomputes from the rings", [&](CScenario& s) {
             pushA(s, 1, 256);
             s.SetTintOverride(100);
             s.SetTintOverride(0);
         },
         {0, 0, 0, 240}, 256, 0},
        {"override off over empty rings is clear", [&](CScenario& s) {
             s.SetTintOverride(100);
             s.SetTintOverride(0);
         },
         {0, 0, 0, 256}, 0, 0},
        {"an override beyond full strength is full strength", [](CScenario& s) { s.SetTintOverride(300); },
         {255, 0, 150, 0}, 0, 0},
        {"the option keeps the rings empty", [&](CScenario& s) {
             // The bit is set before the pushes, as it acts on the push itself: the samples are
             // dropped and both sums stay 0.
             simInfo_.optionBits = 0x40;
             pushA(s, 4, 256);
             pushB(s, 4, 256);
         },
         {0, 0, 0, 256}, 0, 0},
        {"the option leaves the override", [&](CScenario& s) {
             simInfo_.optionBits = 0x40;
             s.SetTintOverride(100);
         },
         {255, 0, 150, 156}, 0, 0},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp and will call TearDown after the body, so each
        // pass tears down first to keep the two paired. The block is cleared in between, or an
        // option bit set by one case would reach the next.
        TearDown();
        simInfo_ = {};
        SetUp();
        S().paletteDirty = 0;
        c.act(S());
        ExpectColour(S().lights[sim::kLightTint], c.tint, c.name);
        EXPECT_EQ(S().tintA.sum, c.sumA) << c.name;
        EXPECT_EQ(S().tintB.sum, c.sumB) << c.name;
    }
}

// The mark is cleared before each step that could set it, so each check sees the effect of that
// one call. Setters given the value already held must leave it at 0.
TEST_F(ScreenTintTest, TintChangesMarkThePalettesDirty) {
    S().paletteDirty = 0;
    S().PushTintA(0);
    EXPECT_EQ(S().paletteDirty, 0) << "nothing to change";
    S().PushTintA(64);
    EXPECT_EQ(S().paletteDirty, 1);
    S().paletteDirty = 0;
    S().SetTintOverride(0);
    EXPECT_EQ(S().paletteDirty, 0) << "the override did not change";
    // 256 is the mode a new scenario starts with, so this call changes nothing.
    S().SetPaletteMode(256);
    EXPECT_EQ(S().paletteDirty, 0) << "the mode did not change";
    S().SetPaletteMode(128);
    EXPECT_EQ(S().paletteDirty, 1);
    S().paletteDirty = 0;
    // The flag is stored without a mark, unlike SetCockpitLight below.
    S().SetCockpitLightFlag(5);
    EXPECT_EQ(S().paletteDirty, 0);
    EXPECT_EQ(S().cockpitLight, 5);
    S().SetCockpitLight(1);
    EXPECT_EQ(S().paletteDirty, 1);
}

// Both sets are built from the same lights, but only set A follows the ambient weight: at 64 its
// middle lights go from 220 to 220 * 64 / 256 = 55, while set B keeps 220.
TEST_F(ScreenTintTest, LightSetsFromTheLights) {
    struct Case {
        const char* name;
        std::function<void(CScenario&)> set;
        Rgbw a[4];
        Rgbw b[4];
    };
    const Rgbw black{0, 0, 0, 256};
    const Case cases[] = {
        {"full day, nothing applied", [](CScenario&) {},
         {black, {0, 0, 2, 220}, {0, 0, 2, 220}, black},
         {black, {0, 0, 2, 220}, {0, 0, 2, 220}, black}},
        {"night ambient", [](CScenario& s) { s.lights[sim::kLightAmbient].name = 64; },
         {{0, 0, 0, 64}, {0, 0, 2, 55}, {0, 0, 2, 55}, {0, 0, 0, 64}},
         {black, {0, 0, 2, 220}, {0, 0, 2, 220}, black}},
        {"night ambient, half panel light", [](CScenario& s) {
             // The mode moves light 3 of set A between the ambient weight and 256: 256 + (64 -
             // 256) * 128 / 256 = 160. At mode 0 it is 256, at mode 256 it is the ambient 64.
             s.lights[sim::kLightAmbient].name = 64;
             s.paletteMode = 128;
         },
         {{0, 0, 0, 64}, {0, 0, 2, 55}, {0, 0, 2, 55}, {0, 0, 0, 160}},
         {black, {0, 0, 2, 220}, {0, 0, 2, 220}, black}},
        {"night ambient, no panel light", [](CScenario& s) {
             s.lights[sim::kLightAmbient].name = 64;
             s.paletteMode = 0;
         },
         {{0, 0, 0, 64}, {0, 0, 2, 55}, {0, 0, 2, 55}, black},
         {black, {0, 0, 2, 220}, {0, 0, 2, 220}, black}},
        {"cockpit light", [](CScenario& s) { s.cockpitLightMode = 1; },
         {black, {50, 20, 8, 205}, {50, 20, 8, 205}, black},
         {black, {50, 20, 8, 205}, {50, 20, 8, 205}, black}},
        {"palette shift", [](CScenario& s) {
             // The shift reaches light 2 alone, in both sets. Its strength of 128 is a half: red
             // becomes 100 / 2 = 50, blue 2 / 2 = 1, and the weights 55 and 220 become 27 and 110.
             s.lights[sim::kLightAmbient].name = 64;
             s.SetPaletteShift({{100, 0, 0}, 0, 128});
         },
         {{0, 0, 0, 64}, {0, 0, 2, 55}, {50, 0, 1, 27}, {0, 0, 0, 64}},
         {black, {0, 0, 2, 220}, {50, 0, 1, 110}, black}},
        // The sun dead ahead at full ambient: the glare takes every light
        // to the sunlight colour.
        {"full glare", [](CScenario& s) { s.lights[sim::kLightSun].name = 0; },
         {{255, 255, 200, 0}, {255, 255, 200, 0}, {255, 255, 200, 0}, {255, 255, 200, 0}},
         {{255, 255, 200, 0}, {255, 255, 200, 0}, {255, 255, 200, 0}, {255, 255, 200, 0}}},
        {"glare, then a blackout sample", [](CScenario& s) {
             // The tint is applied after the glare, so it darkens the glare's colour: 255 * 240 /
             // 256 gives 239 and 200 * 240 / 256 gives 187, both rounded down.
             s.lights[sim::kLightSun].name = 0;
             s.PushTintA(256);
         },
         {{239, 239, 187, 0}, {239, 239, 187, 0}, {239, 239, 187, 0}, {239, 239, 187, 0}},
         {{239, 239, 187, 0}, {239, 239, 187, 0}, {239, 239, 187, 0}, {239, 239, 187, 0}}},
        {"full redout", [](CScenario& s) {
             for (int i = 0; i < 16; ++i)
                 s.PushTintB(256);
         },
         {{255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}},
         {{255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.set(S());
        ColourEntry a[4];
        ColourEntry b[4];
        S().ComputeLightSets(a, b);
        for (int n = 0; n < 4; ++n) {
            ExpectColour(a[n], c.a[n], std::string(c.name) + ", set A light " + std::to_string(n));
            ExpectColour(b[n], c.b[n], std::string(c.name) + ", set B light " + std::to_string(n));
        }
    }
}

// Mode 0 leaves the colour alone. Otherwise flag 1 goes half way to the ramp, as in 200 to 162,
// and flag 0 goes a quarter of the way at ambient 256 (181) and the whole way at ambient 64 (124).
// The flag itself passes through unchanged.
TEST_F(ScreenTintTest, NightCockpitHazeBlend) {
    struct Case {
        uint16_t mode;
        uint8_t flag;
        uint16_t ambient;
        Rgbw out;
    };
    // (200, 100, 50) has luminance 124; its ramp is (124, 50, 21).
    const Case cases[] = {
        {0, 0, 256, {200, 100, 50, 0}}, {0, 1, 64, {200, 100, 50, 1}},
        {1, 0, 256, {181, 87, 42, 0}},  {1, 2, 256, {181, 87, 42, 2}},
        {1, 3, 256, {181, 87, 42, 3}},  {1, 1, 256, {162, 75, 35, 1}},
        {1, 0, 64, {124, 50, 21, 0}},   {2, 1, 64, {162, 75, 35, 1}},
    };
    for (const Case& c : cases) {
        S().cockpitLightMode = c.mode;
        S().lights[sim::kLightAmbient].name = c.ambient;
        const ColourEntry source{{200, 100, 50}, c.flag, 77};
        ColourEntry out{};
        S().BlendHaze(source, &out);
        const std::string what = "mode " + std::to_string(c.mode) + " flag " + std::to_string(c.flag) +
                                 " ambient " + std::to_string(c.ambient);
        EXPECT_EQ(out.rgb[0], c.out.r) << what;
        EXPECT_EQ(out.rgb[1], c.out.g) << what;
        EXPECT_EQ(out.rgb[2], c.out.b) << what;
        EXPECT_EQ(out.flag, c.out.w) << what;
    }
}

TEST_F(ScreenTintTest, TheScenarioIsThePalettesScene) {
    sim::CDisplayScene* scene = sim::DisplayScene();
    ASSERT_NE(scene, nullptr);
    S().paletteDirty = 0;
    scene->MarkPaletteDirty();
    EXPECT_EQ(S().paletteDirty, 1);
    EXPECT_FALSE(scene->DisplayActive());
    S().BeginDisplay();
    EXPECT_TRUE(scene->DisplayActive());
    S().cockpitLightMode = 1;
    ColourEntry out{};
    // Goes through the display records' link instead of the scenario, and must give the same half
    // blend of 200 toward 124, which is 162.
    sim::SceneBlendHaze({{200, 100, 50}, 1, 0}, out);
    EXPECT_EQ(out.rgb[0], 162);
    // The background draw rebuilds the lights once and clears the mark.
    S().DrawBackground(nullptr);
    EXPECT_EQ(S().paletteDirty, 0);
    // Torn down early to see the link cleared, then set up again so that the framework's own
    // TearDown finds a scenario to remove.
    TearDown();
    EXPECT_EQ(sim::DisplayScene(), nullptr) << "a deleted scenario leaves no scene behind";
    SetUp();
}

} // namespace
