#include "frontend/host/MouseInput.h"

#include "platform/input/VirtualKeys.h"

namespace vesk {

CMouseInput::CMouseInput(CRecordingArchive* archive) : CInput(archive) {
    SetChannelName(0, "aileron");
    SetChannelName(1, "elevator");
}

void CMouseInput::OnMouse(uint16_t buttons, int32_t x, int32_t y) {
    CInput::OnMouse(buttons, x, y);
    // In look mode the base has taken the left button already, so it only
    // holds there and never fires.
    const bool left = (buttons & kMouseLeftButton) != 0;
    if (left && !leftDown_) {
        SetButtons(zabi::kInputFire | zabi::kInputButtonHeld);
        leftDown_ = 1;
        changed_ = 1;
    } else if (!left && leftDown_) {
        // The release is a change too, so that it reaches the engine even
        // when the cursor stands outside the window's range.
        ClearButtons(zabi::kInputFire | zabi::kInputButtonHeld);
        leftDown_ = 0;
        changed_ = 1;
    }
    const bool right = (buttons & kMouseRightButton) != 0;
    if (right && !rightDown_) {
        OnKey(plat::vk::kReturn, 1, kKeyWentDown);
        rightDown_ = 1;
        changed_ = 1;
    } else if (!right && rightDown_) {
        OnKey(plat::vk::kReturn, 0, 0);
        rightDown_ = 0;
    }
    if (OffsetInRange(x, y) && !HasButtons(zabi::kInputLook)) {
        SetChannel(0, x);
        SetChannel(1, y);
        changed_ = 1;
    }
}

} // namespace vesk
