/*
 * Runs the one desktop: a registry of windows by handle, the stacking order of the top-level
 * windows, focus, capture and activation, timers, and the message loop. FetchMessage turns posted
 * messages, back-end input, painting and timers into one stream, and TranslateAndDispatch hands
 * each message to its window. Handlers may destroy windows or move the focus, so code here often
 * keeps handles or checks its pointers again after a SendMessage. Buried windows wait in the
 * graveyard until the next fetch. Posted messages and the registry are behind locks of their own;
 * the focus, the timers and the stacking order are not.
 */
#include "platform/windows/Desktop.h"

#include "platform/base/Clock.h"
#include "platform/input/KeyMap.h"
#include "platform/windows/Application.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>
#include <stdexcept>

namespace plat {
namespace {
std::unique_ptr<Desktop> g_desktop;
constexpr uint32_t kDoubleClickMs = 500;
constexpr int32_t kDoubleClickSlop = 4;
} // namespace

void Desktop::Init(std::unique_ptr<Backend> backend) {
    if (g_desktop) Shutdown();
    g_desktop.reset(new Desktop());
    g_desktop->backend_ = std::move(backend);
}

void Desktop::Shutdown() {
    if (!g_desktop) return;
    Desktop& d = *g_desktop;
    // g_desktop stays set throughout, since windows being destroyed or deleted may still call into
    // it. A window that refuses DestroyWindow is taken off the list by hand, or this loop would
    // not end.
    while (!d.topLevels_.empty()) {
        Window* w = d.topLevels_.front();
        if (!w->DestroyWindow()) d.RemoveTopLevel(w);
    }
    d.FlushGraveyard();
    g_desktop.reset();
}

bool Desktop::Exists() { return g_desktop != nullptr; }

Desktop& Desktop::Get() {
    if (!g_desktop) throw std::logic_error("window layer used without a desktop");
    return *g_desktop;
}

Window* Desktop::FromHandle(WindowId id) const {
    if (!id) return nullptr;
    std::lock_guard lock(regMutex_);
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}

bool Desktop::IsWindow(WindowId id) const { return FromHandle(id) != nullptr; }

WindowId Desktop::Register(Window* w) {
    std::lock_guard lock(regMutex_);
    WindowId id = nextId_++;
    // 0 means no window, so the counter steps over it when it wraps.
    if (!nextId_) nextId_ = 1;
    windows_[id] = w;
    return id;
}

void Desktop::Unregister(Window* w) {
    WindowId id = w->GetSafeHwnd();
    {
        std::lock_guard lock(regMutex_);
        windows_.erase(id);
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.window == id; }),
                  timers_.end());
    if (focus_ == w) focus_ = nullptr;
    if (capture_ == w) capture_ = nullptr;
    if (active_ == w) active_ = nullptr;
    if (dragging_ == w) dragging_ = nullptr;
}

// The new object takes over the old one's handle, so timers and posted messages that name the
// handle reach it without change.
void Desktop::Replace(Window* from, Window* to) {
    {
        std::lock_guard lock(regMutex_);
        windows_[from->GetSafeHwnd()] = to;
    }
    if (focus_ == from) focus_ = to;
    if (capture_ == from) capture_ = to;
    if (active_ == from) active_ = to;
    if (main_ == from) main_ = to;
    if (dragging_ == from) dragging_ = to;
    std::replace(topLevels_.begin(), topLevels_.end(), from, to);
}

void Desktop::AddTopLevel(Window* w) {
    topLevels_.insert(topLevels_.begin(), w);
    composeDirty_ = true;
}

void Desktop::RemoveTopLevel(Window* w) {
    topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), w), topLevels_.end());
    composeDirty_ = true;
}

