/*
 * Moves a CGamePrefs record to and from the registry by walking four constant tables, whose rows
 * pair a key and value name with a pointer to the member they fill. Load and Save walk the same
 * tables, so one new row is both read and written. Reads go through RegGetDword and RegGetString;
 * writes go through WriteDword and WriteString, which create a key that does not open. Chat
 * messages bypass both the tables and the record.
 */
#include "frontend/host/GamePrefs.h"

#include "platform/base/Registry.h"

#include <string_view>
#include <vector>

namespace vesk {

namespace {

// RegGetDword's answer when there is no usable number; Load compares against it to pick a default.
constexpr uint32_t kMissing = 0xFFFFFFFFu;

// Keys below the current user's root.  Literals, so that the tables are
// ready before any static constructor could load the preferences.
#define ZEV_PREFS_KEY "Software\\Quorvin\\Zev Vesk"
constexpr const char* kTop = ZEV_PREFS_KEY;
constexpr const char* kCombat = ZEV_PREFS_KEY "\\Preferences\\Combat";
constexpr const char* kGraphics = ZEV_PREFS_KEY "\\Preferences\\Graphics";
constexpr const char* kSounds = ZEV_PREFS_KEY "\\Preferences\\Sounds";
constexpr const char* kDevices = ZEV_PREFS_KEY "\\Preferences\\Devices";
constexpr const char* kNetwork = ZEV_PREFS_KEY "\\Preferences\\Network";
constexpr const char* kNetSettings = ZEV_PREFS_KEY "\\Preferences\\NetSettings";
constexpr const char* kChat = ZEV_PREFS_KEY "\\Preferences\\Chat";
#undef ZEV_PREFS_KEY
// The path is spelled out again as a macro because only literals can be joined to the subkey
// names; this check stops the build if the two spellings drift apart.
static_assert(std::string_view(kTop) == kPrefsKey);

// A switch: one bit of a word, stored as 1 or 0.
struct SwitchPref {
    const char* key;
    const char* value;
    uint32_t CGamePrefs::*word;
    uint32_t bit;
    bool defaultOn;
};

// A template because pointers to uint8_t and int32_t members are different types, hence the
// separate tables kBytes and kNumbers.
template <typename Field>
struct NumberPref {
    const char* key;
    const char* value;
    Field CGamePrefs::*field;
    uint32_t fallback;  // the default when missing
};

struct TextPref {
    const char* key;
    const char* value;
    std::string CGamePrefs::*field;
    size_t maxLength;
};

// Load clears both words first, so a bit without a row here is dropped by Load and not written by
// Save.
constexpr SwitchPref kSwitches[] = {
    {kCombat, "Blackouts", &CGamePrefs::optionBits, kOptBlackouts, true},
    {kCombat, "Easy Weapon Hits", &CGamePrefs::optionBits, kOptEasyWeaponHits, false},
    {kCombat, "Unlimited Rounds", &CGamePrefs::optionBits, kOptUnlimitedRounds, false},
    {kCombat, "Indestructible Aircraft", &CGamePrefs::optionBits, kOptIndestructibleAircraft, false},
    {kCombat, "Mid-Air Collisions", &CGamePrefs::optionBits, kOptMidAirCollisions, true},
    {kCombat, "Sun Blinding", &CGamePrefs::optionBits, kOptSunBlinding, false},
    {kCombat, "Wind", &CGamePrefs::optionBits, kOptWind, true},
    {kGraphics, "Aircraft Debris", &CGamePrefs::optionBits, kOptAircraftDebris, false},
    {kGraphics, "Clouds", &CGamePrefs::optionBits, kOptClouds, true},
    {kGraphics, "Haze", &CGamePrefs::optionBits, kOptHaze, true},
    {kGraphics, "High Complexity", &CGamePrefs::optionBits, kOptHighComplexity, true},
    {kGraphics, "Snap View", &CGamePrefs::optionBits, kOptSnapView, true},
    {kGraphics, "Stars", &CGamePrefs::optionBits, kOptStars, true},
    {kGraphics, "Visible Ordnance", &CGamePrefs::optionBits, kOptVisibleOrdnance, true},
    {kSounds, "Engine Noise On", &CGamePrefs::soundBits, kSoundEngineNoise, true},
    {kSounds, "Sound Effects On", &CGamePrefs::soundBits, kSoundEffects, true},
};

constexpr NumberPref<uint8_t> kBytes[] = {
    {kGraphics, "Ground Clutter", &CGamePrefs::groundClutter, 3},
    {kGraphics, "Terrain", &CGamePrefs::terrain, 1},
    {kGraphics, "Video Mode", &CGamePrefs::videoMode, 1},
    {kSounds, "Sound", &CGamePrefs::sound, 1},
    {kDevices, "Device", &CGamePrefs::device, 1},
};

constexpr NumberPref<int32_t> kNumbers[] = {
    {kSounds, "Music", &CGamePrefs::music, 1},
    {kDevices, "Joystick", &CGamePrefs::joystick, 0},
    {kDevices, "Reverse Rudder", &CGamePrefs::reverseRudder, 0},
    {kDevices, "Invert Hat", &CGamePrefs::invertHat, 0},
    {kTop, "TipStartUp", &CGamePrefs::tipStartUp, 1},
    {kTop, "TipFilePos", &CGamePrefs::tipFilePos, 0},
    {kTop, "PlaneColor", &CGamePrefs::planeColour, 0},
    {kNetSettings, "Prediction", &CGamePrefs::prediction, 5},
    {kNetSettings, "ClockFrame", &CGamePrefs::clockFrame, 40},
    {kNetSettings, "StatusFrame", &CGamePrefs::statusFrame, 1},
    {kNetSettings, "JoinTimeout", &CGamePrefs::joinTimeout, 2},
    {kTop, "JoystickQueue", &CGamePrefs::joystickQueue, 4},
    {kTop, "Weather", &CGamePrefs::weather, 0},
    {kTop, "TimeOfDay", &CGamePrefs::timeOfDay, 1},
};

constexpr TextPref kTexts[] = {
    {kNetwork, "Protocol", &CGamePrefs::protocol, 256},
    {kTop, "TipTimeStamp", &CGamePrefs::tipTimeStamp, 256},
    {kTop, "Callsign", &CGamePrefs::callSign, 255},
    {kTop, "GameName", &CGamePrefs::gameName, 255},
};

// Writes a value; when its key does not open, creates the key and writes again.
void WriteDword(const char* key, const char* value, uint32_t number) {
    // The answer is 0 only when the key did not open, so the steps below run just for that case.
    // The created key's handle is closed at once, as the second call opens the key by its path
    // again.
    if (RegSetDword(key, value, number)) return;
    plat::HKEY h = nullptr;
    if (plat::RegCreateKey(plat::HKEY_CURRENT_USER, key, &h) == plat::ERROR_SUCCESS) plat::RegCloseKey(h);
    RegSetDword(key, value, number);
}

void WriteString(const char* key, const char* value, const std::string& text) {
    if (RegSetString(key, value, text)) return;
    plat::HKEY h = nullptr;
    if (plat::RegCreateKey(plat::HKEY_CURRENT_USER, key, &h) == plat::ERROR_SUCCESS) plat::RegCloseKey(h);
    RegSetString(key, value, text);
}

std::string ChatValue(int number) { return "ZevChatMsg" + std::to_string(number); }

int SetValue(const std::string& key, const std::string& value, uint32_t type, const uint8_t* data, uint32_t size) {
    plat::HKEY h = nullptr;
    if (plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, key.c_str(), 0, plat::KEY_SET_VALUE, &h) != plat::ERROR_SUCCESS)
        return 0;
    plat::RegSetValueEx(h, value.c_str(), 0, type, data, size);
    plat::RegCloseKey(h);
    return 1;
}

} // namespace

