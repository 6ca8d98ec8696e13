#include "frontend/host/ZevVeskApp.h"

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "frontend/host/Audio.h"
#include "frontend/host/CursorControl.h"
#include "frontend/host/DirectDrawScreen.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/HelpFile.h"
#include "frontend/host/HostStrings.h"
#include "frontend/host/InterfaceSounds.h"
#include "frontend/host/Network.h"
#include "frontend/host/ShellRandom.h"
#include "frontend/host/ShellScreens.h"
#include "frontend/host/Sound.h"
#include "frontend/host/SoundScheme.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "platform/base/Clock.h"
#include "platform/base/ProgramPath.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/SdlBackend.h"
#include "platform/windows/VirtualKeys.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace vesk {

namespace {

CZevVeskApp* g_app = nullptr;

constexpr const char* kDisplayFailed = "Unable to initialize display output object.";
constexpr const char* kSoundFailed = "Unable to initialize the sound system.  Sounds will not be played.";

// Bitmaps the busiest screens use, loaded once at start-up.
constexpr uint16_t kEarlyBitmaps[] = {109, 210};
constexpr uint16_t kLateBitmaps[] = {141, 142, 145, 140};
constexpr const char* kLateNamedBitmaps[] = {
    "NETWBADGEDS",  "NETWARENALISTSELDS", "NETWARENALISTDS", "NETWBADGECMBDS", "NETWBADGECMBSELDS",
    "MISLISTDS",    "MISLISTSELDS",       "BREIFINGS",       "WEPSTA1SELDS",   "WEPSTA1DS",
    "WEPSTA2SELDS", "WEPSTA2DS",          "WEPSTA3SELDS",    "WEPSTA3DS",      "WEPSTA4SELDS",
    "WEPSTA4DS",    "WEPSTA5SELDS",       "WEPSTA5DS",       "WEPSTA6SELDS",   "WEPSTA6DS",
    "WEPDESCDS",    "WEPFUELBARFULL",     "WEPFUELBAREMPTY",
};

} // namespace

CZevVeskApp::CZevVeskApp(AppDevices devices, CShellScreens* shell, std::vector<std::string> arguments)
    : devices_(std::move(devices)), shell_(shell), arguments_(std::move(arguments)) {
    g_app = this;
    if (auto* output = dynamic_cast<CDirectDrawScreen*>(devices_.screen.get())) {
        // At the end of a run the screens get their own colours back.
        output->SetSharedPalette([] {
            std::vector<PaletteEntry> entries;
            for (const plat::PaletteEntry& e : theDIBPalette.entries()) entries.push_back({e.red, e.green, e.blue, e.flags});
            return entries;
        });
    }
}

CZevVeskApp::~CZevVeskApp() {
    plat::SdlBackend::SetDisplayLostHandler(nullptr);
    mainDialog_.reset();
    music_.reset();
    if (Devices().screen == devices_.screen.get()) Devices() = {};
    SetMessageBoxSounds(nullptr);
    boxSounds_.reset();
    if (g_app == this) g_app = nullptr;
}

CZevVeskApp* CZevVeskApp::Instance() { return g_app; }

int CZevVeskApp::FindPreviousInstance() {
    if (LoadHostString(kStrAppTitle).empty()) return 0;
    instance_ = std::make_unique<CInstanceLock>(instanceFolder_.empty() ? CInstanceLock::DefaultFolder() : instanceFolder_);
    if (!instance_->Acquire()) {
        // The first copy was asked to come to the front; this one says why it
        // ends rather than vanish.
        std::fprintf(stderr,
                     "zevvesk: a copy of the program is already running (it holds %s); it was asked to come to "
                     "the front, and this copy ends\n",
                     instance_->LockPath().c_str());
        return 0;
    }
    // A message to the thread (no window), which the message loops hand to
    // PreTranslateMessage.
    instance_->Listen([] {
        if (plat::Desktop::Exists()) plat::Desktop::Get().PostMessage(0, kBringForwardMessage, 0, 0);
    });
    return 1;
}

void CZevVeskApp::MakeFolders() {
    const std::string program = programPath_.empty() ? plat::ExecutablePath() : programPath_;
    if (program.empty()) throw std::runtime_error("the program file cannot be found");
    programDir_ = plat::FolderOf(program);
    loadOutDir_ = programDir_ + "/" + LoadHostString(kStrLoadOutsFolder);
    mediaDir_ = programDir_ + "/" + LoadHostString(kStrMediaFolder);
    missionsDir_ = programDir_ + "/" + LoadHostString(kStrMissionsFolder);
}

