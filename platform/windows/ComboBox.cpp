/*
 * Keeps a combo box's items and selection, and opens a separate list window to let the user choose
 * among them. ShowDropDown builds that list afresh, copies the items into it and gives it the
 * mouse capture; while it is open, the highlight lives in the list alone. CloseUp brings the
 * highlight back through UserSelect when the choice is accepted, then tells the parent. The window
 * itself stays as high as the field, so resizing_ marks the box's own size changes to keep OnSize
 * from taking them for a new drop height.
 */
#include "platform/windows/ComboBox.h"

#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>

namespace plat {

// The open list: a list box in a window of its own that draws its items
// through the combo box and reports the user's choice to it.
class ComboBox::DropList : public ListBox {
public:
    explicit DropList(ComboBox* owner) : owner_(owner) {}

protected:
    // The item is passed off as the combo box's own: type, id and window are those of the combo
    // box, so the parent's WM_DRAWITEM handling needs no case for the list.
    void SendDrawItem(DrawItemStruct& dis) override {
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = owner_->GetDlgCtrlID();
        dis.hwndItem = owner_;
        if (Window* p = owner_->GetParent()) p->SendMessage(WM_DRAWITEM, owner_->GetDlgCtrlID(), LPARAM(&dis));
    }
    void Notify(uint32_t) override {}
    void OnLButtonDown(uint32_t flags, Point p) override {
        // The open list holds the capture, so presses elsewhere arrive here too. One outside
        // closes the list without a choice and goes no further.
        if (!GetClientRect().Contains(p)) {
            owner_->CloseUp(false);
            return;
        }
        if (ScrollBarPress(p)) return;
        tracking_ = true;
        int i = ItemFromPoint(p);
        if (i >= 0) SetCurSel(i);
        (void)flags;
    }
    void OnMouseMove(uint32_t, Point p) override {
        if (ScrollBarDrag(p)) return;
        int i = ItemFromPoint(p);
        if (i >= 0) SetCurSel(i);
    }
    void OnLButtonUp(uint32_t, Point p) override {
        thumbDrag_ = false;
        // The press that opened the list was made on the field, but its release comes here through
        // the capture. Without tracking_, set by a press in the list, that release could choose an
        // item.
        if (!tracking_) return;
        tracking_ = false;
        if (GetClientRect().Contains(p) && ItemFromPoint(p) >= 0) {
            owner_->UserSelect(ItemFromPoint(p));
            owner_->CloseUp(true);
        }
    }
    void OnCaptureChanged(Window* next) override {
        // Capture lost to another window closes the list. CloseUp's own ReleaseCapture also lands
        // here while the list is still visible, and closing_ makes that nested call do nothing.
        if (next != this && IsWindowVisible()) owner_->CloseUp(false);
    }
    const Brush* CtlColor(DC& dc, uint32_t msg) override {
        // The combo box's parent colours the list as it colours the combo box.
        if (Window* p = owner_->GetParent()) {
            if (const Brush* b = owner_->CtlColor(dc, msg)) return b;
            return reinterpret_cast<const Brush*>(p->SendMessage(WM_CTLCOLORLISTBOX, WPARAM(&dc), LPARAM(owner_)));
        }
        return nullptr;
    }

private:
    ComboBox* owner_;
};

ComboBox::ComboBox() = default;
ComboBox::~ComboBox() {
    if (list_) list_->DestroyWindow();
}

int ComboBox::AddString(std::string_view text) {
    if (GetStyle() & CBS_SORT) {
        // An equal text goes after those already there: adding "b" to a, b, b, c gives index 3.
        // The search needs items_ in byte order, in which capitals come before small letters.
        auto it = std::upper_bound(items_.begin(), items_.end(), text,
                                   [](std::string_view t, const Item& i) { return t < i.text; });
        return InsertString(int(it - items_.begin()), text);
    }
    return InsertString(-1, text);
}

int ComboBox::InsertString(int index, std::string_view text) {
    if (index < 0 || index > GetCount()) index = GetCount();
    items_.insert(items_.begin() + index, Item{std::string(text), 0});
    // The selection stays on the same item: with sel_ 2, an insertion at 1 makes it 3. With
    // nothing selected, -1 is below every index and stays.
    if (sel_ >= index) ++sel_;
    Invalidate();
    return index;
}

int ComboBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    items_.erase(items_.begin() + index);
    if (sel_ == index) sel_ = -1;
    else if (sel_ > index) --sel_;
    Invalidate();
    return GetCount();
}

