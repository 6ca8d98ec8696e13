/*
 * Translates SDL key events into virtual-key codes and keeps the pressed and toggled keys by those
 * codes. ApplySdlKeyEvent drives the path: VirtualKeyFromSdl finds the message code,
 * SideVirtualKeyFromSdl the left or right code of a modifier, and KeyState::OnKey records one of
 * them. The lock toggles are then overwritten from SDL's modifier state, so SDL has the last word
 * on them. CurrentKeyState hands out one state shared by its callers.
 */
#include "platform/input/KeyMap.h"

#include <SDL.h>

namespace plat {

namespace {

struct KeyEntry {
    SDL_Keycode key;
    uint8_t vk;
};

// Keys by their layout meaning.
const KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, vk::kBack},   {SDLK_TAB, vk::kTab},         {SDLK_RETURN, vk::kReturn},
    {SDLK_ESCAPE, vk::kEscape},    {SDLK_SPACE, vk::kSpace},     {SDLK_PAUSE, vk::kPause},
    {SDLK_CAPSLOCK, vk::kCapital}, {SDLK_PAGEUP, vk::kPrior},    {SDLK_PAGEDOWN, vk::kNext},
    {SDLK_END, vk::kEnd},          {SDLK_HOME, vk::kHome},       {SDLK_LEFT, vk::kLeft},
    {SDLK_UP, vk::kUp},            {SDLK_RIGHT, vk::kRight},     {SDLK_DOWN, vk::kDown},
    {SDLK_PRINTSCREEN, vk::kSnapshot}, {SDLK_INSERT, vk::kInsert}, {SDLK_DELETE, vk::kDelete},
    {SDLK_LSHIFT, vk::kShift},     {SDLK_RSHIFT, vk::kShift},    {SDLK_LCTRL, vk::kControl},
    {SDLK_RCTRL, vk::kControl},    {SDLK_LALT, vk::kMenu},       {SDLK_RALT, vk::kMenu},
    {SDLK_LGUI, vk::kLWin},        {SDLK_RGUI, vk::kRWin},       {SDLK_APPLICATION, vk::kApps},
    {SDLK_NUMLOCKCLEAR, vk::kNumLock}, {SDLK_SCROLLLOCK, vk::kScroll},
    {SDLK_KP_MULTIPLY, vk::kMultiply}, {SDLK_KP_PLUS, vk::kAdd}, {SDLK_KP_MINUS, vk::kSubtract},
    {SDLK_KP_DIVIDE, vk::kDivide}, {SDLK_KP_ENTER, vk::kReturn},
    {SDLK_SEMICOLON, vk::kOem1},   {SDLK_EQUALS, vk::kOemPlus},  {SDLK_PLUS, vk::kOemPlus},
    {SDLK_COMMA, vk::kOemComma},   {SDLK_MINUS, vk::kOemMinus},  {SDLK_PERIOD, vk::kOemPeriod},
    {SDLK_SLASH, vk::kOem2},       {SDLK_BACKQUOTE, vk::kOem3},  {SDLK_LEFTBRACKET, vk::kOem4},
    {SDLK_BACKSLASH, vk::kOem5},   {SDLK_RIGHTBRACKET, vk::kOem6}, {SDLK_QUOTE, vk::kOem7},
    {SDLK_LESS, vk::kOem102},
};

// Keys of layouts whose key codes the table above does not know (accented
// letters, symbols on the digit row): by position on a US keyboard.
struct ScanEntry {
    SDL_Scancode scan;
    uint8_t vk;
};
const ScanEntry kScans[] = {
    {SDL_SCANCODE_SEMICOLON, vk::kOem1},   {SDL_SCANCODE_EQUALS, vk::kOemPlus},
    {SDL_SCANCODE_COMMA, vk::kOemComma},   {SDL_SCANCODE_MINUS, vk::kOemMinus},
    {SDL_SCANCODE_PERIOD, vk::kOemPeriod}, {SDL_SCANCODE_SLASH, vk::kOem2},
    {SDL_SCANCODE_GRAVE, vk::kOem3},       {SDL_SCANCODE_LEFTBRACKET, vk::kOem4},
    {SDL_SCANCODE_BACKSLASH, vk::kOem5},   {SDL_SCANCODE_RIGHTBRACKET, vk::kOem6},
    {SDL_SCANCODE_APOSTROPHE, vk::kOem7},  {SDL_SCANCODE_NONUSBACKSLASH, vk::kOem102},
    {SDL_SCANCODE_NONUSHASH, vk::kOem5},
};

// Keypad keys: number pad code with Num Lock on, cursor-key code with it off.
// The scan code names the key where the keyboard layout gives it the
// cursor key's meaning.
struct PadEntry {
    SDL_Keycode key;
    SDL_Scancode scan;
    uint8_t numLockOn, numLockOff;
};
const PadEntry kPad[] = {
    {SDLK_KP_0, SDL_SCANCODE_KP_0, uint8_t(vk::kNumpad0 + 0), vk::kInsert},
    {SDLK_KP_1, SDL_SCANCODE_KP_1, uint8_t(vk::kNumpad0 + 1), vk::kEnd},
    {SDLK_KP_2, SDL_SCANCODE_KP_2, uint8_t(vk::kNumpad0 + 2), vk::kDown},
    {SDLK_KP_3, SDL_SCANCODE_KP_3, uint8_t(vk::kNumpad0 + 3), vk::kNext},
    {SDLK_KP_4, SDL_SCANCODE_KP_4, uint8_t(vk::kNumpad0 + 4), vk::kLeft},
    {SDLK_KP_5, SDL_SCANCODE_KP_5, uint8_t(vk::kNumpad0 + 5), 0x0C},
    {SDLK_KP_6, SDL_SCANCODE_KP_6, uint8_t(vk::kNumpad0 + 6), vk::kRight},
    {SDLK_KP_7, SDL_SCANCODE_KP_7, uint8_t(vk::kNumpad0 + 7), vk::kHome},
    {SDLK_KP_8, SDL_SCANCODE_KP_8, uint8_t(vk::kNumpad0 + 8), vk::kUp},
    {SDLK_KP_9, SDL_SCANCODE_KP_9, uint8_t(vk::kNumpad0 + 9), vk::kPrior},
    {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, vk::kDecimal, vk::kDelete},
};

} // namespace

