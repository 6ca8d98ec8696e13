// The application object's start-up: single copy, folders, preferences,
// main window, display, audio and music, tip, transport; its message box
// and its random generator.
#include "SessionFixture.h"

#include "frontend/host/HostStrings.h"
#include "frontend/host/InstanceLock.h"
#include "frontend/host/ShellRandom.h"
#include "frontend/host/ShellScreens.h"
#include "frontend/host/Sound.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "platform/base/Registry.h"
#include "platform/base/Resources.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <thread>

namespace vesk::test {
namespace {

// Records the calls of the start-up as text.
struct StartLog {
    // The screen, audio and shell fakes append to this one list, so it also shows the order of
    // calls between different devices.
    std::vector<std::string> lines;
    bool Has(const std::string& s) const { return std::find(lines.begin(), lines.end(), s) != lines.end(); }
};

class AppScreen : public CScreen {
public:
    // The given result is what Init returns, which lets a test make the display fail while the
    // call is still logged.
    AppScreen(StartLog& log, int init) : log_(log), init_(init) {}
    int Init() override {
        log_.lines.push_back("screen init");
        return init_;
    }
    PaletteEntry* GetPaletteEntries() override { return palette_; }
    int FillDisplayDesc(zabi::DisplayDesc*) override { return 0; }

private:
    StartLog& log_;
    int init_;
    PaletteEntry palette_[kPaletteSize] = {};
};

class AppAudio : public CAudio {
public:
    AppAudio(StartLog& log, int init) : log_(log), init_(init) {}
    int Init(const void*) override {
        log_.lines.push_back("audio init");
        return init_;
    }
    int Play(uint8_t channel, const CSound& sound) override {
        log_.lines.push_back("play " + std::to_string(channel) + " " + sound.eventName);
        return 1;
    }
    int Stop(uint8_t channel) override {
        log_.lines.push_back("stop " + std::to_string(channel));
        return 1;
    }
    // Logs the path for a file sound and the event name otherwise, hence "load AppGPFault.wav" but
    // "load ZevMusic". It returns 0, yet the start-up cases still expect the music to be played
    // after it.
    int LoadSound(CSound& sound) override {
        log_.lines.push_back("load " + (sound.kind == SoundKind::File ? sound.path : sound.eventName));
        return 0;
    }

private:
    StartLog& log_;
    int init_;
};

class AppNetwork : public CNetwork {
public:
    int EnumTransports() override {
        // The position in this list is the transport number, so a saved "TCP/IP" must select 1,
        // and a name that is not in the list leaves 0.
        transports_ = {"IPX", "TCP/IP", "Modem"};
        currentTransport_ = 0;
        return 1;
    }
};

class FakeShell : public CShellScreens {
public:
    explicit FakeShell(StartLog& log, bool make = true) : log_(log), make_(make) {}
    std::unique_ptr<plat::Window> CreateMainDialog() override {
        log_.lines.push_back("main dialog");
        // The attempt is logged before the null return, so a failed main window still leaves "main
        // dialog" as the only step.
        if (!make_) return nullptr;
        auto w = std::make_unique<plat::Window>();
        // The window is created without WS_VISIBLE, so the later IsWindowVisible check proves that
        // the start-up itself shows it.
        w->Create(AppTitle(), plat::WS_POPUP, plat::Rect::FromSize(0, 0, 200, 100), nullptr);
        return w;
    }
    void ShowStartupTip(plat::Window* parent) override {
        // A missing parent gives a different line, so a tip shown without the main window fails
        // the comparison of steps.
        log_.lines.push_back(parent ? "tip" : "tip without parent");
    }

private:
    StartLog& log_;
    bool make_;
};

// The application with its message boxes taken down as text.
class TestApp : public CZevVeskApp {
public:
    using CZevVeskApp::CZevVeskApp;
    // Returns at once instead of waiting for a key, so a start-up that reports a failure runs on
    // without a script.
    int DoMessageBox(std::string_view text, uint32_t, uint32_t) override {
        messages.emplace_back(text);
        return plat::IDOK;
    }
    std::vector<std::string> messages;
};

class ZevVeskAppTest : public ::testing::Test {
protected:
    // Preferences go to a file in the test's own folder, so a test neither reads nor changes the
    // real ones.
    ZevVeskAppTest() { plat::SetRegistryPath(dir / "registry"); }
    ~ZevVeskAppTest() override {
        plat::SetRegistryPath(dir / "gone");
        // The shared device table is cleared so that the next test doesn't find pointers to this
        // test's application objects.
        Devices() = {};
    }

