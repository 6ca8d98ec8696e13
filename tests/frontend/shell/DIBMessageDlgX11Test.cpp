// The message box on the SDL back end in a real X session (run under
// xvfb-run; skipped without a display): the window shows the same picture as
// the headless desktop's golden image.
#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Messages.h"
#include "platform/windows/SdlBackend.h"
#include "platform/windows/Headless.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vesk;
using namespace plat;

namespace {

// The icon animates in real time, so which frame it shows depends on when
// the picture is taken: compares the picture with the golden one outside the
// icon's rectangle, and counts the icon's pixels that match its golden frame
// (its still parts do).  Copies the golden icon into the picture.
bool MatchesOutsideIcon(Surface& picture, const Surface& golden, const Rect& icon, int32_t* iconSame) {
    *iconSame = 0;
    if (golden.width() != picture.width() || golden.height() != picture.height()) return false;
    const Rect r = icon.Intersect(picture.bounds());
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            *iconSame += picture.at(x, y) == golden.at(x, y);
            picture.row(y)[x] = golden.at(x, y);
        }
    return picture == golden;
}

// Looks at the screen every 300 ms once the box is up, until it shows the
// golden picture (a slow build paints later) or five seconds have passed,
// then closes the box.
class Photographer : public Window {
public:
    Photographer(SdlBackend* backend, CDIBMessageDlg* box, const Surface* golden)
        : backend_(backend), box_(box), golden_(golden) {}
    Surface picture;  // the golden icon in place of the live one
    Surface shot;     // what the screen showed
    Rect icon;        // where the animated icon stood
    int32_t iconSame = 0;
    bool taken = false;

protected:
    void OnTimer(uint32_t) override {
        if (taken) return;
        ++looks_;
        icon = box_->icon().GetWindowRect();
        Surface p;
        if (!backend_->ReadBack(p)) return;
        const Surface raw = p;
        const bool same = golden_ && MatchesOutsideIcon(p, *golden_, icon, &iconSame);
        if (same || !golden_ || looks_ >= 17) {
            picture = p;
            shot = raw;
            taken = true;
            box_->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        }
    }

private:
    SdlBackend* backend_;
    CDIBMessageDlg* box_;
    const Surface* golden_;
    int looks_ = 0;
};

TEST(MessageBoxOnX11, ShowsTheGoldenPicture) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SdlBackend* backend = nullptr;
    try {
        auto b = std::make_unique<SdlBackend>("message box", Size{640, 480});
        backend = b.get();
        Desktop::Init(std::move(b));
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    SetTextRendering(TextRendering::Builtin);  // the golden picture uses the built-in font
    CDIB::ClearResourceCaches();
    theDIBPalette.DeleteObject();
    int result = 0;
    Surface picture, shot;
    Rect icon;
    int32_t iconSame = 0;
    // The headless test owns the golden picture; this one only compares.
    const std::string goldenPath = ZEV_SOURCE_DIR "/tests/frontend/shell/golden/message_box.png";
    const char* update = std::getenv("ZEV_UPDATE_GOLDEN");
    const bool updating = update && std::string(update) != "0";
    const Surface golden = updating ? Surface() : Surface::LoadPng(goldenPath);
    {
        CDIBMessageDlg box(nullptr,
                           "The mission could not be started.\nThe data bases are missing or damaged. "
                           "Would you like to try again?",
                           MB_YESNOCANCEL | MB_ICONEXCLAMATION);
        Photographer camera(backend, &box, updating ? nullptr : &golden);
        ASSERT_TRUE(camera.Create("", WS_POPUP, Rect::FromSize(0, 0, 1, 1), nullptr));
        camera.SetTimer(1, 300);
        result = box.DoModal();
        ASSERT_TRUE(camera.taken);
        picture = camera.picture;
        shot = camera.shot;
        iconSame = camera.iconSame;
        icon = camera.icon;
    }
    Desktop::Shutdown();
    EXPECT_EQ(result, IDCANCEL);
    std::filesystem::create_directories(ZEV_BUILD_DIR "/screenshots");
    shot.SavePng(ZEV_BUILD_DIR "/screenshots/message_box_x11.png");
    if (updating) return;
    const Rect r = icon.Intersect(picture.bounds());
    ASSERT_FALSE(r.IsEmpty());
    EXPECT_GT(iconSame * 2, r.Width() * r.Height()) << "the icon's still parts are missing";
    std::string message;
    EXPECT_TRUE(MatchesGolden(picture, goldenPath, &message)) << message;
}

} // namespace
