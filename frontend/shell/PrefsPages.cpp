/*
 * Carries settings between member fields and dialog controls, and notes which controls the user
 * acted on. A notification enters through OnCommand, which marks the control's id and then hands
 * it to the page's OnControl. Check boxes and radios are read back by FromControls when a page is
 * left or confirmed, while list choices are stored by OnControl as they are made. Pages with lists
 * fill them before calling the shared OnInitDialog, because that calls ToControls, which selects
 * entries. The chat and advanced network pages keep no fields of their own: their OnOK writes
 * touched edits straight into the preferences record.
 */
#include "frontend/shell/PrefsPages.h"

#include "platform/input/Joystick.h"
#include "platform/windows/Button.h"
#include "platform/windows/ComboBox.h"
#include "platform/windows/Edit.h"
#include "platform/windows/ListBox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vesk {

// ---- What the pages share ---------------------------------------------------------

bool CPrefsPage::OnInitDialog() {
    plat::PropertyPage::OnInitDialog();
    ToControls();
    opened_ = true;
    return true;
}

bool CPrefsPage::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    uint32_t id = plat::LoWord(wp), code = plat::HiWord(wp);
    // BN_CLICKED, CBN_SELCHANGE and LBN_SELCHANGE share the code 0 or 1;
    // EN_CHANGE comes from the edits.
    bool user = code == plat::BN_CLICKED || code == plat::CBN_SELCHANGE || code == plat::EN_CHANGE;
    // A nonzero lp means the message came from a control, not a menu or accelerator. Other codes,
    // such as focus changes, go to the base class and mark nothing.
    if (user && lp) {
        MarkTouched(id);
        OnControl(id, code);
        return true;
    }
    return plat::PropertyPage::OnCommand(wp, lp);
}

bool CPrefsPage::OnKillActive() {
    FromControls();
    return true;
}

void CPrefsPage::OnOK() { FromControls(); }

// A missing control, or one that is not a button, reads as 0.
int CPrefsPage::GetCheck(uint32_t id) const {
    auto* b = dynamic_cast<plat::Button*>(GetDlgItem(id));
    return b && b->GetCheck() ? 1 : 0;
}

void CPrefsPage::SetCheck(uint32_t id, int check) {
    if (auto* b = dynamic_cast<plat::Button*>(GetDlgItem(id))) b->SetCheck(check ? 1 : 0);
}

void CPrefsPage::Enable(uint32_t id, bool on) {
    if (plat::Window* w = GetDlgItem(id)) w->EnableWindow(on);
}

// ---- Combat -------------------------------------------------------------------------

void CCombatPage::ToControls() {
    for (size_t i = 0; i < kChecks.size(); ++i) SetCheck(kChecks[i], checks[i]);
}

void CCombatPage::FromControls() {
    for (size_t i = 0; i < kChecks.size(); ++i) checks[i] = GetCheck(kChecks[i]);
}

// ---- Graphics -------------------------------------------------------------------------

bool CGraphicsPage::OnInitDialog() {
    struct List {
        uint32_t id;
        std::vector<const char*> entries;
    } lists[] = {{kTerrain, {"Near", "Medium", "Far"}},
                 {kClutter, {"None", "Near", "Far"}},
                 {kScreenSize, {"640x480", "1024x768"}}};
    // Entries go in by ascending field value, so a list index is the terrain or clutter value
    // itself.
    for (const List& l : lists)
        if (auto* c = dynamic_cast<plat::ComboBox*>(GetDlgItem(l.id)))
            for (const char* e : l.entries) c->AddString(e);
    return CPrefsPage::OnInitDialog();
}

void CGraphicsPage::ToControls() {
    auto select = [this](uint32_t id, int entry) {
        // Only the display is clamped: a terrain of 5 selects entry 2, "Far", while the field
        // stays 5 until the user picks an entry.
        if (auto* c = dynamic_cast<plat::ComboBox*>(GetDlgItem(id))) c->SetCurSel(std::clamp(entry, 0, c->GetCount() - 1));
    };
    select(kTerrain, terrain);
    select(kClutter, clutter);
    select(kScreenSize, videoMode == 3 ? 1 : 0);
    for (size_t i = 0; i < kChecks.size(); ++i) SetCheck(kChecks[i], checks[i]);
}

// The lists are deliberately not read here. Their shown entry may be a clamped one, and taking it
// back would alter a value the user never changed.
void CGraphicsPage::FromControls() {
    for (size_t i = 0; i < kChecks.size(); ++i) checks[i] = GetCheck(kChecks[i]);
}

void CGraphicsPage::OnControl(uint32_t id, uint32_t code) {
    if (code != plat::CBN_SELCHANGE) return;
    auto* c = dynamic_cast<plat::ComboBox*>(GetDlgItem(id));
    if (!c) return;
    int sel = c->GetCurSel();
    // The entry index is the value for the first two lists; the screen size maps entry 1 to mode 3
    // and any other to mode 1, the reverse of ToControls.
    if (id == kTerrain) terrain = sel;
    else if (id == kClutter) clutter = sel;
    else if (id == kScreenSize) videoMode = sel == 1 ? 3 : 1;
}

