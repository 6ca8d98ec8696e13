// A connection of a test's own to the X server, to see the screen as a user
// would: where a window is, the pixels shown, the pointer.  Xlib's headers
// stay in XScreen.cpp (their macros break other headers).
#pragma once

#include <cstdint>

struct SDL_Window;
struct _XDisplay;

namespace testsupport {

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class XScreen {
public:
    XScreen();  // the display DISPLAY names
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool ok() const { return d_ != nullptr; }
    int width() const;
    int height() const;
    // The window's place on the screen, as the X server has it.
    ScreenRect Place(SDL_Window* window) const;
    // 0xRRGGBB of a pixel of the screen.
    uint32_t Pixel(int x, int y) const;
    void Pointer(int& x, int& y) const;
    void MovePointer(int x, int y) const;

private:
    _XDisplay* d_;
};

} // namespace testsupport
