/*
 * Tests how input becomes aircraft commands, with the aircraft replaced by a recorder. The fixture
 * ties one input record to a player; Tick fills the record and polls a controller, which binds
 * channel names to roles, copies the device channels and acts on the key. Apply then turns channel
 * values into commands, and LoadChannelsFromCommands goes the other way. Binding happens in a
 * poll, so the tests tick before they read roles or channels. The last tests use the engine's own
 * input dispatch and the typed-word matching of CKeySequence, which needs no aircraft.
 */
#include "engine/core/ObjectsFixture.h"

#include "engine/aircraft/AircraftController.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sim;

namespace {

// An aircraft as the controller sees it: plain fields and a log of the
// operations asked of it.
class FakeAircraft : public CControlledAircraft {
public:
    int8_t& AileronCommand() override { return aileronCommand; }
    int8_t& ElevatorCommand() override { return elevatorCommand; }
    int8_t& RudderCommand() override { return rudderCommand; }
    int8_t ElevatorPosition() override { return elevator; }
    int8_t& PitchTrim() override { return pitchTrim; }
    int8_t& RudderTrim() override { return rudderTrim; }
    int8_t& FlapCommand() override { return flapCommand; }
    int8_t& GearState() override { return gear; }
    uint16_t Switches() override { return switches; }
    uint8_t EngineFlags() override { return engineFlags; }
    int16_t Airspeed() override { return airspeed; }
    int EngineCount() override { return engines; }
    int8_t Throttle(int e) override { return throttle[e]; }
    int8_t& ThrottleCommand(int e) override { return throttleCommand[e]; }
    int LegCount() override { return legs; }
    int8_t& Brake(int l) override { return brake[l]; }
    int8_t& BrakeCommand(int l) override { return brakeCommand[l]; }
    int32_t Height() override { return height; }
    void RaiseHeight(int32_t units) override { height += units; }
    bool HeldByLocalPlayer() override { return heldLocally; }
    // The switch bit follows the call, as it does for the route mode, so the next key press meets
    // the new state: 'T' pressed twice logs route on, then route off.
    void SetAutopilot(int16_t on) override {
        log.push_back(on ? "autopilot on" : "autopilot off");
        switches = static_cast<uint16_t>(on ? switches | kSwitchAutopilot : switches & ~kSwitchAutopilot);
    }
    void SetEcm(int16_t on) override { log.push_back(on ? "ecm on" : "ecm off"); }
    void SetRouteMode(int16_t on) override {
        log.push_back(on ? "route on" : "route off");
        switches = static_cast<uint16_t>(on ? switches | kSwitchRouteMode : switches & ~kSwitchRouteMode);
    }
    void ResumeRoute() override { log.push_back("resume"); }
    void FollowPath() override { log.push_back("follow"); }
    void StartEngines() override { log.push_back("start"); }
    void StopEngines() override { log.push_back("stop"); }
    void Eject() override { log.push_back("eject"); }

    int8_t aileronCommand = 0, elevatorCommand = 0, rudderCommand = 0, elevator = 0;
    int8_t pitchTrim = 0, rudderTrim = 0, flapCommand = 0, gear = 0;
    uint16_t switches = 0;
    uint8_t engineFlags = 0;
    int16_t airspeed = 0;
    int engines = 1;
    int8_t throttle[6] = {};
    int8_t throttleCommand[6] = {};
    int legs = 3;
    int8_t brake[4] = {};
    int8_t brakeCommand[4] = {};
    int32_t height = 1000;
    bool heldLocally = true;
    std::vector<std::string> log;
};

class Controllers : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        simInfo.inputRecords[0] = &record;
        player = new CPlayer(0);
        CPlayer::FetchInputs();
    }
    void TearDown() override {
        // The slot is null in tests that made none, which delete ignores. It goes before the
        // player it may be linked to, and both go before the base fixture's teardown.
        delete slot;
        delete player;
        ObjectsTest::TearDown();
    }
    void Name(std::vector<const char*> names) {
        // Padded with nulls to the full count, because SetNames gets a pointer and no length; a
        // null leaves its channel without a name.
        names.resize(kChannelNames, nullptr);
        player->SetNames(names.data());
    }
    // One tick's input: the key event (0: none) and the modifiers.
    int16_t Tick(CKeySequence& c, uint8_t key = 0, bool down = true, uint8_t buttons = 0) {
        record.keyCode = key;
        record.keyDown = down ? 1 : 0;
        record.buttons = buttons;
        // Sets the player's input directly, so a tick needs no FetchInputs or DispatchInputs. The
        // record's channels stay as the test last set them; only the key fields change.
        player->input = &record;
        return c.Poll(player);
    }

    zabi::InputRecord record{};
    CPlayer* player = nullptr;
    CPlayerSlot* slot = nullptr;
    FakeAircraft craft;
};

