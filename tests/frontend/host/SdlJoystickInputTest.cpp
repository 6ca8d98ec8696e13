// The joystick input over SDL's own joystick layer: an SDL virtual flight
// stick (four axes, six buttons, one hat) is read by plat::SdlJoysticks, and
// each poll's record is compared byte for byte.
#include "frontend/host/JoystickInput.h"

#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "platform/base/Clock.h"
#include "platform/input/KeyMap.h"
#include "platform/input/VirtualKeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace vesk {
namespace {

namespace vk = plat::vk;

// SDL's axis order as the back end maps it: X, Y, Z (the throttle lever), R
// (the rudder).
enum SdlAxis { kAxisX = 0, kAxisY = 1, kAxisThrottle = 2, kAxisRudder = 3 };
constexpr int kAxes = 4, kButtons = 6, kHats = 1;

// One step of the stick and the record the poll after it hands over.
struct Step {
    const char* what;
    int16_t x, y, lever, pedals;  // SDL axis values
    uint32_t buttons;  // bit i: SDL button i held
    uint8_t hat;       // SDL_HAT_*
    // The record: buttons, channels 0 to 3 (aileron, elevator, rudder,
    // throttle1), key code and key-down flag.  The other bytes stay 0.
    uint8_t recButtons;
    int8_t aileron, elevator, rudder, throttle;  // channels 0 to 3
    uint8_t key, down;
};

std::string Hex(const void* bytes, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x ", static_cast<const uint8_t*>(bytes)[i]);
        s += b;
    }
    return s;
}

std::string Expected(const Step& s) {
    std::array<uint8_t, sizeof(zabi::InputRecord)> r{};
    r[1] = s.recButtons;
    r[2] = uint8_t(s.aileron);
    r[3] = uint8_t(s.elevator);
    r[4] = uint8_t(s.rudder);
    r[5] = uint8_t(s.throttle);
    r[10] = s.key;
    r[11] = s.down;
    return Hex(r.data(), r.size());
}

class SdlJoystickInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // No window exists, but a focus rule must not swallow the stick's moves.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        sticks = std::make_unique<plat::SdlJoysticks>();
        if (!sticks->available()) GTEST_SKIP() << "no SDL joystick subsystem: " << SDL_GetError();
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, kAxes, kButtons, kHats);
        if (index < 0) GTEST_SKIP() << "no SDL virtual joystick: " << SDL_GetError();
        stick = SDL_JoystickOpen(index);
        if (!stick) GTEST_SKIP() << "the virtual joystick does not open: " << SDL_GetError();
        plat::SetCurrentJoysticks(sticks.get());
        plat::SetCurrentClock(&clock);
        plat::CurrentKeyState().ReleaseAll();
        plat::CurrentKeyState().SetLocks(false, false, false);
        Devices() = {};
        Devices().prefs = &prefs;
        prefs.joystickQueue = 1;  // each poll stands as read
    }
    void TearDown() override {
        plat::SetCurrentJoysticks(nullptr);
        plat::SetCurrentClock(nullptr);
        Devices() = {};
        if (stick) SDL_JoystickClose(stick);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        sticks.reset();
    }

    void Set(const Step& s) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, kAxisX, s.x), 0) << SDL_GetError();
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, kAxisY, s.y), 0);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, kAxisThrottle, s.lever), 0);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, kAxisRudder, s.pedals), 0);
        for (int i = 0; i < kButtons; ++i)
            ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, i, (s.buttons >> i) & 1 ? SDL_PRESSED : SDL_RELEASED), 0);
        ASSERT_EQ(SDL_JoystickSetVirtualHat(stick, 0, s.hat), 0);
    }

    void Run(CJoystickInput& input, const Step* steps, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Step& s = steps[i];
            ASSERT_NO_FATAL_FAILURE(Set(s)) << s.what;
            clock.Advance(CJoystickInput::kPollIntervalMs);
            input.Update(++frame);
            EXPECT_EQ(Hex(&input.SentRecord(), sizeof(zabi::InputRecord)), Expected(s)) << s.what;
        }
    }

    std::unique_ptr<plat::SdlJoysticks> sticks;
    int index = -1;
    SDL_Joystick* stick = nullptr;
    plat::FakeClock clock{5000};
    CGamePrefs prefs;
    uint32_t frame = 0;
};

constexpr uint8_t kFire = zabi::kInputFire | zabi::kInputButtonHeld;
constexpr int16_t kMin = -32768, kMax = 32767;