void Desktop::BringToTop(Window* w) {
    auto it = std::find(topLevels_.begin(), topLevels_.end(), w);
    if (it == topLevels_.end()) return;
    topLevels_.erase(it);
    topLevels_.insert(topLevels_.begin(), w);
    // Windows it owns stay above it, in their order.
    std::vector<Window*> owned;
    for (Window* t : topLevels_)
        if (t != w && t->GetParent() == w) owned.push_back(t);
    // Each call puts its window at the very front, so the lowest owned one goes first: with A
    // above B, moving B and then A gives A, B, w. The copy is needed because the calls reorder
    // topLevels_.
    for (auto r = owned.rbegin(); r != owned.rend(); ++r) BringToTop(*r);
    composeDirty_ = true;
}

void Desktop::SetWindowBottom(Window* w) {
    auto it = std::find(topLevels_.begin(), topLevels_.end(), w);
    if (it == topLevels_.end()) return;
    topLevels_.erase(it);
    topLevels_.push_back(w);
    composeDirty_ = true;
}

void Desktop::SetFocus(Window* w) {
    if (w == focus_) return;
    if (w && !w->IsWindow()) return;
    Window* old = focus_;
    // Set before WM_KILLFOCUS so that a handler asking for the focus sees the new state. Each
    // message may move the focus again, hence the tests of focus_ == w before the next step.
    focus_ = w;
    if (old && old->IsWindow()) old->SendMessage(WM_KILLFOCUS, w ? w->GetSafeHwnd() : 0);
    if (w && focus_ == w && w->IsWindow()) {
        Window* top = w->GetTopLevel();
        top->lastFocus_ = w->GetSafeHwnd();
        if (active_ != top) Activate(top);
        if (focus_ == w) w->SendMessage(WM_SETFOCUS, old && old->IsWindow() ? old->GetSafeHwnd() : 0);
    }
}

void Desktop::SetCursorPos(Point screen) {
    StoreCursorPos(screen);
    backend_->WarpPointer(screen);
}

void Desktop::SetCapture(Window* w) {
    if (capture_ == w) return;
    Window* old = capture_;
    capture_ = w;
    if (old && old->IsWindow()) old->SendMessage(WM_CAPTURECHANGED, 0, LPARAM(w ? w->GetSafeHwnd() : 0));
}

void Desktop::ReleaseCapture() {
    if (!capture_) return;
    Window* old = capture_;
    // Cleared before the message: a handler that calls ReleaseCapture again finds nothing to do.
    capture_ = nullptr;
    if (old->IsWindow()) old->SendMessage(WM_CAPTURECHANGED, 0, 0);
}

void Desktop::Activate(Window* w, uint32_t how) {
    if (w) w = w->GetTopLevel();
    // A window that cannot be seen is raised in the order but not made active.
    if (w && (!w->IsWindow() || !w->IsWindowVisible())) {
        if (w->IsWindow()) BringToTop(w);
        return;
    }
    if (w) BringToTop(w);
    // Raising comes first, so an active window that lies beneath others still comes to the top.
    if (w == active_) return;
    Window* old = active_;
    active_ = w;
    if (old && old->IsWindow()) {
        if (focus_ && focus_->IsDescendantOf(old)) old->lastFocus_ = focus_->GetSafeHwnd();
        old->SendMessage(WM_ACTIVATE, WA_INACTIVE, LPARAM(w ? w->GetSafeHwnd() : 0));
    }
    if (w && active_ == w) {
        w->SendMessage(WM_ACTIVATE, how, LPARAM(old && old->IsWindow() ? old->GetSafeHwnd() : 0));
        if (active_ == w) w->SendMessage(WM_QUERYNEWPALETTE);
    }
}

Window* Desktop::ActivationCandidate(Window* except) const {
    // A closing dialog gives way to the window that owns it; failing that, to the topmost visible
    // and enabled one. destroying_ keeps windows on their way out from being chosen.
    Window* owner = except->GetParent();
    if (owner && owner->IsWindow() && !owner->destroying_ && owner->IsWindowVisible() && owner->IsWindowEnabled())
        return owner->GetTopLevel();
    for (Window* t : topLevels_)
        if (t != except && !t->destroying_ && t->IsWindowVisible() && t->IsWindowEnabled()) return t;
    return nullptr;
}