bool CZevVeskApp::InitInstance() {
    if (!FindPreviousInstance()) return false;
    // The front end's random generator varies the demonstrations from run to run.
    SeedShellRandom(plat::CurrentClock().Milliseconds());

    HostDevices& devices = Devices();
    devices = {};
    devices.screen = devices_.screen.get();
    devices.audio = devices_.audio.get();
    devices.network = devices_.network.get();
    devices.cursor = devices_.cursor.get();
    devices.prefs = &prefs_;
    boxSounds_ = std::make_unique<CInterfaceSounds>(devices_.audio.get());
    SetMessageBoxSounds(boxSounds_.get());

    bool mainMade = false;
    try {
        MakeFolders();
        prefs_.Load();
        prefsLoaded_ = true;
        prefs_.Save();
        // A display that goes away ends the program at once: the preferences
        // are written first.
        plat::SdlBackend::SetDisplayLostHandler([this] { prefs_.Save(); });
        InstallDefaultSoundScheme();
        CDIB::PreloadResource(kEarlyBitmaps[0]);
        CDIB::PreloadNamedResource("MAINQUITA");
        CDIB::PreloadResource(kEarlyBitmaps[1]);
        if (shell_) mainDialog_ = shell_->CreateMainDialog();
        mainMade = mainDialog_ != nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", plat::ProgramName(), e.what());
        mainDialog_.reset();
    }
    if (!mainMade) {
        DoMessageBox(LoadHostString(kStrMainWindowFailed), plat::MB_OK, 0);
        return false;
    }
    mainWindow = mainDialog_.get();
    if (plat::Desktop::Exists()) plat::Desktop::Get().SetMainWindow(mainWindow);

    const bool displayReady = devices_.screen && devices_.screen->Init() != 0;
    if (!displayReady) DoMessageBox(kDisplayFailed, plat::MB_OK, 0);

    StartAudio();
    if (soundReady_ && WantsTip() && shell_) shell_->ShowStartupTip(mainWindow);
    SelectTransport();

    CDIB::PreloadResource(kLateBitmaps[0]);
    for (int i = 0; i < 5; ++i) CDIB::PreloadNamedResource(kLateNamedBitmaps[i]);
    CDIB::PreloadNamedResource(kLateNamedBitmaps[5]);
    CDIB::PreloadNamedResource(kLateNamedBitmaps[6]);
    CDIB::PreloadResource(kLateBitmaps[1]);
    CDIB::PreloadNamedResource(kLateNamedBitmaps[7]);
    CDIB::PreloadResource(kLateBitmaps[2]);
    CDIB::PreloadResource(kLateBitmaps[3]);
    for (size_t i = 8; i < std::size(kLateNamedBitmaps); ++i) CDIB::PreloadNamedResource(kLateNamedBitmaps[i]);

    mainWindow->ShowWindow(plat::SW_SHOW);
    return displayReady;
}

void CZevVeskApp::StartAudio() {
    CAudio* audio = devices_.audio.get();
    soundReady_ = audio && audio->Init(mainWindow) != 0;
    if (!soundReady_) {
        DoMessageBox(kSoundFailed, plat::MB_OK, 0);
        return;
    }
    if (!music_) music_ = std::make_unique<CSound>("ZevMusic", SoundKind::SchemeEvent, kSoundLoop, 1);
    music_->Load(*audio);
    if (prefs_.music) audio->Play(1, *music_);
}

// The tip is left out when the program was started for embedding or
// automation.
bool CZevVeskApp::WantsTip() const {
    for (const std::string& a : arguments_) {
        if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) continue;
        std::string word = a.substr(a[1] == '-' ? 2 : 1);
        for (char& c : word) c = char(std::tolower(uint8_t(c)));
        if (word == "embedding" || word == "automation") return false;
    }
    return true;
}

void CZevVeskApp::SelectTransport() {
    CNetwork* network = devices_.network.get();
    if (!network || !network->EnumTransports()) return;
    if (prefs_.GetProtocol().empty()) network->SelectTransport(-1);
    else network->SelectTransportByName(prefs_.GetProtocol());
}

int CZevVeskApp::ExitInstance() {
    mainDialog_.reset();
    mainWindow = nullptr;
    // A copy that ended at its start never read the preferences: it must not
    // write its construction values over the user's.
    if (prefsLoaded_) prefs_.Save();
    music_.reset();
    return CWinAppEx::ExitInstance();
}

void CZevVeskApp::MusicOn() {
    CAudio* audio = devices_.audio.get();
    if (prefs_.music && audio && music_) audio->Play(1, *music_);
}

void CZevVeskApp::MusicOff() {
    if (CAudio* audio = devices_.audio.get()) audio->Stop(1);
}

int CZevVeskApp::DoMessageBox(std::string_view text, uint32_t type, uint32_t helpId) {
    if (plat::Desktop::Exists()) {
        CDIBMessageDlg box(mainWindow, text, type, helpId);
        const int result = box.DoModal();
        if (result != -1) return result;
    }
    // No desktop, or the box could not be made: the text still reaches the user.
    return CWinAppEx::DoMessageBox(text, type, helpId);
}

bool CZevVeskApp::PreTranslateMessage(plat::Msg& msg) {
    if (msg.message == kBringForwardMessage && msg.hwnd == 0) {
        BringForward();
        return true;
    }
    // F1 is the help while no run is active; during a run it is the run's
    // key (a station).
    if (msg.message == plat::WM_KEYDOWN && msg.wParam == plat::VK_F1 && !IsRunActive()) {
        if (!(uint32_t(msg.lParam) & (1u << 30))) ShowProgramHelp(programDir_);  // not an auto-repeat
        return true;
    }
    return CWinAppEx::PreTranslateMessage(msg);
}

void CZevVeskApp::BringForward() {
    // The topmost of the program's windows named with its title (the run's
    // window during a run, else the main window) comes to the front, and the
    // program's screen with it.
    const std::string title = AppTitle();
    if (plat::Desktop::Exists()) {
        for (plat::Window* w : plat::Desktop::Get().TopLevels()) {
            if (w->GetWindowText().find(title) == std::string::npos) continue;
            w->ShowWindow(plat::SW_SHOW);
            w->SetWindowPos(nullptr, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
            w->SetActiveWindow();
            break;
        }
        if (auto* sdl = dynamic_cast<plat::SdlBackend*>(&plat::Desktop::Get().backend())) {
            SDL_RestoreWindow(sdl->window());
            SDL_RaiseWindow(sdl->window());
        }
    }
}

} // namespace vesk
