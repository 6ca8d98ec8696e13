/*
 * Runs recipe text through the parser and the renderer and measures the samples that come out,
 * mostly with numbers worked out from the recipe itself. One parses a single sound and Render
 * turns it into 16-bit samples, while RenderWave gives whole wave-file bytes that the wave reader
 * can take apart again. Several tests use rate=1000, which makes a sample index equal to a time in
 * milliseconds. The last test does the same with the recipe file in the source tree.
 */
#include "tools/zevsound/Synth.h"

#include "formats/Wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace zevsound {
namespace {

// A wrong count is only recorded by EXPECT_EQ, because a function that returns a value cannot use
// ASSERT. With no recipe at all, at(0) then throws and the test stops there.
Recipe One(const std::string& text) {
    const auto r = ParseRecipes(text, "test");
    EXPECT_EQ(r.size(), 1u);
    return r.at(0);
}

TEST(Synth, TheIntegerSineFollowsTheSine) {
    double worst = 0;
    // A full turn is 2^32, so the counter has 64 bits: a 32-bit one would wrap to 0 and the loop
    // would not end. The step is odd, so the low bits of the phase vary too, over 4096 phases.
    for (uint64_t p = 0; p < (1ull << 32); p += 0x00100003) {
        const double want = std::sin(2 * M_PI * double(p) / 4294967296.0);
        worst = std::max(worst, std::abs(SineQ15(uint32_t(p)) / 32767.0 - want));
    }
    EXPECT_LT(worst, 0.002);
    EXPECT_EQ(SineQ15(0), 0);
    EXPECT_EQ(SineQ15(0x40000000u), 32767);
    EXPECT_EQ(SineQ15(0xC0000000u), -32767);
}

TEST(Synth, NoteNames) {
    // Frequencies are in hundredths of a hertz, so 440 Hz is 44000, and 0 means the text is not a
    // note. B#3 equals C4 because the octave number changes at C.
    const struct { const char* name; int32_t centiHz; } cases[] = {
        {"A4", 44000}, {"A3", 22000}, {"A5", 88000}, {"C4", 26163}, {"C#4", 27718},
        {"B#3", 26163}, {"A1", 5500}, {"H4", 0},     {"A", 0},      {"A#", 0},
        {"A9", 0},     {"a4", 0},     {"A44", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NoteCentiHz(c.name), c.centiHz) << c.name;
}

TEST(Synth, RecipeErrorsNameTheLine) {
    const struct { const char* text; const char* says; } cases[] = {
        {"tone sine hz=100", "test:1: a layer before the first sound"},
        {"sound A\nbuzz amp=3", "test:2: unknown layer 'buzz'"},
        {"sound A\ntone sine amp=3", "test:2: tone: expected hz="},
        {"sound A\ntone wobble hz=3", "test:2: unknown wave 'wobble'"},
        {"sound A\n\n# note\ntone sine hz=x", "test:4: hz: 'x' is not a number"},
        {"sound A\nnoise amp=3 hz=4", "test:2: unknown key 'hz'"},
        {"sound A\nnotes sine amp=3 : A4", "test:2: notes: expected step="},
        {"sound A\nnotes sine step=10 : A4 Q2", "test:2: 'Q2' is not a note"},
        {"sound A\ntone sine hz=5 : A4", "test:2: ':' only belongs to notes"},
        {"sound A bits=12", "test:1: bad sound key or value 'bits=12'"},
        {"sound A\nsound A", "test:2: sound 'A' is defined twice"},
        {"sound A\ntone sine hz=5 gate=10", "test:2: gate: '10' is not a number or a:b"},
    };
    for (const auto& c : cases) {
        try {
            ParseRecipes(c.text, "test");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RecipeError& e) {
            // rfind from position 0 matches only at the start, so says is a prefix and the rest of
            // the message may change freely.
            EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << e.what();
        }
    }
}

TEST(Synth, AToneHasItsPitchAndLength) {
    // 8000 samples a second for 500 ms give 4000 samples.
    const Recipe r = One("sound T rate=8000 bits=16 ms=500\ntone sine hz=100 amp=50  # a comment\n");
    EXPECT_EQ(r.rate, 8000u);
    const std::vector<int16_t> s = Render(r);
    ASSERT_EQ(s.size(), 4000u);
    int crossings = 0, peak = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        crossings += (s[i - 1] < 0) != (s[i] < 0);
        peak = std::max(peak, std::abs(int(s[i])));
    }
    // Each cycle changes sign twice, and the change at either end of the sound may go uncounted,
    // hence the tolerance of 1.
    EXPECT_NEAR(crossings, 100, 1);  // 50 cycles
    // amp is a percentage of full scale: half of 32767 is 16383.
    EXPECT_NEAR(peak, 16383, 60);
    // A whole number of cycles: played on, the sound would go on where it began.
    Recipe longer = r;
    longer.ms = 1000;
    const std::vector<int16_t> on = Render(longer);
    EXPECT_LT(std::abs(int(on[s.size()]) - int(s.front())), 50);
}

TEST(Synth, GatesEnvelopesAndTiming) {
    const Recipe r = One(
        "sound G rate=1000 bits=16 ms=1000\n"
        "tone square hz=100 amp=100 gate=100:100 for=500\n"
        "noise amp=100 at=600 for=200 env=fade\n");
    const std::vector<int16_t> s = Render(r);
    for (int i = 0; i < 500; ++i) {
        // The gate is open for 100 ms and shut for 100 ms. Sample 150 gives 1, an odd part, and is
        // silent; sample 250 gives 2 and sounds.
        if ((i / 100) % 2) {
            EXPECT_EQ(s[size_t(i)], 0) << i;
        } else {
            EXPECT_NE(s[size_t(i)], 0) << i;
        }
    }
    for (int i = 500; i < 600; ++i) EXPECT_EQ(s[size_t(i)], 0) << i;
    int loud = 0;
    // Single noise samples can be small at any level, so sums over the first and last 50 ms of the
    // burst are compared.
    for (int i = 600; i < 650; ++i) loud += std::abs(s[size_t(i)]);
    int quiet = 0;
    for (int i = 750; i < 800; ++i) quiet += std::abs(s[size_t(i)]);
    EXPECT_GT(loud, 3 * quiet);  // fading
    for (int i = 800; i < 1000; ++i) EXPECT_EQ(s[size_t(i)], 0) << i;
}

TEST(Synth, NotesHoldsAndRests) {
    const Recipe r = One("sound N rate=1000 bits=16 ms=400\nnotes square step=100 amp=100 : A4 _ - A5\n");
    const std::vector<int16_t> s = Render(r);
    for (int i = 0; i < 200; ++i) EXPECT_NE(s[size_t(i)], 0) << i;  // held over two steps
    for (int i = 200; i < 300; ++i) EXPECT_EQ(s[size_t(i)], 0) << i;
    // The first sample of the fourth step: the rest ends exactly where A5 begins.
    EXPECT_NE(s[300], 0);
}

TEST(Synth, TheSameBytesEveryTime) {
    const std::string text =
        "sound Z rate=22050 bits=8 ms=300\n"
        "noise amp=200 lp=3000:300 hp=100 env=perc attack=5\n"
        "tone saw hz=200:50 amp=30 trem=7:50 release=50\n"
        "notes tri step=100 amp=40 env=perc : C4 E4 G4\n";
    // Two separate parses and renders, so state left over from the first run would show up as a
    // difference.
    const std::vector<uint8_t> a = RenderWave(One(text)), b = RenderWave(One(text));
    EXPECT_EQ(a, b);
    uint32_t h = 2166136261u;
    // FNV-1a over every byte of the wave file, header included. Any change to what this recipe
    // renders changes the expected number below.
    for (uint8_t c : a) h = (h ^ c) * 16777619u;
    // Integer synthesis only: this hash is the same on every machine.
    EXPECT_EQ(h, 1009021976u);
    const formats::Wave w = formats::ReadPcmWave(a);
    EXPECT_EQ(w.format, formats::PcmFormat(22050, 1, 8));
    EXPECT_EQ(w.samples.size(), 6615u);
}

// The step from a looped sound's last sample to its first, against the
// steps within it: 99 in 100 of those are at most `usual`.
struct Seam {
    int jump = 0, usual = 0;
};
// Needs at least two samples, as the list of steps must not be empty. For 22050 samples there are
// 22049 steps, and `usual` is the sorted step at index 21828.
Seam SeamOf(const std::vector<int16_t>& s) {
    std::vector<int> steps;
    for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(int(s[i]) - int(s[i - 1])));
    std::sort(steps.begin(), steps.end());
    return {std::abs(int(s.front()) - int(s.back())), steps[steps.size() * 99 / 100]};
}

