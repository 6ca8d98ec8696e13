// SDL keys to Windows virtual-key codes, and the key state the program asks
// about (keys held down, lock keys toggled on).
#pragma once

#include "platform/input/VirtualKeys.h"

#include <array>
#include <cstdint>

union SDL_Event;
struct SDL_KeyboardEvent;

namespace plat {

// The virtual-key code of an SDL key: by its key code (the keyboard layout's
// meaning) first, then by its scan code (the US position) for keys the table
// does not name; 0 when neither is known.  Shift, Ctrl and Alt of either side
// give the generic codes (0x10, 0x11, 0x12), as key messages carry them.
// Numeric keypad keys give the number pad codes while Num Lock is on and the
// cursor-key codes while it is off; keypad Enter is Enter.
uint8_t VirtualKeyFromSdl(int32_t sdlKeycode, int32_t sdlScancode, bool numLock = true);
// The left or right code (0xA0 to 0xA5) of a modifier key, 0 for other keys.
uint8_t SideVirtualKeyFromSdl(int32_t sdlKeycode);

// Which keys are down and which lock keys are on, in virtual-key codes.
class KeyState {
public:
    // A key went down or up.  A side code (0xA0 to 0xA5) keeps its generic
    // code in step: Shift is down while either Shift is.  A press of Caps
    // Lock, Num Lock or Scroll Lock flips its toggle.
    void OnKey(uint8_t vk, bool down);
    bool IsDown(uint8_t vk) const { return down_[vk]; }
    // The toggle of a key (flipped at each press); meaningful for the lock keys.
    bool IsToggled(uint8_t vk) const { return toggled_[vk]; }
    // The lock keys as the system reports them.
    void SetLocks(bool capsLock, bool numLock, bool scrollLock);
    // Every key up (focus lost); the toggles stay.
    void ReleaseAll();

private:
    void Refresh(uint8_t generic, uint8_t left, uint8_t right);

    std::array<bool, 256> down_{};
    std::array<bool, 256> toggled_{};
};

// The program's key state.
KeyState& CurrentKeyState();

// SDL back end: takes a key event into the key state (after syncing the lock
// keys from SDL's modifier state) and answers its virtual-key code, 0 when
// the key has none.
uint8_t ApplySdlKeyEvent(KeyState& state, const SDL_KeyboardEvent& event);
// Reads the lock keys from SDL's modifier state.
void SyncLocksFromSdl(KeyState& state);

} // namespace plat
