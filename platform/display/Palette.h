// The 256-entry palette of an 8-bit display.
#pragma once

#include "platform/base/PaletteEntry.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace plat {


// A colour given as red, green and blue, packed as 0x00BBGGRR.
using Rgb = uint32_t;
constexpr Rgb MakeRgb(uint8_t r, uint8_t g, uint8_t b) { return Rgb(r) | (Rgb(g) << 8) | (Rgb(b) << 16); }
constexpr uint8_t RedOf(Rgb c) { return uint8_t(c); }
constexpr uint8_t GreenOf(Rgb c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueOf(Rgb c) { return uint8_t(c >> 16); }

class Palette {
public:
    static constexpr int kSize = 256;

    const PaletteEntry& operator[](int i) const { return entries_[size_t(i & 0xFF)]; }
    PaletteEntry& operator[](int i) { return entries_[size_t(i & 0xFF)]; }
    const std::array<PaletteEntry, kSize>& entries() const { return entries_; }
    PaletteEntry* data() { return entries_.data(); }
    const PaletteEntry* data() const { return entries_.data(); }

    // Copies `count` entries starting at `first`; the part past entry 255 is
    // dropped.  Answers the number copied.
    int Set(int first, int count, const PaletteEntry* from);

    // The entry closest to the colour (squared distance in red, green and
    // blue); the lowest index among equals.
    uint8_t Nearest(Rgb colour) const;

    // 0xAARRGGBB with alpha 255, as the present path writes pixels.
    uint32_t Argb(int i) const {
        const PaletteEntry& e = (*this)[i];
        return 0xFF000000u | (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
    }

    bool operator==(const Palette&) const = default;

private:
    std::array<PaletteEntry, kSize> entries_{};
};

// The palette a freshly opened 8-bit display holds: the twenty colours the
// system keeps in entries 0 to 9 and 246 to 255, black in between.
Palette SystemPalette();

} // namespace plat
