// The sound generator's recipes and synthesis.  A recipe file lists sounds,
// each a header line and its layers, one per line:
//
//   # comment (a "#" at the start or after a blank)
//   sound <name> rate=<Hz> bits=<8|16> ms=<length> [gain=<percent>]
//         [peak=<percent>] [loop=1]
//   tone <sine|square|saw|tri> hz=<f>[:<f2>] amp=<percent> [timing]
//   noise amp=<percent> [lp=<Hz>[:<Hz2>]] [hp=<Hz>] [timing]
//   notes <sine|square|saw|tri> step=<ms> amp=<percent> [env=...] : <note>...
//
// Timing keys of tone and noise layers (milliseconds from the sound's start):
//   at=<ms> for=<ms>           when the layer sounds (default: the whole sound)
//   env=flat|fade|perc|swell   shape over the layer: even, linear fall,
//                              quadratic fall, linear rise
//   attack=<ms> release=<ms>   linear ramps at the layer's start and end
//   gate=<on>:<off>            sounds for `on` ms, then is silent for `off` ms
//   trem=<Hz>:<depth percent>  tremolo
// A sweep "hz=f1:f2" (or "lp=c1:c2") moves linearly over the layer.  Notes
// are C, D, E, F, G, A or B, an optional "#", and an octave (A4 = 440 Hz);
// "-" is a rest and "_" holds the note before for one more step.  Each note
// is shaped by the env key over its own length.
//
// gain scales the sum of the layers; peak then scales the sound so that its
// loudest sample is that percent of full scale (the level the program's mix
// gives it; docs/host-devices.md lists them).  A sound with loop=1 is a
// circle: a layer that lasts to the end goes on from the start (its `at`
// turns it round the circle), notes that ring past the end sound again at the
// start, and its noise repeats with the loop's length, its filters settled by
// one turn before the samples are kept, so that the last sample leads into
// the first as any sample into the next.  Every wave starts at its middle
// value (square: in the middle of its high half), so that a whole number of
// periods joins without a step and a note begins without one.
//
// Synthesis uses integer arithmetic only (a rational sine approximation,
// linear congruential noise seeded from the sound's name, one-pole filters),
// so the files are the same byte for byte on every machine.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zevsound {

class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Wave { Sine, Square, Saw, Tri };
enum class Shape { Flat, Fade, Perc, Swell };

struct Layer {
    enum class Kind { Tone, Noise, Notes } kind = Kind::Tone;
    Wave wave = Wave::Sine;
    uint32_t hz1 = 0, hz2 = 0;   // tone: frequency sweep
    uint32_t lp1 = 0, lp2 = 0;   // noise: low-pass cutoff sweep (0: none)
    uint32_t hp = 0;             // noise: high-pass cutoff (0: none)
    int32_t amp = 100;           // percent
    uint32_t at = 0, length = 0; // ms; length 0: to the sound's end
    Shape shape = Shape::Flat;
    uint32_t attack = 0, release = 0;
    uint32_t gateOn = 0, gateOff = 0;
    uint32_t tremHz = 0, tremDepth = 0;
    uint32_t step = 0;                     // notes: ms per step
    std::vector<int32_t> notes;            // centi-Hz; 0 rest, -1 hold
};

struct Recipe {
    std::string name;
    uint32_t rate = 22050;
    uint16_t bits = 8;
    uint32_t ms = 1000;
    int32_t gain = 100;
    int32_t peak = 0;    // percent of full scale; 0: as the layers sum
    bool loop = false;
    std::vector<Layer> layers;
};

// Parses a recipe file; `source` names it in errors ("<source>:<line>: ...").
std::vector<Recipe> ParseRecipes(std::string_view text, const std::string& source);

// The mono samples of a recipe, in [-32767, 32767].
std::vector<int16_t> Render(const Recipe& recipe);

// The RIFF WAVE image of a recipe: PCM mono at its rate and bit count.
std::vector<uint8_t> RenderWave(const Recipe& recipe);

// sin(2 pi phase / 2^32) in Q15, integer only (error below 0.2 %).
int32_t SineQ15(uint32_t phase);
// A note name ("A4", "C#3") in hundredths of a hertz; 0 when it is not one.
int32_t NoteCentiHz(std::string_view name);

} // namespace zevsound
