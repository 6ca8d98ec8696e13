/*
 * Implements push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons, told
 * apart by GetButtonType. Mouse and Space handlers set the pushed look and, on a completed click,
 * call NotifyClicked, which updates the check of the automatic kinds and then informs the parent.
 * State changes only invalidate the window; OnPaint later draws from check_, pushed_ and the
 * focus. Focus and capture calls can run other handlers, so the mouse handlers keep the window id
 * and test it before going on.
 */
#include "platform/windows/Button.h"

#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>

namespace plat {

uint32_t Button::GetState() const {
    return uint32_t(check_) | (pushed_ ? BST_PUSHED : 0) | (HasFocus() ? BST_FOCUS : 0);
}

void Button::SetState(bool pushed) {
    // Mouse moves call this repeatedly while tracking; without the test each one would cause a
    // repaint.
    if (pushed == pushed_) return;
    pushed_ = pushed;
    Invalidate();
}

void Button::SetCheck(int check) {
    if (check == check_) return;
    check_ = check;
    Invalidate();
}

// A click from code skips the pushed look and goes straight to the notification.
void Button::Click() {
    if (!IsWindow() || !IsWindowEnabled()) return;
    NotifyClicked();
}

void Button::NotifyClicked() {
    uint32_t type = GetButtonType();
    if (type == BS_AUTOCHECKBOX) SetCheck(check_ ? 0 : 1);
    if (type == BS_AUTORADIOBUTTON) {
        SetCheck(1);
        // The other automatic radio buttons of the group (from the sibling
        // with WS_GROUP at or before this one to the next) are cleared.
        if (Window* p = GetParent()) {
            const auto& kids = p->Children();
            auto me = std::find(kids.begin(), kids.end(), this);
            if (me != kids.end()) {
                // With siblings A (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A,
                // clears A and B and stops at D. If no sibling carries the style, the walk ends at
                // the first child.
                auto first = me;
                while (first != kids.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
                for (auto it = first; it != kids.end(); ++it) {
                    // The first one is exempt because it normally carries WS_GROUP itself.
                    // Siblings of other kinds are passed over without ending the group.
                    if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
                    if (auto* b = dynamic_cast<Button*>(*it); b && b != this && b->GetButtonType() == BS_AUTORADIOBUTTON)
                        b->SetCheck(0);
                }
            }
        }
    }
    // Sent last: the parent's handler already sees the new check state, and no member is used
    // afterwards should it destroy the button.
    if (Window* p = GetParent()) p->SendMessage(WM_COMMAND, MakeWParam(GetDlgCtrlID(), BN_CLICKED), LPARAM(GetSafeHwnd()));
}

void Button::OnLButtonDown(uint32_t, Point) {
    if (GetButtonType() == BS_GROUPBOX) return;
    // Taken before SetFocus, whose handlers may destroy this window; the id can still be tested
    // then.
    WindowId self = GetSafeHwnd();
    if (!HasFocus()) SetFocus();
    if (!plat::IsWindow(self)) return;
    // Capture keeps mouse messages coming while the pointer is outside, which OnMouseMove and
    // OnLButtonUp need.
    SetCapture();
    tracking_ = true;
    SetState(true);
}

void Button::OnMouseMove(uint32_t, Point p) {
    // Dragging off the button lifts it and dragging back presses it again, with no click until the
    // release.
    if (tracking_) SetState(GetClientRect().Contains(p));
}

void Button::OnLButtonUp(uint32_t, Point p) {
    if (!tracking_) return;
    // Cleared before the capture is released, so that OnCaptureChanged finds nothing to cancel.
    tracking_ = false;
    bool inside = GetClientRect().Contains(p);
    SetState(false);
    WindowId self = GetSafeHwnd();
    if (GetCapture() == this) ReleaseCapture();
    // A release outside the button gives up the click.
    if (inside && plat::IsWindow(self)) NotifyClicked();
}

void Button::OnKeyDown(uint32_t vk, uint32_t, uint32_t) {
    // The flag swallows the key's automatic repeats, so holding Space presses once.
    if (vk == VK_SPACE && !spaceDown_ && GetButtonType() != BS_GROUPBOX) {
        spaceDown_ = true;
        SetState(true);
    }
}

void Button::OnKeyUp(uint32_t vk, uint32_t, uint32_t) {
    if (vk == VK_SPACE && spaceDown_) {
        spaceDown_ = false;
        SetState(false);
        NotifyClicked();
    }
}

void Button::OnSetFocus(Window*) { Invalidate(); }

void Button::OnKillFocus(Window*) {
    // Losing the focus cancels a press by key or mouse without a click; a later release finds its
    // flag cleared and does nothing.
    spaceDown_ = false;
    if (tracking_) {
        tracking_ = false;
        if (GetCapture() == this) ReleaseCapture();
    }
    // Set directly, as the repaint is needed in any case to remove the focus frame.
    pushed_ = false;
    Invalidate();
}

void Button::OnCaptureChanged(Window* next) {
    // Another window taking the capture ends the press, because the release may never reach this
    // button.
    if (next != this && tracking_) {
        tracking_ = false;
        SetState(false);
    }
}

int Button::OnNcHitTest(Point screen) {
    // Lets the mouse through to the controls that the group box surrounds.
    return GetButtonType() == BS_GROUPBOX ? HTTRANSPARENT : Window::OnNcHitTest(screen);
}

uint32_t Button::OnGetDlgCode(const Msg*) {
    switch (GetButtonType()) {
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
    }
}

void Button::AdoptState(Window& from) {
    // Only the check is carried over; a press in progress is not.
    if (auto* b = dynamic_cast<Button*>(&from)) check_ = b->check_;
}

void Button::OnPaint() {
    PaintDC dc(this);
    if (GetButtonType() == BS_OWNERDRAW) {
        DrawItemStruct dis;
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = GetDlgCtrlID();
        dis.itemID = 0;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (pushed_ ? ODS_SELECTED : 0) | (HasFocus() ? ODS_FOCUS : 0) |
                        (IsWindowEnabled() ? 0 : ODS_DISABLED) | (check_ ? ODS_CHECKED : 0);
        dis.hwndItem = this;
        // The DC and the structure live in this call, so the parent may use them only while
        // handling the message.
        dis.hDC = &dc;
        dis.rcItem = GetClientRect();
        if (Window* p = GetParent()) p->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), LPARAM(&dis));
        return;
    }
    DrawStandard(dc);
}

