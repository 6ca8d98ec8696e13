/*
 * Shows the splash over a window of 640 by 480 on a headless desktop and checks where it lies,
 * what closes it and what it does to its owner and its sound. The tests reach it through static
 * functions: ShowSplashScreen puts it up, Current gives the open one or null, and HideSplashScreen
 * takes it down. That state outlives a single test, so the fixture enables the splash before each
 * test, and hides and disables it afterwards. Time, keys and clicks come from the desktop, and a
 * fake audio device records the calls it gets in order.
 */
#include "frontend/host/Audio.h"
#include "frontend/host/Sound.h"
#include "frontend/shell/SplashWindow.h"
#include "platform/windows/Headless.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;
using namespace plat;

namespace {

// A picture that the tests expect to give a window of 640 by 480, the same size as the menu.
constexpr uint16_t kPicture = 210;

// Records the calls as text, so that a test can compare their order and channel as well as their
// number.
struct FakeAudio : CAudio {
    std::vector<std::string> log;
    bool loads = true;
    int Play(uint8_t channel, const CSound& s) override {
        log.push_back("play " + std::to_string(channel) + " " + s.resourceName);
        return 1;
    }
    int Stop(uint8_t channel) override {
        log.push_back("stop " + std::to_string(channel));
        return 1;
    }
    // With loads set, three arbitrary bytes serve as the sound's data; otherwise the image is left
    // as it was and 0 reports the failure.
    int LoadSound(CSound& s) override {
        if (loads) s.image = {1, 2, 3};
        return loads ? 1 : 0;
    }
};

// The menu is declared after the desktop and so is destroyed before it, while the desktop still
// exists.
struct Splash : ::testing::Test {
    HeadlessDesktop desk;
    Window menu;
    void SetUp() override {
        ASSERT_TRUE(menu.Create("menu", WS_POPUP | WS_VISIBLE, Rect::FromSize(0, 0, 640, 480), nullptr));
        desk.desktop().SetMainWindow(&menu);
        CSplashWindow::EnableSplashScreen(true);
        desk.Pump();
    }
    // The main window pointer is cleared here because the menu is destroyed with the fixture,
    // right after this.
    void TearDown() override {
        CSplashWindow::HideSplashScreen();
        CSplashWindow::EnableSplashScreen(false);
        desk.desktop().SetMainWindow(nullptr);
    }
};

// 3, 1 in from the owner's corner moved by the offset, as far as the picture
// stays within the owner's window.
TEST_F(Splash, LiesThreeAndOneInWhereThePictureStaysWithinItsOwner) {
    // In the third case the owner leaves 2 pixels of room each way: x would be 100 + 3 = 103 but
    // stops at 102, while y = 50 + 1 = 51 fits. In the last, 100 - 4 + 3 = 99 and 50 - 20 + 1 = 31
    // lie outside the owner and are brought back to 100 and 50.
    struct Case {
        Rect owner;
        int32_t dx, dy;
        Point at;
    } cases[] = {
        {Rect::FromSize(0, 0, 640, 480), 0, 0, {0, 0}},
        {Rect::FromSize(0, 0, 800, 600), 0, 0, {3, 1}},
        {Rect::FromSize(100, 50, 642, 482), 0, 0, {102, 51}},
        {Rect::FromSize(100, 50, 800, 600), -4, -20, {100, 50}},
    };
    for (const Case& c : cases) {
        // Left edge and width in one number name the failing case, such as 100642 for the third.
        SCOPED_TRACE(c.owner.left * 1000 + c.owner.Width());
        menu.MoveWindow(c.owner.left, c.owner.top, c.owner.Width(), c.owner.Height());
        CSplashWindow::ShowSplashScreen(&menu, kPicture, true, c.dx, c.dy);
        CSplashWindow* s = CSplashWindow::Current();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetWindowRect(), Rect::FromSize(c.at.x, c.at.y, 640, 480));
        // A splash still up would be kept by the next ShowSplashScreen, at its old place, so each
        // case ends by hiding it.
        CSplashWindow::HideSplashScreen();
        desk.Pump();
    }
}

