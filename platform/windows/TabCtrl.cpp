/*
 * Keeps the tab texts and the chosen index, lays the tabs out from their text widths, and paints
 * them with the panel's edge. Mouse and keyboard input both end in UserSelect, which asks the
 * parent, calls SetCurSel and then tells the parent. GetItemRect is the common source of tab
 * positions for hit testing and painting. sel_ is -1 while there are no tabs, and the first tab
 * inserted becomes the chosen one.
 */
#include "platform/windows/TabCtrl.h"

#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>

namespace plat {
namespace {
constexpr int32_t kPadX = 6;   // room left and right of a tab's text
constexpr int32_t kRaise = 2;  // how far the chosen tab stands out
} // namespace

int TabCtrl::InsertItem(int index, std::string_view text) {
    if (index < 0 || index > GetItemCount()) index = GetItemCount();
    items_.insert(items_.begin() + index, std::string(text));
    // Keeps the same tab chosen when one is put in at or before it: with sel_ = 1, an insert at 0
    // makes it 2. Neither parent notification is sent.
    if (sel_ >= index) ++sel_;
    if (sel_ < 0) sel_ = 0;
    Invalidate();
    return index;
}

bool TabCtrl::DeleteAllItems() {
    items_.clear();
    sel_ = -1;
    Invalidate();
    return true;
}

std::string TabCtrl::GetItemText(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[size_t(index)] : std::string();
}

// -1 can mean a bad index, which changes nothing, or that no tab was chosen before.
int TabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) return -1;
    int old = sel_;
    if (index != sel_) {
        sel_ = index;
        Invalidate();
    }
    return old;
}

int TabCtrl::TabHeight() const { return (GetFont() ? GetFont()->Height() : 12) + 6; }

// Tabs stand side by side, so a tab's left edge is the sum of the widths before it. Text widths of
// 20 and 30 give tabs from 2 to 34 and from 34 to 76.
Rect TabCtrl::GetItemRect(int index) const {
    if (index < 0 || index >= GetItemCount()) return {};
    const Font* f = GetFont() ? GetFont() : GetStockFont(StockFont::DefaultGui);
    int32_t x = kRaise;
    for (int i = 0; i < index; ++i) x += f->TextWidth(ShownText(items_[size_t(i)])) + 2 * kPadX;
    int32_t w = f->TextWidth(ShownText(items_[size_t(index)])) + 2 * kPadX;
    return {x, kRaise, x + w, TabHeight()};
}

int TabCtrl::HitTest(Point p) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        Rect r = GetItemRect(i);
        // The chosen tab is drawn larger than its item rectangle, so its hit area grows by the
        // same 2 pixels.
        if (i == sel_) r = r.Inflate(kRaise, kRaise);
        if (r.Contains(p)) return i;
    }
    return -1;
}

// The two directions undo each other. With a font 13 high, TabHeight is 19 and top is 21, so {0,
// 0, 200, 100} shrinks to {3, 21, 197, 97}.
void TabCtrl::AdjustRect(bool larger, Rect& r) const {
    int32_t top = TabHeight() + 2, side = 3;
    if (larger) r = {r.left - side, r.top - top, r.right + side, r.bottom + side};
    else r = {r.left + side, r.top + top, r.right - side, r.bottom - side};
}

// The header lives on the stack and the message is sent, not posted, so a parent must not keep the
// pointer after its handler returns.
LRESULT TabCtrl::Notify(uint32_t code) {
    NotifyHeader h{this, GetDlgCtrlID(), code};
    Window* p = GetParent();
    return p ? p->SendMessage(WM_NOTIFY, GetDlgCtrlID(), LPARAM(&h)) : 0;
}

// Also returns false when the tab is already chosen, and then the parent hears nothing.
bool TabCtrl::UserSelect(int index) {
    if (index < 0 || index >= GetItemCount() || index == sel_) return false;
    WindowId self = GetSafeHwnd();
    if (Notify(TCN_SELCHANGING) != 0) return false;
    // The parent's handler may have destroyed this control. The handle was saved beforehand so
    // that the test reads no member.
    if (!plat::IsWindow(self)) return false;
    SetCurSel(index);
    // Sent after sel_ has changed, so the parent's handler reads the new tab from GetCurSel. No
    // member is touched afterwards.
    Notify(TCN_SELCHANGE);
    return true;
}

int TabCtrl::OnNcHitTest(Point screen) {
    return ScreenToClient(screen).y < TabHeight() ? HTCLIENT : HTTRANSPARENT;
}

