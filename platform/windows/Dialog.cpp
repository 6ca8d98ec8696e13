/*
 * Turns a dialog template into a live window with controls and runs it modally, modeless or as a
 * child page. All three ways go through Build, which loads the template, creates the frame, asks
 * the class registry for each control and then sends WM_INITDIALOG. EndDialog only records a
 * result and sets ended_; the modal loop watches that flag and DoModal does the teardown. Keys
 * enter through PreTranslateMessage and are sorted by IsDialogMessage, which relies on one
 * flattened control list for Tab and access keys and on sibling groups for arrows. Buttons, Enter,
 * Esc and closing all end up as WM_COMMAND.
 */
#include "platform/windows/Dialog.h"

#include "formats/ByteIo.h"
#include "platform/base/Resources.h"
#include "platform/windows/Button.h"
#include "platform/windows/ComboBox.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Edit.h"
#include "platform/windows/ListBox.h"
#include "platform/windows/Static.h"
#include "platform/windows/TabCtrl.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace plat {
namespace {

std::string Upper(std::string_view s) {
    std::string u(s);
    // The cast keeps bytes above 127 from reaching toupper as negative values, which would be
    // undefined.
    for (char& c : u) c = char(std::toupper(uint8_t(c)));
    return u;
}

std::map<std::string, ControlFactory>& Factories() {
    // Built on first use, so a registration that runs during another file's static initialisation
    // already finds the built-in entries.
    static std::map<std::string, ControlFactory> f = {
        {"BUTTON", [] { return std::make_unique<Button>(); }},
        {"STATIC", [] { return std::make_unique<Static>(); }},
        {"LISTBOX", [] { return std::make_unique<ListBox>(); }},
        {"COMBOBOX", [] { return std::make_unique<ComboBox>(); }},
        {"EDIT", [] { return std::make_unique<Edit>(); }},
        {"SYSTABCONTROL32", [] { return std::make_unique<TabCtrl>(); }},
    };
    return f;
}

} // namespace

void RegisterControlClass(std::string_view className, ControlFactory factory) {
    // Assignment replaces an existing entry, so registering "button" takes over from the built-in
    // BUTTON.
    Factories()[Upper(className)] = std::move(factory);
}

std::unique_ptr<Window> CreateControlOfClass(std::string_view className) {
    auto it = Factories().find(Upper(className));
    // The fallback lets a dialog with an unregistered class still be built, with that item keeping
    // its id and place.
    if (it == Factories().end()) return std::make_unique<Window>();
    return it->second();
}

std::optional<DialogTemplate> LoadDialogTemplate(uint32_t templateId) {
    auto bytes = ModuleResources().Find("DIALOG", templateId);
    if (!bytes) return std::nullopt;
    // Only a format error counts as "no template"; other exceptions pass through to the caller.
    try {
        return DialogTemplate::Parse(*bytes);
    } catch (const formats::FormatError&) {
        return std::nullopt;
    }
}

// No window is made here. The numbered template is loaded by the first Build and kept in
// template_, so later builds of the same object reuse it.
Dialog::Dialog(uint32_t templateId, Window* parent) : templateId_(templateId), parentWnd_(parent) {}
Dialog::Dialog(DialogTemplate tmpl, Window* parent) : template_(std::move(tmpl)), parentWnd_(parent) {}
Dialog::~Dialog() {
    // Done while the Dialog part still exists: handlers run by the destruction can reach Dialog's
    // overrides, but no longer those of a derived class.
    if (IsWindow()) DestroyWindow();
}

