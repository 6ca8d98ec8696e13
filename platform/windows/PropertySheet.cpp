/*
 * Runs a tabbed modal dialog whose pages get their windows only when first shown. DoModal builds a
 * bare frame, OnInitDialog sizes it from the page templates and opens the start page, and later
 * changes arrive through SetActivePage, the tab control's notifications or the keyboard. They end
 * in ShowPage, which asks the old page nothing, so callers get its consent first. active_ moves
 * only once the new page has a window, and tab_ is null while the sheet isn't running.
 */
#include "platform/windows/PropertySheet.h"

#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>

namespace plat {
namespace {
constexpr int32_t kMargin = 8;
constexpr int32_t kButtonW = 75, kButtonH = 23, kButtonGap = 6;
} // namespace

// ---- Pages -------------------------------------------------------------------

PropertyPage::PropertyPage(uint32_t templateId) : Dialog(templateId) {}
PropertyPage::PropertyPage(DialogTemplate tmpl) : Dialog(std::move(tmpl)) {}

// Makes a template available before the page has a window, since captions and sizes are needed to
// lay out the sheet. A template given directly wins over loaded_, which caches the one found by
// id; a failed load isn't remembered, so the next call tries again.
bool PropertyPage::LoadTemplate() const {
    if (GetTemplate() || loaded_) return true;
    loaded_ = LoadDialogTemplate(GetTemplateId());
    return loaded_.has_value();
}

std::string PropertyPage::GetCaption() const {
    if (!LoadTemplate()) return {};
    return GetTemplate() ? GetTemplate()->title : loaded_->title;
}

Size PropertyPage::GetTemplateSize() const {
    if (!LoadTemplate()) return {};
    // Template rectangles are in dialog units, while the sheet is laid out in pixels.
    Rect r = DialogUnitsToPixels((GetTemplate() ? *GetTemplate() : *loaded_).rect);
    return {r.Width(), r.Height()};
}

// ---- The sheet -------------------------------------------------------------------

PropertySheet::PropertySheet(std::string caption, Window* parent)
    : Dialog(DialogTemplate{}, parent), caption_(std::move(caption)) {}

void PropertySheet::AddPage(PropertyPage* page) {
    if (!page) return;
    page->sheet_ = this;
    pages_.push_back(page);
}

PropertyPage* PropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[size_t(index)] : nullptr;
}

int PropertySheet::DoModal() {
    // Refuses a sheet that is already open or has no pages; OnInitDialog relies on there being at
    // least one tab to measure.
    if (IsWindow() || pages_.empty()) return -1;
    // The template only gives the frame: the tab control, the buttons and
    // the size are worked out in pixels when the sheet is made.
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.title = caption_;
    // The first page's font becomes the sheet's, and OnInitDialog hands it on to the tabs and
    // buttons.
    if (pages_[0]->LoadTemplate()) {
        const DialogTemplate& first = pages_[0]->GetTemplate() ? *pages_[0]->GetTemplate() : *pages_[0]->loaded_;
        t.fontFace = first.fontFace;
        t.pointSize = first.pointSize;
    }
    // A placeholder size, replaced in OnInitDialog.
    t.rect = {0, 0, 100, 100};
    SetTemplate(std::move(t));
    tab_ = nullptr;
    active_ = -1;
    int result = Dialog::DoModal();
    // The tab control deletes itself with its window, so the pointer must not outlive the run.
    // active_ returns to the opening page, not the one last shown.
    tab_ = nullptr;
    active_ = startPage_;
    return result;
}

bool PropertySheet::OnInitDialog() {
    Point o = ClientOrigin();
    Size page{0, 0};
    for (PropertyPage* p : pages_) {
        Size s = p->GetTemplateSize();
        page = {std::max(page.cx, s.cx), std::max(page.cy, s.cy)};
    }
    // Made at a token 10 by 10 because the tabs can be measured only once they exist. The
    // unique_ptr frees the control if Create fails; after success its window owns it.
    auto tab = std::make_unique<TabCtrl>();
    tab->SetFont(GetFont(), false);
    tab->SetAutoDelete(true);
    if (!tab->Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, Rect::FromSize(o.x + kMargin, o.y + kMargin, 10, 10),
                     this, kTabId))
        return false;
    tab_ = tab.release();
    for (PropertyPage* p : pages_) tab_->InsertItem(-1, p->GetCaption());
    // One row of tabs: the sheet is widened when the tabs need more room than the pages.
    Rect last = tab_->GetItemRect(tab_->GetItemCount() - 1);
    // AdjustRect(true) grows the page area to the whole control's size, tabs and borders included;
    // PageArea makes the opposite conversion.
    Rect area = Rect::FromSize(0, 0, page.cx, page.cy);
    tab_->AdjustRect(true, area);
    int32_t width = std::max(area.Width(), last.right + 4);
    tab_->MoveWindow(o.x + kMargin, o.y + kMargin, width, area.Height(), false);
    Rect tr = tab_->GetRectInParent();
    int32_t by = tr.bottom + kMargin;
    // Buttons are aligned to the tab control's right edge: with tr.right at 300, OK starts at 144
    // and ends at 219, and Cancel runs from 225 to 300, leaving the 6 pixel gap.
    struct ButtonDesc {
        uint32_t id;
        const char* text;
        uint32_t style;
        int32_t x;
    } buttons[] = {{IDOK, "OK", BS_DEFPUSHBUTTON | WS_GROUP, tr.right - 2 * kButtonW - kButtonGap},
                   {IDCANCEL, "Cancel", BS_PUSHBUTTON, tr.right - kButtonW}};
    for (const ButtonDesc& b : buttons) {
        auto w = std::make_unique<Button>();
        w->SetFont(GetFont(), false);
        w->SetAutoDelete(true);
        if (w->Create(b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style, Rect::FromSize(b.x, by, kButtonW, kButtonH),
                      this, b.id))
            w.release();
    }
    int32_t w = tr.right + kMargin + (HasCaption() ? kFrameWidth : 0);
    int32_t h = by + kButtonH + kMargin + (HasCaption() ? kFrameWidth : 0);
    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow(GetParentWindow() ? GetParentWindow()->GetTopLevel() : nullptr);
    Dialog::OnInitDialog();
    int first = std::clamp(startPage_, 0, GetPageCount() - 1);
    // With no active page, ShowPage has nothing to hide, and the fallback loop stops at the first
    // page that sets active_.
    active_ = -1;
    if (!ShowPage(first)) {
        // A page that cannot be made: try the others, so that the sheet opens.
        for (int i = 0; i < GetPageCount() && active_ < 0; ++i)
            if (i != first) ShowPage(i);
    }
    return true;
}

