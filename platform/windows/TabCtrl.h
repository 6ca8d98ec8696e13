// The tab control: a row of tabs above a panel, one tab chosen.  A click on
// a tab, or Left and Right while the control has the focus, asks the parent
// with WM_NOTIFY TCN_SELCHANGING (a nonzero answer keeps the current tab),
// chooses the tab and tells the parent TCN_SELCHANGE.  SetCurSel chooses
// without telling.  Only the tabs and the panel's edge are drawn: what the
// panel shows are the parent's background and windows of the parent laid
// over its display area (AdjustRect), whatever their place in the z-order.
#pragma once

#include "platform/windows/Window.h"

#include <string>
#include <vector>

namespace plat {

class TabCtrl : public Window {
public:
    int InsertItem(int index, std::string_view text);  // -1 or past the end: appended
    bool DeleteAllItems();
    int GetItemCount() const { return int(items_.size()); }
    std::string GetItemText(int index) const;
    int GetCurSel() const { return sel_; }
    int SetCurSel(int index);  // the previous tab, or -1
    // The tab's rectangle in client coordinates (empty when out of range).
    Rect GetItemRect(int index) const;
    // The tab under a client point, or -1.
    int HitTest(Point p) const;
    // larger false: the display area within a window rectangle r (both in
    // the parent's coordinates); true: the window rectangle round a display area.
    void AdjustRect(bool larger, Rect& r) const;
    // Chooses a tab as the user would: asks, chooses, tells; false when the parent refused.
    bool UserSelect(int index);

protected:
    void OnPaint() override;
    bool OnEraseBkgnd(DC&) override { return true; }
    void OnLButtonDown(uint32_t flags, Point p) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnSetFocus(Window*) override { Invalidate(); }
    void OnKillFocus(Window*) override { Invalidate(); }
    uint32_t OnGetDlgCode(const Msg*) override { return DLGC_WANTARROWS; }
    // Below the row of tabs the mouse goes through to the windows on the panel.
    int OnNcHitTest(Point screen) override;
    void AdoptState(Window& from) override;

private:
    int TabHeight() const;
    LRESULT Notify(uint32_t code);

    std::vector<std::string> items_;
    int sel_ = -1;
};

} // namespace plat
