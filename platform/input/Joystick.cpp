/*
 * Turns raw axis readings into small signed channels and supplies the joystick system that callers
 * read from. AxisHalfRange gives the divisor that AxisChannel expects, while ScaleSdlAxis maps
 * SDL's signed values into a caller's range. FakeJoysticks answers from a map of hand-set devices,
 * and CurrentJoysticks prefers an installed system over the SDL one it creates on demand.
 */
#include "platform/input/Joystick.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace plat {

uint32_t AxisHalfRange(uint32_t min, uint32_t max) { return uint32_t(double(uint32_t(max - min)) * 0.5); }

int32_t AxisChannel(uint32_t position, uint32_t halfRange) {
    if (halfRange == 0) return 0;
    // With half 32767, position 49151 gives 16384 * 127 / 32767 = 63; signed 64-bit arithmetic
    // lets positions below half go negative.
    const int64_t v = (int64_t(position) - int64_t(halfRange)) * 127 / int64_t(halfRange);
    return int32_t(std::clamp<int64_t>(v, -127, 127));
}

uint32_t ScaleSdlAxis(int16_t value, uint32_t min, uint32_t max) {
    if (max <= min) return min;
    const uint64_t span = uint64_t(max - min);
    // Adding 32768 shifts the value to 0..65535, so -32768 lands on min and 32767 exactly on max.
    return min + uint32_t(uint64_t(int32_t(value) + 32768) * span / 65535u);
}

FakeJoysticks::Device& FakeJoysticks::Add(uint32_t id, JoyCaps caps) {
    Device& d = devices_[id];
    d = Device{};
    d.caps = std::move(caps);
    return d;
}

FakeJoysticks::Device* FakeJoysticks::Find(uint32_t id) {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : &it->second;
}

bool FakeJoysticks::GetCaps(uint32_t id, JoyCaps& caps) {
    Device* d = Find(id);
    if (!d) return false;
    caps = d->caps;
    return true;
}

bool FakeJoysticks::GetPosition(uint32_t id, JoyPosition& pos) {
    Device* d = Find(id);
    if (!d || !d->answersBasic) return false;
    ++d->polls;
    pos.x = d->position.x;
    pos.y = d->position.y;
    pos.z = d->position.z;
    pos.buttons = d->position.buttons & 0xF;
    return true;
}

bool FakeJoysticks::GetPositionEx(uint32_t id, JoyPositionEx& pos) {
    Device* d = Find(id);
    if (!d || !d->answersExtended) return false;
    ++d->polls;
    pos = d->position;
    pos.buttonNumber = uint32_t(std::popcount(pos.buttons));
    return true;
}

namespace {
SdlJoysticks* g_sdl = nullptr;
JoystickSystem* g_current = nullptr;
} // namespace

JoystickSystem& CurrentJoysticks() {
    if (g_current) return *g_current;
    if (!g_sdl) g_sdl = new SdlJoysticks();  // lives as long as the program
    return *g_sdl;
}

void SetCurrentJoysticks(JoystickSystem* system) { g_current = system; }

} // namespace plat
