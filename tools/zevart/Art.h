// Drawing on 8-bit pictures in the front end's one palette.
#pragma once

#include "platform/windows/Font.h"
#include "platform/windows/Palette.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zevart {

// The shared palette: the twenty static colours at 0-9 and 246-255, and
// between them four ramps of 59 shades (steel, olive, amber, red).
enum Ramp { kSteel = 10, kOlive = 69, kAmber = 128, kRed = 187 };
constexpr int kRampLength = 59;
const std::array<plat::PaletteEntry, 256>& SharedPalette();
// The shade of a ramp, 0 (darkest) to 58.
inline uint8_t Shade(Ramp r, int level) {
    return uint8_t(int(r) + (level < 0 ? 0 : level >= kRampLength ? kRampLength - 1 : level));
}

class Canvas {
public:
    Canvas(int w, int h, uint8_t fill = 0) : w_(w), h_(h), px_(size_t(w) * size_t(h), fill) {}
    int width() const { return w_; }
    int height() const { return h_; }
    uint8_t& at(int x, int y) { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
    void Set(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) at(x, y) = v;
    }
    void Fill(int x, int y, int w, int h, uint8_t v);
    // A vertical gradient along a ramp from level a (top) to level b (bottom).
    void Gradient(int x, int y, int w, int h, Ramp r, int a, int b);
    // A bevelled edge: light on the top and left, dark on the bottom and right.
    void Bevel(int x, int y, int w, int h, int depth, uint8_t light, uint8_t dark);
    void Disc(int cx, int cy, int radius, uint8_t v);
    void Ring(int cx, int cy, int radius, int thickness, uint8_t v);
    // Text in a clear face, centred on a point (anti-aliased edges take the
    // nearest palette shade of the mix with what lies beneath).
    void Text(const std::string& text, int cx, int cy, int pixelHeight, uint8_t colour, bool bold = true);
    void Blit(const Canvas& src, int x, int y);
    // The .BMP bytes (the shared palette as colour table).
    std::vector<uint8_t> Bmp() const;

private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

// A 16-bit mono PCM RIFF WAVE file of the samples.
std::vector<uint8_t> Wave(const std::vector<int16_t>& samples, uint32_t rate);

// A button's click at 22050 Hz: a decaying tone with seeded noise.  Each
// screen gives its buttons their own voice; the press (down) and the
// release have their own length (a fraction of a second), pitch and decay.
struct ClickVoice {
    int lengthDown, lengthUp;   // the sound lasts 1/length s
    double pitchDown, pitchUp;  // Hz
    double decayDown, decayUp;  // the envelope is exp(-t * decay)
    double tone, noise;         // levels of the tone and of the noise
    double amplitude;           // full scale of the mix
};
std::vector<int16_t> Click(const ClickVoice& voice, bool down, uint32_t seed);

} // namespace zevart
