// The record of every user preference, kept in the registry under
// "Software\Quorvin\Zev Vesk".
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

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
    uint8_t terrain = 2;     // terrain detail 1..3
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
    int32_t timeOfDay = 0;
};

} // namespace vesk
