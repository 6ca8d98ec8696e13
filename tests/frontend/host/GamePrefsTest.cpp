/*
 * Exercises the game's settings as they travel between a CGamePrefs object and the registry:
 * defaults on an empty store, odd stored values, a full save and load, and the chat messages that
 * sit outside the record. The registry path is shared by the process, so the fixture points it at
 * a file in a temporary folder. Setting the same path again makes the next reads come from what
 * was written to that file. Whole records are compared through Fields, single values through the
 * RegGet routines.
 */
#include "frontend/host/GamePrefs.h"
#include "platform/base/Registry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <variant>

using namespace vesk;
using testsupport::TempDir;

namespace {

const std::string P = kPrefsKey;
const std::string kCombat = P + "\\Preferences\\Combat";
const std::string kGraphics = P + "\\Preferences\\Graphics";
const std::string kChat = P + "\\Preferences\\Chat";

// std::tie builds a tuple of references, so the result must not outlive p. A field left out of
// this list goes unnoticed by the whole-record comparisons below, so a new setting belongs here
// too.
auto Fields(const CGamePrefs& p) {
    return std::tie(p.soundBits, p.device, p.videoMode, p.sound, p.optionBits, p.terrain, p.groundClutter,
                    p.protocol, p.joystick, p.music, p.tipStartUp, p.tipFilePos, p.tipTimeStamp, p.callSign,
                    p.gameName, p.planeColour, p.reverseRudder, p.invertHat, p.prediction, p.clockFrame,
                    p.statusFrame, p.joinTimeout, p.joystickQueue, p.weather, p.timeOfDay);
}

// Opens the key for reading instead of creating it, so asking does not change the answer. A handle
// exists only after a successful open, hence the early return without a close.
bool KeyExists(const std::string& key) {
    plat::HKEY h = nullptr;
    if (plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, key.c_str(), 0, plat::KEY_READ, &h) != plat::ERROR_SUCCESS)
        return false;
    plat::RegCloseKey(h);
    return true;
}

// The setters refuse to write under a key that does not exist, so tests make it here first. A
// failed ASSERT_EQ leaves just this helper; the calling test goes on.
void MakeKey(const std::string& key) {
    plat::HKEY h = nullptr;
    ASSERT_EQ(plat::RegCreateKey(plat::HKEY_CURRENT_USER, key.c_str(), &h), plat::ERROR_SUCCESS);
    plat::RegCloseKey(h);
}

class GamePrefsTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetRegistryPath(file); }
    // Moves the shared registry path off this test's file before dir is destroyed, so nothing
    // later works on the old file.
    void TearDown() override { plat::SetRegistryPath(dir / "gone"); }
    void Reload() { plat::SetRegistryPath(file); }

    // Must stay above file: members are initialised in declaration order, and file's initialiser
    // uses dir.
    TempDir dir;
    std::string file = dir / "registry";
};

} // namespace

TEST_F(GamePrefsTest, AFirstRunTakesTheDefaultsAndSaveMakesEveryKey) {
    CGamePrefs prefs;
    prefs.optionBits = 0xFFFFFFFFu;  // loading replaces the words, bit 0x8 included
    prefs.soundBits = 0xFFFFFFFFu;
    prefs.Load();

    CGamePrefs expect;
    // Sun Blinding is missing from this set because its default is off.
    expect.optionBits = kOptMidAirCollisions | kOptBlackouts | kOptWind | kOptStars | kOptClouds | kOptHaze |
                        kOptVisibleOrdnance | kOptHighComplexity | kOptSnapView;
    expect.soundBits = kSoundEffects | kSoundEngineNoise;
    expect.terrain = 1;    // the registry's default, not the construction value 2
    expect.timeOfDay = 1;  // likewise
    EXPECT_EQ(Fields(prefs), Fields(expect));

    prefs.Save();
    for (const char* sub : {"Combat", "Graphics", "Sounds", "Devices", "Network", "NetSettings"})
        EXPECT_TRUE(KeyExists(P + "\\Preferences\\" + sub)) << sub;
    EXPECT_FALSE(KeyExists(kChat)) << "chat messages are not part of the record";
    EXPECT_EQ(RegGetDword(P, "TimeOfDay"), 1u);
    EXPECT_EQ(RegGetDword(kGraphics, "Terrain"), 1u);
    // A switch that is off is written as 0, not left out: a missing value would read as 0xFFFFFFFF
    // here.
    EXPECT_EQ(RegGetDword(kCombat, "Sun Blinding"), 0u);
    EXPECT_EQ(RegGetDword(kCombat, "Wind"), 1u);

    Reload();  // what Save wrote reached the file
    EXPECT_EQ(RegGetDword(P + "\\Preferences\\NetSettings", "ClockFrame"), 40u);
    CGamePrefs again;
    again.Load();
    EXPECT_EQ(Fields(again), Fields(expect));
}