// Channel numbers, with -1 where a role has no channel. The two counts can be 1 even then.
struct Roles {
    int16_t aileron, elevator, rudder, throttleCount, throttle1, throttle2, brakeCount, brake1, brake2;
    bool operator==(const Roles&) const = default;
};

Roles RolesOf(const CAircraftController& c) {
    return {c.aileronChannel, c.elevatorChannel,    c.rudderChannel, c.throttleCount, c.throttleChannel[0],
            c.throttleChannel[1], c.brakeCount, c.brakeChannel[0], c.brakeChannel[1]};
}

void PrintTo(const Roles& r, std::ostream* os) {
    *os << "{ail " << r.aileron << ", elev " << r.elevator << ", rud " << r.rudder << ", thr " << r.throttleCount
        << ":" << r.throttle1 << "," << r.throttle2 << ", brk " << r.brakeCount << ":" << r.brake1 << "," << r.brake2
        << "}";
}

TEST_F(Controllers, BindingGivesNamedChannelsTheirRolesAndTheRestToTheKeyboard) {
    struct Case {
        const char* what;
        std::vector<const char*> names;
        Roles roles;
        // Bit k is set when channel k is bound by its name, even if a later name took over its
        // role: 0x0E is channels 1, 2 and 3, though the elevator moved from 1 to 3.
        uint8_t boundMask;
    };
    // Roles without a name take the lowest free channels in the order aileron, elevator, rudder,
    // throttle, brake. With channels 0 to 2 named rudder, throttle1 and throttle2, the aileron
    // gets 3, the elevator 4 and the brake 5. Names are matched by case: "Aileron" binds nothing,
    // so that mask is 0x03, and the aileron lands on channel 2 only because it is the first free
    // one.
    const Case cases[] = {
        {"no names: the fallback roles on channels 0..4", {}, {0, 1, 2, 1, 3, -1, 1, 4, -1}, 0x00},
        {"rudder and two throttles named; throttle 1 not taken twice",
         {"rudder", "throttle1", "throttle2"},
         {3, 4, 0, 2, 1, 2, 1, 5, -1},
         0x07},
        {"a device on aileron and elevator, a later name overrides",
         {nullptr, "elevator", "aileron", "elevator"},
         {2, 3, 0, 1, 4, -1, 1, 5, -1},
         0x0E},
        {"two brakes",
         {"brake1", "brake2", "Aileron"},
         {2, 3, 4, 1, 5, -1, 2, 0, 1},
         0x03},
        {"a second throttle2 takes the role over without a third count",
         {"throttle2", "throttle2", "throttle1"},
         {3, 4, 5, 2, 2, 1, 1, 6, -1},
         0x07},
        {"every channel named: the roles left have no channel",
         {"aileron", "elevator", "aileron", "elevator", "aileron", "elevator", "aileron", "elevator"},
         {6, 7, -1, 1, -1, -1, 1, -1, -1},
         0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Name(c.names);
        CAircraftController controller(&craft);
        Tick(controller);
        EXPECT_EQ(RolesOf(controller), c.roles);
        uint8_t mask = 0;
        for (int k = 0; k < kControllerChannels; ++k)
            mask = static_cast<uint8_t>(mask | (controller.Channel(k).bound << k));
        EXPECT_EQ(mask, c.boundMask);
    }
}

TEST_F(Controllers, BindingIdlesTheThrottlesAndCentresTheRudder) {
    Name({"throttle1", "throttle2"});
    CAircraftController controller(&craft);
    // Filled in before the first Tick, which does the binding, so that a reset shows against the
    // 90 and an untouched channel keeps it.
    for (int k = 0; k < kControllerChannels; ++k)
        controller.Channel(k).value = 90;
    record.channels[0] = 10;
    record.channels[1] = 20;
    Tick(controller);
    EXPECT_EQ(controller.Channel(0).value, 10) << "the device's value follows the binding";
    EXPECT_EQ(controller.Channel(4).value, 0) << "rudder (keyboard channel 4)";
    EXPECT_EQ(controller.Channel(3).value, 90) << "the elevator keeps its value";
    // A rename binds again: the keyboard throttle idles.
    for (int k = 0; k < kControllerChannels; ++k)
        controller.Channel(k).value = 90;
    Name({"aileron"});
    Tick(controller);
    EXPECT_EQ(controller.throttleChannel[0], 3);
    EXPECT_EQ(controller.Channel(3).value, -127);
    EXPECT_EQ(controller.Channel(2).value, 0) << "rudder on channel 2";
}

// Later names win, so the aileron is read from channel 6 (70) and the elevator from 7 (80), and
// the other roles are left with -1. The aileron command is the negated channel value, hence -70.
// Throttle and brake commands keep their 55 and 33, while the rudder command goes from 12 to 0.
TEST_F(Controllers, EveryChannelNamedLeavesTheRolesWithoutChannelAlone) {
    Name({"aileron", "elevator", "aileron", "elevator", "aileron", "elevator", "aileron", "elevator"});
    CAircraftController controller(&craft);
    for (int k = 0; k < kControllerChannels; ++k)
        record.channels[k] = static_cast<int8_t>(10 * (k + 1));
    craft.throttleCommand[0] = 55;
    craft.brakeCommand[1] = 33;
    craft.rudderCommand = 12;
    // Keys on the missing channels, and the hand-back, touch nothing.
    for (uint8_t key : {vk::kSpace, vk::kComma, vk::kSlash, vk::kEquals, vk::kMinus})
        Tick(controller, key);
    controller.LoadChannelsFromCommands();
    Tick(controller);
    controller.Apply();
    EXPECT_EQ(craft.aileronCommand, -70);
    EXPECT_EQ(craft.elevatorCommand, 80);
    EXPECT_EQ(craft.rudderCommand, 0);
    EXPECT_EQ(craft.throttleCommand[0], 55);
    EXPECT_EQ(craft.brakeCommand[1], 33);
}

// The first channel serves the first half, rounded up: of three engines the first two follow
// channel 0 and the third follows channel 1. Legs are split the same way.
TEST_F(Controllers, ApplySplitsEnginesAndLegsOverTwoChannels) {
    struct Case {
        int engines, legs;
        std::vector<int8_t> throttles, brakes;
    };
    // Throttle channels 0 and 1 give 100 and -50; brake channels 2 and 3
    // give 60 and 7.
    const Case cases[] = {
        {1, 1, {100}, {60}},
        {2, 2, {100, -50}, {60, 7}},
        {3, 3, {100, 100, -50}, {60, 60, 7}},
        {4, 4, {100, 100, -50, -50}, {60, 60, 7, 7}},
    };
    Name({"throttle1", "throttle2", "brake1", "brake2"});
    CAircraftController controller(&craft);
    record.channels[0] = 100;
    record.channels[1] = -50;
    record.channels[2] = 60;
    record.channels[3] = 7;
    record.channels[4] = -127;  // aileron on the keyboard: not copied
    Tick(controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engines);
        craft.engines = c.engines;
        craft.legs = c.legs;
        controller.Apply();
        for (int e = 0; e < c.engines; ++e)
            EXPECT_EQ(craft.throttleCommand[e], c.throttles[size_t(e)]) << "engine " << e;
        for (int l = 0; l < c.legs; ++l)
            EXPECT_EQ(craft.brakeCommand[l], c.brakes[size_t(l)]) << "leg " << l;
    }
    // The unnamed aileron falls on channel 4, the first free one. Had the record's -127 been
    // copied there, this would be 127.
    EXPECT_EQ(craft.aileronCommand, 0);

    // The parking brake holds every leg, command and position.
    craft.switches = kSwitchParkingBrake;
    controller.Apply();
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(craft.brakeCommand[l], 127);
        EXPECT_EQ(craft.brake[l], 127);
    }
}

