// The SDL back end on SDL's dummy video driver: windows composite and the
// picture reads back as the headless desktop draws it.
#include "platform/windows/Desktop.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/VirtualKeys.h"
#include "platform/windows/SdlBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace plat;

namespace {

class Filler : public Window {
protected:
    void OnPaint() override {
        PaintDC dc(this);
        dc.FillSolidRect(GetClientRect(), Rgb(200, 10, 20));
    }
};

TEST(SdlBackend, ShowsTheCompositedDesktop) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlBackend* raw = nullptr;
    try {
        auto b = std::make_unique<SdlBackend>("test", Size{160, 120});
        raw = b.get();
        Desktop::Init(std::move(b));
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    {
        Filler w;
        ASSERT_TRUE(w.Create("", WS_POPUP | WS_VISIBLE, Rect::FromSize(10, 20, 30, 40), nullptr));
        Desktop::Get().PumpPending();
        Surface picture;
        ASSERT_TRUE(raw->ReadBack(picture));
        ASSERT_EQ(picture.width(), 160);
        EXPECT_EQ(picture.at(15, 25) & 0xFFFFFF, 0xC80A14u);
        EXPECT_EQ(picture.at(5, 5) & 0xFFFFFF, ArgbOf(GetSysColor(SysColor::Desktop)) & 0xFFFFFF);
    }
    Desktop::Shutdown();
    SetTextRendering(TextRendering::Builtin);
}

// A modal box that looks at the screen once it is up, then closes.
class LookingBox : public Dialog {
public:
    LookingBox(SdlBackend* backend, DialogTemplate t) : Dialog(std::move(t)), backend_(backend) {}
    Surface picture;
    bool looked = false;

protected:
    bool OnInitDialog() override {
        SetTimer(1, 50);
        return Dialog::OnInitDialog();
    }
    void OnTimer(uint32_t) override {
        KillTimer(1);
        looked = backend_->ReadBack(picture);
        EndDialog(IDOK);
    }

private:
    SdlBackend* backend_;
};

TEST(SdlBackend, AModalBoxShowsWhileAFullScreenOutputHoldsTheDesktop) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlBackend* raw = nullptr;
    try {
        auto b = std::make_unique<SdlBackend>("test", Size{160, 120});
        raw = b.get();
        Desktop::Init(std::move(b));
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    const uint32_t desktopColour = ArgbOf(GetSysColor(SysColor::Desktop)) & 0xFFFFFF;
    {
        Desktop::Get().PumpPending();  // the empty desktop is shown
        Desktop::Get().HoldPresentation(true);
        DialogTemplate t;
        t.style = WS_POPUP | DS_CENTER;
        t.rect = {0, 0, 60, 30};
        LookingBox box(raw, t);
        EXPECT_EQ(box.DoModal(), IDOK);
        ASSERT_TRUE(box.looked);
        EXPECT_NE(box.picture.at(80, 60) & 0xFFFFFF, desktopColour);
        EXPECT_EQ(box.picture.at(80, 60) & 0xFFFFFF, ArgbOf(GetSysColor(SysColor::ButtonFace)) & 0xFFFFFF);
        // The output has the screen again after the box.
        EXPECT_TRUE(Desktop::Get().PresentationHeld());
        Desktop::Get().HoldPresentation(false);
    }
    Desktop::Shutdown();
    SetTextRendering(TextRendering::Builtin);
}

// The pointer is held while asked for, and goes free while the window has
// not got the focus.
TEST(SdlBackend, HoldsThePointerWhileAskedAndFocused) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::unique_ptr<SdlBackend> b;
    try {
        b = std::make_unique<SdlBackend>("test", Size{160, 120});
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    auto grabbed = [&] { return (SDL_GetWindowFlags(b->window()) & SDL_WINDOW_MOUSE_GRABBED) != 0; };
    auto focus = [&](bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(b->window());
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
        InputEvent ev;
        while (b->PollInput(ev)) {
        }
    };
    EXPECT_FALSE(grabbed());
    b->HoldPointer(true);
    EXPECT_TRUE(grabbed());
    focus(false);  // Alt+Tab to another program
    EXPECT_FALSE(grabbed());
    EXPECT_TRUE(b->PointerHeld());
    focus(true);
    EXPECT_TRUE(grabbed());
    b->HoldPointer(false);
    EXPECT_FALSE(grabbed());
    focus(false);
    focus(true);  // not held: coming back does not grab it
    EXPECT_FALSE(grabbed());
}

} // namespace
