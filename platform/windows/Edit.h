// The edit field: one line (scrolling sideways to keep the caret in view)
// or several (ES_MULTILINE: lines end with "\r\n"; Enter adds one with
// ES_WANTRETURN; scrolling both ways).  A caret, a selection made with the
// mouse or with Shift and the moving keys, and the editing keys: characters
// replace the selection, Backspace and Delete remove it or the character
// beside the caret, Home, End and the arrows move, Ctrl+A selects all.
// There is no clipboard.  A text limit (EM_LIMITTEXT, 30000 bytes at first)
// stops typing with EN_MAXTEXT; ES_NUMBER takes digits only; ES_READONLY
// shows the text without taking edits.  Text is always left-aligned.  The parent hears EN_CHANGE after
// each edit the user makes, EN_SETFOCUS and EN_KILLFOCUS; its
// WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read-only or disabled) gives the
// colours.  Text set with SetWindowText sends no EN_CHANGE.
#pragma once

#include "platform/windows/Window.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat {

class Edit : public Window {
public:
    Edit();

    // The selection: start and end (bytes; end may be before start: the
    // caret is at end).  SetSel(0, -1) selects everything.
    void SetSel(int start, int end);
    void GetSel(int& start, int& end) const;  // start <= end
    int GetCaret() const { return caret_; }
    // Replaces the selection (or puts text at the caret) as typing would,
    // within the limit; no EN_CHANGE.
    void ReplaceSel(std::string_view text);
    void SetLimitText(int bytes);  // 0: no limit
    int GetLimitText() const { return limit_; }
    void SetReadOnly(bool on);
    bool IsMultiLine() const { return (GetStyle() & ES_MULTILINE) != 0; }
    int GetLineCount() const;
    int LineFromChar(int index) const;
    int GetFirstVisibleLine() const { return topLine_; }

protected:
    LRESULT WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) override;
    void OnPaint() override;
    bool OnEraseBkgnd(DC&) override { return true; }
    void OnLButtonDown(uint32_t flags, Point p) override;
    void OnLButtonDblClk(uint32_t flags, Point p) override;
    void OnMouseMove(uint32_t flags, Point p) override;
    void OnLButtonUp(uint32_t flags, Point p) override;
    void OnCaptureChanged(Window* next) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags) override;
    void OnSetFocus(Window* old) override;
    void OnKillFocus(Window* next) override;
    bool OnSetCursor(Window* w, int hitTest, uint32_t mouseMsg) override;
    uint32_t OnGetDlgCode(const Msg* msg) override;
    void AdoptState(Window& from) override;

private:
    struct Line {
        int start, end;  // bytes of the line, its line end not counted
    };
    std::vector<Line> Lines() const;
    Rect TextArea() const;
    int LineHeight() const;
    // The text position nearest a client point.
    int PositionFromPoint(Point p) const;
    // Where the caret of a position is drawn (client coordinates, top of the line).
    Point PointOfPosition(int pos) const;
    int Clamp(int pos) const;
    // Keeps positions off the middle of a "\r\n".
    int Previous(int pos) const;
    int Next(int pos) const;
    void MoveCaret(int pos, bool extend);
    void ScrollToCaret();
    // Replaces the selection; false when nothing changed.
    bool Replace(std::string_view text, bool user);
    void Notify(uint32_t code);

    int limit_ = 30000;
    int anchor_ = 0;
    int caret_ = 0;
    int xOffset_ = 0;   // pixels scrolled sideways
    int topLine_ = 0;   // first line shown (multi-line)
    int wantX_ = -1;    // the column Up and Down keep to (pixels), -1: the caret's
    bool tracking_ = false;
};

} // namespace plat
