/*
 * Converts between a value and a fill width in pixels, in both directions. SetPos derives the
 * width from the value; the mouse handlers set the width through SetFill and mark the value stale,
 * and GetPos then works it out on demand. OnPaint draws from the width alone.
 */
#include "frontend/dibkit/DIBSliderCtrl.h"

#include "platform/windows/Desktop.h"

#include <algorithm>

namespace vesk {

bool CDIBSliderCtrl::SetImages(std::string_view full, std::string_view empty) {
    full_.LoadNamedResource(full);
    empty_.LoadNamedResource(empty);
    // The bar starts completely full, and GetPos reads that width until SetPos is called.
    fill_ = full_.GetRect();
    valueCurrent_ = false;
    Invalidate();
    return true;
}

void CDIBSliderCtrl::SetPos(int32_t value) {
    int64_t range = int64_t(maximum) - minimum;
    int64_t pixels = int64_t(pixelMaximum) - pixelMinimum;
    // Exact integer arithmetic: truncated toward zero, as the fill has always been.
    int64_t width = range != 0 ? (int64_t(value) - minimum) * pixels / range + pixelMinimum : pixelMinimum;
    // Half the 32-bit range leaves room for adding the left edge.
    fill_.right = fill_.left + int32_t(std::clamp<int64_t>(width, INT32_MIN / 2, INT32_MAX / 2));
    value_ = value;
    valueCurrent_ = true;
    Invalidate();
}

int32_t CDIBSliderCtrl::GetPos() {
    if (valueCurrent_) return value_;
    int64_t pixels = int64_t(pixelMaximum) - pixelMinimum;
    // A captured drag can give a negative or oversized width; this limits it to the pixel range.
    // The inner max keeps the bounds ordered when that range is negative.
    int64_t a = std::clamp<int64_t>(int64_t(FillWidth()) - pixelMinimum, 0, std::max<int64_t>(pixels, 0));
    int64_t range = int64_t(maximum) - minimum;
    value_ = int32_t(pixels != 0 ? a * range / pixels + minimum : minimum);
    valueCurrent_ = true;
    return value_;
}

void CDIBSliderCtrl::SetFill(int32_t width) {
    if (width != FillWidth()) {
        fill_.right = fill_.left + width;
        Invalidate();
    }
    // Cleared even for an equal width: with values 0 to 100 over pixels 0 to 30, SetPos(51) fills
    // 15, and a press at 15 then reads 50.
    valueCurrent_ = false;
}

void CDIBSliderCtrl::OnLButtonDown(uint32_t, plat::Point p) {
    SetCapture();
    SetFill(p.x);
}

void CDIBSliderCtrl::OnMouseMove(uint32_t flags, plat::Point p) {
    if (flags & plat::MK_LBUTTON) SetFill(p.x);
}

void CDIBSliderCtrl::OnLButtonUp(uint32_t, plat::Point) {
    if (plat::GetCapture() == this) plat::ReleaseCapture();
}

void CDIBSliderCtrl::OnPaint() {
    plat::PaintDC dc(this);
    int32_t w = empty_.GetWidth(), h = empty_.GetHeight();
    plat::MemoryDC off(w, h);
    off.SelectPalette(palette_ ? palette_->GetHandle() : nullptr);
    int32_t fill = std::clamp(FillWidth(), 0, w);
    // Full columns up to the fill, empty ones after, each through its own colours.
    off.StretchDib(0, 0, std::min(fill, full_.GetWidth()), full_.GetHeight(), 0, 0, std::min(fill, full_.GetWidth()),
                   full_.GetHeight(), full_.View(true), plat::DIB_RGB_COLORS);
    // Source and target both start at the fill, so the pictures stay aligned.
    off.StretchDib(fill, 0, w - fill, h, fill, 0, w - fill, h, empty_.View(true), plat::DIB_RGB_COLORS);
    const plat::LogPalette* old = dc.SelectPalette(palette_ ? palette_->GetHandle() : nullptr);
    dc.RealizePalette();
    dc.BitBlt(0, 0, w, h, off, 0, 0);
    dc.SelectPalette(old);
}

} // namespace vesk
