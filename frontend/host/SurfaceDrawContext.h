// A drawing context over an 8-bit surface: text in the built-in bitmap font,
// in the palette entries nearest to the colours asked for (plat::TextDC).
#pragma once

#include "frontend/host/DrawContext.h"
#include "platform/display/TextDC.h"

namespace vesk {

class CSurfaceDrawContext final : public CDrawContext {
public:
    // Draws into the surface (not owned) through a copy of the palette.
    CSurfaceDrawContext(plat::Surface8& surface, const plat::Palette& palette)
        : palette_(palette), dc_(surface, palette_) {}

    ColorRef SetTextColor(ColorRef colour) override { return dc_.SetTextColor(colour); }
    ColorRef SetBkColor(ColorRef colour) override { return dc_.SetBkColor(colour); }
    BkMode SetBkMode(BkMode mode) override {
        return BkMode(int(dc_.SetBkMode(plat::BackgroundMode(int(mode)))));
    }
    int TextOut(int32_t x, int32_t y, std::string_view text) override { return dc_.TextOut(x, y, text) ? 1 : 0; }

    const plat::TextDC& dc() const { return dc_; }

private:
    plat::Palette palette_;
    plat::TextDC dc_;
};

} // namespace vesk