TEST_F(SdlJoystickInputTest, TheStickSteersFiresAndPressesKeys) {
    CJoystickInput input{uint32_t(index)};
    ASSERT_EQ(input.IsReady(), 1);
    EXPECT_TRUE(input.ReadsExtended());
    EXPECT_EQ(input.Caps().numButtons, uint32_t(kButtons));
    const char* const* names = input.ChannelNames();
    EXPECT_STREQ(names[0], "aileron");
    EXPECT_STREQ(names[1], "elevator");
    EXPECT_STREQ(names[2], "rudder");
    EXPECT_STREQ(names[3], "throttle1");
    EXPECT_EQ(names[4], nullptr);

    const Step steps[] = {
        {"at rest", 0, 0, 0, 0, 0, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, 0, 0},
        // The throttle lever's minimum is full throttle; the rudder reads the other way round.
        {"all minimum", kMin, kMin, kMin, kMin, 0, SDL_HAT_CENTERED, 0, -127, -127, 127, 127, 0, 0},
        {"all maximum", kMax, kMax, kMax, kMax, 0, SDL_HAT_CENTERED, 0, 127, 127, -127, -127, 0, 0},
        {"halfway", 16384, -16384, 16384, 16384, 0, SDL_HAT_CENTERED, 0, 63, -63, -63, -63, 0, 0},
        {"a little off the centre", 1000, -1000, 0, -1000, 0, SDL_HAT_CENTERED, 0, 3, -3, 3, 0, 0, 0},
        {"button 1 fires", 0, 0, 0, 0, 0x01, SDL_HAT_CENTERED, kFire, 0, 0, 0, 0, 0, 0},
        {"button 2 is Enter", 0, 0, 0, 0, 0x03, SDL_HAT_CENTERED, kFire, 0, 0, 0, 0, vk::kReturn, 1},
        {"held: no new key", 0, 0, 0, 0, 0x03, SDL_HAT_CENTERED, kFire, 0, 0, 0, 0, 0, 0},
        {"both let go", 0, 0, 0, 0, 0x00, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, vk::kReturn, 0},
        {"button 4 is Enter", 0, 0, 0, 0, 0x08, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, vk::kReturn, 1},
        {"button 4 let go", 0, 0, 0, 0, 0x00, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, vk::kReturn, 0},
        {"buttons 5 and 6 do nothing", 0, 0, 0, 0, 0x30, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, 0, 0},
        {"hat forward", 0, 0, 0, 0, 0, SDL_HAT_UP, 0, 0, 0, 0, 0, vk::kUp, 1},
        {"hat held", 0, 0, 0, 0, 0, SDL_HAT_UP, 0, 0, 0, 0, 0, 0, 0},
        {"hat centred", 0, 0, 0, 0, 0, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, vk::kUp, 0},
        {"hat right", 0, 0, 0, 0, 0, SDL_HAT_RIGHT, 0, 0, 0, 0, 0, vk::kRight, 1},
        {"hat back", 0, 0, 0, 0, 0, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, vk::kRight, 0},
        {"hat backward", 0, 0, 0, 0, 0, SDL_HAT_DOWN, 0, 0, 0, 0, 0, vk::kDown, 1},
        {"hat left without the centre", 0, 0, 0, 0, 0, SDL_HAT_LEFT, 0, 0, 0, 0, 0, vk::kLeft, 1},
        // Centred: Down goes up first, then Left in the next frame.
        {"hat let go", 0, 0, 0, 0, 0, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, vk::kDown, 0},
        {"a diagonal does nothing", 0, 0, 0, 0, 0, SDL_HAT_RIGHTUP, 0, 0, 0, 0, 0, vk::kLeft, 0},
        {"and still nothing", 0, 0, 0, 0, 0, SDL_HAT_RIGHTUP, 0, 0, 0, 0, 0, 0, 0},
        {"fire and steer together", kMax, kMin, kMax, 0, 0x01, SDL_HAT_CENTERED, kFire, 127, -127, 0, -127, 0, 0},
    };
    Run(input, steps, std::size(steps));
}

TEST_F(SdlJoystickInputTest, ReverseRudderAndInvertHat) {
    prefs.reverseRudder = 1;
    prefs.invertHat = 1;
    CJoystickInput input{uint32_t(index)};
    ASSERT_EQ(input.IsReady(), 1);
    const Step steps[] = {
        // Only the rudder turns round.
        {"all minimum", kMin, kMin, kMin, kMin, 0, SDL_HAT_CENTERED, 0, -127, -127, -127, 127, 0, 0},
        {"halfway", 16384, -16384, 16384, 16384, 0, SDL_HAT_CENTERED, 0, 63, -63, 63, -63, 0, 0},
        // Forward and backward change places; left and right stay.
        {"hat forward", 0, 0, 0, 0, 0, SDL_HAT_UP, 0, 0, 0, 0, 0, vk::kDown, 1},
        {"hat centred", 0, 0, 0, 0, 0, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, vk::kDown, 0},
        {"hat backward", 0, 0, 0, 0, 0, SDL_HAT_DOWN, 0, 0, 0, 0, 0, vk::kUp, 1},
        {"hat centred again", 0, 0, 0, 0, 0, SDL_HAT_CENTERED, 0, 0, 0, 0, 0, vk::kUp, 0},
        {"hat right", 0, 0, 0, 0, 0, SDL_HAT_RIGHT, 0, 0, 0, 0, 0, vk::kRight, 1},
    };
    Run(input, steps, std::size(steps));
}

// With the default queue of four polls a stick resting near the centre reads
// exactly the centre, and a move shows as the mean of the last polls.
TEST_F(SdlJoystickInputTest, SmoothedOverFourPolls) {
    prefs.joystickQueue = 4;
    CJoystickInput input{uint32_t(index)};
    ASSERT_EQ(input.IsReady(), 1);
    // X: 32768 + 3000 is within 15 % of the half range; Y: 32768 - 8000 is not.
    const Step steps[] = {
        {"near the centre", 3000, -8000, 0, 0, 0, SDL_HAT_CENTERED, 0, 0, -31, 0, 0, 0, 0},
        // Mean of 35768 and 65535 (50651): (50651 - 32767) * 127 / 32767; then
        // of 35768 and twice 65535 (55612).
        {"full right once", kMax, -8000, 0, 0, 0, SDL_HAT_CENTERED, 0, 69, -31, 0, 0, 0, 0},
        {"full right twice", kMax, -8000, 0, 0, 0, SDL_HAT_CENTERED, 0, 88, -31, 0, 0, 0, 0},
    };
    Run(input, steps, std::size(steps));
}

} // namespace
} // namespace vesk
