/*
 * Drives CJoystickInput with a fake stick and a fake clock, and checks the input record that each
 * frame sends. A test registers a device, constructs the input for the same id, moves the device
 * through the reference it kept, then lets time pass and calls Update. A poll falls due 100 ms
 * after construction or after the previous poll, so a frame that comes sooner leaves the record as
 * it was. The fixture points process-wide joysticks, clock and devices at its own members and
 * takes them away again at the end.
 */
#include "frontend/host/JoystickInput.h"

#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/RecordingArchive.h"
#include "platform/base/Clock.h"
#include "platform/input/KeyMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

namespace vk = plat::vk;
using plat::JoyCaps;

// With half range 32767 a channel is (position - 32767) * 127 / 32767, cut towards zero. Position
// 65535 gives 127, since 32768 * 127 / 32767 is just above 127, and position 0 gives -127.
constexpr uint32_t kCentre = 32767;  // half of 0..65535

// The defaults describe a two-axis stick with four buttons, and four buttons are already enough to
// select the extended reading. Tests that want the basic reading therefore pass a smaller button
// count.
JoyCaps Caps(uint32_t flags, uint32_t buttons = 4, uint32_t axes = 2) {
    JoyCaps c;
    c.caps = flags;
    c.numButtons = buttons;
    c.numAxes = axes;
    return c;
}

class JoystickInputTest : public ::testing::Test {
protected:
    // Key state and devices outlive a single test, so keys, locks and device pointers left by an
    // earlier one are cleared first. The queue length of 1 switches smoothing off, which lets one
    // poll show its exact value; tests of smoothing raise it before they construct the input.
    JoystickInputTest() {
        plat::SetCurrentJoysticks(&sticks);
        plat::SetCurrentClock(&clock);
        plat::CurrentKeyState().ReleaseAll();
        plat::CurrentKeyState().SetLocks(false, false, false);
        Devices() = {};
        Devices().prefs = &prefs;
        prefs.joystickQueue = 1;
    }
    // The globals point at members of this fixture and would dangle once it is destroyed, so they
    // are reset here.
    ~JoystickInputTest() override {
        plat::SetCurrentJoysticks(nullptr);
        plat::SetCurrentClock(nullptr);
        Devices() = {};
    }

    // Returns the registered device itself, not a copy, so a test can move the stick after the
    // input has been constructed. The axes start at the centre, because position 0 would mean full
    // deflection.
    plat::FakeJoysticks::Device& Stick(JoyCaps caps, uint32_t id = 0) {
        plat::FakeJoysticks::Device& d = sticks.Add(id, std::move(caps));
        d.position.x = d.position.y = d.position.z = d.position.r = kCentre;
        return d;
    }
    // Lets 100 ms pass and runs the next frame.
    void Poll(CInput& input) {
        // Exactly one poll interval passes, so each call makes one poll fall due. Tests that need
        // finer steps advance the clock and call Update themselves.
        clock.Advance(100);
        input.Update(++frame);
    }

    plat::FakeJoysticks sticks;
    // Starts at 1000 ms, and the first poll is timed from the moment the input is constructed.
    plat::FakeClock clock{1000};
    CGamePrefs prefs;
    uint32_t frame = 0;
};