bool Dialog::Build(Window* owner, bool child, Point at) {
    if (!template_) template_ = LoadDialogTemplate(templateId_);
    if (!template_) return false;
    const DialogTemplate& t = *template_;
    // Reset on each build so that a dialog object can be run again; -1 is also what DoModal
    // reports if the build fails early.
    ended_ = false;
    result_ = -1;
    Rect px = DialogUnitsToPixels(t.rect);
    // WS_CAPTION consists of two style bits, so both must be set; a template with WS_BORDER alone
    // gets no title bar.
    caption_ = !child && (t.style & WS_CAPTION) == WS_CAPTION;
    clientOrigin_ = caption_ ? Point{kFrameWidth, kFrameWidth + kCaptionHeight} : Point{0, 0};
    // The template's size covers the inside only, so the frame is added: 200 by 100 pixels becomes
    // 206 by 124, with the controls' origin at (3, 21).
    int32_t w = px.Width() + (caption_ ? 2 * kFrameWidth : 0);
    int32_t h = px.Height() + (caption_ ? 2 * kFrameWidth + kCaptionHeight : 0);
    // The integer division drops the fraction before 2 is added: 8 points give 768 / 72 = 10, so
    // the height is 12.
    dialogFont_ = CreateFont(t.fontFace, t.pointSize * 96 / 72 + 2);
    SetFont(dialogFont_.get(), false);
    SetBackgroundBrush(GetSysColorBrush(SysColor::ButtonFace));
    uint32_t style;
    uint32_t ex = t.exStyle;
    Rect where;
    if (child) {
        // WS_VISIBLE is taken out in both branches, so the window stays hidden while its controls
        // are being made.
        style = (t.style & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION)) | WS_CHILD;
        // This style makes the outer dialog's CollectControls descend into the page instead of
        // listing it as one control.
        ex |= WS_EX_CONTROLPARENT;
        where = Rect::FromSize(at.x, at.y, w, h);
    } else {
        style = (t.style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
        // Template coordinates count from the owner's client area.
        Point o = owner ? owner->ClientToScreen(px.TopLeft()) : px.TopLeft();
        where = Rect::FromSize(o.x, o.y, w, h);
    }
    if (!Window::Create(t.title, style, where, owner, 0, ex)) return false;
    // Centring comes after creation and overrides the position worked out from the template.
    if (!child && (t.style & DS_CENTER)) CenterWindow(owner);
    for (const auto& it : t.items) {
        std::unique_ptr<Window> c = CreateControlOfClass(it.className);
        c->SetFont(dialogFont_.get(), false);
        Window* raw = c.get();
        // Ownership changes hands only on success: release() then leaves the control to delete
        // itself, while a control that failed to be created is freed by the unique_ptr and
        // skipped.
        raw->SetAutoDelete(true);
        Rect r = DialogUnitsToPixels(it.rect).Offset(clientOrigin_.x, clientOrigin_.y);
        if (raw->Create(it.text, it.style | WS_CHILD, r, this, it.id, it.exStyle)) c.release();
    }
    // The id is taken first because a WM_INITDIALOG handler may destroy the window; the check
    // below then asks about the id and reports failure.
    WindowId self = GetSafeHwnd();
    bool focusFirst = SendMessage(WM_INITDIALOG) != 0;
    if (!plat::IsWindow(self)) return false;
    // A dialog already ended by its handler needs no focus, and a child page must not take it from
    // the dialog around it.
    if (focusFirst && !ended_ && !child) {
        if (Window* first = GetNextTabItem(nullptr, false)) GotoDlgCtrl(first);
    }
    return true;
}

int Dialog::DoModal() {
    // A dialog that already has a window cannot be run again on top of itself.
    if (IsWindow()) return -1;
    Desktop& d = Desktop::Get();
    Window* owner = parentWnd_;
    if (!owner) owner = d.GetMainWindow();
    if (owner && !owner->IsWindow()) owner = nullptr;
    // The whole top-level window has to be disabled, not just the child that was passed as parent.
    if (owner) owner = owner->GetTopLevel();
    modal_ = true;
    if (!Build(owner, false, {})) {
        modal_ = false;
        if (IsWindow()) DestroyWindow();
        // Usually -1, but if OnInitDialog called EndDialog and then destroyed the window, its
        // result is returned.
        return result_;
    }
    // Records whether this call did the disabling. With nested modal dialogs, an owner that was
    // already disabled stays so for whoever disabled it.
    bool disabledOwner = false;
    if (owner && owner->IsWindowEnabled()) {
        owner->EnableWindow(false);
        disabledOwner = true;
    }
    // A full-screen output that holds the screen lets the desktop show while
    // the box is up: a modal box nobody can see would freeze the program.
    const bool held = d.PresentationHeld();
    if (held) d.HoldPresentation(false);
    // When OnInitDialog has called EndDialog, the dialog is neither shown nor looped, and its
    // result is returned straight away.
    if (!ended_) {
        ShowWindow(SW_SHOW);
        SetActiveWindow();
        // Focus that OnInitDialog or Build has put on a control is kept; the dialog takes it only
        // when it lies outside.
        if (!d.GetFocus() || !d.GetFocus()->IsDescendantOf(this)) SetFocus();
        WindowId self = GetSafeHwnd();
        // The loop ends on EndDialog or when the window is gone. The captured id is what tells the
        // second case, in which result_ keeps the -1 from Build unless EndDialog has set it.
        Desktop::Fetch f = d.RunLoop([this, self] { return ended_ || !plat::IsWindow(self); });
        if (f != Desktop::Fetch::Message && !ended_) result_ = -1;
    }
    // The owner comes back before the dialog goes, so that it is activated.
    if (disabledOwner && owner->IsWindow()) owner->EnableWindow(true);
    if (IsWindow()) {
        // An owner disabled by someone else stays out of the way: the window
        // that takes its place is the one that had the input before.
        if (disabledOwner && owner->IsWindow() && owner->IsWindowVisible()) owner->SetActiveWindow();
        DestroyWindow();
    }
    if (held) d.HoldPresentation(true);
    modal_ = false;
    return result_;
}

