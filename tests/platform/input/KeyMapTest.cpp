/*
 * Checks how SDL keys become Windows virtual-key codes and how KeyState tracks which keys are held
 * and which locks are on. The translation tests call VirtualKeyFromSdl with a keycode, a scancode
 * and, for the keypad, the Num Lock state. The state tests feed key codes to a fresh KeyState, and
 * the last one joins both halves through ApplySdlKeyEvent. Their steps build on each other, so the
 * order of the calls matters.
 */
#include "platform/input/KeyMap.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace plat {
namespace {

// Letters and digits map to their upper-case ASCII codes, so SDLK_a gives 0x41. Left and right
// Shift, Ctrl and Alt both give the generic code here, such as 0x10 for either Shift. A key known
// neither by keycode nor by position gives 0.
TEST(KeyMap, SdlKeysToVirtualKeys) {
    struct Case { SDL_Keycode key; SDL_Scancode scan; uint8_t vk; };
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0x41},           {SDLK_z, SDL_SCANCODE_Z, 0x5A},
        {SDLK_m, SDL_SCANCODE_M, 0x4D},           {SDLK_0, SDL_SCANCODE_0, 0x30},
        {SDLK_9, SDL_SCANCODE_9, 0x39},           {SDLK_F1, SDL_SCANCODE_F1, 0x70},
        {SDLK_F8, SDL_SCANCODE_F8, 0x77},         {SDLK_F10, SDL_SCANCODE_F10, 0x79},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},       {SDLK_F13, SDL_SCANCODE_F13, 0x7C},
        {SDLK_F24, SDL_SCANCODE_F24, 0x87},       {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
        {SDLK_UP, SDL_SCANCODE_UP, 0x26},         {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},     {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22}, {SDLK_HOME, SDL_SCANCODE_HOME, 0x24},
        {SDLK_END, SDL_SCANCODE_END, 0x23},       {SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E}, {SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D}, {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},   {SDLK_TAB, SDL_SCANCODE_TAB, 0x09},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08}, {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0x13},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0x14}, {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
        {SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 0x91},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10}, {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0x11},   {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
        {SDLK_LALT, SDL_SCANCODE_LALT, 0x12},     {SDLK_RALT, SDL_SCANCODE_RALT, 0x12},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},     {SDLK_KP_5, SDL_SCANCODE_KP_5, 0x65},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x69},     {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0x6A},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B}, {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0x6D},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0x6E}, {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0xBA}, {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 0xBB},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 0xBC},   {SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0xBE}, {SDLK_SLASH, SDL_SCANCODE_SLASH, 0xBF},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0xC0}, {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0xDB},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 0xDC}, {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 0xDD},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
        // Layouts: a letter moved by the layout keeps its meaning; keys the
        // table does not know fall back to their position.
        {SDLK_q, SDL_SCANCODE_A, 0x51},
        {0xE9 /* e acute on the 2 key */, SDL_SCANCODE_2, 0x32},
        {SDLK_AMPERSAND, SDL_SCANCODE_1, 0x31},
        {0xF6 /* o umlaut */, SDL_SCANCODE_SEMICOLON, 0xBA},
        {0x20AC /* euro sign */, SDL_SCANCODE_E, 0x45},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
        {SDLK_MUTE, SDL_SCANCODE_MUTE, 0},
    };
    // No Num Lock state is passed, and the table expects number codes such as 0x60 for keypad 0,
    // so the default has to be Num Lock on.
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromSdl(c.key, c.scan), c.vk) << SDL_GetKeyName(c.key) << " / " << int(c.key);
}

TEST(KeyMap, KeypadFollowsNumLock) {
    struct Case { SDL_Keycode key; uint8_t on, off; };
    const Case cases[] = {
        {SDLK_KP_0, 0x60, 0x2D}, {SDLK_KP_1, 0x61, 0x23}, {SDLK_KP_2, 0x62, 0x28}, {SDLK_KP_3, 0x63, 0x22},
        {SDLK_KP_4, 0x64, 0x25}, {SDLK_KP_5, 0x65, 0x0C}, {SDLK_KP_6, 0x66, 0x27}, {SDLK_KP_7, 0x67, 0x24},
        {SDLK_KP_8, 0x68, 0x26}, {SDLK_KP_9, 0x69, 0x21}, {SDLK_KP_PERIOD, 0x6E, 0x2E},
        {SDLK_KP_PLUS, 0x6B, 0x6B}, {SDLK_KP_ENTER, 0x0D, 0x0D},
    };
    for (const Case& c : cases) {
        // Scancode 0 is SDL_SCANCODE_UNKNOWN, which leaves the keycode alone to decide. Keypad 8
        // then gives 0x68 with Num Lock on and 0x26, the Up key, with it off, while plus and Enter
        // are the same either way.
        EXPECT_EQ(VirtualKeyFromSdl(c.key, 0, true), c.on) << SDL_GetKeyName(c.key);
        EXPECT_EQ(VirtualKeyFromSdl(c.key, 0, false), c.off) << SDL_GetKeyName(c.key);
    }
    // A layout that names the keypad's keys as cursor keys (Num Lock off):
    // the key's place decides, so that the keypad still flies with the
    // number pad's codes; the cursor keys themselves stay cursor keys.
    EXPECT_EQ(VirtualKeyFromSdl(SDLK_UP, SDL_SCANCODE_KP_8, true), 0x68);
    EXPECT_EQ(VirtualKeyFromSdl(SDLK_UP, SDL_SCANCODE_KP_8, false), 0x26);
    EXPECT_EQ(VirtualKeyFromSdl(SDLK_END, SDL_SCANCODE_KP_1, true), 0x61);
    // Same keycode and Num Lock state as the first of these four checks; only the scancode
    // differs, and it turns 0x68 into 0x26.
    EXPECT_EQ(VirtualKeyFromSdl(SDLK_UP, SDL_SCANCODE_UP, true), 0x26);
}

