/*
 * Drives the warning sounds by setting request and level fields, running Update, and comparing the
 * exact list of calls that reach a fake set of sound callbacks. Channel 1 carries the event
 * sounds, where in these cases the smaller number is the more important, and channel 0 carries the
 * vehicle sound. The fake also keeps a playing flag per channel; a test clears a flag to let a
 * sound end, and PollChannels then makes the object notice. The log, the flags and the sound
 * object are shared between tests, so they are cleared before each one, and the log again before
 * the step being checked.
 */
#include "engine/core/ObjectsFixture.h"

#include "engine/core/WarningSounds.h"
#include "engine/render/Eyepoint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace sim;

namespace {

// The program's side of "soundinfo": every call logged; what each channel
// plays is set by the test (a play starts the channel).
std::vector<std::string> gCalls;
// Indexed by channel number, 0 to 2. Nothing here ends a sound with time: it plays until a stop, a
// cut or the test clears its flag.
bool gPlaying[3];

// Entries read as verb, channel, then sound number or rate. The lambdas capture nothing, which is
// why the log and the flags have to be globals.
zabi::SoundInfo FakeSoundInfo() {
    zabi::SoundInfo s{};
    s.PlaySound = [](int32_t c, int32_t n) {
        gCalls.push_back("play " + std::to_string(c) + " " + std::to_string(n));
        gPlaying[c] = true;
    };
    // Stop and cut do the same to the flag, so the word in the log is what tells a test which of
    // them was used.
    s.StopSound = [](int32_t c) {
        gCalls.push_back("stop " + std::to_string(c));
        gPlaying[c] = false;
    };
    s.CutSound = [](int32_t c) {
        gCalls.push_back("cut " + std::to_string(c));
        gPlaying[c] = false;
    };
    // Setting a rate leaves the playing flag alone, so a rate entry in the log doesn't mean that
    // the channel is sounding.
    s.SetSoundRate = [](int32_t c, int32_t r) { gCalls.push_back("rate " + std::to_string(c) + " " + std::to_string(r)); };
    s.IsSoundPlaying = [](int32_t c) -> int32_t { return gPlaying[c] ? 1 : 0; };
    return s;
}

using Calls = std::vector<std::string>;

// Connects the fake callbacks to the engine and starts each test with silent channels, no requests
// and both sound switches on.
class WarningSoundsTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        gCalls.clear();
        gPlaying[0] = gPlaying[1] = gPlaying[2] = false;
        gEngine.blocks.soundInfo = &soundInfo;
        simInfo.soundBits = kSoundEffects | kSoundEngineNoise;
        // The object is reached by reference and outlives the fixture, so requests left by an
        // earlier test must be dropped.
        w.Reset();
    }
    void TearDown() override {
        // The engine's pointer refers to a member of this fixture, so it is cleared before the
        // fixture is destroyed and the pointer would dangle.
        gEngine.blocks.soundInfo = nullptr;
        ObjectsTest::TearDown();
    }
    // The event channel as playing n (the program plays it).
    void Playing1(int16_t n) {
        // Sets both the object's record and the program's flag, so the two agree. It bypasses
        // Play, so nothing is logged.
        w.channel1Sound = n;
        gPlaying[1] = n != kNoSound;
    }

    zabi::SoundInfo soundInfo = FakeSoundInfo();
    CWarningSounds& w = WarningSounds();
};

