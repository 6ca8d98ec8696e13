// Windows: top-level windows composited on the desktop, and child windows,
// which are rectangles of their parent's client area.
//
// A Window object is the window's procedure and state together.  Messages
// arrive through WindowProc, which calls the virtual On... handlers; the
// base handlers are the default processing, so a derived class calls its
// base class's handler where the default is wanted.  Owner-draw and colour
// messages a parent gets from a control are first offered to the control
// itself (reflection): DrawItem and CtlColor.
#pragma once

#include "platform/windows/Cursor.h"
#include "platform/windows/DeviceContext.h"
#include "platform/windows/Font.h"
#include "platform/windows/Geometry.h"
#include "platform/windows/Messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

using WindowId = uint32_t;  // 0: none

class Window;

struct Msg {
    WindowId hwnd = 0;
    uint32_t message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;
    Point pt;  // screen position of the pointer when the message was made
};

struct DrawItemStruct {
    uint32_t CtlType = 0;
    uint32_t CtlID = 0;
    int32_t itemID = -1;
    uint32_t itemAction = 0;
    uint32_t itemState = 0;
    Window* hwndItem = nullptr;
    DC* hDC = nullptr;
    Rect rcItem;
    uintptr_t itemData = 0;
};

// What a WM_NOTIFY carries (lParam points at it).
struct NotifyHeader {
    Window* hwndFrom = nullptr;
    uint32_t idFrom = 0;
    uint32_t code = 0;
};

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window.  With WS_CHILD, parent is the parent window and
    // rect is in its client coordinates; otherwise the window is top-level,
    // parent (if any) its owner and rect in screen coordinates.
    bool Create(std::string_view text, uint32_t style, const Rect& rect, Window* parent, uint32_t id = 0,
                uint32_t exStyle = 0);
    bool DestroyWindow();
    bool IsWindow() const { return hwnd_ != 0; }
    WindowId GetSafeHwnd() const { return hwnd_; }
    static Window* FromHandle(WindowId id);

    // Takes over the dialog control with this id: this object becomes that
    // window (handle, place, style, text, font, and the state of the same
    // control class) and the object that stood for it goes.
    bool SubclassDlgItem(uint32_t id, Window* parent);

    // Windows the layer deletes itself when they are destroyed (controls a
    // dialog made from its template).
    void SetAutoDelete(bool on) { autoDelete_ = on; }

    // ---- Hierarchy -----------------------------------------------------------
    bool IsChild() const { return (style_ & WS_CHILD) != 0; }
    // A child's parent; a top-level window's owner.
    Window* GetParent() const { return parent_; }
    Window* GetTopLevel();
    const Window* GetTopLevel() const;
    bool IsDescendantOf(const Window* w) const;
    // Children, the top of the z-order first (for dialogs: template order).
    const std::vector<Window*>& Children() const { return children_; }
    Window* GetDlgItem(uint32_t id) const;
    uint32_t GetDlgCtrlID() const { return ctrlId_; }
    void SetDlgCtrlID(uint32_t id) { ctrlId_ = id; }

    // ---- State -----------------------------------------------------------------
    uint32_t GetStyle() const { return style_; }
    uint32_t GetExStyle() const { return exStyle_; }
    void ModifyStyle(uint32_t remove, uint32_t add) { style_ = (style_ & ~remove) | add; }
    bool ShowWindow(int cmd);  // returns whether it was visible
    bool IsWindowVisible() const;
    bool EnableWindow(bool enable);  // returns whether it was disabled
    bool IsWindowEnabled() const { return !(style_ & WS_DISABLED); }
    void SetWindowText(std::string_view text);
    const std::string& GetWindowText() const { return text_; }
    void SetFont(const Font* font, bool redraw = true);
    const Font* GetFont() const { return font_; }
    void SetClassCursor(const WindowCursor* c) { classCursor_ = c; }
    // Whether a second click in quick succession arrives as a double click.
    void SetWantsDoubleClicks(bool on) { wantsDblClk_ = on; }
    bool WantsDoubleClicks() const { return wantsDblClk_; }

    // ---- Geometry --------------------------------------------------------------
    Rect GetWindowRect() const;  // screen coordinates
    Rect GetClientRect() const { return {0, 0, rect_.Width(), rect_.Height()}; }
    // The window's rectangle in its parent's client coordinates (screen for
    // top-level windows).
    const Rect& GetRectInParent() const { return rect_; }
    Point ClientToScreen(Point p) const;
    Rect ClientToScreen(const Rect& r) const;
    Point ScreenToClient(Point p) const;
    Rect ScreenToClient(const Rect& r) const;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h, bool repaint = true);
    void MoveWindow(const Rect& r, bool repaint = true) { MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint); }
    // after: null puts the window at the top of the z-order, Bottom() at the bottom.
    bool SetWindowPos(const Window* after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
    static const Window* Bottom();
    // Centres a top-level window over another window (its owner when null;
    // the screen when it has none).
    void CenterWindow(const Window* over = nullptr);
    // Where the client area lies in the top-level window's surface, and what
    // of it is visible there (not hidden by the edges of parents).
    Point OriginInTopLevel() const;
    Rect VisibleRectInTopLevel() const;

    // ---- Painting --------------------------------------------------------------
    void Invalidate(bool erase = true) { InvalidateRect(nullptr, erase); }
    void InvalidateRect(const Rect* r, bool erase = true);
    void UpdateWindow();
    void RedrawWindow(const Rect* r = nullptr, uint32_t flags = RDW_INVALIDATE | RDW_UPDATENOW);
    // The part of the client area being painted (client coordinates), while
    // a paint of this window runs; else the whole client area.
    Rect PaintClip() const;
    // Top-level windows: the surface the window tree draws into.
    Surface* GetSurface() const { return surface_.get(); }

    // ---- Messages --------------------------------------------------------------
    LRESULT SendMessage(uint32_t msg, WPARAM wp = 0, LPARAM lp = 0);
    bool PostMessage(uint32_t msg, WPARAM wp = 0, LPARAM lp = 0);
    // Gives a message that the loop fetched a chance to be handled before it
    // is dispatched (keyboard handling of dialogs); true: handled.
    virtual bool PreTranslateMessage(Msg& msg);

    // ---- Input -------------------------------------------------------------------
    Window* SetFocus();
    bool HasFocus() const;
    Window* SetCapture();
    Window* SetActiveWindow();

    // ---- Timers --------------------------------------------------------------------
    uint32_t SetTimer(uint32_t id, uint32_t elapseMs);
    bool KillTimer(uint32_t id);

    // Owner drawing and control colours reflected from the parent.
    virtual void DrawItem(DrawItemStruct& dis);
    // A brush for the control's own background, or null to let the parent
    // choose.
    virtual const Brush* CtlColor(DC& dc, uint32_t ctlColorMsg);

protected:
    virtual LRESULT WindowProc(uint32_t msg, WPARAM wp, LPARAM lp);
    // Copies the state of the control this object takes over (see
    // SubclassDlgItem).  The base copies nothing beyond the window's own.
    virtual void AdoptState(Window& from);
    // After the window has gone; the object may delete itself.
    virtual void PostNcDestroy();

    virtual int OnCreate();
    virtual void OnDestroy();
    virtual void OnPaint();
    virtual bool OnEraseBkgnd(DC& dc);
    virtual int OnNcHitTest(Point screen);
    virtual bool OnSetCursor(Window* w, int hitTest, uint32_t mouseMsg);
    virtual void OnLButtonDown(uint32_t flags, Point p);
    virtual void OnLButtonUp(uint32_t flags, Point p);
    virtual void OnLButtonDblClk(uint32_t flags, Point p);
    virtual void OnRButtonDown(uint32_t flags, Point p);
    virtual void OnRButtonUp(uint32_t flags, Point p);
    virtual void OnMouseMove(uint32_t flags, Point p);
    virtual void OnMouseWheel(uint32_t flags, int delta, Point screen);
    virtual void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags);
    virtual void OnKeyUp(uint32_t vk, uint32_t repeat, uint32_t flags);
    virtual void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags);
    virtual void OnSetFocus(Window* old);
    virtual void OnKillFocus(Window* next);
    virtual void OnCaptureChanged(Window* next);
    virtual void OnTimer(uint32_t id);
    // Commands and notifications; true: handled.
    virtual bool OnCommand(WPARAM wp, LPARAM lp);
    virtual const Brush* OnCtlColor(DC& dc, Window* ctrl, uint32_t ctlColorMsg);
    virtual void OnDrawItem(uint32_t id, DrawItemStruct& dis);
    virtual void OnMove(Point clientOrigin);
    virtual void OnSize(Size client);
    virtual void OnShowWindow(bool show);
    virtual void OnActivate(uint32_t state, Window* other);
    virtual void OnClose();
    virtual void OnEnable(bool enable);
    virtual uint32_t OnGetDlgCode(const Msg* msg);
    virtual bool OnQueryNewPalette();
    virtual void OnPaletteChanged(Window* focusWnd);

    // The brush the default erase fills with (none: nothing is erased).
    void SetBackgroundBrush(const Brush* b) { background_ = b; }

private:
    friend class Desktop;
    friend class ClientDC;
    friend class PaintDC;

    WindowId hwnd_ = 0;
    Window* parent_ = nullptr;
    std::vector<Window*> children_;
    Rect rect_;
    uint32_t style_ = 0;
    uint32_t exStyle_ = 0;
    uint32_t ctrlId_ = 0;
    std::string text_;
    const Font* font_ = nullptr;
    const WindowCursor* classCursor_ = nullptr;
    const Brush* background_ = nullptr;
    bool wantsDblClk_ = false;
    bool autoDelete_ = false;
    bool destroying_ = false;
    // Top-level windows only.
    std::unique_ptr<Surface> surface_;
    Rect dirty_;
    bool dirtyErase_ = false;
    WindowId lastFocus_ = 0;
    // Set while this window paints.
    bool painting_ = false;
    Rect paintClip_;  // top-level coordinates
};

} // namespace plat
