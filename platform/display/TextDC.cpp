/*
 * Draws strings cell by cell from a fixed-size bitmap font into an 8-bit surface. Both colours are
 * matched to palette indices once per call, before the loops, so a later palette change does not
 * recolour text already drawn.
 */
#include "platform/display/TextDC.h"

namespace plat {

TextSize TextDC::TextExtent(std::string_view text) const {
    return {int32_t(text.size()) * BitmapFont::kCellWidth, BitmapFont::kCellHeight};
}

bool TextDC::TextOut(int32_t x, int32_t y, std::string_view text) {
    if (!surface_ || surface_->width() <= 0) return false;
    Surface8& s = *surface_;
    const uint8_t fg = palette_->Nearest(text_);
    const uint8_t bg = palette_->Nearest(background_);
    const bool opaque = mode_ == BackgroundMode::Opaque;
    for (size_t i = 0; i < text.size(); ++i) {
        const int32_t cx = x + int32_t(i) * BitmapFont::kCellWidth;
        // Cells further on lie even more to the right, so drawing can stop; a cell left of the
        // surface is only skipped, as later ones may be visible.
        if (cx >= s.width()) break;
        if (cx + BitmapFont::kCellWidth <= 0) continue;
        const uint8_t* glyph = BitmapFont::Glyph(uint8_t(text[i]));
        for (int r = 0; r < BitmapFont::kCellHeight; ++r) {
            const int32_t py = y + r;
            if (py < 0 || py >= s.height()) continue;
            const int g = r - BitmapFont::kTopPadding;
            // Padding rows have no glyph bits, so they get background in opaque mode and stay
            // untouched otherwise.
            const uint8_t bits = (g >= 0 && g < BitmapFont::kGlyphRows) ? glyph[g] : 0;
            uint8_t* row = s.row(py);
            for (int c = 0; c < BitmapFont::kCellWidth; ++c) {
                const int32_t px = cx + c;
                if (px < 0 || px >= s.width()) continue;
                // Column 0 tests bit 0x10 and column 4 tests 0x01.
                const bool on = c < BitmapFont::kGlyphWidth && (bits & (0x10 >> c));
                if (on)
                    row[px] = fg;
                else if (opaque)
                    row[px] = bg;
            }
        }
    }
    return true;
}

} // namespace plat
