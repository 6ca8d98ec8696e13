/*
 * A text field whose whole state is byte offsets into the window's own text: the caret, the anchor
 * at the selection's other end, and two scroll offsets. Typing, deleting and programmed
 * replacement meet in Replace, while keys and mouse move the caret through MoveCaret or SetSel;
 * these three finish by scrolling the caret into view. Lines are worked out afresh from the text
 * whenever they are needed, so there is no line table to keep in step. Painting and hit testing
 * share the same line and position arithmetic, so a change to one must be matched in the other.
 */
#include "platform/windows/Edit.h"

#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <algorithm>
#include <cctype>

namespace plat {
namespace {

constexpr int kInset = 3;  // the sunken edge and a pixel of room

// The casts matter: isalnum is undefined for a negative char. Bytes from 0x80 up count as word
// bytes, so an accented letter does not split a word.
bool IsWordByte(char c) { return std::isalnum(uint8_t(c)) || uint8_t(c) >= 0x80 || c == '_'; }

} // namespace

Edit::Edit() { SetWantsDoubleClicks(true); }

// Stored offsets can lie past the end once the text has become shorter, so positions pass through
// here before they index it.
int Edit::Clamp(int pos) const { return std::clamp(pos, 0, int(GetWindowText().size())); }

// A "\r\n" pair is one step: in "a\r\nb" position 3 goes back to 1, not to 2. A lone '\n' or '\r'
// is a single byte step.
int Edit::Previous(int pos) const {
    const std::string& t = GetWindowText();
    pos = Clamp(pos);
    if (pos == 0) return 0;
    if (pos >= 2 && t[size_t(pos) - 1] == '\n' && t[size_t(pos) - 2] == '\r') return pos - 2;
    return pos - 1;
}

// The mirror of Previous: in "a\r\nb" position 1 goes on to 3. The check on pos + 1 keeps a '\r'
// at the very end from reading past the text.
int Edit::Next(int pos) const {
    const std::string& t = GetWindowText();
    pos = Clamp(pos);
    if (pos >= int(t.size())) return int(t.size());
    if (t[size_t(pos)] == '\r' && pos + 1 < int(t.size()) && t[size_t(pos) + 1] == '\n') return pos + 2;
    return pos + 1;
}

// The result has at least one line, even for empty text, so callers may index the last one.
// "ab\r\nc" gives {0,2} and {4,5}; text that ends in a line end gets an empty last line. A
// single-line field is one line whatever bytes it holds.
std::vector<Edit::Line> Edit::Lines() const {
    const std::string& t = GetWindowText();
    std::vector<Line> out;
    if (!IsMultiLine()) {
        out.push_back({0, int(t.size())});
        return out;
    }
    int start = 0;
    for (int i = 0; i < int(t.size()); ++i) {
        if (t[size_t(i)] != '\n') continue;
        // A bare '\n' ends a line too. The i > start test keeps the look back inside this line,
        // and inside the text when i is 0.
        int end = (i > start && t[size_t(i) - 1] == '\r') ? i - 1 : i;
        out.push_back({start, end});
        start = i + 1;
    }
    out.push_back({start, int(t.size())});
    return out;
}

int Edit::GetLineCount() const { return int(Lines().size()); }

int Edit::LineFromChar(int index) const {
    auto lines = Lines();
    index = Clamp(index);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (index <= lines[i].end) return int(i);
    return int(lines.size()) - 1;
}

Rect Edit::TextArea() const { return GetClientRect().Inflate(-kInset, -kInset); }

int Edit::LineHeight() const { return GetFont() ? GetFont()->Height() : 12; }

// The point may lie outside the text area when the position is scrolled away; ScrollToCaret relies
// on that to see how far to move. A single line is centred vertically, several start at the top.
Point Edit::PointOfPosition(int pos) const {
    const Font* f = GetFont() ? GetFont() : GetStockFont(StockFont::DefaultGui);
    auto lines = Lines();
    int li = LineFromChar(pos);
    const Line& l = lines[size_t(li)];
    std::string_view t = GetWindowText();
    int x = f->TextWidth(t.substr(size_t(l.start), size_t(std::clamp(pos, l.start, l.end) - l.start)));
    Rect a = TextArea();
    int y = IsMultiLine() ? a.top + (li - topLine_) * LineHeight() : a.top + (a.Height() - LineHeight()) / 2;
    return {a.left + x - xOffset_, y};
}

int Edit::PositionFromPoint(Point p) const {
    const Font* f = GetFont() ? GetFont() : GetStockFont(StockFont::DefaultGui);
    auto lines = Lines();
    Rect a = TextArea();
    int li = 0;
    if (IsMultiLine()) {
        int dy = p.y - a.top;
        // Division rounded down, also above the area: with 13-pixel lines dy = -1 gives row -1 and
        // dy = -14 gives -2. Plain division would give 0 for -1, and a drag just above the top
        // would not reach the line before.
        li = topLine_ + (dy < 0 ? -1 - (-dy - 1) / LineHeight() : dy / LineHeight());
        li = std::clamp(li, 0, int(lines.size()) - 1);
    }
    const Line& l = lines[size_t(li)];
    std::string_view t = GetWindowText();
    int x = p.x - a.left + xOffset_;
    // The boundary nearest x.
    int best = l.start;
    int prevW = 0;
    // Each character is split at its middle. With boundaries at 0, 6 and 12 pixels, x = 2 gives
    // the first position, x = 3 the second and x = 9 the third. Widths are measured from the
    // line's start, as in drawing, so the two agree.
    for (int i = l.start; i < l.end; ++i) {
        int w = f->TextWidth(t.substr(size_t(l.start), size_t(i + 1 - l.start)));
        if (x < (prevW + w + 1) / 2) return best;
        best = i + 1;
        prevW = w;
    }
    return best;
}

// Before the window exists there is no client area to scroll in, so the offsets stay as they are.
void Edit::ScrollToCaret() {
    if (!IsWindow()) return;
    Rect a = TextArea();
    if (IsMultiLine()) {
        int rows = std::max(a.Height() / LineHeight(), 1);
        int li = LineFromChar(caret_);
        if (li < topLine_) topLine_ = li;
        else if (li >= topLine_ + rows) topLine_ = li - rows + 1;
    }
    Point c = PointOfPosition(caret_);
    int x = c.x - a.left + xOffset_;  // in text coordinates
    // One pixel is kept back for the caret bar, so it still shows at the right edge.
    int room = std::max(a.Width() - 1, 1);
    // The view jumps a quarter of its width past the caret, so that it does not scroll at each
    // key. With room 100 and offset 200, a caret at 190 gives offset 165, and one at 310 gives
    // 235.
    if (x < xOffset_) xOffset_ = std::max(x - room / 4, 0);
    else if (x > xOffset_ + room) xOffset_ = x - room + room / 4;
    if (!IsMultiLine()) {
        // No empty room right of the text while it could be shown.
        const Font* f = GetFont() ? GetFont() : GetStockFont(StockFont::DefaultGui);
        // After a deletion the offset shrinks with the text: 150 pixels of text in a room of 100
        // allow an offset of at most 50.
        int full = f->TextWidth(GetWindowText());
        xOffset_ = std::clamp(xOffset_, 0, std::max(full - room, 0));
        if (x > xOffset_ + room) xOffset_ = x - room;
    }
}

void Edit::MoveCaret(int pos, bool extend) {
    caret_ = Clamp(pos);
    if (!extend) anchor_ = caret_;
    ScrollToCaret();
    Invalidate();
}

// The order of the arguments is kept: SetSel(5, 2) puts the anchor at 5 and the caret at 2, so a
// later Shift move extends from 5. A negative end means the end of the text.
void Edit::SetSel(int start, int end) {
    int n = int(GetWindowText().size());
    if (start < 0) {
        // (-1, x) takes the selection away, leaving the caret where it is.
        anchor_ = caret_;
    } else {
        anchor_ = Clamp(start);
        caret_ = end < 0 ? n : Clamp(end);
    }
    ScrollToCaret();
    Invalidate();
}

void Edit::GetSel(int& start, int& end) const {
    int a = Clamp(anchor_), c = Clamp(caret_);
    start = std::min(a, c);
    end = std::max(a, c);
}

void Edit::SetLimitText(int bytes) { limit_ = std::max(bytes, 0); }

void Edit::SetReadOnly(bool on) {
    ModifyStyle(on ? 0 : ES_READONLY, on ? ES_READONLY : 0);
    Invalidate();
}

void Edit::ReplaceSel(std::string_view text) { Replace(text, false); }

// Works on a copy of the text, cuts the new part to what is allowed, then stores the result. The
// user flag decides only whether the parent is told; the limit holds either way.
bool Edit::Replace(std::string_view text, bool user) {
    std::string t = GetWindowText();
    int s, e;
    GetSel(s, e);
    std::string add(text);
    if (!IsMultiLine()) {
        // One line: the text stops at a line end.
        size_t cut = add.find_first_of("\r\n");
        if (cut != std::string::npos) add.resize(cut);
    }
    bool stopped = false;
    if (limit_ > 0) {
        // The selection's bytes are freed first: with a limit of 10, 9 bytes of text and 2
        // selected, there is room for 3, so "abcde" goes in as "abc". Room is negative when the
        // text already exceeds the limit, hence the max below.
        int room = limit_ - (int(t.size()) - (e - s));
        if (room < int(add.size())) {
            add.resize(size_t(std::max(room, 0)));
            // Never half a line end.
            if (!add.empty() && add.back() == '\r') add.pop_back();
            stopped = true;
        }
    }
    // Nothing goes in and nothing comes out, so there is no EN_CHANGE; the user still hears of it
    // when the limit swallowed the typing.
    if (add.empty() && s == e) {
        if (stopped && user) Notify(EN_MAXTEXT);
        return false;
    }
    t.replace(size_t(s), size_t(e - s), add);
    // Taken now because a parent may destroy the field while it handles EN_CHANGE; after that only
    // this id may be used to find out.
    WindowId self = GetSafeHwnd();
    SetWindowText(t);
    // This must come after the text is set: the WM_SETTEXT handler puts the caret and both scroll
    // offsets back to 0.
    caret_ = anchor_ = s + int(add.size());
    wantX_ = -1;
    ScrollToCaret();
    if (user) {
        Notify(EN_CHANGE);
        if (stopped && plat::IsWindow(self)) Notify(EN_MAXTEXT);
    }
    return true;
}

// The parent's handler runs before this returns and may change or destroy the field, so callers
// send it last or check the window afterwards.
void Edit::Notify(uint32_t code) {
    if (Window* p = GetParent()) p->SendMessage(WM_COMMAND, MakeWParam(GetDlgCtrlID(), code), LPARAM(GetSafeHwnd()));
}

LRESULT Edit::WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    // The cast through intptr_t lets a start of -1 arrive as a negative number, which SetSel
    // treats specially.
    case EM_SETSEL: SetSel(int(intptr_t(wp)), int(lp)); return 0;
    case EM_GETSEL: {
        int s, e;
        GetSel(s, e);
        return LRESULT(MakeLParam(s, e));
    }
    case EM_REPLACESEL: ReplaceSel(lp ? reinterpret_cast<const char*>(lp) : ""); return 0;
    case EM_LIMITTEXT: SetLimitText(int(wp)); return 0;
    // The old offsets mean nothing in the new text, so caret, selection and scrolling return to
    // the start.
    case WM_SETTEXT: {
        LRESULT r = Window::WindowProc(msg, wp, lp);
        caret_ = anchor_ = 0;
        xOffset_ = topLine_ = 0;
        return r;
    }
    default: return Window::WindowProc(msg, wp, lp);
    }
}

