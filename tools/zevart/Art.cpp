/*
 * Paints pictures of palette indices in memory and turns them into .BMP bytes, and makes short
 * click sounds as WAVE bytes. The shapes write through Set, which drops pixels outside the
 * picture, so callers may draw across the edges. Text mixes its colour with the pixels already
 * there, so a background has to be painted before it. Bmp stores the indices beside the colours of
 * SharedPalette, the same table that Text searches. Click makes samples, and Wave puts the file
 * header in front of them.
 */
#include "tools/zevart/Art.h"

#include "formats/Bmp.h"
#include "formats/ByteIo.h"
#include "platform/windows/Surface.h"

#include <cmath>

namespace zevart {

const std::array<plat::PaletteEntry, 256>& SharedPalette() {
    static const std::array<plat::PaletteEntry, 256> pal = [] {
        std::array<plat::PaletteEntry, 256> p{};
        const auto& st = plat::StaticColors();
        for (int i = 0; i < 10; ++i) p[size_t(i)] = st[size_t(i)];
        for (int i = 0; i < 10; ++i) p[size_t(246 + i)] = st[size_t(10 + i)];
        struct End {
            int r, g, b;
        };
        // Dark and light ends of each ramp.
        const End ramps[4][2] = {{{12, 16, 24}, {200, 214, 228}},
                                 {{14, 20, 8}, {196, 210, 150}},
                                 {{40, 18, 0}, {255, 226, 120}},
                                 {{36, 0, 0}, {255, 150, 130}}};
        // The order of the rows has to match the Ramp values, because Shade addresses entry 10 + r
        // * 59 + i. The amber row (r = 2) starts at 10 + 118 = 128, and the last red shade lands
        // on 245, just below the upper static colours.
        for (int r = 0; r < 4; ++r)
            for (int i = 0; i < kRampLength; ++i) {
                const End& a = ramps[r][0];
                const End& b = ramps[r][1];
                auto mix = [&](int x, int y) { return uint8_t(x + (y - x) * i / (kRampLength - 1)); };
                p[size_t(10 + r * kRampLength + i)] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 0};
            }
        // The one entry left over (246 - 10 - 4 * 59 = 0): none.
        return p;
    }();
    return pal;
}

void Canvas::Fill(int x, int y, int w, int h, uint8_t v) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) Set(xx, yy, v);
}

void Canvas::Gradient(int x, int y, int w, int h, Ramp r, int a, int b) {
    for (int yy = 0; yy < h; ++yy) {
        // Dividing by h - 1 puts level b exactly on the bottom row; a single row would divide by
        // zero, so it takes level a.
        int level = h > 1 ? a + (b - a) * yy / (h - 1) : a;
        for (int xx = 0; xx < w; ++xx) Set(x + xx, y + yy, Shade(r, level));
    }
}

void Canvas::Bevel(int x, int y, int w, int h, int depth, uint8_t light, uint8_t dark) {
    for (int d = 0; d < depth; ++d) {
        for (int xx = x + d; xx < x + w - d; ++xx) {
            Set(xx, y + d, light);
            Set(xx, y + h - 1 - d, dark);
        }
        // The columns come after the rows and so decide the shared corners: bottom left ends
        // light, top right ends dark.
        for (int yy = y + d; yy < y + h - d; ++yy) {
            Set(x + d, yy, light);
            Set(x + w - 1 - d, yy, dark);
        }
    }
}

void Canvas::Disc(int cx, int cy, int radius, uint8_t v) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius) Set(cx + x, cy + y, v);
}

void Canvas::Ring(int cx, int cy, int radius, int thickness, uint8_t v) {
    int inner = std::max(radius - thickness, 0);
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            int d = x * x + y * y;
            if (d <= radius * radius && d > inner * inner) Set(cx + x, cy + y, v);
        }
}

