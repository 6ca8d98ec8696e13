#include "platform/input/Mouse.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Cursor, FromMasksDecodesTheFourCombinations) {
    // 4 x 2 pixels, rows of one byte: AND 1100 1010, XOR 0101 0110 ...
    const uint8_t andMask[] = {0b11000000, 0b10100000};
    const uint8_t xorMask[] = {0b01010000, 0b01100000};
    auto c = Cursor::FromMasks(4, 2, 1, 1, andMask, xorMask, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind(), Cursor::Kind::Image);
    const uint32_t T = 0x00000000, B = 0xFF000000, W = 0xFFFFFFFF;
    // AND/XOR: 1/0 T, 1/1 inverted (black), 0/0 B, 0/1 W;  row 2: 1/0 T, 0/1 W, 1/1 B, 0/0 B
    EXPECT_EQ(c->argb(), (std::vector<uint32_t>{T, B, B, W, T, W, B, B}));
    EXPECT_EQ(c->hotX(), 1);
}

TEST(Cursor, RejectsShortMasksAndBadSizes) {
    const std::vector<uint8_t> mask(4 * 32, 0);
    EXPECT_NE(Cursor::FromMasks(32, 32, 0, 0, mask, mask), nullptr);  // rows of 4 bytes
    EXPECT_EQ(Cursor::FromMasks(32, 33, 0, 0, mask, mask), nullptr);
    EXPECT_EQ(Cursor::FromMasks(32, 32, 0, 0, mask, std::span(mask).first(10)), nullptr);
    EXPECT_EQ(Cursor::FromMasks(32, 2, 0, 0, mask, mask, 2), nullptr);  // rows too short for the width
    EXPECT_EQ(Cursor::FromMasks(0, 2, 0, 0, mask, mask), nullptr);
    EXPECT_EQ(Cursor::FromArgb(2, 2, 0, 0, {1, 2, 3}), nullptr);
    auto c = Cursor::FromArgb(2, 2, 9, -4, {1, 2, 3, 4});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hotX(), 1);  // the hot spot is kept inside the image
    EXPECT_EQ(c->hotY(), 0);
}

TEST(HeadlessMouse, RecordsWhatTheProgramAsks) {
    HeadlessMouse m;
    EXPECT_EQ(m.cursor(), &Cursor::Arrow());
    m.MoveTo(10, 20);
    m.SetButtons(kMouseLeft | kMouseRight);
    EXPECT_EQ(m.Position(), (MousePoint{10, 20}));
    EXPECT_EQ(m.Buttons(), kMouseLeft | kMouseRight);
    m.Warp(320, 240);
    EXPECT_EQ(m.Position(), (MousePoint{320, 240}));
    EXPECT_EQ(m.warps(), 1u);
    m.SetCapture(true);
    EXPECT_TRUE(m.captured());
    m.ShowCursor(false);
    EXPECT_FALSE(m.cursorShown());
    m.SetCursor(&Cursor::Wait());
    EXPECT_EQ(m.cursor()->kind(), Cursor::Kind::Wait);
    m.SetCursor(nullptr);
    EXPECT_EQ(m.cursor(), &Cursor::Arrow());
}

} // namespace
} // namespace plat
