// The mouse input: the cursor's offset from the window's centre steers
// (channels 0 "aileron" and 1 "elevator"), the left button fires, the right
// button is the Enter key.  In look mode (Ctrl or Caps Lock) the mouse turns
// the view instead, as for the keyboard input.
#pragma once

#include "frontend/host/Input.h"

namespace vesk {

class CMouseInput : public CInput {
public:
    explicit CMouseInput(CRecordingArchive* archive = nullptr);
    void OnMouse(uint16_t buttons, int32_t x, int32_t y) override;
};

} // namespace vesk
