// The joystick input: a keyboard input (keys, and the mouse in look mode)
// that also polls a joystick every 100 ms.  Its axes become the record's
// channels (aileron, elevator, and rudder and throttle when the stick has
// them), button 1 fires, buttons 2 to 4 are the Enter key and a four-way hat
// gives the arrow keys.  Positions are smoothed over the last few polls (the
// JoystickQueue preference).  Joysticks come from plat::CurrentJoysticks().
#pragma once

#include "frontend/host/Input.h"
#include "platform/input/Joystick.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CJoystickInput : public CInput {
public:
    // Reads the joystick's capabilities once and the Joystick Queue, Reverse
    // Rudder and Invert Hat preferences (Devices().prefs; defaults without).
    CJoystickInput(uint32_t joystickId, CRecordingArchive* archive = nullptr);

    // Polls when 100 ms have passed since the last poll, then the exchange of
    // the keyboard input.
    void Update(uint32_t frame) override;
    // 1 when the joystick answers.  A stick read the extended way that
    // answers only the basic reading is read that way from now on.
    int IsReady() override;

    uint32_t JoystickId() const { return id_; }
    bool ReadsExtended() const { return extended_ != 0; }
    int QueueLength() const { return queueLength_; }
    const plat::JoyCaps& Caps() const { return caps_; }
    // The six half ranges X, Y, Z, R, U, V.
    const uint32_t* HalfRanges() const { return half_; }

    static constexpr uint32_t kPollIntervalMs = 100;
    static constexpr int kMaxQueue = 15;

private:
    void Poll();
    void Smooth();
    void SetChannels();
    void Buttons();
    void Hat();
    bool HasRudder() const { return (caps_.caps & plat::kJoyHasR) != 0; }
    bool HasThrottle() const { return (caps_.caps & plat::kJoyHasZ) != 0; }

    uint32_t id_;
    plat::JoyCaps caps_;
    uint32_t half_[6] = {};
    plat::JoyPositionEx sample_;
    uint32_t buttonsDown_ = 0;
    uint32_t lastPoll_ = 0;
    uint8_t hatKeysDown_ = 0;
    int32_t extended_ = 0;
    std::vector<plat::JoyPositionEx> queue_;
    uint8_t queueIndex_ = 0;
    uint8_t queueCount_ = 0;
    int queueLength_ = 4;
    bool reverseRudder_ = false;
    bool invertHat_ = false;
};

} // namespace vesk
