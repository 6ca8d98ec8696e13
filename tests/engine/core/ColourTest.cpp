// Colour arithmetic.
#include "engine/core/Colour.h"

#include <gtest/gtest.h>

namespace {

using namespace sim;

// Luminance sums the weighted channels before it rounds down: the pure primaries give 76 + 150 +
// 27 = 253, yet white must give 255. Rounding each channel separately would fail the white case.
TEST(Luminance, WeightsOfTheChannels) {
    const struct {
        uint8_t rgb[3];
        int16_t lum;
    } cases[] = {
        {{255, 255, 255}, 255}, {{255, 0, 0}, 76},      {{0, 255, 0}, 150}, {{0, 0, 255}, 27},
        {{0, 0, 0}, 0},         {{100, 100, 100}, 100}, {{3, 0, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Luminance(c.rgb), c.lum)
            << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
}

// Each third of the ramp raises one channel while the earlier ones stay at 255. Red is full at 84,
// green starts from 85, as in (127 - 85) * 3 = 126, and blue starts from 171 and ends at 252, so
// the ramp stops just short of white.
TEST(HueRamp, BlackThroughRedAndYellow) {
    const struct {
        int16_t i;
        uint8_t r, g, b;
    } cases[] = {
        {0, 0, 0, 0},       {42, 127, 0, 0},      {84, 255, 0, 0},
        {85, 255, 0, 0},    {127, 255, 126, 0},   {170, 255, 255, 0},
        {171, 255, 255, 0}, {213, 255, 255, 126}, {255, 255, 255, 252},
    };
    for (const auto& c : cases) {
        // No case expects 9, so a channel that HueRamp leaves unwritten fails the check.
        uint8_t out[3] = {9, 9, 9};
        HueRamp(out, c.i);
        EXPECT_EQ(out[0], c.r) << c.i;
        EXPECT_EQ(out[1], c.g) << c.i;
        EXPECT_EQ(out[2], c.b) << c.i;
    }
}

TEST(BlendColour, MovesTowardTheTarget) {
    const uint8_t target[3] = {100, 200, 50};
    const struct {
        uint8_t in[3];
        // Share of the input that is kept, in 256ths; values above 256 act as 256. With 128, 200
        // against a target of 100 gives 100 + (100 * 128 >> 8) = 150.
        int16_t w;
        uint8_t out[3];
    } cases[] = {
        {{0, 0, 0}, 0, {100, 200, 50}},  // all the way
        {{0, 0, 0}, 256, {0, 0, 0}},     // unchanged
        {{0, 0, 0}, 1000, {0, 0, 0}},
        {{200, 100, 51}, 128, {150, 150, 50}},  // 51: 50 + (1 * 128 >> 8)
        {{0, 255, 49}, 128, {50, 227, 49}},     // 49: 50 + floor(-0.5)
        {{0, 0, 0}, 255, {0, 0, 0}},            // 100 + floor(-100 * 255 / 256) = 0
    };
    for (const auto& c : cases) {
        uint8_t rgb[3] = {c.in[0], c.in[1], c.in[2]};
        BlendColour(rgb, target, c.w);
        EXPECT_EQ(rgb[0], c.out[0]) << c.w;
        EXPECT_EQ(rgb[1], c.out[1]) << c.w;
        EXPECT_EQ(rgb[2], c.out[2]) << c.w;
    }
}

TEST(ScaleToLuminance, ReachesTheLevelAndClamps) {
    const struct {
        uint8_t in[3];
        int16_t level;
    } cases[] = {
        {{100, 150, 200}, 64},
        {{10, 20, 30}, 100},
        {{255, 128, 0}, 120},
        {{50, 50, 50}, 100},
    };
    for (const auto& c : cases) {
        uint8_t rgb[3] = {c.in[0], c.in[1], c.in[2]};
        ScaleToLuminance(rgb, c.level);
        // Integer scaling loses fractions, hence the tolerance. No channel in these cases reaches
        // 255, where clamping would hold the luminance below the level.
        EXPECT_NEAR(Luminance(rgb), c.level, 3) << c.level;
        // The hue is kept: channels keep their order.
        EXPECT_EQ(rgb[0] <= rgb[1], c.in[0] <= c.in[1]);
        EXPECT_EQ(rgb[1] <= rgb[2], c.in[1] <= c.in[2]);
    }
    // A channel that would exceed 255 stops there.
    uint8_t red[3] = {200, 20, 20};
    ScaleToLuminance(red, 200);
    EXPECT_EQ(red[0], 255);
    // Red would be 200 * 691 >> 8 = 539 and is capped, while green keeps the unclamped factor: 20
    // * 691 >> 8 = 53.
    EXPECT_EQ(red[1], 53);  // k = 200 * 256 / 74 = 691
    // Black becomes the grey of the level.
    uint8_t black[3] = {0, 0, 0};
    // Black has luminance 0, which cannot be the divisor of k.
    ScaleToLuminance(black, 90);
    EXPECT_EQ(black[0], 90);
    EXPECT_EQ(black[1], 90);
    EXPECT_EQ(black[2], 90);
    EXPECT_EQ(Luminance(black), 90);
}

TEST(MakeColour, SetsOnlyTheNamedFields) {
    ColourEntry e = {{1, 2, 3}, 0x5A, 0x1234};
    MakeColour(&e, 10, 20, 30, 777);
    EXPECT_EQ(e.rgb[0], 10);
    EXPECT_EQ(e.rgb[1], 20);
    EXPECT_EQ(e.rgb[2], 30);
    EXPECT_EQ(e.flag, 0x5A);
    EXPECT_EQ(e.name, 777);
    // MakeRgb takes no name, so the 777 stored by the call before must survive.
    MakeRgb(&e, 40, 50, 60);
    EXPECT_EQ(e.rgb[0], 40);
    EXPECT_EQ(e.rgb[2], 60);
    EXPECT_EQ(e.flag, 0x5A);
    EXPECT_EQ(e.name, 777);
}

} // namespace
