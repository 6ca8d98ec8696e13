// Messages posted from other threads: they wake a waiting message loop at
// once, also when the wake-up arrives while the loop is reading input, and
// posting goes safely beside the user-interface thread's mouse handling (the
// thread sanitizer's build checks the second).
#include "platform/windows/Desktop.h"
#include "platform/windows/Messages.h"

#include <gtest/gtest.h>

#include <thread>

using namespace plat;

namespace {

// Input that another thread's post overtakes: the post comes while the loop
// polls, and the poll takes the wake-up with the input (as SDL's queue does).
class RacingBackend final : public Backend {
public:
    int waits = 0;
    bool posted = false;

    Size ScreenSize() const override { return {64, 48}; }
    bool PollInput(InputEvent&) override {
        if (!posted) {
            posted = true;
            Desktop::Get().PostMessage(0, WM_USER + 1, 7, 0);
        }
        woken_ = false;  // taken from the queue with the input
        return false;
    }
    bool Wait(uint32_t) override {
        ++waits;
        woken_ = false;
        return true;  // as after a timeout when no wake-up was pending
    }
    void Wake() override { woken_ = true; }
    void Present(const Surface&) override {}
    void CursorChanged(const WindowCursor*, bool) override {}
    bool IsHeadless() const override { return true; }

private:
    bool woken_ = false;
};

TEST(DesktopThreads, APostDuringTheInputPollIsTakenWithoutWaiting) {
    auto backend = std::make_unique<RacingBackend>();
    RacingBackend* raw = backend.get();
    Desktop::Init(std::move(backend));
    Msg msg;
    EXPECT_EQ(Desktop::Get().FetchMessage(msg, true), Desktop::Fetch::Message);
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(msg.wParam, WPARAM(7));
    EXPECT_EQ(raw->waits, 0);
    Desktop::Shutdown();
}

// A mouse that keeps moving along the diagonal.
class MovingMouse final : public Backend {
public:
    Size ScreenSize() const override { return {640, 480}; }
    bool PollInput(InputEvent& ev) override {
        // One move at each look for input.
        pending_ = !pending_;
        if (!pending_) return false;
        ev = InputEvent{};
        ev.type = InputEvent::Type::MouseMove;
        step_ = (step_ + 1) % 400;
        ev.pt = {step_, step_};
        return true;
    }
    bool Wait(uint32_t) override { return true; }
    void Wake() override {}
    void Present(const Surface&) override {}
    void CursorChanged(const WindowCursor*, bool) override {}
    bool IsHeadless() const override { return true; }

private:
    int32_t step_ = 0;
    bool pending_ = false;
};

TEST(DesktopThreads, AnotherThreadPostsWhileTheMouseMoves) {
    Desktop::Init(std::make_unique<MovingMouse>());
    constexpr int kPosts = 2000;
    std::thread poster([] {
        for (int i = 0; i < kPosts; ++i) Desktop::Get().PostMessage(0, WM_USER + 2, WPARAM(i), 0);
    });
    int got = 0;
    for (int spins = 0; got < kPosts && spins < 1000000; ++spins) {
        Msg msg;
        if (Desktop::Get().FetchMessage(msg, false) != Desktop::Fetch::Message) continue;
        if (msg.message != WM_USER + 2) continue;
        EXPECT_EQ(msg.wParam, WPARAM(got));
        // Stamped with a position the mouse really had.
        EXPECT_EQ(msg.pt.x, msg.pt.y);
        ++got;
    }
    poster.join();
    EXPECT_EQ(got, kPosts);
    Desktop::Shutdown();
}

} // namespace
