/*
 * Turns channel values, fed by named input channels or by keys, into an aircraft's commands. Bind
 * gives the control roles their channels, HandleKey writes key presses into channels that no
 * recognised name claimed and works switches, flaps, gear and trim on the aircraft directly, and
 * Apply copies the channels into the commands. Because Apply overwrites those commands,
 * LoadChannelsFromCommands has to run before Apply takes over from another source, or the controls
 * jump to stale channel values. The syncRequest flag carries the release of a throttle key from
 * HandleKey to the next Apply.
 */
#include "engine/aircraft/AircraftController.h"

#include "abi/InputRecord.h"
#include "engine/core/EngineState.h"
#include "engine/core/Player.h"
#include "engine/core/RateConstants.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// Must stay in ascending order: both searches below stop at the first match.
constexpr int8_t kFlapNotches[4] = {0, 42, 85, 127};

// Finds the largest notch strictly below v, so a value between notches snaps too: 85 gives 42, 60
// also gives 42, and 0 stays 0.
int8_t FlapNotchUp(int8_t v) {
    for (int i = 3; i >= 0; --i) {
        if (kFlapNotches[i] < v)
            return kFlapNotches[i];
    }
    return 0;
}

// The mirror search, for the smallest notch strictly above v: 42 gives 85, 60 also gives 85, and
// 127 stays 127.
int8_t FlapNotchDown(int8_t v) {
    for (int8_t n : kFlapNotches) {
        if (n > v)
            return n;
    }
    return 127;
}

int8_t Negated(int8_t v) {
    // The negation is done in int and capped because -128 would become 128, which int8_t cannot
    // hold.
    return static_cast<int8_t>(std::min(127, -int(v)));
}

// Group of item i when n items are split into two groups of ceil(n / 2).
int GroupOf(int i, int n) {
    // Rounding up puts the odd item in the first group: with n = 3 the size is 2, so items 0 and 1
    // are group 0 and item 2 is group 1.
    const int size = (n + 1) / 2;
    return size > 0 ? std::min(1, i / size) : 0;
}

} // namespace

CAircraftController::CAircraftController(CControlledAircraft* owner) : owner_(owner) {
    // During construction the virtual call resolves to this class's Bind, not to an override in a
    // derived class.
    Bind();
}

void CAircraftController::SetChannel(int16_t channel, int value) {
    // Channel -1 means a role without a channel, so callers may pass a role unchecked and the
    // write is dropped.
    if (channel >= 0 && channel < kControllerChannels)
        channels_[channel].value = static_cast<int8_t>(std::clamp(value, -127, 127));
}

// Works in two passes: channels with a recognised name claim their roles first, then the rest fill
// the gaps. All roles and counts are reset at the start, so it can run again when the names
// change.
void CAircraftController::Bind() {
    syncRequest = 0;
    throttleCount = 1;
    brakeCount = 1;
    aileronChannel = elevatorChannel = rudderChannel = -1;
    throttleChannel[0] = throttleChannel[1] = -1;
    brakeChannel[0] = brakeChannel[1] = -1;

    for (int16_t k = 0; k < kControllerChannels; ++k) {
        channels_[k].bound = 0;
        const char* name = player_ ? player_->names[k] : nullptr;
        if (!name)
            continue;
        int role = -1;
        for (int r = 0; r < 7; ++r) {
            if (std::strcmp(name, kControllerChannelNames[r]) == 0) {
                role = r;
                break;
            }
        }
        // An unrecognised name leaves bound at 0, so the channel counts as a keyboard channel and
        // may get a role in the second pass.
        if (role < 0)
            continue;
        // When two channels carry the same name the later one gets the role, but the earlier stays
        // bound and is not reused as a keyboard channel.
        channels_[k].bound = 1;
        switch (role) {
        case 0: aileronChannel = k; break;
        case 1: elevatorChannel = k; break;
        case 2: rudderChannel = k; break;
        case 3: throttleChannel[0] = k; break;
        case 4:
            // A second "throttle2" takes the role over; there are only two.
            if (throttleChannel[1] < 0)
                throttleCount = static_cast<int16_t>(throttleCount + 1);
            throttleChannel[1] = k;
            break;
        case 5: brakeChannel[0] = k; break;
        default:
            if (brakeChannel[1] < 0)
                brakeCount = static_cast<int16_t>(brakeCount + 1);
            brakeChannel[1] = k;
            break;
        }
    }

    // The keyboard channels: those no name selected take the roles left.
    int16_t* fallback[5] = {&aileronChannel, &elevatorChannel, &rudderChannel, &throttleChannel[0],
                            &brakeChannel[0]};
    // Each unbound channel takes the first role still open. If only channel 0 is named, as
    // "rudder", channels 1 to 4 become aileron, elevator, throttle1 and brake1. The second
    // throttle and brake come from names alone.
    for (int16_t k = 0; k < kControllerChannels; ++k) {
        if (channels_[k].bound)
            continue;
        for (int16_t* role : fallback) {
            if (*role < 0) {
                *role = k;
                break;
            }
        }
    }

    // The throttle range starts at -127, so a value of 0 would mean half open rather than closed.
    for (int t = 0; t < throttleCount; ++t)
        SetChannel(throttleChannel[t], -127);
    SetChannel(rudderChannel, 0);
}

