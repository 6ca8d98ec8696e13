/*
 * Runs a small main menu whose buttons open modal screens or start a training flight, and supplies
 * that menu to the host as its main window. Clicks arrive in OnCommand, which calls one method per
 * button. The menu owns the load-out that its screen edits and that flights are given, while the
 * preferences, network and audio belong to the application object, whose instance may be null. The
 * program ends through a posted quit message, not by ending the dialog.
 */
#include "frontend/shell/StandInShell.h"

#include "frontend/host/Audio.h"
#include "frontend/host/HostStrings.h"
#include "frontend/host/Network.h"
#include "frontend/host/LoadOut.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/LoadOutDlg.h"
#include "frontend/shell/MapDlg.h"
#include "frontend/shell/PrefsPropertySheet.h"
#include "frontend/shell/SplashWindow.h"
#include "frontend/shell/TipOfDayDlg.h"
#include "platform/windows/Desktop.h"

#include <filesystem>

namespace vesk {

namespace {

// Builds the dialog in code instead of loading a resource. Rectangles are left, top, right,
// bottom: the first three buttons are 120 wide, centred in 160 by starting at 20, and stand 26
// apart. Keyboard tabbing follows the order in which items are pushed.
plat::DialogTemplate MenuTemplate() {
    plat::DialogTemplate t;
    t.style = plat::WS_POPUP | plat::WS_CAPTION | plat::DS_CENTER;
    t.rect = {0, 0, 160, 114};
    t.title = AppTitle();
    auto button = [](uint16_t id, plat::Rect r, const char* text, uint32_t style) {
        plat::DialogItemTemplate it;
        it.className = "BUTTON";
        it.id = id;
        it.style = plat::WS_VISIBLE | plat::WS_TABSTOP | style;
        it.rect = r;
        it.text = text;
        return it;
    };
    t.items.push_back(button(CStandInMainMenu::kTrainingButton, {20, 10, 140, 28}, "&Fly a training mission",
                             plat::BS_DEFPUSHBUTTON));
    t.items.push_back(button(CStandInMainMenu::kPreferencesButton, {20, 36, 140, 54}, "&Preferences",
                             plat::BS_PUSHBUTTON));
    t.items.push_back(button(CStandInMainMenu::kLoadOutButton, {20, 62, 140, 80}, "&Load-out",
                             plat::BS_PUSHBUTTON));
    t.items.push_back(button(CStandInMainMenu::kQuitButton, {50, 88, 110, 104}, "&Quit", plat::BS_PUSHBUTTON));
    return t;
}

} // namespace

std::string FindDataBase(const std::string& missionsFolder, const std::string& programDirectory,
                         const std::string& name) {
    std::error_code error;
    const std::string inMissions = missionsFolder + "/" + name;
    // With an empty folder the joined path would be "/" plus the name, at the root of the disk,
    // hence the first test. The error_code form of exists reports failure as false instead of
    // throwing, so a folder that cannot be read falls through to the program directory.
    if (!missionsFolder.empty() && std::filesystem::exists(inMissions, error)) return inMissions;
    // This path is returned without a check, so the caller can get the name of a file that is not
    // there.
    return programDirectory + "/" + name;
}

CStandInMainMenu::CStandInMainMenu() : plat::Dialog(MenuTemplate()) { SetDefID(kTrainingButton); }

bool CStandInMainMenu::OnInitDialog() {
    const bool focusFirst = plat::Dialog::OnInitDialog();
    // The splash picture is a screen's size: laid from the screen's top-left
    // corner (the splash stands 3, 1 right of and below the place it is given),
    // wherever this small menu stands.
    const plat::Rect r = GetWindowRect();
    // Splashes are off until this call, and ShowSplashScreen would return at once without it.
    CSplashWindow::EnableSplashScreen(true);
    CSplashWindow::ShowSplashScreen(this, kSplashPicture, true, -r.left - 3, -r.top - 1);
    return focusFirst;
}

bool CStandInMainMenu::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    // The low word is the control's id and the high word its notification; other notifications
    // from these buttons go on to the base class.
    if (plat::HiWord(wp) == plat::BN_CLICKED && plat::LoWord(wp) == kTrainingButton) {
        FlyTraining();
        return true;
    }
    if (plat::HiWord(wp) == plat::BN_CLICKED && plat::LoWord(wp) == kPreferencesButton) {
        EditPreferences();
        return true;
    }
    if (plat::HiWord(wp) == plat::BN_CLICKED && plat::LoWord(wp) == kLoadOutButton) {
        EditLoadOut();
        return true;
    }
    if (plat::HiWord(wp) == plat::BN_CLICKED && plat::LoWord(wp) == kQuitButton) {
        plat::PostQuitMessage(0);
        return true;
    }
    return plat::Dialog::OnCommand(wp, lp);
}

