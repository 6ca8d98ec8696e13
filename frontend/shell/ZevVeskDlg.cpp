/*
 * Runs the program's main menu, its about box and the hooks that open the menu and the tip at
 * start-up. A menu click stops the idle timer, runs a screen or a demonstration to its end, and
 * starts the idle count afresh; the quit flap destroys the window instead. The timer takes the
 * same path by itself once the menu has been left alone long enough. Both dialogs draw through the
 * shared theDIBPalette, which they realise again on palette messages, repainting when system
 * entries changed.
 */
#include "frontend/shell/ZevVeskDlg.h"

#include "frontend/host/Audio.h"
#include "frontend/host/HostRoutines.h"
#include "frontend/host/HostStrings.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Network.h"
#include "frontend/host/ShellRandom.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/MissionsDlg.h"
#include "frontend/shell/PrefsPropertySheet.h"
#include "frontend/shell/RunScreens.h"
#include "frontend/shell/SplashWindow.h"
#include "frontend/shell/TipOfDayDlg.h"
#include "platform/windows/Application.h"
#include "platform/base/Clock.h"
#include "platform/windows/Desktop.h"

#include <limits>
#include <vector>

namespace vesk {

namespace {

constexpr uint32_t kStrDemoExt = 5011;

// Selects and realises the shared palette in the window's device context;
// whether that changed entries of the system palette.
bool RealizeShared(plat::Window* w) {
    plat::ClientDC dc(w);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    const bool changed = dc.RealizePalette() > 0;
    // The old palette goes back in before the device context is released at the end of the scope.
    dc.SelectPalette(old);
    return changed;
}

void PaintShared(CDIBDialog& dlg) {
    plat::PaintDC dc(&dlg);
    const plat::LogPalette* old = dc.SelectPalette(theDIBPalette.GetHandle());
    dc.RealizePalette();
    dlg.PaintBackground(dc);
    dc.SelectPalette(old);
}

} // namespace

uint32_t DemoMissionNumber(std::string_view fileName) {
    size_t i = 0;
    while (i < fileName.size() && !(fileName[i] >= '0' && fileName[i] <= '9')) ++i;
    uint64_t n = 0;
    for (; i < fileName.size() && fileName[i] >= '0' && fileName[i] <= '9'; ++i) {
        n = n * 10 + uint64_t(fileName[i] - '0');
        // Tested after each digit, so n is at most 4294967295 before the next step, and ten times
        // that plus 9 still fits in 64 bits. "4294967296" therefore gives 4294967295.
        if (n > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    }
    return uint32_t(n);
}

// ---- The main menu -------------------------------------------------------------

CZevVeskDlg::CZevVeskDlg()
    : CDIBDialog(kTemplate),
      quit_(&theDIBPalette),
      preferences_(&theDIBPalette, &sounds_),
      network_(&theDIBPalette, &sounds_),
      missions_(&theDIBPalette, &sounds_),
      demo_(&theDIBPalette, &sounds_),
      credits_(&theDIBPalette, &sounds_) {}

CZevVeskDlg::~CZevVeskDlg() {
    // The window goes while the button members that subclass its controls still exist; they are
    // already destroyed when the base destructor runs.
    if (IsWindow()) DestroyWindow();
}

void CZevVeskDlg::DoDataExchange() {
    quit_.SubclassDlgItem(kQuit, this);
    preferences_.SubclassDlgItem(kPreferences, this);
    network_.SubclassDlgItem(kNetwork, this);
    missions_.SubclassDlgItem(kMissions, this);
    demo_.SubclassDlgItem(kDemo, this);
    credits_.SubclassDlgItem(kCredits, this);
}

bool CZevVeskDlg::OnInitDialog() {
    CDIBDialog::OnInitDialog();
    // When this fails, the title, the splash and the idle timer are all left out.
    if (!LayoutOk()) return false;
    for (CDIBButtonBase* b : {static_cast<CDIBButtonBase*>(&quit_), static_cast<CDIBButtonBase*>(&preferences_),
                              static_cast<CDIBButtonBase*>(&network_), static_cast<CDIBButtonBase*>(&missions_),
                              static_cast<CDIBButtonBase*>(&demo_), static_cast<CDIBButtonBase*>(&credits_)})
        b->SetPalette(&theDIBPalette);
    SetWindowText(AppTitle());
    // The splash lies over the menu from the corner of its window.
    const plat::Point corner = ScreenToClient(GetWindowRect().TopLeft());
    CSplashWindow::EnableSplashScreen(true);
    CSplashWindow::ShowSplashScreen(this, kSplashPicture, true, corner.x, corner.y);
    // The idle start must be set before the first tick: left at its initial 0, the whole clock
    // value would count as idle time and could start a demonstration at once.
    ClearIdle();
    SetTimer(kIdleTimer, kIdleTimerMs);
    return false;
}

void CZevVeskDlg::ClearIdle() {
    idleSeconds_ = 0;
    idleSinceMs_ = plat::CurrentClock().Milliseconds();
}

// Keys are noticed here, before they are dispatched, so one meant for a button with the focus also
// restarts the idle count. The message still goes on to the base class.
bool CZevVeskDlg::PreTranslateMessage(plat::Msg& msg) {
    if (msg.message == plat::WM_KEYDOWN || msg.message == plat::WM_SYSKEYDOWN) ClearIdle();
    return CDIBDialog::PreTranslateMessage(msg);
}

void CZevVeskDlg::OnMove(plat::Point p) {
    ClearIdle();
    CDIBDialog::OnMove(p);
}

void CZevVeskDlg::OnTimer(uint32_t id) {
    if (id != kIdleTimer) {
        CDIBDialog::OnTimer(id);
        return;
    }
    // The idle seconds are the seconds begun since the last key or move, by
    // the clock: the ticks a one-second timer makes in that time when none
    // comes late or twice (a busy program delivers them late, and counting
    // them started the demonstration at twice its time).  The tick that
    // finds more than 90 starts it: 90 seconds after the last key.
    const uint32_t elapsed = plat::CurrentClock().Milliseconds() - idleSinceMs_;
    // Rounds up to whole seconds: 90000 ms gives 90, which does not start a demonstration, and
    // 90001 ms gives 91, which does.
    const uint32_t begun = elapsed / 1000 + (elapsed % 1000 != 0);
    if (begun > uint32_t(kIdleSeconds)) {
        idleSeconds_ = 0;
        // With the timer stopped, no tick can start a second demonstration inside the first.
        KillTimer(kIdleTimer);
        // An attract-mode run without demonstrations shows no message.
        PlayRandomDemo();
        // Counted again from the demonstration's end.
        ClearIdle();
        SetTimer(kIdleTimer, kIdleTimerMs);
    } else {
        idleSeconds_ = int32_t(begun);
    }
}

void CZevVeskDlg::Restart() {
    ClearIdle();
    SetTimer(kIdleTimer, kIdleTimerMs);
}

// Expects the idle timer to be stopped already, as OnCommand does, and starts it again after `run`
// returns. With `holdRepaint` a palette change during the screen still realises the palette but
// does not repaint the menu; the preferences leave repainting on.
template <class F> void CZevVeskDlg::RunStopped(bool holdRepaint, F&& run) {
    if (holdRepaint) repaint_ = 0;
    run();
    if (holdRepaint) repaint_ = 1;
    Restart();
}

bool CZevVeskDlg::OnCommand(plat::WPARAM wp, plat::LPARAM lp) {
    if (plat::HiWord(wp) != plat::BN_CLICKED) return CDIBDialog::OnCommand(wp, lp);
    const uint32_t id = plat::LoWord(wp);
    // Other ids leave before the timer is stopped, because only the screens below start it again.
    if (id != kMissions && id != kNetwork && id != kCredits && id != kPreferences && id != kDemo && id != kQuit)
        return CDIBDialog::OnCommand(wp, lp);
    KillTimer(kIdleTimer);
    switch (id) {
    case kMissions:
        RunStopped(true, [&] {
            CMissionsDlg missions(this);
            missions.DoModal();
        });
        break;
    case kNetwork:
        RunStopped(true, [&] { RunNetworkGameScreen(this); });
        break;
    case kCredits:
        RunStopped(true, [&] {
            CAboutDlg about(this);
            about.DoModal();
        });
        break;
    case kPreferences:
        RunStopped(false, [&] { EditPreferences(); });
        break;
    case kDemo:
        RunStopped(true, [&] {
            if (!PlayRandomDemo()) plat::AppMessageBox(LoadHostString(kStrDemoFailed), plat::MB_ICONSTOP | plat::MB_OK);
        });
        break;
    case kQuit:
        // No restart of the idle count here, since the window that owns the timer is going.
        DestroyWindow();
        break;
    }
    return true;
}

void CZevVeskDlg::OnClose() { DestroyWindow(); }

void CZevVeskDlg::EditPreferences() {
    CZevVeskApp* app = CZevVeskApp::Instance();
    if (!app) return;
    CGamePrefs& prefs = app->Prefs();
    CNetwork* network = app->Network();
    CPrefsPropertySheet sheet(prefs, network ? network->TransportNames() : std::vector<std::string>{}, this);
    // Nothing is copied to the preferences unless the sheet ends with OK.
    if (sheet.DoModal() != plat::IDOK) return;
    sheet.CopyToPrefs();
    // Music is asked for only when the audio does not already report IsPlaying(1), so an OK that
    // leaves playing music switched on does not call MusicOn again. Without an audio object the
    // call is still made.
    if (!prefs.music) app->MusicOff();
    else if (CAudio* audio = app->Audio(); !audio || !audio->IsPlaying(1)) app->MusicOn();
    // Must follow CopyToPrefs, so that the protocol just chosen is the one selected.
    if (network) network->SelectTransportByName(prefs.GetProtocol());
}

void CZevVeskDlg::OnPaint() { PaintShared(*this); }

void CZevVeskDlg::RealizeAndRepaint() {
    // RealizeShared stands first in the condition so that the palette is realised even while
    // repainting is held.
    if (RealizeShared(this) && repaint_) Invalidate(true);
}

bool CZevVeskDlg::OnQueryNewPalette() {
    RealizeAndRepaint();
    return true;
}

void CZevVeskDlg::OnPaletteChanged(plat::Window* focusWnd) {
    // A change this window caused itself is skipped; answering it by realising again could set off
    // an endless round of palette messages.
    if (focusWnd != this) RealizeAndRepaint();
}

int CZevVeskDlg::PlayRandomDemo() {
    CZevVeskApp* app = CZevVeskApp::Instance();
    const std::string missions = app ? app->MissionsFolder() : std::string();
    const std::string program = app ? app->ProgramDirectory() : std::string(".");
    // Without the program's folders there is nowhere to look.
    if (missions.empty()) return 0;
    std::vector<std::string> files;
    ListFiles(files, missions + "/*" + LoadHostString(kStrDemoExt));
    if (files.empty()) return 0;
    // The remainder keeps the index inside the list: a draw of 10 among 4 files picks index 2. A
    // single file is taken without using up a random number.
    const size_t chosen = files.size() == 1 ? 0 : size_t(ShellRandom16()) % files.size();
    const uint32_t number = DemoMissionNumber(files[chosen]);
    const bool training = UsesTrainingPair(number);
    // Terrain and models are chosen by the same flag, so a training mission never gets one
    // database of each pair.
    CMission mission(number, FindDataBase(missions, program, training ? kTrainingTerrainDB : kTerrainDB),
                     FindDataBase(missions, program, training ? kTrainingModelsDB : kModelsDB));
    // The simulation is given the mission's address; being declared later, it is destroyed first.
    CSimulation run(&mission, nullptr, false, false);
    if (app) app->MusicOff();
    if (run.Start(nullptr, true, missions + "/" + files[chosen])) run.RunLoop();
    // Reached also when Start fails, so that MusicOff is always followed by MusicOn.
    if (app) app->MusicOn();
    return 1;
}

// ---- The about box ---------------------------------------------------------------

CAboutDlg::CAboutDlg(plat::Window* parent) : CDIBDialog(kTemplate, parent) {}

bool CAboutDlg::PreTranslateMessage(plat::Msg& msg) {
    if (msg.message == plat::WM_KEYDOWN || msg.message == plat::WM_SYSKEYDOWN) {
        EndDialog(plat::IDOK);
        // The key is used up here and does not reach the dialog's own key handling.
        return true;
    }
    return CDIBDialog::PreTranslateMessage(msg);
}

void CAboutDlg::OnLButtonDown(uint32_t, plat::Point) { EndDialog(plat::IDOK); }
void CAboutDlg::OnChar(uint32_t, uint32_t, uint32_t) { EndDialog(plat::IDOK); }

const plat::Brush* CAboutDlg::OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) {
    if (msg != plat::WM_CTLCOLORSTATIC) return CDIBDialog::OnCtlColor(dc, ctrl, msg);
    dc.SetTextColor(plat::Rgb(0, 255, 0));
    dc.SetBkMode(plat::TRANSPARENT);
    // The hollow brush and the transparent text mode leave the picture visible behind the green
    // text.
    return plat::GetStockBrush(plat::StockBrush::Hollow);
}

void CAboutDlg::OnPaint() { PaintShared(*this); }

bool CAboutDlg::OnQueryNewPalette() {
    if (RealizeShared(this)) Invalidate(true);
    return true;
}

void CAboutDlg::OnPaletteChanged(plat::Window* focusWnd) {
    if (focusWnd != this && RealizeShared(this)) Invalidate(true);
}

// ---- The shell's screens for the start-up -------------------------------------------

std::unique_ptr<plat::Window> CZevVeskShell::CreateMainDialog() {
    auto menu = std::make_unique<CZevVeskDlg>();
    if (!menu->Create(nullptr)) return nullptr;
    // The menu is handed over hidden, so the caller has to show it.
    menu->ShowWindow(plat::SW_HIDE);
    return menu;
}

void CZevVeskShell::ShowStartupTip(plat::Window* parent) {
    CZevVeskApp* app = CZevVeskApp::Instance();
    // Made only to be shown: a tip dialog that is built reads a tip and moves
    // the saved position past it, which would skip a tip nobody saw.
    if (!app || !app->Prefs().tipStartUp) return;
    CTipOfDayDlg tip(app->Prefs(), parent);
    // The constructor has already taken a tip; the dialog's own check box value decides whether it
    // is shown.
    if (tip.m_bStartup) tip.DoModal();
}

} // namespace vesk