// Releasing '=' on a keyboard throttle asks for a sync, and the next Apply copies throttle
// positions into the commands. Without names both engines hang on channel 3, which can hold one
// value only: the last engine's 41. From then on both engines get 41.
TEST_F(Controllers, ASyncRequestCopiesThePresentThrottlesBackOnce) {
    CAircraftController controller(&craft);
    craft.engines = 2;
    craft.throttle[0] = 40;
    craft.throttle[1] = 41;
    Tick(controller);
    Tick(controller, vk::kEquals, false);  // key-up of '=' on the keyboard throttle
    EXPECT_EQ(controller.syncRequest, 1);
    controller.Apply();
    EXPECT_EQ(craft.throttleCommand[0], 40);
    EXPECT_EQ(craft.throttleCommand[1], 41);
    EXPECT_EQ(controller.Channel(3).value, 41) << "the group's channel takes the position";
    EXPECT_EQ(controller.syncRequest, 0);
    craft.throttle[0] = 0;
    controller.Apply();
    EXPECT_EQ(craft.throttleCommand[0], 41) << "then the channel leads again";
}

TEST_F(Controllers, AWaitingSlotKeepsTheChannelValues) {
    Name({"aileron"});
    slot = new CPlayerSlot(0);
    slot->LinkPlayer(player);
    CAircraftController controller(&craft);
    record.channels[0] = 20;
    Tick(controller);
    scenario->tick = 100;
    // The slot waits while the tick is below waitUntil: at 100 the record's 99 is not copied and
    // the channel keeps 20. At 101 the two are equal and copying resumes.
    slot->waitUntil = 101;
    record.channels[0] = 99;
    Tick(controller);
    EXPECT_EQ(controller.Channel(0).value, 20);
    scenario->tick = 101;
    Tick(controller);
    EXPECT_EQ(controller.Channel(0).value, 99);
}