TEST(Synth, ALoopJoinsWithoutAClick) {
    // Each layer kind alone and all together: filtered noise (low and high
    // pass), tones of every wave, a tremolo, a gate turned by `at`, notes
    // that ring past the end.
    const char* layers[] = {
        "noise amp=100 lp=300",
        "noise amp=100 lp=4000 hp=1500",
        "noise amp=100 hp=6000",
        "tone saw hz=40 amp=50 trem=20:70",
        "tone square hz=110 amp=50",
        "tone tri hz=55 amp=50",
        "tone square hz=80 amp=50 gate=25:75 at=37",
        "notes tri step=250 amp=50 env=fade : A2 - C3 _",
        "tone saw hz=55 amp=30\ntone sine hz=220 amp=10 trem=5:40\nnoise amp=150 lp=400",
    };
    for (const std::string layer : layers) {
        const std::vector<int16_t> s = Render(One("sound L rate=22050 bits=16 ms=1000 loop=1\n" + layer + "\n"));
        const Seam seam = SeamOf(s);
        // A join no larger than the sound's own ordinary steps does not stand out as a click.
        EXPECT_LE(seam.jump, seam.usual) << layer;
    }
    // Rotated by `at`, a looped layer goes on from the start: no silence.
    const std::vector<int16_t> s = Render(One("sound R rate=1000 bits=16 ms=1000 loop=1\ntone sine hz=100 amp=50 at=500\n"));
    int loudest = 0;
    // These samples all lie before at=500, where a sound without loop would still be silent. The
    // tone peaks near 16383, so 12000 asks for almost its full level.
    for (size_t i = 0; i < 400; ++i) loudest = std::max(loudest, std::abs(int(s[i])));
    EXPECT_GT(loudest, 12000);
}