bool Dialog::Create(Window* parent) {
    if (IsWindow()) return false;
    if (parent) parentWnd_ = parent;
    modal_ = false;
    // Unlike DoModal, this neither disables the owner nor falls back on the main window.
    if (!Build(parentWnd_ ? parentWnd_->GetTopLevel() : nullptr, false, {})) {
        if (IsWindow()) DestroyWindow();
        return false;
    }
    // Build removed WS_VISIBLE from the window's style, so the template's wish to be visible is
    // honoured only now, with the controls in place.
    if ((template_->style & WS_VISIBLE) && !ended_) ShowWindow(SW_SHOW);
    return true;
}

bool Dialog::CreateAsChild(Window* parent, Point at) {
    if (IsWindow() || !parent || !parent->IsWindow()) return false;
    parentWnd_ = parent;
    modal_ = false;
    if (!Build(parent, true, at)) {
        if (IsWindow()) DestroyWindow();
        return false;
    }
    return true;
}

Rect Dialog::CaptionRect() const {
    Rect c = GetClientRect();
    // The bar covers rows 3 to 19 and leaves one row free above the controls, which start at 21.
    return {kFrameWidth, kFrameWidth, c.right - kFrameWidth, kFrameWidth + kCaptionHeight - 1};
}

bool Dialog::OnEraseBkgnd(DC& dc) {
    bool erased = Window::OnEraseBkgnd(dc);
    // The frame and title bar are painted inside the window's own client area, so they are drawn
    // right after the background.
    if (!caption_) return erased;
    Rect c = GetClientRect();
    dc.Draw3dRect(c, GetSysColor(SysColor::ButtonFace), Rgb(0, 0, 0));
    dc.Draw3dRect(c.Inflate(-1, -1), GetSysColor(SysColor::ButtonHighlight), GetSysColor(SysColor::ButtonShadow));
    Rect bar = CaptionRect();
    dc.FillSolidRect(bar, active_ ? GetSysColor(SysColor::Highlight) : GetSysColor(SysColor::ButtonShadow));
    dc.SelectFont(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(active_ ? GetSysColor(SysColor::HighlightText) : GetSysColor(SysColor::ButtonFace));
    Rect t = bar;
    t.left += 4;
    dc.DrawText(GetWindowText(), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return true;
}

int Dialog::OnNcHitTest(Point screen) {
    // Reporting the painted bar as a caption is what lets the user drag the window by it.
    if (caption_ && CaptionRect().Contains(ScreenToClient(screen))) return HTCAPTION;
    return Window::OnNcHitTest(screen);
}

void Dialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    // A modeless dialog is hidden, not destroyed; its window lives until DestroyWindow or the
    // destructor. A modal one is left to DoModal, whose loop sees ended_.
    if (!modal_ && IsWindow()) ShowWindow(SW_HIDE);
}

bool Dialog::OnInitDialog() {
    DoDataExchange();
    return true;
}

void Dialog::DoDataExchange() {}
void Dialog::OnOK() { EndDialog(IDOK); }
void Dialog::OnCancel() { EndDialog(IDCANCEL); }
// Closing takes the same WM_COMMAND route as Esc, so an override of OnCommand or OnCancel sees
// both.
void Dialog::OnClose() { SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0); }

