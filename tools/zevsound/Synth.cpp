/*
 * Turns a text of sound recipes into PCM wave files with integer arithmetic only. ParseRecipes
 * reads the text row by row: a "sound" row opens a recipe and the layer rows below it join that
 * last recipe. Render adds the layers into one 32-bit buffer, each sample shaped by Envelope, and
 * then scales the sum to 16 bits; RenderWave packs that into bytes. A phase is a 32-bit fraction
 * of a turn, a level is Q15 and a frequency inside the tone code is in hundredths of a hertz.
 * Rendering does not repeat the parser's range checks, so a recipe built by hand must keep them.
 */
#include "tools/zevsound/Synth.h"

#include "formats/Wave.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace zevsound {

namespace {

// Being noreturn lets ParseWaveName and ParseShape end in a call to it without returning a value.
[[noreturn]] void Fail(const std::string& source, int line, const std::string& what) {
    throw RecipeError(source + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// The whole string must be a decimal number: "12x", "-1" and values beyond 32 bits all fail. After
// a failure `out` may already hold the leading digits, so callers must not use it.
bool ParseUint(std::string_view s, uint32_t& out) {
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "a" or "a:b".
bool ParsePair(std::string_view s, uint32_t& a, uint32_t& b, bool needBoth) {
    // A single number fills both ends, so hz=440 is a sweep from 440 to 440, a steady tone. With
    // needBoth the colon is required, since half a gate or tremolo means nothing.
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos) {
        if (needBoth || !ParseUint(s, a)) return false;
        b = a;
        return true;
    }
    return ParseUint(s.substr(0, colon), a) && ParseUint(s.substr(colon + 1), b);
}

Wave ParseWaveName(const std::string& s, const std::string& source, int line) {
    if (s == "sine") return Wave::Sine;
    if (s == "square") return Wave::Square;
    if (s == "saw") return Wave::Saw;
    if (s == "tri") return Wave::Tri;
    Fail(source, line, "unknown wave '" + s + "' (sine, square, saw or tri)");
}

Shape ParseShape(const std::string& s, const std::string& source, int line) {
    if (s == "flat") return Shape::Flat;
    if (s == "fade") return Shape::Fade;
    if (s == "perc") return Shape::Perc;
    if (s == "swell") return Shape::Swell;
    Fail(source, line, "unknown envelope '" + s + "' (flat, fade, perc or swell)");
}

// layer.kind must be set before this is called, because some keys are accepted for one kind only.
// A key given twice keeps its last value.
void ParseLayerKey(Layer& layer, const std::string& key, const std::string& value, const std::string& source,
                   int line) {
    uint32_t a = 0, b = 0;
    auto number = [&](uint32_t& out) {
        if (!ParseUint(value, out)) Fail(source, line, key + ": '" + value + "' is not a number");
    };
    auto pair = [&](bool both) {
        if (!ParsePair(value, a, b, both)) Fail(source, line, key + ": '" + value + "' is not a number or a:b");
    };
    if (key == "hz" && layer.kind == Layer::Kind::Tone) {
        pair(false);
        layer.hz1 = a;
        layer.hz2 = b;
    } else if (key == "lp" && layer.kind == Layer::Kind::Noise) {
        pair(false);
        layer.lp1 = a;
        layer.lp2 = b;
    } else if (key == "hp" && layer.kind == Layer::Kind::Noise) {
        number(layer.hp);
    } else if (key == "amp") {
        number(a);
        // The cap keeps one tone sample at 32767 * 10000 / 100 = 3276700 at most, which leaves
        // room in the 32-bit sum for many layers.
        layer.amp = int32_t(std::min<uint32_t>(a, 10000));
    } else if (key == "at") {
        number(layer.at);
    } else if (key == "for") {
        number(layer.length);
    } else if (key == "env") {
        layer.shape = ParseShape(value, source, line);
    } else if (key == "attack") {
        number(layer.attack);
    } else if (key == "release") {
        number(layer.release);
    } else if (key == "gate") {
        pair(true);
        layer.gateOn = a;
        layer.gateOff = b;
    } else if (key == "trem") {
        pair(true);
        layer.tremHz = a;
        layer.tremDepth = std::min<uint32_t>(b, 100);
    } else if (key == "step" && layer.kind == Layer::Kind::Notes) {
        number(layer.step);
    } else {
        Fail(source, line, "unknown key '" + key + "' for this layer");
    }
}

// FNV-1a, for the noise seeds.
uint32_t Hash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// The phase covers one turn in 2^32 steps, so it wraps by plain unsigned overflow and the caller
// never has to reduce it.
int32_t WaveQ15(Wave w, uint32_t phase) {
    switch (w) {
    case Wave::Sine: return SineQ15(phase);
    case Wave::Square: return phase < 0x80000000u ? 32767 : -32767;
    case Wave::Saw: return int32_t(phase >> 16) - 32768;
    case Wave::Tri: {
        const int32_t u = int32_t(phase >> 16);  // 0..65535
        // Rises from -32767 to 32767 over the first half turn and falls back over the second; u =
        // 16384 gives 1, the nearest it comes to zero.
        return u < 32768 ? 2 * u - 32767 : 32767 - 2 * (u - 32768);
    }
    }
    return 0;
}

// Rounds down: 15 ms at 22050 Hz is 330 samples. The product needs 64 bits, as 60000 ms at 96000
// Hz already passes 2^32.
uint32_t MsToSamples(uint32_t ms, uint32_t rate) { return uint32_t(uint64_t(ms) * rate / 1000); }

// The layer's gain at sample i of n, Q15.
int32_t Envelope(const Layer& l, uint32_t i, uint32_t n, uint32_t rate) {
    int64_t g = 32767;
    const int64_t left = int64_t(n) - int64_t(i);
    switch (l.shape) {
    case Shape::Flat: break;
    case Shape::Fade: g = g * left / n; break;
    // The square of the fade: halfway through, the gain is a quarter, about 8191. Dividing between
    // the two products keeps the numbers small.
    case Shape::Perc: g = g * left / n * left / n; break;
    case Shape::Swell: g = g * int64_t(i) / n; break;
    }
    const uint32_t attack = MsToSamples(l.attack, rate), release = MsToSamples(l.release, rate);
    // Attack and release multiply the shape and each other, so they may overlap in a short layer.
    // The first sample of an attack is silent.
    if (attack && i < attack) g = g * i / attack;
    if (release && uint64_t(left) < release) g = g * left / release;
    if (l.gateOn) {
        const uint32_t on = MsToSamples(l.gateOn, rate), period = on + MsToSamples(l.gateOff, rate);
        // Counted from the start of the layer or note, not of the sound. With 10 ms on and 20 ms
        // off at 8000 Hz, samples 0 to 79 of every 240 sound and the rest are muted.
        if (period && i % period >= on) g = 0;
    }
    if (l.tremHz && l.tremDepth) {
        // The cast drops the whole turns and keeps the fraction of the current one.
        const uint32_t phase = uint32_t((uint64_t(l.tremHz) * i << 32) / rate);
        // 1 - depth * (1 - sin) / 2
        const int64_t dip = int64_t(l.tremDepth) * (32767 - SineQ15(phase)) / 200;
        g = g * (32767 - dip) / 32767;
    }
    return int32_t(g);
}

// The phase a wave starts at: where it is at its middle value (the square in
// the middle of its high half), so that it begins without a step.
uint32_t StartPhase(Wave w) {
    switch (w) {
    case Wave::Sine: return 0;
    case Wave::Square: return 0x40000000u;
    case Wave::Saw: return 0x80000000u;
    case Wave::Tri: return 0x40000000u;
    }
    return 0;
}

// Where sample i of a layer starting at `start` goes: past the end it wraps
// round in a loop and is dropped otherwise (size_t(-1)).
size_t Place(size_t start, uint32_t i, size_t total, bool wrap) {
    // With 1000 samples in all and a start of 900, i = 150 lands on 50 in a loop, so a tail rings
    // on over the beginning.
    const size_t at = start + i;
    if (at < total) return at;
    return wrap ? at % total : size_t(-1);
}

// Adds a tone of sweeping frequency (centi-Hz) over samples [start, start+n).
void AddTone(std::vector<int32_t>& acc, const Layer& l, Wave wave, int64_t c1, int64_t c2, uint32_t start,
             uint32_t n, uint32_t rate, bool wrap) {
    uint32_t phase = StartPhase(wave);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = Place(start, i, acc.size(), wrap);
        // Positions only rise without wrapping, so once one is past the end all later ones are
        // too.
        if (at == size_t(-1)) break;
        // The difference is signed, so a sweep can go down as well as up.
        const int64_t centi = c1 + (c2 - c1) * int64_t(i) / int64_t(n);
        const int64_t sample = int64_t(WaveQ15(wave, phase)) * Envelope(l, i, n, rate) / 32767;
        acc[at] += int32_t(sample * l.amp / 100);
        // Adding up steps, rather than computing the phase from i, keeps the wave unbroken while
        // the frequency moves. 1000 Hz at 8000 Hz adds 2^32 / 8, a turn in eight samples.
        phase += uint32_t((uint64_t(centi) << 32) / (uint64_t(rate) * 100));
    }
}

// Adds filtered noise over samples [start, start+n).  With `settle` the
// noise repeats every n samples and its first turn only settles the filters:
// the samples kept then join end to start as they join each other.
void AddNoise(std::vector<int32_t>& acc, const Layer& l, uint32_t seed, uint32_t start, uint32_t n, uint32_t rate,
              bool wrap, bool settle) {
    // The filter states live outside the turn loop so that the second turn starts from where the
    // first one left them.
    int64_t low = 0, slow = 0;
    // One-pole coefficient for a cutoff: 2 pi fc / rate, in Q16.
    auto coefficient = [rate](int64_t fc) { return std::min<int64_t>(65536, 411775 * fc / rate); };
    const int64_t hp = l.hp ? coefficient(l.hp) : 0;
    for (int turn = settle ? 0 : 1; turn < 2; ++turn) {
        // Reseeding makes both turns draw the same noise; without it the settled state would not
        // fit the start of the kept turn.
        uint32_t x = seed;
        for (uint32_t i = 0; i < n; ++i) {
            const size_t at = Place(start, i, acc.size(), wrap);
            if (at == size_t(-1)) break;
            x = x * 1664525u + 1013904223u;
            int64_t v = int64_t(x >> 16) - 32768;
            if (l.lp1) {
                const int64_t fc = int64_t(l.lp1) + (int64_t(l.lp2) - int64_t(l.lp1)) * int64_t(i) / int64_t(n);
                low += (v - low) * coefficient(fc) >> 16;
                v = low;
            }
            if (hp) {
                // The high-pass is the signal minus its own low-passed copy.
                slow += (v - slow) * hp >> 16;
                v -= slow;
            }
            // The settling turn must pass through the generator and both filters before it is
            // skipped, or it would settle nothing.
            if (turn == 0) continue;
            const int64_t sample = v * Envelope(l, i, n, rate) / 32767;
            acc[at] += int32_t(sample * l.amp / 100);
        }
    }
}

} // namespace

int32_t SineQ15(uint32_t phase) {
    // Bhaskara's approximation on each half turn: 16 h (H - h) / (5 H^2 - 4 h (H - h)).
    constexpr int64_t H = 1 << 15;
    // The top bit of the phase picks the half turn and the next 15 bits are the place in it. At a
    // quarter turn h is 16384 and the formula gives exactly 32767.
    const int64_t h = int64_t((phase >> 16) & 0x7FFF);
    const int64_t p = h * (H - h);
    const int64_t v = 16 * p * 32767 / (5 * H * H - 4 * p);
    return int32_t(phase & 0x80000000u ? -v : v);
}

// Returns hundredths of a hertz, or 0 for anything that is not a letter A to G, an optional "#"
// and one octave digit 0 to 8. ParseRecipes relies on that 0 to reject a bad note.
int32_t NoteCentiHz(std::string_view name) {
    static const int32_t kOctave4[12] = {26163, 27718, 29366, 31113, 32963, 34923,
                                         36999, 39200, 41530, 44000, 46616, 49388};
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return 0;
    int semitone = kSemitone[name[0] - 'A'];
    size_t pos = 1;
    if (name[pos] == '#') {
        ++semitone;
        ++pos;
    }
    // The length is tested first, so "A#" is refused before a digit past its end is read.
    if (pos + 1 != name.size() || name[pos] < '0' || name[pos] > '8') return 0;
    int octave = name[pos] - '0';
    // B# is the C of the next octave: "B#3" becomes C4, 26163.
    if (semitone == 12) {
        semitone = 0;
        ++octave;
    }
    int64_t f = kOctave4[semitone];
    for (int o = octave; o < 4; ++o) f /= 2;
    for (int o = 4; o < octave; ++o) f *= 2;
    return int32_t(f);
}

// Throws RecipeError at the first bad row, so a result is returned only when the whole text
// parsed.
std::vector<Recipe> ParseRecipes(std::string_view text, const std::string& source) {
    std::vector<Recipe> out;
    int line = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view row = text.substr(pos, end - pos);
        pos = end + 1;
        ++line;
        // A "#" after a blank (or at the start) begins a comment; in a note
        // name it is the sharp.
        for (size_t h = 0; h < row.size(); ++h)
            if (row[h] == '#' && (h == 0 || row[h - 1] == ' ' || row[h - 1] == '\t')) {
                row = row.substr(0, h);
                break;
            }
        std::vector<std::string> t = Split(row);
        if (t.empty()) {
            if (end == text.size()) break;
            continue;
        }
        if (t[0] == "sound") {
            if (t.size() < 2) Fail(source, line, "sound: expected a name");
            Recipe r;
            r.name = t[1];
            for (const auto& other : out)
                if (other.name == r.name) Fail(source, line, "sound '" + r.name + "' is defined twice");
            for (size_t i = 2; i < t.size(); ++i) {
                const size_t eq = t[i].find('=');
                if (eq == std::string::npos) Fail(source, line, "expected key=value, found '" + t[i] + "'");
                const std::string key = t[i].substr(0, eq), value = t[i].substr(eq + 1);
                uint32_t v = 0;
                if (!ParseUint(value, v)) Fail(source, line, key + ": '" + value + "' is not a number");
                // The ranges matter later: a rate of at least 1000 makes every whole millisecond
                // at least one sample, and the limits on rate and length bound the buffer at
                // 5760000 samples.
                if (key == "rate" && v >= 1000 && v <= 96000) r.rate = v;
                else if (key == "bits" && (v == 8 || v == 16)) r.bits = uint16_t(v);
                else if (key == "ms" && v > 0 && v <= 60000) r.ms = v;
                else if (key == "gain" && v <= 1000) r.gain = int32_t(v);
                else if (key == "peak" && v > 0 && v <= 100) r.peak = int32_t(v);
                else if (key == "loop" && v <= 1) r.loop = v == 1;
                else Fail(source, line, "bad sound key or value '" + t[i] + "'");
            }
            out.push_back(std::move(r));
            continue;
        }
        if (out.empty()) Fail(source, line, "a layer before the first sound");
        Layer l;
        size_t first = 1;
        if (t[0] == "tone" || t[0] == "notes") {
            l.kind = t[0] == "tone" ? Layer::Kind::Tone : Layer::Kind::Notes;
            if (t.size() < 2) Fail(source, line, t[0] + ": expected a wave");
            l.wave = ParseWaveName(t[1], source, line);
            first = 2;
        } else if (t[0] == "noise") {
            l.kind = Layer::Kind::Noise;
        } else {
            Fail(source, line, "unknown layer '" + t[0] + "' (tone, noise or notes)");
        }
        size_t i = first;
        // The ":" must stand alone between blanks, as in "notes square step=120 : C4 _ - G4"; what
        // follows it is notes, not keys.
        for (; i < t.size() && t[i] != ":"; ++i) {
            const size_t eq = t[i].find('=');
            if (eq == std::string::npos) Fail(source, line, "expected key=value, found '" + t[i] + "'");
            ParseLayerKey(l, t[i].substr(0, eq), t[i].substr(eq + 1), source, line);
        }
        if (l.kind == Layer::Kind::Notes) {
            if (i == t.size()) Fail(source, line, "notes: expected ':' and the notes");
            if (l.step == 0) Fail(source, line, "notes: expected step=<ms>");
            for (++i; i < t.size(); ++i) {
                // A rest is stored as 0 and a hold as -1, values no real note can have; Render
                // tells them apart by these.
                if (t[i] == "-") l.notes.push_back(0);
                else if (t[i] == "_") l.notes.push_back(-1);
                else if (int32_t f = NoteCentiHz(t[i])) l.notes.push_back(f);
                else Fail(source, line, "'" + t[i] + "' is not a note");
            }
        } else if (i != t.size()) {
            Fail(source, line, "':' only belongs to notes");
        }
        if (l.kind == Layer::Kind::Tone && l.hz1 == 0) Fail(source, line, "tone: expected hz=<frequency>");
        out.back().layers.push_back(std::move(l));
    }
    return out;
}