TEST(Synth, PeakSetsTheLoudestSample) {
    for (int peak : {22, 30, 50}) {
        const std::vector<int16_t> s = Render(One("sound P rate=22050 bits=16 ms=500 peak=" + std::to_string(peak) +
                                                 "\nnoise amp=400 lp=300\ntone square hz=90 amp=60\n"));
        int loudest = 0;
        for (int16_t v : s) loudest = std::max(loudest, std::abs(int(v)));
        // peak is a percentage of full scale too: 22 gives 22 * 32767 / 100 = 7208.
        EXPECT_NEAR(loudest, peak * 32767 / 100, 1) << peak;
    }
}

TEST(Synth, TheProgramsRecipesAreValid) {
    for (const char* file : {"media.txt"}) {
        std::ifstream in(std::string(ZEV_SOURCE_DIR "/content/sounds/") + file);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that cannot be opened also reads as empty text, and would otherwise pass with no
        // recipe checked.
        ASSERT_FALSE(text.empty()) << file;
        for (const Recipe& r : ParseRecipes(text, file)) {
            const formats::Wave w = formats::ReadPcmWave(RenderWave(r));
            // The product is taken in 64 bits: 44100 Hz for 100000 ms is already past 32 bits.
            EXPECT_EQ(w.frames(), uint64_t(r.rate) * r.ms / 1000) << r.name;
        }
    }
}

} // namespace
} // namespace zevsound