// The tests run from key meaning to key position and the first match wins, so a layout that moves
// a letter gets the code of the letter it types. The keypad is tried before the general table
// because its scan codes must win over a cursor-key meaning such as Home.
uint8_t VirtualKeyFromSdl(int32_t key, int32_t scan, bool numLock) {
    if (key >= SDLK_a && key <= SDLK_z) return uint8_t(vk::kA + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return uint8_t(vk::k0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return uint8_t(vk::kF1 + (key - SDLK_F1));
    // F13 has its own range because SDL's key codes do not continue from F12; F24 gives 0x70 + 12
    // + 11 = 0x87.
    if (key >= SDLK_F13 && key <= SDLK_F24) return uint8_t(vk::kF1 + 12 + (key - SDLK_F13));
    // Either the key code or the scan code is enough. Keypad 7 gives 0x67 with Num Lock on and
    // 0x24 with it off.
    for (const PadEntry& p : kPad)
        if (p.key == key || p.scan == scan) return numLock ? p.numLockOn : p.numLockOff;
    for (const KeyEntry& e : kKeys)
        if (e.key == key) return e.vk;
    // By position, for what the layout names otherwise.
    if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return uint8_t(vk::kA + (scan - SDL_SCANCODE_A));
    // SDL orders these scan codes 1 to 9 and then 0, unlike the character codes, so 0 needs its
    // own test. A digit-row key that types '&' at the position of 1 gives 0x31.
    if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9) return uint8_t(vk::k0 + 1 + (scan - SDL_SCANCODE_1));
    if (scan == SDL_SCANCODE_0) return vk::k0;
    for (const ScanEntry& s : kScans)
        if (s.scan == scan) return s.vk;
    return 0;
}

uint8_t SideVirtualKeyFromSdl(int32_t key) {
    switch (key) {
    case SDLK_LSHIFT: return vk::kLShift;
    case SDLK_RSHIFT: return vk::kRShift;
    case SDLK_LCTRL: return vk::kLControl;
    case SDLK_RCTRL: return vk::kRControl;
    case SDLK_LALT: return vk::kLMenu;
    case SDLK_RALT: return vk::kRMenu;
    default: return 0;
    }
}

// Recomputes the generic code from both sides: releasing left Shift while right Shift is held
// leaves 0x10 down.
void KeyState::Refresh(uint8_t generic, uint8_t left, uint8_t right) {
    down_[generic] = down_[left] || down_[right];
}

void KeyState::OnKey(uint8_t code, bool down) {
    // This must look at the old down state before it is overwritten: auto-repeat sends further
    // presses without a release, and they must not flip the toggle again.
    if (down && !down_[code]) toggled_[code] = !toggled_[code];
    down_[code] = down;
    switch (code) {
    case vk::kLShift: case vk::kRShift: Refresh(vk::kShift, vk::kLShift, vk::kRShift); break;
    case vk::kLControl: case vk::kRControl: Refresh(vk::kControl, vk::kLControl, vk::kRControl); break;
    case vk::kLMenu: case vk::kRMenu: Refresh(vk::kMenu, vk::kLMenu, vk::kRMenu); break;
    default: break;
    }
}

// Writes the toggles outright, whatever flips OnKey has made.
void KeyState::SetLocks(bool caps, bool num, bool scroll) {
    toggled_[vk::kCapital] = caps;
    toggled_[vk::kNumLock] = num;
    toggled_[vk::kScroll] = scroll;
}

void KeyState::ReleaseAll() { down_.fill(false); }

KeyState& CurrentKeyState() {
    static KeyState state;
    return state;
}

void SyncLocksFromSdl(KeyState& state) {
    const SDL_Keymod mod = SDL_GetModState();
    state.SetLocks((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0, (mod & KMOD_SCROLL) != 0);
}

// Records the side code for a modifier but returns the generic one: left Shift marks 0xA0, and
// through Refresh 0x10, while the caller gets 0x10. A key with no code changes no held key, yet
// the locks are still synced. The sync has to follow OnKey, whose own flip of a lock key would
// otherwise undo it.
uint8_t ApplySdlKeyEvent(KeyState& state, const SDL_KeyboardEvent& e) {
    const bool down = e.type == SDL_KEYDOWN;
    const bool num = (e.keysym.mod & KMOD_NUM) != 0;
    const uint8_t code = VirtualKeyFromSdl(e.keysym.sym, e.keysym.scancode, num);
    if (const uint8_t side = SideVirtualKeyFromSdl(e.keysym.sym))
        state.OnKey(side, down);
    else if (code)
        state.OnKey(code, down);
    // SDL's modifier state already holds the lock keys after this event.
    SyncLocksFromSdl(state);
    return code;
}

} // namespace plat
