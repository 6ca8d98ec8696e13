// Messages posted from other threads wake a waiting message loop at once,
// also when the wake-up arrives while the loop is reading input.
#include "platform/windows/Desktop.h"
#include "platform/windows/Messages.h"

#include <gtest/gtest.h>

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

TEST(DesktopWake, APostDuringTheInputPollIsTakenWithoutWaiting) {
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

} // namespace