void Button::DrawStandard(DC& dc) {
    Rect r = GetClientRect();
    // Stays null without a parent or when the parent answers with no brush; the background is then
    // left as it is.
    const Brush* bg = nullptr;
    if (Window* p = GetParent())
        bg = reinterpret_cast<const Brush*>(p->SendMessage(WM_CTLCOLORBTN, WPARAM(&dc), LPARAM(this)));
    dc.SelectFont(GetFont());
    dc.SetBkMode(TRANSPARENT);
    ColorRef text = IsWindowEnabled() ? GetSysColor(SysColor::ButtonText) : GetSysColor(SysColor::GrayText);
    uint32_t type = GetButtonType();
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        dc.FillSolidRect(r, GetSysColor(SysColor::ButtonFace));
        Rect e = r;
        if (type == BS_DEFPUSHBUTTON) {
            dc.FrameRect(e, Rgb(0, 0, 0));
            // The black frame takes the outermost pixel, so the 3D edges move one pixel inwards.
            e = e.Inflate(-1, -1);
        }
        if (pushed_) {
            dc.FrameRect(e, GetSysColor(SysColor::ButtonShadow));
        } else {
            dc.Draw3dRect(e, GetSysColor(SysColor::ButtonHighlight), Rgb(0, 0, 0));
            dc.Draw3dRect(e.Inflate(-1, -1), GetSysColor(SysColor::ButtonFace), GetSysColor(SysColor::ButtonShadow));
        }
        // Moving the text one pixel right and down makes the button look pressed.
        Rect t = pushed_ ? r.Offset(1, 1) : r;
        dc.SetTextColor(text);
        dc.DrawText(GetWindowText(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (HasFocus()) dc.FrameRect(r.Inflate(-4, -4), Rgb(0, 0, 0));
        return;
    }
    if (bg && type != BS_GROUPBOX) dc.FillRect(r, bg);
    if (type == BS_GROUPBOX) {
        // Only the frame and the title: what lies inside shows through.
        int32_t fh = dc.GetTextExtent("X").cy;
        // The upper edge runs through the middle of the title: a text height of 14 puts it 7
        // pixels down.
        dc.Draw3dRect({r.left, r.top + fh / 2, r.right, r.bottom}, GetSysColor(SysColor::ButtonShadow),
                      GetSysColor(SysColor::ButtonHighlight));
        Size ext = dc.GetTextExtent(GetWindowText());
        Rect t = Rect::FromSize(r.left + 8, r.top, ext.cx + 4, fh);
        // Clears the edge behind the title, with 2 pixels to spare on either side of the text.
        if (bg) dc.FillRect(t, bg);
        dc.SetTextColor(text);
        dc.TextOut(t.left + 2, t.top, GetWindowText());
        return;
    }
    // Check boxes and radio buttons: a box (a round one for radio buttons),
    // then the text.
    int32_t box = 13;
    // Centred vertically: in a height of 21 the box starts 4 pixels down.
    Rect b = Rect::FromSize(r.left, r.top + (r.Height() - box) / 2, box, box);
    ColorRef well = (pushed_ || !IsWindowEnabled()) ? GetSysColor(SysColor::ButtonFace) : GetSysColor(SysColor::Window);
    bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    if (radio) {
        // A disc of radius 6 with a sunken rim of two rings (shadow and black
        // above and left, highlight and face below and right); a dot when chosen.
        for (int32_t y = 0; y < box; ++y)
            for (int32_t x = 0; x < box; ++x) {
                // Doubled coordinates put the centre at pixel 6 and measure in half pixels, so the
                // limit 13 means a radius of 6.5. Pixel (0, 0) has d = 288 and is left out; pixel
                // (6, 0) has d = 144 and dx + dy = -12, so it belongs to the outer ring in shadow
                // colour.
                int32_t dx = 2 * x - 12, dy = 2 * y - 12, d = dx * dx + dy * dy;
                if (d > 13 * 13) continue;
                bool upperLeft = dx + dy < 0;
                ColorRef c = well;
                if (d > 11 * 11) c = upperLeft ? GetSysColor(SysColor::ButtonShadow) : GetSysColor(SysColor::ButtonHighlight);
                else if (d > 9 * 9) c = upperLeft ? Rgb(0, 0, 0) : GetSysColor(SysColor::ButtonFace);
                else if (check_ && d <= 5 * 5) c = text;
                dc.SetPixel(b.left + x, b.top + y, c);
            }
    } else {
        dc.FillSolidRect(b, well);
        dc.Draw3dRect(b, GetSysColor(SysColor::ButtonShadow), GetSysColor(SysColor::ButtonHighlight));
        if (check_) {
            // A tick: down from the left, then up to the right, 3 pixels thick.
            static constexpr int32_t kTickY[] = {5, 6, 7, 6, 5, 4, 3};
            // The seven columns cover x 3 to 9 and y 3 to 9 of the box, leaving 3 pixels free on
            // each side.
            for (int32_t i = 0; i < 7; ++i) dc.FillSolidRect(Rect::FromSize(b.left + 3 + i, b.top + kTickY[i], 1, 3), text);
        }
    }
    Rect t{b.right + 4, r.top, r.right, r.bottom};
    dc.SetTextColor(text);
    Rect m = t;
    // DT_CALCRECT only measures, and into the copy, so t keeps the full area for the drawing
    // below.
    dc.DrawText(GetWindowText(), m, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    int32_t th = m.Height();
    dc.DrawText(GetWindowText(), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (HasFocus()) {
        // A frame round the text alone.
        int32_t top = r.top + (r.Height() - th) / 2;
        // One pixel beyond the measured text, but cut at the control's right and bottom edges when
        // the text is too long or too high.
        Rect f{t.left - 1, top - 1, std::min(t.left + m.Width() + 1, r.right), std::min(top + th + 1, r.bottom)};
        dc.FrameRect(f, Rgb(0, 0, 0));
    }
}

} // namespace plat
