// Drawing outside a paint message (through a client-area context, as a
// timer does) reaches the screen: the desktop shows its picture again once
// the context goes, as it does after a paint.
#include "platform/windows/Desktop.h"
#include "platform/windows/DeviceContext.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Window.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

// A screen that keeps what it was last shown.
class ShowingBackend final : public Backend {
public:
    int presents = 0;
    Surface shown;

    Size ScreenSize() const override { return {64, 48}; }
    bool PollInput(InputEvent&) override { return false; }
    bool Wait(uint32_t) override { return false; }
    void Wake() override {}
    void Present(const Surface& s) override {
        ++presents;
        shown = s;
    }
    void CursorChanged(const WindowCursor*, bool) override {}
    bool IsHeadless() const override { return false; }
};

TEST(ClientDrawing, WhatAClientContextDrawsIsShownAtTheNextTurnOfTheLoop) {
    auto backend = std::make_unique<ShowingBackend>();
    ShowingBackend* screen = backend.get();
    Desktop::Init(std::move(backend));
    {
        Window w;
        ASSERT_TRUE(w.Create("w", WS_POPUP | WS_VISIBLE, Rect::FromSize(0, 0, 64, 48), nullptr));
        Desktop::Get().PumpPending();
        ASSERT_GT(screen->presents, 0);
        const int before = screen->presents;
        const uint32_t old = screen->shown.at(10, 10);
        {
            ClientDC dc(&w);
            dc.FillSolidRect(Rect{8, 8, 16, 16}, Rgb(255, 0, 255));
        }
        Desktop::Get().PumpPending();
        EXPECT_EQ(screen->presents, before + 1);
        EXPECT_NE(screen->shown.at(10, 10), old);
        EXPECT_EQ(screen->shown.at(10, 10) & 0xFFFFFF, 0xFF00FFu);
        EXPECT_EQ(screen->shown.at(30, 30), old) << "only the drawn pixels changed";
        // Nothing drawn: nothing shown again.
        Desktop::Get().PumpPending();
        EXPECT_EQ(screen->presents, before + 1);
        w.DestroyWindow();
    }
    Desktop::Shutdown();
}

} // namespace