void Edit::OnKeyDown(uint32_t vk, uint32_t, uint32_t) {
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool readOnly = (GetStyle() & ES_READONLY) != 0;
    const std::string& t = GetWindowText();
    int s, e;
    GetSel(s, e);
    auto lines = Lines();
    int li = LineFromChar(caret_);
    switch (vk) {
    case VK_LEFT: {
        // Without Shift a selection collapses to its near edge instead of the caret moving one
        // step from where it is.
        int to = (!shift && s != e) ? s : Previous(caret_);
        // Skips the gap, then the word, to land on a word's start: in "one two" 7 goes to 4, then
        // to 0. Line ends are part of the gap, so the caret crosses lines.
        if (ctrl) {
            to = caret_;
            while (to > 0 && !IsWordByte(t[size_t(to) - 1])) --to;
            while (to > 0 && IsWordByte(t[size_t(to) - 1])) --to;
        }
        wantX_ = -1;
        MoveCaret(to, shift);
        return;
    }
    case VK_RIGHT: {
        int to = (!shift && s != e) ? e : Next(caret_);
        // Skips the rest of the word, then the gap, so this too lands on a word's start: 0 goes to
        // 4 in "one two".
        if (ctrl) {
            to = caret_;
            int n = int(t.size());
            while (to < n && IsWordByte(t[size_t(to)])) ++to;
            while (to < n && !IsWordByte(t[size_t(to)])) ++to;
        }
        wantX_ = -1;
        MoveCaret(to, shift);
        return;
    }
    case VK_HOME:
        wantX_ = -1;
        MoveCaret(ctrl ? 0 : lines[size_t(li)].start, shift);
        return;
    case VK_END:
        wantX_ = -1;
        MoveCaret(ctrl ? int(t.size()) : lines[size_t(li)].end, shift);
        return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        if (!IsMultiLine()) return;
        int rows = std::max(TextArea().Height() / LineHeight(), 1);
        int step = (vk == VK_UP || vk == VK_DOWN) ? 1 : rows;
        int to = std::clamp(li + ((vk == VK_UP || vk == VK_PRIOR) ? -step : step), 0, int(lines.size()) - 1);
        Point c = PointOfPosition(caret_);
        if (wantX_ < 0) wantX_ = c.x + xOffset_;
        Rect a = TextArea();
        // This row may lie above or below the visible area. PositionFromPoint turns it back into
        // the same line, and MoveCaret then scrolls to it.
        int y = a.top + (to - topLine_) * LineHeight();
        int keep = wantX_;
        MoveCaret(PositionFromPoint({wantX_ - xOffset_, y}), shift);
        wantX_ = keep;
        return;
    }
    case VK_DELETE:
        if (readOnly) return;
        // With nothing selected the next character is selected first, so Replace removes it, and a
        // "\r\n" goes as a whole.
        if (s == e) {
            if (caret_ >= int(t.size())) return;
            anchor_ = caret_;
            caret_ = Next(caret_);
        }
        Replace("", true);
        return;
    case VK_BACK:
        // Backspace works through its character (WM_CHAR 8) when one comes;
        // the key alone does nothing here.
        return;
    default: break;
    }
    if (ctrl && vk == 'A') SetSel(0, -1);
}