LRESULT Dialog::WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    // The returned value is what Build reads to decide whether to focus the first tab stop.
    case WM_INITDIALOG: return OnInitDialog() ? 1 : 0;
    // The id goes in the low word and DC_HASDEFID in the high word, as senders of this message
    // expect.
    case DM_GETDEFID: return LRESULT(MakeWParam(defId_, DC_HASDEFID));
    case DM_SETDEFID: defId_ = uint32_t(wp); return 1;
    default: return Window::WindowProc(msg, wp, lp);
    }
}

bool Dialog::OnCommand(WPARAM wp, LPARAM) {
    uint32_t id = LoWord(wp);
    uint32_t code = HiWord(wp);
    // Other notifications, such as those of an edit field, are left unhandled even if the
    // control's id is IDOK.
    if (code != BN_CLICKED) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void Dialog::OnActivate(uint32_t state, Window* other) {
    // Set before the bar is invalidated, because OnEraseBkgnd picks the title colours from it.
    active_ = state != WA_INACTIVE;
    if (caption_) {
        Rect bar = CaptionRect();
        InvalidateRect(&bar);
    }
    Window::OnActivate(state, other);
}
void Dialog::OnKillFocus(Window* next) { Window::OnKillFocus(next); }

bool Dialog::Tabbable(const Window* w) const {
    // Visible as far as the dialog goes (the dialog itself may be hidden yet).
    for (const Window* p = w; p && p != this; p = p->GetParent())
        if (!(p->GetStyle() & WS_VISIBLE)) return false;
    // A null `w` skips the loop above and is turned down here.
    return w && w->IsWindowEnabled() && (w->GetStyle() & WS_TABSTOP);
}

// Walks depth first and puts a control parent's children in its place: A, page{B, C}, D gives A,
// B, C, D. If the page is hidden or disabled, the list is A, D. Other controls are listed whatever
// their state, so callers test that themselves.
void Dialog::CollectControls(const Window* w, std::vector<Window*>& out) const {
    for (Window* c : w->Children()) {
        if (c->GetExStyle() & WS_EX_CONTROLPARENT) {
            if ((c->GetStyle() & WS_VISIBLE) && c->IsWindowEnabled()) CollectControls(c, out);
        } else {
            out.push_back(c);
        }
    }
}

Window* Dialog::ControlOf(Window* w) const {
    std::vector<Window*> all;
    CollectControls(this, all);
    // Climbs from a window nested in a control to the listed control. The climb stops at a window
    // that is not a child, so a separate popup never resolves through its owner.
    for (Window* p = w; p && p != this; p = p->IsChild() ? p->GetParent() : nullptr)
        if (std::find(all.begin(), all.end(), p) != all.end()) return p;
    return nullptr;
}

namespace {

bool IsRadio(Window* w) { return (w->SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON) != 0; }

// The group of a control: from the control with WS_GROUP at or before it
// to the one before the next WS_GROUP, among its siblings.
std::vector<Window*> GroupOf(Window* w) {
    // The caller must make sure that `w` has a parent.
    const auto& kids = w->GetParent()->Children();
    auto it = std::find(kids.begin(), kids.end(), w);
    if (it == kids.end()) return {w};
    // With siblings A (WS_GROUP), B, C (WS_GROUP), D, the group of B is A and B. The forward scan
    // starts after `w`, so that its own WS_GROUP does not end the group.
    auto first = it;
    while (first != kids.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
    auto last = it + 1;
    while (last != kids.end() && !((*last)->GetStyle() & WS_GROUP)) ++last;
    return {first, last};
}

} // namespace

Window* Dialog::GetNextTabItem(Window* from, bool previous) const {
    std::vector<Window*> kids;
    CollectControls(this, kids);
    if (kids.empty()) return nullptr;
    int n = int(kids.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (kids[size_t(i)] == from) start = i;
    // Counting up to n brings the search back to the start, so a lone tab stop finds itself.
    for (int step = 1; step <= n; ++step) {
        // Without a starting control, the search begins at the first entry, or at the last when
        // going back. Otherwise it wraps: with n = 4, going back from 0 gives (-1 % 4 + 4) % 4 =
        // 3.
        int i = start < 0 ? (previous ? n - step : step - 1) : ((start + (previous ? -step : step)) % n + n) % n;
        Window* w = kids[size_t(i)];
        if (!Tabbable(w)) continue;
        // Tabbing into a group of radio buttons lands on the checked one.
        if (IsRadio(w) && w->GetParent()) {
            // The checked button is returned even without WS_TABSTOP of its own, as long as it is
            // visible and enabled.
            for (Window* g : GroupOf(w))
                if (auto* b = dynamic_cast<Button*>(g); b && IsRadio(b) && b->GetCheck() &&
                                                         (b->GetStyle() & WS_VISIBLE) && b->IsWindowEnabled())
                    return b;
        }
        return w;
    }
    return nullptr;
}

// Stays among siblings and does not ask for WS_TABSTOP, so arrows reach radio buttons that Tab
// passes over. Stepping stops short of a full circle: `from` is never returned, and null means
// there is nowhere to move.
Window* Dialog::GetNextGroupItem(Window* from, bool previous) const {
    if (!from || !from->GetParent()) return nullptr;
    std::vector<Window*> group = GroupOf(from);
    auto it = std::find(group.begin(), group.end(), from);
    if (it == group.end()) return nullptr;
    int len = int(group.size());
    int at = int(it - group.begin());
    for (int step = 1; step < len; ++step) {
        Window* w = group[size_t(((at + (previous ? -step : step)) % len + len) % len)];
        if ((w->GetStyle() & WS_VISIBLE) && w->IsWindowEnabled()) return w;
    }
    return nullptr;
}

void Dialog::GotoDlgCtrl(Window* ctrl) {
    if (!ctrl) return;
    // Moving the focus runs handlers that may destroy the control, so its id is kept to check
    // before it is used again.
    WindowId id = ctrl->GetSafeHwnd();
    ctrl->SetFocus();
    // Tabbing into an edit field selects its text.
    if (plat::IsWindow(id) && (ctrl->SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL)) ctrl->SendMessage(EM_SETSEL, 0, -1);
}

bool Dialog::PreTranslateMessage(Msg& msg) {
    // A dialog inside another leaves the keys to the outer one.
    if (IsChild()) return false;
    return IsDialogMessage(msg);
}

uint32_t Dialog::AccessKeyOf(std::string_view text) {
    // An "&" at the very end has no letter after it and is ignored. "Save && E&xit" skips the pair
    // and gives 'X'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;  // "&&" shows one "&"
            continue;
        }
        return uint32_t(std::toupper(uint8_t(text[i + 1])));
    }
    return 0;
}

bool Dialog::DoAccessKey(uint32_t key, Window* from) {
    std::vector<Window*> all;
    CollectControls(this, all);
    const int n = int(all.size());
    if (n == 0) return false;
    // From the control after the one with the focus, so that a letter two
    // controls share goes to each in turn.
    int start = 0;
    // With three controls and the focus on the last, start is 3 and the search begins at 3 % 3 =
    // 0; the focused control itself is tried last.
    if (Window* focused = ControlOf(from))
        for (int i = 0; i < n; ++i)
            if (all[size_t(i)] == focused) start = i + 1;
    for (int step = 0; step < n; ++step) {
        const int i = (start + step) % n;
        Window* c = all[size_t(i)];
        const uint32_t code = uint32_t(c->SendMessage(WM_GETDLGCODE));
        // Only labels (static texts, group boxes) and buttons carry access keys.
        const bool label = (code & DLGC_STATIC) || dynamic_cast<Static*>(c);
        if (!label && !(code & DLGC_BUTTON)) continue;
        // With SS_NOPREFIX an "&" is ordinary text and names no key.
        if (dynamic_cast<Static*>(c) && (c->GetStyle() & SS_NOPREFIX)) continue;
        if (AccessKeyOf(c->GetWindowText()) != key) continue;
        bool visible = true;
        for (const Window* p = c; p && p != this; p = p->GetParent())
            if (!(p->GetStyle() & WS_VISIBLE)) visible = false;
        // A hidden control does not use up the key; another control with the same letter can still
        // get it.
        if (!visible) continue;
        if (label) {
            // A label (or a group box) hands the key to the control it names:
            // the next one that takes the focus.
            for (int k = 1; k < n; ++k) {
                Window* next = all[size_t((i + k) % n)];
                if (!Tabbable(next)) continue;
                GotoDlgCtrl(next);
                return true;
            }
            // The key counts as handled even if no control can take the focus.
            return true;
        }
        if (!c->IsWindowEnabled()) continue;
        auto* b = dynamic_cast<Button*>(c);
        // The press does not move the focus, and the parent may be a page inside this dialog,
        // whose own OnCommand then gets it.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            // A push button is pressed: its command goes to its own parent.
            if (Window* p = c->GetParent())
                p->SendMessage(WM_COMMAND, MakeWParam(c->GetDlgCtrlID(), BN_CLICKED), LPARAM(c->GetSafeHwnd()));
            return true;
        }
        // A check box or a radio button takes the focus and is clicked.
        WindowId id = c->GetSafeHwnd();
        GotoDlgCtrl(c);
        if (b && plat::IsWindow(id)) b->Click();
        return true;
    }
    return false;
}