    // The cases fill this by position: {1, 0} is a working screen with failing audio, {0, 1} the
    // reverse, and a third value of false makes the main window fail.
    struct Setup {
        int screenInit = 1;
        int audioInit = 1;
        bool mainDialog = true;
        std::vector<std::string> arguments = {};
    };
    std::unique_ptr<TestApp> MakeApp(const Setup& s) {
        AppDevices devices;
        devices.screen = std::make_unique<AppScreen>(log, s.screenInit);
        devices.audio = std::make_unique<AppAudio>(log, s.audioInit);
        devices.network = std::make_unique<AppNetwork>();
        devices.cursor = std::make_unique<NullCursor>();
        // The application gets only a plain pointer to this shell, and a second MakeApp call frees
        // the earlier one. An application made here must therefore be finished with before the
        // next is made.
        shell = std::make_unique<FakeShell>(log, s.mainDialog);
        auto app = std::make_unique<TestApp>(std::move(devices), shell.get(), s.arguments);
        app->SetProgramPath("/opt/zev/bin/zevvesk");
        // The instance lock is kept in the test's folder too, so a copy of the program running
        // elsewhere doesn't stop the start-up.
        app->SetInstanceFolder(dir / "");
        return app;
    }

    testsupport::TempDir dir;
    plat::HeadlessDesktop desk;
    StartLog log;
    std::unique_ptr<FakeShell> shell;
};

TEST_F(ZevVeskAppTest, TheStartUpRunsItsStepsAndReportsWhatFails) {
    const std::string soundFailed = "Unable to initialize the sound system.  Sounds will not be played.";
    const std::string displayFailed = "Unable to initialize display output object.";
    // A row gives the setup and the stored preferences, then the expected result, messages, steps
    // and transport. With {0, 1}, for example, the display failure is reported, yet the steps go
    // on to the tip and only the final result is false.
    struct Case {
        const char* name;
        Setup setup;
        std::function<void(CGamePrefs&)> saved;  // the preferences stored before the start
        bool result;
        std::vector<std::string> messages;
        std::vector<std::string> steps;  // what the devices and the shell were asked, in order
        int transport;
    };
    const std::vector<Case> cases = {
        {"all goes well", {}, nullptr, true, {},
         {"main dialog", "screen init", "audio init", "load ZevMusic", "play 1 ZevMusic", "tip"}, 0},
        {"music off: made and loaded, not played", {}, [](CGamePrefs& p) { p.music = 0; }, true, {},
         {"main dialog", "screen init", "audio init", "load ZevMusic", "tip"}, 0},
        {"no sound: no music and no tip", {1, 0}, nullptr, true, {soundFailed},
         {"main dialog", "screen init", "audio init"}, 0},
        {"no display: the rest still runs, then the program ends", {0, 1}, nullptr, false, {displayFailed},
         {"main dialog", "screen init", "audio init", "load ZevMusic", "play 1 ZevMusic", "tip"}, 0},
        {"no main window", {1, 1, false}, nullptr, false, {LoadHostString(kStrMainWindowFailed)}, {"main dialog"}, 0},
        {"a started embedding shows no tip", {1, 1, true, {"/Embedding"}}, nullptr, true, {},
         {"main dialog", "screen init", "audio init", "load ZevMusic", "play 1 ZevMusic"}, 0},
        {"the saved transport", {}, [](CGamePrefs& p) { p.SetProtocol("TCP/IP"); }, true, {},
         {"main dialog", "screen init", "audio init", "load ZevMusic", "play 1 ZevMusic", "tip"}, 1},
        {"a saved transport that is gone: the first", {}, [](CGamePrefs& p) { p.SetProtocol("Pigeon"); }, true, {},
         {"main dialog", "screen init", "audio init", "load ZevMusic", "play 1 ZevMusic", "tip"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ExitInstance of the previous case wrote its preferences to this file. Deleting it keeps
        // a setting such as music off from leaking into the next case.
        std::remove((dir / "registry").c_str());
        plat::SetRegistryPath(dir / "registry");
        if (c.saved) {
            CGamePrefs p;
            // Loading first fills in the other preferences, so Save changes only what the case
            // asks for.
            p.Load();
            c.saved(p);
            p.Save();
        }
        log.lines.clear();
        auto app = MakeApp(c.setup);
        EXPECT_EQ(app->InitInstance(), c.result);
        EXPECT_EQ(app->messages, c.messages);
        EXPECT_EQ(log.lines, c.steps);
        // Without a main window the start-up ends at its first step, so there are no devices or
        // transport to compare.
        if (c.setup.mainDialog) {
            ASSERT_NE(app->MainDialog(), nullptr);
            EXPECT_EQ(app->mainWindow, app->MainDialog());
            EXPECT_TRUE(app->MainDialog()->IsWindowVisible());
            EXPECT_EQ(app->Network()->CurrentTransport(), c.transport);
            EXPECT_EQ(Devices().screen, app->CurrentScreen());
            EXPECT_EQ(Devices().audio, app->Audio());
            EXPECT_EQ(Devices().prefs, &app->Prefs());
        }
        // The music sound exists whenever the sound system does.
        EXPECT_EQ(app->Music() != nullptr, c.setup.audioInit && c.setup.mainDialog);
        // Called after a failed start as well, so ExitInstance has to cope with an application
        // that is only partly set up.
        app->ExitInstance();
        EXPECT_EQ(app->MainDialog(), nullptr);
    }
}

TEST_F(ZevVeskAppTest, TheFoldersLieInTheProgramDirectory) {
    auto app = MakeApp({});
    ASSERT_TRUE(app->InitInstance());
    // The program path set in MakeApp is /opt/zev/bin/zevvesk; dropping the file name gives the
    // directory, and the other folders are built from it.
    EXPECT_EQ(app->ProgramDirectory(), "/opt/zev/bin");
    EXPECT_EQ(app->LoadOutFolder(), "/opt/zev/bin/LoadOuts");
    EXPECT_EQ(app->MediaFolder(), "/opt/zev/bin/Media");
    EXPECT_EQ(app->MissionsFolder(), "/opt/zev/bin/Missions");
    app->ExitInstance();
}

// F1 opens the help document of the program folder while no run is active
// (once a press, not at its repeats); during a run it is the run's key, and
// a help that cannot be shown says so in a message box.
TEST_F(ZevVeskAppTest, F1OpensTheHelpOnlyWhileNoRunIsActive) {
    const std::string viewer = dir / "viewer.sh";
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir / "given.txt") << "'\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    setenv("ZEVVESK_HELP_VIEWER", viewer.c_str(), 1);
    auto app = MakeApp({});
    // Replaces the path from MakeApp before the start, so that the help document is looked for in
    // the test's folder, where it can be missing at first and created later.
    app->SetProgramPath(dir / "zevvesk");
    ASSERT_TRUE(app->InitInstance());
    auto f1 = [&](bool repeat) {
        plat::Msg m{};
        m.message = plat::WM_KEYDOWN;
        m.wParam = plat::VK_F1;
        // In a WM_KEYDOWN message the low word is the repeat count and bit 30 says the key was
        // already down, which marks an automatic repeat.
        m.lParam = plat::LPARAM(1u | (repeat ? 1u << 30 : 0u));
        return app->PreTranslateMessage(m);
    };
    // No document yet: the message names it.
    EXPECT_TRUE(f1(false));
    ASSERT_EQ(app->messages.size(), 1u);
    EXPECT_NE(app->messages[0].find(dir / "help.html"), std::string::npos) << app->messages[0];
    std::ofstream(dir / "help.html") << "<html></html>\n";
    EXPECT_TRUE(f1(false));
    // The repeat is still consumed, so it goes no further, but it must not open the document
    // again.
    EXPECT_TRUE(f1(true));
    app->SetRunActive(true);
    // False hands the key on, which leaves it to the run.
    EXPECT_FALSE(f1(false));
    app->SetRunActive(false);
    EXPECT_EQ(app->messages.size(), 1u);
    // One line only: of the presses above, just the first one after the document existed started
    // the viewer.
    EXPECT_EQ(testsupport::ReadText(dir / "given.txt"), dir / "help.html" + "\n");
    unsetenv("ZEVVESK_HELP_VIEWER");
    app->ExitInstance();
}

TEST_F(ZevVeskAppTest, PreferencesAreWrittenBackAtTheStartAndAtTheEnd) {
    {
        auto app = MakeApp({});
        ASSERT_TRUE(app->InitInstance());
        // Every preference is in the registry from the start, defaults included.
        EXPECT_NE(testsupport::ReadText(dir / "registry").find("\"Terrain\"=dword:00000001"), std::string::npos);
        // The value is changed in memory only. ExitInstance has to store it, since nothing here
        // calls Save.
        app->Prefs().terrain = 3;
        app->ExitInstance();
    }
    CGamePrefs p;
    p.Load();
    EXPECT_EQ(p.terrain, 3);
}

TEST_F(ZevVeskAppTest, ASecondCopyBringsTheFirstForwardAndLeavesThePreferencesAlone) {
    auto first = MakeApp({});
    ASSERT_TRUE(first->InitInstance());
    // The saved value of 3 differs from the default of 1, so a second copy writing its defaults
    // would change the registry text compared at the end.
    first->Prefs().terrain = 3;
    first->Prefs().Save();
    const std::string saved = testsupport::ReadText(dir / "registry");
    plat::Window other;
    ASSERT_TRUE(other.Create("other", plat::WS_POPUP | plat::WS_VISIBLE, plat::Rect::FromSize(0, 0, 50, 50), nullptr));
    // Another window is made active first; otherwise the check for the main dialog could succeed
    // without any request having arrived.
    other.SetActiveWindow();

    // The second copy finds the lock taken (as another process would) and ends.
    CInstanceLock second(dir / "");
    // The failed Acquire does two things: it reports that the lock is taken and sends the holder
    // the request to come forward.
    EXPECT_FALSE(second.Acquire());
    // Its request comes in on the first copy's listening thread and reaches
    // its message loop; the first copy's window comes to the front.
    bool forward = false;
    // Waits up to 200 times 10 ms, about two seconds. Pump is needed in each round because the
    // window is activated from the message loop, not from the listening thread.
    for (int i = 0; i < 200 && !forward; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        desk.Pump();
        forward = plat::GetActiveWindow() == first->MainDialog();
    }
    EXPECT_TRUE(forward);
    EXPECT_EQ(testsupport::ReadText(dir / "registry"), saved);
    first->ExitInstance();
}

TEST_F(ZevVeskAppTest, ACopyThatFindsAnotherEndsWithoutWritingItsDefaults) {
    CInstanceLock other(dir / "");
    ASSERT_TRUE(other.Acquire());
    CGamePrefs stored;
    stored.Load();
    stored.terrain = 3;
    stored.Save();
    const std::string saved = testsupport::ReadText(dir / "registry");
    auto app = MakeApp({});
    testing::internal::CaptureStderr();
    // Here 0 means that the program must not go on. InitInstance looks again by itself and so ends
    // with false.
    EXPECT_EQ(app->FindPreviousInstance(), 0);
    EXPECT_FALSE(app->InitInstance());
    const std::string said = testing::internal::GetCapturedStderr();
    // It says why it ends (once for each look), naming the lock it found taken.
    EXPECT_NE(said.find("a copy of the program is already running"), std::string::npos) << said;
    EXPECT_NE(said.find(other.LockPath()), std::string::npos) << said;
    // Even the exit must leave the registry alone: this copy never loaded the stored preferences,
    // so writing its own would replace the 3.
    app->ExitInstance();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(app->messages.empty());
    EXPECT_EQ(testsupport::ReadText(dir / "registry"), saved);
}

TEST_F(ZevVeskAppTest, WithoutItsTitleTextTheProgramDoesNotStart) {
    const plat::ResourceArchive empty;
    // An empty archive takes the title text away, and FindPreviousInstance then gives 0 although
    // no other copy holds the lock. Setting null brings the normal resources back, which later
    // tests need as well.
    plat::SetModuleResources(&empty);
    auto app = MakeApp({});
    EXPECT_EQ(app->FindPreviousInstance(), 0);
    plat::SetModuleResources(nullptr);
    EXPECT_EQ(app->FindPreviousInstance(), 1);
}

TEST_F(ZevVeskAppTest, MusicOnPlaysOnlyWithTheMusicPreference) {
    auto app = MakeApp({});
    ASSERT_TRUE(app->InitInstance());
    // Drops the start-up's own "play 1 ZevMusic", so the list shows only the calls made below. The
    // last MusicOn, with the preference at 0, must add nothing.
    log.lines.clear();
    app->MusicOff();
    app->MusicOn();
    app->Prefs().music = 0;
    app->MusicOn();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"stop 1", "play 1 ZevMusic"}));
    app->ExitInstance();
}

