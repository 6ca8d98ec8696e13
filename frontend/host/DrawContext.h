// The drawing context through which the engine session writes the chat lines
// over the frame: text and background colours, the background mode and text
// output, the calls a device context offers for that.  The full-screen
// output's context draws into its 8-bit back surface (SurfaceDrawContext.h);
// a window layer may offer its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// A colour as red, green and blue packed as 0x00BBGGRR.
using ColorRef = uint32_t;
constexpr ColorRef MakeColorRef(uint8_t r, uint8_t g, uint8_t b) {
    return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16);
}

enum class BkMode : int { Transparent = 1, Opaque = 2 };

class CDrawContext {
public:
    virtual ~CDrawContext() = default;
    // Each setter answers the previous value, so the caller can put it back.
    virtual ColorRef SetTextColor(ColorRef colour) = 0;
    virtual ColorRef SetBkColor(ColorRef colour) = 0;
    virtual BkMode SetBkMode(BkMode mode) = 0;
    // Draws the text with its top-left corner at (x, y); nonzero when drawn.
    virtual int TextOut(int32_t x, int32_t y, std::string_view text) = 0;
};

} // namespace vesk
