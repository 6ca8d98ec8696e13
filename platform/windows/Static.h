// The static control: text, frames, filled rectangles and owner-drawn
// statics.  The parent's WM_CTLCOLORSTATIC gives the text colour and the
// background brush (a hollow brush leaves the parent's picture).  Unless it
// has SS_NOTIFY a static lets the mouse through to its parent.  Text wraps
// at word breaks (one line with SS_SIMPLE; one line centred vertically with
// SS_CENTERIMAGE); SS_NOPREFIX shows "&" as it stands.
#pragma once

#include "platform/windows/Window.h"

namespace plat {

class Static : public Window {
protected:
    void OnPaint() override;
    bool OnEraseBkgnd(DC&) override { return true; }
    int OnNcHitTest(Point screen) override;
    void OnLButtonDown(uint32_t flags, Point p) override;
    uint32_t OnGetDlgCode(const Msg*) override { return DLGC_STATIC; }
};

} // namespace plat