Rect PropertySheet::PageArea() const {
    Rect r = tab_ ? tab_->GetRectInParent() : Rect{};
    if (tab_) tab_->AdjustRect(false, r);
    return r;
}

bool PropertySheet::ShowPage(int index) {
    PropertyPage* p = GetPage(index);
    if (!p || !tab_) return false;
    Rect area = PageArea();
    // Creation comes before any state changes, so a failure leaves the old page shown and active_
    // as it was.
    if (!p->IsWindow()) {
        if (!p->CreateAsChild(this, area.TopLeft())) return false;
        // Pages come after the tab control in the Tab order.
        p->SetWindowPos(tab_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    PropertyPage* old = GetPage(active_);
    // Focus is read before the old page is hidden; if it was inside that page it moves to the tab
    // control rather than staying in a hidden window.
    Window* focus = GetFocus();
    bool focusOnOld = old && focus && focus->IsDescendantOf(old);
    if (old && old != p) old->ShowWindow(SW_HIDE);
    active_ = index;
    tab_->SetCurSel(index);
    p->OnSetActive();
    p->ShowWindow(SW_SHOW);
    if (focusOnOld) tab_->SetFocus();
    return true;
}

bool PropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return false;
    // Before the run only the choice is stored, and no page is asked.
    if (!IsWindow()) {
        startPage_ = index;
        active_ = index;
        return true;
    }
    if (index == active_) return true;
    // On refusal the tab selection is set back to the page still shown.
    if (PropertyPage* cur = GetActivePage(); cur && cur->IsWindow() && !cur->OnKillActive()) {
        tab_->SetCurSel(active_);
        return false;
    }
    return ShowPage(index);
}

LRESULT PropertySheet::WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY && lp) {
        auto* h = reinterpret_cast<NotifyHeader*>(lp);
        if (tab_ && h->hwndFrom == tab_) {
            // A result of 1 stops the tab change. By TCN_SELCHANGE the old page has already
            // agreed, so only showing the new one can still fail, and then the selection goes
            // back.
            if (h->code == TCN_SELCHANGING) {
                PropertyPage* cur = GetActivePage();
                return (cur && cur->IsWindow() && !cur->OnKillActive()) ? 1 : 0;
            }
            if (h->code == TCN_SELCHANGE) {
                int want = tab_->GetCurSel();
                if (!ShowPage(want)) tab_->SetCurSel(active_);
                return 0;
            }
        }
    }
    return Dialog::WindowProc(msg, wp, lp);
}

bool PropertySheet::PreTranslateMessage(Msg& msg) {
    if (msg.message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) && tab_ && GetPageCount() > 1) {
        Window* target = FromHandle(msg.hwnd);
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        int step = 0;
        if (msg.wParam == VK_TAB) step = shift ? -1 : 1;
        else if (msg.wParam == VK_NEXT) step = 1;
        else if (msg.wParam == VK_PRIOR) step = -1;
        if (step && target && target->IsDescendantOf(this)) {
            int n = GetPageCount();
            // Adding n keeps the remainder positive when stepping back: with 3 pages, from 0 by -1
            // gives -1, then 2; from 2 by +1 gives 0.
            tab_->UserSelect(((active_ + step) % n + n) % n);
            return true;
        }
    }
    return Dialog::PreTranslateMessage(msg);
}

void PropertySheet::OnOK() {
    PropertyPage* cur = GetActivePage();
    // Only the active page is asked here, before any page's OnOK runs, so a refusal leaves them
    // all uncommitted.
    if (cur && cur->IsWindow() && !cur->OnKillActive()) return;
    for (PropertyPage* p : pages_)
        if (p->IsWindow()) p->OnOK();
    EndDialog(IDOK);
}

void PropertySheet::OnCancel() {
    for (PropertyPage* p : pages_)
        if (p->IsWindow()) p->OnCancel();
    EndDialog(IDCANCEL);
}

} // namespace plat