// The hand-back is Apply in reverse: the aileron is negated again, so command 30 becomes channel
// value -30, from which Apply would give 30. Two engines share one throttle channel, which takes
// the first one's 70 and not the 5.
TEST_F(Controllers, TheAutopilotHandBackReproducesThePresentCommands) {
    Name({"rudder"});
    CAircraftController controller(&craft);
    Tick(controller);
    craft.engines = 2;
    craft.aileronCommand = 30;
    craft.elevatorCommand = -20;
    craft.rudderCommand = 11;
    craft.throttleCommand[0] = 70;
    craft.throttleCommand[1] = 5;
    craft.brakeCommand[0] = 9;
    controller.LoadChannelsFromCommands();
    EXPECT_EQ(controller.Channel(1).value, -30);
    EXPECT_EQ(controller.Channel(2).value, -20);
    EXPECT_EQ(controller.Channel(0).value, 11) << "a bound rudder takes the command";
    EXPECT_EQ(controller.Channel(3).value, 70) << "the first engine's";
    EXPECT_EQ(controller.Channel(4).value, 9);

    Name({});
    Tick(controller);
    controller.Channel(2).value = 50;
    controller.LoadChannelsFromCommands();
    EXPECT_EQ(controller.Channel(2).value, 0) << "a keyboard rudder is centred";
}

struct KeyCase {
    const char* what;
    uint8_t key;
    bool down;
    uint8_t buttons;
    uint16_t taken;
};

