#include "platform/windows/Dialog.h"

#include "formats/ByteIo.h"
#include "platform/base/Resources.h"
#include "platform/windows/Button.h"
#include "platform/windows/ComboBox.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/ListBox.h"
#include "platform/windows/Static.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace plat {
namespace {

std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = char(std::toupper(uint8_t(c)));
    return u;
}

std::map<std::string, ControlFactory>& Factories() {
    static std::map<std::string, ControlFactory> f = {
        {"BUTTON", [] { return std::make_unique<Button>(); }},
        {"STATIC", [] { return std::make_unique<Static>(); }},
        {"LISTBOX", [] { return std::make_unique<ListBox>(); }},
        {"COMBOBOX", [] { return std::make_unique<ComboBox>(); }},
    };
    return f;
}

} // namespace

void RegisterControlClass(std::string_view className, ControlFactory factory) {
    Factories()[Upper(className)] = std::move(factory);
}

std::unique_ptr<Window> CreateControlOfClass(std::string_view className) {
    auto it = Factories().find(Upper(className));
    if (it == Factories().end()) return std::make_unique<Window>();
    return it->second();
}

Dialog::Dialog(uint32_t templateId, Window* parent) : templateId_(templateId), parentWnd_(parent) {}
Dialog::Dialog(DialogTemplate tmpl, Window* parent) : template_(std::move(tmpl)), parentWnd_(parent) {}
Dialog::~Dialog() {
    if (IsWindow()) DestroyWindow();
}

bool Dialog::Build(Window* owner) {
    if (!template_) {
        auto bytes = ModuleResources().Find("DIALOG", templateId_);
        if (!bytes) return false;
        try {
            template_ = DialogTemplate::Parse(*bytes);
        } catch (const formats::FormatError&) {
            return false;
        }
    }
    const DialogTemplate& t = *template_;
    ended_ = false;
    result_ = -1;
    Rect px = DialogUnitsToPixels(t.rect);
    // Template coordinates count from the owner's client area.
    Point at = owner ? owner->ClientToScreen(px.TopLeft()) : px.TopLeft();
    dialogFont_ = CreateFont(t.fontFace, t.pointSize * 96 / 72 + 2);
    SetFont(dialogFont_.get(), false);
    SetBackgroundBrush(GetSysColorBrush(SysColor::ButtonFace));
    uint32_t style = (t.style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
    if (!Window::Create(t.title, style, Rect::FromSize(at.x, at.y, px.Width(), px.Height()), owner, 0, t.exStyle))
        return false;
    if (t.style & DS_CENTER) CenterWindow(owner);
    for (const auto& it : t.items) {
        std::unique_ptr<Window> c = CreateControlOfClass(it.className);
        c->SetFont(dialogFont_.get(), false);
        Window* raw = c.get();
        raw->SetAutoDelete(true);
        if (raw->Create(it.text, it.style | WS_CHILD, DialogUnitsToPixels(it.rect), this, it.id, it.exStyle))
            c.release();
    }
    WindowId self = GetSafeHwnd();
    bool focusFirst = SendMessage(WM_INITDIALOG) != 0;
    if (!plat::IsWindow(self)) return false;
    if (focusFirst && !ended_) {
        if (Window* first = GetNextTabItem(nullptr, false)) GotoDlgCtrl(first);
    }
    return true;
}

int Dialog::DoModal() {
    if (IsWindow()) return -1;
    Desktop& d = Desktop::Get();
    Window* owner = parentWnd_;
    if (!owner) owner = d.GetMainWindow();
    if (owner && !owner->IsWindow()) owner = nullptr;
    if (owner) owner = owner->GetTopLevel();
    modal_ = true;
    if (!Build(owner)) {
        modal_ = false;
        if (IsWindow()) DestroyWindow();
        return result_;
    }
    bool disabledOwner = false;
    if (owner && owner->IsWindowEnabled()) {
        owner->EnableWindow(false);
        disabledOwner = true;
    }
    if (!ended_) {
        ShowWindow(SW_SHOW);
        SetActiveWindow();
        if (!d.GetFocus() || !d.GetFocus()->IsDescendantOf(this)) SetFocus();
        WindowId self = GetSafeHwnd();
        Desktop::Fetch f = d.RunLoop([this, self] { return ended_ || !plat::IsWindow(self); });
        if (f != Desktop::Fetch::Message && !ended_) result_ = -1;
    }
    // The owner comes back before the dialog goes, so that it is activated.
    if (disabledOwner && owner->IsWindow()) owner->EnableWindow(true);
    if (IsWindow()) {
        if (owner && owner->IsWindow() && owner->IsWindowVisible()) owner->SetActiveWindow();
        DestroyWindow();
    }
    modal_ = false;
    return result_;
}

bool Dialog::Create(Window* parent) {
    if (IsWindow()) return false;
    if (parent) parentWnd_ = parent;
    modal_ = false;
    if (!Build(parentWnd_ ? parentWnd_->GetTopLevel() : nullptr)) {
        if (IsWindow()) DestroyWindow();
        return false;
    }
    if ((template_->style & WS_VISIBLE) && !ended_) ShowWindow(SW_SHOW);
    return true;
}

void Dialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    if (!modal_ && IsWindow()) ShowWindow(SW_HIDE);
}