// Each case puts one value into an otherwise empty registry, loads, and looks at the setting it
// should affect. Nothing is clamped: Device 7 and a joystick queue of 99 come back unchanged.
TEST_F(GamePrefsTest, StoredValuesAreTakenAsTheyStand) {
    struct Case {
        const char* what;
        std::string key;
        const char* value;
        std::variant<uint32_t, std::string> stored;
        std::function<bool(const CGamePrefs&)> check;
    };
    // Longer than both limits, so one string shows that Callsign is cut at 255 characters and
    // Protocol at 256.
    const std::string callsign300(300, 'c');
    // RegGetDword answers 0xFFFFFFFF for a missing value, so a stored 0xFFFFFFFF cannot be told
    // from none and gives the default: Blackouts on, Sun Blinding off, Terrain 1. Ground Clutter
    // 259 is 0x103, whose low byte is 3.
    const Case cases[] = {
        {"Wind 2 is on", kCombat, "Wind", 2u, [](auto& p) { return (p.optionBits & kOptWind) != 0; }},
        {"Wind 0 is off", kCombat, "Wind", 0u, [](auto& p) { return (p.optionBits & kOptWind) == 0; }},
        {"Sun Blinding 0xFFFFFFFF reads as missing: off", kCombat, "Sun Blinding", 0xFFFFFFFFu,
         [](auto& p) { return (p.optionBits & kOptSunBlinding) == 0; }},
        {"Sun Blinding 5 is on", kCombat, "Sun Blinding", 5u,
         [](auto& p) { return (p.optionBits & kOptSunBlinding) != 0; }},
        {"Blackouts 0xFFFFFFFF reads as missing: on", kCombat, "Blackouts", 0xFFFFFFFFu,
         [](auto& p) { return (p.optionBits & kOptBlackouts) != 0; }},
        {"a switch stored as text reads as missing", kCombat, "Blackouts", std::string("0"),
         [](auto& p) { return (p.optionBits & kOptBlackouts) != 0; }},
        {"Ground Clutter 259 keeps its low byte", kGraphics, "Ground Clutter", 259u,
         [](auto& p) { return p.groundClutter == 3; }},
        {"Terrain 0xFFFFFFFF gives the default 1", kGraphics, "Terrain", 0xFFFFFFFFu,
         [](auto& p) { return p.terrain == 1; }},
        {"Device 7 is taken as stored", P + "\\Preferences\\Devices", "Device", 7u,
         [](auto& p) { return p.device == 7; }},
        {"Joystick queue 99 is taken as stored", P, "JoystickQueue", 99u,
         [](auto& p) { return p.joystickQueue == 99; }},
        {"Plane colour 0x80000000 is negative", P, "PlaneColor", 0x80000000u,
         [](auto& p) { return p.planeColour == INT32_MIN; }},
        {"Engine Noise On 0 clears its sound bit", P + "\\Preferences\\Sounds", "Engine Noise On", 0u,
         [](auto& p) { return p.soundBits == kSoundEffects; }},
        {"a Callsign of 300 characters reads as its first 255", P, "Callsign", callsign300,
         [](auto& p) { return p.callSign == std::string(255, 'c'); }},
        {"a Protocol of 300 characters reads as its first 256", P + "\\Preferences\\Network", "Protocol",
         callsign300, [](auto& p) { return p.protocol == std::string(256, 'c'); }},
        {"a Callsign stored as a number reads as empty", P, "Callsign", 12u,
         [](auto& p) { return p.callSign.empty(); }},
    };
    for (const Case& c : cases) {
        // c refers into the array, so &c - cases is its index. The files case0, case1 and so on
        // keep one case's value from reaching the next.
        plat::SetRegistryPath(dir / (std::string("case") + std::to_string(&c - cases)));
        MakeKey(c.key);
        // get_if gives null when the variant holds text, which sends the case to RegSetString.
        if (auto* n = std::get_if<uint32_t>(&c.stored))
            ASSERT_EQ(RegSetDword(c.key, c.value, *n), 1);
        else
            ASSERT_EQ(RegSetString(c.key, c.value, std::get<std::string>(c.stored)), 1);
        CGamePrefs prefs;
        prefs.Load();
        EXPECT_TRUE(c.check(prefs)) << c.what;
    }
}