// Asks twice: the first query passes no buffer and learns the type and size, the second fills a
// buffer of that size. Both are tested again afterwards, since the value may have changed in
// between.
std::string RegGetString(const std::string& key, const std::string& value, size_t maxLength) {
    plat::HKEY h = nullptr;
    if (plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, key.c_str(), 0, plat::KEY_QUERY_VALUE, &h) != plat::ERROR_SUCCESS)
        return {};
    std::string text;
    uint32_t type = 0, size = 0;
    if (plat::RegQueryValueEx(h, value.c_str(), nullptr, &type, nullptr, &size) == plat::ERROR_SUCCESS &&
        type == plat::REG_SZ && size > 0) {
        std::vector<uint8_t> buf(size);
        if (plat::RegQueryValueEx(h, value.c_str(), nullptr, &type, buf.data(), &size) == plat::ERROR_SUCCESS &&
            type == plat::REG_SZ && size > 0) {
            // The size counts the closing NUL, so "Ace" is stored as 4 bytes and gives 3
            // characters; the size > 0 test keeps the subtraction from wrapping round.
            text.assign(reinterpret_cast<const char*>(buf.data()), size - 1);  // without the NUL
            if (text.size() > maxLength) text.resize(maxLength);
        }
    }
    plat::RegCloseKey(h);
    return text;
}