void TabCtrl::OnLButtonDown(uint32_t, Point p) {
    int i = HitTest(p);
    if (i < 0) return;
    WindowId self = GetSafeHwnd();
    // Taking the focus runs other windows' handlers, which could destroy this control; hence the
    // handle check before UserSelect.
    if ((GetStyle() & WS_TABSTOP) && !HasFocus()) SetFocus();
    if (plat::IsWindow(self)) UserSelect(i);
}

void TabCtrl::OnKeyDown(uint32_t vk, uint32_t, uint32_t) {
    if (GetItemCount() == 0) return;
    // At either end the clamped index equals sel_, so UserSelect returns without notifying; the
    // choice does not wrap round.
    if (vk == VK_LEFT || vk == VK_UP) UserSelect(std::max(sel_ - 1, 0));
    else if (vk == VK_RIGHT || vk == VK_DOWN) UserSelect(std::min(sel_ + 1, GetItemCount() - 1));
    else if (vk == VK_HOME) UserSelect(0);
    else if (vk == VK_END) UserSelect(GetItemCount() - 1);
}

// Takes over tabs and choice when this object replaces an existing control. A window of another
// class leaves the list as it was.
void TabCtrl::AdoptState(Window& from) {
    if (auto* t = dynamic_cast<TabCtrl*>(&from)) {
        items_ = t->items_;
        sel_ = t->sel_;
    }
}

void TabCtrl::OnPaint() {
    PaintDC dc(this);
    Rect c = GetClientRect();
    ColorRef face = GetSysColor(SysColor::ButtonFace), light = GetSysColor(SysColor::ButtonHighlight),
             shadow = GetSysColor(SysColor::ButtonShadow), dark = Rgb(0, 0, 0);
    int32_t th = TabHeight();
    // The row of tabs and the panel's edge; the panel's inside is left to
    // what lies under it (the parent's background and the windows shown there).
    dc.FillSolidRect({c.left, c.top, c.right, th}, face);
    // The panel: raised, its top edge broken where the chosen tab joins it.
    Rect panel{c.left, th, c.right, c.bottom};
    dc.Draw3dRect(panel, light, dark);
    dc.Draw3dRect(panel.Inflate(-1, -1), face, shadow);
    dc.SelectFont(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(IsWindowEnabled() ? GetSysColor(SysColor::ButtonText) : GetSysColor(SysColor::GrayText));
    auto drawTab = [&](int i) {
        Rect r = GetItemRect(i);
        bool chosen = i == sel_;
        // The bottom reaches one pixel past th, so filling the chosen tab wipes out the panel's
        // top line beneath it and the two look joined.
        if (chosen) r = {r.left - kRaise, r.top - kRaise, r.right + kRaise, th + 1};
        dc.FillSolidRect(r, face);
        dc.FillSolidRect({r.left, r.top + 2, r.left + 1, r.bottom}, light);      // left
        dc.FillSolidRect({r.left + 2, r.top, r.right - 2, r.top + 1}, light);    // top
        dc.SetPixel(r.left + 1, r.top + 1, light);
        dc.FillSolidRect({r.right - 1, r.top + 2, r.right, r.bottom}, dark);     // right
        dc.FillSolidRect({r.right - 2, r.top + 1, r.right - 1, r.bottom}, shadow);
        // The other tabs redraw the panel's top line under themselves, so the edge stays whole
        // there.
        if (!chosen) dc.FillSolidRect({r.left, th, r.right, th + 1}, light);
        Rect t = r;
        t.top += chosen ? 1 : 2;
        dc.DrawText(items_[size_t(i)], t, DT_CENTER | DT_SINGLELINE | DT_TOP);
        if (chosen && HasFocus()) {
            Rect m = t;
            // DT_CALCRECT measures the text into m without drawing, so that the focus frame fits
            // the centred text and not the whole tab.
            dc.DrawText(items_[size_t(i)], m, DT_SINGLELINE | DT_CALCRECT);
            int32_t w = m.Width();
            int32_t x = t.left + (t.Width() - w) / 2;
            dc.FrameRect({x - 2, t.top - 1, x + w + 2, t.top + m.Height() + 1}, dark);
        }
    };
    for (int i = 0; i < GetItemCount(); ++i)
        if (i != sel_) drawTab(i);
    // Drawn last because its enlarged rectangle overlaps its neighbours by 2 pixels.
    if (sel_ >= 0) drawTab(sel_);
}

} // namespace plat