void Edit::OnChar(uint32_t ch, uint32_t, uint32_t) {
    if (!IsWindowEnabled()) return;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (GetStyle() & ES_READONLY) return;
    if (ch == 8) {
        int s, e;
        GetSel(s, e);
        if (s == e) {
            if (caret_ == 0) return;
            anchor_ = Previous(caret_);
        }
        Replace("", true);
        return;
    }
    // Enter is swallowed when it adds no line, so no stray '\r' reaches the text.
    if (ch == '\r') {
        if (IsMultiLine() && (GetStyle() & ES_WANTRETURN)) Replace("\r\n", true);
        return;
    }
    // The text holds one byte per character, so codes above 0xFF cannot be stored. Characters that
    // come with Ctrl held are commands, not text.
    if (ch < 0x20 || ch == 0x7F || ch > 0xFF || ctrl) return;
    // Only typing is filtered; ReplaceSel and SetWindowText can still put other characters in.
    if ((GetStyle() & ES_NUMBER) && !(ch >= '0' && ch <= '9')) return;
    Replace(std::string(1, char(ch)), true);
}

void Edit::OnLButtonDown(uint32_t flags, Point p) {
    WindowId self = GetSafeHwnd();
    if (!HasFocus()) SetFocus();
    // Moving the focus runs handlers that may destroy this field, so the id is tested before a
    // member is touched.
    if (!plat::IsWindow(self)) return;
    // A click places the caret (Shift: extends the selection to it).
    wantX_ = -1;
    MoveCaret(PositionFromPoint(p), (flags & MK_SHIFT) != 0);
    // With the capture, moves outside the field still arrive, and the drag goes on until the
    // button is released.
    SetCapture();
    tracking_ = true;
}