void ComboBox::ResetContent() {
    items_.clear();
    sel_ = -1;
    Invalidate();
}

int ComboBox::GetLBText(int index, std::string& out) const {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    out = items_[size_t(index)].text;
    return int(out.size());
}

std::string ComboBox::GetLBText(int index) const {
    std::string s;
    GetLBText(index, s);
    return s;
}

int ComboBox::SetItemData(int index, uintptr_t data) {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    items_[size_t(index)].data = data;
    return 0;
}

uintptr_t ComboBox::GetItemData(int index) const {
    if (index < 0 || index >= GetCount()) return uintptr_t(CB_ERR);
    return items_[size_t(index)].data;
}

int ComboBox::SetCurSel(int index) {
    if (index < -1 || index >= GetCount()) {
        sel_ = -1;
        Invalidate();
        return CB_ERR;
    }
    sel_ = index;
    Invalidate();
    return index;
}

// A negative index sets the field's height, any other the height common to all list items. An open
// list keeps its old height, since ShowDropDown hands the value over when it builds the list.
int ComboBox::SetItemHeight(int index, int height) {
    if (height <= 0 || height > 255) return CB_ERR;
    if (index < 0) {
        fieldItemHeight_ = height;
        if (IsWindow()) {
            Rect r = GetRectInParent();
            resizing_ = true;
            SetWindowPos(nullptr, 0, 0, r.Width(), FieldHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            resizing_ = false;
        }
    } else {
        listItemHeight_ = height;
    }
    Invalidate();
    return 0;
}

int ComboBox::GetItemHeight(int index) const {
    int h = index < 0 ? fieldItemHeight_ : listItemHeight_;
    if (h > 0) return h;
    return GetFont() ? GetFont()->Height() : 12;
}

int ComboBox::FieldHeight() const {
    bool owner = (GetStyle() & CBS_OWNERDRAWFIXED) != 0;
    // The 6 are the 3 pixels above and below that OnPaint takes off the field; an owner-drawn
    // field has no such edge.
    return GetItemHeight(-1) + (owner ? 0 : 6);
}

int ComboBox::OnCreate() {
    // The height made with is that of field and list together.
    Rect r = GetRectInParent();
    // Must be read before the window shrinks to its field. Made 100 high with a field of 18, the
    // box keeps 100 here and leaves 82 for the list.
    dropHeight_ = r.Height();
    resizing_ = true;
    SetWindowPos(nullptr, 0, 0, r.Width(), FieldHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    resizing_ = false;
    return 0;
}

void ComboBox::OnSize(Size client) {
    if (resizing_) return;
    int field = FieldHeight();
    // A height equal to the field's is a change of width alone, so the drop height stands.
    if (client.cy == field) return;
    // A size given from outside sets the height of field and list together.
    dropHeight_ = client.cy;
    resizing_ = true;
    SetWindowPos(nullptr, 0, 0, client.cx, field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    resizing_ = false;
}

void ComboBox::Notify(uint32_t code) {
    if (Window* p = GetParent()) p->SendMessage(WM_COMMAND, MakeWParam(GetDlgCtrlID(), code), LPARAM(GetSafeHwnd()));
}

void ComboBox::UserSelect(int index) {
    if (index < 0 || index >= GetCount() || index == sel_) return;
    SetCurSel(index);
    Notify(CBN_SELCHANGE);
}

bool ComboBox::GetDroppedState() const { return list_ && list_->IsWindowVisible(); }

Rect ComboBox::GetDroppedControlRect() const {
    Rect me = GetWindowRect();
    // With a drop height of 100, a field of 18 and items of 12, 82 pixels are left. Three items
    // need only 3 * 12 + 4 = 40, so the list is 40 high; ten would need 124 and get 82. An empty
    // list has room for one item.
    int h = std::max(dropHeight_ - me.Height(), GetItemHeight(0));
    // Room for every item and the list's edge of 2 pixels round them, when there is so much.
    h = std::min(h, std::max(GetCount(), 1) * GetItemHeight(0) + 4);
    return Rect::FromSize(me.left, me.bottom, me.Width(), h);
}

void ComboBox::ShowDropDown(bool show) {
    if (show == GetDroppedState() || !IsWindow()) return;
    if (!show) {
        CloseUp(false);
        return;
    }
    // Sent before anything is measured or copied, so that items the parent adds in answer are in
    // the list.
    Notify(CBN_DROPDOWN);
    if (list_) list_->DestroyWindow();
    list_ = std::make_unique<DropList>(this);
    Rect r = GetDroppedControlRect();
    // A list longer than the room below the field scrolls.
    uint32_t lbStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | ((GetStyle() & CBS_OWNERDRAWFIXED) ? LBS_OWNERDRAWFIXED : 0);
    // Not being activated by a press keeps the focus on the combo box, whose OnKillFocus would
    // otherwise close the list.
    if (!list_->Create("", lbStyle, r, GetTopLevel(), GetDlgCtrlID(), WS_EX_NOACTIVATE)) {
        list_.reset();
        return;
    }
    list_->SetFont(GetFont(), false);
    list_->SetItemHeight(0, GetItemHeight(0));
    for (const Item& it : items_) {
        int i = list_->AddString(it.text);
        list_->SetItemData(i, it.data);
    }
    list_->SetCurSel(sel_);
    list_->ShowWindow(SW_SHOWNA);
    list_->SetCapture();
    Invalidate();
}

void ComboBox::CloseUp(bool accept) {
    if (!list_ || !list_->IsWindowVisible() || closing_) return;
    closing_ = true;
    // Read while the list is still up. It is then hidden, not destroyed, as its own mouse handlers
    // may be the callers.
    int chosen = list_->GetCurSel();
    if (GetCapture() == list_.get()) ReleaseCapture();
    list_->ShowWindow(SW_HIDE);
    closing_ = false;
    // On a new choice the parent gets CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP in that order;
    // on a refusal CBN_SELENDCANCEL, then CBN_CLOSEUP.
    if (accept) {
        UserSelect(chosen);
        Notify(CBN_SELENDOK);
    } else {
        Notify(CBN_SELENDCANCEL);
    }
    Notify(CBN_CLOSEUP);
    Invalidate();
}

void ComboBox::OnLButtonDown(uint32_t, Point) {
    WindowId self = GetSafeHwnd();
    if (!HasFocus()) SetFocus();
    // Handlers of the focus change may destroy this window, so its handle is checked before a
    // member is touched.
    if (!plat::IsWindow(self)) return;
    ShowDropDown(!GetDroppedState());
}

void ComboBox::OnKeyDown(uint32_t vk, uint32_t, uint32_t) {
    bool dropped = GetDroppedState();
    if (vk == VK_F1 + 3 || (vk == VK_DOWN && (GetKeyState(VK_MENU) & 0x8000))) {
        ShowDropDown(!dropped);
        return;
    }
    // Arrows move the highlight only in the open list; sel_ and the parent learn of it when Enter
    // accepts. Esc leaves the selection as it was.
    if (dropped) {
        int cur = list_->GetCurSel();
        if (vk == VK_UP && cur > 0) list_->SetCurSel(cur - 1);
        else if (vk == VK_DOWN && cur + 1 < GetCount()) list_->SetCurSel(cur + 1);
        else if (vk == VK_RETURN) CloseUp(true);
        else if (vk == VK_ESCAPE) CloseUp(false);
        return;
    }
    int n = GetCount();
    if (n == 0) return;
    // With nothing selected cur is -1, and both Up, max(-2, 0), and Down, min(0, n - 1), choose
    // item 0. At either end the clamped index equals sel_ and UserSelect does nothing.
    int cur = sel_;
    switch (vk) {
    case VK_UP:
    case VK_LEFT: UserSelect(std::max(cur - 1, 0)); break;
    case VK_DOWN:
    case VK_RIGHT: UserSelect(std::min(cur + 1, n - 1)); break;
    case VK_HOME: UserSelect(0); break;
    case VK_END: UserSelect(n - 1); break;
    default: break;
    }
}

void ComboBox::OnSetFocus(Window*) { Invalidate(); }

void ComboBox::OnKillFocus(Window*) {
    CloseUp(false);
    Invalidate();
}

void ComboBox::OnDestroy() {
    if (list_) list_->DestroyWindow();
}

uint32_t ComboBox::OnGetDlgCode(const Msg* msg) {
    uint32_t code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    // While the list is open, Enter and Esc belong to it.
    if (GetDroppedState() && msg && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) code |= DLGC_WANTALLKEYS;
    return code;
}

void ComboBox::AdoptState(Window& from) {
    // An open list is not carried over; the new object builds its own when next dropped.
    if (auto* c = dynamic_cast<ComboBox*>(&from)) {
        items_ = c->items_;
        sel_ = c->sel_;
        fieldItemHeight_ = c->fieldItemHeight_;
        listItemHeight_ = c->listItemHeight_;
        dropHeight_ = c->dropHeight_;
    }
}

void ComboBox::OnPaint() {
    PaintDC dc(this);
    Rect c = GetClientRect();
    dc.SelectFont(GetFont());
    // A disabled box looks like one: the colours of a static text (a grey
    // field), grey text and a grey arrow.
    const bool enabled = IsWindowEnabled();
    const Brush* bg = nullptr;
    if (Window* p = GetParent())
        bg = reinterpret_cast<const Brush*>(
            p->SendMessage(enabled ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC, WPARAM(&dc), LPARAM(this)));
    // Read after the message, because the parent may set the text colour on the DC while answering
    // it.
    ColorRef textColour = enabled ? dc.GetTextColor() : GetSysColor(SysColor::GrayText);
    bool owner = (GetStyle() & CBS_OWNERDRAWFIXED) != 0;
    Rect button{c.right - kButtonWidth, c.top, c.right, c.bottom};
    Rect field{c.left, c.top, button.left, c.bottom};
    if (!owner) field = field.Inflate(-3, -3);
    if (bg) dc.FillRect(owner ? field : c, bg);
    else if (!enabled) dc.FillSolidRect(owner ? field : c, GetSysColor(SysColor::ButtonFace));
    if (!owner) dc.Draw3dRect(c, GetSysColor(SysColor::ButtonShadow), GetSysColor(SysColor::ButtonHighlight));
    bool focus = enabled && HasFocus() && !GetDroppedState();
    if (owner) {
        DrawItemStruct dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = GetDlgCtrlID();
        dis.itemID = sel_;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ODS_COMBOBOXEDIT | (focus ? ODS_FOCUS | ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED);
        dis.hwndItem = this;
        dis.hDC = &dc;
        dis.rcItem = field;
        dis.itemData = sel_ >= 0 ? items_[size_t(sel_)].data : 0;
        if (Window* p = GetParent()) p->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), LPARAM(&dis));
    } else if (sel_ >= 0) {
        if (focus) dc.FillSolidRect(field, GetSysColor(SysColor::Highlight));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(focus ? GetSysColor(SysColor::HighlightText) : textColour);
        Rect t = field;
        t.left += 2;
        dc.DrawText(items_[size_t(sel_)].text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The drop button.
    dc.FillSolidRect(button, GetSysColor(SysColor::ButtonFace));
    dc.Draw3dRect(button, GetSysColor(SysColor::ButtonHighlight), GetSysColor(SysColor::ButtonShadow));
    int32_t cx = button.left + button.Width() / 2, cy = button.top + button.Height() / 2;
    // Draws the arrow as four rows, each two pixels narrower than the one above: 7 wide from cx -
    // 3 at i = 0, then 5, 3, and 1 at cx for i = 3.
    for (int32_t i = 0; i < 4; ++i)
        dc.FillSolidRect({cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i},
                         GetSysColor(enabled ? SysColor::ButtonText : SysColor::GrayText));
}

} // namespace plat
