/*
 * Holds a list of texts, each with a data value, and shows it in one column or, with
 * LBS_MULTICOLUMN, in several. Two positions drive it: sel_, the chosen item or -1, and top_, the
 * item at the top left. Painting and hit testing both work from Inner, the client area without its
 * edge, and from top_, so they must change together. Mouse and keys select through UserSelect,
 * which tells the parent, while a program's SetCurSel sends no notice. Changes to items or
 * positions call Invalidate, and OnPaint draws the result, or has the parent draw each item for an
 * owner-drawn list.
 */
#include "platform/windows/ListBox.h"

#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>
#include <cctype>

namespace plat {
namespace {
// Serves for sorting and for equality: two texts are equal when neither is less than the other.
bool LessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(uint8_t(x)) < std::tolower(uint8_t(y));
    });
}
} // namespace

ListBox::ListBox() { SetWantsDoubleClicks(true); }

int ListBox::AddString(std::string_view text) {
    if (GetStyle() & LBS_SORT) {
        // upper_bound puts a text after those equal to it: "b" goes to index 2 in "a", "B", "c".
        // It relies on the items being in order already, which InsertString, called directly, does
        // not see to.
        auto it = std::upper_bound(items_.begin(), items_.end(), text,
                                   [](std::string_view t, const Item& i) { return LessNoCase(t, i.text); });
        return InsertString(int(it - items_.begin()), text);
    }
    return InsertString(-1, text);
}

int ListBox::InsertString(int index, std::string_view text) {
    // An index out of range, such as -1, means the end of the list.
    if (index < 0 || index > GetCount()) index = GetCount();
    items_.insert(items_.begin() + index, Item{std::string(text), 0});
    // The selection stays on the same item as that item moves down. With nothing selected, sel_ is
    // -1 and below every index, so it does not change.
    if (sel_ >= index) ++sel_;
    Invalidate();
    return index;
}

int ListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    items_.erase(items_.begin() + index);
    // Deleting the chosen item leaves no selection; deleting one above it moves the index up along
    // with its item.
    if (sel_ == index) sel_ = -1;
    else if (sel_ > index) --sel_;
    // The top may have been the last item; it falls back to the new last one, or to 0 in an empty
    // list.
    top_ = std::clamp(top_, 0, std::max(GetCount() - 1, 0));
    Invalidate();
    return GetCount();
}

void ListBox::ResetContent() {
    items_.clear();
    sel_ = -1;
    top_ = 0;
    Invalidate();
}

// Returns the length of the text; on a bad index, out keeps its old value.
int ListBox::GetText(int index, std::string& out) const {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    out = items_[size_t(index)].text;
    return int(out.size());
}

std::string ListBox::GetText(int index) const {
    std::string s;
    GetText(index, s);
    return s;
}

int ListBox::SetItemData(int index, uintptr_t data) {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    items_[size_t(index)].data = data;
    return 0;
}

uintptr_t ListBox::GetItemData(int index) const {
    // The error comes back in the same type as the data, so it looks the same as an item whose
    // data has that value.
    if (index < 0 || index >= GetCount()) return uintptr_t(LB_ERR);
    return items_[size_t(index)].data;
}

// -1 clears the selection and is returned as such; an index out of range clears it too and returns
// LB_ERR. The parent is not told in either case.
int ListBox::SetCurSel(int index) {
    if (index < -1 || index >= GetCount()) {
        if (sel_ != -1) {
            sel_ = -1;
            Invalidate();
        }
        return LB_ERR;
    }
    if (index != sel_) {
        sel_ = index;
        Invalidate();
    }
    if (index >= 0) EnsureVisible(index);
    return index;
}

// One height serves the whole list, so the index is ignored; heights from 1 to 255 are taken.
int ListBox::SetItemHeight(int, int height) {
    if (height <= 0 || height > 255) return LB_ERR;
    itemHeight_ = height;
    Invalidate();
    return 0;
}

int ListBox::GetItemHeight(int) const {
    // Until a height is set, items are as high as a line of the font, or 12 pixels when there is
    // no font.
    if (itemHeight_ > 0) return itemHeight_;
    return GetFont() ? GetFont()->Height() : 12;
}

void ListBox::SetColumnWidth(int width) {
    // 0 stands for no set width: a column then takes the whole inner width.
    columnWidth_ = std::max(width, 0);
    Invalidate();
}