// ---- Sounds ------------------------------------------------------------------------------

void CSoundsPage::EnableOptions(bool on) {
    for (uint32_t id : {kTurbofans, kOtherSounds, kMusic}) {
        // Turning the options on only enables the boxes; their ticks stay as they are.
        if (!on) SetCheck(id, 0);
        Enable(id, on);
    }
}

void CSoundsPage::ToControls() {
    SetCheck(kNoSound, sound == 0);
    SetCheck(kSound, sound != 0);
    SetCheck(kTurbofans, turbofans);
    SetCheck(kOtherSounds, otherSounds);
    SetCheck(kMusic, music);
    // Must follow the SetCheck calls above, since it clears the boxes they ticked. With sound 0
    // and music 1 the music box shows empty, and the next FromControls sets music to 0.
    if (sound == 0) EnableOptions(false);
}

void CSoundsPage::FromControls() {
    sound = GetCheck(kSound);
    turbofans = GetCheck(kTurbofans);
    otherSounds = GetCheck(kOtherSounds);
    music = GetCheck(kMusic);
}

void CSoundsPage::OnControl(uint32_t id, uint32_t code) {
    if (code != plat::BN_CLICKED || (id != kNoSound && id != kSound)) return;
    // Choosing either radio sets what the three boxes show (cleared with no
    // sound, and they stay cleared until ticked again).
    EnableOptions(id == kSound);
    // These boxes may have been cleared without a click of their own, so they are marked here. The
    // other radio is marked too, so that either id tells that the sound choice was touched.
    for (uint32_t box : {kTurbofans, kOtherSounds, kMusic}) MarkTouched(box);
    MarkTouched(id == kSound ? kNoSound : kSound);
}

// ---- Controls ------------------------------------------------------------------------------

bool CControlsPage::OnInitDialog() {
    anyJoystick_ = false;
    if (auto* list = dynamic_cast<plat::ComboBox*>(GetDlgItem(kJoystickList))) {
        plat::JoystickSystem& js = plat::CurrentJoysticks();
        for (int i = 0; i < kMaxJoysticks; ++i) {
            plat::JoyCaps caps;
            // Numbers that do not answer are skipped, so list positions and joystick numbers can
            // differ. If only 0 and 2 answer, the list holds "Joystick 1" and "Joystick 3" with
            // item data 0 and 2.
            if (!js.GetCaps(uint32_t(i), caps)) continue;
            char text[32];
            std::snprintf(text, sizeof text, "Joystick %d", i + 1);
            int at = list->AddString(text);
            list->SetItemData(at, uintptr_t(i));
            anyJoystick_ = true;
        }
    }
    if (!anyJoystick_) {
        Enable(kJoystickRadio, false);
        // A stored joystick is shown as the mouse (and kept unless the user chooses).
        if (device == 2) device = 0;
    }
    return CPrefsPage::OnInitDialog();
}

void CControlsPage::EnableJoystick(bool on) {
    for (uint32_t id : {kJoystickList, kCalibrate, kReverseRudder, kInvertHat}) Enable(id, on);
}

void CControlsPage::ToControls() {
    SetCheck(kMouse, device == 0);
    SetCheck(kKeyboard, device == 1);
    SetCheck(kJoystickRadio, device == 2);
    if (auto* list = dynamic_cast<plat::ComboBox*>(GetDlgItem(kJoystickList))) {
        // Cleared first, so a stored joystick that is not in the list leaves nothing selected.
        list->SetCurSel(-1);
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItemData(i) == uintptr_t(uint32_t(joystick))) list->SetCurSel(i);
    }
    SetCheck(kReverseRudder, reverseRudder);
    SetCheck(kInvertHat, invertHat);
    EnableJoystick(device == 2);
}

void CControlsPage::FromControls() {
    // With no radio checked the device falls back to 0, the mouse. The joystick number is not read
    // here, as OnControl keeps it.
    device = GetCheck(kJoystickRadio) ? 2 : GetCheck(kKeyboard) ? 1 : 0;
    reverseRudder = GetCheck(kReverseRudder);
    invertHat = GetCheck(kInvertHat);
}

void CControlsPage::OnControl(uint32_t id, uint32_t code) {
    if (id == kMouse || id == kKeyboard || id == kJoystickRadio) {
        EnableJoystick(id == kJoystickRadio);
        // The mouse radio's id stands for the whole group: choosing the keyboard marks both
        // kKeyboard and kMouse, so one id tells whether the device was touched.
        MarkTouched(kMouse);
    } else if (id == kJoystickList && code == plat::CBN_SELCHANGE) {
        auto* list = dynamic_cast<plat::ComboBox*>(GetDlgItem(kJoystickList));
        // Takes the number stored with the entry, not its position in the list.
        if (list && list->GetCurSel() >= 0) joystick = int32_t(list->GetItemData(list->GetCurSel()));
    } else if (id == kCalibrate && calibrate) {
        calibrate();
    }
}

// ---- Network ------------------------------------------------------------------------------

