// The pages of the preference sheet.  Each works on fields of its own that
// the sheet fills from the preferences record before the sheet opens and
// reads back after OK.  A page that is opened shows its fields in its
// controls (values out of range are shown as the nearest choice) and takes
// them back when it is left and on OK.  A page remembers which fields the
// user touched: the sheet writes back only those, so that confirming
// without a change leaves the record exactly as it was, whatever it held.
#pragma once

#include "frontend/host/GamePrefs.h"
#include "platform/windows/PropertySheet.h"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// What the pages share: the touched controls, check box and list helpers.
class CPrefsPage : public plat::PropertyPage {
public:
    using plat::PropertyPage::PropertyPage;
    // Whether the user acted on the control of that id since the sheet opened.
    bool Touched(uint32_t id) const { return touched_.count(id) != 0; }
    bool WasOpened() const { return opened_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    bool OnKillActive() override;
    void OnOK() override;
    // Fields to controls (when opened) and back (when left, on OK).
    virtual void ToControls() {}
    virtual void FromControls() {}
    // A notification from a control the user acted on.
    virtual void OnControl(uint32_t /*id*/, uint32_t /*code*/) {}
    void MarkTouched(uint32_t id) { touched_.insert(id); }

    int GetCheck(uint32_t id) const;
    void SetCheck(uint32_t id, int check);
    void Enable(uint32_t id, bool on);

private:
    std::set<uint32_t> touched_;
    bool opened_ = false;
};

class CCombatPage : public CPrefsPage {
public:
    static constexpr uint32_t kTemplate = 190;
    enum : uint32_t { kWind = 1028, kSun = 1029, kBlackouts = 1030, kMidAir = 1031, kEasyAiming = 1032,
                      kUnlimited = 1033, kIndestructible = 1034 };
    static constexpr std::array<uint32_t, 7> kChecks{kWind, kSun, kBlackouts, kMidAir, kEasyAiming, kUnlimited,
                                                     kIndestructible};
    CCombatPage() : CPrefsPage(kTemplate) {}
    std::array<int, 7> checks{};  // in the order of kChecks

protected:
    void ToControls() override;
    void FromControls() override;
};

class CGraphicsPage : public CPrefsPage {
public:
    static constexpr uint32_t kTemplate = 192;
    enum : uint32_t { kTerrain = 1050, kClutter = 1051, kScreenSize = 1052, kHaze = 1039, kClouds = 1040,
                      kStars = 1041, kOrdnance = 1042, kComplexity = 1043, kDebris = 1044, kSnapView = 1045 };
    static constexpr std::array<uint32_t, 7> kChecks{kHaze, kClouds, kStars, kOrdnance, kComplexity, kDebris, kSnapView};
    CGraphicsPage() : CPrefsPage(kTemplate) {}
    int terrain = 0;     // list entries 0 to 2
    int clutter = 0;
    int videoMode = 1;   // the value: 1 (640 by 480) or 3 (1024 by 768)
    std::array<int, 7> checks{};

protected:
    bool OnInitDialog() override;
    void ToControls() override;
    void FromControls() override;
    void OnControl(uint32_t id, uint32_t code) override;
};

class CSoundsPage : public CPrefsPage {
public:
    static constexpr uint32_t kTemplate = 191;
    enum : uint32_t { kNoSound = 1038, kSound = 1037, kTurbofans = 1035, kOtherSounds = 1036, kMusic = 1134 };
    CSoundsPage() : CPrefsPage(kTemplate) {}
    int sound = 1;  // radio index: 0 no sound, 1 sound
    int turbofans = 0, otherSounds = 0, music = 0;

protected:
    void ToControls() override;
    void FromControls() override;
    void OnControl(uint32_t id, uint32_t code) override;

private:
    void EnableOptions(bool on);
};

class CControlsPage : public CPrefsPage {
public:
    static constexpr uint32_t kTemplate = 193;
    enum : uint32_t { kMouse = 1124, kKeyboard = 1054, kJoystickRadio = 1126, kJoystickList = 1128,
                      kCalibrate = 1086, kReverseRudder = 1135, kInvertHat = 1136 };
    static constexpr int kMaxJoysticks = 16;
    CControlsPage() : CPrefsPage(kTemplate) {}
    int device = 0;      // radio index: 0 mouse, 1 keyboard, 2 joystick
    int32_t joystick = 0;
    int reverseRudder = 0, invertHat = 0;
    // What "Calibrate Joystick..." runs (nothing when unset: there is no
    // system calibration program to start here).
    std::function<void()> calibrate;

protected:
    bool OnInitDialog() override;
    void ToControls() override;
    void FromControls() override;
    void OnControl(uint32_t id, uint32_t code) override;

private:
    void EnableJoystick(bool on);
    bool anyJoystick_ = false;
};

class CNetworkPage : public CPrefsPage {
public:
    static constexpr uint32_t kTemplate = 230;
    enum : uint32_t { kTransports = 1067 };
    CNetworkPage() : CPrefsPage(kTemplate) {}
    std::vector<std::string> transports;  // the names the network knows
    std::string protocol;

protected:
    bool OnInitDialog() override;
    void OnControl(uint32_t id, uint32_t code) override;
};

// The eight preset chat messages, read from the registry when the page
// opens and written back on OK (only those the user edited).
class CChatKeysPage : public CPrefsPage {
public:
    static constexpr uint32_t kTemplate = 249;
    static constexpr uint32_t kFirstEdit = 1136;  // 1136 to 1143: Ctrl-F1 to Ctrl-F8
    static constexpr int kMessages = 8;
    static constexpr int kMaxLength = 40;
    explicit CChatKeysPage(CGamePrefs& prefs) : CPrefsPage(kTemplate), prefs_(prefs) {}

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CGamePrefs& prefs_;
};

// The advanced network settings, read from the record when the page opens
// and written into it on OK (only those the user edited).
class CNetSettingsPage : public CPrefsPage {
public:
    static constexpr uint32_t kTemplate = 250;
    enum : uint32_t { kClockFrame = 1137, kStatusFrame = 1138, kPrediction = 1139, kJoinTimeout = 1140,
                      kJoystickQueue = 1141, kDefaults = 1086 };
    explicit CNetSettingsPage(CGamePrefs& prefs) : CPrefsPage(kTemplate), prefs_(prefs) {}

    // A decimal number as the page reads its edits: leading blanks, a sign
    // and digits; 0 when there are none.
    static int32_t ReadNumber(const std::string& text);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(uint32_t id, uint32_t code) override;

private:
    CGamePrefs& prefs_;
};

} // namespace vesk