int ListBox::SetTopIndex(int index) {
    if (index < 0 || (index >= GetCount() && GetCount() > 0)) return LB_ERR;
    // The top is rounded down to the start of its column: with 10 rows, 27 becomes 20.
    if ((GetStyle() & LBS_MULTICOLUMN)) index -= index % RowsPerColumn();
    if (index != top_) {
        top_ = index;
        Invalidate();
    }
    return 0;
}

int ListBox::RowsPerColumn() const {
    // A single column holds all the items. The lower limit of 1, here and below, keeps the
    // divisions by this number valid.
    if (!(GetStyle() & LBS_MULTICOLUMN)) return std::max(GetCount(), 1);
    return std::max(Inner().Height() / GetItemHeight(0), 1);
}

Rect ListBox::GetItemRect(int index) const {
    int h = GetItemHeight(index);
    Rect c = Inner();
    if (GetStyle() & LBS_MULTICOLUMN) {
        int rows = RowsPerColumn();
        int w = columnWidth_ > 0 ? columnWidth_ : c.Width();
        int rel = index - top_;
        // Division that rounds down for items before the top as well. With 10 rows and the top at
        // 20, item 15 has rel -5, so column -1 and row 5; plain division would give column 0 and a
        // negative row.
        int col = rel >= 0 ? rel / rows : -((-rel + rows - 1) / rows);
        int row = rel - col * rows;
        return Rect::FromSize(c.left + col * w, c.top + row * h, w, h);
    }
    return Rect::FromSize(c.left, c.top + (index - top_) * h, c.Width() - (HasScrollBar() ? kScrollBarWidth : 0), h);
}

Rect ListBox::Inner() const {
    Rect c = GetClientRect();
    bool edge = (GetStyle() & WS_BORDER) || (GetExStyle() & WS_EX_CLIENTEDGE);
    return edge ? c.Inflate(-2, -2) : c;
}

// Counts whole rows only: a height of 100 with items of 13 gives 7.
int ListBox::VisibleCount() const { return std::max(Inner().Height() / GetItemHeight(0), 1); }

bool ListBox::HasScrollBar() const {
    return (GetStyle() & WS_VSCROLL) && !(GetStyle() & LBS_MULTICOLUMN) && GetCount() > VisibleCount() &&
           Inner().Width() > kScrollBarWidth;
}

Rect ListBox::ScrollBarRect() const {
    if (!HasScrollBar()) return {};
    Rect c = Inner();
    return {c.right - kScrollBarWidth, c.top, c.right, c.bottom};
}

Rect ListBox::ThumbRect() const {
    Rect b = ScrollBarRect();
    int track = b.Height() - 2 * kScrollBarWidth;
    int n = GetCount(), vis = VisibleCount();
    if (track <= 0 || n <= vis) return {};
    // The thumb's share of the track is the shown share of the items, but at least 8 pixels so
    // that it can be grabbed. With a track of 100, 40 items and 10 shown, it is 25 long.
    int len = std::max(track * vis / n, 8);
    int range = n - vis;
    // top_ is limited to range because SetTopIndex accepts later items too, and the thumb would
    // leave the track. In the same example, a top of 15 gives 75 * 15 / 30 = 37.
    int pos = (track - len) * std::min(top_, range) / range;
    return Rect::FromSize(b.left, b.top + kScrollBarWidth + pos, kScrollBarWidth, len);
}

// Returns true for a press anywhere on the bar, so that the caller does not select an item as
// well. The end buttons move by one item, the track on either side of the thumb by a page.
bool ListBox::ScrollBarPress(Point p) {
    Rect b = ScrollBarRect();
    if (!b.Contains(p)) return false;
    int maxTop = std::max(GetCount() - VisibleCount(), 0);
    Rect thumb = ThumbRect();
    if (p.y < b.top + kScrollBarWidth) SetTopIndex(std::max(top_ - 1, 0));
    else if (p.y >= b.bottom - kScrollBarWidth) SetTopIndex(std::min(top_ + 1, maxTop));
    else if (thumb.Contains(p)) {
        thumbDrag_ = true;
        // Keeping the distance from the thumb's upper edge prevents a jump when the drag starts.
        thumbGrab_ = p.y - thumb.top;
    } else if (p.y < thumb.top) SetTopIndex(std::max(top_ - VisibleCount(), 0));
    else SetTopIndex(std::min(top_ + VisibleCount(), maxTop));
    return true;
}

