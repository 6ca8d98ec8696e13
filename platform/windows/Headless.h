// The headless desktop: no display, a virtual clock, input that tests
// inject, and pictures of the desktop that tests compare or save as PNG.
//
// Making a HeadlessDesktop sets the window layer up on the headless back
// end with a VirtualClock as the platform clock and the built-in text face;
// destroying it destroys the windows left and puts the clock back.
#pragma once

#include "platform/windows/Backend.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualClock.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(Size screen, VirtualClock* clock) : screen_(screen), clock_(clock) {}
    Size ScreenSize() const override { return screen_; }
    bool PollInput(InputEvent& ev) override;
    bool Wait(uint32_t timeoutMs) override;
    void Wake() override {}
    void Present(const Surface&) override {}
    void CursorChanged(const WindowCursor* c, bool visible) override {
        cursor_ = c;
        cursorVisible_ = visible;
    }
    bool IsHeadless() const override { return true; }
    void HoldPointer(bool hold) override { pointerHeld_ = hold; }
    bool pointerHeld() const { return pointerHeld_; }

    void Push(const InputEvent& ev) { input_.push_back(ev); }
    // Called when a waiting loop has nothing to do: it may inject input or
    // move the clock and returns true, or returns false to give up.
    std::function<bool()> idle;

private:
    Size screen_;
    VirtualClock* clock_;
    std::deque<InputEvent> input_;
    const WindowCursor* cursor_ = nullptr;
    bool cursorVisible_ = true;
    bool pointerHeld_ = false;
};

class HeadlessDesktop {
public:
    explicit HeadlessDesktop(Size screen = {640, 480}, uint32_t startMs = 1000);
    ~HeadlessDesktop();
    HeadlessDesktop(const HeadlessDesktop&) = delete;
    HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

    VirtualClock& clock() { return clock_; }
    Desktop& desktop() { return Desktop::Get(); }
    HeadlessBackend& backend() { return *backend_; }

    // Moves the virtual time (workers run up to it), without handling messages.
    void Advance(uint32_t ms) { clock_.Advance(ms); }
    // Handles every pending message, paint and due timer.
    void Pump();
    // Moves the time in steps, handling messages after each.
    void RunFor(uint32_t ms, uint32_t step = 10);

    // Input, handled at the next Pump or by a running message loop.
    void KeyDown(uint32_t vk);
    void KeyUp(uint32_t vk);
    // Key down, its character when it has one (Enter, Esc, Tab, Backspace,
    // space, letters and digits), key up.
    void Key(uint32_t vk);
    void Char(char ch);
    void MouseMove(Point screen);
    void LButtonDown(Point screen);
    void LButtonUp(Point screen);
    void Click(Point screen);
    void RButtonDown(Point screen);
    void RButtonUp(Point screen);
    void Wheel(Point screen, int notches);
    // The centre of a window, in screen coordinates.
    static Point CenterOf(const Window* w);

    // What modal loops do when they run dry (see HeadlessBackend::idle).
    void OnIdle(std::function<bool()> f) { backend_->idle = std::move(f); }
    // Runs a list of steps, one each time a loop runs dry; false after the last.
    void Script(std::vector<std::function<void()>> steps);

    // The desktop as it would be shown now (paints what is pending first).
    Surface Screenshot();

private:
    VirtualClock clock_;
    Clock* previousClock_ = nullptr;
    HeadlessBackend* backend_ = nullptr;
    TextRendering previousText_;
};

// Compares a picture with a golden PNG.  When the environment variable
// ZEV_UPDATE_GOLDEN is set (to anything but "0"), writes the golden file
// instead and reports a match.  On a mismatch the picture is written beside
// the golden as <name>.actual.png and the message says where.
bool MatchesGolden(const Surface& picture, const std::string& goldenPath, std::string* message);

} // namespace plat
