#include "platform/windows/SdlBackend.h"

#include "platform/windows/Cursor.h"
#include "platform/windows/Font.h"
#include "platform/windows/Surface.h"
#include "platform/windows/VirtualKeys.h"

#include <SDL.h>

#include <stdexcept>

namespace plat {

uint32_t VirtualKeyFromSdl(int k) {
    if (k >= SDLK_a && k <= SDLK_z) return uint32_t('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return uint32_t('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + uint32_t(k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + uint32_t(k - SDLK_KP_1);
    switch (k) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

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
            uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym);
            if (!vk) continue;
            ev.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
            ev.key = vk;
            ev.repeat = e.key.repeat != 0;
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

void SdlBackend::CursorChanged(const Cursor* cursor, bool visible) {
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
