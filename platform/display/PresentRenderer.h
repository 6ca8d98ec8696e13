// The renderer that shows the program's frames in an SDL window.
//
// The frames are 8-bit pictures converted to 32 bits on the CPU and copied
// to the window with nearest scaling, so a GPU adds nothing but the copy.
// Where SDL's first choice is OpenGL on a software rasteriser (llvmpipe,
// softpipe, swrast: a machine without a GPU, or a virtual X server), that
// copy costs several milliseconds a frame through the GL pipeline, so SDL's
// own software renderer is taken instead, and its window surface is shown
// through the video driver's framebuffer rather than through GL.  A renderer the user names in
// SDL_RENDER_DRIVER is always used as SDL chooses it.
#pragma once

#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace plat {

// Creates the window's renderer as above; nullptr when SDL can make none
// (SDL_GetError tells why).
SDL_Renderer* CreatePresentRenderer(SDL_Window* window);

// True for the GL_RENDERER strings of the software rasterisers.
bool IsSoftwareGlRenderer(const std::string& glRenderer);

// The name SDL gives the renderer ("software", "opengl", ...), "" for none.
std::string PresentRendererName(SDL_Renderer* renderer);

} // namespace plat