// Channels 0 and 1 are fixed, and the optional axes fill the next ones without a gap: a throttle
// takes channel 3 behind a rudder, but channel 2 when there is no rudder.
TEST_F(JoystickInputTest, ChannelNamesAndTheWayOfReading) {
    struct Case {
        const char* what;
        JoyCaps caps;
        const char* channel2;
        const char* channel3;
        bool extended;
    };
    // Three axes and three buttons still use the basic reading. A fourth button, a hat, or four
    // axes with a rudder select the extended one.
    const Case cases[] = {
        {"two axes, two buttons", Caps(0, 2, 2), nullptr, nullptr, false},
        {"rudder and throttle", Caps(plat::kJoyHasR | plat::kJoyHasZ, 3, 4), "rudder", "throttle1", true},
        {"throttle without rudder", Caps(plat::kJoyHasZ, 3, 3), "throttle1", nullptr, false},
        {"four buttons", Caps(0, 4, 2), nullptr, nullptr, true},
        {"a hat", Caps(plat::kJoyHasPov | plat::kJoyPov4Dir, 2, 2), nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        Stick(c.caps);
        CJoystickInput input(0);
        const char* const* names = input.ChannelNames();
        EXPECT_STREQ(names[0], "aileron") << c.what;
        EXPECT_STREQ(names[1], "elevator") << c.what;
        EXPECT_STREQ(names[2] ? names[2] : "-", c.channel2 ? c.channel2 : "-") << c.what;
        EXPECT_STREQ(names[3] ? names[3] : "-", c.channel3 ? c.channel3 : "-") << c.what;
        // The name table has eight entries, and those past the last used channel must be null.
        for (int i = 4; i < 8; ++i) EXPECT_EQ(names[i], nullptr) << c.what;
        EXPECT_EQ(input.ReadsExtended(), c.extended) << c.what;
    }
}

// Checks the sign of each axis as well as its scale. Rudder and throttle run against their
// positions, so 0 gives 127, while aileron and elevator follow theirs.
TEST_F(JoystickInputTest, AxesScaleToChannels) {
    struct Case {
        uint32_t x, y, r, z;
        bool reverseRudder;
        int8_t aileron, elevator, rudder, throttle;
    };
    // Position 49151 is 16384 from the centre, and 16384 * 127 / 32767 is 63.5, cut to 63.
    // Position 16383 lies equally far on the other side and gives -63, not -64, because the
    // division cuts towards zero.
    const Case cases[] = {
        {kCentre, kCentre, kCentre, kCentre, false, 0, 0, 0, 0},
        {0, 65535, 0, 0, false, -127, 127, 127, 127},
        {65535, 0, 65535, 65535, false, 127, -127, -127, -127},
        {49151, 16383, 49151, 49151, false, 63, -63, -63, -63},
        {49151, 16383, 49151, 49151, true, 63, -63, 63, -63},  // only the rudder turns round
        {0, 65535, 0, 0, true, -127, 127, -127, 127},
    };
    for (const Case& c : cases) {
        prefs.reverseRudder = c.reverseRudder;
        plat::FakeJoysticks::Device& d = Stick(Caps(plat::kJoyHasR | plat::kJoyHasZ, 2, 4));
        d.position.x = c.x;
        d.position.y = c.y;
        d.position.r = c.r;
        d.position.z = c.z;
        CJoystickInput input(0);
        Poll(input);
        const zabi::InputRecord& r = input.SentRecord();
        EXPECT_EQ(r.channels[0], c.aileron) << c.x;
        EXPECT_EQ(r.channels[1], c.elevator) << c.y;
        EXPECT_EQ(r.channels[2], c.rudder) << c.r << " reverse " << c.reverseRudder;
        EXPECT_EQ(r.channels[3], c.throttle) << c.z;
    }
}

// The half range is the divisor of the scaling, so an axis whose half range is 0 must give 0
// instead of dividing by it.
TEST_F(JoystickInputTest, ADegenerateAxisReadsZero) {
    JoyCaps caps = Caps(plat::kJoyHasZ, 2, 3);
    caps.xMin = caps.xMax = 500;  // no range at all
    caps.zMin = 0;
    // Integer halving turns the range 0 to 1 into 0, although the minimum and maximum differ. The
    // stick has no rudder, so this axis is read from channel 2.
    caps.zMax = 1;                // half range 0
    plat::FakeJoysticks::Device& d = Stick(caps);
    CJoystickInput input(0);
    EXPECT_EQ(input.HalfRanges()[0], 0u);
    EXPECT_EQ(input.HalfRanges()[2], 0u);
    for (uint32_t pos : {0u, 500u, 65535u}) {
        d.position.x = pos;
        d.position.z = pos;
        Poll(input);
        EXPECT_EQ(input.SentRecord().channels[0], 0) << pos;
        EXPECT_EQ(input.SentRecord().channels[2], 0) << pos;
    }
}

// The dead zone belongs to the smoothing: with a queue of 1 the same small offset passes through
// unchanged.
TEST_F(JoystickInputTest, AStickAtRestNearTheCentreReadsTheCentreWhenSmoothed) {
    for (int queue : {1, 4}) {
        prefs.joystickQueue = queue;
        plat::FakeJoysticks::Device& d = Stick(Caps(0, 2, 2));
        // The offset is 2767, and 15 % of 32767 is about 4915. The unsmoothed channel is -2767 *
        // 127 / 32767 = -10, the smoothed one 0.
        d.position.x = 30000;  // within 15 % of the centre
        // The offset of 7233 lies outside the dead zone and gives 28 with either queue length. A
        // smoothed value beyond the zone is thus not reduced by it.
        d.position.y = 40000;  // beyond it
        CJoystickInput input(0);
        Poll(input);
        const int8_t x = input.SentRecord().channels[0], y = input.SentRecord().channels[1];
        EXPECT_EQ(x, queue == 1 ? (30000 - 32767) * 127 / 32767 : 0) << queue;
        EXPECT_EQ(y, (40000 - 32767) * 127 / 32767) << queue;
    }
}

// Positions are averaged first and the mean is then scaled. While fewer polls than the queue
// length have been made, the mean covers only those, so empty places do not pull the first values
// towards 0.
TEST_F(JoystickInputTest, TheMeanOfTheLastPollsSteers) {
    prefs.joystickQueue = 4;
    plat::FakeJoysticks::Device& d = Stick(Caps(0, 2, 2));
    CJoystickInput input(0);
    d.position.x = 65535;
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        Poll(input);
        seen.push_back(input.SentRecord().channels[0]);
    }
    // Means over 1, 2, 3 and then 4 polls: the first holds the full deflection.
    EXPECT_EQ(seen, (std::vector<int>{127, 127, 127, 127, 127, 127}));
    // Four polls push the old deflection out of the queue; the fifth shows that the value then
    // stays. The third mean, 65535 / 4 = 16383, scales to -63.
    d.position.x = 0;
    seen.clear();
    for (int i = 0; i < 5; ++i) {
        Poll(input);
        seen.push_back(input.SentRecord().channels[0]);
    }
    // (65535*3 + 0)/4 = 49151, then 32767 (the centre), 16383, 0, 0.
    EXPECT_EQ(seen, (std::vector<int>{63, 0, -63, -127, -127}));
}

