/*
 * Asks the X server for window positions, pixels and the pointer over a connection separate from
 * SDL's. The constructor opens the connection and the destructor closes it. Check ok() before any
 * other call, since the others hand the display straight to Xlib.
 */
#include "XScreen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

XScreen::XScreen() : d_(XOpenDisplay(nullptr)) {}

XScreen::~XScreen() {
    if (d_) XCloseDisplay(d_);
}

int XScreen::width() const { return DisplayWidth(d_, DefaultScreen(d_)); }
int XScreen::height() const { return DisplayHeight(d_, DefaultScreen(d_)); }

ScreenRect XScreen::Place(SDL_Window* w) const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    XWindowAttributes a;
    XGetWindowAttributes(d_, info.info.x11.window, &a);
    int x = 0, y = 0;
    Window child;
    // The attributes' x and y are relative to the parent, which may be a window manager's frame,
    // so the origin is translated to the root.
    XTranslateCoordinates(d_, info.info.x11.window, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

uint32_t XScreen::Pixel(int x, int y) const {
    XImage* image = XGetImage(d_, DefaultRootWindow(d_), x, y, 1, 1, AllPlanes, ZPixmap);
    // Real pixels are masked to 24 bits, so this value cannot be one.
    if (!image) return 0xDEADBEEF;
    const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

void XScreen::Pointer(int& x, int& y) const {
    Window root, child;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &x, &y, &wx, &wy, &mask);
}

void XScreen::MovePointer(int x, int y) const {
    XWarpPointer(d_, None, DefaultRootWindow(d_), 0, 0, 0, 0, x, y);
    // Xlib buffers requests; this waits until the server has processed the warp.
    XSync(d_, False);
}

} // namespace testsupport
