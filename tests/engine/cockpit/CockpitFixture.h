// Small 8-bit canvases for the cockpit's drawing tests, and a reference
// drawing of glyphs at chosen cells to compare them with.
#pragma once

#include "engine/cockpit/HudDraw.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cockpittest {

struct Canvas {
    int width, height;
    std::vector<uint8_t> pixels;
    Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t* At(int x, int y) { return pixels.data() + size_t(y) * width + x; }
    uint8_t Get(int x, int y) const { return pixels[size_t(y) * width + x]; }
    int Changed(uint8_t fill = 0) const {
        int n = 0;
        for (uint8_t p : pixels)
            n += p != fill;
        return n;
    }
};

// Glyphs of the 8x15 font XORed at (x, y) cells: the picture a readout
// should leave.
inline Canvas Glyphs(int w, int h, const std::vector<std::pair<int, char>>& cells, int y,
                     uint8_t colour) {
    Canvas c(w, h);
    for (auto [x, ch] : cells)
        sim::XorBitmap1(sim::Fonts().font8x15[static_cast<unsigned char>(ch)], nullptr, c.At(x, y),
                        w, 1, 1, 15, colour, false);
    return c;
}

// A text drawn cell by cell from x, 8 pixels apart.
inline std::vector<std::pair<int, char>> Cells(int x, const std::string& text, int advance = 8) {
    std::vector<std::pair<int, char>> out;
    for (char ch : text) {
        out.emplace_back(x, ch);
        x += advance;
    }
    return out;
}

} // namespace cockpittest
