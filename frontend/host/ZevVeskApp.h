// The program's application object.  Its start-up refuses a second copy of
// the program, works out the program's folders, loads and re-saves the
// preferences, creates the main menu, initialises the display output and the
// audio device, starts the music, shows the tip of the day and selects the
// saved network transport.  It owns the devices that outlive every run, the
// preferences and the music, and shows every message box of the program in
// the bitmap message box.
#pragma once

#include "frontend/dibkit/WinAppEx.h"
#include "frontend/host/AppDevices.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/InstanceLock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

class CInterfaceSounds;
class CShellScreens;
class CSound;

class CZevVeskApp : public CWinAppEx {
public:
    // A later copy's request to come forward (a thread message).
    static constexpr uint32_t kBringForwardMessage = plat::WM_APP + 0x0601;

    // The devices (owned) and the shell's screens (not owned).  The command
    // line's arguments, without the program's name.
    CZevVeskApp(AppDevices devices, CShellScreens* shell, std::vector<std::string> arguments = {});
    ~CZevVeskApp() override;

    // The one application object, or null.
    static CZevVeskApp* Instance();

    // The start-up; false ends the program (after ExitInstance).
    bool InitInstance() override;
    // Deletes the main dialog, saves the preferences (when they were loaded),
    // deletes the music.
    int ExitInstance() override;
    // Every message box, the program's own and the window layer's: the bitmap
    // message box, modally.
    int DoMessageBox(std::string_view text, uint32_t type, uint32_t helpId) override;
    bool PreTranslateMessage(plat::Msg& msg) override;

    // 1 when no other copy runs, 0 when one was found (it has been asked to
    // come forward) or the title text cannot be loaded.
    int FindPreviousInstance();
    // The music on channel 1 when the Music preference is on; off.
    void MusicOn();
    void MusicOff();
    // Set while an engine run is under way.
    void SetRunActive(bool on) { runActive_ = on ? 1 : 0; }
    bool IsRunActive() const { return runActive_ != 0; }

    // The folder of the program file, and the three folders below it.
    const std::string& ProgramDirectory() const { return programDir_; }
    const std::string& LoadOutFolder() const { return loadOutDir_; }
    const std::string& MediaFolder() const { return mediaDir_; }
    const std::string& MissionsFolder() const { return missionsDir_; }
    // The program file the folders are found from (the executable by default).
    void SetProgramPath(std::string path) { programPath_ = std::move(path); }
    // Where the single-copy lock lives (the user's runtime folder by default).
    void SetInstanceFolder(std::string folder) { instanceFolder_ = std::move(folder); }

    CGamePrefs& Prefs() { return prefs_; }
    CScreen* CurrentScreen() const { return devices_.screen.get(); }
    CAudio* Audio() const { return devices_.audio.get(); }
    CNetwork* Network() const { return devices_.network.get(); }
    CSound* Music() const { return music_.get(); }
    plat::Window* MainDialog() const { return mainDialog_.get(); }
    bool SoundReady() const { return soundReady_; }

private:
    void MakeFolders();
    void StartAudio();
    void SelectTransport();
    void BringForward();
    bool WantsTip() const;

    AppDevices devices_;
    CShellScreens* shell_;
    std::vector<std::string> arguments_;
    std::unique_ptr<plat::Window> mainDialog_;
    std::string programPath_;
    std::string programDir_, loadOutDir_, mediaDir_, missionsDir_;
    std::string instanceFolder_;
    std::unique_ptr<CInstanceLock> instance_;
    CGamePrefs prefs_;
    bool prefsLoaded_ = false;
    bool soundReady_ = false;
    std::unique_ptr<CSound> music_;
    // The message box's sounds: the interface sounds on the audio device.
    std::unique_ptr<CInterfaceSounds> boxSounds_;
    uint32_t runActive_ = 0;
};

} // namespace vesk