// Fire is a state, repeated in every record while button 1 is down. Enter is an event: its key
// code appears only in the record of the poll where the button goes down or up.
TEST_F(JoystickInputTest, ButtonsFireAndPressEnter) {
    plat::FakeJoysticks::Device& d = Stick(Caps(0, 6, 2), 2);
    CJoystickInput input(2);
    struct Step {
        uint32_t buttons;
        uint8_t bits, key, down;
    };
    const uint8_t F = zabi::kInputFire | zabi::kInputButtonHeld;
    // Bit 0 is button 1, so 0x09 means buttons 1 and 4, and 0x30 means 5 and 6. The steps depend
    // on their order, since a key event comes from the difference to the step before.
    const Step steps[] = {
        {0x01, F, 0, 0},                 // button 1 fires
        {0x00, 0, 0, 0},
        {0x02, 0, vk::kReturn, 1},       // button 2 is Enter
        {0x00, 0, vk::kReturn, 0},
        {0x09, F, vk::kReturn, 1},       // 1 and 4 together
        {0x09, F, 0, 0},                 // held: no new key
        {0x30, 0, vk::kReturn, 0},       // 5 and 6 do nothing; 1 and 4 let go
        {0x00, 0, 0, 0},
    };
    for (const Step& s : steps) {
        d.position.buttons = s.buttons;
        Poll(input);
        const zabi::InputRecord& r = input.SentRecord();
        EXPECT_EQ(r.buttons, s.bits) << std::hex << s.buttons;
        EXPECT_EQ(r.keyCode, s.key) << std::hex << s.buttons;
        EXPECT_EQ(r.keyDown, s.down) << std::hex << s.buttons;
    }
}