void Desktop::WindowGoing(Window* w) {
    if (dragging_ && dragging_->IsDescendantOf(w)) dragging_ = nullptr;
    if (capture_ && capture_->IsDescendantOf(w)) ReleaseCapture();
    if (focus_ && focus_->IsDescendantOf(w)) {
        Window* f = focus_;
        focus_ = nullptr;
        if (f->IsWindow()) f->SendMessage(WM_KILLFOCUS, 0);
    }
    if (active_ == w) {
        // Cleared first so that Activate finds no old window and sends no second WA_INACTIVE to
        // the one going away.
        active_ = nullptr;
        w->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
        if (Window* next = ActivationCandidate(w)) Activate(next);
    }
}

void Desktop::Bury(Window* w) { graveyard_.push_back(w); }

void Desktop::FlushGraveyard() {
    while (!graveyard_.empty()) {
        std::vector<Window*> g;
        // A destructor may bury further windows; swapping leaves them a fresh list, which the
        // outer loop then empties.
        g.swap(graveyard_);
        for (Window* w : g) delete w;
    }
}

Window* Desktop::WindowFromPoint(Point pt) const {
    for (Window* top : topLevels_) {
        if (!top->IsWindowVisible() || !top->GetWindowRect().Contains(pt)) continue;
        Window* w = top;
        for (bool descended = true; descended;) {
            descended = false;
            Point cp = w->ScreenToClient(pt);
            for (Window* c : w->Children()) {
                // The search runs front to back and takes the first child that fits. A disabled
                // child is passed over, so the point falls to a sibling below it or to the parent.
                if ((c->GetStyle() & WS_VISIBLE) && c->IsWindowEnabled() && c->GetRectInParent().Contains(cp)) {
                    // A child that lets the mouse through (a group box, a
                    // plain static) gives way to the siblings beneath it.
                    if (c->SendMessage(WM_NCHITTEST, 0, LParamOfPoint(pt)) == HTTRANSPARENT) continue;
                    w = c;
                    descended = true;
                    break;
                }
            }
        }
        return w;
    }
    return nullptr;
}

bool Desktop::PostMessage(WindowId to, uint32_t msg, WPARAM wp, LPARAM lp) {
    {
        std::lock_guard lock(queueMutex_);
        Msg m;
        m.hwnd = to;
        m.message = msg;
        m.wParam = wp;
        m.lParam = lp;
        m.time = CurrentClock().Milliseconds();
        m.pt = LoadCursorPos();
        posted_.push_back(m);
    }
    // Wakes a loop sleeping in Wait; the lock is already released, so the loop can take the
    // message at once.
    backend_->Wake();
    return true;
}

void Desktop::PostQuitMessage(int code) {
    quitPending_ = true;
    quitCode_ = code;
}

void Desktop::SetTimer(Window* w, uint32_t id, uint32_t elapseMs) {
    // An interval of 0 would leave the timer due on every pass, and FetchMessage would never get
    // past it to present the screen.
    if (elapseMs == 0) elapseMs = 1;
    uint32_t due = CurrentClock().Milliseconds() + elapseMs;
    for (Timer& t : timers_) {
        if (t.window == w->GetSafeHwnd() && t.id == id) {
            t.interval = elapseMs;
            t.due = due;
            return;
        }
    }
    timers_.push_back({w->GetSafeHwnd(), id, elapseMs, due});
}