void Canvas::Text(const std::string& text, int cx, int cy, int pixelHeight, uint8_t colour, bool bold) {
    std::unique_ptr<plat::Font> f = plat::CreateFont("Sans", pixelHeight, bold);
    int tw = f->TextWidth(text), th = f->Height();
    // Draw white on black, then use the coverage to mix the colour in.
    plat::Surface s(tw + 2, th + 2);
    f->Draw(s, 1, 1, text, plat::Rgb(255, 255, 255), s.bounds());
    const auto& pal = SharedPalette();
    plat::LogPalette lookup(std::vector<plat::PaletteEntry>(pal.begin(), pal.end()));
    int x0 = cx - (tw + 2) / 2, y0 = cy - (th + 2) / 2;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            int cover = int(s.at(x, y) & 0xFF);
            int px = x0 + x, py = y0 + y;
            // at() does not check its range, so pixels off the canvas are skipped before the one
            // beneath is read.
            if (!cover || px < 0 || py < 0 || px >= w_ || py >= h_) continue;
            const plat::PaletteEntry& under = pal[at(px, py)];
            const plat::PaletteEntry& over = pal[colour];
            auto mix = [cover](int a, int b) { return uint8_t((a * cover + b * (255 - cover)) / 255); };
            // The search covers all 256 entries, so a static colour can win. The pixel then
            // becomes the plain text colour where coverage is above half, and stays as it was
            // elsewhere.
            uint32_t i = lookup.GetNearestPaletteIndex(mix(over.red, under.red), mix(over.green, under.green),
                                                       mix(over.blue, under.blue));
            // Only the ramps: the static colours stay for the system's use.
            if (i < 10 || i >= 246) i = cover > 127 ? colour : at(px, py);
            at(px, py) = uint8_t(i);
        }
}

void Canvas::Blit(const Canvas& src, int x, int y) {
    for (int yy = 0; yy < src.h_; ++yy)
        for (int xx = 0; xx < src.w_; ++xx) Set(x + xx, y + yy, src.px_[size_t(yy) * size_t(src.w_) + size_t(xx)]);
}

std::vector<uint8_t> Canvas::Bmp() const {
    std::vector<uint8_t> header(40 + 1024, 0);
    formats::BmpInfoHeader h;
    h.width = w_;
    h.height = h_;
    h.bitCount = 8;
    h.clrUsed = 256;
    h.clrImportant = 256;
    uint32_t row = formats::BmpRowSize(w_, 8);
    h.sizeImage = row * uint32_t(h_);
    h.Store(header.data());
    const auto& pal = SharedPalette();
    for (size_t i = 0; i < 256; ++i) {
        header[40 + i * 4 + 0] = pal[i].blue;
        header[40 + i * 4 + 1] = pal[i].green;
        header[40 + i * 4 + 2] = pal[i].red;
    }
    std::vector<uint8_t> bits(size_t(row) * size_t(h_), 0);
    // BMP rows run from the bottom up and are padded to a multiple of four bytes: a picture 229
    // wide has rows of 232, and the padding stays zero.
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) bits[size_t(h_ - 1 - y) * row + size_t(x)] = px_[size_t(y) * size_t(w_) + size_t(x)];
    return formats::WriteBmp(header, bits);
}

std::vector<uint8_t> Wave(const std::vector<int16_t>& samples, uint32_t rate) {
    formats::ByteWriter w;
    uint32_t data = uint32_t(samples.size() * 2);
    w.string("RIFF");
    // The RIFF size counts everything after itself: 4 bytes of "WAVE", 24 of the format chunk, 8
    // of the data chunk's header, then the samples. 100 samples give 36 + 200 = 236.
    w.u32(36 + data);
    w.string("WAVE");
    w.string("fmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(1);  // mono
    w.u32(rate);
    w.u32(rate * 2);
    w.u16(2);
    w.u16(16);
    w.string("data");
    w.u32(data);
    for (int16_t s : samples) w.i16(s);
    return w.take();
}

std::vector<int16_t> Click(const ClickVoice& voice, bool down, uint32_t seed) {
    constexpr uint32_t kRate = 22050;
    // The length is a divisor, so it must not be zero; 28 gives 22050 / 28 = 787 samples.
    std::vector<int16_t> s(size_t(kRate / uint32_t(down ? voice.lengthDown : voice.lengthUp)));
    const double freq = down ? voice.pitchDown : voice.pitchUp;
    const double decay = down ? voice.decayDown : voice.decayUp;
    uint32_t noise = seed;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const double env = std::exp(-t * decay);
        noise = noise * 1664525u + 1013904223u;
        // The upper 16 bits map to -1 up to just below 1. The same seed repeats the same noise, so
        // the output is reproducible.
        const double n = (double(noise >> 16) / 32768.0 - 1.0) * voice.noise;
        s[i] = int16_t(std::lround((std::sin(2.0 * 3.14159265358979 * freq * t) * voice.tone + n) * env * voice.amplitude));
    }
    return s;
}

} // namespace zevart