bool Dialog::IsDialogMessage(Msg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR && msg.message != WM_SYSKEYDOWN) return false;
    Window* target = FromHandle(msg.hwnd);
    if (!target || !target->IsDescendantOf(this)) return false;
    // The message is passed along so that a control can answer for this particular key. A dialog
    // that has the focus itself makes no claims, hence 0.
    uint32_t code = target == this ? 0 : uint32_t(target->SendMessage(WM_GETDLGCODE, 0, LPARAM(&msg)));
    if (code & DLGC_WANTALLKEYS) return false;
    uint32_t key = uint32_t(msg.wParam);
    // Access keys: Alt with the letter, or the letter alone where the focus
    // is on a control that does not take characters (not an edit field or
    // a list).
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (letter && msg.message != WM_CHAR) {
        const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        const bool withAlt = msg.message == WM_SYSKEYDOWN && alt && !ctrl;
        const bool alone = msg.message == WM_KEYDOWN && !alt && !ctrl && !(code & DLGC_WANTCHARS);
        if ((withAlt || alone) && DoAccessKey(key, target)) return true;
    }
    // Other Alt combinations go on to normal handling.
    if (msg.message == WM_SYSKEYDOWN) return false;
    // Tab's character is swallowed in any case, while those of Enter and Esc still reach a control
    // that asks for characters.
    if (msg.message == WM_CHAR) {
        // The characters of the keys handled here go nowhere.
        if (key == '\r' || key == 27 || key == '\t') return !(code & DLGC_WANTCHARS) || key == '\t';
        return false;
    }
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (key) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB) return false;
        // Null when the dialog itself has the focus, which makes the search start from an end of
        // the list.
        Window* from = target == this ? nullptr : ControlOf(target);
        if (Window* next = GetNextTabItem(from, shift)) GotoDlgCtrl(next);
        return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (code & DLGC_WANTARROWS) return false;
        if (target == this) return false;
        Window* from = ControlOf(target);
        if (!from) return false;
        if (Window* next = GetNextGroupItem(from, key == VK_LEFT || key == VK_UP)) {
            GotoDlgCtrl(next);
            // Moving within radio buttons chooses the one moved to.
            auto* b = dynamic_cast<Button*>(next);
            // Click is skipped for a button already checked, so moving onto it sends no second
            // click.
            if (b && b->GetButtonType() == BS_AUTORADIOBUTTON && !b->GetCheck()) b->Click();
        }
        return true;
    }
    case VK_RETURN: {
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            // The focused push button: its command goes to its own parent.
            if (!target->IsWindowEnabled()) return true;
            if (Window* p = target->GetParent())
                p->SendMessage(WM_COMMAND, MakeWParam(target->GetDlgCtrlID(), BN_CLICKED), LPARAM(target->GetSafeHwnd()));
            return true;
        }
        uint32_t id = defId_;
        Window* button = GetDlgItem(id);
        // A disabled default button swallows Enter. If no control has the id, the command is still
        // sent, with a zero handle.
        if (button && !button->IsWindowEnabled()) return true;
        SendMessage(WM_COMMAND, MakeWParam(id, BN_CLICKED), LPARAM(button ? button->GetSafeHwnd() : 0));
        return true;
    }
    case VK_ESCAPE: {
        Window* button = GetDlgItem(IDCANCEL);
        SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), LPARAM(button ? button->GetSafeHwnd() : 0));
        return true;
    }
    default: return false;
    }
}

} // namespace plat
