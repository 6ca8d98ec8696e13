/*
 * Checks the sound table and the function record that CSoundInfo exposes, against a fake audio
 * device that logs loads, plays, stops and rate changes as text. A call goes through a function
 * field of rec into CSoundInfo and on to the fake, and the tests compare the logged lines. The
 * fixture runs Prepare and then InstallCallbacks ahead of the test body, and a hand-set clock
 * takes the place of real time.
 */
#include "FakeDevices.h"

#include "frontend/host/SoundInfo.h"
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

class SoundInfoTest : public ::testing::Test {
protected:
    SoundInfoTest() : sounds(&audio) {
        plat::SetCurrentClock(&clock);
        EXPECT_EQ(sounds.Prepare(), 1);
        sounds.InstallCallbacks();
    }
    ~SoundInfoTest() override { plat::SetCurrentClock(nullptr); }

    // Declaration order matters: sounds is built with the address of audio, and rec is initialised
    // from sounds.Record(), so sounds must come before rec.
    plat::FakeClock clock;
    FakeAudio audio;
    CSoundInfo sounds;
    zabi::SoundInfo& rec = sounds.Record();
};

TEST_F(SoundInfoTest, PrepareMakesTheEventSounds) {
    ASSERT_EQ(sounds.SoundCount(), 51u);
    const struct { int n; const char* event; bool loop; uint8_t priority; } rows[] = {
        {0, "ZevEngine", true, 0},       {1, "ZevExplosionFar", false, 1},
        {16, "ZevStallIntermitent", true, 16}, {40, "ZevRocket", true, 40},
        {41, "ZevExplosion2", false, 1}, {42, "ZevExplosion3", false, 1},
        {43, "ZevTaunt1", false, 43},    {50, "ZevTaunt8", false, 50},
    };
    for (const auto& r : rows) {
        const CSound* s = sounds.Sound(r.n);
        ASSERT_NE(s, nullptr) << r.n;
        EXPECT_EQ(s->eventName, r.event);
        EXPECT_EQ(s->kind, SoundKind::SchemeEvent);
        EXPECT_EQ(s->playFlags, r.loop ? kSoundLoop : 0u) << r.n;
        EXPECT_EQ(s->priority, r.priority) << r.n;
        EXPECT_FALSE(s->IsLoaded());
    }
    EXPECT_EQ(sounds.Sound(51), nullptr);
}

TEST_F(SoundInfoTest, PlaySoundLoadsOnceAndPlaysOnTheChannel) {
    rec.PlaySound(2, 10);
    // 258 is 0x102, whose low byte is 2, so this lands on channel 2 as well. The log has one load
    // line because the first call left the sound loaded.
    rec.PlaySound(258, 10);  // the channel is 8 bits wide
    EXPECT_EQ(audio.log, (std::vector<std::string>{"load ZevHit", "play 2 ZevHit", "play 2 ZevHit"}));
}

TEST_F(SoundInfoTest, PlaySoundIgnoresUnknownNumbersAndDisabledSounds) {
    rec.PlaySound(1, 51);
    rec.PlaySound(1, -1);
    sounds.SetSoundsEnabled(false);
    rec.PlaySound(1, 10);
    EXPECT_TRUE(audio.log.empty());
}

TEST_F(SoundInfoTest, TheFarExplosionIsPickedByTheClock) {
    // The picks follow the unsigned clock value modulo 3: 300 gives 0, 301 gives 1, 302 gives 2.
    // 0xFFFFFFFF is divisible by 3 and gives 0 again; read as a signed number it would be -1.
    const struct { uint32_t ms; const char* event; } cases[] = {
        {300, "ZevExplosionFar"}, {301, "ZevExplosion2"}, {302, "ZevExplosion3"}, {0xFFFFFFFF, "ZevExplosionFar"},
    };
    for (const auto& c : cases) {
        audio.log.clear();
        clock.Set(c.ms);
        rec.PlaySound(1, 1);
        ASSERT_FALSE(audio.log.empty());
        // Only the last line is compared, since the first play of an event also logs its load.
        EXPECT_EQ(audio.log.back(), std::string("play 1 ") + c.event) << c.ms;
    }
}

TEST_F(SoundInfoTest, SetSoundRateScalesTheRecordedRate) {
    // The level is a fixed-point factor where 0x10000 means 1.0, so 0x8000 halves 22050 to 11025.
    // 0x180FF becomes 0x18000, which is 1.5 and gives 1500; with the low byte kept the result
    // would be 1503.
    const struct { int32_t channel; int32_t level; uint32_t recorded; const char* set; } cases[] = {
        {0, 0x10000, 22050, "rate 0 22050"},
        {0, 0x8000, 22050, "rate 0 11025"},
        {0, 0x8000, 44100, "rate 0 22050"},
        {0, 0x180FF, 1000, "rate 0 1500"},  // the low byte of the level is dropped first
        {0x301, 0x10000, 8000, "rate 1 8000"},  // only the channel's low byte counts
        {0, 0, 22050, "rate 0 0"},
    };
    for (const auto& c : cases) {
        audio.log.clear();
        audio.recordedRate = c.recorded;
        rec.SetSoundRate(c.channel, c.level);
        EXPECT_EQ(audio.log, std::vector<std::string>{c.set}) << c.level;
    }
    audio.log.clear();
    sounds.SetSoundsEnabled(false);
    rec.SetSoundRate(0, 0x8000);
    EXPECT_TRUE(audio.log.empty());
}

TEST_F(SoundInfoTest, StopAndCutWorkWhileSoundsAreDisabled) {
    sounds.SetSoundsEnabled(false);
    rec.StopSound(0);
    rec.CutSound(2);
    EXPECT_EQ(audio.log, (std::vector<std::string>{"stop 0", "stop 2"}));
}

TEST_F(SoundInfoTest, IsSoundPlaying) {
    audio.playingChannel = 2;
    EXPECT_EQ(rec.IsSoundPlaying(2), 1);
    EXPECT_EQ(rec.IsSoundPlaying(1), 0);
    sounds.SetSoundsEnabled(false);
    // The fake still reports channel 2 as playing, so the 0 comes from the disabled state and not
    // from the device.
    EXPECT_EQ(rec.IsSoundPlaying(2), 0);
}

TEST_F(SoundInfoTest, EveryFunctionFieldIsFilled) {
    EXPECT_NE(Val(rec.emptyFn24), nullptr);
    EXPECT_NE(Val(rec.emptyFn28), nullptr);
    EXPECT_NE(Val(rec.SelectEngineSound), nullptr);
    EXPECT_NE(Val(rec.emptyFn56), nullptr);
    rec.emptyFn24();
    rec.SelectEngineSound(3);
    EXPECT_TRUE(audio.log.empty());
}

} // namespace
} // namespace vesk::test
