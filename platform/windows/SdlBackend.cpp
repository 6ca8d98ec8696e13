#include "platform/windows/SdlBackend.h"

#include "platform/windows/Cursor.h"
#include "platform/windows/Font.h"
#include "platform/windows/Surface.h"
#include "platform/input/KeyMap.h"
#include "platform/windows/VirtualKeys.h"

#include <SDL.h>

#include <stdexcept>

namespace plat {

SdlBackend::SdlBackend(const std::string& title, Size desktop, bool fullscreen) : size_(desktop) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
    uint32_t flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desktop.cx, desktop.cy, flags);
    if (!window_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error(std::string("SDL renderer: ") + SDL_GetError());
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_RenderSetLogicalSize(renderer_, desktop.cx, desktop.cy);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, desktop.cx, desktop.cy);
    wakeEvent_ = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    SetTextRendering(TextRendering::TrueType);
}

SdlBackend::~SdlBackend() {
    for (SDL_Cursor*& c : cursors_)
        if (c) SDL_FreeCursor(c);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlBackend::PollInput(InputEvent& ev) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ev = InputEvent{};
        switch (e.type) {
        case SDL_QUIT: ev.type = InputEvent::Type::Quit; return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode, (SDL_GetModState() & KMOD_NUM) != 0);
            if (!vk) continue;
            ev.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
            ev.key = vk;
            ev.repeat = e.key.repeat != 0;
            ev.locks = ((e.key.keysym.mod & KMOD_CAPS) ? kLockCaps : 0) | ((e.key.keysym.mod & KMOD_NUM) ? kLockNum : 0) |
                       ((e.key.keysym.mod & KMOD_SCROLL) ? kLockScroll : 0);
            if (e.type == SDL_KEYDOWN && (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB)) {
                // Keys that make a character without text input.
                SDL_Event ch{};
                ch.type = SDL_TEXTINPUT;
                ch.text.text[0] = char(vk == VK_RETURN ? '\r' : vk);
                SDL_PushEvent(&ch);
            }
            return true;
        }
        case SDL_TEXTINPUT: {
            std::string cp = Utf8ToCp1252(e.text.text);
            if (cp.empty()) continue;
            for (size_t i = 1; i < cp.size(); ++i) {
                SDL_Event more{};
                more.type = SDL_TEXTINPUT;
                more.text.text[0] = cp[i];
                SDL_PushEvent(&more);
            }
            ev.type = InputEvent::Type::Char;
            ev.key = uint8_t(cp[0]);
            return true;
        }
        case SDL_MOUSEMOTION:
            ev.type = InputEvent::Type::MouseMove;
            ev.pt = {e.motion.x, e.motion.y};
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) continue;
            ev.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::ButtonDown : InputEvent::Type::ButtonUp;
            ev.pt = {e.button.x, e.button.y};
            ev.button = e.button.button == SDL_BUTTON_RIGHT ? 1 : 0;
            return true;
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            ev.type = InputEvent::Type::Wheel;
            ev.wheel = e.wheel.y;
            float lx = 0, ly = 0;
            SDL_RenderWindowToLogical(renderer_, x, y, &lx, &ly);
            ev.pt = {int32_t(lx), int32_t(ly)};
            return true;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                ev.type = InputEvent::Type::Expose;
                return true;
            }
            continue;
        default: continue;
        }
    }
    return false;
}

bool SdlBackend::Wait(uint32_t timeoutMs) {
    SDL_WaitEventTimeout(nullptr, int(std::max<uint32_t>(timeoutMs, 1)));
    return true;
}

void SdlBackend::Wake() {
    SDL_Event e{};
    e.type = wakeEvent_;
    SDL_PushEvent(&e);
}

void SdlBackend::Present(const Surface& desktop) {
    if (!texture_) return;
    SDL_UpdateTexture(texture_, nullptr, desktop.pixels().data(), desktop.width() * 4);
    SDL_RenderSetLogicalSize(renderer_, size_.cx, size_.cy);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

bool SdlBackend::ReadBack(Surface& out) {
    // Draw once more, then read the picture before it is presented.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    out = Surface(w, h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_Rect all{0, 0, w, h};
    SDL_RenderSetViewport(renderer_, nullptr);
    bool ok = SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_ARGB8888, out.row(0), w * 4) == 0;
    SDL_RenderPresent(renderer_);
    return ok;
}

void SdlBackend::WarpPointer(Point screen) {
    int x = screen.x, y = screen.y;
    SDL_RenderLogicalToWindow(renderer_, float(screen.x), float(screen.y), &x, &y);
    SDL_WarpMouseInWindow(window_, x, y);
}

void SdlBackend::CursorChanged(const WindowCursor* cursor, bool visible) {
    SDL_ShowCursor(visible && cursor ? SDL_ENABLE : SDL_DISABLE);
    if (!cursor) return;
    static const SDL_SystemCursor map[8] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT,    SDL_SYSTEM_CURSOR_IBEAM,
                                            SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_NO,
                                            SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_WAITARROW};
    size_t i = size_t(cursor->shape);
    if (i >= 8) return;
    if (!cursors_[i]) cursors_[i] = SDL_CreateSystemCursor(map[i]);
    if (cursors_[i]) SDL_SetCursor(cursors_[i]);
}

} // namespace plat
