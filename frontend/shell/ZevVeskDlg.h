// The main menu, the program's main window: a 640 by 480 picture with five
// bitmap buttons (demonstration, missions, network game, preferences,
// credits) and the flap that quits the program.  It opens the other screens
// modally, shows the about box for the credits and plays a recorded
// demonstration on request; when nobody has pressed a key for 90 seconds it
// plays a random demonstration by itself (attract mode).  Destroying it ends
// the program.
#pragma once

#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBDialog.h"
#include "frontend/host/ButtonSounds.h"
#include "frontend/host/ShellScreens.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

class CZevVeskDlg : public CDIBDialog {
public:
    static constexpr uint32_t kTemplate = 102;
    enum : uint32_t {
        kPreferences = 4,
        kNetwork = 5,
        kMissions = 3,
        kDemo = 1003,
        kCredits = 6,
        kQuit = 1136,
    };
    static constexpr uint32_t kIdleTimer = 9;
    static constexpr uint32_t kIdleTimerMs = 1000;
    static constexpr int32_t kIdleSeconds = 90;
    static constexpr uint16_t kSplashPicture = 210;
    static constexpr uint32_t kStrDemoFailed = 4006;

    CZevVeskDlg();
    ~CZevVeskDlg() override;

    // Plays a demonstration of the Missions folder chosen at random; 1 when
    // there was one (also when its run could not start), 0 when none.
    static int PlayRandomDemo();

    int32_t IdleSeconds() const { return idleSeconds_; }
    bool RepaintsOnPaletteChange() const { return repaint_ != 0; }

    bool PreTranslateMessage(plat::Msg& msg) override;

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnOK() override {}
    void OnCancel() override {}
    // Closing the program's window (its frame on the desktop) quits, as the
    // flap does; Esc does not.
    void OnClose() override;
    void OnPaint() override;
    void OnTimer(uint32_t id) override;
    void OnMove(plat::Point p) override;
    bool OnQueryNewPalette() override;
    void OnPaletteChanged(plat::Window* focusWnd) override;

private:
    void RealizeAndRepaint();
    // Runs one of the modal screens with the idle count stopped.
    template <class F> void RunStopped(bool holdRepaint, F&& run);
    void EditPreferences();
    void Restart();

    CDIBFlipButton quit_;
    CDIBButton preferences_, network_, missions_, demo_, credits_;
    CButtonSounds sounds_;
    int32_t repaint_ = 1;
    int32_t idleSeconds_ = 0;
    uint32_t idleSinceMs_ = 0;  // the clock at the last key, move or screen
    void ClearIdle();
};

// The about box: a picture with the version line, closed by a click or any key.
class CAboutDlg : public CDIBDialog {
public:
    static constexpr uint32_t kTemplate = 100;
    explicit CAboutDlg(plat::Window* parent = nullptr);

    bool PreTranslateMessage(plat::Msg& msg) override;

protected:
    void OnPaint() override;
    void OnLButtonDown(uint32_t flags, plat::Point p) override;
    void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags) override;
    const plat::Brush* OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) override;
    bool OnQueryNewPalette() override;
    void OnPaletteChanged(plat::Window* focusWnd) override;
};

// The mission a demonstration file plays, read from its name: every
// character that is not a decimal digit counts as a blank and the first
// number is read ("Mission05.dmo" gives 5; a name without digits 0; a
// number too large for 32 bits the largest).
uint32_t DemoMissionNumber(std::string_view fileName);

// The shell's screens for the start-up: the main menu and the tip of the day.
class CZevVeskShell final : public CShellScreens {
public:
    std::unique_ptr<plat::Window> CreateMainDialog() override;
    // The tip of the day over `parent`, when its start-up preference is on.
    void ShowStartupTip(plat::Window* parent) override;
};

} // namespace vesk