// A hat position becomes a key press on the first poll that sees it, nothing while it is held, and
// a key release when the hat returns to the centre.
TEST_F(JoystickInputTest, TheHatGivesTheArrowKeys) {
    const JoyCaps hat = Caps(plat::kJoyHasPov | plat::kJoyPov4Dir, 2, 2);
    struct Case {
        bool invert;
        uint32_t pov;
        uint8_t key;
    };
    // Positions are hundredths of a degree clockwise from forward, so 9000 is right. Inverting
    // swaps Up and Down but leaves Right alone. The diagonal 4500 and 0xFFFF press nothing, and
    // key 0 then also stands for no event in the checks below.
    const Case cases[] = {
        {false, 0, vk::kUp},      {false, 9000, vk::kRight}, {false, 18000, vk::kDown},
        {false, 27000, vk::kLeft}, {true, 0, vk::kDown},     {true, 18000, vk::kUp},
        {true, 9000, vk::kRight},  {false, 4500, 0},         {false, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        prefs.invertHat = c.invert;
        plat::FakeJoysticks::Device& d = Stick(hat);
        // A new input for each case starts with no arrow held, so no release from the previous
        // case can reach its first record.
        CJoystickInput input(0);
        d.position.pov = c.pov;
        Poll(input);
        EXPECT_EQ(input.SentRecord().keyCode, c.key) << c.pov << " invert " << c.invert;
        EXPECT_EQ(input.SentRecord().keyDown, c.key ? 1 : 0) << c.pov;
        Poll(input);
        EXPECT_EQ(input.SentRecord().keyCode, 0) << "once only: " << c.pov;
        d.position.pov = plat::kJoyPovCentered;
        Poll(input);
        EXPECT_EQ(input.SentRecord().keyCode, c.key) << "let go: " << c.pov;
        EXPECT_EQ(input.SentRecord().keyDown, 0) << c.pov;
    }
    // Forward, then right without passing the centre: both stay down until
    // the hat is centred, and then go up in the order Down, Up, Left, Right,
    // one a frame.
    prefs.invertHat = false;
    plat::FakeJoysticks::Device& d = Stick(hat);
    CJoystickInput input(0);
    d.position.pov = 0;
    Poll(input);
    d.position.pov = 9000;
    Poll(input);
    EXPECT_EQ(input.SentRecord().keyCode, vk::kRight);
    d.position.pov = plat::kJoyPovCentered;
    Poll(input);
    EXPECT_EQ(input.SentRecord().keyCode, vk::kUp);
    EXPECT_EQ(input.SentRecord().keyDown, 0);
    // A record carries a single key event, so the second release has to wait for the next frame.
    Poll(input);
    EXPECT_EQ(input.SentRecord().keyCode, vk::kRight);
    EXPECT_EQ(input.SentRecord().keyDown, 0);
    Poll(input);
    EXPECT_EQ(input.SentRecord().keyCode, 0);
}

// Smoothing delays the hat too: with a queue of 4 a new position has to be seen on four polls, 400
// ms here, before its key goes down, and the same holds for letting go.
TEST_F(JoystickInputTest, WithAQueueTheHatActsAfterFourPolls) {
    prefs.joystickQueue = 4;
    plat::FakeJoysticks::Device& d = Stick(Caps(plat::kJoyHasPov | plat::kJoyPov4Dir, 2, 2));
    CJoystickInput input(0);
    d.position.pov = plat::kJoyPovCentered;
    // Fills the queue with the centre, so that the count of four for the next position starts from
    // a full queue.
    for (int i = 0; i < 4; ++i) Poll(input);
    d.position.pov = 0;
    for (int i = 0; i < 3; ++i) {
        Poll(input);
        EXPECT_EQ(input.SentRecord().keyCode, 0) << i;
    }
    Poll(input);
    EXPECT_EQ(input.SentRecord().keyCode, vk::kUp);
    d.position.pov = plat::kJoyPovCentered;
    for (int i = 0; i < 3; ++i) {
        Poll(input);
        EXPECT_EQ(input.SentRecord().keyCode, 0) << i;
    }
    Poll(input);
    EXPECT_EQ(input.SentRecord().keyCode, vk::kUp);
    EXPECT_EQ(input.SentRecord().keyDown, 0);
}

// Counts the device's polls to tell a frame that polled from one that only repeated the record.
TEST_F(JoystickInputTest, PollsEveryHundredMillisecondsAndKeepsTheRecordWhenAPollFails) {
    plat::FakeJoysticks::Device& d = Stick(Caps(0, 2, 2));
    CJoystickInput input(0);
    d.position.x = 65535;
    // The advances add up to 0, 50, 99, 100, 199 and 200 ms. Polls happen at exactly 100 and 200,
    // which shows that the limit is included and that 1 ms less is too early.
    const struct { uint32_t advance; uint32_t polls; int8_t aileron; } steps[] = {
        {0, 0, 0}, {50, 0, 0}, {49, 0, 0}, {1, 1, 127}, {99, 1, 127}, {1, 2, 127},
    };
    uint32_t f = 0;
    for (const auto& s : steps) {
        clock.Advance(s.advance);
        input.Update(++f);
        EXPECT_EQ(d.polls, s.polls) << "frame " << f;
        EXPECT_EQ(input.SentRecord().channels[0], s.aileron) << "frame " << f;
    }
    // A failed reading must not look like a centred or moved stick: the record keeps 127 although
    // the position is now 0.
    d.answersBasic = false;
    d.position.x = 0;
    clock.Advance(100);
    input.Update(++f);
    EXPECT_EQ(input.SentRecord().channels[0], 127);
    d.answersBasic = true;
    clock.Advance(50);
    input.Update(++f);
    EXPECT_EQ(input.SentRecord().channels[0], 127);  // the next poll is 100 ms after the failed one
    clock.Advance(50);
    input.Update(++f);
    EXPECT_EQ(input.SentRecord().channels[0], -127);
}

// IsReady asks the device anew at each call, and for a stick with extended reading it is also the
// step that decides on the fallback.
TEST_F(JoystickInputTest, ReadinessAndTheFallBackToTheBasicReading) {
    CJoystickInput missing(7);
    EXPECT_EQ(missing.IsReady(), 0);

    plat::FakeJoysticks::Device& basic = Stick(Caps(0, 2, 2), 1);
    CJoystickInput two(1);
    EXPECT_EQ(two.IsReady(), 1);
    basic.answersBasic = false;
    EXPECT_EQ(two.IsReady(), 0);

    // A hat stick that answers only the basic reading: read that way for
    // good, and its hat (which the basic reading has not) presses nothing.
    plat::FakeJoysticks::Device& hat = Stick(Caps(plat::kJoyHasPov | plat::kJoyPov4Dir, 8, 4), 3);
    // The capabilities alone select the extended reading at construction. Only the failed attempt
    // inside IsReady switches it to the basic one, which is why ReadsExtended is checked before
    // and after.
    hat.answersExtended = false;
    hat.position.pov = 0;
    CJoystickInput input(3);
    EXPECT_TRUE(input.ReadsExtended());
    EXPECT_EQ(input.IsReady(), 1);
    EXPECT_FALSE(input.ReadsExtended());
    // Even when the extended reading works again the input stays with the basic one. Otherwise the
    // hat held forward would press Up in one of these polls.
    hat.answersExtended = true;
    for (int i = 0; i < 3; ++i) {
        Poll(input);
        EXPECT_EQ(input.SentRecord().keyCode, 0);
    }
}

// The stored preference may be any number, so it is limited when the input is constructed: 0 and
// -5 become 1, 16 and 99 become 15.
TEST_F(JoystickInputTest, TheQueueLengthIsKeptWithinOneToFifteen) {
    Stick(Caps(0, 2, 2));
    for (const auto& [stored, used] : {std::pair{0, 1}, {-5, 1}, {1, 1}, {4, 4}, {15, 15}, {16, 15}, {99, 15}}) {
        prefs.joystickQueue = stored;
        CJoystickInput input(0);
        EXPECT_EQ(input.QueueLength(), used) << stored;
        Poll(input);  // smoothing over the queue stays in bounds
    }
    // Without preferences the queue length falls back to 4, not to the lower limit of 1.
    Devices().prefs = nullptr;
    CJoystickInput defaults(0);
    EXPECT_EQ(defaults.QueueLength(), 4);
}

// Entries follow the polls and not the frames or the movements: a poll that reads the same
// position again still adds one, and a failed poll adds none.
TEST_F(JoystickInputTest, ARecordingHoldsAnEntryForEverySuccessfulPoll) {
    plat::FakeJoysticks::Device& d = Stick(Caps(0, 2, 2));
    // Declared before the input, which holds only a raw pointer to it, so the archive is destroyed
    // after the input.
    auto archive = CRecordingArchive::InMemory();
    archive->WriteHeader(1, 3);
    CJoystickInput input(0, archive.get());
    for (uint32_t f = 1; f <= 10; ++f) {
        if (f == 6) d.answersBasic = false;
        if (f == 8) d.answersBasic = true;
        // Half a poll interval a frame, so only the even frames poll. The device is silent at
        // frames 6 and 7, and only frame 6 loses a poll by it.
        clock.Advance(50);
        input.Update(f);
    }
    archive->Finish();
    const formats::Recording rec = formats::ParseRecording(archive->Bytes());
    std::vector<uint32_t> frames;
    for (const auto& e : rec.entries) frames.push_back(e.frame);
    // Polls at frames 2, 4, 6 (failed), 8, 10; the stick never moved.
    EXPECT_EQ(frames, (std::vector<uint32_t>{2, 4, 8, 10}));
}

} // namespace
} // namespace vesk
