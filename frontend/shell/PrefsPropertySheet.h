// The preference sheet: seven pages over one preferences record.  The
// constructor copies the record into the pages; the caller runs the sheet
// and, after OK, calls CopyToPrefs, which writes back what the user changed
// on the pages (the chat keys and advanced pages write their own values on
// OK).  Fields the user did not touch keep what the record held, even when
// a page had to show them differently (a value out of range, a joystick
// device on a machine without one, options greyed out with no sound).
#pragma once

#include "frontend/host/GamePrefs.h"
#include "frontend/shell/PrefsPages.h"
#include "platform/windows/PropertySheet.h"

#include <string>
#include <vector>

namespace vesk {

class CPrefsPropertySheet : public plat::PropertySheet {
public:
    static constexpr uint32_t kCaption = 104;

    // `transports`: the names of the network transports the network knows
    // (the network page lists them; none leaves the page empty).
    explicit CPrefsPropertySheet(CGamePrefs& prefs, std::vector<std::string> transports = {},
                                 plat::Window* parent = nullptr);

    // Record to pages (the constructor does it) and pages to record.
    void CopyFromPrefs();
    void CopyToPrefs();

    CCombatPage m_combat;
    CGraphicsPage m_graphics;
    CSoundsPage m_sounds;
    CControlsPage m_controls;
    CChatKeysPage m_chatKeys;
    CNetSettingsPage m_netSettings;
    CNetworkPage m_network;

private:
    CGamePrefs& prefs_;
};

} // namespace vesk
