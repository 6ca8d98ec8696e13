// The record of every user preference, kept in the registry under
// "Software\Quorvin\Zev Vesk" (platform/base/Registry.h).
//
// Load reads every value and gives the default of a missing one; Save writes
// every field back, creating the keys that are missing.  Values are taken as
// stored: a hand-edited registry can put any number into a field (device,
// terrain, ground clutter or video mode outside the ranges the preference
// pages produce, a joystick queue outside 1 to 15), and an 8-bit field keeps
// the low byte of what is stored.  Each user of such a field brings it into
// range itself.  A stored 0xFFFFFFFF reads as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk {

// The registry key of the program's preferences, below the current user's root.
inline constexpr const char* kPrefsKey = "Software\\Quorvin\\Zev Vesk";

// Option bits: combat and graphics switches (also the "siminfo" option word).
enum OptionBits : uint32_t {
    kOptUnlimitedRounds = 0x00001,
    kOptEasyWeaponHits = 0x00002,
    kOptIndestructibleAircraft = 0x00004,
    kOptMidAirCollisions = 0x00010,
    kOptSunBlinding = 0x00020,
    kOptBlackouts = 0x00040,
    kOptWind = 0x00080,
    kOptStars = 0x00100,
    kOptClouds = 0x00200,
    kOptHaze = 0x00400,
    kOptVisibleOrdnance = 0x01000,
    kOptHighComplexity = 0x02000,
    kOptSnapView = 0x08000,
    kOptAircraftDebris = 0x20000,
};

enum SoundBits : uint32_t {
    kSoundEffects = 0x02,
    kSoundEngineNoise = 0x04,
};

class CGamePrefs {
public:
    CGamePrefs() = default;

    void Load();
    void Save() const;

    // The preset chat message `number` (1 to 8): "ZevChatMsg<number>" under
    // P\Preferences\Chat, at most 255 characters, empty when missing.  They
    // are not part of the record: SetChatMessage writes the registry at once.
    std::string GetChatMessage(int number) const;
    void SetChatMessage(int number, const std::string& text) const;

    const std::string& GetProtocol() const { return protocol; }
    void SetProtocol(const std::string& name) { protocol = name; }
    void SetTipTimeStamp(const std::string& text) { tipTimeStamp = text; }

    // Fields in the order of the record, with their construction values.
    uint32_t soundBits = 0;
    uint8_t device = 1;      // 1 mouse, 2 keyboard, 3 (or 4) joystick
    uint8_t videoMode = 1;   // 1: first mode of the display's list, else the second
    uint8_t sound = 1;       // 1 sound on
    uint32_t optionBits = 0;
    uint8_t terrain = 2;     // terrain detail 1..3; Load gives 1 when missing
    uint8_t groundClutter = 3;
    std::string protocol;
    int32_t joystick = 0;
    int32_t music = 1;
    int32_t tipStartUp = 1;
    int32_t tipFilePos = 0;
    std::string tipTimeStamp;
    std::string callSign;
    std::string gameName;
    int32_t planeColour = 0;
    int32_t reverseRudder = 0;
    int32_t invertHat = 0;
    int32_t prediction = 5;
    int32_t clockFrame = 40;
    int32_t statusFrame = 1;
    int32_t joinTimeout = 2;
    int32_t joystickQueue = 4;
    int32_t weather = 0;
    int32_t timeOfDay = 0;   // Load gives 1 when missing
};

// The option bits of the Graphics preferences at the program's defaults (as
// a fresh registry gives them): stars, clouds, haze, high complexity, snap
// view and visible ordnance on, aircraft debris off.
uint32_t DefaultGraphicsOptionBits();

// Registry routines under the current user's root (key paths relative to it).
// The text of a REG_SZ value cut to `maxLength` bytes; empty when the key or
// value is missing or the value is not text.
std::string RegGetString(const std::string& key, const std::string& value, size_t maxLength);
// A REG_DWORD value; 0xFFFFFFFF when the key cannot be opened or the value is
// missing or not a number.
uint32_t RegGetDword(const std::string& key, const std::string& value);
// Open the existing key and write the value: 1 when the key could be opened,
// 0 otherwise (the key is not created).
int RegSetString(const std::string& key, const std::string& value, const std::string& text);
int RegSetDword(const std::string& key, const std::string& value, uint32_t number);

} // namespace vesk
