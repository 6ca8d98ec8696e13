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

// Takes the picture once the box has been up a while, then closes the box.
class Photographer : public Window {
public:
    Photographer(SdlBackend* backend, CDIBMessageDlg* box) : backend_(backend), box_(box) {}
    Surface picture;
    Rect icon;  // where the animated icon stood
    bool taken = false;

protected:
    void OnTimer(uint32_t) override {
        if (!taken) {
            icon = box_->icon().GetWindowRect();
            taken = backend_->ReadBack(picture);
            box_->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        }
    }

private:
    SdlBackend* backend_;
    CDIBMessageDlg* box_;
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
    Surface picture;
    Rect icon;
    {
        CDIBMessageDlg box(nullptr,
                           "The mission could not be started.\nThe data bases are missing or damaged. "
                           "Would you like to try again?",
                           MB_YESNOCANCEL | MB_ICONEXCLAMATION);
        Photographer camera(backend, &box);
        ASSERT_TRUE(camera.Create("", WS_POPUP, Rect::FromSize(0, 0, 1, 1), nullptr));
        camera.SetTimer(1, 600);
        result = box.DoModal();
        ASSERT_TRUE(camera.taken);
        picture = camera.picture;
        icon = camera.icon;
    }
    Desktop::Shutdown();
    EXPECT_EQ(result, IDCANCEL);
    std::filesystem::create_directories(ZEV_BUILD_DIR "/screenshots");
    picture.SavePng(ZEV_BUILD_DIR "/screenshots/message_box_x11.png");
    // The icon animates in real time, so which frame it shows depends on when
    // the picture was taken (a slow build catches another one): the icon's
    // still parts must be there, and everything else must be the headless
    // golden picture exactly.
    const std::string goldenPath = ZEV_SOURCE_DIR "/tests/frontend/shell/golden/message_box.png";
    // The headless test owns the golden picture; this one only compares.
    const char* update = std::getenv("ZEV_UPDATE_GOLDEN");
    if (update && std::string(update) != "0") return;
    const Surface golden = Surface::LoadPng(goldenPath);
    ASSERT_EQ(golden.width(), picture.width());
    ASSERT_EQ(golden.height(), picture.height());
    const Rect r = icon.Intersect(picture.bounds());
    ASSERT_FALSE(r.IsEmpty());
    int32_t same = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            same += picture.at(x, y) == golden.at(x, y);
            picture.row(y)[x] = golden.at(x, y);
        }
    EXPECT_GT(same * 2, r.Width() * r.Height()) << "the icon's still parts are missing";
    std::string message;
    EXPECT_TRUE(MatchesGolden(picture, goldenPath, &message)) << message;
}

} // namespace
