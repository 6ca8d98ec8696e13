// What a flight sounds like: zevrun flies a script with the engine's sounds
// into the headless audio device, from a fresh registry (so it installs the
// default sound files itself), and writes the mix and a log of the sound
// requests and each channel's level per frame.  The test listens: the
// engine's pitch rises after '=', every sound starts within two frames of its
// request and is silent when it should be, no sample of the mix reaches full
// scale, and no looped sound's seam jumps more than its usual step.  It
// prints its figures.
#include "formats/Wave.h"
#include "frontend/host/SoundInfo.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/SoundBuffer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::TempDir;

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Request {
    uint32_t frame;
    std::string what;  // play, stop, cut
    int channel, sound = -1, held = -1;
    bool restarted = false;
};
struct Frame {
    uint64_t from = 0, to = 0;
    uint32_t rate0 = 0;
    int32_t level[3] = {0, 0, 0};
};

// 99 in 100 of a sound's steps from one sample to the next are at most this.
int UsualStep(const std::vector<int16_t>& s) {
    std::vector<int> steps;
    for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(int(s[i]) - int(s[i - 1])));
    std::sort(steps.begin(), steps.end());
    return steps.empty() ? 0 : steps[steps.size() * 99 / 100];
}

formats::Wave ReadWave(const std::string& path) { return formats::ReadPcmWave(testsupport::ReadBytes(path)); }

// The samples of a WAVE file as signed 16-bit values, the first channel.
std::vector<int16_t> FirstChannel(const formats::Wave& w) {
    std::vector<int16_t> out;
    const uint16_t bits = w.format.bitsPerSample, channels = w.format.channels;
    const size_t bytes = bits / 8 * channels;
    for (size_t at = 0; at + bytes <= w.samples.size(); at += bytes)
        out.push_back(bits == 8 ? int16_t((int(w.samples[at]) - 128) * 256)
                                : int16_t(uint16_t(w.samples[at] | w.samples[at + 1] << 8)));
    return out;
}

class FlightSoundTest : public ::testing::Test {
protected:
    void Fly() {
        const std::string out = dir / "out.txt", err = dir / "err.txt";
        const std::string cmd = "ZEVVESK_REGISTRY=" + Quote(dir / "registry") + " " +
                                Quote(std::string(ZEV_BIN_DIR) + "/zevrun") +
                                " --mission 18 --device 2 --loadout default --frames 900 --script " +
                                Quote(std::string(ZEV_SOURCE_DIR) + "/tests/fixtures/flights/sound-flight.txt") +
                                " --audio-out " + Quote(dir / "flight.wav") + " >" + Quote(out) + " 2>" + Quote(err);
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadText(err);
        std::istringstream report(testsupport::ReadText(out));
        for (std::string key, value; report >> key >> value;) values[key] = value;
        std::istringstream log(testsupport::ReadText(dir / "flight.wav.log"));
        for (std::string line; std::getline(log, line);) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "frame") {
                uint32_t f = 0;
                Frame fr;
                words >> f >> fr.from >> fr.to >> fr.rate0 >> fr.level[0] >> fr.level[1] >> fr.level[2];
                ASSERT_EQ(f, frames.size() + 1) << line;
                frames.push_back(fr);
            } else if (kind == "request") {
                Request r{};
                int restarted = 0;
                words >> r.frame >> r.what >> r.channel;
                if (r.what == "play") words >> r.sound >> r.held >> restarted;
                r.restarted = restarted == 1;
                ASSERT_FALSE(words.fail()) << line;
                requests.push_back(r);
            }
        }
        wave = ReadWave(dir / "flight.wav");
    }
    // The level of channel c in frame f (1-based); 0 past the end.
    int32_t Level(uint32_t f, int c) const { return f >= 1 && f <= frames.size() ? frames[f - 1].level[c] : 0; }
    // The next request on the channel after frame f, or none (frame 0).
    uint32_t NextRequestOn(int channel, uint32_t f) const {
        for (const Request& r : requests)
            if (r.channel == channel && r.frame > f) return r.frame;
        return 0;
    }

    TempDir dir;
    std::map<std::string, std::string> values;
    std::vector<Frame> frames;
    std::vector<Request> requests;
    formats::Wave wave;
};

