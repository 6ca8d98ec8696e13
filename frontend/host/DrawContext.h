// The drawing context through which the engine session writes the chat lines
// over the frame: text and background colours, the background mode and text
// output, the calls a device context offers for that.  The full-screen
// output's context draws into its 8-bit back surface; a window layer may
// offer its own.
#pragma once

#include "platform/display/TextDC.h"

#include <cstdint>
#include <string_view>

namespace vesk {

class CDrawContext {
public:
    virtual ~CDrawContext() = default;
    // Each setter answers the previous value, so the caller can put it back.
    virtual plat::Rgb SetTextColor(plat::Rgb colour) = 0;
    virtual plat::Rgb SetBkColor(plat::Rgb colour) = 0;
    virtual plat::BackgroundMode SetBkMode(plat::BackgroundMode mode) = 0;
    // Draws the text with its top-left corner at (x, y); nonzero when drawn.
    virtual int TextOut(int32_t x, int32_t y, std::string_view text) = 0;
};

// A context over an 8-bit surface, drawing with the palette entries nearest
// to the colours asked for (plat::TextDC).
class CSurfaceDrawContext final : public CDrawContext {
public:
    CSurfaceDrawContext(plat::Surface8& surface, const plat::Palette& palette) : dc_(surface, palette) {}

    plat::Rgb SetTextColor(plat::Rgb colour) override { return dc_.SetTextColor(colour); }
    plat::Rgb SetBkColor(plat::Rgb colour) override { return dc_.SetBkColor(colour); }
    plat::BackgroundMode SetBkMode(plat::BackgroundMode mode) override { return dc_.SetBkMode(mode); }
    int TextOut(int32_t x, int32_t y, std::string_view text) override { return dc_.TextOut(x, y, text) ? 1 : 0; }

    const plat::TextDC& dc() const { return dc_; }

private:
    plat::TextDC dc_;
};

} // namespace vesk
