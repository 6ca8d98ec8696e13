// The mouse: position in frame pixels, buttons, capture, warping the
// pointer, and the cursor shown.
#pragma once

#include "platform/input/Cursor.h"

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;

namespace plat {

enum MouseButton : uint32_t { kMouseLeft = 0x1, kMouseMiddle = 0x2, kMouseRight = 0x4 };

struct MousePoint {
    int32_t x = 0, y = 0;
    bool operator==(const MousePoint&) const = default;
};

class MouseDevice {
public:
    virtual ~MouseDevice() = default;
    // The pointer in the coordinates of the frame (the display mode's pixels).
    virtual MousePoint Position() const = 0;
    // MouseButton bits of the buttons held down.
    virtual uint32_t Buttons() const = 0;
    // Puts the pointer at a point of the frame.
    virtual void Warp(int32_t x, int32_t y) = 0;
    // While captured, the mouse keeps reporting when it leaves the window.
    virtual void SetCapture(bool on) = 0;
    virtual bool captured() const = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual bool cursorShown() const = 0;
    // The cursor shown over the window; null puts the arrow back.
    virtual void SetCursor(const Cursor* cursor) = 0;
    virtual const Cursor* cursor() const = 0;
};

// Tests move the pointer and press buttons; warps, capture and the cursor
// are recorded.
class HeadlessMouse final : public MouseDevice {
public:
    MousePoint Position() const override { return position_; }
    uint32_t Buttons() const override { return buttons_; }
    void Warp(int32_t x, int32_t y) override {
        position_ = {x, y};
        ++warps_;
    }
    void SetCapture(bool on) override { captured_ = on; }
    bool captured() const override { return captured_; }
    void ShowCursor(bool show) override { shown_ = show; }
    bool cursorShown() const override { return shown_; }
    void SetCursor(const Cursor* c) override { cursor_ = c ? c : &Cursor::Arrow(); }
    const Cursor* cursor() const override { return cursor_; }

    void MoveTo(int32_t x, int32_t y) { position_ = {x, y}; }
    void SetButtons(uint32_t buttons) { buttons_ = buttons; }
    uint32_t warps() const { return warps_; }

private:
    MousePoint position_;
    uint32_t buttons_ = 0;
    uint32_t warps_ = 0;
    bool captured_ = false;
    bool shown_ = true;
    const Cursor* cursor_ = &Cursor::Arrow();
};

// SDL back end over the program's window.  With a renderer that scales the
// frame, positions are converted between window and frame pixels.
class SdlMouse final : public MouseDevice {
public:
    SdlMouse(SDL_Window* window, SDL_Renderer* renderer = nullptr) : window_(window), renderer_(renderer) {}
    void SetTarget(SDL_Window* window, SDL_Renderer* renderer) {
        window_ = window;
        renderer_ = renderer;
    }

    MousePoint Position() const override;
    uint32_t Buttons() const override;
    void Warp(int32_t x, int32_t y) override;
    void SetCapture(bool on) override;
    bool captured() const override { return captured_; }
    void ShowCursor(bool show) override;
    bool cursorShown() const override { return shown_; }
    void SetCursor(const Cursor* cursor) override;
    const Cursor* cursor() const override { return cursor_; }

private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    bool captured_ = false;
    bool shown_ = true;
    const Cursor* cursor_ = &Cursor::Arrow();
};

} // namespace plat