void CStandInMainMenu::EditPreferences() {
    CZevVeskApp* app = CZevVeskApp::Instance();
    if (!app) return;
    CGamePrefs& prefs = app->Prefs();
    CNetwork* network = app->Network();
    // Without a network the list is empty, and the sheet still opens for the other pages.
    CPrefsPropertySheet sheet(prefs, network ? network->TransportNames() : std::vector<std::string>{}, this);
    if (sheet.DoModal() != plat::IDOK) return;
    // The sheet does not copy its pages back by itself, so this must come before the lines below,
    // which read the new values from prefs.
    sheet.CopyToPrefs();
    if (!prefs.music) app->MusicOff();
    else if (CAudio* audio = app->Audio(); audio && !audio->IsPlaying(1)) app->MusicOn();
    if (network) network->SelectTransportByName(prefs.GetProtocol());
}

// Esc on the main menu does not close it; Quit does, and so does closing the
// program's window.
void CStandInMainMenu::OnCancel() {}
void CStandInMainMenu::OnClose() { plat::PostQuitMessage(0); }

void CStandInMainMenu::FlyTraining() {
    CZevVeskApp* app = CZevVeskApp::Instance();
    const std::string missions = app ? app->MissionsFolder() : std::string();
    const std::string program = app ? app->ProgramDirectory() : std::string(".");
    // The run is given pointers to the mission, the map and the menu's load-out. Mission and map
    // are declared before it so that they are destroyed after it. With no application the missions
    // folder is empty and the program directory is ".", so both data bases are taken from the
    // current directory.
    CMission mission(kTrainingMission, FindDataBase(missions, program, kTrainingTerrainDB),
                     FindDataBase(missions, program, kTrainingModelsDB));
    CMapDlg map(0, this);  // the first training map
    CSimulation run(&mission, &loadOut_, false, false);
    if (run.Start(&map, false, std::string())) run.RunLoop();
    // Reached whether or not the run started, so the menu is made active again in both cases.
    SetActiveWindow();
}

void CStandInMainMenu::EditLoadOut() {
    CLoadOutDlg dlg(this);
    dlg.m_loadOut = loadOut_;
    if (dlg.DoModal() == plat::IDOK) loadOut_ = dlg.m_loadOut;
}

void CStandInShell::ShowStartupTip(plat::Window* parent) {
    CZevVeskApp* app = CZevVeskApp::Instance();
    // Made only to be shown: a tip dialog that is built reads a tip and moves
    // the saved position past it, which would skip a tip nobody saw.
    if (!app || !app->Prefs().tipStartUp) return;
    // When this leaves scope its destructor saves how far the tips file has been read.
    CTipOfDayDlg tip(app->Prefs(), parent);
    if (tip.m_bStartup) tip.DoModal();
}

std::unique_ptr<plat::Window> CStandInShell::CreateMainDialog() {
    auto menu = std::make_unique<CStandInMainMenu>();
    if (!menu->Create(nullptr)) return nullptr;
    // The menu is created first and hidden afterwards; the caller receives ownership and decides
    // when to show it.
    menu->ShowWindow(plat::SW_HIDE);
    return menu;
}

} // namespace vesk