bool CNetworkPage::OnInitDialog() {
    if (auto* list = dynamic_cast<plat::ListBox*>(GetDlgItem(kTransports)); list && !transports.empty()) {
        for (const std::string& t : transports) list->AddString(t);
        // A protocol that is not among the transports shows the first entry, but the field keeps
        // its text until the user selects one.
        int at = 0;
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetText(i) == protocol) {
                at = i;
                break;
            }
        list->SetCurSel(at);
    }
    return CPrefsPage::OnInitDialog();
}

void CNetworkPage::OnControl(uint32_t id, uint32_t code) {
    if (id != kTransports || code != plat::LBN_SELCHANGE) return;
    auto* list = dynamic_cast<plat::ListBox*>(GetDlgItem(kTransports));
    if (list && list->GetCurSel() >= 0) protocol = list->GetText(list->GetCurSel());
}

// ---- Chat keys -------------------------------------------------------------------------------

bool CChatKeysPage::OnInitDialog() {
    CPrefsPage::OnInitDialog();
    for (int i = 0; i < kMessages; ++i)
        if (auto* e = dynamic_cast<plat::Edit*>(GetDlgItem(kFirstEdit + uint32_t(i)))) {
            // Messages are numbered from 1 and edits from 0, so the edit with id 1136 holds
            // message 1.
            e->SetWindowText(prefs_.GetChatMessage(i + 1));
            e->SetLimitText(kMaxLength);
        }
    return true;
}

void CChatKeysPage::OnOK() {
    for (int i = 0; i < kMessages; ++i) {
        uint32_t id = kFirstEdit + uint32_t(i);
        // A page that was never opened has no touched ids and so writes nothing.
        if (!Touched(id)) continue;
        if (plat::Window* e = GetDlgItem(id)) prefs_.SetChatMessage(i + 1, e->GetWindowText());
    }
}

// ---- Advanced settings ------------------------------------------------------------------------

int32_t CNetSettingsPage::ReadNumber(const std::string& text) {
    // Reading stops at the first character that is not a digit: " -12ab" gives -12, and a lone
    // sign gives 0. The casts to uint8_t matter because the character tests are undefined for
    // negative values.
    size_t i = 0;
    while (i < text.size() && std::isspace(uint8_t(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    // Capping at 2 to the 32nd on each step keeps a long digit string from overflowing v.
    // "99999999999" stays at the cap and is then clamped to 2147483647.
    for (; i < text.size() && std::isdigit(uint8_t(text[i])); ++i) v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(1) << 32);
    v = negative ? -v : v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

namespace {
// One row ties an edit to its record member, the number of characters it accepts and its default.
// Showing, resetting and saving all loop over the table, so a new row is covered by all three.
struct NetField {
    uint32_t id;
    int32_t CGamePrefs::*field;
    int limit;
    int32_t byDefault;
};
constexpr NetField kNetFields[] = {
    {CNetSettingsPage::kClockFrame, &CGamePrefs::clockFrame, 2, 40},
    {CNetSettingsPage::kStatusFrame, &CGamePrefs::statusFrame, 2, 1},
    {CNetSettingsPage::kPrediction, &CGamePrefs::prediction, 2, 5},
    {CNetSettingsPage::kJoinTimeout, &CGamePrefs::joinTimeout, 1, 2},
    {CNetSettingsPage::kJoystickQueue, &CGamePrefs::joystickQueue, 2, 4},
};
} // namespace

bool CNetSettingsPage::OnInitDialog() {
    CPrefsPage::OnInitDialog();
    for (const NetField& f : kNetFields)
        if (auto* e = dynamic_cast<plat::Edit*>(GetDlgItem(f.id))) {
            // A local copy is adjusted, not the record: a stored queue of 20 shows as 15 and
            // remains 20 unless the edit is touched.
            int32_t v = prefs_.*f.field;
            // The queue is shown within the range it is kept in.
            if (f.id == kJoystickQueue) v = std::clamp(v, 1, 15);
            e->SetWindowText(std::to_string(v));
            e->SetLimitText(f.limit);
        }
    return true;
}

void CNetSettingsPage::OnControl(uint32_t id, uint32_t code) {
    if (id != kDefaults || code != plat::BN_CLICKED) return;
    for (const NetField& f : kNetFields) {
        if (plat::Window* e = GetDlgItem(f.id)) e->SetWindowText(std::to_string(f.byDefault));
        // The record is not changed here; marking each edit makes OnOK store the defaults now
        // shown.
        MarkTouched(f.id);
    }
}

void CNetSettingsPage::OnOK() {
    for (const NetField& f : kNetFields) {
        if (!Touched(f.id)) continue;
        plat::Window* e = GetDlgItem(f.id);
        if (!e) continue;
        int32_t v = ReadNumber(e->GetWindowText());
        // The queue is forced into 1 to 15, so "0" is stored as 1 and "40" as 15. The other fields
        // take the number as read, and an emptied edit stores 0.
        if (f.id == kJoystickQueue) v = std::clamp(v, 1, 15);
        prefs_.*f.field = v;
    }
}

} // namespace vesk
