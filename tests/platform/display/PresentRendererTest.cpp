#include "platform/display/PresentRenderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace plat {
namespace {

TEST(PresentRenderer, SoftwareRasterisersAreKnownByTheirGlRendererString) {
    struct Case { const char* text; bool software; } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSoftwareGlRenderer(c.text), c.software) << c.text;
}

// SDL's off-screen driver offers OpenGL on Mesa's software rasteriser where
// the machine has no GPU: the present then takes SDL's software renderer,
// unless SDL_RENDER_DRIVER names one.
class PresentRendererOffscreen : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        // Mesa's GL drivers, loaded and unloaded by SDL, leave allocations
        // the leak checker reports from a module it can no longer name.
        GTEST_SKIP() << "the system's GL driver under the leak checker";
#endif
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("SDL_RENDER_DRIVER");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no off-screen video: " << SDL_GetError();
        window_ = SDL_CreateWindow("PresentRendererTest", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        if (!window_) GTEST_SKIP() << "no off-screen window: " << SDL_GetError();
    }
    void TearDown() override {
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_RENDER_DRIVER");
    }
    // SDL's own first choice and whether it runs on a software rasteriser.
    bool FirstChoiceIsSoftwareGl() {
        SDL_Renderer* r = SDL_CreateRenderer(window_, -1, 0);
        if (!r) return false;
        std::string gl;
        if (PresentRendererName(r).rfind("opengl", 0) == 0) {
            using GetString = const unsigned char* (*)(unsigned);
            auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            const unsigned char* text = getString ? getString(0x1F01) : nullptr;
            if (text) gl = reinterpret_cast<const char*>(text);
        }
        SDL_DestroyRenderer(r);
        return IsSoftwareGlRenderer(gl);
    }
    SDL_Window* window_ = nullptr;
};

TEST_F(PresentRendererOffscreen, SoftwareGlGivesWayToTheSoftwareRendererUnlessTheUserChose) {
    const bool softwareGl = FirstChoiceIsSoftwareGl();
    SDL_Renderer* chosen = CreatePresentRenderer(window_);
    ASSERT_NE(chosen, nullptr) << SDL_GetError();
    const std::string name = PresentRendererName(chosen);
    SDL_DestroyRenderer(chosen);
    if (softwareGl) EXPECT_EQ(name, "software");
    else EXPECT_FALSE(name.empty());

    if (!softwareGl) return;
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    SDL_Renderer* asked = CreatePresentRenderer(window_);
    ASSERT_NE(asked, nullptr) << SDL_GetError();
    EXPECT_EQ(PresentRendererName(asked), "opengl");
    SDL_DestroyRenderer(asked);
}

} // namespace
} // namespace plat