bool ListBox::ScrollBarDrag(Point p) {
    if (!thumbDrag_) return false;
    Rect b = ScrollBarRect();
    Rect thumb = ThumbRect();
    int track = b.Height() - 2 * kScrollBarWidth - thumb.Height();
    int maxTop = std::max(GetCount() - VisibleCount(), 0);
    if (track > 0) {
        int at = std::clamp(p.y - thumbGrab_ - (b.top + kScrollBarWidth), 0, track);
        // The reverse of ThumbRect, rounded to nearest: with 75 pixels of travel and a last top of
        // 30, position 37 gives (1110 + 37) / 75 = 15.
        SetTopIndex(std::clamp((at * maxTop + track / 2) / track, 0, maxTop));
    }
    return true;
}

void ListBox::DrawScrollBar(DC& dc) {
    if (!HasScrollBar()) return;
    Rect b = ScrollBarRect();
    ColorRef face = GetSysColor(SysColor::ButtonFace), light = GetSysColor(SysColor::ButtonHighlight),
             shadow = GetSysColor(SysColor::ButtonShadow), mark = GetSysColor(SysColor::ButtonText);
    // The track: a light stipple of face and highlight.
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x) dc.SetPixel(x, y, ((x + y) & 1) ? light : face);
    auto button = [&](Rect r, int dir) {
        dc.FillSolidRect(r, face);
        dc.Draw3dRect(r, light, Rgb(0, 0, 0));
        dc.Draw3dRect(r.Inflate(-1, -1), face, shadow);
        // Direction 0 is the thumb, which has the raised frame but no arrow.
        if (dir == 0) return;
        int32_t cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
        for (int32_t i = 0; i < 4; ++i) {
            // Four rows, 1, 3, 5 and 7 pixels wide, form the arrow; the up arrow is built
            // downwards from its tip and the down arrow upwards.
            int32_t y = dir < 0 ? cy - 2 + i : cy + 1 - i;
            dc.FillSolidRect({cx - i, y, cx + i + 1, y + 1}, mark);
        }
    };
    button({b.left, b.top, b.right, b.top + kScrollBarWidth}, -1);
    button({b.left, b.bottom - kScrollBarWidth, b.right, b.bottom}, 1);
    Rect thumb = ThumbRect();
    if (!thumb.IsEmpty()) button(thumb, 0);
}

int ListBox::ItemFromPoint(Point p) const {
    if (!Inner().Contains(p) || ScrollBarRect().Contains(p)) return -1;
    p = {p.x - Inner().left, p.y - Inner().top};
    int h = GetItemHeight(0);
    int index;
    if (GetStyle() & LBS_MULTICOLUMN) {
        int w = columnWidth_ > 0 ? columnWidth_ : Inner().Width();
        int row = p.y / h;
        // The strip below the last full row of a column belongs to no item; without this test it
        // would hit the next column's first one.
        if (row >= RowsPerColumn()) return -1;
        // With the top at 20, 10 rows and columns of 50, a point at x 60 in row 3 gives 20 + 10 +
        // 3 = 33.
        index = top_ + (p.x / std::max(w, 1)) * RowsPerColumn() + row;
    } else {
        index = top_ + p.y / h;
    }
    return index < GetCount() ? index : -1;
}

// The search begins after start, wraps round and looks at start itself last: from 3 among 5 items
// it goes 4, 0, 1, 2, 3. A start of -1 begins with the first item.
int ListBox::FindStringExact(int start, std::string_view text) const {
    int n = GetCount();
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % std::max(n, 1);
        if (!LessNoCase(items_[size_t(i)].text, text) && !LessNoCase(text, items_[size_t(i)].text)) return i;
    }
    return LB_ERR;
}

// A single column scrolls no further than needed: with 10 rows shown from 0, index 12 makes the
// top 3.
void ListBox::EnsureVisible(int index) {
    int visibleCount;
    int h = GetItemHeight(0);
    if (GetStyle() & LBS_MULTICOLUMN) {
        int w = columnWidth_ > 0 ? columnWidth_ : Inner().Width();
        visibleCount = std::max(Inner().Width() / std::max(w, 1), 1) * RowsPerColumn();
    } else {
        visibleCount = std::max(Inner().Height() / h, 1);
    }
    int top = top_;
    if (index < top) top = index;
    else if (index >= top + visibleCount) top = index - visibleCount + 1;
    if (GetStyle() & LBS_MULTICOLUMN) top -= top % RowsPerColumn();
    if (top != top_) {
        top_ = std::max(top, 0);
        Invalidate();
    }
}

