#include "platform/display/PresentRenderer.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

constexpr unsigned kGlRenderer = 0x1F01; // GL_RENDERER

// The GL_RENDERER string of the context the renderer made current, "" when
// the renderer is not a GL one or the string cannot be read.
std::string CurrentGlRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return {};
    if (std::strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return {};
    const unsigned char* text = getString(kGlRenderer);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

} // namespace

bool IsSoftwareGlRenderer(const std::string& glRenderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"})
        if (glRenderer.find(name) != std::string::npos) return true;
    return false;
}

std::string PresentRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return {};
    return info.name;
}

SDL_Renderer* CreatePresentRenderer(SDL_Window* window) {
    const char* wanted = std::getenv("SDL_RENDER_DRIVER");
    const bool userChose = wanted && *wanted;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && !userChose && IsSoftwareGlRenderer(CurrentGlRenderer(renderer))) {
        SDL_DestroyRenderer(renderer);
        // The software renderer draws into the window's surface.  Left to
        // itself SDL shows that surface through a GL texture of its own,
        // which here is the same software rasteriser again (about 3 ms a
        // frame at 1024x768); the video driver's own framebuffer (X11's
        // shared-memory image) shows it for a copy.  The user's setting of
        // SDL_FRAMEBUFFER_ACCELERATION still wins over this one.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        // Should the software renderer fail, SDL's first choice still draws.
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

} // namespace plat
