// The desktop: the one place that knows every window, the focus, the mouse
// capture and the active window, that holds the message queue and the
// timers, paints what was invalidated and composites the top-level windows
// in stacking order for the back end to show.
//
// All of it belongs to the user-interface thread, except PostMessage and
// IsWindow, which any thread may call.
#pragma once

#include "platform/windows/Backend.h"
#include "platform/windows/Palette.h"
#include "platform/windows/Surface.h"
#include "platform/windows/Window.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {

class Application;

class Desktop {
public:
    // Sets the desktop up on a back end (replacing none: there is one at a
    // time) and tears it down, destroying the windows left.
    static void Init(std::unique_ptr<Backend> backend);
    static void Shutdown();
    static bool Exists();
    static Desktop& Get();

    Backend& backend() { return *backend_; }
    Size ScreenSize() const { return backend_->ScreenSize(); }
    SystemPalette& systemPalette() { return sysPalette_; }

    // ---- Windows ---------------------------------------------------------------
    // Top-level windows, the top of the stacking order first.
    const std::vector<Window*>& TopLevels() const { return topLevels_; }
    Window* FromHandle(WindowId id) const;
    bool IsWindow(WindowId id) const;  // any thread
    Window* WindowFromPoint(Point screen) const;
    Window* GetFocus() const { return focus_; }
    Window* GetCapture() const { return capture_; }
    Window* GetActiveWindow() const { return active_; }
    void SetMainWindow(Window* w) { main_ = w; }
    Window* GetMainWindow() const { return main_; }

    // ---- Messages --------------------------------------------------------------
    bool PostMessage(WindowId to, uint32_t msg, WPARAM wp, LPARAM lp);  // any thread
    void PostQuitMessage(int code);
    enum class Fetch { Message, Quit, Empty, Stalled };
    // Takes the next message: posted messages, then input, then (after
    // painting what is invalid) due timers.  With wait, blocks until one
    // comes; Empty only without wait; Stalled when the back end says that
    // nothing can come any more.
    Fetch FetchMessage(Msg& msg, bool wait);
    // Runs the pre-translation chain (the target and its parents up to the
    // top-level window, then the application) and dispatches when nobody
    // handled it.
    void TranslateAndDispatch(Msg& msg);
    LRESULT DispatchMessage(const Msg& msg);
    // Runs messages until done() says so (checked after each), the quit
    // message comes (it is posted again for the outer loop) or the back end
    // stalls.  Returns Message when done, else Quit or Stalled.
    Fetch RunLoop(const std::function<bool()>& done);
    // Handles everything that is pending without waiting.
    void PumpPending();
    int QuitCode() const { return quitCode_; }
    bool Stalled() const { return stalled_; }

    // ---- Timers --------------------------------------------------------------------
    void SetTimer(Window* w, uint32_t id, uint32_t elapseMs);
    bool KillTimer(Window* w, uint32_t id);

    // ---- Painting ------------------------------------------------------------------
    void PaintAll();
    // While held, the desktop is not shown: a full-screen output draws its
    // own frames into the back end's window.  Letting go shows it again at
    // the next chance.
    void HoldPresentation(bool hold) {
        presentHeld_ = hold;
        if (!hold) composeDirty_ = true;
    }
    bool PresentationHeld() const { return presentHeld_; }
    void PaintTopLevel(Window* top);
    // The desktop picture: every visible top-level window in stacking order.
    Surface Compose() const;

    // ---- Input state -----------------------------------------------------------------
    Point CursorPos() const { return LoadCursorPos(); }
    // Moves the pointer (the back end warps the real one).
    void SetCursorPos(Point screen);
    int16_t KeyState(uint32_t vk) const { return keyDown_[vk & 0xFF] ? int16_t(0x8000) : int16_t(0); }
    uint32_t MessageTime() const { return msgTime_; }

    // Called by Window.
    WindowId Register(Window* w);
    void Unregister(Window* w);
    void Replace(Window* from, Window* to);
    void AddTopLevel(Window* w);
    void RemoveTopLevel(Window* w);
    void BringToTop(Window* w);
    void SetWindowBottom(Window* w);
    void SetFocus(Window* w);
    void SetCapture(Window* w);
    void ReleaseCapture();
    void Activate(Window* w, uint32_t how = WA_ACTIVE);
    void WindowGoing(Window* w);       // a window is being destroyed
    void Bury(Window* w);              // delete later (auto-delete windows)
    void MarkPaintPending() { paintPending_ = true; }
    void MarkComposeDirty() { composeDirty_ = true; }

private:
    Desktop() = default;
    bool TranslateInput(const InputEvent& ev, Msg& msg);
    bool NextTimer(Msg& msg);
    uint32_t WaitTimeout() const;
    void FlushGraveyard();
    void PaintTree(Window* w, const Rect& area);
    Window* ActivationCandidate(Window* except) const;

    std::unique_ptr<Backend> backend_;
    SystemPalette sysPalette_;

    mutable std::mutex regMutex_;
    std::unordered_map<WindowId, Window*> windows_;
    WindowId nextId_ = 1;

    std::vector<Window*> topLevels_;
    Window* focus_ = nullptr;
    Window* capture_ = nullptr;
    Window* active_ = nullptr;
    Window* main_ = nullptr;
    std::vector<Window*> graveyard_;

    std::mutex queueMutex_;
    std::deque<Msg> posted_;
    bool quitPending_ = false;
    int quitCode_ = 0;
    bool stalled_ = false;

    struct Timer {
        WindowId window;
        uint32_t id;
        uint32_t interval;
        uint32_t due;
    };
    std::vector<Timer> timers_;

    bool paintPending_ = false;
    bool composeDirty_ = true;
    bool presentHeld_ = false;

    // Written by the user-interface thread; read by PostMessage on any
    // thread.  Both coordinates in one word, so that a reader never sees
    // half of a move.
    std::atomic<uint64_t> cursorPos_{0};
    Point LoadCursorPos() const {
        const uint64_t v = cursorPos_.load(std::memory_order_relaxed);
        return {int32_t(uint32_t(v)), int32_t(uint32_t(v >> 32))};
    }
    void StoreCursorPos(Point p) {
        cursorPos_.store(uint64_t(uint32_t(p.x)) | uint64_t(uint32_t(p.y)) << 32, std::memory_order_relaxed);
    }
    bool keyDown_[256] = {};
    uint32_t msgTime_ = 0;
    // The last key-down was taken by a pre-translation: its character is dropped.
    bool dropNextChar_ = false;
    // Double clicks.
    WindowId lastClickWindow_ = 0;
    uint32_t lastClickTime_ = 0;
    Point lastClickPos_;
    bool lastWasDouble_ = false;
    // Dragging a window by its caption.
    Window* dragging_ = nullptr;
    Point dragOffset_;
};

// Win32-shaped shortcuts to the desktop.
Window* GetFocus();
Window* GetCapture();
void ReleaseCapture();
Window* GetActiveWindow();
bool IsWindow(WindowId id);
bool PostMessage(WindowId to, uint32_t msg, WPARAM wp = 0, LPARAM lp = 0);
void PostQuitMessage(int code);
int GetSystemMetrics(int index);
int GetDeviceCaps(int index);
Point GetCursorPos();
void SetCursorPos(Point screen);
uint32_t GetMessageTime();
// The system palette's entries (a palette display only; else none).
uint32_t GetSystemPaletteEntries(uint32_t start, uint32_t count, PaletteEntry* out);
int SetSystemPaletteUse(int use);
// Posts a repaint request for a window; any thread.
bool InvalidateFromAnyThread(WindowId id);

} // namespace plat
