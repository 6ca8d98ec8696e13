// Stand-ins for the shell's screens until they exist: a small main menu that
// starts the first training mission (mission 18 on the training pair of data
// bases, with the default load-out), opens the preference sheet and quits
// (Esc does not close it) and opens the load-out screen; it lays the splash picture over the screen when it
// is made.  The tip of the
// day is the shell's own.  A run started here pauses into the mission map.
#pragma once

#include "frontend/host/LoadOut.h"
#include "frontend/host/ShellScreens.h"
#include "platform/windows/Dialog.h"

#include <string>

namespace vesk {

class CStandInMainMenu : public plat::Dialog {
public:
    static constexpr uint16_t kTrainingButton = 1001;
    static constexpr uint16_t kPreferencesButton = 1002;
    static constexpr uint16_t kQuitButton = 1003;
    static constexpr uint16_t kLoadOutButton = 1004;
    static constexpr uint32_t kTrainingMission = 18;
    static constexpr uint16_t kSplashPicture = 210;

    CStandInMainMenu();

    // Builds the mission and the run, and runs it when it starts.
    void FlyTraining();
    // Runs the preference sheet on the application's preferences; after OK
    // the music follows the Music preference and the saved transport is
    // selected again.
    void EditPreferences();
    // The load-out screen on a copy of the menu's load-out, kept after OK;
    // the training runs fly with it.
    void EditLoadOut();
    const CLoadOut& LoadOut() const { return loadOut_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnCancel() override;
    void OnClose() override;

private:
    CLoadOut loadOut_;
};

class CStandInShell final : public CShellScreens {
public:
    std::unique_ptr<plat::Window> CreateMainDialog() override;
    // The tip of the day over `parent`, when its start-up preference is on.
    void ShowStartupTip(plat::Window* parent) override;
};

// Where a data base of that name lies: in the program's Missions folder when
// it is there, else in the program directory.
std::string FindDataBase(const std::string& missionsFolder, const std::string& programDirectory,
                         const std::string& name);

} // namespace vesk
