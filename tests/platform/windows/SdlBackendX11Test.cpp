// The SDL back end on a real X server (an Xvfb of each test's own; skipped
// without Xvfb): what the screen shows in full screen and in a window, where the
// mouse's positions land, and where the program puts the pointer.  The
// screen is read back from the X server, as a user would see it.
#include "platform/display/SharedWindowOutput.h"
#include "platform/windows/SdlBackend.h"
#include "platform/windows/Surface.h"
#include "platform/windows/VirtualKeys.h"

#include "platform/windows/XScreen.h"
#include "support/XServer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// SDL's X11 driver opens a session-bus connection that libdbus keeps until
// the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

using namespace plat;
using testsupport::ScreenRect;
using testsupport::XScreen;

namespace {

// Where a picture of w by h lands on a screen: scaled to fit, centred.
struct Fit {
    double scale;
    int x, y, w, h;
};
Fit FitOn(int screenW, int screenH, int w, int h) {
    const double scale = std::min(double(screenW) / w, double(screenH) / h);
    const int fw = int(w * scale), fh = int(h * scale);
    return {scale, (screenW - fw) / 2, (screenH - fh) / 2, fw, fh};
}

// Each test on an X server of its own (the pointer and the screen are the
// test's alone), of the size the test's parameter gives.
struct ScreenSize {
    int width, height;
};

class SdlOnX11 : public ::testing::TestWithParam<ScreenSize> {
protected:
    void SetUp() override {
        server = std::make_unique<testsupport::XServer>(GetParam().width, GetParam().height);
        if (!server->running()) GTEST_SKIP() << "no X server can be started (Xvfb)";
        const char* before = std::getenv("DISPLAY");
        savedDisplay = before ? before : "";
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
#if defined(__SANITIZE_ADDRESS__)
        // What the X libraries that SDL loads keep for the process would look
        // lost to the leak checker once SDL unloads them: they stay loaded.
        // Mesa's GL driver is not loaded at all: SDL's software renderer
        // draws instead (its scaling is the same).
        for (const char* lib : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXi.so.6",
                                "libXfixes.so.3", "libXrandr.so.2", "libXss.so.1", "libxkbcommon.so.0"})
            ::dlopen(lib, RTLD_NOW | RTLD_NODELETE);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#endif
        x = std::make_unique<XScreen>();
        if (!x->ok()) GTEST_SKIP() << "the X display cannot be opened";
    }
    void TearDown() override {
        backend.reset();
        SDL_Quit();  // SDL's session-bus connection goes too
        x.reset();
        server.reset();
        if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    // The back end on the test's server; false (and why) when SDL cannot.
    bool Open(bool fullscreen) {
        try {
            backend = std::make_unique<SdlBackend>("x11 test", Size{640, 480}, fullscreen);
        } catch (const std::exception& e) {
            why = e.what();
            return false;
        }
        Pump(300);
        return true;
    }
    // Handles SDL's events for a while; the input events that came.
    std::vector<InputEvent> Pump(uint32_t ms) {
        std::vector<InputEvent> got;
        const uint32_t start = SDL_GetTicks();
        do {
            InputEvent ev;
            while (backend->PollInput(ev)) got.push_back(ev);
            SDL_Delay(10);
        } while (SDL_GetTicks() - start < ms);
        return got;
    }
    // Shows a red desktop (again after the window settled: a window that
    // changed its size shows black until the next frame).
    void ShowRed() {
        const Surface red(640, 480, 0xFFFF0000u);
        for (int round = 0; round < 3; ++round) {
            backend->Present(red);
            Pump(100);
        }
    }
    void PushKey(uint32_t type, SDL_Keycode sym, SDL_Scancode code, uint16_t mod) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(backend->window());
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    std::unique_ptr<testsupport::XServer> server;
    std::string savedDisplay;
    std::unique_ptr<XScreen> x;
    std::unique_ptr<SdlBackend> backend;
    std::string why;
};

TEST_P(SdlOnX11, FullScreenFillsTheScreenWithThePictureAtItsProportions) {
    if (!Open(true)) GTEST_SKIP() << why;
    const int W = x->width(), H = x->height();
    const ScreenRect place = x->Place(backend->window());
    EXPECT_EQ(place.x, 0);
    EXPECT_EQ(place.y, 0);
    EXPECT_EQ(place.w, W);
    EXPECT_EQ(place.h, H);
    ShowRed();
    const Fit fit = FitOn(W, H, 640, 480);
    struct Probe {
        int x, y;
        uint32_t want;
    };
    std::vector<Probe> probes = {
        {W / 2, H / 2, 0xFF0000},
        {fit.x + 1, fit.y + 1, 0xFF0000},
        {fit.x + fit.w - 2, fit.y + fit.h - 2, 0xFF0000},
    };
    if (fit.x >= 2) probes.push_back({fit.x / 2, H / 2, 0x000000});  // a bar at the side
    if (fit.y >= 2) probes.push_back({W / 2, fit.y / 2, 0x000000});  // a bar at the top
    for (const Probe& p : probes) EXPECT_EQ(x->Pixel(p.x, p.y), p.want) << "at " << p.x << "," << p.y;
}

TEST_P(SdlOnX11, TheMouseOnAFullScreenLandsOnTheDesktopPointUnderIt) {
    if (!Open(true)) GTEST_SKIP() << why;
    ShowRed();
    const Fit fit = FitOn(x->width(), x->height(), 640, 480);
    const Point points[] = {{0, 0}, {320, 240}, {639, 479}, {100, 400}, {600, 30}};
    for (const Point& p : points) {
        // The middle of the desktop pixel's square on the screen.
        x->MovePointer(fit.x + int((p.x + 0.5) * fit.scale), fit.y + int((p.y + 0.5) * fit.scale));
        Point last{-1, -1};
        for (const InputEvent& ev : Pump(150))
            if (ev.type == InputEvent::Type::MouseMove) last = ev.pt;
        EXPECT_EQ(last, p) << "desktop point " << p.x << "," << p.y << " came as " << last.x << "," << last.y;
    }
}

TEST_P(SdlOnX11, AltEnterSwitchesBetweenFullScreenAndAWindow) {
    if (!Open(true)) GTEST_SKIP() << why;
    ASSERT_TRUE(backend->IsFullscreen());
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "back to full screen" : "to a window");
        PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
        PushKey(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
        const std::vector<InputEvent> got = Pump(400);
        EXPECT_EQ(backend->IsFullscreen(), full);
        // The Enter of the switch goes no further.
        for (const InputEvent& ev : got) {
            EXPECT_FALSE((ev.type == InputEvent::Type::KeyDown || ev.type == InputEvent::Type::KeyUp) &&
                         ev.key == VK_RETURN);
            EXPECT_NE(ev.type, InputEvent::Type::Char);
        }
        const ScreenRect place = x->Place(backend->window());
        if (full) {
            EXPECT_EQ(place.w, x->width());
            EXPECT_EQ(place.h, x->height());
        } else {
            EXPECT_EQ(place.w, 640);
            EXPECT_EQ(place.h, 480);
            // The window shows the whole desktop at its own size.
            ShowRed();
            EXPECT_EQ(x->Pixel(place.x + 1, place.y + 1), 0xFF0000u);
            EXPECT_EQ(x->Pixel(place.x + 638, place.y + 478), 0xFF0000u);
        }
    }
    // Enter alone is a key like any other.
    PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, 0);
    bool down = false;
    for (const InputEvent& ev : Pump(100)) down = down || (ev.type == InputEvent::Type::KeyDown && ev.key == VK_RETURN);
    EXPECT_TRUE(down);
    EXPECT_TRUE(backend->IsFullscreen());
}