void CAircraftController::Apply() {
    CControlledAircraft& a = *owner_;
    // The aileron channel and command have opposite signs; LoadChannelsFromCommands negates again
    // to undo this. A surface role without a channel reads as 0 and centres its command.
    a.AileronCommand() = Negated(ChannelValue(aileronChannel));
    a.ElevatorCommand() = ChannelValue(elevatorChannel);
    a.RudderCommand() = ChannelValue(rudderChannel);

    // A role that no channel took (every channel named for something else)
    // leaves its engines and legs as they are.
    const int engines = a.EngineCount();
    for (int e = 0; e < engines; ++e) {
        // With two throttles and four engines, engines 0 and 1 follow the first and 2 and 3 the
        // second; with one throttle all engines follow it.
        const int16_t channel = throttleChannel[throttleCount == 2 ? GroupOf(e, engines) : 0];
        // After a throttle key is released, the command stops at the thrust reached so far. The
        // channel takes the same value, otherwise the next Apply would send the engine on to the
        // old target.
        if (syncRequest) {
            const int8_t present = a.Throttle(e);
            a.ThrottleCommand(e) = present;
            SetChannel(channel, present);
        } else if (channel >= 0) {
            a.ThrottleCommand(e) = ChannelValue(channel);
        }
    }
    // Cleared only after the loop, so that one request covers all engines.
    syncRequest = 0;

    const int legs = a.LegCount();
    const bool parked = (a.Switches() & kSwitchParkingBrake) != 0;
    for (int l = 0; l < legs; ++l) {
        // The parking brake sets the position as well as the command, so the brakes are full on at
        // once, whatever the brake channel holds.
        if (parked) {
            a.BrakeCommand(l) = 127;
            a.Brake(l) = 127;
            continue;
        }
        const int16_t channel = brakeChannel[brakeCount == 2 ? GroupOf(l, legs) : 0];
        if (channel >= 0)
            a.BrakeCommand(l) = ChannelValue(channel);
    }
}

void CAircraftController::LoadChannelsFromCommands() {
    CControlledAircraft& a = *owner_;
    // A keyboard rudder restarts centred instead of taking over the present command; a named
    // channel loads it.
    if (rudderChannel >= 0)
        SetChannel(rudderChannel, channels_[rudderChannel].bound ? a.RudderCommand() : 0);
    SetChannel(aileronChannel, Negated(a.AileronCommand()));
    SetChannel(elevatorChannel, a.ElevatorCommand());
    // Engine 0 stands for all engines, and leg 0 below for all legs, so with none there is nothing
    // to read and the channels keep their values.
    if (a.EngineCount() > 0) {
        for (int t = 0; t < throttleCount; ++t)
            SetChannel(throttleChannel[t], a.ThrottleCommand(0));
    }
    if (a.LegCount() > 0) {
        for (int b = 0; b < brakeCount; ++b)
            SetChannel(brakeChannel[b], a.BrakeCommand(0));
    }
}