std::vector<int16_t> Render(const Recipe& r) {
    const uint32_t total = MsToSamples(r.ms, r.rate);
    std::vector<int32_t> acc(total, 0);
    // The seed comes from the name and the layer's index, so a recipe renders the same each time
    // and its noise layers differ. Renaming a sound or moving a noise layer changes its noise.
    const uint32_t seed = Hash(r.name);
    for (size_t li = 0; li < r.layers.size(); ++li) {
        const Layer& l = r.layers[li];
        const uint32_t start = MsToSamples(l.at, r.rate);
        // This also keeps total - start below from wrapping round.
        if (start >= total) continue;
        if (l.kind == Layer::Kind::Notes) {
            const uint32_t step = MsToSamples(l.step, r.rate);
            for (size_t n = 0; n < l.notes.size(); ++n) {
                // A hold is skipped here because the note before it has already counted it; after
                // a rest it stays silent.
                if (l.notes[n] <= 0) continue;
                size_t holds = 0;
                while (n + 1 + holds < l.notes.size() && l.notes[n + 1 + holds] == -1) ++holds;
                // Computed in 64 bits so that a long tune cannot wrap back below total. A note
                // starting past the end is dropped even in a loop, though the tail of an earlier
                // one wraps.
                const uint64_t at = start + uint64_t(n) * step;
                if (at >= total) break;
                // "C4 _ _" is one tone of three steps, with one envelope over all of them, while
                // "C4 C4 C4" starts the wave and envelope afresh each time.
                AddTone(acc, l, l.wave, l.notes[n], l.notes[n], uint32_t(at), step * uint32_t(1 + holds), r.rate,
                        r.loop);
            }
            continue;
        }
        // In a loop a layer without a length goes round the whole circle.
        const uint32_t n = l.length ? MsToSamples(l.length, r.rate) : r.loop ? total : total - start;
        if (n == 0) continue;
        if (l.kind == Layer::Kind::Tone)
            AddTone(acc, l, l.wave, int64_t(l.hz1) * 100, int64_t(l.hz2) * 100, start, n, r.rate, r.loop);
        else
            AddNoise(acc, l, seed ^ uint32_t(li * 0x9E3779B9u), start, n, r.rate, r.loop, r.loop && n == total);
    }
    int64_t loudest = 0;
    for (int32_t& v : acc) {
        v = int32_t(int64_t(v) * r.gain / 100);
        loudest = std::max<int64_t>(loudest, v < 0 ? -int64_t(v) : v);
    }
    // The level asked for: the loudest sample at `peak` percent of full scale.
    const int64_t target = int64_t(r.peak) * 32767 / 100;
    std::vector<int16_t> out(total);
    for (uint32_t i = 0; i < total; ++i) {
        // With peak 50 and a loudest sample of 60000, the target is 16383 and a sample of 30000
        // becomes 8191. Silence has no loudest sample to divide by and a zero peak asks for no
        // levelling, so both pass through to the clamp.
        const int64_t v = r.peak && loudest ? acc[i] * target / loudest : acc[i];
        out[i] = int16_t(std::clamp<int64_t>(v, -32767, 32767));
    }
    return out;
}

std::vector<uint8_t> RenderWave(const Recipe& r) {
    const std::vector<int16_t> s = Render(r);
    std::vector<uint8_t> bytes;
    if (r.bits == 8) {
        bytes.reserve(s.size());
        // Eight-bit wave samples are unsigned with silence at 128: -32767 becomes 0 and 32767
        // becomes 255.
        for (int16_t v : s) bytes.push_back(uint8_t((v >> 8) + 128));
    } else {
        bytes.reserve(2 * s.size());
        for (int16_t v : s) {
            // Low byte first, as wave files store 16-bit samples, whatever the machine's own byte
            // order.
            bytes.push_back(uint8_t(uint16_t(v)));
            bytes.push_back(uint8_t(uint16_t(v) >> 8));
        }
    }
    return formats::WriteWave(formats::PcmFormat(r.rate, 1, r.bits), bytes);
}

} // namespace zevsound