uint32_t RegGetDword(const std::string& key, const std::string& value) {
    plat::HKEY h = nullptr;
    if (plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, key.c_str(), 0, plat::KEY_QUERY_VALUE, &h) != plat::ERROR_SUCCESS)
        return kMissing;
    uint8_t data[4];
    uint32_t type = 0, size = sizeof data;
    uint32_t result = kMissing;
    // Another type or length leaves kMissing. The lowest byte comes first, whatever the machine's
    // own order: the bytes 28 00 00 00 (hex) give 40.
    if (plat::RegQueryValueEx(h, value.c_str(), nullptr, &type, data, &size) == plat::ERROR_SUCCESS &&
        type == plat::REG_DWORD && size == 4)
        result = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    plat::RegCloseKey(h);
    return result;
}

int RegSetString(const std::string& key, const std::string& value, const std::string& text) {
    // Text is kept up to its first NUL, as a REG_SZ value is.
    return SetValue(key, value, plat::REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                    uint32_t(text.size() + 1));
}

int RegSetDword(const std::string& key, const std::string& value, uint32_t number) {
    const uint8_t data[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
    return SetValue(key, value, plat::REG_DWORD, data, 4);
}

uint32_t DefaultGraphicsOptionBits() {
    uint32_t bits = 0;
    for (const SwitchPref& p : kSwitches) {
        // The key test leaves out the Combat switches that share optionBits, though Wind and
        // Blackouts default to on. The present rows give 0x100 + 0x200 + 0x400 + 0x1000 + 0x2000 +
        // 0x8000 = 0xB700.
        if (p.word == &CGamePrefs::optionBits && p.defaultOn && std::string_view(p.key) == kGraphics) bits |= p.bit;
    }
    return bits;
}

void CGamePrefs::Load() {
    // Both words must start from 0: the loop only sets bits, so a second Load would otherwise keep
    // switches since turned off.
    optionBits = 0;
    soundBits = 0;
    for (const SwitchPref& p : kSwitches) {
        uint32_t v = RegGetDword(p.key, p.value);
        // kMissing is itself nonzero, so for a switch that defaults to on, v != 0 covers a missing
        // value too; one that defaults to off has to rule kMissing out. With nothing stored, Wind
        // comes on and Sun Blinding stays off; a stored 2 turns either on.
        bool on = p.defaultOn ? v != 0 : (v != 0 && v != kMissing);
        if (on) this->*p.word |= p.bit;
    }
    for (const auto& p : kBytes) {
        uint32_t v = RegGetDword(p.key, p.value);
        // The missing test sees all 32 bits before the cast keeps the low byte: a stored 255 stays
        // 255, while 257 becomes 1.
        this->*p.field = uint8_t(v == kMissing ? p.fallback : v);
    }
    for (const auto& p : kNumbers) {
        uint32_t v = RegGetDword(p.key, p.value);
        // Negative numbers survive saving and loading except -1, whose bits equal kMissing: a
        // Prediction saved as -1 loads as 5.
        this->*p.field = int32_t(v == kMissing ? p.fallback : v);
    }
    for (const TextPref& p : kTexts) this->*p.field = RegGetString(p.key, p.value, p.maxLength);
}

void CGamePrefs::Save() const {
    plat::RegistryWriteBatch batch;  // one write of the registry file for the lot
    // Stores exactly 1 or 0, so a hand-set 2 that Load took as on is written back as 1.
    for (const SwitchPref& p : kSwitches) WriteDword(p.key, p.value, (this->*p.word & p.bit) ? 1 : 0);
    for (const auto& p : kBytes) WriteDword(p.key, p.value, this->*p.field);
    for (const auto& p : kNumbers) WriteDword(p.key, p.value, uint32_t(this->*p.field));
    for (const TextPref& p : kTexts) WriteString(p.key, p.value, this->*p.field);
}

std::string CGamePrefs::GetChatMessage(int number) const { return RegGetString(kChat, ChatValue(number), 255); }

void CGamePrefs::SetChatMessage(int number, const std::string& text) const {
    WriteString(kChat, ChatValue(number).c_str(), text);
}

} // namespace vesk