// The run's output shows its mode's frames in the same window: the program
// places the pointer in the mode's positions, at the run's start and when a
// pause (during which the desktop was shown) ends.
TEST_P(SdlOnX11, ThePointerIsPlacedInTheModesPositions) {
    if (!Open(true)) GTEST_SKIP() << why;
    ShowRed();
    testsupport::SharedWindowOutput display(backend->window(), backend->renderer());
    ASSERT_TRUE(display.SetMode(1024, 768));
    const Fit fit = FitOn(x->width(), x->height(), 1024, 768);
    auto expectPointerAt = [&](Point mode, const char* when) {
        backend->WarpPointer(mode);
        Pump(100);
        int px = 0, py = 0;
        x->Pointer(px, py);
        EXPECT_NEAR(px, fit.x + mode.x * fit.scale, 2.0) << when;
        EXPECT_NEAR(py, fit.y + mode.y * fit.scale, 2.0) << when;
    };
    expectPointerAt({512, 384}, "at the start, before the first frame");
    // A pause: the desktop is shown, then the run's frames again.
    display.Hide();
    ShowRed();
    display.Show();
    expectPointerAt({100, 700}, "after the pause");
}

// Bars at the sides, and bars at the top and the bottom.
INSTANTIATE_TEST_SUITE_P(Screens, SdlOnX11, ::testing::Values(ScreenSize{1920, 1080}, ScreenSize{1280, 1024}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
