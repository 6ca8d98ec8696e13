#include "frontend/shell/StandInShell.h"

#include "frontend/host/HostStrings.h"
#include "frontend/host/LoadOut.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/ZevVeskApp.h"
#include "platform/windows/Desktop.h"

#include <filesystem>

namespace vesk {

namespace {

plat::DialogTemplate MenuTemplate() {
    plat::DialogTemplate t;
    t.style = plat::WS_POPUP | plat::WS_CAPTION | plat::DS_CENTER;
    t.rect = {0, 0, 160, 64};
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
    t.items.push_back(button(CStandInMainMenu::kTrainingButton, {20, 10, 140, 28}, "Fly a training mission",
                             plat::BS_DEFPUSHBUTTON));
    t.items.push_back(button(plat::IDCANCEL, {50, 36, 110, 52}, "Quit", plat::BS_PUSHBUTTON));
    return t;
}

} // namespace

std::string FindDataBase(const std::string& missionsFolder, const std::string& programDirectory,
                         const std::string& name) {
    std::error_code error;
    const std::string inMissions = missionsFolder + "/" + name;
    if (!missionsFolder.empty() && std::filesystem::exists(inMissions, error)) return inMissions;
    return programDirectory + "/" + name;
}

CStandInMainMenu::CStandInMainMenu() : plat::Dialog(MenuTemplate()) { SetDefID(kTrainingButton); }

bool CStandInMainMenu::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    if (plat::LoWord(wp) == kTrainingButton) {
        FlyTraining();
        return true;
    }
    return plat::Dialog::OnCommand(wp, lp);
}

void CStandInMainMenu::OnCancel() { plat::PostQuitMessage(0); }

void CStandInMainMenu::FlyTraining() {
    CZevVeskApp* app = CZevVeskApp::Instance();
    const std::string missions = app ? app->MissionsFolder() : std::string();
    const std::string program = app ? app->ProgramDirectory() : std::string(".");
    CMission mission(kTrainingMission, FindDataBase(missions, program, kTrainingTerrainDB),
                     FindDataBase(missions, program, kTrainingModelsDB));
    const CLoadOut loadOut;
    CSimulation run(&mission, &loadOut, false, false);
    if (run.Start(nullptr, false, std::string())) run.RunLoop();
    SetActiveWindow();
}

std::unique_ptr<plat::Window> CStandInShell::CreateMainDialog() {
    auto menu = std::make_unique<CStandInMainMenu>();
    if (!menu->Create(nullptr)) return nullptr;
    menu->ShowWindow(plat::SW_HIDE);
    return menu;
}

} // namespace vesk