TEST_F(FlightSoundTest, AScriptedFlightSoundsAsItShould) {
    ASSERT_NO_FATAL_FAILURE(Fly());
    ASSERT_EQ(frames.size(), 900u);
    ASSERT_EQ(wave.format.channels, 2);
    ASSERT_EQ(wave.format.bitsPerSample, 16);
    const uint32_t rate = wave.format.samplesPerSec;
    std::vector<int16_t> mix(wave.samples.size() / 2);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = int16_t(uint16_t(wave.samples[2 * i] | wave.samples[2 * i + 1] << 8));
    ASSERT_EQ(mix.size(), 2 * frames.back().to);

    // The mix: loud enough to be heard, never at full scale.
    int peak = 0;
    size_t fullScale = 0;
    for (int16_t v : mix) {
        peak = std::max(peak, std::abs(int(v)));
        fullScale += v == 32767 || v == -32768;
    }
    std::printf("mix: peak %d of 32767, %zu samples at full scale, %s bent by the limiter\n", peak, fullScale,
                values["audio-limited"].c_str());
    EXPECT_GT(peak, 8000);
    EXPECT_EQ(fullScale, 0u);
    EXPECT_EQ(values["audio-full-scale"], "0");
    EXPECT_EQ(values["audio-peak"], std::to_string(peak));

    // Every sound asked for is the program's own (installed in the fresh
    // registry), starts within two frames and, played once, is over within
    // two frames of its length; a looped one plays until it is stopped.
    int played = 0;
    for (const Request& r : requests) {
        if (r.what != "play") continue;
        ++played;
        ASSERT_GE(r.held, 0) << "frame " << r.frame << ": sound " << r.sound << " was not loaded";
        if (!r.restarted) continue;  // a more important sound kept the channel
        uint32_t start = 0;
        for (uint32_t f = r.frame; f <= r.frame + 2 && !start; ++f)
            if (Level(f, r.channel) > 0) start = f;
        std::printf("frame %u: sound %d (%s) on channel %d, heard %s\n", r.frame, r.held,
                    vesk::kSoundEvents[r.held].name, r.channel,
                    start ? ("after " + std::to_string(start - r.frame) + " frames").c_str() : "not at all");
        EXPECT_NE(start, 0u) << "frame " << r.frame << ": sound " << r.held << " is not heard within two frames";
        const uint32_t next = NextRequestOn(r.channel, r.frame);
        if (!vesk::kSoundEvents[r.held].loop) {
            const formats::Wave w = ReadWave(std::string(ZEV_BIN_DIR) + "/Media/" + vesk::kSoundEvents[r.held].name + ".wav");
            const uint32_t length = uint32_t((w.frames() * 20 + w.format.samplesPerSec - 1) / w.format.samplesPerSec);
            const uint32_t over = r.frame + length + 2;
            if (!next || next > over) {
                EXPECT_EQ(Level(over, r.channel), 0) << "frame " << r.frame << ": sound " << r.held << " still plays";
            }
        } else if (next) {
            // Heard up to the request that stops or replaces it.
            for (uint32_t f = start + 1; f + 1 < next; ++f)
                EXPECT_GT(Level(f, r.channel), 0) << "frame " << f << ": looped sound " << r.held << " fell silent";
        }
    }
    EXPECT_GE(played, 8);
    for (const Request& r : requests) {
        if (r.what == "play" || r.frame > frames.size()) continue;
        const uint32_t next = NextRequestOn(r.channel, r.frame);
        for (uint32_t f = r.frame + 2; f <= r.frame + 10 && (!next || f < next); ++f)
            EXPECT_EQ(Level(f, r.channel), 0) << "frame " << f << ": channel " << r.channel << " not silent after "
                                              << r.what << " at frame " << r.frame;
    }

    // The engine's pitch: its playing rate and the mix's zero crossings a
    // second while the engine plays alone, idling and after '=' (held from
    // frame 200) opened the throttle.
    auto pitch = [&](uint32_t first, uint32_t last, uint32_t* rate0) {
        uint64_t crossings = 0, samples = 0;
        *rate0 = frames[last - 1].rate0;
        for (uint32_t f = first; f <= last; ++f) {
            const Frame& fr = frames[f - 1];
            if (fr.level[0] == 0 || fr.level[1] || fr.level[2]) continue;
            for (uint64_t i = fr.from + 1; i < fr.to; ++i) crossings += (mix[2 * i - 2] < 0) != (mix[2 * i] < 0);
            samples += fr.to - fr.from;
        }
        return samples ? double(crossings) * rate / double(samples) : 0.0;
    };
    uint32_t idleRate = 0, fullRate = 0;
    const double idle = pitch(120, 195, &idleRate), full = pitch(330, 500, &fullRate);
    std::printf("engine: idle %u Hz (%.0f zero crossings a second), full throttle %u Hz (%.0f)\n", idleRate, idle,
                fullRate, full);
    EXPECT_GT(idle, 0.0);
    EXPECT_GT(fullRate, idleRate + idleRate / 5);
    EXPECT_GT(full, idle * 1.15);

    // The loops the program plays join without a click.
    for (int n = 0; n <= vesk::kSoundEventCount; ++n) {
        const bool music = n == vesk::kSoundEventCount;
        if (!music && !vesk::kSoundEvents[n].loop) continue;
        const std::string name = music ? "ZevMusic" : vesk::kSoundEvents[n].name;
        const std::vector<int16_t> s = FirstChannel(ReadWave(std::string(ZEV_BIN_DIR) + "/Media/" + name + ".wav"));
        ASSERT_GT(s.size(), 1000u) << name;
        const int jump = std::abs(int(s.front()) - int(s.back())), usual = UsualStep(s);
        std::printf("loop %-20s seam jump %5d, usual step %5d\n", name.c_str(), jump, usual);
        EXPECT_LE(jump, usual) << name;
    }
}

