/*
 * Drives the SDL mouse and joystick back ends without real hardware, checking mainly that their
 * calls run and that out-of-range joystick ids are refused.
 */
#include "platform/input/Joystick.h"
#include "platform/input/KeyMap.h"
#include "platform/input/Mouse.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace plat {
namespace {

// The SDL back ends with the dummy video driver and no joystick attached.
TEST(SdlInputSmoke, MouseCursorsKeysAndJoysticks) {
    // SDL reads this variable while starting its video subsystem, so it must be set before the
    // call below.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("smoke", 0, 0, 640, 480, 0);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    {
        // This block ends the mouse's life before its window and the video subsystem go.
        SdlMouse mouse(w);
        mouse.Warp(320, 240);
        (void)mouse.Position();
        (void)mouse.Buttons();
        mouse.SetCapture(true);
        mouse.SetCapture(false);
        mouse.ShowCursor(false);
        EXPECT_FALSE(mouse.cursorShown());
        // Declared after the mouse, the image is destroyed first; the later SetCursor calls move
        // the mouse off it before that.
        auto image = Cursor::FromArgb(2, 2, 0, 0, {0xFF000000, 0, 0, 0xFFFFFFFF});
        mouse.SetCursor(image.get());
        mouse.SetCursor(&Cursor::Wait());
        mouse.SetCursor(nullptr);
        EXPECT_EQ(mouse.cursor(), &Cursor::Arrow());
        SyncLocksFromSdl(CurrentKeyState());
    }
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    SdlJoysticks sticks;
    if (sticks.available()) {
        JoyCaps caps;
        JoyPositionEx pos;
        // Ids past SDL's devices do not answer.
        EXPECT_FALSE(sticks.GetCaps(15, caps));
        EXPECT_FALSE(sticks.GetPositionEx(15, pos));
        EXPECT_FALSE(sticks.GetCaps(99, caps));
    }
}

} // namespace
} // namespace plat