bool Dialog::OnInitDialog() {
    DoDataExchange();
    return true;
}

void Dialog::DoDataExchange() {}
void Dialog::OnOK() { EndDialog(IDOK); }
void Dialog::OnCancel() { EndDialog(IDCANCEL); }
void Dialog::OnClose() { SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0); }

LRESULT Dialog::WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: return OnInitDialog() ? 1 : 0;
    case DM_GETDEFID: return LRESULT(MakeWParam(defId_, DC_HASDEFID));
    case DM_SETDEFID: defId_ = uint32_t(wp); return 1;
    default: return Window::WindowProc(msg, wp, lp);
    }
}

bool Dialog::OnCommand(WPARAM wp, LPARAM) {
    uint32_t id = LoWord(wp);
    uint32_t code = HiWord(wp);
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

void Dialog::OnActivate(uint32_t state, Window* other) { Window::OnActivate(state, other); }
void Dialog::OnKillFocus(Window* next) { Window::OnKillFocus(next); }

bool Dialog::Tabbable(const Window* w) const {
    return w && (w->GetStyle() & WS_VISIBLE) && w->IsWindowEnabled() && (w->GetStyle() & WS_TABSTOP);
}

Window* Dialog::GetNextTabItem(Window* from, bool previous) const {
    const auto& kids = Children();
    if (kids.empty()) return nullptr;
    int n = int(kids.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (kids[size_t(i)] == from) start = i;
    for (int step = 1; step <= n; ++step) {
        int i = start < 0 ? (previous ? n - step : step - 1) : ((start + (previous ? -step : step)) % n + n) % n;
        if (Tabbable(kids[size_t(i)])) return kids[size_t(i)];
    }
    return nullptr;
}

Window* Dialog::GetNextGroupItem(Window* from, bool previous) const {
    const auto& kids = Children();
    auto it = std::find(kids.begin(), kids.end(), from);
    if (it == kids.end()) return nullptr;
    int n = int(kids.size());
    int at = int(it - kids.begin());
    // The group runs from a control with WS_GROUP to the next one.
    int first = at;
    while (first > 0 && !(kids[size_t(first)]->GetStyle() & WS_GROUP)) --first;
    int last = at;
    while (last + 1 < n && !(kids[size_t(last + 1)]->GetStyle() & WS_GROUP)) ++last;
    int len = last - first + 1;
    for (int step = 1; step < len; ++step) {
        int i = first + (((at - first) + (previous ? -step : step)) % len + len) % len;
        Window* w = kids[size_t(i)];
        if ((w->GetStyle() & WS_VISIBLE) && w->IsWindowEnabled()) return w;
    }
    return nullptr;
}

void Dialog::GotoDlgCtrl(Window* ctrl) {
    if (ctrl) ctrl->SetFocus();
}

bool Dialog::PreTranslateMessage(Msg& msg) { return IsDialogMessage(msg); }

bool Dialog::IsDialogMessage(Msg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR) return false;
    Window* target = FromHandle(msg.hwnd);
    if (!target || !target->IsDescendantOf(this)) return false;
    uint32_t code = target == this ? 0 : uint32_t(target->SendMessage(WM_GETDLGCODE, 0, LPARAM(&msg)));
    if (code & DLGC_WANTALLKEYS) return false;
    uint32_t key = uint32_t(msg.wParam);
    if (msg.message == WM_CHAR) {
        // The characters of the keys handled here go nowhere.
        if (key == '\r' || key == 27 || key == '\t') return !(code & DLGC_WANTCHARS) || key == '\t';
        return false;
    }
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (key) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB) return false;
        Window* from = target == this ? nullptr : target;
        while (from && from->GetParent() != this) from = from->GetParent();
        if (Window* next = GetNextTabItem(from, shift)) GotoDlgCtrl(next);
        return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (code & DLGC_WANTARROWS) return false;
        if (target == this) return false;
        if (Window* next = GetNextGroupItem(target, key == VK_LEFT || key == VK_UP)) GotoDlgCtrl(next);
        return true;
    }
    case VK_RETURN: {
        uint32_t id = defId_;
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) id = target->GetDlgCtrlID();
        Window* button = GetDlgItem(id);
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
