// The built-in bitmap font: printable ASCII in 5 by 8 glyphs (the last row
// for descenders), drawn in cells 6 pixels wide and 10 high.
#pragma once

#include <cstdint>

namespace plat {

struct BitmapFont {
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphRows = 8;
    static constexpr int kCellWidth = 6;
    static constexpr int kCellHeight = 10;
    static constexpr int kTopPadding = 1;

    // Eight rows of the character's glyph, bit 4 the leftmost column.
    // Characters outside 0x20..0x7E have the glyph of '?'.
    static const uint8_t* Glyph(uint8_t character);
};

} // namespace plat
