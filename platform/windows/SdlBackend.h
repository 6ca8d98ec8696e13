// The SDL2 back end: one SDL window shows the virtual desktop (scaled to the
// window, keeping its proportions); SDL's keyboard, text and mouse events
// become the desktop's input.
#pragma once

#include "platform/windows/Backend.h"

#include <atomic>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace plat {

class SdlBackend final : public Backend {
public:
    // Opens the SDL window; throws std::runtime_error when SDL cannot.
    SdlBackend(const std::string& title, Size desktop, bool fullscreen = false);
    ~SdlBackend() override;

    Size ScreenSize() const override { return size_; }
    bool PollInput(InputEvent& ev) override;
    bool Wait(uint32_t timeoutMs) override;
    void Wake() override;
    void Present(const Surface& desktop) override;
    void CursorChanged(const WindowCursor* cursor, bool visible) override;
    void WarpPointer(Point screen) override;
    bool IsHeadless() const override { return false; }

    // What the window shows now, read back from the renderer.
    bool ReadBack(Surface& out);
    SDL_Window* window() const { return window_; }
    // The renderer: a full-screen output may draw its frames through it
    // while it holds the screen (it sets its own logical size; each desktop
    // present puts the desktop's back).
    SDL_Renderer* renderer() const { return renderer_; }

private:
    Size size_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* cursors_[8] = {};
    uint32_t wakeEvent_ = 0;
};

} // namespace plat