TEST_F(WarningSoundsTest, TheEventChannelTakesOnlyAMoreImportantSound) {
    // The fields playing and held describe the state before op; channel1, heldAfter and calls are
    // what must be found after it.
    struct Case {
        const char* what;
        int16_t playing, held;
        std::function<void(CWarningSounds&)> op;
        int16_t channel1, heldAfter;
        Calls calls;
    };
    // A takeover logs a play with no stop before it, since the new sound replaces the old one.
    // Stop and Cut both silence the channel, but Stop also releases the hold while Cut leaves
    // heldSound at 45.
    const Case cases[] = {
        {"a sound on a silent channel", kNoSound, kNoSound, [](CWarningSounds& s) { s.Play(15); }, 15, kNoSound,
         {"play 1 15"}},
        {"the same sound is not restarted", 15, kNoSound, [](CWarningSounds& s) { s.Play(15); }, 15, kNoSound, {}},
        {"a less important sound waits", 10, kNoSound, [](CWarningSounds& s) { s.Play(15); }, 10, kNoSound, {}},
        {"a more important one takes over", 15, kNoSound, [](CWarningSounds& s) { s.Play(10); }, 10, kNoSound,
         {"play 1 10"}},
        {"and ends an exclusive sound's hold", 45, 45, [](CWarningSounds& s) { s.Play(10); }, 10, kNoSound,
         {"play 1 10"}},
        {"Stop of another sound does nothing", 15, kNoSound, [](CWarningSounds& s) { s.Stop(16); }, 15, kNoSound, {}},
        {"Stop of the sound playing", 45, 45, [](CWarningSounds& s) { s.Stop(45); }, kNoSound, kNoSound, {"stop 1"}},
        {"Cut keeps the hold", 45, 45, [](CWarningSounds& s) { s.Cut(45); }, kNoSound, 45, {"cut 1"}},
        {"an exclusive sound waits behind a more important one", 2, kNoSound,
         [](CWarningSounds& s) { s.PlayExclusive(45); }, 2, kNoSound, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.Reset();
        Playing1(c.playing);
        w.heldSound = c.held;
        // Cleared last, so that nothing logged during preparation counts against the expected
        // calls.
        gCalls.clear();
        c.op(w);
        EXPECT_EQ(w.channel1Sound, c.channel1);
        EXPECT_EQ(w.heldSound, c.heldAfter);
        EXPECT_EQ(gCalls, c.calls);
    }
}

TEST_F(WarningSoundsTest, TheChainServesRequestsByPriority) {
    struct Case {
        const char* what;
        int16_t playing;
        std::function<void(CWarningSounds&)> set;
        Calls calls;
        // Optional check of the fields after the tick; nullptr leaves it empty.
        std::function<bool(const CWarningSounds&)> after;
    };
    // The stall tone changes between levels 42 and 43. Going from 15 to 16 needs a stop first,
    // because 15 is the more important and 16 would otherwise wait behind it. An empty setter
    // leaves the levels as Reset made them, which shows how a sound ends once its cause is gone.
    const Case cases[] = {
        {"stall level 42 is the steady tone", kNoSound, [](CWarningSounds& s) { s.stallLevel = 42; }, {"play 1 15"},
         nullptr},
        {"43 the intermittent one", kNoSound, [](CWarningSounds& s) { s.stallLevel = 43; }, {"play 1 16"}, nullptr},
        {"a steady tone gives way to the intermittent one", 15, [](CWarningSounds& s) { s.stallLevel = 60; },
         {"stop 1", "play 1 16"}, nullptr},
        {"level 0 silences the stall", 16, [](CWarningSounds&) {}, {"stop 1"}, nullptr},
        {"one ending request per tick: the gear waits behind the bomb", kNoSound,
         [](CWarningSounds& s) {
             // Serving the bomb ends this tick's chain, so its request is cleared while the gear's
             // stays at 1 for a later tick.
             s.bombRequest = 1;
             s.gearRequest = 1;
         },
         {"play 1 26"}, [](const CWarningSounds& s) { return s.bombRequest == 0 && s.gearRequest == 1; }},
        {"a request served without being heard is still cleared", 10, [](CWarningSounds& s) { s.gearRequest = 1; },
         {}, [](const CWarningSounds& s) { return s.gearRequest == 0 && s.channel1Sound == 10; }},
        {"the near explosion and the gun come before the ending step", kNoSound,
         [](CWarningSounds& s) {
             // The near explosion is a counter and drops by one per tick, here from 2 to 1, while
             // the hit is a request and goes to 0. The hit is served in the same tick, so the
             // explosion didn't end the chain; the hit just isn't heard behind sound 1.
             s.nearExplosionCount = 2;
             s.gunRequest = 2;
             s.hitRequest = 1;
         },
         {"play 1 1"},
         [](const CWarningSounds& s) { return s.nearExplosionCount == 1 && s.hitRequest == 0; }},
        {"an explosion restarts itself", 1, [](CWarningSounds& s) { s.nearExplosionCount = 1; },
         {"stop 1", "play 1 1"}, nullptr},
        {"the flaps: 1 up, 2 down", kNoSound, [](CWarningSounds& s) { s.flapsRequest = 2; }, {"play 1 17"}, nullptr},
        {"another flaps value stands and the chain goes on", kNoSound,
         [](CWarningSounds& s) {
             // The value 3 matches neither flap sound: it isn't cleared and doesn't use up the
             // tick, so the APU request is still reached.
             s.flapsRequest = 3;
             s.apuRequest = 1;
         },
         {"play 1 20"}, [](const CWarningSounds& s) { return s.flapsRequest == 3; }},
        {"the switch clicks", 24, [](CWarningSounds& s) { s.switchRequest = 2; }, {"stop 1", "play 1 22"},
         [](const CWarningSounds& s) { return s.switchRequest == 0; }},
        {"the radar lock ends the chain before the electric hum", kNoSound,
         [](CWarningSounds& s) {
             s.radarLockLevel = 2;
             s.electricLevel = 1;
         },
         {"play 1 33"}, nullptr},
        {"a skid is cut, not stopped", 29, [](CWarningSounds&) {}, {"cut 1"}, nullptr},
        {"a growl of another value leaves the growls", 12, [](CWarningSounds& s) { s.growlLevel = 7; }, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.Reset();
        Playing1(c.playing);
        c.set(w);
        gCalls.clear();
        w.Update();
        EXPECT_EQ(gCalls, c.calls);
        // Calling an empty std::function throws, so the cases without a check must be skipped.
        if (c.after) {
            EXPECT_TRUE(c.after(w));
        }
    }
}

TEST_F(WarningSoundsTest, WithEffectsOffOnlyDeathInjuryAndTheVehicleSoundAreServed) {
    // With the effects bit off, the gear, the far explosion and the stall are passed over and
    // their fields stay as set, so they can be served once the bit returns.
    simInfo.soundBits = kSoundEngineNoise;
    w.gearRequest = 1;
    w.farExplosionCount = 1;
    w.stallLevel = 20;
    w.injuredRequest = 1;
    w.vehicleRate = 0x10000;
    w.vehicleSoundIndex = 2;
    w.Update();
    // The rate is sent although the vehicle sound hasn't been started; 0x10000 appears in the log
    // as 65536.
    EXPECT_EQ(gCalls, (Calls{"play 1 3", "rate 0 65536"})) << "the injury holds the vehicle sound off";
    EXPECT_EQ(w.gearRequest, 1);
    EXPECT_EQ(w.farExplosionCount, 1);
    EXPECT_EQ(w.injuredRequest, 0);

    // The injury ends; the effects come back: the waiting requests are heard.
    gPlaying[1] = false;
    // Until this poll the object still takes sound 3 to be playing, and the explosion's 7 would
    // wait behind it.
    w.PollChannels();
    simInfo.soundBits = kSoundEffects | kSoundEngineNoise;
    gCalls.clear();
    w.Update();
    EXPECT_EQ(gCalls, (Calls{"play 1 7", "play 0 0", "rate 0 65536"}));
    EXPECT_EQ(w.farExplosionCount, 0);
    EXPECT_EQ(w.channel1Sound, 7);
    EXPECT_EQ(w.gearRequest, 0) << "served behind the explosion, unheard";
}

// Index 3 selects sound 34 and index 4 sound 35. A changed index cuts the old sound before the new
// one starts, while a changed rate alone needs no restart.
TEST_F(WarningSoundsTest, TheVehicleSoundFollowsItsIndexAndRate) {
    w.vehicleRate = 0x8000;
    w.vehicleSoundIndex = 3;
    w.Update();
    w.vehicleSoundIndex = 4;
    w.vehicleRate = 0x9000;
    w.Update();
    EXPECT_EQ(gCalls, (Calls{"play 0 34", "rate 0 32768", "cut 0", "play 0 35", "rate 0 36864"}));
    gCalls.clear();
    w.Update();
    EXPECT_EQ(gCalls, (Calls{"rate 0 36864"})) << "started once";
    gCalls.clear();
    // A rate of 0 means no vehicle sound: the channel is cut and no rate is sent.
    w.vehicleRate = 0;
    w.Update();
    EXPECT_EQ(gCalls, (Calls{"cut 0"}));
    EXPECT_EQ(w.channel0Sound, kNoSound);

    // The engine-noise switch off cuts it too; an index beyond the table
    // plays nothing.
    w.vehicleRate = 0x10000;
    w.vehicleSoundIndex = 1;
    w.Update();
    simInfo.soundBits = kSoundEffects;
    gCalls.clear();
    w.Update();
    EXPECT_EQ(gCalls, (Calls{"cut 0"}));
    simInfo.soundBits = kSoundEffects | kSoundEngineNoise;
    // The rate still goes out for an index that selects no sound, so the log holds a rate without
    // a play.
    w.vehicleSoundIndex = 9;
    gCalls.clear();
    w.Update();
    EXPECT_EQ(gCalls, (Calls{"rate 0 65536"}));
}

TEST_F(WarningSoundsTest, AnExclusiveSoundSilencesTheOtherChannelsUntilItEnds) {
    w.vehicleRate = 0x10000;
    w.vehicleSoundIndex = 1;
    w.Update();
    // Marks channel 2 as busy, so that the exclusive sound has something to cut there.
    gPlaying[2] = true;
    w.exclusiveSound = 45;
    gCalls.clear();
    w.Update();
    // The two other channels are cut before the exclusive sound starts. The request is used up at
    // once and returns to 0; from then on heldSound keeps the vehicle sound from restarting.
    EXPECT_EQ(gCalls, (Calls{"cut 0", "cut 2", "play 1 45", "rate 0 65536"}));
    EXPECT_EQ(w.heldSound, 45);
    EXPECT_EQ(w.exclusiveSound, 0);

    gCalls.clear();
    // The flag for channel 1 is still set, so the poll must leave the hold in place.
    w.PollChannels();
    w.Update();
    EXPECT_EQ(gCalls, (Calls{"rate 0 65536"})) << "the wind waits";

    // A stop of that number lets the vehicle sound start again.
    w.Stop(45);
    gCalls.clear();
    w.Update();
    EXPECT_EQ(gCalls, (Calls{"play 0 25", "rate 0 65536"}));

    // So does the end of the sound, seen by the channel poll.
    w.exclusiveSound = 44;
    w.Update();
    EXPECT_EQ(w.heldSound, 44);
    // Ends the sound without a Stop call. The poll has to clear the hold along with the channel,
    // or the vehicle sound would stay blocked.
    gPlaying[1] = false;
    w.PollChannels();
    EXPECT_EQ(w.heldSound, kNoSound);
    EXPECT_EQ(w.channel1Sound, kNoSound);
    EXPECT_EQ(w.channel0Sound, kNoSound) << "channel 0 was cut by the exclusive sound";
}

TEST_F(WarningSoundsTest, ExplosionsAreHeardByDistanceFromTheMainEyepoint) {
    w.NoteExplosion(10, 0, 0, 0);
    EXPECT_EQ(w.nearExplosionCount + w.farExplosionCount, 0) << "no main eyepoint";

    Placement at = kIdentityPlacement;
    // The eyepoint is away from the origin, so the counts come out right only if distances are
    // taken relative to it.
    at.position = {1000, 500, -2000};
    CEyepoint eye(&at);
    eye.placement = at;
    ActiveEyepoints[0] = &eye;
    struct Case {
        int32_t dx, dy, dz;
        int16_t nearCount, farCount;
    };
    // Size 10: near below 200, far below 1000, by the largest axis plus a
    // quarter of the other two.
    const Case cases[] = {
        {199, 0, 0, 1, 0},   {200, 0, 0, 0, 1},   {-150, 100, 96, 1, 0}, {-150, 100, 100, 0, 1}, {150, 100, 104, 0, 1},
        {0, 0, -999, 0, 1},  {0, 1000, 0, 0, 0},  {800, 400, 400, 0, 0},  {800, 399, 400, 0, 1},
    };
    // For {-150, 100, 96} the distance is 150 + 196 / 4 = 199, which is near; with 100 as the last
    // value it is 200, which is far. {800, 400, 400} gives exactly 1000 and isn't counted, while
    // 399 in place of one 400 falls just below. Both limits are thus exclusive, and signs don't
    // matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.dz));
        // Explosions add to the counters, so without a reset one case would carry over into the
        // next.
        w.Reset();
        w.NoteExplosion(10, 1000 + c.dx, 500 + c.dy, -2000 + c.dz);
        EXPECT_EQ(w.nearExplosionCount, c.nearCount);
        EXPECT_EQ(w.farExplosionCount, c.farCount);
    }
    // The array points at a local eyepoint, so the entry is cleared before that object goes out of
    // scope.
    ActiveEyepoints[0] = nullptr;
}

// Levels, the vehicle rate and the exclusive request are dropped, while the explosion and missile
// counts and the died and fainted reports survive. The playing sound is cut as well, since 15 is
// above 10.
TEST_F(WarningSoundsTest, ClearingKeepsCountersAndTheSlotReportsAndCutsAnEventSoundAbove10) {
    Playing1(15);
    w.farExplosionCount = 2;
    w.lightMissileCount = 1;
    w.diedRequest = 1;
    w.faintedRequest = 1;
    w.stallLevel = 50;
    w.vehicleRate = 5;
    w.exclusiveSound = 45;
    w.ClearRequests();
    EXPECT_EQ(gCalls, (Calls{"cut 1"}));
    EXPECT_EQ(w.channel1Sound, kNoSound);
    EXPECT_EQ(w.farExplosionCount, 2);
    EXPECT_EQ(w.lightMissileCount, 1);
    EXPECT_EQ(w.diedRequest, 1);
    EXPECT_EQ(w.faintedRequest, 1);
    EXPECT_EQ(w.stallLevel, 0);
    EXPECT_EQ(uint32_t{w.vehicleRate}, 0u);
    EXPECT_EQ(w.exclusiveSound, 0);

    // Sound 10 is the boundary and is left playing, so no call may be logged.
    Playing1(10);
    gCalls.clear();
    w.ClearRequests();
    EXPECT_TRUE(gCalls.empty()) << "a hit is left to end";
}

// Without callbacks the object still records what it would play: level 10 sets channel 1 to 15.
// The next poll finds nothing that reports it as playing and frees the channel, so later sounds
// aren't blocked.
TEST_F(WarningSoundsTest, WithoutTheProgramsSoundsNothingIsWaitedOn) {
    gEngine.blocks.soundInfo = nullptr;
    w.stallLevel = 10;
    w.Update();
    EXPECT_EQ(w.channel1Sound, 15);
    w.PollChannels();
    EXPECT_EQ(w.channel1Sound, kNoSound);
}

} // namespace
