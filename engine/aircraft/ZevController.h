// The keyboard controller of the player's type: the aircraft controller's
// channels and flight keys, plus a stall easing of the elevator, the gun
// trigger, the automatic release at the designated point, typed release
// words and the cockpit keys for weapons, stations, displays, threats,
// decoys, the seeker and the extinguishers.
#pragma once

#include "engine/aircraft/AircraftController.h"

#include <cstdint>

namespace sim {

class Zev;

// What the controller asks of the threat list, the designation and the
// delivery selector (ObjectSeams::ZevCockpitAction).
enum ZevAction : int16_t {
    kZevSelectorUp = 1,
    kZevSelectorDown,
    kZevDesignate,
    kZevClearLaserMark,
    kZevCycleLaserMark,
    kZevClearThreatSelection,
    kZevSelectNextThreat,
    kZevToggleRt,
};

// The armament settings the release words change (ObjectSeams'
// ArmamentReleaseSetting).
enum ReleaseSetting : int16_t { kReleaseMode = 0, kReleaseQuantity = 1, kRippleInterval = 2 };

// Virtual-key codes of the cockpit keys.
namespace vk {
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kLeft = 0x25;
inline constexpr uint8_t kUp = 0x26;
inline constexpr uint8_t kRight = 0x27;
inline constexpr uint8_t kDown = 0x28;
inline constexpr uint8_t kSelect = 0x29;
inline constexpr uint8_t kInsert = 0x2D;
inline constexpr uint8_t kNumpad0 = 0x60;
inline constexpr uint8_t kNumpad1 = 0x61;
inline constexpr uint8_t kNumpad9 = 0x69;
inline constexpr uint8_t kMultiply = 0x6A;
inline constexpr uint8_t kAdd = 0x6B;
inline constexpr uint8_t kSubtract = 0x6D;
inline constexpr uint8_t kDecimal = 0x6E;
inline constexpr uint8_t kDivide = 0x6F;
inline constexpr uint8_t kF1 = 0x70;
inline constexpr uint8_t kF8 = 0x77;
inline constexpr uint8_t kF9 = 0x78;
inline constexpr uint8_t kF12 = 0x7B;
inline constexpr uint8_t kSemicolon = 0xBA;
inline constexpr uint8_t kQuote = 0xDE;
} // namespace vk

// Input-record modifier bit the host sets for Ctrl (and Caps Lock).
inline constexpr uint8_t kInputCtrl = 0x02;

class CZevController : public CAircraftController {
public:
    explicit CZevController(Zev* zev);

    void Apply() override;
    // Station 1..11 toggles that station's selection and answers the new
    // state (1 selected); 12 clears every selection and answers 1.
    int16_t ToggleStation(int16_t station);

protected:
    uint16_t HandleKey() override;

private:
    uint16_t CockpitKey(uint8_t key, bool down, uint8_t buttons);
    // A key whose click is heard: 1 after the click when a local player
    // flies, else the flight keys' answer.
    uint16_t Click(int16_t code);
    bool SeekerApplies();
    bool StationKeysFree() const;

    Zev* zev_;
};

} // namespace sim