void Edit::OnLButtonDblClk(uint32_t, Point p) {
    // A double click selects the word under the pointer.
    const std::string& t = GetWindowText();
    int at = PositionFromPoint(p);
    // In "foo, bar" position 5 selects 5 to 8, and position 3, right after the word, selects
    // "foo". Position 4 touches no word and gives an empty selection there.
    int s = at, e = at;
    while (s > 0 && IsWordByte(t[size_t(s) - 1])) --s;
    while (e < int(t.size()) && IsWordByte(t[size_t(e)])) ++e;
    SetSel(s, e);
}

void Edit::OnMouseMove(uint32_t, Point p) {
    if (tracking_) MoveCaret(PositionFromPoint(p), true);
}

void Edit::OnLButtonUp(uint32_t, Point) {
    if (!tracking_) return;
    // Cleared before the release, so the capture change finds the drag already over.
    tracking_ = false;
    if (GetCapture() == this) ReleaseCapture();
}

void Edit::OnCaptureChanged(Window* next) {
    if (next != this) tracking_ = false;
}

void Edit::OnSetFocus(Window*) {
    Invalidate();
    Notify(EN_SETFOCUS);
}

void Edit::OnKillFocus(Window*) {
    tracking_ = false;
    Invalidate();
    Notify(EN_KILLFOCUS);
}

