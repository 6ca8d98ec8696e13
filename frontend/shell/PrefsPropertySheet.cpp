/*
 * Translates between the packed fields of a CGamePrefs record and the plain integers that the
 * property pages edit. Two tables pair check boxes with option bits by position, and Ticked and
 * Store apply the same table entry in opposite directions. Loading may clamp or substitute a value
 * for display, so storing asks Touched before it writes a field back.
 */
#include "frontend/shell/PrefsPropertySheet.h"

#include "platform/base/Resources.h"

#include <algorithm>

namespace vesk {
namespace {

// The option bits behind the check boxes, with the sense of each: ticked
// when the bit is set, or when it is clear.
struct OptionBox {
    uint32_t bit;
    bool tickedWhenSet;
};
// The order must match CCombatPage::kChecks, because one index picks the box's value, its control
// id and its entry here. The same holds for kGraphicsBits and CGraphicsPage::kChecks.
constexpr OptionBox kCombatBits[] = {
    {kOptWind, false},           {kOptSunBlinding, false},     {kOptBlackouts, false},
    {kOptMidAirCollisions, false}, {kOptEasyWeaponHits, true}, {kOptUnlimitedRounds, true},
    {kOptIndestructibleAircraft, true},
};
constexpr OptionBox kGraphicsBits[] = {
    {kOptHaze, true},           {kOptClouds, true},         {kOptStars, true},       {kOptVisibleOrdnance, true},
    {kOptHighComplexity, true}, {kOptAircraftDebris, false}, {kOptSnapView, false},
};
// These stop the build when a table and its page differ in length; two entries in the wrong order
// still compile.
static_assert(std::size(kCombatBits) == CCombatPage::kChecks.size());
static_assert(std::size(kGraphicsBits) == CGraphicsPage::kChecks.size());

// For kOptWind, ticked when clear: a set bit compares true with false and gives 0, a clear bit
// gives 1.
int Ticked(uint32_t word, const OptionBox& o) { return ((word & o.bit) != 0) == o.tickedWhenSet ? 1 : 0; }

// The inverse of Ticked: ticking kOptWind makes `set` false, so its bit is cleared and the other
// bits of the word stay.
void Store(uint32_t& word, const OptionBox& o, int ticked) {
    bool set = (ticked != 0) == o.tickedWhenSet;
    word = set ? (word | o.bit) : (word & ~o.bit);
}

int DeviceIndex(uint8_t device) {
    // 1 mouse, 2 keyboard, 3 (or 4) joystick; anything else shows as the mouse.
    if (device == 2) return 1;
    // Device 4 shares entry 2 with device 3, so it cannot be told apart on the way back:
    // CopyToPrefs stores entry 2 as 3.
    if (device == 3 || device == 4) return 2;
    return 0;
}

} // namespace

// The two pages that take the record get the parameter, not prefs_, which is declared after them
// and so is not yet bound. The sheet keeps a reference, so the record must outlive it.
CPrefsPropertySheet::CPrefsPropertySheet(CGamePrefs& prefs, std::vector<std::string> transports, plat::Window* parent)
    : plat::PropertySheet(plat::LoadString(kCaption), parent), m_chatKeys(prefs), m_netSettings(prefs), prefs_(prefs) {
    m_network.transports = std::move(transports);
    for (plat::PropertyPage* p : std::initializer_list<plat::PropertyPage*>{
             &m_combat, &m_graphics, &m_sounds, &m_controls, &m_chatKeys, &m_netSettings, &m_network})
        AddPage(p);
    CopyFromPrefs();
}

void CPrefsPropertySheet::CopyFromPrefs() {
    const CGamePrefs& p = prefs_;
    for (size_t i = 0; i < m_combat.checks.size(); ++i) m_combat.checks[i] = Ticked(p.optionBits, kCombatBits[i]);
    for (size_t i = 0; i < m_graphics.checks.size(); ++i) m_graphics.checks[i] = Ticked(p.optionBits, kGraphicsBits[i]);
    // Levels 1 to 3 are entries 0 to 2; others show as the nearest.
    m_graphics.terrain = std::clamp(int(p.terrain) - 1, 0, 2);
    // A stored 0 gives -1 and is raised to 0; a stored 7 gives 6 and is lowered to 2.
    m_graphics.clutter = std::clamp(int(p.groundClutter) - 1, 0, 2);
    m_graphics.videoMode = p.videoMode == 3 ? 3 : 1;
    m_sounds.sound = p.sound != 0 ? 1 : 0;
    m_sounds.turbofans = (p.soundBits & kSoundEngineNoise) ? 1 : 0;
    m_sounds.otherSounds = (p.soundBits & kSoundEffects) ? 1 : 0;
    m_sounds.music = p.music != 0 ? 1 : 0;
    m_controls.device = DeviceIndex(p.device);
    m_controls.joystick = p.joystick;
    m_controls.reverseRudder = p.reverseRudder != 0 ? 1 : 0;
    m_controls.invertHat = p.invertHat != 0 ? 1 : 0;
    m_network.protocol = p.GetProtocol();
}

void CPrefsPropertySheet::CopyToPrefs() {
    CGamePrefs& p = prefs_;
    for (size_t i = 0; i < m_combat.checks.size(); ++i)
        if (m_combat.Touched(CCombatPage::kChecks[i])) Store(p.optionBits, kCombatBits[i], m_combat.checks[i]);
    for (size_t i = 0; i < m_graphics.checks.size(); ++i)
        if (m_graphics.Touched(CGraphicsPage::kChecks[i])) Store(p.optionBits, kGraphicsBits[i], m_graphics.checks[i]);
    if (m_graphics.Touched(CGraphicsPage::kTerrain)) p.terrain = uint8_t(m_graphics.terrain + 1);
    if (m_graphics.Touched(CGraphicsPage::kClutter)) p.groundClutter = uint8_t(m_graphics.clutter + 1);
    if (m_graphics.Touched(CGraphicsPage::kScreenSize)) p.videoMode = uint8_t(m_graphics.videoMode);
    // Two controls share this one value, so a touch on either counts.
    if (m_sounds.Touched(CSoundsPage::kNoSound) || m_sounds.Touched(CSoundsPage::kSound)) p.sound = uint8_t(m_sounds.sound);
    auto soundBit = [&p](uint32_t bit, int on) { p.soundBits = on ? (p.soundBits | bit) : (p.soundBits & ~bit); };
    if (m_sounds.Touched(CSoundsPage::kTurbofans)) soundBit(kSoundEngineNoise, m_sounds.turbofans);
    if (m_sounds.Touched(CSoundsPage::kOtherSounds)) soundBit(kSoundEffects, m_sounds.otherSounds);
    if (m_sounds.Touched(CSoundsPage::kMusic)) p.music = m_sounds.music;
    // Entries 0 to 2 go back as devices 1 to 3.
    if (m_controls.Touched(CControlsPage::kMouse)) p.device = uint8_t(m_controls.device + 1);
    if (m_controls.Touched(CControlsPage::kJoystickList)) p.joystick = m_controls.joystick;
    if (m_controls.Touched(CControlsPage::kReverseRudder)) p.reverseRudder = m_controls.reverseRudder;
    if (m_controls.Touched(CControlsPage::kInvertHat)) p.invertHat = m_controls.invertHat;
    if (m_network.Touched(CNetworkPage::kTransports)) p.SetProtocol(m_network.protocol);
}

} // namespace vesk