void ListBox::SendDrawItem(DrawItemStruct& dis) {
    if (Window* p = GetParent()) p->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), LPARAM(&dis));
}

void ListBox::Notify(uint32_t code) {
    // Without LBS_NOTIFY the parent gets none of these codes, not even for the focus.
    if (!(GetStyle() & LBS_NOTIFY)) return;
    if (Window* p = GetParent()) p->SendMessage(WM_COMMAND, MakeWParam(GetDlgCtrlID(), code), LPARAM(GetSafeHwnd()));
}

// Choosing the item already chosen sends nothing, so dragging within one row does not flood the
// parent. The selection is set before the notice, so a handler that asks for it gets the new one.
void ListBox::UserSelect(int index) {
    if (index < 0 || index >= GetCount() || index == sel_) return;
    SetCurSel(index);
    Notify(LBN_SELCHANGE);
}

void ListBox::OnPaint() {
    PaintDC dc(this);
    Rect c = Inner();
    Rect whole = GetClientRect();
    dc.SelectFont(GetFont());
    const Brush* bg = nullptr;
    if (Window* p = GetParent())
        bg = reinterpret_cast<const Brush*>(p->SendMessage(WM_CTLCOLORLISTBOX, WPARAM(&dc), LPARAM(this)));
    // Read after the message, as the parent may have set a text colour on the DC while answering
    // it.
    ColorRef textColour = dc.GetTextColor();
    if (bg) dc.FillRect(whole, bg);
    if (c != whole) {
        dc.Draw3dRect(whole, GetSysColor(SysColor::ButtonShadow), GetSysColor(SysColor::ButtonHighlight));
        dc.Draw3dRect(whole.Inflate(-1, -1), Rgb(0, 0, 0), GetSysColor(SysColor::ButtonFace));
    }
    // Keeps a row that is only partly visible from being painted over the edge.
    dc.IntersectClipRect(c);
    bool owner = (GetStyle() & LBS_OWNERDRAWFIXED) != 0;
    for (int i = top_; i < GetCount(); ++i) {
        Rect r = GetItemRect(i);
        // Items of a single column run downwards, so the first one below the area ends the loop.
        // With several columns the next item may be at the top again, and the test for the right
        // side ends it.
        if (r.top >= c.bottom && !(GetStyle() & LBS_MULTICOLUMN)) break;
        if (r.left >= c.right) break;
        if (r.Intersect(c).IsEmpty()) continue;
        bool selected = i == sel_;
        if (owner) {
            DrawItemStruct dis;
            dis.CtlType = ODT_LISTBOX;
            dis.CtlID = GetDlgCtrlID();
            dis.itemID = i;
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0) | (selected && HasFocus() ? ODS_FOCUS : 0) |
                            (IsWindowEnabled() ? 0 : ODS_DISABLED);
            dis.hwndItem = this;
            dis.hDC = &dc;
            dis.rcItem = r;
            dis.itemData = items_[size_t(i)].data;
            SendDrawItem(dis);
        } else {
            if (selected) dc.FillSolidRect(r, GetSysColor(SysColor::Highlight));
            dc.SetBkMode(TRANSPARENT);
            // Set for each item, since a selected one before it leaves the highlight colour in the
            // DC.
            dc.SetTextColor(selected ? GetSysColor(SysColor::HighlightText) : textColour);
            Rect t = r;
            t.left += 2;
            dc.DrawText(items_[size_t(i)].text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (selected && HasFocus()) dc.FrameRect(r, Rgb(0, 0, 0));
        }
    }
    DrawScrollBar(dc);
}

void ListBox::OnLButtonDown(uint32_t, Point p) {
    // The id is kept because SetFocus runs handlers that may destroy this list; after that, no
    // member may be touched, and the id alone can tell.
    WindowId self = GetSafeHwnd();
    if (!HasFocus()) SetFocus();
    if (!plat::IsWindow(self)) return;
    SetCapture();
    if (ScrollBarPress(p)) return;
    tracking_ = true;
    int i = ItemFromPoint(p);
    if (i >= 0) UserSelect(i);
}