TEST_F(Controllers, FlightKeysActOnTheAircraft) {
    CAircraftController controller(&craft);
    Tick(controller);
    auto key = [&](uint8_t k, bool down = true, uint8_t buttons = 0) { return Tick(controller, k, down, buttons); };

    // Flaps: D and Shift+F up a notch, F down; the ends stay.
    std::vector<int> flaps;
    for (auto [k, b] : std::vector<std::pair<uint8_t, uint8_t>>{
             {'F', 0}, {'F', 0}, {'F', 0}, {'F', 0}, {'D', 0}, {'F', zabi::kInputShift}, {'D', 0}, {'D', 0}}) {
        // Each press is sent with its release and gives one entry, so a release that moved the
        // flaps too would show as a skipped notch: 85 instead of 42 at the start.
        key(k, true, b);
        key(k, false, b);
        flaps.push_back(craft.flapCommand);
    }
    EXPECT_EQ(flaps, (std::vector<int>{42, 85, 127, 127, 85, 42, 0, 0}));

    // Gear: up starts lowering, otherwise the state is negated.
    std::vector<int> gear;
    // Negating 0 would leave 0, so that state gets 1 instead. Any other value only changes its
    // sign, and a second press restores it.
    for (int8_t before : {0, 1, 30, -12, -30}) {
        craft.gear = before;
        key('G');
        gear.push_back(craft.gear);
    }
    EXPECT_EQ(gear, (std::vector<int>{1, -1, -30, 12, 30}));

    // Trims step on key-down and key-up alike, and stop at 32.
    for (int i = 0; i < 20; ++i) {
        // At one a step, the twenty key-downs alone would end at 20; with the key-ups there are 40
        // steps, enough to reach the stop.
        key(vk::kOpenBracket, true);
        key(vk::kOpenBracket, false);
    }
    key(vk::kCloseBracket, true, zabi::kInputShift);
    EXPECT_EQ(craft.pitchTrim, 32);
    EXPECT_EQ(craft.rudderTrim, -1);
    key(vk::kBackslash);
    EXPECT_EQ(craft.pitchTrim, 0);
    EXPECT_EQ(craft.rudderTrim, 0);

    // Rudder nudges, held to the channel's range; '/' centres.
    for (int i = 0; i < 5; ++i)
        key(vk::kComma);
    // A nudge is 32. Five of them would make 160, so the value is held at 127, and the opposite
    // key then gives 127 - 32 = 95.
    EXPECT_EQ(controller.Channel(controller.rudderChannel).value, 127);
    key(vk::kPeriod);
    EXPECT_EQ(controller.Channel(controller.rudderChannel).value, 95);
    key(vk::kSlash);
    EXPECT_EQ(controller.Channel(controller.rudderChannel).value, 0);

    // Stick keys on the keyboard channels.
    key(vk::kNumpad8);
    EXPECT_EQ(controller.Channel(controller.elevatorChannel).value, -127);
    // Differs from the channel's -127, so the release shows where its value comes from. The
    // release also writes elevatorCommand itself, without waiting for Apply. The aileron behaves
    // otherwise: its channel returns to 0.
    craft.elevator = -40;
    key(vk::kNumpad8, false);
    EXPECT_EQ(controller.Channel(controller.elevatorChannel).value, -40) << "key-up holds the present position";
    EXPECT_EQ(craft.elevatorCommand, -40);
    key(vk::kNumpad4);
    EXPECT_EQ(controller.Channel(controller.aileronChannel).value, -127);
    key(vk::kNumpad4, false);
    EXPECT_EQ(controller.Channel(controller.aileronChannel).value, 0);

    // Wheel brakes: Space, but not a parking brake's key-down.
    key(vk::kSpace);
    EXPECT_EQ(controller.Channel(controller.brakeChannel[0]).value, 127);
    key(vk::kSpace, false);
    EXPECT_EQ(controller.Channel(controller.brakeChannel[0]).value, 0);
    craft.switches = kSwitchParkingBrake;
    key(vk::kSpace);
    EXPECT_EQ(controller.Channel(controller.brakeChannel[0]).value, 0);
    craft.switches = 0;

    // Operations.
    craft.log.clear();
    key('A');
    key('A', false);
    key('E');
    key('E', true, zabi::kInputAlt);
    key('W');
    // Integer division makes this 1147, where switching the route mode off leaves the autopilot
    // on; at 1146, set below, the autopilot goes off too. It has been on since the 'A' above.
    craft.airspeed = 22950 / 20;
    key('T');  // route on
    key('T');  // route off at 85 knots: the autopilot stays
    craft.airspeed = 22950 / 20 - 1;
    key('T');
    key('T');  // route off below: the autopilot goes off
    EXPECT_EQ(craft.log, (std::vector<std::string>{"autopilot on", "ecm on", "eject", "resume", "follow", "route on",
                                                   "route off", "route on", "route off", "autopilot off"}));
}

