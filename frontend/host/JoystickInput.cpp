/*
 * Turns joystick readings into the channels, buttons and key events of the record that the base
 * class builds and hands over. The constructor fixes the stick's ranges, channel layout and
 * reading mode. Update polls at intervals; a poll fills sample_, Smooth replaces its axes with
 * averages, and SetChannels, Buttons and Hat then translate it. Buttons and Hat remember what is
 * already down, so they send a key event only on a change. The layout from the constructor and the
 * one in SetChannels must stay the same.
 */
#include "frontend/host/JoystickInput.h"

#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "platform/base/Clock.h"
#include "platform/input/VirtualKeys.h"

#include <algorithm>

namespace vesk {

namespace {

// Bits of hatKeysDown_, one for each arrow key the hat is holding down.
enum HatKeys : uint8_t { kHatUp = 0x01, kHatDown = 0x02, kHatLeft = 0x04, kHatRight = 0x08 };

// The hat's arrows in the order they are let go when it is centred.
struct HatArrow {
    uint32_t pov;
    uint8_t key;
    uint8_t bit;
};
constexpr HatArrow kHatArrows[4] = {
    {plat::kJoyPovBackward, plat::vk::kDown, kHatDown},
    {plat::kJoyPovForward, plat::vk::kUp, kHatUp},
    {plat::kJoyPovLeft, plat::vk::kLeft, kHatLeft},
    {plat::kJoyPovRight, plat::vk::kRight, kHatRight},
};

// A stick at rest near its centre reads exactly the centre (within 15 % of
// the half range, compared in floating point).
uint32_t SnapToCentre(uint32_t position, uint32_t half) {
    // With a half range of 1000, a position of 900 becomes 1000, while 800 stays 800.
    const double p = double(position), h = double(half);
    return p >= h * 0.85 && p <= h * 1.15 ? half : position;
}

} // namespace

CJoystickInput::CJoystickInput(uint32_t joystickId, CRecordingArchive* archive)
    : CInput(archive), id_(joystickId) {
    const CGamePrefs* prefs = Devices().prefs;
    const CGamePrefs defaults;
    const CGamePrefs& p = prefs ? *prefs : defaults;
    // A hand-edited registry may hold any length: keep it within 1 to 15.
    queueLength_ = std::clamp<int32_t>(p.joystickQueue, 1, kMaxQueue);
    reverseRudder_ = p.reverseRudder != 0;
    invertHat_ = p.invertHat != 0;
    queue_.assign(size_t(queueLength_), plat::JoyPositionEx{});
    // Smooth advances the index before it stores, so starting at the last slot puts the first
    // sample in slot 0.
    queueIndex_ = uint8_t(queueLength_ - 1);
    queueCount_ = 0;

    // A joystick that does not answer has no ranges: its axes read 0.
    caps_ = plat::JoyCaps{};
    plat::JoystickSystem& sticks = plat::CurrentJoysticks();
    if (!sticks.GetCaps(id_, caps_)) {
        // The record is reset again, so nothing a failed call may have written to it survives.
        caps_ = plat::JoyCaps{};
        caps_.xMax = caps_.yMax = caps_.zMax = caps_.rMax = caps_.uMax = caps_.vMax = 0;
        caps_.numAxes = caps_.maxAxes = caps_.maxButtons = 0;
    }
    half_[0] = plat::AxisHalfRange(caps_.xMin, caps_.xMax);
    half_[1] = plat::AxisHalfRange(caps_.yMin, caps_.yMax);
    half_[2] = plat::AxisHalfRange(caps_.zMin, caps_.zMax);
    half_[3] = plat::AxisHalfRange(caps_.rMin, caps_.rMax);
    half_[4] = plat::AxisHalfRange(caps_.uMin, caps_.uMax);
    half_[5] = plat::AxisHalfRange(caps_.vMin, caps_.vMax);

    SetChannelName(0, "aileron");
    SetChannelName(1, "elevator");
    // Channels are packed: the throttle is channel 3 behind a rudder, but channel 2 on a stick
    // without one.
    int next = 2;
    if (HasRudder()) SetChannelName(next++, "rudder");
    if (HasThrottle()) SetChannelName(next, "throttle1");

    // More than three buttons, more than three axes or a hat call for the extended reading.
    extended_ = caps_.numButtons > 3 || caps_.numAxes > 3 || (caps_.caps & plat::kJoyHasPov) ? 1 : 0;
    // Counting starts here, so the first poll comes no sooner than 100 ms after construction.
    lastPoll_ = plat::CurrentClock().Milliseconds();
}

int CJoystickInput::IsReady() {
    plat::JoystickSystem& sticks = plat::CurrentJoysticks();
    plat::JoyPosition basic;
    if (!extended_) return sticks.GetPosition(id_, basic) ? 1 : 0;
    plat::JoyPositionEx ex;
    if (sticks.GetPositionEx(id_, ex)) return 1;
    if (sticks.GetPosition(id_, basic)) {
        // Poll tests the same flag, so it changes to the basic reading as well.
        extended_ = 0;
        return 1;
    }
    return 0;
}

void CJoystickInput::Update(uint32_t frame) {
    const uint32_t now = plat::CurrentClock().Milliseconds();
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x60 is 112 ms, so a poll is due.
    if (uint32_t(now - lastPoll_) >= kPollIntervalMs) {
        lastPoll_ = now;
        Poll();
    }
    // The base exchange follows the poll, so what the stick just changed can go out in this same
    // frame.
    CInput::Update(frame);
}

void CJoystickInput::Poll() {
    plat::JoystickSystem& sticks = plat::CurrentJoysticks();
    bool ok;
    if (extended_) {
        ok = sticks.GetPositionEx(id_, sample_);
    } else {
        plat::JoyPosition basic;
        ok = sticks.GetPosition(id_, basic);
        if (ok) {
            sample_.x = basic.x;
            sample_.y = basic.y;
            sample_.z = basic.z;
            sample_.buttons = basic.buttons;
            // The basic reading has no hat: it reads centred.
            sample_.pov = plat::kJoyPovCentered;
        }
    }
    // A failed poll keeps the record as it was.
    if (!ok) return;
    changed_ = 1;
    // The order matters: Smooth rewrites sample_ in place, and the steps after it read the result.
    Smooth();
    SetChannels();
    Buttons();
    Hat();
}

// Keeps the last queueLength_ samples in a ring and puts their average into sample_. The buttons
// are not averaged and stay as just read. A length of 1 leaves the sample untouched, without the
// snap to centre.
void CJoystickInput::Smooth() {
    if (queueLength_ <= 1) return;
    queueIndex_ = uint8_t((queueIndex_ + 1) % queueLength_);
    // Until the ring is full, only the filled slots count, so the zeroed ones do not pull the
    // average down. With a length of 4, the second poll divides by 2.
    if (queueCount_ < queueLength_) ++queueCount_;
    queue_[queueIndex_] = sample_;
    // 64-bit sums cannot overflow here: at most 15 values of 32 bits are added.
    uint64_t sum[7] = {};
    for (int i = 0; i < queueCount_; ++i) {
        const plat::JoyPositionEx& q = queue_[size_t(i)];
        sum[0] += q.x;
        sum[1] += q.y;
        sum[2] += q.z;
        sum[3] += q.r;
        sum[4] += q.u;
        sum[5] += q.v;
        sum[6] += q.pov;
    }
    const uint64_t n = queueCount_;
    sample_.x = uint32_t(sum[0] / n);
    sample_.y = uint32_t(sum[1] / n);
    sample_.z = uint32_t(sum[2] / n);
    sample_.r = uint32_t(sum[3] / n);
    sample_.u = uint32_t(sum[4] / n);
    sample_.v = uint32_t(sum[5] / n);
    sample_.pov = uint32_t(sum[6] / n);
    // Only X and Y snap to the centre; the other axes keep their plain average.
    sample_.x = SnapToCentre(sample_.x, half_[0]);
    sample_.y = SnapToCentre(sample_.y, half_[1]);
}

void CJoystickInput::SetChannels() {
    SetChannel(0, plat::AxisChannel(sample_.x, half_[0]));
    SetChannel(1, plat::AxisChannel(sample_.y, half_[1]));
    int next = 2;
    if (HasRudder()) {
        // (half - R) * 127 / half: the rudder's sense is the other way round.
        const int32_t rudder = -plat::AxisChannel(sample_.r, half_[3]);
        SetChannel(next++, reverseRudder_ ? -rudder : rudder);
    }
    if (HasThrottle()) {
        // The lever's minimum position gives +127 and its maximum -127.
        const uint32_t fromTop = sample_.z >= caps_.zMax ? 0 : caps_.zMax - sample_.z;
        SetChannel(next, plat::AxisChannel(fromTop, half_[2]));
    }
}

void CJoystickInput::Buttons() {
    // The button word has 32 bits, and a shift by 32 or more would be undefined.
    const uint32_t count = std::min<uint32_t>(caps_.numButtons, 32);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t mask = 1u << i;
        const bool held = (sample_.buttons & mask) != 0;
        const bool was = (buttonsDown_ & mask) != 0;
        // Only a change goes further, so a button held over many polls gives one press and one
        // release.
        if (held == was) continue;
        // Button 1 fires, buttons 2 to 4 are Enter, the others do nothing.
        if (i == 0) {
            if (held)
                SetButtons(zabi::kInputFire | zabi::kInputButtonHeld);
            else
                ClearButtons(zabi::kInputFire | zabi::kInputButtonHeld);
        } else if (i <= 3) {
            OnKey(plat::vk::kReturn, held ? 1 : 0, held ? kKeyWentDown : 0);
        }
        buttonsDown_ = held ? (buttonsDown_ | mask) : (buttonsDown_ & ~mask);
        changed_ = 1;
    }
}

// Works only for a stick that reports a four-way hat. An arrow key goes down once when its
// direction is first seen, and is let go only when the hat reads centred.
void CJoystickInput::Hat() {
    if (!(caps_.caps & plat::kJoyHasPov) || !(caps_.caps & plat::kJoyPov4Dir)) return;
    uint32_t pov = sample_.pov;
    // Inverting swaps up and down only; left and right stay as they are.
    if (invertHat_) {
        if (pov == plat::kJoyPovBackward)
            pov = plat::kJoyPovForward;
        else if (pov == plat::kJoyPovForward)
            pov = plat::kJoyPovBackward;
    }
    if (pov == plat::kJoyPovCentered) {
        for (const HatArrow& a : kHatArrows)
            if (hatKeysDown_ & a.bit) OnKey(a.key, 0, 0);
        hatKeysDown_ = 0;
        return;
    }
    for (const HatArrow& a : kHatArrows) {
        if (pov != a.pov) continue;
        if (!(hatKeysDown_ & a.bit)) {
            OnKey(a.key, 1, kKeyWentDown);
            hatKeysDown_ = uint8_t(hatKeysDown_ | a.bit);
        }
    }
}

} // namespace vesk
