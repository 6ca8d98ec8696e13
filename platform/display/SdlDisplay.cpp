#include "platform/display/Display.h"
#include "platform/display/PresentRenderer.h"

#include <SDL.h>

#include <cstring>

namespace plat {

SdlDisplay::SdlDisplay(SdlDisplayOptions options) : options_(std::move(options)) {
    window_ = options_.window;
    renderer_ = options_.renderer;
}

SdlDisplay::~SdlDisplay() {
    RestoreMode();
    DestroyOwned();
}

std::vector<DisplayMode> SdlDisplay::Modes() const {
    // The frame is scaled to whatever the screen is, so both of the
    // program's modes can always be shown.
    return {{640, 480, 8}, {1024, 768, 8}};
}

void SdlDisplay::UseWindow(SDL_Window* window, SDL_Renderer* renderer) {
    if (window == options_.window && renderer == options_.renderer) return;
    RestoreMode();
    DestroyOwned();
    options_.window = window;
    options_.renderer = window ? renderer : nullptr;
    window_ = options_.window;
    renderer_ = options_.renderer;
}

void SdlDisplay::DestroyOwned() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (renderer_ && renderer_ != options_.renderer) SDL_DestroyRenderer(renderer_);
    if (window_ && window_ != options_.window) SDL_DestroyWindow(window_);
    renderer_ = options_.renderer;
    window_ = options_.window;
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoInit_ = false;
}

bool SdlDisplay::SetMode(const DisplayMode& mode) {
    if (mode.width <= 0 || mode.height <= 0) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (!options_.window && !videoInit_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = SDL_GetError();
            return false;
        }
        videoInit_ = true;
    }
    if (!window_) {
        const Uint32 flags = options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   mode.width, mode.height, flags | SDL_WINDOW_HIDDEN);
        if (!window_) {
            error_ = SDL_GetError();
            DestroyOwned();
            return false;
        }
    } else if (window_ != options_.window && !options_.fullscreen) {
        SDL_SetWindowSize(window_, mode.width, mode.height);
    }
    if (!renderer_) {
        renderer_ = CreatePresentRenderer(window_);
        if (!renderer_) {
            error_ = SDL_GetError();
            DestroyOwned();
            return false;
        }
    }
    softwareRenderer_ = PresentRendererName(renderer_) == "software";
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, mode.width,
                                 mode.height);
    if (!texture_) {
        error_ = SDL_GetError();
        return false;
    }
    mode_ = mode;
    hasMode_ = true;
    shownWidth_ = shownHeight_ = 0;
    direct_ = false;
    Show();
    return true;
}

void SdlDisplay::RestoreMode() {
    if (!hasMode_) return;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (renderer_) SDL_RenderSetLogicalSize(renderer_, 0, 0);
    if (window_ && window_ != options_.window) SDL_HideWindow(window_);
    hasMode_ = false;
    shown_ = false;
}

void SdlDisplay::Hide() {
    shown_ = false;
    if (window_ && window_ != options_.window) SDL_HideWindow(window_);
}

void SdlDisplay::Show() {
    if (!hasMode_) return;
    // The window's positions are the mode's from now on (the mouse's, and
    // the pointer's when the program places it), not those of the desktop
    // shown while the mode was away.
    if (renderer_) SDL_RenderSetLogicalSize(renderer_, mode_.width, mode_.height);
    if (window_ && window_ != options_.window) {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
    }
    shown_ = true;
}

bool SdlDisplay::IsLost() const {
    if (!window_) return true;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0 && shown_;
}

