/*
 * Checks the sound device's rules for channels: which sound may take one, where it starts, how it
 * is mixed, and what happens without an open output. Sounds are built in memory as wave images and
 * played through a headless output. Time passes only when a test calls Render, which mixes the
 * given number of frames and returns them as interleaved left and right samples. The tests look at
 * the device's own answers, at its mixer and at those samples.
 */
#include "frontend/host/DirectSound.h"

#include "frontend/host/Sound.h"
#include "formats/ByteIo.h"
#include "formats/Wave.h"
#include "platform/sound/SoundBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vesk {
namespace {

// A loaded sound of `frames` 16-bit mono samples of the given value.
std::unique_ptr<CSound> MakeSound(uint8_t priority, uint32_t frames, int16_t value = 1000, uint32_t rate = 22050,
                                  uint32_t flags = 0) {
    auto s = std::make_unique<CSound>("test.wav", SoundKind::File, flags, priority);
    formats::ByteWriter w;
    for (uint32_t i = 0; i < frames; ++i) w.i16(value);
    // The samples take the same way as a file would: wrapped in a wave image and parsed by
    // SetImage. EXPECT is used because ASSERT cannot leave a function that returns a value.
    EXPECT_EQ(s->SetImage(formats::WriteWave(formats::PcmFormat(rate, 1, 16), w.data())), 1);
    return s;
}

// Opens a fresh device at 22050 Hz for each test. The output pointer is declared first because the
// device's initialiser takes ownership through it.
class DirectSoundTest : public ::testing::Test {
protected:
    DirectSoundTest() : output(new plat::HeadlessAudioDevice()), audio(std::unique_ptr<plat::AudioDevice>(output), 22050) {
        EXPECT_EQ(audio.Init(), 1);
    }
    // The sound the channel holds now.
    const CSound* Holding(uint8_t ch, std::initializer_list<const CSound*> sounds) {
        const plat::SoundRef held = audio.Mixer().Sound(ch);
        for (const CSound* s : sounds)
            if (held && s->buffer == held) return s;
        return nullptr;
    }