TEST_F(ZevVeskAppTest, TheMessageBoxSoundsThroughTheProgramsAudio) {
    auto app = MakeApp({});
    ASSERT_TRUE(app->InitInstance());
    log.lines.clear();
    // The key press is scripted beforehand because the box holds the call until it is answered.
    desk.Script({[&] { desk.Key(plat::VK_RETURN); }});
    // The qualified name bypasses TestApp's override, so the real message box runs.
    EXPECT_EQ(app->CZevVeskApp::DoMessageBox("Stop.", plat::MB_OK | plat::MB_ICONSTOP, 0), plat::IDOK);
    // The scheme sound of the stop icon is loaded (the installed scheme's
    // file; this audio device reads none, so nothing plays) and channel 3
    // is stopped when the box ends.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "load AppGPFault.wav"), log.lines.end())
        << testing::PrintToString(log.lines);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "stop 3");
    app->ExitInstance();
}

TEST(InstanceLock, OneHolderAtATimeAndTheLockGoesWithIt) {
    testsupport::TempDir dir;
    // Declared before the lock so that it outlives the callback that counts into it.
    std::atomic<int> requests{0};  // counted on the lock's own thread
    {
        CInstanceLock first(dir / "");
        ASSERT_TRUE(first.Acquire());
        first.Listen([&] { ++requests; });
        CInstanceLock second(dir / "");
        EXPECT_FALSE(second.Acquire());
        EXPECT_FALSE(second.Held());
        // The request arrives on another thread, so the test allows it about two seconds. It has
        // to wait inside this block, because the listener ends with the first lock.
        for (int i = 0; i < 200 && requests == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One refused Acquire sends exactly one request; asking Held adds none.
    EXPECT_EQ(requests, 1);
    CInstanceLock later(dir / "");
    EXPECT_TRUE(later.Acquire());
    // A folder where no lock can be made does not stop the program.
    CInstanceLock nowhere(dir / "no/such/folder");
    EXPECT_TRUE(nowhere.Acquire());
}

// Every message box of the program is the bitmap one.
TEST(ZevVeskAppMessageBox, IsTheBitmapMessageBox) {
    plat::HeadlessDesktop desk;
    testsupport::TempDir dir;
    plat::SetRegistryPath(dir / "registry");
    StartLog log;
    FakeShell shell(log);
    AppDevices devices;
    devices.screen = std::make_unique<AppScreen>(log, 1);
    // The plain application is used, without TestApp's override and without InitInstance:
    // constructing it is enough for AppMessageBox to reach its box.
    CZevVeskApp app(std::move(devices), &shell);
    const CDIBMessageDlg* shown = nullptr;
    desk.Script({[&] {
        // The search runs from the script because the box is a top-level window only while the
        // call below is waiting. The pointer is compared with null afterwards and not followed, as
        // the box is closed by then.
        for (plat::Window* w : plat::Desktop::Get().TopLevels())
            if (auto* box = dynamic_cast<CDIBMessageDlg*>(w)) shown = box;
        desk.Key(plat::VK_RETURN);
    }});
    EXPECT_EQ(plat::AppMessageBox("Hello.", plat::MB_OKCANCEL), plat::IDOK);
    EXPECT_NE(shown, nullptr);
    plat::SetRegistryPath(dir / "gone");
}

TEST(ShellRandom, DrawsTheAdditiveSequenceOfItsSeed) {
    struct Case {
        uint32_t seed;
        std::vector<uint16_t> draws;  // from an implementation of its own
    } cases[] = {
        {0, {42625, 59345, 6542, 14398, 22236, 30360}},
        {1, {2074, 46589, 45290, 61453, 17720, 49599}},
        {12345, {4793, 168, 62024, 3141, 49731, 38474}},
    };
    for (const Case& c : cases) {
        // The second pass starts after six draws have moved the generator on, so it matches only
        // if seeding resets the whole state and not just part of it.
        for (int pass = 0; pass < 2; ++pass) {  // the same seed gives the same draws again
            SeedShellRandom(c.seed);
            for (uint16_t expected : c.draws) EXPECT_EQ(ShellRandom16(), expected) << c.seed;
        }
    }
}

} // namespace
} // namespace vesk::test
