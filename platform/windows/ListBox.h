// The list box control: single selection, texts with a data word each,
// fixed item height, one column or several (LBS_MULTICOLUMN), owner-drawn
// items (LBS_OWNERDRAWFIXED: WM_DRAWITEM to the parent, reflected to the
// list's DrawItem) or texts in the standard look.  The background brush
// comes from WM_CTLCOLORLISTBOX.  Selection by mouse (click or drag),
// arrows, Home, End, Page Up and Page Down; the wheel scrolls.  With
// LBS_NOTIFY the parent hears LBN_SELCHANGE and LBN_DBLCLK.  With
// WS_VSCROLL a single-column list shows a scroll bar at its right edge when
// it holds more items than it shows: its arrows scroll by an item, the
// track beside the thumb by a page, and the thumb drags.
#pragma once

#include "platform/windows/Window.h"

#include <string>
#include <vector>

namespace plat {

class ListBox : public Window {
public:
    ListBox();

    int AddString(std::string_view text);
    int InsertString(int index, std::string_view text);  // -1: at the end
    int DeleteString(int index);                         // count left, or LB_ERR
    void ResetContent();
    int GetCount() const { return int(items_.size()); }
    int GetText(int index, std::string& out) const;  // length, or LB_ERR
    std::string GetText(int index) const;
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;
    int GetCurSel() const { return sel_; }
    int SetCurSel(int index);  // -1 clears; LB_ERR when out of range
    int SetItemHeight(int index, int height);
    int GetItemHeight(int index) const;
    void SetColumnWidth(int width);
    int GetColumnWidth() const { return columnWidth_; }
    int GetTopIndex() const { return top_; }
    int SetTopIndex(int index);
    // The item's rectangle in client coordinates (possibly outside the client area).
    Rect GetItemRect(int index) const;
    // The item under a client point, or -1.
    int ItemFromPoint(Point p) const;
    int FindStringExact(int start, std::string_view text) const;
    // Whether the scroll bar is shown, and where (client coordinates).
    bool HasScrollBar() const;
    Rect ScrollBarRect() const;
    // How many items the list shows at once.
    int VisibleCount() const;
    // The thumb's place on the scroll bar (client coordinates; empty without a bar).
    Rect ThumbRect() const;
    // Where the items lie: the client area inside the sunken edge of a list
    // with WS_BORDER or WS_EX_CLIENTEDGE.
    Rect Inner() const;
    static constexpr int kScrollBarWidth = 16;

protected:
    void OnPaint() override;
    bool OnEraseBkgnd(DC&) override { return true; }
    void OnLButtonDown(uint32_t flags, Point p) override;
    void OnLButtonDblClk(uint32_t flags, Point p) override;
    void OnLButtonUp(uint32_t flags, Point p) override;
    void OnMouseMove(uint32_t flags, Point p) override;
    void OnMouseWheel(uint32_t flags, int delta, Point screen) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnSetFocus(Window* old) override;
    void OnKillFocus(Window* next) override;
    void OnCaptureChanged(Window* next) override;
    uint32_t OnGetDlgCode(const Msg* msg) override;
    void AdoptState(Window& from) override;

    // Where owner-draw requests go (the parent; a combo box's list sends
    // them to the combo box's parent).
    virtual void SendDrawItem(DrawItemStruct& dis);
    virtual void Notify(uint32_t code);
    // A selection the user made.
    virtual void UserSelect(int index);
    int RowsPerColumn() const;
    void EnsureVisible(int index);
    // A press on the scroll bar (client point): scrolls or starts dragging
    // the thumb; false when the point is not on the bar.
    bool ScrollBarPress(Point p);
    void DrawScrollBar(DC& dc);
    // Carries on a thumb drag; true while one is going on.
    bool ScrollBarDrag(Point p);

    struct Item {
        std::string text;
        uintptr_t data = 0;
    };
    std::vector<Item> items_;
    int sel_ = -1;
    int top_ = 0;
    int itemHeight_ = 0;  // 0: the font's height
    int columnWidth_ = 0;
    bool tracking_ = false;
    bool thumbDrag_ = false;
    int thumbGrab_ = 0;  // where in the thumb the drag took hold
};

} // namespace plat