// The values must differ from the defaults, or a field that Save or Load skipped would still
// compare equal. Terrain 3, ClockFrame 60 and TimeOfDay 0, for example, stand against the defaults
// 1, 40 and 1.
TEST_F(GamePrefsTest, EveryFieldSurvivesSaveAndLoad) {
    CGamePrefs prefs;
    prefs.soundBits = kSoundEngineNoise;
    prefs.device = 3;
    prefs.videoMode = 0;
    prefs.sound = 0;
    // Mixes switches that are off by default, such as Sun Blinding, with Stars, which is on, and
    // leaves out others that are on, such as Wind. Bits must thus survive in both directions.
    prefs.optionBits = kOptUnlimitedRounds | kOptEasyWeaponHits | kOptIndestructibleAircraft | kOptSunBlinding |
                       kOptAircraftDebris | kOptStars;
    prefs.terrain = 3;
    prefs.groundClutter = 2;
    prefs.protocol = "Internet TCP/IP";
    prefs.joystick = 1;
    prefs.music = 0;
    prefs.tipStartUp = 0;
    prefs.tipFilePos = 1234;
    prefs.tipTimeStamp = "31.12.1997 23:59";
    // The quotes and the non-ASCII byte 0xE9 have to come through the registry file unchanged.
    prefs.callSign = "Ace \"One\" caf\xE9";
    prefs.gameName = "Dogfight";
    prefs.planeColour = 4;
    prefs.reverseRudder = 1;
    prefs.invertHat = 1;
    prefs.prediction = 7;
    prefs.clockFrame = 60;
    prefs.statusFrame = 3;
    prefs.joinTimeout = 9;
    prefs.joystickQueue = 15;
    prefs.weather = 2;
    prefs.timeOfDay = 0;
    prefs.Save();

    Reload();
    CGamePrefs back;
    back.Load();
    EXPECT_EQ(Fields(back), Fields(prefs));
}

TEST_F(GamePrefsTest, RegistryRoutinesAnswerForMissingKeys) {
    EXPECT_EQ(RegGetDword(P, "Weather"), 0xFFFFFFFFu);
    EXPECT_EQ(RegGetString(P, "Callsign", 255), "");
    // The setters answer 1 for success and 0 for failure, the reverse of the registry API, where
    // ERROR_SUCCESS is 0.
    EXPECT_EQ(RegSetDword(P, "Weather", 1), 0) << "the key does not exist";
    EXPECT_EQ(RegSetString(P, "Callsign", "x"), 0);
    EXPECT_FALSE(KeyExists(P)) << "the setters do not create keys";
    MakeKey(P);
    EXPECT_EQ(RegSetDword(P, "Weather", 1), 1);
    EXPECT_EQ(RegGetDword(P, "Weather"), 1u);
    EXPECT_EQ(RegGetDword(P, "Missing"), 0xFFFFFFFFu);
}

TEST_F(GamePrefsTest, ChatMessages) {
    CGamePrefs prefs;
    EXPECT_EQ(prefs.GetChatMessage(1), "");
    prefs.SetChatMessage(1, "Break left!");  // makes the Chat key on its first use
    // A message is cut to 255 characters, the same limit as the call sign.
    prefs.SetChatMessage(8, std::string(300, 'm'));
    EXPECT_EQ(prefs.GetChatMessage(1), "Break left!");
    EXPECT_EQ(prefs.GetChatMessage(8), std::string(255, 'm'));
    EXPECT_EQ(prefs.GetChatMessage(2), "");
    // Reads past CGamePrefs to pin the stored name, which ends in the message number.
    EXPECT_EQ(RegGetString(kChat, "ZevChatMsg1", 255), "Break left!");

    Reload();
    EXPECT_EQ(prefs.GetChatMessage(1), "Break left!");
    // An empty text takes the place of the old one, so a message can be cleared.
    prefs.SetChatMessage(1, "");
    EXPECT_EQ(prefs.GetChatMessage(1), "");
}
