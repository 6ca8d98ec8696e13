/*
 * Reads real joysticks through SDL, opening each one on first use and keeping its handle in open_
 * for later calls. GetCaps and GetPositionEx both start with Open, which refreshes SDL's state and
 * drops a handle whose stick is gone; GetPosition is cut down from the extended reading. If the
 * subsystem did not start, Open returns null and the readings report false.
 */
#include "platform/input/Joystick.h"

#include <SDL.h>

#include <algorithm>
#include <bit>

namespace plat {

SdlJoysticks::SdlJoysticks() { initialised_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0; }

// Handles have to be closed while the subsystem is still up, so the quit comes last, and only if
// the constructor's start succeeded.
SdlJoysticks::~SdlJoysticks() {
    for (auto& [id, js] : open_)
        if (js) SDL_JoystickClose(js);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

SDL_Joystick* SdlJoysticks::Open(uint32_t id) {
    if (!initialised_ || id >= DeviceCount()) return nullptr;
    SDL_JoystickUpdate();
    auto it = open_.find(id);
    if (it != open_.end()) {
        if (SDL_JoystickGetAttached(it->second)) return it->second;
        // The stick is no longer attached: free the old handle, then go on to open whatever device
        // now has this index.
        SDL_JoystickClose(it->second);
        open_.erase(it);
    }
    if (int(id) >= SDL_NumJoysticks()) return nullptr;
    SDL_Joystick* js = SDL_JoystickOpen(int(id));
    if (js) open_[id] = js;
    return js;
}

bool SdlJoysticks::GetCaps(uint32_t id, JoyCaps& caps) {
    SDL_Joystick* js = Open(id);
    if (!js) return false;
    caps = JoyCaps{};
    const char* name = SDL_JoystickName(js);
    caps.name = name ? name : "";
    // SDL reports a failed count as a negative number, which the lower bound turns into 0.
    const int axes = std::min(std::max(SDL_JoystickNumAxes(js), 0), 6);
    caps.numAxes = uint32_t(axes);
    caps.numButtons = uint32_t(std::min(std::max(SDL_JoystickNumButtons(js), 0), 32));
    caps.caps = 0;
    if (axes > 2) caps.caps |= kJoyHasZ;
    if (axes > 3) caps.caps |= kJoyHasR;
    if (axes > 4) caps.caps |= kJoyHasU;
    if (axes > 5) caps.caps |= kJoyHasV;
    if (SDL_JoystickNumHats(js) > 0) caps.caps |= kJoyHasPov | kJoyPov4Dir;
    return true;
}

bool SdlJoysticks::GetPositionEx(uint32_t id, JoyPositionEx& pos) {
    SDL_Joystick* js = Open(id);
    if (!js) return false;
    const int axes = SDL_JoystickNumAxes(js);
    // The middle value 32767 is AxisHalfRange(0, 65535), so with that half range AxisChannel turns
    // a missing axis into 0.
    auto axis = [&](int i) -> uint32_t {
        // An axis the stick lacks rests in the middle.
        return i < axes ? ScaleSdlAxis(SDL_JoystickGetAxis(js, i), 0, 65535) : 32767;
    };
    pos.x = axis(0);
    pos.y = axis(1);
    pos.z = axis(2);
    pos.r = axis(3);
    pos.u = axis(4);
    pos.v = axis(5);
    pos.buttons = 0;
    // The cap of 32 keeps the shift below within the mask's width.
    const int buttons = std::min(SDL_JoystickNumButtons(js), 32);
    for (int i = 0; i < buttons; ++i)
        if (SDL_JoystickGetButton(js, i)) pos.buttons |= 1u << i;
    pos.buttonNumber = uint32_t(std::popcount(pos.buttons));
    pos.pov = kJoyPovCentered;
    if (SDL_JoystickNumHats(js) > 0) {
        // Diagonals are reported at their angle; the four main directions
        // are exact.
        switch (SDL_JoystickGetHat(js, 0)) {
        case SDL_HAT_UP: pos.pov = 0; break;
        case SDL_HAT_RIGHTUP: pos.pov = 4500; break;
        case SDL_HAT_RIGHT: pos.pov = 9000; break;
        case SDL_HAT_RIGHTDOWN: pos.pov = 13500; break;
        case SDL_HAT_DOWN: pos.pov = 18000; break;
        case SDL_HAT_LEFTDOWN: pos.pov = 22500; break;
        case SDL_HAT_LEFT: pos.pov = 27000; break;
        case SDL_HAT_LEFTUP: pos.pov = 31500; break;
        default: break;
        }
    }
    return true;
}

bool SdlJoysticks::GetPosition(uint32_t id, JoyPosition& pos) {
    JoyPositionEx ex;
    if (!GetPositionEx(id, ex)) return false;
    pos.x = ex.x;
    pos.y = ex.y;
    pos.z = ex.z;
    pos.buttons = ex.buttons & 0xF;
    return true;
}

} // namespace plat