TEST_F(Controllers, EnginesStartAndStopFromTheThrottleKeys) {
    CAircraftController controller(&craft);
    Tick(controller);
    const int16_t t = controller.throttleChannel[0];
    // Both presses of '=' log a start, but the channel leaves idle only once the engines run. The
    // test sets that flag itself, as the fake's StartEngines only logs.
    Tick(controller, vk::kEquals);
    EXPECT_EQ(controller.Channel(t).value, -127) << "not running yet";
    craft.engineFlags = kEnginesRunning;
    Tick(controller, vk::kEquals);
    EXPECT_EQ(controller.Channel(t).value, 127);
    Tick(controller, vk::kMinus);
    EXPECT_EQ(controller.Channel(t).value, -127);
    Tick(controller, vk::kMinus);  // already idle, no Shift: nothing stops
    // With the throttle already at -127, Shift makes the difference: this press stops the engines,
    // the one before did not.
    Tick(controller, vk::kMinus, true, zabi::kInputShift);
    Tick(controller, vk::kMinus, false, zabi::kInputShift);
    EXPECT_EQ(controller.syncRequest, 0) << "a key-up with Shift asks no sync";
    EXPECT_EQ(craft.log, (std::vector<std::string>{"start", "start", "stop"}));

    // The autopilot flies the throttles: the keys are taken and do nothing.
    craft.log.clear();
    craft.switches = kSwitchAutopilot;
    EXPECT_EQ(Tick(controller, vk::kMinus, true, zabi::kInputShift), 1);
    EXPECT_TRUE(craft.log.empty());

    // A device throttle: the keys only start and stop the engines.
    craft.switches = 0;
    Name({nullptr, nullptr, nullptr, "throttle1"});
    Tick(controller);
    record.channels[3] = 64;
    Tick(controller, vk::kEquals);
    // On a device throttle this stops the engines without Shift and with the channel at 64, and
    // neither key writes the channel.
    Tick(controller, vk::kMinus);
    EXPECT_EQ(controller.Channel(3).value, 64);
    EXPECT_EQ(craft.log, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(Controllers, KeysTakenAndPassedOn) {
    const KeyCase cases[] = {
        {"a table key", 'G', true, 0, 1},
        {"its key-up is taken too", 'A', false, 0, 1},
        {"a key not in the table", 'Q', true, 0, 0},
        {"Alt with another key falls through", 'G', true, zabi::kInputAlt, 0},
        {"Alt+E is taken", 'E', true, zabi::kInputAlt, 1},
        {"Tab without the indestructible option", vk::kTab, true, zabi::kInputShift, 0},
        {"no key", 0, true, 0, 0},
    };
    // One controller and one aircraft serve all the cases, so effects add up: the first G takes
    // the gear from 0 to 1, and an Alt+G that acted would have made it -1.
    CAircraftController controller(&craft);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tick(controller, c.key, c.down, c.buttons), c.taken);
    }
    EXPECT_EQ(craft.gear, 1) << "the Alt+G fell through";
}

TEST_F(Controllers, TabRaisesAnIndestructibleAircraftUpToALimit) {
    CAircraftController controller(&craft);
    simInfo.optionBits = kOptionIndestructibleAircraft;
    craft.height = 190000;
    EXPECT_EQ(Tick(controller, vk::kTab, true, zabi::kInputShift), 1);
    EXPECT_EQ(craft.height, 195000);
    EXPECT_EQ(Tick(controller, vk::kTab, true, 0), 1) << "without Shift taken, nothing done";
    EXPECT_EQ(craft.height, 195000);
    EXPECT_EQ(Tick(controller, vk::kTab, true, zabi::kInputShift | zabi::kInputAlt), 1) << "Alt+Tab is taken";
    EXPECT_EQ(craft.height, 200000);
    Tick(controller, vk::kTab, true, zabi::kInputShift);
    EXPECT_EQ(craft.height, 200000) << "at 200000 or more it stays";
    // Height 0 is far below the limit, so only the missing local hold can stop the key. It is then
    // not taken at all, unlike Tab without Shift above.
    craft.height = 0;
    craft.heldLocally = false;
    EXPECT_EQ(Tick(controller, vk::kTab, true, zabi::kInputShift), 0);
    EXPECT_EQ(craft.height, 0);
}

