/*
 * Checks the mixer by playing short sounds with known samples on numbered channels and comparing
 * the exact 16-bit output. Most tests share a fixture in which a headless device is opened on an
 * 8000 Hz mixer; rendering from that device pulls interleaved stereo frames synchronously, so each
 * render advances the playing channels. Other tests call the mixer directly for its limiter, level
 * meter and use from two threads. The rest cover the conversion of PCM data into sound buffers and
 * a device that is closed or fails to open.
 */
#include "platform/sound/AudioDevice.h"
#include "platform/sound/Mixer.h"

#include "formats/Wave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace plat {
namespace {

// The default rate equals the fixture's output rate, so each sample becomes one output frame
// without interpolation.
SoundRef Mono(std::vector<int16_t> s, uint32_t rate = 8000) { return SoundBuffer::FromSamples(rate, 1, std::move(s)); }
SoundRef Constant(int16_t v, size_t n = 64, uint32_t rate = 8000) { return Mono(std::vector<int16_t>(n, v), rate); }

// Samples are interleaved left, right, so the even indices are the left side. A mono sound with no
// pan is equal on both sides, so one side is enough to compare.
std::vector<int16_t> Left(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> l;
    for (size_t i = 0; i < stereo.size(); i += 2) l.push_back(stereo[i]);
    return l;
}

// The device is declared after the mixer it is opened on, so it is destroyed first.
struct MixerTest : ::testing::Test {
    Mixer mixer{8000};
    HeadlessAudioDevice device;
    void SetUp() override { ASSERT_TRUE(device.Open(mixer, 8000)); }
};

TEST_F(MixerTest, VolumeAndPanScaleEachSide) {
    // Both settings are hundredths of a decibel. Volume lowers both sides, a positive pan lowers
    // the left and a negative one the right, and the two add up. For {-600, 600} the left is at
    // -1200, or -12 dB: 16384 * 16462 >> 16 = 4115, while the right stays at -6 dB.
    struct Case { int32_t volume, pan; int16_t left, right; };
    // 16384 * gain >> 16 with gain = round(65536 * 10^(dB/20)).
    const Case cases[] = {
        {0, 0, 16384, 16384},
        {-600, 0, 8211, 8211},         // gain 32846
        {-2000, 0, 1638, 1638},        // gain 6554
        {-10000, 0, 0, 0},
        {0, -10000, 16384, 0},
        {0, 10000, 0, 16384},
        {0, 600, 8211, 16384},
        {0, -600, 16384, 8211},
        {-600, 600, 4115, 8211},       // left gain 16462 (-12 dB)
        {-5000, -6000, 51, 0},         // right side past -100 dB: silent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " pan " << c.pan);
        // Playing again resets the channel's volume and pan, so no case inherits from the one
        // before. The constant looping sound makes every frame the same.
        ASSERT_TRUE(mixer.Play(0, Constant(16384), true));
        ASSERT_TRUE(mixer.SetVolume(0, c.volume));
        ASSERT_TRUE(mixer.SetPan(0, c.pan));
        EXPECT_EQ(mixer.GetVolume(0), c.volume);
        EXPECT_EQ(mixer.GetPan(0), c.pan);
        const auto out = device.Render(4);
        for (size_t i = 0; i < out.size(); i += 2) {
            EXPECT_EQ(out[i], c.left);
            EXPECT_EQ(out[i + 1], c.right);
        }
    }
}

TEST_F(MixerTest, StereoSoundKeepsItsSides) {
    mixer.Play(2, SoundBuffer::FromSamples(8000, 2, {1000, -2000, 3000, -4000}), false);
    EXPECT_EQ(device.Render(3), (std::vector<int16_t>{1000, -2000, 3000, -4000, 0, 0}));
    mixer.Play(2, SoundBuffer::FromSamples(8000, 2, {1000, -2000}), false);
    // Pan only attenuates: the left sample 1000 is silenced, not moved across, and the right stays
    // at -2000.
    mixer.SetPan(2, 10000);
    EXPECT_EQ(device.Render(1), (std::vector<int16_t>{0, -2000}));
}

TEST_F(MixerTest, FrequencyResamplesRelativeToTheRecordedRate) {
    const std::vector<int16_t> ramp = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
    struct Case { const char* what; uint32_t sound, output, frequency; std::vector<int16_t> left; };
    // A sound advances by frequency / output rate per frame, with linear interpolation between
    // samples. At 4000 / 8000 the step is 0.5, so the second frame is halfway from 0 to 1000, or
    // 500. At 16000 / 8000 the step is 2, so eight samples last four frames and silence follows.
    const Case cases[] = {
        {"recorded rate", 8000, 8000, 0, {0, 1000, 2000, 3000, 4000, 5000}},
        {"half rate", 8000, 8000, 4000, {0, 500, 1000, 1500, 2000, 2500}},
        {"double rate", 8000, 8000, 16000, {0, 2000, 4000, 6000, 0, 0}},
        {"output twice the sound", 8000, 16000, 0, {0, 500, 1000, 1500, 2000, 2500}},
        {"set to its own rate", 11025, 11025, 11025, {0, 1000, 2000, 3000, 4000, 5000}},
        {"quarter rate", 8000, 8000, 2000, {0, 250, 500, 750, 1000, 1250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mixer.SetOutputRate(c.output);
        mixer.Play(5, Mono(ramp, c.sound), false);
        EXPECT_EQ(mixer.GetFrequency(5), c.sound);
        ASSERT_TRUE(mixer.SetFrequency(5, c.frequency));
        // Frequency 0 selects the recorded rate, and reading it back gives that rate rather than
        // 0.
        EXPECT_EQ(mixer.GetFrequency(5), c.frequency ? c.frequency : c.sound);
        EXPECT_EQ(Left(device.Render(6)), c.left);
    }
}

TEST_F(MixerTest, LoopingWrapsAndOneShotEnds) {
    mixer.Play(1, Mono({100, 200, 300}), true);
    EXPECT_EQ(Left(device.Render(7)), (std::vector<int16_t>{100, 200, 300, 100, 200, 300, 100}));
    EXPECT_TRUE(mixer.IsPlaying(1));
    EXPECT_TRUE(mixer.IsLooping(1));
    // Seven frames of a three-frame loop leave the position at 7 mod 3 = 1.
    EXPECT_EQ(mixer.Position(1), 1u);

    // At half rate the last frame is interpolated towards the first.
    mixer.Play(1, Mono({100, 200, 300}), true);
    mixer.SetFrequency(1, 4000);
    // The fifth frame falls on position 2.0 and gives 300. The sixth, at 2.5, lies between 300 and
    // the wrapped 100, giving 200; the seventh is back at the start.
    EXPECT_EQ(Left(device.Render(8)), (std::vector<int16_t>{100, 150, 200, 250, 300, 200, 100, 150}));

    mixer.Play(1, Mono({100, 200, 300}), false);
    EXPECT_EQ(Left(device.Render(2)), (std::vector<int16_t>{100, 200}));
    EXPECT_TRUE(mixer.IsPlaying(1));
    // One frame was left, so the block is filled up with zeros and the channel stops.
    EXPECT_EQ(Left(device.Render(3)), (std::vector<int16_t>{300, 0, 0}));
    EXPECT_FALSE(mixer.IsPlaying(1));
    EXPECT_NE(mixer.Sound(1), nullptr);  // the channel keeps its sound

    // A one-shot that ends exactly at a block's end reports stopped at once.
    mixer.Play(1, Mono({1, 2}), false);
    device.Render(2);
    EXPECT_FALSE(mixer.IsPlaying(1));
}

TEST_F(MixerTest, StopAndReplayStartAgainWithFreshSettings) {
    const SoundRef s = Mono({10, 20, 30, 40});
    mixer.Play(3, s, false);
    mixer.SetVolume(3, -600);
    mixer.SetPan(3, 2000);
    mixer.SetFrequency(3, 4000);
    device.Render(2);
    EXPECT_TRUE(mixer.Stop(3));
    EXPECT_FALSE(mixer.IsPlaying(3));
    EXPECT_EQ(device.Render(2), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(mixer.Sound(3), s);
    EXPECT_EQ(mixer.GetVolume(3), -600);  // a stopped channel keeps its settings

    mixer.Play(3, s, false);
    EXPECT_EQ(mixer.GetVolume(3), 0);
    EXPECT_EQ(mixer.GetPan(3), 0);
    EXPECT_EQ(mixer.GetFrequency(3), 8000u);
    // The two frames rendered earlier at half rate moved the position on; 10, 20 shows that
    // playing starts from the first sample again at the recorded rate.
    EXPECT_EQ(Left(device.Render(2)), (std::vector<int16_t>{10, 20}));

    mixer.Clear(3);
    EXPECT_EQ(mixer.Sound(3), nullptr);
    EXPECT_FALSE(mixer.IsPlaying(3));
    EXPECT_EQ(mixer.GetFrequency(3), 0u);
}

TEST_F(MixerTest, SettingsOutOfRangeOrWithoutSoundAreRefused) {
    // Settings belong to a loaded sound: without one the setters refuse and the getters give 0.
    EXPECT_FALSE(mixer.SetVolume(4, -100));  // no sound yet
    EXPECT_FALSE(mixer.SetFrequency(4, 8000));
    EXPECT_EQ(mixer.GetVolume(4), 0);
    mixer.Play(4, Constant(1000), true);
    mixer.SetVolume(4, -300);
    mixer.SetPan(4, -300);
    mixer.SetFrequency(4, 9000);
    // The setters run while this array is being filled, so all six refusals have happened before
    // the loop looks at them. The getters afterwards show that a refused value leaves the earlier
    // one in place.
    struct Case { const char* what; bool ok; };
    const Case cases[] = {
        {"volume 1", mixer.SetVolume(4, 1)},
        {"volume -10001", mixer.SetVolume(4, -10001)},
        {"pan 10001", mixer.SetPan(4, 10001)},
        {"pan -10001", mixer.SetPan(4, -10001)},
        {"frequency 99", mixer.SetFrequency(4, 99)},
        {"frequency 100001", mixer.SetFrequency(4, 100001)},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.ok) << c.what;
    EXPECT_EQ(mixer.GetVolume(4), -300);
    EXPECT_EQ(mixer.GetPan(4), -300);
    EXPECT_EQ(mixer.GetFrequency(4), 9000u);
    // Both ends of the frequency range, 100 and 100000, are themselves accepted.
    EXPECT_TRUE(mixer.SetFrequency(4, 100));
    EXPECT_TRUE(mixer.SetFrequency(4, 100000));
}

TEST_F(MixerTest, ChannelNumbersOutsideTheTableDoNothing) {
    // Valid channels are 0 to 63, so 64 is the first number past the table.
    for (int ch : {-1, 64, 255}) {
        SCOPED_TRACE(ch);
        EXPECT_FALSE(mixer.Play(ch, Constant(1000), true));
        EXPECT_FALSE(mixer.Stop(ch));
        EXPECT_FALSE(mixer.IsPlaying(ch));
        EXPECT_FALSE(mixer.SetVolume(ch, 0));
        EXPECT_EQ(mixer.GetFrequency(ch), 0u);
        EXPECT_EQ(mixer.Sound(ch), nullptr);
    }
    EXPECT_EQ(device.Render(2), (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST_F(MixerTest, SixtyFourChannelsAddUpAndAreLimited) {
    for (int ch = 0; ch < Mixer::kChannels; ++ch) mixer.Play(ch, Constant(int16_t(100 + ch)), true);
    // 64 * 100 + (0 + ... + 63) = 8416
    EXPECT_EQ(device.Render(2), (std::vector<int16_t>{8416, 8416, 8416, 8416}));
    // Each of the 32 pairs adds up to -1, giving -32. The limiter must therefore act on the
    // finished sum: bending after every addition would change the result.
    for (int ch = 0; ch < Mixer::kChannels; ++ch) mixer.Play(ch, Constant(ch % 2 ? 32767 : -32768), true);
    EXPECT_EQ(device.Render(1), (std::vector<int16_t>{-32, -32}));
    const uint64_t limited = mixer.samplesLimited();
    for (int ch = 0; ch < Mixer::kChannels; ch += 2) mixer.Stop(ch);
    // 32 channels at full scale: bent to below it.
    EXPECT_EQ(device.Render(1), (std::vector<int16_t>{32702, 32702}));
    // Samples are counted, not frames, so one stereo frame over the knee on both sides adds two.
    EXPECT_EQ(mixer.samplesLimited(), limited + 2);
    for (int ch = 1; ch < Mixer::kChannels; ch += 2) mixer.SetPan(ch, -10000);
    EXPECT_EQ(device.Render(1), (std::vector<int16_t>{32702, 0}));
    mixer.Reset();
    for (int ch = 0; ch < Mixer::kChannels; ++ch) EXPECT_EQ(mixer.Sound(ch), nullptr);
    EXPECT_EQ(device.Render(1), (std::vector<int16_t>{0, 0}));
}

// The soft limiter: the sum itself up to the knee, then a curve that keeps
// rising, keeps its slope at the knee, and stays below full scale.
TEST(MixerLimit, PassesUpToTheKneeAndBendsBelowFullScale) {
    // Above the knee, with x = sum - 24576, the output is 24576 + 8191 * x / (x + 8191), rounded,
    // and negative sums mirror it. For 65534, x is 40958 and the curve adds 6826, giving 31402. At
    // 1 << 30 the formula would round to 32767, but the result is held one below that.
    struct Case { int32_t sum; int16_t out; };
    const Case cases[] = {
        {0, 0}, {1000, 1000}, {-24576, -24576}, {24576, 24576},
        {24577, 24577},                    // slope 1 at the knee
        {28672, 27307},                    // 24576 + 8191 * 4096 / 12287, rounded
        {32767, 28672},                    // full scale in: half of the range left
        {-32768, -28672},
        {65534, 31402},                    // two sounds at full scale
        {1 << 20, 32702}, {1 << 30, 32767 - 1},
        {-(1 << 30), -(32767 - 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(Mixer::Limit(c.sum), c.out) << c.sum;
    int16_t last = Mixer::Limit(-(1 << 21));
    // The sweep covers over four million sums one by one. The assertions stop at the first bad one
    // instead of reporting each.
    for (int32_t sum = -(1 << 21); sum <= (1 << 21); ++sum) {
        const int16_t out = Mixer::Limit(sum);
        ASSERT_GE(out, last) << sum;  // never falls
        ASSERT_LE(out - last, 1) << sum;  // never steeper than the sum
        ASSERT_LT(std::abs(int(out)), 32767) << sum;
        last = out;
    }
}

// Each channel's level: its largest contribution to the frames mixed.
TEST_F(MixerTest, TheMeterGivesEachChannelsContribution) {
    mixer.Play(0, Constant(1000), true);
    mixer.Play(5, Mono({-3000, 200, 0, 0}), false);
    mixer.SetPan(0, 10000);  // right only
    // Filled with -1 so that the 0 expected for an idle channel must have been written by the
    // mixer.
    std::vector<int32_t> levels(Mixer::kChannels, -1);
    std::vector<int16_t> out(8);
    mixer.Mix(out.data(), 4, levels.data());
    EXPECT_EQ(levels[0], 1000);
    // The level is a magnitude: the peak of -3000 reads as 3000.
    EXPECT_EQ(levels[5], 3000);
    EXPECT_EQ(levels[1], 0);
    EXPECT_EQ(out[0], -3000);  // left: channel 5 alone
    // The right side gets both channels: -3000 + 1000.
    EXPECT_EQ(out[1], -2000);
    mixer.Mix(out.data(), 4, levels.data());
    // Levels describe one call only. The four-frame sound was used up by the first block, so its
    // earlier peak does not linger.
    EXPECT_EQ(levels[5], 0) << "the sound ended";
    EXPECT_EQ(levels[0], 1000);
}

TEST(SoundBuffer, PcmShapesConvertToSigned16) {
    // Eight-bit PCM is unsigned around 128, so a byte becomes (value - 128) * 256: 255 gives 32512
    // and 64 gives -16384.
    const uint8_t eight[] = {0, 128, 255, 64};
    const SoundRef a = SoundBuffer::FromPcm(11025, 1, 8, eight);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->samples(), (std::vector<int16_t>{-32768, 0, 32512, -16384}));
    // Sixteen-bit samples are little-endian: 0x00, 0x80 is 0x8000, or -32768. Read as stereo, a
    // frame takes four bytes, so these seven hold one whole frame and the rest is dropped.
    const uint8_t sixteen[] = {0x00, 0x80, 0xFF, 0x7F, 0x34, 0x12, 0xFF};  // last byte: partial frame
    const SoundRef b = SoundBuffer::FromPcm(22050, 1, 16, sixteen);
    EXPECT_EQ(b->samples(), (std::vector<int16_t>{-32768, 32767, 0x1234}));
    const SoundRef c = SoundBuffer::FromPcm(44100, 2, 16, sixteen);
    EXPECT_EQ(c->frames(), 1u);
    EXPECT_EQ(SoundBuffer::FromPcm(8000, 1, 24, sixteen), nullptr);
    EXPECT_EQ(SoundBuffer::FromPcm(8000, 3, 16, sixteen), nullptr);
    EXPECT_EQ(SoundBuffer::FromPcm(0, 1, 16, sixteen), nullptr);

    const formats::Wave w = formats::ReadPcmWave(formats::WriteWave(formats::PcmFormat(8000, 2, 8), eight));
    const SoundRef d = SoundBuffer::FromWave(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->channels(), 2);
    EXPECT_EQ(d->frames(), 2u);
    EXPECT_EQ(d->rate(), 8000u);
}

TEST(HeadlessAudio, ClosedOrFailedDeviceRendersSilence) {
    Mixer mixer(8000);
    HeadlessAudioDevice device;
    // The forced failure lasts for one open; the second attempt below succeeds.
    device.FailNextOpen();
    EXPECT_FALSE(device.Open(mixer, 8000));
    EXPECT_FALSE(device.error().empty());
    // The mixer accepts sounds without an open device. The channel is playing, so the silence that
    // follows comes from the device.
    mixer.Play(0, Constant(500), true);
    EXPECT_EQ(device.Render(1), (std::vector<int16_t>{0, 0}));
    ASSERT_TRUE(device.Open(mixer, 8000));
    EXPECT_EQ(device.Render(1), (std::vector<int16_t>{500, 500}));
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(mixer.IsPlaying(0));  // closing leaves the channels alone
}

// The program thread changes channels while the audio thread mixes: both
// run a fixed amount of work side by side.
TEST(MixerThreads, ControlWhileMixing) {
    Mixer mixer(8000);
    std::atomic<bool> go{false};
    // The audio thread waits for the flag, so that its mixing overlaps the control calls instead
    // of finishing before they start.
    std::thread audio([&] {
        std::vector<int16_t> buf(2 * 256);
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 400; ++i) {
            mixer.Mix(buf.data(), 256);
            for (int16_t v : buf) ASSERT_LE(std::abs(int(v)), 32768);
        }
    });
    go = true;
    for (int round = 0; round < 2000; ++round) {
        const int ch = round % Mixer::kChannels;
        mixer.Play(ch, Constant(int16_t(round), 32), round % 3 == 0);
        // The values stay in the accepted ranges: volume 0 to -990, pan -1000 to 1000 and, below,
        // frequency 4000 to 23990.
        mixer.SetVolume(ch, -(round % 100) * 10);
        mixer.SetPan(ch, (round % 21 - 10) * 100);
        mixer.SetFrequency(ch, 4000 + uint32_t(round) * 10);
        (void)mixer.IsPlaying(ch);
        (void)mixer.Sound(ch);
        if (round % 7 == 0) mixer.Stop(ch);
        if (round % 11 == 0) mixer.Clear(ch);
        if (round % 500 == 0) mixer.Reset();
    }
    audio.join();
    // Read after the join, when the total is final. Stops, clears and resets must not affect it,
    // and blocks mixed without a playing channel count too.
    EXPECT_EQ(mixer.framesMixed(), 400u * 256u);
}

} // namespace
} // namespace plat