bool Edit::OnSetCursor(Window* w, int hitTest, uint32_t mouseMsg) {
    if (w == this && hitTest == HTCLIENT) {
        plat::SetCursor(LoadStandardCursor(CursorShape::IBeam));
        return true;
    }
    return Window::OnSetCursor(w, hitTest, mouseMsg);
}

uint32_t Edit::OnGetDlgCode(const Msg* msg) {
    uint32_t code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    // A multi-line field that takes Enter keeps it from the dialog.
    if (IsMultiLine() && (GetStyle() & ES_WANTRETURN) && msg && msg->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
    return code;
}

// Takes over the limit and selection only; scrolling keeps its own values. A window of another
// type changes nothing.
void Edit::AdoptState(Window& from) {
    if (auto* e = dynamic_cast<Edit*>(&from)) {
        limit_ = e->limit_;
        anchor_ = e->anchor_;
        caret_ = e->caret_;
    }
}

void Edit::OnPaint() {
    PaintDC dc(this);
    Rect c = GetClientRect();
    dc.SelectFont(GetFont());
    bool readOnly = (GetStyle() & ES_READONLY) != 0;
    bool enabled = IsWindowEnabled();
    const Brush* bg = nullptr;
    if (Window* p = GetParent())
        bg = reinterpret_cast<const Brush*>(p->SendMessage(readOnly || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                           WPARAM(&dc), LPARAM(this)));
    ColorRef textColour = enabled ? dc.GetTextColor() : GetSysColor(SysColor::GrayText);
    if (bg) dc.FillRect(c, bg);
    else dc.FillSolidRect(c, GetSysColor(SysColor::Window));
    if ((GetStyle() & WS_BORDER) || (GetExStyle() & WS_EX_CLIENTEDGE)) {
        dc.Draw3dRect(c, GetSysColor(SysColor::ButtonShadow), GetSysColor(SysColor::ButtonHighlight));
        dc.Draw3dRect(c.Inflate(-1, -1), Rgb(0, 0, 0), GetSysColor(SysColor::ButtonFace));
    }
    Rect a = TextArea();
    // The frame is drawn before this, as the clip would cut it off; long or scrolled lines are
    // kept inside it.
    dc.IntersectClipRect(a);
    dc.SetBkMode(TRANSPARENT);
    const std::string& t = GetWindowText();
    const Font* f = GetFont() ? GetFont() : GetStockFont(StockFont::DefaultGui);
    int s, e;
    GetSel(s, e);
    bool focus = HasFocus();
    auto lines = Lines();
    int lh = LineHeight();
    for (int li = IsMultiLine() ? topLine_ : 0; li < int(lines.size()); ++li) {
        const Line& l = lines[size_t(li)];
        Point at = PointOfPosition(l.start);
        if (at.y >= a.bottom) break;
        std::string_view line = std::string_view(t).substr(size_t(l.start), size_t(l.end - l.start));
        int x = at.x;
        int w = f->TextWidth(line);
        // Set again for each line, since a highlighted part leaves the highlight colour behind.
        dc.SetTextColor(textColour);
        dc.TextOut(x, at.y, line);
        // The selected part, drawn over in the highlight colours.
        int ss = std::max(s, l.start), se = std::min(e, l.end);
        if (focus && ss < se) {
            int x0 = x + f->TextWidth(line.substr(0, size_t(ss - l.start)));
            int x1 = x + f->TextWidth(line.substr(0, size_t(se - l.start)));
            dc.FillSolidRect({x0, at.y, x1, at.y + lh}, GetSysColor(SysColor::Highlight));
            dc.SetTextColor(GetSysColor(SysColor::HighlightText));
            dc.TextOut(x0, at.y, line.substr(size_t(ss - l.start), size_t(se - ss)));
        }
        // A selected line end shows as a little room after the line.
        if (focus && s <= l.end && e > l.end && li + 1 < int(lines.size())) {
            int x1 = x + w;
            dc.FillSolidRect({x1, at.y, x1 + 4, at.y + lh}, GetSysColor(SysColor::Highlight));
        }
        // The caret is part of the painting, a bar one pixel wide, so moving it needs an
        // Invalidate. It comes last to stay visible over the highlight.
        if (focus && li == LineFromChar(caret_)) {
            int cx = x + f->TextWidth(line.substr(0, size_t(std::clamp(caret_, l.start, l.end) - l.start)));
            dc.FillSolidRect({cx, at.y, cx + 1, at.y + lh}, textColour);
        }
        if (!IsMultiLine()) break;
    }
}

} // namespace plat