// Returns 1 when the key belongs to the controller, even if it changes nothing, and 0 to leave it
// to the caller. It sees releases as well as presses, told apart by down.
uint16_t CAircraftController::HandleKey() {
    if (!player_ || !player_->input)
        return 0;
    const zabi::InputRecord& in = *player_->input;
    const uint8_t key = in.keyCode;
    const bool down = in.keyDown != 0;
    const bool shift = (in.buttons & zabi::kInputShift) != 0;
    const bool alt = (in.buttons & zabi::kInputAlt) != 0;
    if (key == 0)
        return 0;
    if (alt && key != 'E' && key != vk::kTab)
        return 0;

    CControlledAircraft& a = *owner_;
    const uint16_t switches = a.Switches();
    const bool autopilot = (switches & kSwitchAutopilot) != 0;

    switch (key) {
    case vk::kTab: {
        const zabi::SimInfo* sim = gEngine.blocks.simInfo;
        if (!sim || !(sim->optionBits & kOptionIndestructibleAircraft) || !a.HeldByLocalPlayer())
            return 0;
        if (shift && a.Height() < 200000)
            a.RaiseHeight(5000);
        return 1;
    }
    case vk::kSpace:
        if (IsKeyboardChannel(brakeChannel[0])) {
            // Release clears the channel even with the parking brake set, so a brake key held
            // while that was switched on does not leave 127 behind.
            if (!down)
                SetChannel(brakeChannel[0], 0);
            else if (!(switches & kSwitchParkingBrake))
                SetChannel(brakeChannel[0], 127);
        }
        return 1;
    case 'A':
        if (down)
            a.SetAutopilot(autopilot ? 0 : 1);
        return 1;
    case 'D':
        if (down)
            a.FlapCommand() = FlapNotchUp(a.FlapCommand());
        return 1;
    case 'F':
        if (down)
            a.FlapCommand() = shift ? FlapNotchUp(a.FlapCommand()) : FlapNotchDown(a.FlapCommand());
        return 1;
    case 'E':
        if (down) {
            if (alt)
                a.Eject();
            else
                a.SetEcm((switches & kSwitchEcm) ? 0 : 1);
        }
        return 1;
    case 'G':
        if (down) {
            int8_t& gear = a.GearState();
            // Raised gear starts lowering at 1; otherwise the sign flips, which reverses gear in
            // mid-travel from the same point, for example -40 to 40.
            gear = gear == 0 ? int8_t(1) : static_cast<int8_t>(-gear);
        }
        return 1;
    case 'T':
        if (down) {
            a.SetRouteMode((switches & kSwitchRouteMode) ? 0 : 1);
            const int16_t f = TicksPerSecond();
            // The switches are read again because SetRouteMode may have changed them since the
            // copy above. Airspeed is per tick, so the limit is divided by the tick rate: at 25
            // ticks per second it is 918.
            if (!(a.Switches() & kSwitchRouteMode) && f > 0 && a.Airspeed() < 22950 / f)
                a.SetAutopilot(0);
        }
        return 1;
    case 'W':
        if (down) {
            a.ResumeRoute();
            a.FollowPath();
        }
        return 1;
    case vk::kNumpad2:
    case vk::kNumpad5:
    case vk::kNumpad8:
        if (IsKeyboardChannel(elevatorChannel)) {
            if (down) {
                SetChannel(elevatorChannel, key == vk::kNumpad8 ? -127 : 127);
            } else {
                // On release the elevator stays where it has got to, unlike the aileron, which
                // returns to 0. The channel must match the command, or the next Apply would undo
                // the hold.
                a.ElevatorCommand() = a.ElevatorPosition();
                SetChannel(elevatorChannel, a.ElevatorPosition());
            }
        }
        return 1;
    case vk::kNumpad4:
    case vk::kNumpad6:
        if (IsKeyboardChannel(aileronChannel))
            SetChannel(aileronChannel, !down ? 0 : key == vk::kNumpad4 ? -127 : 127);
        return 1;
    case vk::kEquals:
        if (autopilot)
            return 1;
        if (!IsKeyboardChannel(throttleChannel[0])) {
            a.StartEngines();
        } else if (down) {
            a.StartEngines();
            // Tested after StartEngines, so the throttle opens only if the engines are now flagged
            // as running.
            if (a.EngineFlags() & kEnginesRunning)
                SetChannel(throttleChannel[0], 127);
        } else if (!shift) {
            // Releasing with Shift held makes no request, so the throttle carries on to the full
            // value.
            syncRequest = 1;
        }
        return 1;
    case vk::kMinus:
        if (autopilot)
            return 1;
        if (!IsKeyboardChannel(throttleChannel[0])) {
            a.StopEngines();
        } else if (down) {
            // Stopping the engines takes a channel already at -127: a first press closes the
            // throttle, and a further press with Shift shuts down.
            if (ChannelValue(throttleChannel[0]) == -127 && shift)
                a.StopEngines();
            else
                SetChannel(throttleChannel[0], -127);
        } else if (!shift) {
            syncRequest = 1;
        }
        return 1;
    case vk::kComma:
    case vk::kPeriod:
    case vk::kSlash:
        if (down && IsKeyboardChannel(rudderChannel)) {
            if (key == vk::kSlash)
                SetChannel(rudderChannel, 0);
            else
                NudgeChannel(rudderChannel, key == vk::kComma ? 32 : -32);
        }
        return 1;
    case vk::kOpenBracket:
    case vk::kCloseBracket: {
        int8_t& trim = shift ? a.RudderTrim() : a.PitchTrim();
        // The sum is formed in int and clamped before narrowing, so trim stops at 32 or -32.
        trim = static_cast<int8_t>(std::clamp(trim + (key == vk::kOpenBracket ? 1 : -1), -32, 32));
        return 1;
    }
    case vk::kBackslash:
        a.PitchTrim() = 0;
        a.RudderTrim() = 0;
        return 1;
    default:
        return 0;
    }
}

} // namespace sim
