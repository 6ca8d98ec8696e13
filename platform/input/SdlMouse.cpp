/*
 * Carries mouse requests to SDL, converting between window and frame pixels when a renderer is
 * set, and remembers the capture and cursor settings as last requested.
 */
#include "platform/input/Mouse.h"

#include <SDL.h>

#include <cmath>

namespace plat {

MousePoint SdlMouse::Position() const {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (renderer_) {
        float lx = 0, ly = 0;
        SDL_RenderWindowToLogical(renderer_, x, y, &lx, &ly);
        // Rounding down keeps a point just left of the frame outside it: -0.25 becomes -1, where a
        // cast would give 0.
        return {int32_t(std::floor(lx)), int32_t(std::floor(ly))};
    }
    return {x, y};
}

uint32_t SdlMouse::Buttons() const {
    const Uint32 s = SDL_GetMouseState(nullptr, nullptr);
    uint32_t b = 0;
    if (s & SDL_BUTTON_LMASK) b |= kMouseLeft;
    if (s & SDL_BUTTON_MMASK) b |= kMouseMiddle;
    if (s & SDL_BUTTON_RMASK) b |= kMouseRight;
    return b;
}

void SdlMouse::Warp(int32_t x, int32_t y) {
    if (!window_) return;
    int wx = x, wy = y;
    // Aims at the middle of the frame pixel, not its edge.
    if (renderer_) SDL_RenderLogicalToWindow(renderer_, float(x) + 0.5f, float(y) + 0.5f, &wx, &wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
}

void SdlMouse::SetCapture(bool on) {
    captured_ = on;
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void SdlMouse::ShowCursor(bool show) {
    shown_ = show;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlMouse::SetCursor(const Cursor* c) {
    // Only the pointer is kept, so the cursor must outlive its use here.
    cursor_ = c ? c : &Cursor::Arrow();
    if (SDL_Cursor* s = cursor_->sdlCursor()) SDL_SetCursor(s);
}

} // namespace plat