// The engine's input dispatch: the controller installed on the player's slot
// is polled with the player's record and takes its keys before the scenario.
TEST_F(Controllers, TheSlotsControllerIsPolledByTheInputDispatch) {
    const char* const mouse[kChannelNames] = {"aileron", "elevator"};
    player->SetNames(mouse);
    slot = new CPlayerSlot(0);
    slot->LinkPlayer(player);
    CAircraftController controller(&craft);
    slot->SetInputHandler(&controller);
    record.channels[0] = -90;
    record.channels[1] = 45;
    record.keyCode = 'G';
    record.keyDown = 1;
    // Fetch comes before dispatch, so the dispatch works on the record as just filled in. Nothing
    // here calls Poll or sets player->input, as Tick does; the controller is reached through the
    // slot.
    CPlayer::FetchInputs();
    CPlayer::DispatchInputs();
    controller.Apply();
    EXPECT_EQ(craft.aileronCommand, 90);
    EXPECT_EQ(craft.elevatorCommand, 45);
    EXPECT_EQ(craft.gear, 1);
    EXPECT_TRUE(scenario->keys.empty()) << "the controller took the key";

    record.keyCode = 'Q';
    CPlayer::FetchInputs();
    CPlayer::DispatchInputs();
    EXPECT_EQ(scenario->keys.size(), 1u) << "a key it does not know goes on";
}

// A controller that matches typed words, as the player's type does.
class WordReader : public CKeySequence {
public:
    explicit WordReader(const char* const* words) : words_(words) {}
    // Match returns the finished word's place in the table, counted from 1, or 0 for none, and
    // puts the typed number in n. IsTyping is asked after Match and still holds for the key that
    // completes a word: RQ99 is taken four times.
    uint16_t HandleKey() override {
        uint16_t n = 0;
        const int16_t w = Match(words_, &n);
        results.push_back(w ? std::to_string(w) + ":" + std::to_string(n) : "-");
        return static_cast<uint16_t>(IsTyping());
    }
    std::vector<std::string> results;

private:
    const char* const* words_;
};

TEST_F(Controllers, TypedWordsAreRecognised) {
    // N stands for a digit. XY is also the beginning of XYZ, and RMS and RMRS share two letters,
    // so a match must keep several words open until a key decides.
    static const char* const kWords[] = {"RINN", "RQNN", "RMS", "RMRS", "RT", "XY", "XYZ", nullptr};
    struct Case {
        const char* what;
        const char* keys;  // lower case: typed with Shift
        std::vector<std::string> results;
        std::vector<int16_t> taken;
    };
    // A key that breaks off a match is not tried as a new beginning: in RIXRT the X gives 0,
    // although XY starts with it. In RI053 the word ends with the second digit, 05 reads as 5, and
    // the 3 is passed on.
    const Case cases[] = {
        {"a number word", "RQ99", {"-", "-", "-", "2:99"}, {1, 1, 1, 1}},
        {"a third digit is an ordinary key", "RI053", {"-", "-", "-", "1:5", "-"}, {1, 1, 1, 1, 0}},
        {"a word that shares its beginning", "RMRS", {"-", "-", "-", "4:0"}, {1, 1, 1, 1}},
        {"the other one", "RMS", {"-", "-", "3:0"}, {1, 1, 1}},
        {"a non-digit where a digit belongs abandons", "RIXRT", {"-", "-", "-", "-", "5:0"}, {1, 1, 0, 1, 1}},
        {"a shorter complete word waits for the next key", "XYZ", {"-", "-", "7:0"}, {1, 1, 1}},
        {"a key that fits neither abandons the match", "XYQRT", {"-", "-", "-", "-", "5:0"}, {1, 1, 0, 1, 1}},
        {"Shift keys are ignored", "RtT", {"-", "-", "5:0"}, {1, 1, 1}},
        {"a key no word starts with", "QRT", {"-", "-", "5:0"}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WordReader reader(kWords);
        std::vector<int16_t> taken;
        for (const char* k = c.keys; *k; ++k) {
            const bool shifted = *k >= 'a' && *k <= 'z';
            const uint8_t code = static_cast<uint8_t>(shifted ? *k - 'a' + 'A' : *k);
            taken.push_back(Tick(reader, code, true, shifted ? zabi::kInputShift : 0));
            Tick(reader, code, false);  // key-ups are ignored
        }
        std::vector<std::string> downs;
        // HandleKey logs the releases too, so results alternates between key-down and key-up, and
        // the even entries are the key-downs.
        for (size_t i = 0; i < reader.results.size(); i += 2)
            downs.push_back(reader.results[i]);
        EXPECT_EQ(downs, c.results);
        EXPECT_EQ(taken, c.taken);
    }
}

} // namespace