bool SdlDisplay::Present(const Surface8& frame) {
    if (!hasMode_ || !texture_ || !renderer_) return false;
    if (frame.width() > mode_.width || frame.height() > mode_.height) return false;
    if (SDL_Surface* surface = DirectSurface(frame)) {
        // The frame is kept, as it is converted, for ReadPicture, which
        // draws it again.
        directPalette_ = palette_;
        shownWidth_ = frame.width();
        shownHeight_ = frame.height();
        direct_ = true;
        return DrawDirect(surface, frame) && ShowDirect();
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        error_ = SDL_GetError();
        return false;
    }
    StreamFrame(frame, palette_, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(texture_);
    shownWidth_ = frame.width();
    shownHeight_ = frame.height();
    direct_ = false;
    DrawShown();
    SDL_RenderPresent(renderer_);
    return true;
}

SDL_Surface* SdlDisplay::DirectSurface(const Surface8& frame) {
    // SDL's software renderer draws into the window's surface and shows it
    // with SDL_UpdateWindowSurface.  When that surface is the mode's size
    // and the frame fills it, the renderer's clear and its copy from the
    // texture (scaled by one) only move the converted frame once more: the
    // frame is converted into the surface itself instead.  Any other
    // renderer, size or pixel format takes the texture.
    if (!softwareRenderer_ || frame.width() != mode_.width || frame.height() != mode_.height) return nullptr;
    if (SDL_GetRenderer(window_) != renderer_ || SDL_GetRenderTarget(renderer_)) return nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w != mode_.width || surface->h != mode_.height) return nullptr;
    const Uint32 format = surface->format->format;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return nullptr;
    return surface;
}

bool SdlDisplay::DrawDirect(SDL_Surface* surface, const Surface8& frame) {
    // The window's positions are the mode's, as after the texture's draw;
    // whatever the renderer still holds is drawn first, as it would be
    // under the renderer's own clear.
    SDL_RenderSetLogicalSize(renderer_, mode_.width, mode_.height);
    SDL_RenderFlush(renderer_);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        error_ = SDL_GetError();
        if (&frame != &directFrame_) directFrame_ = frame;
        return false;
    }
    StreamFrame(frame, directPalette_, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, &directFrame_);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return true;
}

bool SdlDisplay::ShowDirect() {
    if (SDL_UpdateWindowSurface(window_) != 0) {
        error_ = SDL_GetError();
        return false;
    }
    return true;
}

void SdlDisplay::DrawShown() {
    // Keep the mode's shape: scaled by nearest sampling, bars around it.
    SDL_RenderSetLogicalSize(renderer_, mode_.width, mode_.height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect src_rect{0, 0, shownWidth_, shownHeight_};
    SDL_RenderCopy(renderer_, texture_, &src_rect, &src_rect);
}

bool SdlDisplay::ReadPicture(std::vector<uint32_t>& argb, int32_t& width, int32_t& height) {
    if (!hasMode_ || !texture_ || !renderer_ || shownWidth_ <= 0) return false;
    // What the renderer holds after a present is undefined: the frame is
    // drawn again, the way it was shown, and read before it is shown.
    SDL_Surface* surface = direct_ ? DirectSurface(directFrame_) : nullptr;
    if (direct_ && !surface) {
        // The window changed under the frame since: the texture takes it.
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
            error_ = SDL_GetError();
            return false;
        }
        StreamFrame(directFrame_, directPalette_, static_cast<uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(texture_);
        direct_ = false;
    }
    if (surface) {
        if (!DrawDirect(surface, directFrame_)) return false;
    } else {
        DrawShown();
    }
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) {
        error_ = SDL_GetError();
        return false;
    }
    // Read the whole output, bars included, with no logical scaling.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    SDL_RenderSetViewport(renderer_, nullptr);
    const int read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
    if (read != 0) error_ = SDL_GetError();
    // Shown again as it was.
    if (surface) {
        SDL_RenderSetLogicalSize(renderer_, mode_.width, mode_.height);
        ShowDirect();
    } else {
        DrawShown();
        SDL_RenderPresent(renderer_);
    }
    if (read != 0) return false;
    argb = std::move(pixels);
    width = w;
    height = h;
    return true;
}

} // namespace plat
