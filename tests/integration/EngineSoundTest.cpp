// The engine's sound events end to end: the "soundinfo" functions of a run's
// block play the program's own sounds (the default scheme in a fresh
// registry, the files of bin/Media) through the audio device over SDL's
// audio, and SDL's callback mixes them.
#include "engine/core/EngineState.h"
#include "engine/core/WarningSounds.h"
#include "frontend/host/DirectSound.h"
#include "frontend/host/SoundInfo.h"
#include "frontend/host/SoundScheme.h"

#include "platform/base/Registry.h"
#include "platform/sound/AudioDevice.h"
#include "platform/sound/SoundBuffer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace vesk {
namespace {

constexpr uint32_t kRate = 22050;  // the rate of the Media folder's sounds

// Waits up to five seconds of real time for the condition.
bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class EngineSoundTest : public ::testing::Test {
protected:
    // The driver is picked when the output opens.
    void Open(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        plat::SetRegistryPath(dir / "registry");
        ASSERT_GT(InstallDefaultSoundScheme(), 0);
        audio = std::make_unique<CDirectSound>(std::make_unique<plat::SdlAudioDevice>(), kRate);
        audio->SetMediaFolder(std::string(ZEV_BIN_DIR) + "/Media");
        if (audio->Init() == 0) GTEST_SKIP() << "no SDL " << driver << " audio: " << audio->Error();
        info = std::make_unique<CSoundInfo>(audio.get());
        ASSERT_EQ(info->Prepare(), 1);
        ASSERT_EQ(info->InstallCallbacks(), 1);
    }
    void TearDown() override {
        info.reset();
        audio.reset();
        plat::SetRegistryPath(dir / "gone");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }

    // The sound the mixer's channel holds is sound n of the block.
    bool Holds(int channel, int n) {
        const plat::SoundRef held = audio->Mixer().Sound(channel);
        return held != nullptr && held == info->Sound(n)->buffer;
    }

    testsupport::TempDir dir;
    std::unique_ptr<CDirectSound> audio;
    std::unique_ptr<CSoundInfo> info;
    zabi::SoundInfo& rec() { return info->Record(); }
};

TEST_F(EngineSoundTest, TheEngineSoundPlaysThroughTheCallback) {
    ASSERT_NO_FATAL_FAILURE(Open("dummy"));
    if (IsSkipped()) return;
    const uint64_t before = audio->Mixer().framesMixed();
    rec().PlaySound(0, 0);
    const CSound* engine = info->Sound(0);
    ASSERT_TRUE(engine->IsLoaded());
    EXPECT_EQ(engine->path, "ZevEngine.wav");
    ASSERT_TRUE(Holds(0, 0));
    EXPECT_TRUE(audio->Mixer().IsLooping(0));
    EXPECT_EQ(rec().IsSoundPlaying(0), 1);
    EXPECT_EQ(audio->GetFrequency(0), kRate);

    // The callback runs on SDL's thread: it takes the sound from its first
    // frame on, at the output rate the sound was recorded at, one for one.
    ASSERT_TRUE(WaitFor([&] { return audio->Mixer().Position(0) >= 2048; }));
    EXPECT_GE(audio->Mixer().framesMixed() - before, 2048u);
    const std::vector<int16_t>& samples = engine->buffer->samples();
    ASSERT_GE(samples.size(), 2048u);
    const auto loudest = std::max_element(samples.begin(), samples.begin() + 2048,
                                          [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 1000) << "the frames the callback took are silent";

    // The engine's rate is relative to the recorded one.
    rec().SetSoundRate(0, 0x8000);
    EXPECT_EQ(audio->Mixer().GetFrequency(0), kRate / 2);
    EXPECT_EQ(audio->GetFrequency(0), kRate);
    rec().SetSoundRate(0, 0x10000);
    EXPECT_EQ(audio->Mixer().GetFrequency(0), kRate);

    // A looping sound plays until it is stopped.
    ASSERT_TRUE(WaitFor([&] { return audio->Mixer().framesMixed() - before > kRate + 4096; }));
    EXPECT_EQ(rec().IsSoundPlaying(0), 1);
    rec().StopSound(0);
    EXPECT_EQ(rec().IsSoundPlaying(0), 0);
    const uint32_t stoppedAt = audio->Mixer().Position(0);
    const uint64_t mixed = audio->Mixer().framesMixed();
    ASSERT_TRUE(WaitFor([&] { return audio->Mixer().framesMixed() > mixed + 2048; }));
    EXPECT_EQ(audio->Mixer().Position(0), stoppedAt) << "a stopped channel is not mixed";

    // Cut, as the run does when it pauses.
    rec().PlaySound(2, 5);
    EXPECT_EQ(rec().IsSoundPlaying(2), 1);
    rec().CutSound(2);
    EXPECT_EQ(rec().IsSoundPlaying(2), 0);
}

TEST_F(EngineSoundTest, OneChannelTakesOnlyAMoreImportantSound) {
    ASSERT_NO_FATAL_FAILURE(Open("dummy"));
    if (IsSkipped()) return;
    // The far explosion's stand-ins share its priority 1 and last over a
    // second and a half: long enough for every step below.
    rec().PlaySound(1, 41);
    ASSERT_TRUE(Holds(1, 41));
    EXPECT_EQ(audio->GetPriority(1), 1);
    struct Step {
        int n;       // played on channel 1
        int holds;   // the sound the channel then holds
    };
    const Step steps[] = {
        {42, 41},  // an equal priority keeps the playing sound
        {43, 41},  // a less important one too
        {0, 0},    // the engine (0) wins and plays from its start
        {41, 0},
        {50, 0},
        {0, 0},
    };
    for (const Step& s : steps) {
        rec().PlaySound(1, s.n);
        EXPECT_TRUE(Holds(1, s.holds)) << "played " << s.n;
        EXPECT_EQ(rec().IsSoundPlaying(1), 1) << "played " << s.n;
        EXPECT_EQ(audio->GetPriority(1), SoundEventPriority(s.holds)) << "played " << s.n;
    }
    // A stopped channel takes any sound.
    rec().StopSound(1);
    EXPECT_EQ(rec().IsSoundPlaying(1), 0);
    rec().PlaySound(1, 50);
    EXPECT_TRUE(Holds(1, 50));
    EXPECT_EQ(rec().IsSoundPlaying(1), 1);
    EXPECT_EQ(audio->GetPriority(1), 50);

    // A sound that ended by itself lets the same priority in again.
    rec().PlaySound(2, 10);
    ASSERT_TRUE(Holds(2, 10));
    EXPECT_EQ(rec().IsSoundPlaying(2), 1);
    ASSERT_TRUE(WaitFor([&] { return rec().IsSoundPlaying(2) == 0; })) << "the hit does not end";
    EXPECT_GE(audio->Mixer().Position(2), info->Sound(10)->buffer->frames());
    rec().PlaySound(2, 10);
    EXPECT_EQ(rec().IsSoundPlaying(2), 1);
    EXPECT_LT(audio->Mixer().Position(2), info->Sound(10)->buffer->frames());
}

// SDL's disk driver writes what the callback hands it to a file: the engine
// sound is there sample for sample, in both stereo sides.
TEST_F(EngineSoundTest, TheCallbackOutputHoldsTheSound) {
    const std::string out = dir / "out.raw";
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_NO_FATAL_FAILURE(Open("disk"));
    if (IsSkipped()) return;
    if (audio->Mixer().outputRate() != kRate) GTEST_SKIP() << "the disk output runs at " << audio->Mixer().outputRate();
    rec().PlaySound(0, 0);
    ASSERT_TRUE(Holds(0, 0));
    const uint64_t start = audio->Mixer().framesMixed();
    ASSERT_TRUE(WaitFor([&] { return audio->Mixer().framesMixed() > start + 8192; }));
    audio->Release();  // closing waits for the callback and flushes the file

    const std::vector<uint8_t> bytes = testsupport::ReadBytes(out);
    std::vector<int16_t> stream(bytes.size() / 2);
    std::memcpy(stream.data(), bytes.data(), stream.size() * 2);
    const std::vector<int16_t>& samples = info->Sound(0)->buffer->samples();
    constexpr size_t kCompare = 4096;
    ASSERT_GE(samples.size(), kCompare);
    // The sound starts where the first non-silent frame is, or just before.
    size_t first = 0;
    while (first < stream.size() && stream[first] == 0) ++first;
    ASSERT_LT(first, stream.size()) << "the output is silent";
    first &= ~size_t(1);  // a whole stereo frame
    size_t lead = 0;  // the sound's own leading zero frames
    while (lead < samples.size() && samples[lead] == 0) ++lead;
    ASSERT_GE(first, 2 * lead);
    const size_t at = first - 2 * lead;
    ASSERT_GE(stream.size(), at + 2 * kCompare);
    for (size_t i = 0; i < kCompare; ++i) {
        ASSERT_EQ(stream[at + 2 * i], samples[i]) << "left, frame " << i;
        ASSERT_EQ(stream[at + 2 * i + 1], samples[i]) << "right, frame " << i;
    }
}

// The engine's warning-sound arbiter asks for the stall warning through the
// block; the host's mixer plays ZevStall, and SDL's disk driver writes its
// samples.
TEST_F(EngineSoundTest, TheStallWarningReachesTheOutput) {
    const std::string out = dir / "stall.raw";
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_NO_FATAL_FAILURE(Open("disk"));
    if (IsSkipped()) return;
    if (audio->Mixer().outputRate() != kRate) GTEST_SKIP() << "the disk output runs at " << audio->Mixer().outputRate();

    zabi::SimInfo sim{};
    sim.soundBits = sim::kSoundEffects | sim::kSoundEngineNoise;
    sim::gEngine.blocks.simInfo = &sim;
    sim::gEngine.blocks.soundInfo = &rec();
    sim::CWarningSounds& w = sim::WarningSounds();
    w.Reset();
    // Ticks of a stall: the level is written every tick, the tone started once.
    for (int tick = 0; tick < 3; ++tick) {
        w.PollChannels();
        w.stallLevel = 20;
        w.Update();
    }
    EXPECT_EQ(w.channel1Sound, 15);
    ASSERT_TRUE(Holds(1, 15));
    EXPECT_TRUE(audio->Mixer().IsLooping(1));
    const uint64_t start = audio->Mixer().framesMixed();
    ASSERT_TRUE(WaitFor([&] { return audio->Mixer().framesMixed() > start + 8192; }));
    // The stall ends: the tone stops.
    w.PollChannels();
    w.stallLevel = 0;
    w.Update();
    EXPECT_EQ(rec().IsSoundPlaying(1), 0);
    sim::gEngine.blocks.simInfo = nullptr;
    sim::gEngine.blocks.soundInfo = nullptr;
    w.Reset();
    audio->Release();

    const std::vector<uint8_t> bytes = testsupport::ReadBytes(out);
    std::vector<int16_t> stream(bytes.size() / 2);
    std::memcpy(stream.data(), bytes.data(), stream.size() * 2);
    const std::vector<int16_t>& samples = info->Sound(15)->buffer->samples();
    constexpr size_t kCompare = 4096;
    ASSERT_GE(samples.size(), kCompare);
    size_t first = 0;
    while (first < stream.size() && stream[first] == 0) ++first;
    ASSERT_LT(first, stream.size()) << "the output is silent";
    first &= ~size_t(1);
    size_t lead = 0;
    while (lead < samples.size() && samples[lead] == 0) ++lead;
    ASSERT_GE(first, 2 * lead);
    const size_t at = first - 2 * lead;
    ASSERT_GE(stream.size(), at + 2 * kCompare);
    for (size_t i = 0; i < kCompare; ++i) {
        ASSERT_EQ(stream[at + 2 * i], samples[i]) << "left, frame " << i;
        ASSERT_EQ(stream[at + 2 * i + 1], samples[i]) << "right, frame " << i;
    }
}

} // namespace
} // namespace vesk
