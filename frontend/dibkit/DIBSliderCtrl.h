// A horizontal fill bar of two pictures of one size: the "full" picture from
// the left edge to the fill width, the "empty" one after it.  The user sets
// the fill by pressing or dragging; the owning screen reads the value.
//
// The slider keeps the value it was given: reading it back returns that
// value until the user moves the fill (a value is only worked out from the
// fill width after the user changed it), so that setting and reading does
// not lose a little of the value each time.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "platform/windows/Window.h"

#include <string_view>

namespace vesk {

class CDIBSliderCtrl : public plat::Window {
public:
    explicit CDIBSliderCtrl(CDIBPalette* palette) : palette_(palette) {}
    bool SetImages(std::string_view full, std::string_view empty);
    void SetPos(int32_t value);
    int32_t GetPos();
    int32_t FillWidth() const { return fill_.right - fill_.left; }

    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t pixelMinimum = 0;
    int32_t pixelMaximum = 0;

protected:
    void OnPaint() override;
    bool OnEraseBkgnd(plat::DC&) override { return true; }
    void OnLButtonDown(uint32_t flags, plat::Point p) override;
    void OnLButtonUp(uint32_t flags, plat::Point p) override;
    void OnMouseMove(uint32_t flags, plat::Point p) override;
    int OnNcHitTest(plat::Point) override { return plat::HTCLIENT; }

private:
    void SetFill(int32_t width);
    CDIBPalette* palette_;
    CDIB empty_, full_;
    plat::Rect fill_;
    int32_t value_ = 0;
    bool valueCurrent_ = false;  // value_ stands for the fill as it is
};

} // namespace vesk
