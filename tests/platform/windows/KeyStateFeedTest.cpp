// The program's key state follows the key events the window layer turns into
// messages, on the headless and on the SDL back end; the pointer can be moved.
#include "platform/input/KeyMap.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Headless.h"
#include "platform/windows/SdlBackend.h"
#include "platform/windows/VirtualKeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace plat;

namespace {

class KeyLog : public Window {
public:
    std::vector<uint32_t> downs;

protected:
    void OnKeyDown(uint32_t vk, uint32_t, uint32_t) override { downs.push_back(vk); }
};

TEST(KeyStateFeed, HeadlessKeysMoveHeldKeysAndLockToggles) {
    HeadlessDesktop desk;
    KeyLog w;
    ASSERT_TRUE(w.Create("", WS_POPUP | WS_VISIBLE, Rect::FromSize(0, 0, 100, 100), nullptr));
    w.SetFocus();
    const KeyState& keys = CurrentKeyState();

    desk.KeyDown(VK_SHIFT);
    desk.Pump();
    EXPECT_TRUE(keys.IsDown(vk::kShift));
    desk.KeyUp(VK_SHIFT);
    desk.Pump();
    EXPECT_FALSE(keys.IsDown(vk::kShift));

    // Caps Lock flips at each press, not at its release or auto-repeat.
    struct Step {
        bool down;
        bool toggled;
    } steps[] = {{true, true}, {true, true}, {false, true}, {true, false}, {false, false}};
    for (const Step& s : steps) {
        if (s.down) desk.KeyDown(VK_CAPITAL);
        else desk.KeyUp(VK_CAPITAL);
        desk.Pump();
        EXPECT_EQ(keys.IsToggled(vk::kCapital), s.toggled);
    }
    EXPECT_EQ(w.downs.size(), 4u);  // Shift and the three presses of Caps Lock
}

TEST(KeyStateFeed, ANewHeadlessDesktopStartsWithEveryKeyUp) {
    {
        HeadlessDesktop desk;
        KeyLog w;
        ASSERT_TRUE(w.Create("", WS_POPUP | WS_VISIBLE, Rect::FromSize(0, 0, 100, 100), nullptr));
        w.SetFocus();
        desk.KeyDown(VK_CONTROL);
        desk.KeyDown(VK_CAPITAL);
        desk.Pump();
        ASSERT_TRUE(CurrentKeyState().IsDown(vk::kControl));
    }
    HeadlessDesktop desk;
    EXPECT_FALSE(CurrentKeyState().IsDown(vk::kControl));
    EXPECT_FALSE(CurrentKeyState().IsToggled(vk::kCapital));
}

TEST(KeyStateFeed, SetCursorPosMovesThePointer) {
    HeadlessDesktop desk;
    SetCursorPos({320, 240});
    EXPECT_EQ(GetCursorPos().x, 320);
    EXPECT_EQ(GetCursorPos().y, 240);
}

// SDL reports the lock keys with each key event; the key state takes them
// from there rather than counting presses.
TEST(KeyStateFeed, SdlKeyEventsCarryTheLockKeys) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    try {
        Desktop::Init(std::make_unique<SdlBackend>("keys", Size{160, 120}));
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    CurrentKeyState() = KeyState{};
    {
        KeyLog w;
        ASSERT_TRUE(w.Create("", WS_POPUP | WS_VISIBLE, Rect::FromSize(0, 0, 100, 100), nullptr));
        w.SetFocus();
        auto push = [](SDL_Keycode sym, SDL_Scancode scan, uint16_t mod, bool down) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = scan;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        };
        push(SDLK_a, SDL_SCANCODE_A, KMOD_CAPS | KMOD_NUM, true);
        Desktop::Get().PumpPending();
        EXPECT_TRUE(CurrentKeyState().IsToggled(vk::kCapital));
        EXPECT_TRUE(CurrentKeyState().IsToggled(vk::kNumLock));
        EXPECT_TRUE(CurrentKeyState().IsDown('A'));
        push(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, false);
        Desktop::Get().PumpPending();
        EXPECT_FALSE(CurrentKeyState().IsToggled(vk::kCapital));
        EXPECT_FALSE(CurrentKeyState().IsDown('A'));
        ASSERT_EQ(w.downs.size(), 1u);
        EXPECT_EQ(w.downs[0], uint32_t('A'));
    }
    Desktop::Shutdown();
    SetTextRendering(TextRendering::Builtin);
}

} // namespace
