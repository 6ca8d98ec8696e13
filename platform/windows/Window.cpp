/*
 * Gives windows their life cycle, geometry, repainting and message handling. Create registers the
 * window with the Desktop, which must already exist, and DestroyWindow takes it out again together
 * with its children and the windows it owns. SendMessage leads straight into WindowProc, which
 * unpacks the parameters and calls a virtual handler. A child's rect_ is relative to its parent,
 * and it draws into the Surface of its top-level window, whose dirty_ gathers invalidated areas
 * until the Desktop paints them. Handlers may destroy the window, so Create and SetWindowPos look
 * at hwnd_ again after sending.
 */
#include "platform/windows/Window.h"

#include "platform/windows/Desktop.h"

#include <algorithm>

namespace plat {

Window::Window() = default;

// By now the derived part is gone, so WM_DESTROY reaches Window's own handlers. A class that needs
// its OnDestroy override to run must be destroyed as a window before its destructor ends.
Window::~Window() {
    if (hwnd_) DestroyWindow();
}

Window* Window::FromHandle(WindowId id) { return Desktop::Exists() ? Desktop::Get().FromHandle(id) : nullptr; }

bool Window::Create(std::string_view text, uint32_t style, const Rect& rect, Window* parent, uint32_t id,
                    uint32_t exStyle) {
    if (hwnd_ || !Desktop::Exists()) return false;
    // A child needs a live parent; for other windows parent may be null and otherwise names the
    // owner.
    if ((style & WS_CHILD) && (!parent || !parent->IsWindow())) return false;
    Desktop& d = Desktop::Get();
    bool visible = (style & WS_VISIBLE) != 0;
    // WS_VISIBLE is held back until WM_CREATE has succeeded. Otherwise ShowWindow below would see
    // no change and skip its message, repaint and activation.
    style_ = style & ~WS_VISIBLE;
    exStyle_ = exStyle;
    ctrlId_ = id;
    text_ = std::string(text);
    parent_ = parent;
    rect_ = {rect.left, rect.top, rect.left + std::max(rect.Width(), 0), rect.top + std::max(rect.Height(), 0)};
    // A font set before Create is kept; otherwise the parent's is taken over, and failing that the
    // stock font.
    if (!font_) font_ = (parent && parent->font_) ? parent->font_ : GetStockFont(StockFont::DefaultGui);
    // Must come before WM_CREATE, since SendMessage does nothing while hwnd_ is 0.
    hwnd_ = d.Register(this);
    if (IsChild()) {
        parent->children_.push_back(this);
    } else {
        surface_ = std::make_unique<Surface>(rect_.Width(), rect_.Height());
        d.AddTopLevel(this);
    }
    // OnCreate vetoes the window by returning -1, and what was set up so far is torn down the
    // usual way.
    if (SendMessage(WM_CREATE) == -1) {
        DestroyWindow();
        return false;
    }
    if (visible && hwnd_) ShowWindow(SW_SHOW);
    return hwnd_ != 0;
}

// destroying_ stops a second run when a handler called from here asks for destruction again.
// Returns false when there is no window to destroy.
bool Window::DestroyWindow() {
    if (!hwnd_ || destroying_ || !Desktop::Exists()) return false;
    destroying_ = true;
    Desktop& d = Desktop::Get();
    if (IsChild() && parent_ && IsWindowVisible()) parent_->InvalidateRect(&rect_);
    // Windows this one owns go first.
    std::vector<Window*> owned;
    // Gathered into a separate list first, because destroying a window takes it out of the
    // desktop's list during the walk.
    for (Window* t : d.TopLevels())
        if (t != this && t->parent_ == this) owned.push_back(t);
    for (Window* t : owned) t->DestroyWindow();
    d.WindowGoing(this);
    SendMessage(WM_DESTROY);
    // A copy, because a child erases itself from children_ as it is destroyed.
    std::vector<Window*> kids = children_;
    for (Window* c : kids) c->DestroyWindow();
    if (IsChild()) {
        if (parent_) {
            auto& sib = parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        }
    } else {
        d.RemoveTopLevel(this);
    }
    // Asked before Unregister, while the window is still known to the desktop. Losing the main
    // window posts the quit message.
    bool wasMain = d.GetMainWindow() == this;
    d.Unregister(this);
    hwnd_ = 0;
    surface_.reset();
    dirty_ = {};
    painting_ = false;
    destroying_ = false;
    if (wasMain) {
        d.SetMainWindow(nullptr);
        d.PostQuitMessage(0);
    }
    // Kept last: an override may delete the object, so no member may be touched after it.
    PostNcDestroy();
    return true;
}

void Window::PostNcDestroy() {
    if (autoDelete_ && Desktop::Exists()) Desktop::Get().Bury(this);
}

// Puts this object in the place of an existing control, under the same handle. No WM_CREATE is
// sent, so set-up done in OnCreate does not run; AdoptState is where a class copies its own data
// from the old object.
bool Window::SubclassDlgItem(uint32_t id, Window* parent) {
    if (hwnd_ || !parent || !Desktop::Exists()) return false;
    Window* old = parent->GetDlgItem(id);
    if (!old || old == this) return false;
    Desktop::Get().Replace(old, this);
    hwnd_ = old->hwnd_;
    parent_ = old->parent_;
    rect_ = old->rect_;
    style_ = old->style_;
    exStyle_ = old->exStyle_;
    ctrlId_ = old->ctrlId_;
    text_ = old->text_;
    font_ = old->font_;
    // A cursor already set on this object wins over the old control's.
    if (!classCursor_) classCursor_ = old->classCursor_;
    wantsDblClk_ = wantsDblClk_ || old->wantsDblClk_;
    children_ = std::move(old->children_);
    for (Window* c : children_) c->parent_ = this;
    // Replacing in place keeps the control's position in the z-order. parent_ cannot be null here,
    // as the control was found among parent's children.
    std::replace(parent_->children_.begin(), parent_->children_.end(), old, this);
    AdoptState(*old);
    // Without a handle the old object's destructor skips DestroyWindow, which would otherwise tear
    // down the window this object now stands for.
    old->hwnd_ = 0;
    old->parent_ = nullptr;
    old->children_.clear();
    if (old->autoDelete_) delete old;
    Invalidate();
    return true;
}

void Window::AdoptState(Window&) {}

Window* Window::GetTopLevel() {
    Window* w = this;
    while (w->IsChild() && w->parent_) w = w->parent_;
    return w;
}
const Window* Window::GetTopLevel() const { return const_cast<Window*>(this)->GetTopLevel(); }

// A window counts as its own descendant. The walk ends at the first window that is not a child, so
// an owned dialog does not descend from its owner.
bool Window::IsDescendantOf(const Window* a) const {
    for (const Window* p = this; p; p = p->IsChild() ? p->parent_ : nullptr)
        if (p == a) return true;
    return false;
}

// Looks at direct children only; with duplicate ids the one nearest the front of children_ is
// returned.
Window* Window::GetDlgItem(uint32_t id) const {
    for (Window* c : children_)
        if (c->ctrlId_ == id) return c;
    return nullptr;
}

// The result is the earlier state of the window's own visible bit, not success. Asking for the
// state it already has sends no message and does not activate.
bool Window::ShowWindow(int cmd) {
    bool was = (style_ & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    if (!hwnd_ || show == was) return was;
    Desktop& d = Desktop::Get();
    // Sent before the style changes, so a handler still sees the old visibility.
    SendMessage(WM_SHOWWINDOW, show ? 1 : 0);
    if (show) {
        style_ |= WS_VISIBLE;
        Invalidate();
        if (!IsChild()) {
            d.MarkComposeDirty();
            if (cmd != SW_SHOWNA && IsWindowEnabled()) d.Activate(this);
        }
    } else {
        if (IsChild() && parent_) parent_->InvalidateRect(&rect_);
        d.WindowGoing(this);
        style_ &= ~WS_VISIBLE;
        if (!IsChild()) d.MarkComposeDirty();
    }
    return was;
}

// True only if the whole chain up to the top-level window is visible; a shown child of a hidden
// parent is not.
bool Window::IsWindowVisible() const {
    if (!hwnd_) return false;
    for (const Window* p = this; p; p = p->IsChild() ? p->parent_ : nullptr)
        if (!(p->style_ & WS_VISIBLE)) return false;
    return true;
}

bool Window::EnableWindow(bool enable) {
    bool wasDisabled = (style_ & WS_DISABLED) != 0;
    // Like Win32, the result says whether the window was disabled before, so a call that changes
    // nothing returns that state too.
    if (!hwnd_ || enable == !wasDisabled) return wasDisabled;
    if (enable) {
        style_ &= ~WS_DISABLED;
    } else {
        style_ |= WS_DISABLED;
        Window* f = Desktop::Get().GetFocus();
        // Focus is dropped when a disabled child holds it, itself or through a descendant.
        // Disabling a top-level window leaves the focus alone.
        if (f && f->IsDescendantOf(this) && IsChild()) Desktop::Get().SetFocus(nullptr);
    }
    SendMessage(WM_ENABLE, enable ? 1 : 0);
    Invalidate();
    return wasDisabled;
}

void Window::SetWindowText(std::string_view text) {
    text_ = std::string(text);
    Invalidate();
}

void Window::SetFont(const Font* font, bool redraw) {
    font_ = font;
    if (redraw) Invalidate();
}

Rect Window::GetWindowRect() const {
    if (IsChild() && parent_) return parent_->ClientToScreen(rect_);
    return rect_;
}

// Adds up the offsets along the parent chain. There is no frame to allow for: client (5, 5) of a
// child at (10, 20) in a top-level window at (100, 50) is screen (115, 75).
Point Window::ClientToScreen(Point p) const {
    Point o = (IsChild() && parent_) ? parent_->ClientToScreen(rect_.TopLeft()) : rect_.TopLeft();
    return {p.x + o.x, p.y + o.y};
}
Rect Window::ClientToScreen(const Rect& r) const {
    Point o = ClientToScreen(Point{0, 0});
    return r.Offset(o.x, o.y);
}
Point Window::ScreenToClient(Point p) const {
    Point o = ClientToScreen(Point{0, 0});
    return {p.x - o.x, p.y - o.y};
}
Rect Window::ScreenToClient(const Rect& r) const {
    Point o = ClientToScreen(Point{0, 0});
    return r.Offset(-o.x, -o.y);
}

Point Window::OriginInTopLevel() const {
    if (!IsChild() || !parent_) return {0, 0};
    Point o = parent_->OriginInTopLevel();
    return {o.x + rect_.left, o.y + rect_.top};
}

// The rectangle is cut by each ancestor in turn, so a child hanging over its parent's edge cannot
// draw outside it. Siblings lying on top are not taken into account.
Rect Window::VisibleRectInTopLevel() const {
    Point o = OriginInTopLevel();
    Rect r = Rect::FromSize(o.x, o.y, rect_.Width(), rect_.Height());
    if (IsChild() && parent_) r = r.Intersect(parent_->VisibleRectInTopLevel());
    return r;
}

void Window::MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h, bool repaint) {
    SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The address of a private static byte serves as a marker that equals no real window. It may be
// compared but must not be dereferenced.
const Window* Window::Bottom() {
    static const char marker = 0;
    return reinterpret_cast<const Window*>(&marker);
}

// Settles the geometry first, then z-order, then visibility, and sends WM_MOVE and WM_SIZE at the
// end, so handlers find the new state in place.
bool Window::SetWindowPos(const Window* after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    if (!hwnd_) return false;
    Desktop& d = Desktop::Get();
    Rect old = rect_;
    Rect nr = rect_;
    if (!(flags & SWP_NOMOVE)) nr = Rect::FromSize(x, y, nr.Width(), nr.Height());
    if (!(flags & SWP_NOSIZE)) nr = Rect::FromSize(nr.left, nr.top, std::max(cx, 0), std::max(cy, 0));
    bool moved = nr.TopLeft() != old.TopLeft();
    bool sized = nr.Width() != old.Width() || nr.Height() != old.Height();
    bool redraw = !(flags & SWP_NOREDRAW);
    // The parent has to repaint the area the child leaves behind.
    if ((moved || sized) && IsChild() && parent_ && IsWindowVisible() && redraw) parent_->InvalidateRect(&old);
    rect_ = nr;
    if (!IsChild()) {
        if (sized) {
            // The new surface starts out blank, so the whole window is invalidated, even with
            // SWP_NOREDRAW.
            surface_ = std::make_unique<Surface>(nr.Width(), nr.Height());
            Invalidate();
        }
        if (moved || sized) d.MarkComposeDirty();
    } else if ((moved || sized) && redraw) {
        Invalidate();
    }
    if (!(flags & SWP_NOZORDER)) {
        if (IsChild() && parent_) {
            // children_ runs from top to bottom: a null after goes to the front and Bottom() to
            // the back. With {A, B, C}, placing C after A gives {A, C, B}; an after that is not a
            // sibling sends the window to the back.
            auto& sib = parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
            if (after == Bottom()) sib.push_back(this);
            else if (!after) sib.insert(sib.begin(), this);
            else {
                auto it = std::find(sib.begin(), sib.end(), after);
                sib.insert(it == sib.end() ? sib.end() : it + 1, this);
            }
            Invalidate();
        } else if (after == Bottom()) {
            d.SetWindowBottom(this);
        } else if (!(flags & SWP_NOACTIVATE) && IsWindowEnabled()) {
            d.Activate(this);
        } else {
            d.BringToTop(this);
        }
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    WindowId self = hwnd_;
    if (moved) SendMessage(WM_MOVE, 0, LParamOfPoint(nr.TopLeft()));
    // The WM_MOVE handler may have destroyed the window, or created it anew under another handle;
    // WM_SIZE goes out only if the handle is still the same.
    if (sized && IsWindow() && self == hwnd_) SendMessage(WM_SIZE, 0, MakeLParam(nr.Width(), nr.Height()));
    return true;
}

void Window::CenterWindow(const Window* over) {
    if (!hwnd_) return;
    // Without a given window, a top-level window is centred over its owner and a child over the
    // screen. A hidden owner also falls back to the screen.
    if (!over) over = IsChild() ? nullptr : parent_;
    Size scr = Desktop::Get().ScreenSize();
    Rect area = (over && over->IsWindowVisible()) ? over->GetWindowRect() : Rect{0, 0, scr.cx, scr.cy};
    Rect me = GetWindowRect();
    int32_t x = area.left + (area.Width() - me.Width()) / 2;
    int32_t y = area.top + (area.Height() - me.Height()) / 2;
    // Keep the window on the screen where it fits.
    if (me.Width() <= scr.cx) x = std::clamp(x, 0, scr.cx - me.Width());
    // The size test also guards std::clamp, whose upper bound must not be below its lower one.
    if (me.Height() <= scr.cy) y = std::clamp(y, 0, scr.cy - me.Height());
    if (IsChild() && parent_) {
        // The position was worked out in screen coordinates, but SetWindowPos takes a child's
        // position relative to its parent.
        Point p = parent_->ScreenToClient(Point{x, y});
        x = p.x;
        y = p.y;
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Paints nothing yet: the clipped area joins the top-level window's dirty_ and the desktop is told
// that painting is due. dirty_ is a single rectangle, so two distant areas grow it to enclose
// both. A null r means the whole window; hidden windows are ignored.
void Window::InvalidateRect(const Rect* r, bool erase) {
    if (!hwnd_ || !IsWindowVisible()) return;
    Window* top = GetTopLevel();
    Point o = OriginInTopLevel();
    Rect area = r ? r->Offset(o.x, o.y) : Rect::FromSize(o.x, o.y, rect_.Width(), rect_.Height());
    area = area.Intersect(VisibleRectInTopLevel());
    if (area.IsEmpty()) return;
    top->dirty_ = top->dirty_.Union(area);
    top->dirtyErase_ = top->dirtyErase_ || erase;
    Desktop::Get().MarkPaintPending();
}

// Paints the top-level window's whole dirty area now, which may include other children than this
// one.
void Window::UpdateWindow() {
    if (!hwnd_) return;
    Window* top = GetTopLevel();
    if (!top->dirty_.IsEmpty()) Desktop::Get().PaintTopLevel(top);
}

void Window::RedrawWindow(const Rect* r, uint32_t flags) {
    if (flags & RDW_INVALIDATE) InvalidateRect(r, (flags & RDW_ERASE) != 0);
    if (flags & RDW_UPDATENOW) UpdateWindow();
}

// paintClip_ is held in top-level coordinates and is shifted here to this window's own. Outside
// painting the whole client area is returned.
Rect Window::PaintClip() const {
    if (!painting_) return GetClientRect();
    Point o = OriginInTopLevel();
    return paintClip_.Offset(-o.x, -o.y);
}

// A direct call that returns after the handler has run; PostMessage instead queues by handle
// through the desktop.
LRESULT Window::SendMessage(uint32_t msg, WPARAM wp, LPARAM lp) {
    if (!hwnd_) return 0;
    return WindowProc(msg, wp, lp);
}

bool Window::PostMessage(uint32_t msg, WPARAM wp, LPARAM lp) {
    return hwnd_ && Desktop::Get().PostMessage(hwnd_, msg, wp, lp);
}

bool Window::PreTranslateMessage(Msg&) { return false; }

Window* Window::SetFocus() {
    Window* old = Desktop::Get().GetFocus();
    if (hwnd_) Desktop::Get().SetFocus(this);
    return old;
}

bool Window::HasFocus() const { return Desktop::Exists() && Desktop::Get().GetFocus() == this; }

Window* Window::SetCapture() {
    Window* old = Desktop::Get().GetCapture();
    if (hwnd_) Desktop::Get().SetCapture(this);
    return old;
}

Window* Window::SetActiveWindow() {
    Window* old = Desktop::Get().GetActiveWindow();
    if (hwnd_) Desktop::Get().Activate(GetTopLevel());
    return old;
}

uint32_t Window::SetTimer(uint32_t id, uint32_t elapseMs) {
    if (!hwnd_) return 0;
    Desktop::Get().SetTimer(this, id, elapseMs);
    return id;
}

bool Window::KillTimer(uint32_t id) { return hwnd_ && Desktop::Get().KillTimer(this, id); }

void Window::DrawItem(DrawItemStruct&) {}
const Brush* Window::CtlColor(DC&, uint32_t) { return nullptr; }

LRESULT Window::WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(*reinterpret_cast<DC*>(wp)) ? 1 : 0;
    case WM_NCHITTEST: return OnNcHitTest(PointOfLParam(lp));
    // The hit code goes through int16_t because codes such as HTTRANSPARENT are negative.
    case WM_SETCURSOR: return OnSetCursor(FromHandle(WindowId(wp)), int16_t(LoWord(uintptr_t(lp))), HiWord(uintptr_t(lp))) ? 1 : 0;
    case WM_LBUTTONDOWN: OnLButtonDown(uint32_t(wp), PointOfLParam(lp)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(uint32_t(wp), PointOfLParam(lp)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(uint32_t(wp), PointOfLParam(lp)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(uint32_t(wp), PointOfLParam(lp)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(uint32_t(wp), PointOfLParam(lp)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(uint32_t(wp), PointOfLParam(lp)); return 0;
    // The wheel delta is the signed high word: 0xFF88 is read as -120.
    case WM_MOUSEWHEEL: OnMouseWheel(LoWord(wp), int16_t(HiWord(wp)), PointOfLParam(lp)); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: OnKeyDown(uint32_t(wp), uint32_t(lp) & 0xFFFF, HiWord(uintptr_t(lp))); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: OnKeyUp(uint32_t(wp), uint32_t(lp) & 0xFFFF, HiWord(uintptr_t(lp))); return 0;
    case WM_CHAR: OnChar(uint32_t(wp), uint32_t(lp) & 0xFFFF, HiWord(uintptr_t(lp))); return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(WindowId(wp))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(WindowId(wp))); return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(WindowId(lp))); return 0;
    case WM_TIMER: OnTimer(uint32_t(wp)); return 0;
    // Turned round on purpose: a handled command answers 0, an unhandled one 1.
    case WM_COMMAND: return OnCommand(wp, lp) ? 0 : 1;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        DC& dc = *reinterpret_cast<DC*>(wp);
        Window* ctrl = reinterpret_cast<Window*>(lp);
        // The control is asked first through CtlColor, so a control class can choose its own
        // colours; if it gives no brush, this window's OnCtlColor decides. The test against this
        // keeps a window from being asked about itself twice.
        if (ctrl && ctrl != this)
            if (const Brush* b = ctrl->CtlColor(dc, msg)) return reinterpret_cast<LRESULT>(b);
        return reinterpret_cast<LRESULT>(OnCtlColor(dc, ctrl, msg));
    }
    case WM_DRAWITEM: OnDrawItem(uint32_t(wp), *reinterpret_cast<DrawItemStruct*>(lp)); return 1;
    case WM_MOVE: OnMove(PointOfLParam(lp)); return 0;
    case WM_SIZE: OnSize({LoWord(uintptr_t(lp)), HiWord(uintptr_t(lp))}); return 0;
    case WM_SHOWWINDOW: OnShowWindow(wp != 0); return 0;
    case WM_ACTIVATE: OnActivate(LoWord(wp), FromHandle(WindowId(lp))); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_ENABLE: OnEnable(wp != 0); return 0;
    case WM_GETDLGCODE: return OnGetDlgCode(reinterpret_cast<const Msg*>(lp));
    case WM_QUERYNEWPALETTE: return OnQueryNewPalette() ? 1 : 0;
    case WM_PALETTECHANGED: OnPaletteChanged(FromHandle(WindowId(wp))); return 0;
    case WM_SETFONT: SetFont(reinterpret_cast<const Font*>(wp), lp != 0); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT: SetWindowText(reinterpret_cast<const char*>(lp)); return 1;
    case WM_PLAT_INVALIDATE: Invalidate(wp != 0); return 0;
    default: return 0;
    }
}

int Window::OnCreate() { return 0; }
void Window::OnDestroy() {}
void Window::OnPaint() {}
// Returning false without a brush reports that the background was not erased.
bool Window::OnEraseBkgnd(DC& dc) {
    if (!background_) return false;
    dc.FillRect(GetClientRect(), background_);
    return true;
}
int Window::OnNcHitTest(Point) { return HTCLIENT; }
bool Window::OnSetCursor(Window* w, int hitTest, uint32_t mouseMsg) {
    // The parent is asked first, and through it its own parents, so an ancestor can override the
    // cursor. If they all decline, the window under the mouse sets its class cursor, or the arrow.
    if (IsChild() && parent_ &&
        parent_->SendMessage(WM_SETCURSOR, w ? w->hwnd_ : 0, MakeLParam(hitTest, int32_t(mouseMsg))))
        return true;
    if (w == this && hitTest == HTCLIENT) {
        plat::SetCursor(classCursor_ ? classCursor_ : LoadStandardCursor(CursorShape::Arrow));
        return true;
    }
    return false;
}
void Window::OnLButtonDown(uint32_t, Point) {}
void Window::OnLButtonUp(uint32_t, Point) {}
// Unless overridden, a double click acts as another press, so quick clicking on a control loses
// none.
void Window::OnLButtonDblClk(uint32_t flags, Point p) { OnLButtonDown(flags, p); }
void Window::OnRButtonDown(uint32_t, Point) {}
void Window::OnRButtonUp(uint32_t, Point) {}
void Window::OnMouseMove(uint32_t, Point) {}
void Window::OnMouseWheel(uint32_t flags, int delta, Point screen) {
    // An unhandled wheel turn climbs the parent chain. The cast through uint16_t keeps the sign
    // bits of a negative delta within the high word, where WindowProc reads them back.
    if (IsChild() && parent_)
        parent_->SendMessage(WM_MOUSEWHEEL, MakeWParam(flags, uint16_t(int16_t(delta))), LParamOfPoint(screen));
}
void Window::OnKeyDown(uint32_t, uint32_t, uint32_t) {}
void Window::OnKeyUp(uint32_t, uint32_t, uint32_t) {}
void Window::OnChar(uint32_t, uint32_t, uint32_t) {}
void Window::OnSetFocus(Window*) {}
void Window::OnKillFocus(Window*) {}
void Window::OnCaptureChanged(Window*) {}
void Window::OnTimer(uint32_t) {}
bool Window::OnCommand(WPARAM, LPARAM) { return false; }
const Brush* Window::OnCtlColor(DC& dc, Window*, uint32_t msg) {
    if (msg == WM_CTLCOLORLISTBOX || msg == WM_CTLCOLOREDIT) {
        dc.SetTextColor(GetSysColor(SysColor::WindowText));
        dc.SetBkColor(GetSysColor(SysColor::Window));
        return GetSysColorBrush(SysColor::Window);
    }
    dc.SetTextColor(GetSysColor(SysColor::ButtonText));
    dc.SetBkColor(GetSysColor(SysColor::ButtonFace));
    return GetSysColorBrush(SysColor::ButtonFace);
}
// Owner drawing is handed back to the control itself, so a control class can draw its items in
// DrawItem without help from its parent.
void Window::OnDrawItem(uint32_t, DrawItemStruct& dis) {
    if (dis.hwndItem && dis.hwndItem != this) dis.hwndItem->DrawItem(dis);
}
void Window::OnMove(Point) {}
void Window::OnSize(Size) {}
void Window::OnShowWindow(bool) {}
// Leaves the focus alone if it is already inside this window. Otherwise it returns to the window
// in lastFocus_, provided that one still exists, lies inside and can take input; failing that,
// this window takes it. Keeping a handle and not a pointer makes the lookup work after that window
// has gone.
void Window::OnActivate(uint32_t state, Window*) {
    if (state == WA_INACTIVE) return;
    Desktop& d = Desktop::Get();
    Window* f = d.GetFocus();
    if (f && f->IsDescendantOf(this)) return;
    Window* last = d.FromHandle(lastFocus_);
    if (last && last->IsDescendantOf(this) && last->IsWindowVisible() && last->IsWindowEnabled()) d.SetFocus(last);
    else d.SetFocus(this);
}
void Window::OnClose() { DestroyWindow(); }
void Window::OnEnable(bool) {}
uint32_t Window::OnGetDlgCode(const Msg*) { return 0; }
bool Window::OnQueryNewPalette() { return false; }
void Window::OnPaletteChanged(Window*) {}

// Draws on the top-level window's surface with the origin moved to w. A hidden window gets an
// empty clip, and a null or destroyed one gets no surface.
ClientDC::ClientDC(const Window* w)
    : DC(w && w->IsWindow() ? w->GetTopLevel()->surface_.get() : nullptr, w ? w->OriginInTopLevel() : Point{},
         w && w->IsWindowVisible() ? w->VisibleRectInTopLevel() : Rect{}) {}

ClientDC::~ClientDC() {
    // Drawing here happens outside the paint cycle, so the desktop must be told to composite again
    // for it to show.
    if (surface_) Desktop::Get().MarkComposeDirty();
}

// As ClientDC, but while w is being painted the clip is also cut to paintClip_, so pixels outside
// the area under repair stay as they are.
PaintDC::PaintDC(const Window* w)
    : DC(w && w->IsWindow() ? w->GetTopLevel()->surface_.get() : nullptr, w ? w->OriginInTopLevel() : Point{},
         w && w->IsWindowVisible()
             ? (w->painting_ ? w->VisibleRectInTopLevel().Intersect(w->paintClip_) : w->VisibleRectInTopLevel())
             : Rect{}) {}

} // namespace plat