void ListBox::OnLButtonDblClk(uint32_t flags, Point p) {
    // The second press first acts as an ordinary one, so a change of selection is reported before
    // LBN_DBLCLK. On the scroll bar it is just another press.
    OnLButtonDown(flags, p);
    if (ScrollBarRect().Contains(p)) return;
    if (ItemFromPoint(p) >= 0) Notify(LBN_DBLCLK);
}

void ListBox::OnMouseMove(uint32_t, Point p) {
    if (ScrollBarDrag(p)) return;
    if (!tracking_ || GetCount() == 0) return;
    Rect c = Inner();
    // The right and bottom sides are exclusive, hence the - 1: a pointer dragged outside is
    // brought back to the nearest point inside.
    Point q{std::clamp(p.x, c.left, c.right - 1), std::clamp(p.y, c.top, c.bottom - 1)};
    int i = ItemFromPoint(q);
    if (i < 0 && !(GetStyle() & LBS_MULTICOLUMN)) i = GetCount() - 1;
    if (i >= 0) UserSelect(i);
}

void ListBox::OnLButtonUp(uint32_t, Point) {
    if (!tracking_ && !thumbDrag_) return;
    tracking_ = false;
    thumbDrag_ = false;
    if (GetCapture() == this) ReleaseCapture();
}

void ListBox::OnCaptureChanged(Window* next) {
    // When another window takes the capture, the button's release may not arrive here, so both
    // kinds of drag end now.
    if (next != this) tracking_ = thumbDrag_ = false;
}

void ListBox::OnMouseWheel(uint32_t, int delta, Point) {
    int step = (GetStyle() & LBS_MULTICOLUMN) ? RowsPerColumn() : 3;
    // A notch is 120, and a positive delta scrolls up: 240 moves a single column 6 items towards
    // the start. With several columns a notch moves one column.
    int top = top_ - (delta / 120) * step;
    int maxTop = (GetStyle() & LBS_MULTICOLUMN) ? GetCount() - 1 : GetCount() - VisibleCount();
    SetTopIndex(std::clamp(top, 0, std::max(maxTop, 0)));
}

void ListBox::OnKeyDown(uint32_t vk, uint32_t, uint32_t) {
    int n = GetCount();
    if (n == 0) return;
    int cur = sel_ < 0 ? 0 : sel_;
    int page = std::max(Inner().Height() / GetItemHeight(0), 1);
    int rows = RowsPerColumn();
    bool multi = (GetStyle() & LBS_MULTICOLUMN) != 0;
    int next = cur;
    switch (vk) {
    case VK_UP: next = cur - 1; break;
    // With nothing selected, Down picks the first item rather than the second.
    case VK_DOWN: next = sel_ < 0 ? 0 : cur + 1; break;
    case VK_LEFT: next = multi ? cur - rows : cur - 1; break;
    case VK_RIGHT: next = multi ? cur + rows : cur + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    case VK_PRIOR: next = cur - page; break;
    case VK_NEXT: next = cur + page; break;
    default: return;
    }
    // Moves past either end stop at the first or last item and do not wrap.
    UserSelect(std::clamp(next, 0, n - 1));
}

void ListBox::OnSetFocus(Window*) {
    // The focus frame is drawn on the selected item, so without a selection there is nothing to
    // repaint.
    if (sel_ >= 0) Invalidate();
    Notify(LBN_SETFOCUS);
}

void ListBox::OnKillFocus(Window*) {
    if (sel_ >= 0) Invalidate();
    Notify(LBN_KILLFOCUS);
}

// Asks the dialog to leave arrow keys and characters to the list instead of using them to move
// between controls.
uint32_t ListBox::OnGetDlgCode(const Msg*) { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

void ListBox::AdoptState(Window& from) {
    // Another kind of window is ignored. The items and the view are copied, but not a drag in
    // progress.
    if (auto* l = dynamic_cast<ListBox*>(&from)) {
        items_ = l->items_;
        sel_ = l->sel_;
        top_ = l->top_;
        itemHeight_ = l->itemHeight_;
        columnWidth_ = l->columnWidth_;
    }
}

} // namespace plat