bool Desktop::KillTimer(Window* w, uint32_t id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.window == w->GetSafeHwnd() && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

bool Desktop::NextTimer(Msg& msg) {
    uint32_t now = CurrentClock().Milliseconds();
    Timer* best = nullptr;
    for (Timer& t : timers_) {
        // The signed difference survives the wrap of the 32-bit clock: due 0xFFFFFFFB and now 5
        // differ by 10, so the timer is due. The most overdue timer wins, so frequent timers
        // cannot starve the others.
        if (int32_t(now - t.due) < 0) continue;
        if (!best || int32_t(t.due - best->due) < 0) best = &t;
    }
    if (!best) return false;
    // Counted from now, not from the old due time, so missed ticks merge: interval 100, due at
    // 1000 and looked at in 1350 gives one message and the next at 1450.
    best->due = now + best->interval;
    msg = Msg{};
    msg.hwnd = best->window;
    msg.message = WM_TIMER;
    msg.wParam = best->id;
    msg.time = now;
    msg.pt = LoadCursorPos();
    return true;
}

uint32_t Desktop::WaitTimeout() const {
    uint32_t now = CurrentClock().Milliseconds();
    // Waits last at most 100 ms even without timers; an overdue timer makes it 0.
    uint32_t best = 100;
    for (const Timer& t : timers_) {
        int32_t left = int32_t(t.due - now);
        best = std::min(best, uint32_t(std::max(left, 0)));
    }
    return best;
}

Desktop::Fetch Desktop::FetchMessage(Msg& msg, bool wait) {
    for (;;) {
        // No message is being handled at this level now, so buried windows can be deleted. A
        // handler that runs a nested loop gets here too and must look up its windows by handle
        // afterwards.
        FlushGraveyard();
        {
            std::unique_lock lock(queueMutex_);
            if (!posted_.empty()) {
                msg = posted_.front();
                posted_.pop_front();
                lock.unlock();
                // The target may have gone while the message lay in the queue; messages with no
                // window at all pass through.
                if (msg.hwnd && !IsWindow(msg.hwnd)) continue;
                return Fetch::Message;
            }
        }
        // Quit waits until the posted messages are used up, but comes ahead of input, painting and
        // timers.
        if (quitPending_) {
            quitPending_ = false;
            msg = Msg{};
            msg.message = WM_QUIT;
            msg.wParam = WPARAM(quitCode_);
            return Fetch::Quit;
        }
        InputEvent ev;
        bool translated = false;
        while (!translated && backend_->PollInput(ev)) translated = TranslateInput(ev, msg);
        if (translated) return Fetch::Message;
        if (paintPending_) {
            PaintAll();
            // Painting may post messages, so the queue is looked at afresh before timers.
            continue;
        }
        if (NextTimer(msg)) return Fetch::Message;
        // The screen is shown only when nothing else is pending, so a burst of changes costs one
        // Present. composeDirty_ stays set while presenting is held.
        if (composeDirty_ && !backend_->IsHeadless() && !presentHeld_) {
            composeDirty_ = false;
            backend_->Present(Compose());
        }
        if (!wait) return Fetch::Empty;
        {
            // A message posted since the queue was looked at may have had its
            // wake-up taken by the input poll: it must not wait for the timeout.
            std::lock_guard lock(queueMutex_);
            if (!posted_.empty()) continue;
        }
        if (!backend_->Wait(WaitTimeout())) {
            stalled_ = true;
            return Fetch::Stalled;
        }
    }
}

void Desktop::TranslateAndDispatch(Msg& msg) {
    // Handles from the target up to its top-level window, gathered first because a
    // PreTranslateMessage may destroy windows further up. The application has its turn last.
    std::vector<WindowId> chain;
    for (Window* w = FromHandle(msg.hwnd); w; w = w->IsChild() ? w->GetParent() : nullptr)
        chain.push_back(w->GetSafeHwnd());
    // A key-down taken before it reaches its window is not translated: the
    // character the back end makes of it goes nowhere either.
    const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    for (WindowId id : chain) {
        Window* w = FromHandle(id);
        if (w && w->PreTranslateMessage(msg)) {
            if (keyDown) dropNextChar_ = true;
            return;
        }
    }
    if (Application* app = GetApp())
        if (app->PreTranslateMessage(msg)) {
            if (keyDown) dropNextChar_ = true;
            return;
        }
    DispatchMessage(msg);
}

LRESULT Desktop::DispatchMessage(const Msg& msg) {
    Window* w = FromHandle(msg.hwnd);
    if (!w) return 0;
    msgTime_ = msg.time;
    return w->SendMessage(msg.message, msg.wParam, msg.lParam);
}

Desktop::Fetch Desktop::RunLoop(const std::function<bool()>& done) {
    while (!done()) {
        Msg m;
        Fetch f = FetchMessage(m, true);
        if (f == Fetch::Quit) {
            // FetchMessage has used up the quit, so it is posted again for the loop outside this
            // one.
            PostQuitMessage(int(m.wParam));
            return f;
        }
        if (f == Fetch::Stalled) return f;
        TranslateAndDispatch(m);
    }
    return Fetch::Message;
}

void Desktop::PumpPending() {
    for (;;) {
        Msg m;
        Fetch f = FetchMessage(m, false);
        if (f == Fetch::Quit) {
            PostQuitMessage(int(m.wParam));
            return;
        }
        if (f != Fetch::Message) return;
        TranslateAndDispatch(m);
    }
}

bool Desktop::TranslateInput(const InputEvent& ev, Msg& msg) {
    msg = Msg{};
    msg.time = CurrentClock().Milliseconds();
    uint32_t k = ev.key & 0xFF;
    switch (ev.type) {
    case InputEvent::Type::KeyDown:
    case InputEvent::Type::KeyUp:
    case InputEvent::Type::Char: {
        bool down = ev.type == InputEvent::Type::KeyDown;
        // Read before keyDown_ changes: a key-down for a key already held is a repeat and gets bit
        // 30 below.
        bool was = keyDown_[k];
        if (ev.type == InputEvent::Type::Char && dropNextChar_) {
            dropNextChar_ = false;
            return false;
        }
        // A key such as an arrow makes no character. Without this reset its flag would swallow the
        // next letter typed.
        if (down) dropNextChar_ = false;
        if (ev.type != InputEvent::Type::Char) {
            keyDown_[k] = down;
            // The program's key state (held keys and lock toggles), which the
            // input objects read, follows the same events.
            plat::KeyState& keys = CurrentKeyState();
            keys.OnKey(uint8_t(k), down);
            if (ev.locks >= 0)
                keys.SetLocks((ev.locks & kLockCaps) != 0, (ev.locks & kLockNum) != 0, (ev.locks & kLockScroll) != 0);
        }
        Window* t = focus_ ? focus_ : active_;
        // A disabled window takes no keys, as it takes no clicks.
        if (!t || !t->GetTopLevel()->IsWindowEnabled()) return false;
        msg.hwnd = t->GetSafeHwnd();
        msg.pt = LoadCursorPos();
        if (ev.type == InputEvent::Type::Char) {
            msg.message = WM_CHAR;
            msg.wParam = ev.key;
            msg.lParam = 1;
            return true;
        }
        // Alt held, Alt itself or F10 (VK_F1 + 9) makes a system key. On Alt's release keyDown_ is
        // already false, so k is tested too.
        bool sys = keyDown_[VK_MENU] || k == VK_MENU || k == VK_F1 + 9;
        if (down) {
            msg.message = sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
            msg.lParam = LPARAM(1u | (was ? (1u << 30) : 0u));
        } else {
            msg.message = sys ? WM_SYSKEYUP : WM_KEYUP;
            msg.lParam = LPARAM(uint32_t(1u | (1u << 30) | (1u << 31)));
        }
        msg.wParam = k;
        return true;
    }
    case InputEvent::Type::Quit:
        // WM_CLOSE lets the main window decide; only without one does the loop quit outright.
        if (main_) PostMessage(main_->GetSafeHwnd(), WM_CLOSE, 0, 0);
        else PostQuitMessage(0);
        return false;
    case InputEvent::Type::Expose:
        composeDirty_ = true;
        if (!backend_->IsHeadless() && !presentHeld_) {
            composeDirty_ = false;
            backend_->Present(Compose());
        }
        return false;
    default: break;
    }

    // Mouse.
    StoreCursorPos(ev.pt);
    msg.pt = ev.pt;
    if (ev.type == InputEvent::Type::ButtonDown) keyDown_[ev.button ? VK_RBUTTON : VK_LBUTTON] = true;
    if (ev.type == InputEvent::Type::ButtonUp) keyDown_[ev.button ? VK_RBUTTON : VK_LBUTTON] = false;
    // Built after keyDown_ is updated, so a left press carries MK_LBUTTON and its release does
    // not.
    uint32_t flags = (keyDown_[VK_LBUTTON] ? MK_LBUTTON : 0) | (keyDown_[VK_RBUTTON] ? MK_RBUTTON : 0) |
                     (keyDown_[VK_SHIFT] ? MK_SHIFT : 0) | (keyDown_[VK_CONTROL] ? MK_CONTROL : 0);
    // While a title bar is dragged the mouse makes no messages; the release of the left button
    // ends it.
    if (dragging_) {
        if (ev.type == InputEvent::Type::MouseMove)
            dragging_->SetWindowPos(nullptr, ev.pt.x - dragOffset_.x, ev.pt.y - dragOffset_.y, 0, 0,
                                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else if (ev.type == InputEvent::Type::ButtonUp && ev.button == 0)
            dragging_ = nullptr;
        return false;
    }
    if (ev.type == InputEvent::Type::Wheel) {
        Window* t = focus_ ? focus_ : WindowFromPoint(ev.pt);
        if (!t) return false;
        msg.hwnd = t->GetSafeHwnd();
        msg.message = WM_MOUSEWHEEL;
        // One notch is 120, signed, in the high word: -1 gives -120, stored as 0xFF88. The point
        // stays in screen coordinates, unlike the other mouse messages.
        msg.wParam = MakeWParam(flags, uint16_t(int16_t(ev.wheel * 120)));
        msg.lParam = LParamOfPoint(ev.pt);
        return true;
    }
    uint32_t mouseMsg = ev.type == InputEvent::Type::MouseMove ? WM_MOUSEMOVE
                        : ev.type == InputEvent::Type::ButtonDown ? (ev.button ? WM_RBUTTONDOWN : WM_LBUTTONDOWN)
                                                                   : (ev.button ? WM_RBUTTONUP : WM_LBUTTONUP);
    // A captured mouse skips hit test, cursor and enabled check, and hit stays HTCLIENT.
    Window* t = capture_;
    int hit = HTCLIENT;
    if (!t) {
        t = WindowFromPoint(ev.pt);
        while (t) {
            if (!t->IsWindowEnabled() || !t->GetTopLevel()->IsWindowEnabled()) return false;
            hit = int(t->SendMessage(WM_NCHITTEST, 0, LParamOfPoint(ev.pt)));
            if (hit != HTTRANSPARENT || !t->IsChild()) break;
            t = t->GetParent();
        }
        if (!t || !t->IsWindow()) return false;
        WindowId id = t->GetSafeHwnd();
        t->SendMessage(WM_SETCURSOR, id, MakeLParam(hit, int32_t(mouseMsg)));
        // The WM_SETCURSOR handler may have destroyed or replaced the window.
        t = FromHandle(id);
        if (!t) return false;
    }
    if (ev.type == InputEvent::Type::ButtonDown) {
        Window* top = t->GetTopLevel();
        WindowId id = t->GetSafeHwnd();
        if (top != active_ && !(top->GetExStyle() & WS_EX_NOACTIVATE)) Activate(top, WA_CLICKACTIVE);
        t = FromHandle(id);
        if (!t) return false;
        if (hit == HTCAPTION && !capture_ && ev.button == 0) {
            dragging_ = top;
            // Where in the window it was grabbed: one at (100, 50) pressed at (130, 58) gives (30,
            // 8), and a move to (200, 100) then places it at (170, 92).
            dragOffset_ = {ev.pt.x - top->GetRectInParent().left, ev.pt.y - top->GetRectInParent().top};
            return false;
        }
    }
    if (hit != HTCLIENT && !capture_) return false;
    if (mouseMsg == WM_LBUTTONDOWN) {
        // The third of three quick presses is a plain one, since lastWasDouble_ is set: presses at
        // 0, 200 and 400 ms give down, double click, down. Time and distance count from the press
        // just before.
        bool dbl = t->WantsDoubleClicks() && !lastWasDouble_ && lastClickWindow_ == t->GetSafeHwnd() &&
                   msg.time - lastClickTime_ <= kDoubleClickMs && std::abs(ev.pt.x - lastClickPos_.x) <= kDoubleClickSlop &&
                   std::abs(ev.pt.y - lastClickPos_.y) <= kDoubleClickSlop;
        if (dbl) mouseMsg = WM_LBUTTONDBLCLK;
        lastWasDouble_ = dbl;
        lastClickWindow_ = t->GetSafeHwnd();
        lastClickTime_ = msg.time;
        lastClickPos_ = ev.pt;
    }
    msg.hwnd = t->GetSafeHwnd();
    msg.message = mouseMsg;
    msg.wParam = flags;
    msg.lParam = LParamOfPoint(t->ScreenToClient(ev.pt));
    return true;
}

void Desktop::PaintTree(Window* w, const Rect& area) {
    if (!(w->GetStyle() & WS_VISIBLE)) return;
    Rect vis = w->VisibleRectInTopLevel().Intersect(area);
    if (vis.IsEmpty()) return;
    WindowId id = w->GetSafeHwnd();
    w->painting_ = true;
    w->paintClip_ = vis;
    {
        DC dc(w->GetTopLevel()->surface_.get(), w->OriginInTopLevel(), vis);
        w->SendMessage(WM_ERASEBKGND, WPARAM(&dc));
    }
    // Either message may destroy the window or put another object behind its handle; w is then not
    // touched again.
    if (FromHandle(id) != w) return;
    w->SendMessage(WM_PAINT);
    if (FromHandle(id) != w) return;
    w->painting_ = false;
    std::vector<WindowId> kids;
    // Children() runs front to back, as WindowFromPoint reads it, so painting goes in reverse and
    // the front child ends on top.
    for (auto it = w->Children().rbegin(); it != w->Children().rend(); ++it) kids.push_back((*it)->GetSafeHwnd());
    for (WindowId k : kids)
        if (Window* c = FromHandle(k)) PaintTree(c, area);
}

void Desktop::PaintTopLevel(Window* top) {
    // Painting may make the window dirty again; eight passes bound a window that does so every
    // time. dirty_ is cleared before painting so that such new areas are kept.
    for (int guard = 0; guard < 8 && !top->dirty_.IsEmpty() && top->IsWindow(); ++guard) {
        Rect area = top->dirty_;
        top->dirty_ = {};
        top->dirtyErase_ = false;
        if (!top->IsWindowVisible()) return;
        PaintTree(top, area);
        composeDirty_ = true;
    }
}

void Desktop::PaintAll() {
    // Cleared first, so a request made during painting counts for another round.
    paintPending_ = false;
    std::vector<WindowId> tops;
    for (Window* t : topLevels_) tops.push_back(t->GetSafeHwnd());
    for (WindowId id : tops)
        if (Window* t = FromHandle(id)) PaintTopLevel(t);
}

Surface Desktop::Compose() const {
    Size s = ScreenSize();
    Surface out(s.cx, s.cy, ArgbOf(GetSysColor(SysColor::Desktop)));
    // Back to front, so nearer windows cover those behind.
    for (auto it = topLevels_.rbegin(); it != topLevels_.rend(); ++it) {
        Window* t = *it;
        if (!t->IsWindowVisible() || !t->surface_) continue;
        out.Blit(t->GetRectInParent().left, t->GetRectInParent().top, *t->surface_, t->surface_->bounds());
    }
    return out;
}

Window* GetFocus() { return Desktop::Exists() ? Desktop::Get().GetFocus() : nullptr; }
Window* GetCapture() { return Desktop::Exists() ? Desktop::Get().GetCapture() : nullptr; }
void ReleaseCapture() {
    if (Desktop::Exists()) Desktop::Get().ReleaseCapture();
}
Window* GetActiveWindow() { return Desktop::Exists() ? Desktop::Get().GetActiveWindow() : nullptr; }
bool IsWindow(WindowId id) { return Desktop::Exists() && Desktop::Get().IsWindow(id); }
bool PostMessage(WindowId to, uint32_t msg, WPARAM wp, LPARAM lp) {
    // Unlike the member function, refuses a handle that names no window, 0 among them.
    return Desktop::Exists() && Desktop::Get().IsWindow(to) && Desktop::Get().PostMessage(to, msg, wp, lp);
}
void PostQuitMessage(int code) {
    if (Desktop::Exists()) Desktop::Get().PostQuitMessage(code);
}
bool InvalidateFromAnyThread(WindowId id) { return PostMessage(id, WM_PLAT_INVALIDATE, 0, 0); }

int GetSystemMetrics(int index) {
    // Without a desktop the screen counts as 640 by 480.
    Size s = Desktop::Exists() ? Desktop::Get().ScreenSize() : Size{640, 480};
    switch (index) {
    case SM_CXSCREEN: return s.cx;
    case SM_CYSCREEN: return s.cy;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDOUBLECLK:
    // The slop lies on both sides of the first click: 4 each way makes 8.
    case SM_CYDOUBLECLK: return 2 * kDoubleClickSlop;
    default: return 0;
    }
}

int GetDeviceCaps(int index) {
    Size s = Desktop::Exists() ? Desktop::Get().ScreenSize() : Size{640, 480};
    bool pal = Desktop::Exists() && Desktop::Get().systemPalette().isPaletteDevice();
    switch (index) {
    case HORZRES: return s.cx;
    case VERTRES: return s.cy;
    case BITSPIXEL: return pal ? 8 : 32;
    case RASTERCAPS: return pal ? RC_PALETTE : 0;
    case SIZEPALETTE: return pal ? 256 : 0;
    case NUMRESERVED: return pal ? Desktop::Get().systemPalette().reservedCount() : 0;
    default: return 0;
    }
}

uint32_t GetSystemPaletteEntries(uint32_t start, uint32_t count, PaletteEntry* out) {
    if (!Desktop::Exists() || !Desktop::Get().systemPalette().isPaletteDevice()) return 0;
    const auto& e = Desktop::Get().systemPalette().entries();
    uint32_t n = 0;
    // Stops at entry 256: from 250 with count 10, 6 entries are copied and 6 returned.
    for (uint32_t i = start; i < 256 && n < count; ++i, ++n) out[n] = e[i];
    return n;
}

int SetSystemPaletteUse(int use) {
    if (!Desktop::Exists()) return 0;
    return Desktop::Get().systemPalette().SetUse(use);
}

Point GetCursorPos() { return Desktop::Exists() ? Desktop::Get().CursorPos() : Point{}; }
void SetCursorPos(Point screen) {
    if (Desktop::Exists()) Desktop::Get().SetCursorPos(screen);
}
uint32_t GetMessageTime() { return Desktop::Exists() ? Desktop::Get().MessageTime() : 0; }
int16_t GetKeyState(uint32_t vk) { return Desktop::Exists() ? Desktop::Get().KeyState(vk) : 0; }

} // namespace plat