TEST_F(Splash, ClosesAfterSevenSecondsOrAtOnceOnAKeyOrAClick) {
    struct Case {
        // The first case waits 6980 ms and then 20 more, which makes the 7000 at which the splash
        // closes by itself; the others act after 100 ms.
        const char* name;
        std::function<void(HeadlessDesktop&, CSplashWindow&)> close;
        uint32_t openFor;  // ms the splash is still up before the act
    } cases[] = {
        {"seven seconds", [](HeadlessDesktop& d, CSplashWindow&) { d.RunFor(20); }, 6980},
        {"a typed key", [](HeadlessDesktop& d, CSplashWindow&) { d.Key('X'); d.Pump(); }, 100},
        {"a left click", [](HeadlessDesktop& d, CSplashWindow& s) { d.Click(HeadlessDesktop::CenterOf(&s)); d.Pump(); }, 100},
        {"a right click", [](HeadlessDesktop& d, CSplashWindow& s) {
             Point p = HeadlessDesktop::CenterOf(&s);
             d.RButtonDown(p);
             d.RButtonUp(p);
             d.Pump();
         }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSplashWindow::ShowSplashScreen(&menu, kPicture, true, 0, 0);
        CSplashWindow* s = CSplashWindow::Current();
        ASSERT_NE(s, nullptr);
        // 3, 1 in from the corner would cut the picture's right and bottom
        // off on a menu of its size: it lies over the menu whole.
        EXPECT_EQ(s->GetWindowRect(), Rect::FromSize(0, 0, 640, 480));
        EXPECT_FALSE(menu.IsWindowEnabled());
        desk.RunFor(c.openFor);
        // Fatal on failure, because the acts below use s and need the window to be still open.
        ASSERT_EQ(CSplashWindow::Current(), s);
        EXPECT_TRUE(s->HasFocus());
        c.close(desk, *s);
        // From here on s may point to a destroyed window, so only Current is asked.
        EXPECT_EQ(CSplashWindow::Current(), nullptr);
        EXPECT_TRUE(menu.IsWindowEnabled());
        // Only the menu is left, so the splash's window is gone from the desktop too.
        EXPECT_EQ(desk.desktop().TopLevels().size(), 1u);
    }
}

TEST_F(Splash, AnUntimedSplashStaysUntilHidden) {
    CSplashWindow::ShowSplashScreen(&menu, kPicture, false, 0, 0);
    // Ten seconds, well past the seven after which a timed splash closes.
    desk.RunFor(10000, 100);
    ASSERT_NE(CSplashWindow::Current(), nullptr);
    CSplashWindow::HideSplashScreen();
    desk.Pump();
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    EXPECT_TRUE(menu.IsWindowEnabled());
}

TEST_F(Splash, OnlyOneSplashAndNoneWhenDisabledOrWithoutItsPicture) {
    CSplashWindow::ShowSplashScreen(&menu, kPicture, true, 10, 20);
    CSplashWindow* first = CSplashWindow::Current();
    ASSERT_NE(first, nullptr);
    // Moved by 10, 20 and 3, 1 in, then back onto the menu of its size.
    EXPECT_EQ(first->GetWindowRect().TopLeft(), (Point{0, 0}));
    CSplashWindow::ShowSplashScreen(&menu, kPicture, true, 0, 0);
    EXPECT_EQ(CSplashWindow::Current(), first);
    // The menu and the first splash: the second call made no further window.
    EXPECT_EQ(desk.desktop().TopLevels().size(), 2u);
    CSplashWindow::HideSplashScreen();
    desk.Pump();

    CSplashWindow::ShowSplashScreen(&menu, 9999, true, 0, 0);
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    // A splash that fails to open must not leave its owner disabled, or the menu could not be
    // used.
    EXPECT_TRUE(menu.IsWindowEnabled());

    CSplashWindow::EnableSplashScreen(false);
    CSplashWindow::ShowSplashScreen(&menu, kPicture, true, 0, 0);
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
}

TEST_F(Splash, ItsSoundPlaysOnTheMusicChannelWhileItIsUp) {
    FakeAudio audio;
    CSound sound("SPLASH", SoundKind::Resource, 0, 1);
    CSplashWindow::ShowSplashScreen(&menu, kPicture, true, 0, 0, &sound, &audio);
    // The log is compared before any message is pumped, so the sound has to start within
    // ShowSplashScreen itself.
    EXPECT_EQ(audio.log, (std::vector<std::string>{"play 1 SPLASH"}));
    desk.Key(VK_SPACE);
    desk.Pump();
    EXPECT_EQ(audio.log, (std::vector<std::string>{"play 1 SPLASH", "stop 1"}));

    // A sound that does not load is not played, and nothing is stopped.
    FakeAudio silent;
    // Set before the splash is shown, since loading is tried during that call.
    silent.loads = false;
    CSound missing("NONE", SoundKind::Resource, 0, 1);
    CSplashWindow::ShowSplashScreen(&menu, kPicture, true, 0, 0, &missing, &silent);
    // The splash comes up even though its sound could not be loaded.
    ASSERT_NE(CSplashWindow::Current(), nullptr);
    // Hidden before the sound and the audio device go out of scope: TearDown runs only after the
    // locals of the test body are destroyed.
    CSplashWindow::HideSplashScreen();
    EXPECT_TRUE(silent.log.empty());
    // A missing picture stops the sound it started.
    FakeAudio again;
    CSound other("SPLASH", SoundKind::Resource, 0, 1);
    CSplashWindow::ShowSplashScreen(&menu, 9999, true, 0, 0, &other, &again);
    EXPECT_EQ(again.log, (std::vector<std::string>{"play 1 SPLASH", "stop 1"}));
}

} // namespace
