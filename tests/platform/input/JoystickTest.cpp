/*
 * Checks the arithmetic from raw axis readings to signed channels, the fitting of SDL axis values
 * into a device's range, and the fake joystick system. The scaling tests are tables of worked
 * cases. The last test takes one fake device through its calls in order, and the poll count near
 * its end depends on the reads before it.
 */
#include "platform/input/Joystick.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(JoystickScaling, HalfRangesAndChannels) {
    struct Case { uint32_t min, max, position; uint32_t half; int32_t channel; };
    const Case cases[] = {
        {0, 65535, 0, 32767, -127},      {0, 65535, 65535, 32767, 127},
        {0, 65535, 32767, 32767, 0},     {0, 65535, 32768, 32767, 0},
        {0, 65535, 16384, 32767, -63},   {0, 65535, 49151, 32767, 63},
        {0, 255, 0, 127, -127},          {0, 255, 255, 127, 128 - 1},
        {0, 1, 1, 0, 0},                 // half range 0.5 truncates to 0
        {100, 100, 100, 0, 0},           // empty range: no division by zero
        {0, 0, 12345, 0, 0},
        {0, 100, 1000, 50, 127},         // a position past the range stays in -127..127
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFF, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " at " << c.position);
        const uint32_t half = AxisHalfRange(c.min, c.max);
        EXPECT_EQ(half, c.half);
        // AxisChannel is given the half range but not the minimum, so the half range itself serves
        // as the centre. For 16384 in 0..65535 that is 16384 - 32767 = -16383, and -16383 * 127 /
        // 32767 is about -63.5, cut toward zero to -63.
        EXPECT_EQ(AxisChannel(c.position, half), c.channel);
    }
}

TEST(JoystickScaling, SdlAxesFillTheRange) {
    struct Case { int16_t value; uint32_t min, max, want; };
    const Case cases[] = {
        {-32768, 0, 65535, 0}, {32767, 0, 65535, 65535}, {0, 0, 65535, 32768},
        {-32768, 100, 200, 100}, {32767, 100, 200, 200},
        {5000, 7, 7, 7},        // empty range
        {5000, 9, 3, 9},        // reversed range
    };
    // Shifting an SDL value up by 32768 puts it in 0..65535, which is why 0 becomes 32768 there.
    // An empty or reversed range gives its minimum, such as 9 for 9..3.
    for (const Case& c : cases) EXPECT_EQ(ScaleSdlAxis(c.value, c.min, c.max), c.want) << c.value;
}

TEST(FakeJoysticks, ReportsAndFailsOnDemand) {
    FakeJoysticks sys;
    JoyCaps caps;
    caps.numButtons = 6;
    caps.numAxes = 4;
    caps.caps = kJoyHasZ | kJoyHasR | kJoyHasPov | kJoyPov4Dir;
    auto& dev = sys.Add(1, caps);
    // The button mask 0x2F has five bits set. The button count is stored as 0 yet expected back as
    // 5, so the extended read has to count the mask.
    dev.position = {1, 2, 3, 4, 5, 6, 0x2F, 0, kJoyPovRight};
    JoyCaps got;
    EXPECT_FALSE(sys.GetCaps(0, got));
    ASSERT_TRUE(sys.GetCaps(1, got));
    EXPECT_EQ(got.caps, caps.caps);
    JoyPositionEx ex;
    ASSERT_TRUE(sys.GetPositionEx(1, ex));
    EXPECT_EQ(ex.r, 4u);
    EXPECT_EQ(ex.buttonNumber, 5u);
    EXPECT_EQ(ex.pov, kJoyPovRight);
    JoyPosition basic;
    ASSERT_TRUE(sys.GetPosition(1, basic));
    EXPECT_EQ(basic.z, 3u);
    EXPECT_EQ(basic.buttons, 0xFu);  // the basic reading has four buttons
    sys.Find(1)->answersExtended = false;
    EXPECT_FALSE(sys.GetPositionEx(1, ex));
    EXPECT_TRUE(sys.GetPosition(1, basic));
    // Four position reads were made; the expected 3 leaves out the refused extended one.
    EXPECT_EQ(sys.Find(1)->polls, 3u);

    SetCurrentJoysticks(&sys);
    EXPECT_EQ(&CurrentJoysticks(), &sys);
    // The current system is a plain pointer to a local object, so it must be cleared before sys is
    // destroyed.
    SetCurrentJoysticks(nullptr);
}

} // namespace
} // namespace plat