// The loudest meetings the engine's three channels can make, with the
// program's own sounds: the engine at full throttle, a gun and an
// explosion.  At their levels the engine and a gun, even with a far
// explosion, stay under the limiter's knee and pass untouched; with the
// close explosion the sum's rare meeting peaks go past it and are bent, and
// nothing reaches full scale.
TEST(LoudMix, TheLoudestSoundsTogetherStayBelowFullScale) {
    auto sound = [](const char* name) {
        return plat::SoundBuffer::FromWave(ReadWave(std::string(ZEV_BIN_DIR) + "/Media/" + name + ".wav"));
    };
    struct Case {
        const char* gun;
        const char* blast;  // null: none
        bool bent;          // the limiter has work
    } cases[] = {
        {"ZevSlowGun", nullptr, false},
        {"ZevFastGun", nullptr, false},
        {"ZevFastGun", "ZevExplosionFar", false},
        {"ZevSlowGun", "ZevExplosionClose", true},
        {"ZevFastGun", "ZevExplosionClose", true},
    };
    for (const Case& c : cases) {
        plat::Mixer mixer(44100);
        ASSERT_TRUE(mixer.Play(0, sound("ZevEngine"), true));
        mixer.SetFrequency(0, 37726);  // full throttle
        ASSERT_TRUE(mixer.Play(1, sound(c.gun), true));
        if (c.blast) {
            ASSERT_TRUE(mixer.Play(2, sound(c.blast), false));
        }
        std::vector<int16_t> out(2 * 44100 * 2);
        mixer.Mix(out.data(), out.size() / 2);
        int peak = 0;
        size_t fullScale = 0;
        for (int16_t v : out) {
            peak = std::max(peak, std::abs(int(v)));
            fullScale += v == 32767 || v == -32768;
        }
        std::printf("engine + %s%s%s: peak %d, %zu at full scale, %llu bent by the limiter\n", c.gun,
                    c.blast ? " + " : "", c.blast ? c.blast : "", peak, fullScale,
                    (unsigned long long)mixer.samplesLimited());
        EXPECT_EQ(fullScale, 0u) << c.gun;
        EXPECT_LT(peak, 32767) << c.gun;
        EXPECT_EQ(mixer.samplesLimited() > 0, c.bent) << c.gun << " " << (c.blast ? c.blast : "");
    }
}

} // namespace