// The generic code is down while at least one side is down, so a release on one side has to look
// at the other before clearing it. Copying each event straight to the generic key would drop Shift
// at the first release.
TEST(KeyState, SidesKeepTheGenericKeyInStep) {
    KeyState s;
    s.OnKey(vk::kLShift, true);
    s.OnKey(vk::kRShift, true);
    EXPECT_TRUE(s.IsDown(vk::kShift));
    s.OnKey(vk::kLShift, false);
    EXPECT_TRUE(s.IsDown(vk::kShift));  // the right one is still held
    s.OnKey(vk::kRShift, false);
    EXPECT_FALSE(s.IsDown(vk::kShift));
    s.OnKey(vk::kRControl, true);
    EXPECT_TRUE(s.IsDown(vk::kControl));
    s.OnKey(vk::kLMenu, true);
    EXPECT_TRUE(s.IsDown(vk::kMenu));
    s.OnKey('A', true);
    // No release events arrive for the right Ctrl, left Alt and A keys pressed above, so this call
    // has to clear the generic codes along with the ordinary key.
    s.ReleaseAll();
    for (uint8_t k : {vk::kControl, vk::kMenu, uint8_t('A')}) EXPECT_FALSE(s.IsDown(k));
}

// A lock flips only when its key goes from up to down, which means the held state must be checked
// before it is updated.
TEST(KeyState, LockKeysToggleOnPressesOnly) {
    KeyState s;
    s.OnKey(vk::kCapital, true);
    s.OnKey(vk::kCapital, true);  // auto-repeat: no second flip
    EXPECT_TRUE(s.IsToggled(vk::kCapital));
    // The release leaves the lock alone but marks the key as up, so the next press counts as a new
    // one and turns the lock off again.
    s.OnKey(vk::kCapital, false);
    EXPECT_TRUE(s.IsToggled(vk::kCapital));
    s.OnKey(vk::kCapital, true);
    EXPECT_FALSE(s.IsToggled(vk::kCapital));
    // The arguments are Caps Lock, Num Lock and Scroll Lock in that order. They set the locks
    // outright instead of flipping them.
    s.SetLocks(true, true, false);
    EXPECT_TRUE(s.IsToggled(vk::kCapital));
    EXPECT_TRUE(s.IsToggled(vk::kNumLock));
    EXPECT_FALSE(s.IsToggled(vk::kScroll));
    // Releasing the keys clears what is held, not what is toggled, so Caps Lock stays on.
    s.ReleaseAll();
    EXPECT_TRUE(s.IsToggled(vk::kCapital));
}

TEST(KeyState, SdlEventsUpdateTheState) {
    KeyState s;
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.keysym.sym = SDLK_RSHIFT;
    e.keysym.scancode = SDL_SCANCODE_RSHIFT;
    // The returned code is the generic Shift, although the state records the right side as well;
    // callers cannot tell the side from the return value.
    EXPECT_EQ(ApplySdlKeyEvent(s, e), vk::kShift);
    EXPECT_TRUE(s.IsDown(vk::kRShift));
    EXPECT_TRUE(s.IsDown(vk::kShift));
    e.keysym.sym = SDLK_KP_8;
    e.keysym.mod = KMOD_NUM;
    // The scancode still names right Shift from the first event, so the keycode and the event's
    // own KMOD_NUM flag decide: 0x68 with the flag, Up without it.
    EXPECT_EQ(ApplySdlKeyEvent(s, e), 0x68);
    e.keysym.mod = KMOD_NONE;
    EXPECT_EQ(ApplySdlKeyEvent(s, e), vk::kUp);
    e.type = SDL_KEYUP;
    // The keycode must go back to right Shift, or the release would be taken for keypad 8 and
    // Shift would stay down.
    e.keysym.sym = SDLK_RSHIFT;
    ApplySdlKeyEvent(s, e);
    EXPECT_FALSE(s.IsDown(vk::kShift));
}

} // namespace
} // namespace plat
