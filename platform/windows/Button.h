// The button control: push buttons (owner-drawn or drawn in the standard
// look), check boxes, radio buttons and group boxes.
//
// A press with the left button (or the space bar) pushes the button and
// captures the mouse; the release over the button sends BN_CLICKED to the
// parent.  Owner-drawn buttons (BS_OWNERDRAW) are painted by WM_DRAWITEM to
// the parent, which reflects it to the button's DrawItem.
#pragma once

#include "platform/windows/Window.h"

namespace plat {

class Button : public Window {
public:
    uint32_t GetButtonType() const { return GetStyle() & BS_TYPEMASK; }
    // BST_PUSHED, BST_FOCUS and the check state.
    uint32_t GetState() const;
    void SetState(bool pushed);
    int GetCheck() const { return check_; }
    void SetCheck(int check);
    // Clicks the button as the user would.
    void Click();

protected:
    void OnPaint() override;
    bool OnEraseBkgnd(DC&) override { return true; }
    // Group boxes let the mouse through to what lies in them.
    int OnNcHitTest(Point screen) override;
    void OnLButtonDown(uint32_t flags, Point p) override;
    void OnLButtonUp(uint32_t flags, Point p) override;
    void OnMouseMove(uint32_t flags, Point p) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnKeyUp(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnSetFocus(Window* old) override;
    void OnKillFocus(Window* next) override;
    void OnCaptureChanged(Window* next) override;
    uint32_t OnGetDlgCode(const Msg* msg) override;
    void AdoptState(Window& from) override;

    // Sends the click notification (and flips automatic check boxes).
    void NotifyClicked();
    void DrawStandard(DC& dc);

    bool pushed_ = false;

private:
    bool tracking_ = false;
    bool spaceDown_ = false;
    int check_ = 0;
};

} // namespace plat
