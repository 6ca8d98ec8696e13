// A small device context for text over an 8-bit frame: the chat lines of a
// network run.  Colours are given as RGB and drawn with the palette entry
// nearest to them; text is drawn in the built-in bitmap font, with its cells
// filled in the background colour in opaque mode.
#pragma once

#include "platform/display/BitmapFont.h"
#include "platform/display/Palette.h"
#include "platform/display/Surface.h"

#include <cstdint>
#include <string_view>

namespace plat {

enum class BackgroundMode : int { Transparent = 1, Opaque = 2 };

struct TextSize {
    int32_t width = 0, height = 0;
    bool operator==(const TextSize&) const = default;
};

class TextDC {
public:
    // The context draws into the surface (not owned) with the palette (not
    // owned) that the frame will be shown through.
    TextDC(Surface8& surface, const Palette& palette) : surface_(&surface), palette_(&palette) {}

    // Each setter answers the previous value, so a caller can put it back.
    Rgb SetTextColor(Rgb colour) { return Exchange(text_, colour); }
    Rgb SetBkColor(Rgb colour) { return Exchange(background_, colour); }
    BackgroundMode SetBkMode(BackgroundMode mode) { return Exchange(mode_, mode); }
    Rgb textColor() const { return text_; }
    Rgb bkColor() const { return background_; }
    BackgroundMode bkMode() const { return mode_; }

    // Draws the characters (bytes; those outside printable ASCII show as '?')
    // with the top-left corner of the first cell at (x, y), clipped to the
    // surface.  Answers false for a null surface.
    bool TextOut(int32_t x, int32_t y, std::string_view text);
    TextSize TextExtent(std::string_view text) const;

    Surface8& surface() const { return *surface_; }

private:
    template <class T>
    static T Exchange(T& field, T value) {
        T old = field;
        field = value;
        return old;
    }

    Surface8* surface_;
    const Palette* palette_;
    Rgb text_ = MakeRgb(0, 0, 0);
    Rgb background_ = MakeRgb(255, 255, 255);
    BackgroundMode mode_ = BackgroundMode::Opaque;
};

} // namespace plat
