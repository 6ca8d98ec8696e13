#include "platform/windows/SdlBackend.h"

#include "platform/display/PresentRenderer.h"
#include "platform/windows/Cursor.h"
#include "platform/windows/Font.h"
#include "platform/windows/Surface.h"
#include "platform/input/KeyMap.h"
#include "platform/windows/VirtualKeys.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <unistd.h>

namespace plat {

namespace {

std::function<void()> g_displayLost;

// Xlib's answer to a broken connection is exit(), whose handlers would call
// into SDL on the dead display again (and hang there).  The program ends at
// once instead, after the handler has saved what it can.
int DisplayConnectionBroken(void*) {
    static bool ending = false;
    if (!ending) {
        ending = true;
        std::fputs("The connection to the display was lost.\n", stderr);
        if (g_displayLost) g_displayLost();
    }
    std::fflush(stderr);
    ::_exit(1);
}

void WatchX11Connection() {
    // SDL loads Xlib itself; the handler is set in that same library.
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetIOErrorHandler"))) set(&DisplayConnectionBroken);
    ::dlclose(xlib);
}

bool IsEnterKey(const SDL_Keysym& k) { return k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER; }

} // namespace

void SdlBackend::SetDisplayLostHandler(std::function<void()> handler) { g_displayLost = std::move(handler); }

SdlBackend::SdlBackend(const std::string& title, Size desktop, bool fullscreen) : size_(desktop) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
    // Without a display SDL falls back on drivers that show nothing; a
    // window nobody can see would wait for input for ever.  They are used
    // only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!wanted || !*wanted) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    }
    if (driver && std::strcmp(driver, "x11") == 0) WatchX11Connection();
    // Full screen, the window is made at the screen's size itself: without a
    // window manager to do it, a full-screen window would keep the size it
    // was made with while SDL draws for the whole screen.
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desktop.cx, desktop.cy};
    if (fullscreen && SDL_GetDisplayBounds(0, &place) != 0)
        place = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desktop.cx, desktop.cy};
    // The window is made hidden and shown once its renderer is chosen:
    // trying the GL renderer makes SDL destroy the window and make it anew,
    // and a window shown at once would appear, vanish and appear again (and
    // anyone holding on to the first one would hold a window that is gone).
    window_ = SDL_CreateWindow(title.c_str(), place.x, place.y, place.w, place.h,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
    }
    fullscreen_ = fullscreen;
    renderer_ = plat::CreatePresentRenderer(window_);
    if (!renderer_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error(std::string("SDL renderer: ") + SDL_GetError());
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The picture keeps its proportions: scaled to fit, bars around it; the
    // mouse's window positions are mapped back to the picture's.
    SDL_RenderSetLogicalSize(renderer_, desktop.cx, desktop.cy);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, desktop.cx, desktop.cy);
    SDL_ShowWindow(window_);
    wakeEvent_ = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    SetTextRendering(TextRendering::TrueType);
}

void SdlBackend::SetFullscreen(bool fullscreen) {
    if (!window_) return;
    if (fullscreen) {
        // The screen's size, given by hand as at the start.
        SDL_Rect screen{};
        const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
        if (SDL_GetDisplayBounds(display, &screen) == 0) {
            SDL_SetWindowPosition(window_, screen.x, screen.y);
            SDL_SetWindowSize(window_, screen.w, screen.h);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, size_.cx, size_.cy);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    fullscreen_ = fullscreen;
}

void SdlBackend::HoldPointer(bool hold) {
    holdPointer_ = hold;
    if (window_) SDL_SetWindowMouseGrab(window_, hold ? SDL_TRUE : SDL_FALSE);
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
            if (e.type == SDL_KEYDOWN && IsEnterKey(e.key.keysym) && (e.key.keysym.mod & KMOD_ALT) &&
                !(e.key.keysym.mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_GUI))) {
                // Alt+Enter: full screen or a window.
                if (!e.key.repeat) SetFullscreen(!fullscreen_);
                swallowEnterUp_ = true;
                continue;
            }
            if (e.type == SDL_KEYUP && swallowEnterUp_ && IsEnterKey(e.key.keysym)) {
                swallowEnterUp_ = false;
                continue;
            }
            uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode,
                                            keypadDigits_ || (SDL_GetModState() & KMOD_NUM) != 0);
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
            // Switching away lets the pointer go; coming back holds it again.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && holdPointer_)
                SDL_SetWindowMouseGrab(window_, SDL_FALSE);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && holdPointer_)
                SDL_SetWindowMouseGrab(window_, SDL_TRUE);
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