    plat::HeadlessAudioDevice* output;  // owned by the device
    CDirectSound audio;
};

TEST_F(DirectSoundTest, APlayingSoundGivesWayOnlyToASmallerPriorityNumber) {
    struct Case {
        uint8_t first, second;
        bool firstEnded;  // the first sound has played out when the second comes
        bool secondPlays;
    };
    // While the first sound plays, the second needs a strictly smaller number: 1 displaces 3, but
    // 2 does not displace 2. Once the first has ended, any number may follow, as 5 after 4 shows.
    const Case cases[] = {
        {2, 2, false, false}, {2, 2, true, true},  {3, 1, false, true}, {1, 3, false, false},
        {0, 0, false, false}, {5, 4, false, true}, {4, 5, true, true},
    };
    for (const Case& c : cases) {
        auto a = MakeSound(c.first, 100);
        auto b = MakeSound(c.second, 100);
        EXPECT_EQ(audio.Play(2, *a), 1);
        EXPECT_EQ(audio.GetPriority(2), c.first);
        // Twice the sound's 100 frames at the same rate, so it has certainly run out.
        if (c.firstEnded) output->Render(200);
        EXPECT_EQ(audio.IsPlaying(2), c.firstEnded ? 0 : 1);
        EXPECT_EQ(audio.Play(2, *b), 1);  // 1 whether played or not
        EXPECT_EQ(Holding(2, {a.get(), b.get()}), c.secondPlays ? b.get() : a.get())
            << int(c.first) << " then " << int(c.second);
        EXPECT_EQ(audio.GetPriority(2), c.secondPlays ? c.second : c.first);
        EXPECT_EQ(audio.IsPlaying(2), 1);
        // Empties the channel between cases. Otherwise the sound still playing with priority 2
        // would turn away the next case's first sound, which has 3.
        audio.Release();
        ASSERT_EQ(audio.Init(), 1);
    }
}

TEST_F(DirectSoundTest, EveryPlayStartsFromTheBeginning) {
    auto s = MakeSound(1, 1000);
    audio.Play(0, *s);
    output->Render(300);
    EXPECT_EQ(audio.Mixer().Position(0), 300u);
    audio.Stop(0);
    EXPECT_EQ(audio.IsPlaying(0), 0);
    audio.Play(0, *s);  // the channel is silent: the sound starts again
    EXPECT_EQ(audio.Mixer().Position(0), 0u);
    EXPECT_EQ(audio.IsPlaying(0), 1);
}

TEST_F(DirectSoundTest, TheMixReachesTheOutput) {
    auto loud = MakeSound(1, 64, 8000, 22050, kSoundLoop);
    auto quiet = MakeSound(1, 64, -3000);
    audio.Play(0, *loud);
    audio.Play(3, *quiet);
    std::vector<int16_t> out = output->Render(32);
    // The samples simply add up: 8000 - 3000 = 5000.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 5000) << i;  // both, left and right
    out = output->Render(64);
    // Index 80 is the left sample of frame 40. The quiet sound had only 32 of its 64 frames left,
    // while the loop has wrapped round.
    EXPECT_EQ(out[2 * 40], 8000);  // the quiet one ended, the loop goes on
    audio.SetVolume(0, -10000);
    EXPECT_EQ(audio.GetVolume(0), -10000);
    out = output->Render(8);
    EXPECT_EQ(out[0], 0);
    // Full volume is restored first, so that the silence on the left below can come only from the
    // pan.
    audio.SetVolume(0, 0);
    audio.SetPan(0, 10000);
    EXPECT_EQ(audio.GetPan(0), 10000);
    out = output->Render(8);
    EXPECT_EQ(out[0], 0);     // left
    EXPECT_EQ(out[1], 8000);  // right
    audio.Stop(0);
    out = output->Render(8);
    EXPECT_EQ(out[1], 0);
}

TEST_F(DirectSoundTest, FrequencyIsTakenRelativeToTheSoundsOwnRate) {
    auto s = MakeSound(1, 22050, 100, 11025, kSoundLoop);
    EXPECT_EQ(audio.GetFrequency(1), 0u);  // no sound yet
    audio.Play(1, *s);
    EXPECT_EQ(audio.GetFrequency(1), 11025u);
    audio.SetFrequency(1, 22050);
    EXPECT_EQ(audio.Mixer().GetFrequency(1), 22050u);
    EXPECT_EQ(audio.GetFrequency(1), 11025u);  // the recorded rate stays
    // Asking for the same rate again must leave 22050 and not double it once more: the ratio is
    // taken from the recorded 11025, not from the rate now in use.
    audio.SetFrequency(1, 22050);
    EXPECT_EQ(audio.Mixer().GetFrequency(1), 22050u);
    // Zero brings back the sound's own rate.
    audio.SetFrequency(1, 0);
    EXPECT_EQ(audio.Mixer().GetFrequency(1), 11025u);
    audio.SetFrequency(1, 50);  // below what the device takes: kept as it was
    EXPECT_EQ(audio.Mixer().GetFrequency(1), 11025u);
}

TEST_F(DirectSoundTest, WithoutAnOpenDeviceNothingPlays) {
    auto s = MakeSound(1, 100);
    audio.Release();
    // Play answers 1 even with the device closed; only IsPlaying tells whether anything sounds.
    EXPECT_EQ(audio.Play(0, *s), 1);
    EXPECT_EQ(audio.IsPlaying(0), 0);
    EXPECT_EQ(audio.GetFrequency(0), 0u);
    output->FailNextOpen();
    EXPECT_EQ(audio.Init(), 0);
    EXPECT_FALSE(audio.Error().empty());
    EXPECT_EQ(audio.Play(0, *s), 1);
    EXPECT_EQ(audio.IsPlaying(0), 0);
    // The failure was for one open only, so the same object can be initialised again and play.
    EXPECT_EQ(audio.Init(), 1);
    audio.Play(0, *s);
    EXPECT_EQ(audio.IsPlaying(0), 1);

    CDirectSound none(nullptr);
    EXPECT_EQ(none.Init(), 0);
    EXPECT_EQ(none.Play(0, *s), 1);
    EXPECT_EQ(none.IsPlaying(0), 0);
}

TEST_F(DirectSoundTest, ChannelsBeyondTheSixtyFourthAreNone) {
    auto s = MakeSound(1, 100);
    EXPECT_EQ(audio.Play(63, *s), 1);
    EXPECT_EQ(audio.IsPlaying(63), 1);
    // The first number past the last channel, one in the middle, and the largest a uint8_t can
    // hold.
    for (uint8_t ch : {uint8_t(64), uint8_t(200), uint8_t(255)}) {
        EXPECT_EQ(audio.Play(ch, *s), 1);
        EXPECT_EQ(audio.IsPlaying(ch), 0);
        EXPECT_EQ(audio.Stop(ch), 0);
        EXPECT_EQ(audio.GetPriority(ch), 0);
        audio.SetFrequency(ch, 8000);
        EXPECT_EQ(audio.GetFrequency(ch), 0u);
    }
}

TEST_F(DirectSoundTest, SoundsThatCannotBePlayedLeaveTheChannelEmpty) {
    auto playing = MakeSound(5, 1000);
    audio.Play(0, *playing);
    // No samples at all.
    auto empty = std::make_unique<CSound>("e", SoundKind::File, 0, 1);
    ASSERT_EQ(empty->SetImage(formats::WriteWave(formats::PcmFormat(22050, 1, 8), {})), 1);
    // Priority 1 beats the playing 5, so the channel changes hands even though the new sound has
    // nothing to play. It then falls silent and reports the newcomer's priority.
    audio.Play(0, *empty);
    EXPECT_EQ(audio.IsPlaying(0), 0);
    EXPECT_EQ(audio.GetPriority(0), 1);
    // A format the mixer does not play (ADPCM).
    formats::WaveFormat adpcm = formats::PcmFormat(22050, 1, 4);
    adpcm.formatTag = 2;
    auto packed = std::make_unique<CSound>("p", SoundKind::File, 0, 1);
    const std::vector<uint8_t> bytes(100, 0x11);
    // SetImage accepts the format; it is the later Play that leaves the channel silent.
    ASSERT_EQ(packed->SetImage(formats::WriteWave(adpcm, bytes)), 1);
    audio.Play(1, *packed);
    EXPECT_EQ(audio.IsPlaying(1), 0);
    // A sound that was never loaded.
    CSound unloaded("u", SoundKind::File, 0, 1);
    audio.Play(2, unloaded);
    EXPECT_EQ(audio.IsPlaying(2), 0);
}

} // namespace
} // namespace vesk
