// The SDL2 back end: one SDL window shows the virtual desktop (scaled to the
// window, keeping its proportions); SDL's keyboard, text and mouse events
// become the desktop's input.
#pragma once

#include "platform/windows/Backend.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace plat {

class SdlBackend final : public Backend {
public:
    // Opens the SDL window: full screen, the window covers the whole screen
    // and shows the picture scaled to fit at its proportions (black bars
    // where the screen has another shape); else a window of the desktop's
    // size.  Throws std::runtime_error when SDL cannot, and when there is no
    // display to show it on (no X or Wayland display, and no video driver
    // asked for by SDL_VIDEODRIVER).
    SdlBackend(const std::string& title, Size desktop, bool fullscreen = false);
    ~SdlBackend() override;

    Size ScreenSize() const override { return size_; }
    bool PollInput(InputEvent& ev) override;
    bool Wait(uint32_t timeoutMs) override;
    void Wake() override;
    void Present(const Surface& desktop) override;
    void CursorChanged(const WindowCursor* cursor, bool visible) override;
    void WarpPointer(Point screen) override;
    // Keeps the pointer in the window while held; it goes free while the
    // window does not have the focus (the user switched away).
    void HoldPointer(bool hold) override;
    bool IsHeadless() const override { return false; }

    // Full screen or a window; Alt+Enter switches between the two.
    void SetFullscreen(bool fullscreen);
    bool IsFullscreen() const { return fullscreen_; }
    bool PointerHeld() const { return holdPointer_; }
    // While set (a run has the keyboard), the numeric keypad's keys give the
    // number pad's codes whatever Num Lock says; else they follow Num Lock.
    void SetKeypadDigits(bool on) { keypadDigits_ = on; }
    bool KeypadDigits() const { return keypadDigits_; }

    // Called, before the program ends, when the connection to the display
    // breaks (the X server went away): whatever the program can still save
    // without the display.  The program then ends at once, with status 1,
    // since nothing of the window layer works any more.
    static void SetDisplayLostHandler(std::function<void()> handler);

    // What the window shows now, read back from the renderer.
    bool ReadBack(Surface& out);
    SDL_Window* window() const { return window_; }
    // The renderer: a full-screen output may draw its frames through it
    // while it holds the screen (it sets its own logical size; each desktop
    // present puts the desktop's back).
    SDL_Renderer* renderer() const { return renderer_; }

private:
    Size size_;
    bool fullscreen_ = false;
    bool holdPointer_ = false;
    bool swallowEnterUp_ = false;  // the Enter of Alt+Enter goes no further
    bool keypadDigits_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* cursors_[8] = {};
    uint32_t wakeEvent_ = 0;
};

} // namespace plat
