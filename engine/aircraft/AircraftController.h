// The aircraft controller: binds a player's named input channels to the
// aircraft's controls, applies the channel values to the control surfaces,
// engines and wheel brakes each tick the player flies by hand, and handles
// the flight keys.  The player's type derives its keyboard controller from
// it and falls back on HandleKey for the keys below.
//
// The controller reaches its aircraft through CControlledAircraft, which the
// aircraft implements over its own fields and operations.
#pragma once

#include "engine/aircraft/KeySequence.h"

#include <cstdint>

namespace sim {

// Switch bits of the aircraft the controller reads.
inline constexpr uint16_t kSwitchAutopilot = 0x0001;
inline constexpr uint16_t kSwitchRouteMode = 0x0002;
inline constexpr uint16_t kSwitchParkingBrake = 0x0004;
inline constexpr uint16_t kSwitchEcm = 0x0100;
// Engine flag: the engines run.
inline constexpr uint8_t kEnginesRunning = 0x04;
// Combat option bit of "siminfo": aircraft cannot be destroyed.
inline constexpr uint32_t kOptionIndestructibleAircraft = 0x04;

// What the controller reads and changes of its aircraft.
class CControlledAircraft {
public:
    virtual ~CControlledAircraft() = default;

    // Control commands (-127..127) and the present elevator position.
    virtual int8_t& AileronCommand() = 0;
    virtual int8_t& ElevatorCommand() = 0;
    virtual int8_t& RudderCommand() = 0;
    virtual int8_t ElevatorPosition() = 0;
    virtual int8_t& PitchTrim() = 0;   // -32..32
    virtual int8_t& RudderTrim() = 0;  // -32..32
    virtual int8_t& FlapCommand() = 0; // notches 0, 42, 85, 127
    virtual int8_t& GearState() = 0;   // 0 up; negative retracting; positive lowering or down
    virtual uint16_t Switches() = 0;
    virtual uint8_t EngineFlags() = 0;
    virtual int16_t Airspeed() = 0;    // 1/16 unit per tick
    // Engines 0..count-1: present throttle and throttle command.
    virtual int EngineCount() = 0;
    virtual int8_t Throttle(int engine) = 0;
    virtual int8_t& ThrottleCommand(int engine) = 0;
    // Landing-gear legs: brake position and brake command.
    virtual int LegCount() = 0;
    virtual int8_t& Brake(int leg) = 0;
    virtual int8_t& BrakeCommand(int leg) = 0;
    // The height of the aircraft's position, and moving it up.
    virtual int32_t Height() = 0;
    virtual void RaiseHeight(int32_t units) = 0;
    // Whether the player of input record 0 holds the aircraft.
    virtual bool HeldByLocalPlayer() = 0;

    virtual void SetAutopilot(int16_t on) = 0;
    virtual void SetEcm(int16_t on) = 0;
    virtual void SetRouteMode(int16_t on) = 0;
    virtual void ResumeRoute() = 0;
    virtual void FollowPath() = 0;
    virtual void StartEngines() = 0;
    virtual void StopEngines() = 0;
    virtual void Eject() = 0;
};

// The channel names a player's channel-name table may give, in role order.
inline constexpr const char* kControllerChannelNames[7] = {
    "aileron", "elevator", "rudder", "throttle1", "throttle2", "brake1", "brake2",
};

// Virtual-key codes of the flight keys.
namespace vk {
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kSpace = 32;
inline constexpr uint8_t kNumpad2 = 0x62;
inline constexpr uint8_t kNumpad4 = 0x64;
inline constexpr uint8_t kNumpad5 = 0x65;
inline constexpr uint8_t kNumpad6 = 0x66;
inline constexpr uint8_t kNumpad8 = 0x68;
inline constexpr uint8_t kEquals = 0xBB;
inline constexpr uint8_t kComma = 0xBC;
inline constexpr uint8_t kMinus = 0xBD;
inline constexpr uint8_t kPeriod = 0xBE;
inline constexpr uint8_t kSlash = 0xBF;
inline constexpr uint8_t kOpenBracket = 0xDB;
inline constexpr uint8_t kBackslash = 0xDC;
inline constexpr uint8_t kCloseBracket = 0xDD;
} // namespace vk

class CAircraftController : public CKeySequence {
public:
    // Binds at once (no player yet: the fallback roles on channels 0..4).
    explicit CAircraftController(CControlledAircraft* owner);

    // The channel values become the aircraft's commands.
    virtual void Apply();
    // The autopilot hands back: the channels are loaded from the present
    // commands, so that Apply reproduces them.
    void LoadChannelsFromCommands();

    // Whether the channel of a role is one that only keys change (the
    // update slews the surfaces on keyboard channels more slowly).
    bool IsKeyboardChannel(int16_t channel) const {
        return channel >= 0 && channel < kControllerChannels && !channels_[channel].bound;
    }

    CControlledAircraft* Owner() const { return owner_; }
    int16_t aileronChannel = -1;
    int16_t elevatorChannel = -1;
    int16_t rudderChannel = -1;
    int16_t throttleCount = 1;
    int16_t throttleChannel[2] = {-1, -1};
    uint16_t syncRequest = 0;
    int16_t brakeCount = 1;
    int16_t brakeChannel[2] = {-1, -1};

protected:
    void Bind() override;
    uint16_t HandleKey() override;

private:
    int8_t ChannelValue(int16_t channel) const {
        return channel >= 0 && channel < kControllerChannels ? channels_[channel].value : 0;
    }
    void SetChannel(int16_t channel, int value);

    CControlledAircraft* owner_;
};

} // namespace sim
