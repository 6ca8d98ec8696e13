// Stand-ins for the shell's screens until they exist: a small main menu that
// starts the first training mission (mission 18 on the training pair of data
// bases, with the default load-out) and quits, and no tip of the day.  A run
// started here has no pause window: Esc asks whether to quit the mission.
#pragma once

#include "frontend/host/ShellScreens.h"
#include "platform/windows/Dialog.h"

#include <string>

namespace vesk {

class CStandInMainMenu : public plat::Dialog {
public:
    static constexpr uint16_t kTrainingButton = 1001;
    static constexpr uint32_t kTrainingMission = 18;

    CStandInMainMenu();

    // Builds the mission and the run, and runs it when it starts.
    void FlyTraining();

protected:
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnCancel() override;
};

class CStandInShell final : public CShellScreens {
public:
    std::unique_ptr<plat::Window> CreateMainDialog() override;
    void ShowStartupTip(plat::Window*) override {}
};

// Where a data base of that name lies: in the program's Missions folder when
// it is there, else in the program directory.
std::string FindDataBase(const std::string& missionsFolder, const std::string& programDirectory,
                         const std::string& name);

} // namespace vesk
