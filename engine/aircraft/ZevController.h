// The keyboard controller of the player's type: the aircraft controller's
// channels and flight keys, plus a stall easing of the elevator, the gun
// trigger, the automatic release at the designated point, typed release
// words and the cockpit keys for weapons, stations, displays, threats,
// decoys, the seeker and the extinguishers.
#pragma once

#include "engine/aircraft/AircraftController.h"

#include <cstdint>

namespace sim {

class CAircraft;
class Zev;

// What the controller asks of the threat list, the designation and the
// delivery selector (ZevCockpitAction).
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

// The armament settings the release words change (ReleaseSettingOf).
enum ReleaseSetting : int16_t { kReleaseMode = 0, kReleaseQuantity = 1, kRippleInterval = 2 };

// The threat list's, the designation's, the laser mark's or the delivery
// selector's action (AircraftServices.cpp); nonzero when taken (cycling the
// laser mark only while the pilot looks from this aircraft's cockpit).
int16_t ZevCockpitAction(Zev& zev, int16_t action);
// The armament's release mode (0..4), quantity or ripple interval (10 ms),
// read and set (AircraftServices.cpp).
int16_t ReleaseSettingOf(const CAircraft& aircraft, int16_t which);
void SetReleaseSetting(CAircraft& aircraft, int16_t which, int16_t value);

// A watcher of the cockpit actions the controller takes, told of each before
// it runs (the keyboard tests check the keys' actions with one).
class IZevActionProbe {
public:
    virtual void Action(Zev& zev, int16_t action) = 0;

protected:
    ~IZevActionProbe() = default;
};
// Installs the probe (null: none); answers the one it replaces.
IZevActionProbe* SetZevActionProbe(IZevActionProbe* probe);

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
